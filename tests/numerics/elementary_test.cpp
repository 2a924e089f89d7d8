// The vector cosine of the normal draws, the vector exponential of the
// prices and the vector logarithm of the density ratios: the C library's
// cos, exp and log bit for bit, on the arguments the generators give, on the
// awkward ones (near the zeros and the extrema, where the reduction changes,
// outside the kernels' range), in place and at every block length; and the
// kernels keep most results (a kernel that handed everything to the library
// would pass unnoticed otherwise).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numerics/elementary.hpp"
#include "numerics/random.hpp"
#include "vudeviva.h"

namespace {


using Block = void (*)(const double *, std::size_t, double *);
double Library_Cos(double x) { return std::cos(x); }
double Library_Exp(double x) { return std::exp(x); }
double Library_Log(double x) { return std::log(x); }

// Index and bits of the first argument whose block value differs.
::testing::AssertionResult Same_As_Library(const std::vector<double> &x, Block block = vudeviva::Cos_Block,
                                           double (*library)(double) = Library_Cos) {
  std::vector<double> c(x.size());
  block(x.data(), x.size(), c.data());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double expected = library(x[i]);
    if (std::memcmp(&expected, &c[i], sizeof(double)) != 0)
      return ::testing::AssertionFailure() << "x[" << i << "] = " << std::hexfloat << x[i] << ": library "
                                           << expected << ", block " << c[i];
  }
  return ::testing::AssertionSuccess();
}

// A fresh process as far as the generators go, then the generator selected.
void Select(const char *name) {
  vudeviva::testing::Reset_Generators();
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, name);
  ASSERT_STREQ(error, "");
}

// The exhaustive check goes through the integers of this table: every draw
// must be one of them times the scale.
TEST(GeneratorOutputs, EveryDrawIsAnIntegerOfTheRangeTimesTheScale) {
  for (const vudeviva::Generator_Outputs &r : vudeviva::Outputs_Of_Generators) {
    SCOPED_TRACE(r.name);
    ASSERT_NO_FATAL_FAILURE(Select(r.name));
    for (int k = 0; k < (1 << 18); ++k) {
      const double u = Generator();
      const double i = std::nearbyint(u / r.scale);
      ASSERT_EQ(i * r.scale, u) << k;
      ASSERT_GE(i, double(r.lowest)) << k;
      ASSERT_LE(i, double(r.highest)) << k;
    }
  }
}

// Each test runs with the kernel of each width (4 lanes, 8 lanes) the
// processor has, and with the library alone.
class ElementaryBlock : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    vudeviva::testing::Use_Kernel_Width(GetParam());
    if (vudeviva::testing::Kernel_Width() != GetParam()) GTEST_SKIP() << "no kernel of " << GetParam() << " lanes";
  }
  void TearDown() override { vudeviva::testing::Use_Kernel_Width(-1); }
};
INSTANTIATE_TEST_SUITE_P(Lanes, ElementaryBlock, ::testing::Values(0, 4, 8));

TEST_P(ElementaryBlock, EveryGeneratorsDrawsAndTheirExtremes) {
  for (const vudeviva::Generator_Outputs &r : vudeviva::Outputs_Of_Generators) {
    SCOPED_TRACE(r.name);
    ASSERT_NO_FATAL_FAILURE(Select(r.name));
    std::vector<double> x(1 << 19);
    for (double &v : x) v = DeuxPi * Generator();
    EXPECT_TRUE(Same_As_Library(x));
    // The ends of the range and the integers around the quarter turns.
    x.clear();
    for (unsigned long long i : {r.lowest, r.lowest + 1, r.highest - 1, r.highest})
      x.push_back(DeuxPi * (double(i) * r.scale));
    for (int k = 1; k <= 4; ++k) {
      const double centre = std::floor(k / 4.0 / r.scale);
      for (double i = centre - 2000; i <= centre + 2000; ++i)
        if (i <= double(r.highest)) x.push_back(DeuxPi * (i * r.scale));
    }
    EXPECT_TRUE(Same_As_Library(x));
  }
}

TEST_P(ElementaryBlock, AwkwardArguments) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> x = {0.0, -0.0, 0x1p-1074, 0x1p-1022, 1e-300, 1e-9, 1e-5, 7.0, std::nextafter(7.0, 8.0),
                           8.0, 1e6, 1e300, -1.0, -7.0, inf, -inf, std::numeric_limits<double>::quiet_NaN()};
  // Around every multiple of pi/4 up to 2 pi, where the reduction and the
  // choice of sine or cosine change.
  for (int k = 1; k <= 8; ++k) {
    double c = k * 0.78539816339744830962;
    for (int step = 0; step < 64; ++step) c = std::nextafter(c, 0.0);
    for (int step = 0; step < 128; ++step, c = std::nextafter(c, 8.0)) x.push_back(c);
  }
  EXPECT_TRUE(Same_As_Library(x));
}

TEST_P(ElementaryBlock, InPlaceAndEveryLength) {
  struct Case {
    const char *name;
    Block block;
    double (*library)(double);
    double lowest, highest;
  };
  const Case cases[] = {{"cos", vudeviva::Cos_Block, Library_Cos, 0.0, DeuxPi},
                        {"exp", vudeviva::Exp_Block, Library_Exp, -3.0, 3.0},
                        {"log", vudeviva::Log_Block, Library_Log, 0.05, 20.0}};
  for (const Case &k : cases)
    for (std::size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 255, 256, 257, 1000}) {
      SCOPED_TRACE(std::string(k.name) + " " + std::to_string(n));
      std::vector<double> x(n);
      for (std::size_t i = 0; i < n; ++i) x[i] = k.lowest + (k.highest - k.lowest) * ((double(i) + 0.5) / double(n + 1));
      std::vector<double> expected(n);
      for (std::size_t i = 0; i < n; ++i) expected[i] = k.library(x[i]);
      k.block(x.data(), n, x.data());
      for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(x[i], expected[i]) << i;
    }
}

TEST_P(ElementaryBlock, ExponentialsOfPricesAndAwkwardArguments) {
  std::mt19937_64 g(5);
  std::vector<double> x;
  std::uniform_real_distribution<double> exponents(-4.0, 4.0), wide(-760.0, 760.0);
  for (int i = 0; i < (1 << 19); ++i) x.push_back(exponents(g));
  for (int i = 0; i < (1 << 17); ++i) x.push_back(wide(g));
  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {0.0, -0.0, 0x1p-1074, -0x1p-1074, 1e-300, -1e-17, 1e-9, 700.0, -700.0, 709.78, 709.79, -708.4,
                   -745.1, -746.0, 1e300, -1e300, inf, -inf, std::numeric_limits<double>::quiet_NaN()})
    x.push_back(v);
  // Around the half-multiples of ln 2, where the reduction's k changes, and
  // the ends of the kernel's range.
  for (int k = -8; k <= 8; ++k) {
    double c = (k + 0.5) * 0.69314718055994530942;
    for (int step = 0; step < 32; ++step) c = std::nextafter(c, -inf);
    for (int step = 0; step < 64; ++step, c = std::nextafter(c, inf)) x.push_back(c);
  }
  for (double end : {-700.0, 700.0}) {
    double c = end;
    for (int step = 0; step < 8; ++step) c = std::nextafter(c, -inf);
    for (int step = 0; step < 16; ++step, c = std::nextafter(c, inf)) x.push_back(c);
  }
  EXPECT_TRUE(Same_As_Library(x, vudeviva::Exp_Block, Library_Exp));
  // In place.
  std::vector<double> y(x.begin(), x.begin() + 1001), expected(y.size());
  for (std::size_t i = 0; i < y.size(); ++i) expected[i] = std::exp(y[i]);
  vudeviva::Exp_Block(y.data(), y.size(), y.data());
  EXPECT_EQ(std::memcmp(y.data(), expected.data(), y.size() * sizeof(double)), 0);
}

double From_Bits(std::uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// The logarithms of the mesh's density ratios, of doubles of every binade,
// and of the awkward arguments: near 1, around the edges of the kernel's
// table slices (the bits 0x3fe6b... + i 2^45 of each binade), at the ends of
// the normal range and outside the kernel's range. In place, too.
TEST_P(ElementaryBlock, LogarithmsOfRatiosAndAwkwardArguments) {
  std::mt19937_64 g(11);
  std::vector<double> x;
  std::uniform_real_distribution<double> steps(-3.0, 3.0), near_one(-1e-2, 1e-2), nearer(-1e-9, 1e-9);
  for (int i = 0; i < (1 << 18); ++i) x.push_back(std::exp(steps(g)));
  for (int i = 0; i < (1 << 16); ++i) x.push_back(1.0 + near_one(g));
  for (int i = 0; i < (1 << 14); ++i) x.push_back(1.0 + nearer(g));
  // Any positive normal double.
  for (int i = 0; i < (1 << 18); ++i) x.push_back(From_Bits(0x0010000000000000ULL + g() % 0x7fe0000000000000ULL));
  for (int e : {-1022, -600, -3, -1, 0, 1, 2, 600, 1022}) {
    for (std::uint64_t i = 0; i <= 128; ++i) {
      const double edge = std::ldexp(From_Bits(0x3fe6b00000000000ULL + (i << 45)), e);
      double c = edge;
      for (int step = 0; step < 8; ++step) c = std::nextafter(c, 0.0);
      for (int step = 0; step < 16; ++step, c = std::nextafter(c, HUGE_VAL)) x.push_back(c);
    }
  }
  const double inf = std::numeric_limits<double>::infinity(), smallest = std::numeric_limits<double>::min(),
               largest = std::numeric_limits<double>::max();
  double c = 1.0;
  for (int step = 0; step < 64; ++step) c = std::nextafter(c, 0.0);
  for (int step = 0; step < 128; ++step, c = std::nextafter(c, 2.0)) x.push_back(c);
  for (double v : {0.0, -0.0, -1.0, -inf, inf, std::numeric_limits<double>::quiet_NaN(), 0x1p-1074,
                   std::nextafter(smallest, 0.0), smallest, std::nextafter(smallest, 1.0), 0.5, 1.0, 2.0,
                   M_E, 10.0, 1e-300, 1e300, std::nextafter(largest, 0.0), largest})
    x.push_back(v);
  EXPECT_TRUE(Same_As_Library(x, vudeviva::Log_Block, Library_Log));
  std::vector<double> y(x.end() - 1001, x.end()), expected(y.size());
  for (std::size_t i = 0; i < y.size(); ++i) expected[i] = std::log(y[i]);
  vudeviva::Log_Block(y.data(), y.size(), y.data());
  EXPECT_EQ(std::memcmp(y.data(), expected.data(), y.size() * sizeof(double)), 0);
}

TEST_P(ElementaryBlock, TheKernelsKeepMostResults) {
  if (GetParam() == 0) GTEST_SKIP() << "the library alone";
  using Counts = vudeviva::testing::Elementary_Counts;
  struct Case {
    const char *name;
    Block block;
    double lowest, highest;  // of the arguments
    unsigned long long Counts::*calls, Counts::*fallbacks;
  };
  const Case cases[] = {
      {"cos", vudeviva::Cos_Block, 0.0, DeuxPi, &Counts::cos_calls, &Counts::cos_fallbacks},
      {"exp", vudeviva::Exp_Block, -3.0, 3.0, &Counts::exp_calls, &Counts::exp_fallbacks},
      {"log", vudeviva::Log_Block, 0.05, 20.0, &Counts::log_calls, &Counts::log_fallbacks},
  };
  vudeviva::testing::Count_Elementary(true);
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<double> x(1 << 16), c(x.size()), plain(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] = k.lowest + (k.highest - k.lowest) * ((double(i) + 0.5) / double(x.size()));
    const Counts before = vudeviva::testing::Elementary_Statistics();
    k.block(x.data(), x.size(), c.data());
    const Counts after = vudeviva::testing::Elementary_Statistics();
    ASSERT_EQ(after.*k.calls - before.*k.calls, x.size());
    // About 2 x (0.5 - 0.44) of the results lie too near a midpoint.
    const double share = double(after.*k.fallbacks - before.*k.fallbacks) / double(x.size());
    EXPECT_GT(share, 0.08);
    EXPECT_LT(share, 0.18);

    // Without the kernel: the same doubles, all from the library.
    vudeviva::testing::Use_Kernel_Width(0);
    k.block(x.data(), x.size(), plain.data());
    vudeviva::testing::Use_Kernel_Width(GetParam());
    EXPECT_EQ(std::memcmp(plain.data(), c.data(), c.size() * sizeof(double)), 0);
    EXPECT_EQ(vudeviva::testing::Elementary_Statistics().*k.calls, after.*k.calls);
  }
  vudeviva::testing::Count_Elementary(false);
}

}  // namespace
