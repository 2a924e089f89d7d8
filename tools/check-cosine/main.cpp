// vudeviva-check-cosine: compares the vector cosine of the normal draws with
// the C library's cos on every argument a generator can hand it. Every
// uniform variate is an integer times its generator's scale, so the
// cosine of Gauss() only ever sees DeuxPi * (i * scale) for the integers i
// of each generator's range: at most 2^32 of them per generator.
//
//   vudeviva-check-cosine [--width 0|4|8] [GENERATOR ...]
//
// All six generators by default, with the kernel the library uses on this
// processor (--width: the kernel of 4 or 8 lanes, or the library alone).
// Prints, per generator, the arguments checked, the share the kernel handed
// to the library and the number of differences; exits 1 on any difference.
// Takes minutes on every core; not part of the tests (they check samples).
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/threads.hpp"
#include "numerics/elementary.hpp"
#include "numerics/random.hpp"
#include "vudeviva.h"

namespace {


using Range = vudeviva::Generator_Outputs;

struct Result {
  std::uint64_t checked = 0, fallbacks = 0, differences = 0;
};

Result Check(const Range &range) {
  constexpr std::size_t Block = 4096;
  const std::uint64_t count = range.highest - range.lowest + 1;
  std::atomic<std::uint64_t> differences{0}, shown{0};
  const auto before = vudeviva::testing::Elementary_Statistics();
  vudeviva::Parallel_For(std::size_t((count + Block - 1) / Block), 64, [&](std::size_t b, std::size_t e) {
    std::vector<double> x(Block), c(Block);
    std::uint64_t local = 0;
    for (std::size_t k = b; k < e; ++k) {
      const std::uint64_t first = range.lowest + std::uint64_t(k) * Block;
      const std::size_t n = std::size_t(count - (first - range.lowest) < Block ? count - (first - range.lowest) : Block);
      for (std::size_t j = 0; j < n; ++j) x[j] = DeuxPi * (double(first + j) * range.scale);
      vudeviva::Cos_Block(x.data(), n, c.data());
      for (std::size_t j = 0; j < n; ++j) {
        const double expected = std::cos(x[j]);
        if (std::memcmp(&expected, &c[j], sizeof(double)) != 0) {
          ++local;
          if (shown.fetch_add(1) < 10)
            std::printf("  %s i = %llu: x = %a, cos %a, block %a\n", range.name,
                        static_cast<unsigned long long>(first + j), x[j], expected, c[j]);
        }
      }
    }
    differences += local;
  });
  const auto after = vudeviva::testing::Elementary_Statistics();
  return {count, after.cos_fallbacks - before.cos_fallbacks, differences.load()};
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<const char *> names;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--width") == 0 && a + 1 < argc) {
      const int width = std::atoi(argv[++a]);
      vudeviva::testing::Use_Kernel_Width(width);
      if (vudeviva::testing::Kernel_Width() != width) {
        std::fprintf(stderr, "no kernel of width %s on this processor\n", argv[a]);
        return 2;
      }
    } else {
      names.push_back(argv[a]);
    }
  }
  vudeviva::testing::Count_Elementary(true);
  const int width = vudeviva::testing::Kernel_Width();
  if (width == 0)
    std::printf("no vector kernel: every cosine is the library's\n");
  else
    std::printf("kernel of %d lanes\n", width);
  bool any_difference = false;
  int matched = 0;
  for (const Range &range : vudeviva::Outputs_Of_Generators) {
    bool wanted = names.empty();
    for (const char *name : names) wanted = wanted || std::strcmp(name, range.name) == 0;
    if (!wanted) continue;
    ++matched;
    const auto t0 = std::chrono::steady_clock::now();
    const Result r = Check(range);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-8s %11llu arguments, %5.2f%% to the library, %llu differences (%.0f s)\n", range.name,
                static_cast<unsigned long long>(r.checked), 100.0 * double(r.fallbacks) / double(r.checked),
                static_cast<unsigned long long>(r.differences), seconds);
    std::fflush(stdout);
    any_difference = any_difference || r.differences != 0;
  }
  if (matched == 0) {
    std::fprintf(stderr, "unknown generator; the generators are KNUTH MRGK3 MRGK5 SHUFL LECUYER TAUS\n");
    return 2;
  }
  return any_difference ? 1 : 0;
}
