// vudeviva-check-cosine: compares the vector cosine and logarithm of the
// normal draws with the C library's cos and log on every argument a
// generator can hand them. Every uniform variate is an integer times its
// generator's scale, so Gauss() only ever takes the cosine of
// DeuxPi * (i * scale) and the logarithm of i * scale (DBL_MIN for 0) for the
// integers i of each generator's range: at most 2^32 of them per generator.
// The vector
// exponential and logarithm, whose arguments have no such finite set, are
// compared on as many random arguments as asked.
//
//   vudeviva-check-cosine [--width 0|4|8] [--exp COUNT] [--log COUNT] [GENERATOR ...]
//
// All six generators by default, with the kernel the library uses on this
// processor (--width: the kernel of 4 or 8 lanes, or the library alone);
// with --exp or --log, the generators only when some are named. The
// exponential sees arguments over its whole range and the densities'
// exponents (-30 ... 5); the logarithm ratios e^u (|u| <= 4), ratios near 1
// and positive doubles of every binade. Prints, per check, the arguments
// checked, the share the kernel handed to the library and the number of
// differences; exits 1 on any difference. The cosines take minutes on every
// core.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cfloat>
#include <string>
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

// The block function against the library on the argument of each integer
// of the generator's range: the cosine's DeuxPi u and the logarithm's u
// (DBL_MIN in place of 0), u = i scale.
Result Check(const Range &range, const char *name, void (*block)(const double *, std::size_t, double *),
             double (*library)(double), double (*argument)(double),
             unsigned long long vudeviva::testing::Elementary_Counts::*fallbacks) {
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
      for (std::size_t j = 0; j < n; ++j) x[j] = argument(double(first + j) * range.scale);
      block(x.data(), n, c.data());
      for (std::size_t j = 0; j < n; ++j) {
        const double expected = library(x[j]);
        if (std::memcmp(&expected, &c[j], sizeof(double)) != 0) {
          ++local;
          if (shown.fetch_add(1) < 10)
            std::printf("  %s i = %llu: x = %a, %s %a, block %a\n", range.name,
                        static_cast<unsigned long long>(first + j), x[j], name, expected, c[j]);
        }
      }
    }
    differences += local;
  });
  const auto after = vudeviva::testing::Elementary_Statistics();
  return {count, after.*fallbacks - before.*fallbacks, differences.load()};
}
double Cosine_Argument(double u) { return DeuxPi * u; }
double Logarithm_Argument(double u) { return u > DBL_MIN ? u : DBL_MIN; }
double Library_Cos(double x) { return std::cos(x); }

// A 64-bit mix of the block and the index: the arguments do not depend on
// the threads.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}
double Unit(std::uint64_t x) { return double(x >> 11) * 0x1p-53; }

double Exp_Argument(std::uint64_t r) {
  const double u = Unit(r);
  return (r & 1) != 0 ? -745.2 + 1455.0 * u : -30.0 + 35.0 * u;
}
double Log_Argument(std::uint64_t r) {
  const double u = Unit(r);
  switch (r % 3) {
    case 0: return std::exp(-4.0 + 8.0 * u);
    case 1: return 1.0 + (u - 0.5) * 0x1p-6;
    default: {
      const std::uint64_t bits = 0x0010000000000000ULL + (r >> 2) % 0x7fe0000000000000ULL;
      double x;
      std::memcpy(&x, &bits, sizeof x);
      return x;
    }
  }
}

struct Random_Check {
  const char *name;
  void (*block)(const double *, std::size_t, double *);
  double (*library)(double);
  double (*argument)(std::uint64_t);
  unsigned long long vudeviva::testing::Elementary_Counts::*fallbacks;
};

Result Check_Random(const Random_Check &k, std::uint64_t count) {
  constexpr std::size_t Block = 4096;
  std::atomic<std::uint64_t> differences{0}, shown{0};
  const auto before = vudeviva::testing::Elementary_Statistics();
  vudeviva::Parallel_For(std::size_t((count + Block - 1) / Block), 64, [&](std::size_t b, std::size_t e) {
    std::vector<double> x(Block), y(Block);
    std::uint64_t local = 0;
    for (std::size_t blk = b; blk < e; ++blk) {
      const std::uint64_t first = std::uint64_t(blk) * Block;
      const std::size_t n = std::size_t(count - first < Block ? count - first : Block);
      for (std::size_t j = 0; j < n; ++j) x[j] = k.argument(Mix(first + j));
      k.block(x.data(), n, y.data());
      for (std::size_t j = 0; j < n; ++j) {
        const double expected = k.library(x[j]);
        if (std::memcmp(&expected, &y[j], sizeof(double)) != 0) {
          ++local;
          if (shown.fetch_add(1) < 10)
            std::printf("  %s x = %a: library %a, block %a\n", k.name, x[j], expected, y[j]);
        }
      }
    }
    differences += local;
  });
  const auto after = vudeviva::testing::Elementary_Statistics();
  return {count, after.*k.fallbacks - before.*k.fallbacks, differences.load()};
}

double Library_Exp(double x) { return std::exp(x); }
double Library_Log(double x) { return std::log(x); }

}  // namespace

int main(int argc, char **argv) {
  std::vector<const char *> names;
  std::uint64_t exp_count = 0, log_count = 0;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--width") == 0 && a + 1 < argc) {
      const int width = std::atoi(argv[++a]);
      vudeviva::testing::Use_Kernel_Width(width);
      if (vudeviva::testing::Kernel_Width() != width) {
        std::fprintf(stderr, "no kernel of width %s on this processor\n", argv[a]);
        return 2;
      }
    } else if ((std::strcmp(argv[a], "--exp") == 0 || std::strcmp(argv[a], "--log") == 0) && a + 1 < argc) {
      const double count = std::strtod(argv[a + 1], nullptr);
      if (!(count >= 1 && count <= 1e15)) {
        std::fprintf(stderr, "%s takes a count of arguments, 1 to 1e15\n", argv[a]);
        return 2;
      }
      (argv[a][2] == 'e' ? exp_count : log_count) = std::uint64_t(count);
      ++a;
    } else {
      names.push_back(argv[a]);
    }
  }
  vudeviva::testing::Count_Elementary(true);
  const int width = vudeviva::testing::Kernel_Width();
  if (width == 0)
    std::printf("no vector kernel: every result is the library's\n");
  else
    std::printf("kernel of %d lanes\n", width);
  bool any_difference = false;
  auto report = [&](const char *name, const Result &r, double seconds) {
    std::printf("%-12s %11llu arguments, %5.2f%% to the library, %llu differences (%.0f s)\n", name,
                static_cast<unsigned long long>(r.checked), 100.0 * double(r.fallbacks) / double(r.checked),
                static_cast<unsigned long long>(r.differences), seconds);
    std::fflush(stdout);
    any_difference = any_difference || r.differences != 0;
  };
  using Clock = std::chrono::steady_clock;
  const Random_Check randoms[] = {
      {"exp", vudeviva::Exp_Block, Library_Exp, Exp_Argument, &vudeviva::testing::Elementary_Counts::exp_fallbacks},
      {"log", vudeviva::Log_Block, Library_Log, Log_Argument, &vudeviva::testing::Elementary_Counts::log_fallbacks}};
  for (const Random_Check &k : randoms) {
    const std::uint64_t count = k.block == vudeviva::Exp_Block ? exp_count : log_count;
    if (count == 0) continue;
    const auto t0 = Clock::now();
    const Result r = Check_Random(k, count);
    report(k.name, r, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  const bool cosines = !names.empty() || (exp_count == 0 && log_count == 0);
  int matched = 0;
  for (const Range &range : vudeviva::Outputs_Of_Generators) {
    if (!cosines) break;
    bool wanted = names.empty();
    for (const char *name : names) wanted = wanted || std::strcmp(name, range.name) == 0;
    if (!wanted) continue;
    ++matched;
    for (const Random_Check &k : {Random_Check{"cos", vudeviva::Cos_Block, Library_Cos, nullptr,
                                               &vudeviva::testing::Elementary_Counts::cos_fallbacks},
                                  Random_Check{"log", vudeviva::Log_Block, Library_Log, nullptr,
                                               &vudeviva::testing::Elementary_Counts::log_fallbacks}}) {
      const auto t0 = Clock::now();
      const Result r = Check(range, k.name, k.block, k.library,
                             k.block == vudeviva::Cos_Block ? Cosine_Argument : Logarithm_Argument, k.fallbacks);
      const std::string name = std::string(range.name) + " " + k.name;
      report(name.c_str(), r, std::chrono::duration<double>(Clock::now() - t0).count());
    }
  }
  if (cosines && matched == 0) {
    std::fprintf(stderr, "unknown generator; the generators are KNUTH MRGK3 MRGK5 SHUFL LECUYER TAUS\n");
    return 2;
  }
  return any_difference ? 1 : 0;
}
