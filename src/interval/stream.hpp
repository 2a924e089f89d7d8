// The interval's own random stream: one generator per path, keyed by the
// seed, the path's purpose and its number, so that any thread can draw any
// path and every path has the same draws whoever draws it. Nothing here
// touches the methods' generators.
#ifndef VUDEVIVA_INTERVAL_STREAM_HPP
#define VUDEVIVA_INTERVAL_STREAM_HPP

#include <cmath>
#include <cstdint>

namespace vudeviva::interval {

// The purposes of the paths.
// An outer path and its inner paths have streams of their own with the
// same number, so that the outer paths do not depend on the inner count.
enum class Purpose : std::uint64_t { Lower = 1, Outer = 2, Inner = 3 };

// SplitMix64: the step that seeds, and the one that keys.
inline std::uint64_t Split_Mix(std::uint64_t &x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}
inline std::uint64_t Mix(std::uint64_t x) { return Split_Mix(x); }

// xoshiro256** of path Index of purpose P, normals by Box-Muller.
class Stream {
 public:
  Stream(std::uint64_t Seed, Purpose P, std::uint64_t Index) {
    std::uint64_t x = Mix(Mix(Mix(Seed) ^ static_cast<std::uint64_t>(P)) ^ Index);
    for (std::uint64_t &w : s) w = Split_Mix(x);
  }

  std::uint64_t Next() {
    const std::uint64_t result = Rotate(s[1] * 5, 7) * 9;
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotate(s[3], 45);
    return result;
  }

  double Gauss() {
    if (Has_Spare) {
      Has_Spare = false;
      return Spare;
    }
    constexpr double Unit = 1.0 / 9007199254740992.0;  // 2^-53
    const double u1 = (static_cast<double>(Next() >> 11) + 0.5) * Unit;  // in (0, 1)
    const double u2 = static_cast<double>(Next() >> 11) * Unit;
    const double r = std::sqrt(-2.0 * std::log(u1));
    const double a = 6.283185307179586 * u2;
    Spare = r * std::sin(a);
    Has_Spare = true;
    return r * std::cos(a);
  }

 private:
  static std::uint64_t Rotate(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t s[4];
  double Spare = 0.0;
  bool Has_Spare = false;
};

}  // namespace vudeviva::interval

#endif
