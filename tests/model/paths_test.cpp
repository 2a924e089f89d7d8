// Brownian bridge (plain and antithetic), prices from the Brownian motion,
// forward paths and forward steps.
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "model/model_fixture.hpp"
#include "model/black.hpp"
#include "numerics/elementary.hpp"
#include "support/threads.hpp"

namespace {

using model_test::Model;
using model_test::ModelTest;

// One backward move of the bridge: t is the date to reach and h the gap to the later date t + h,
// whose values are already in the array.
struct Step {
  double t, h;
};

// The bridge written out directly from its definition, drawing from `g` in
// the documented order; the library must give the same bits.
std::vector<double> Reference_Bridge(int N, int d, double T, const std::vector<Step> &steps,
                                     bool antithetic, const std::vector<double> &g,
                                     std::size_t &used) {
  // Stored path after path, so coordinate l of path j is at j * d + l.
  std::vector<double> B(N * d);
  used = 0;
  // Standard deviation of the current fill. The lambda below captures it by reference, so the
  // value set for each step in the loop is the one the next fill uses.
  double s = std::sqrt(T);
  // Moves the whole array to one date. The first fill assigns the noise alone, so it does not
  // depend on what B held. Later fills scale the old value by f and add the noise.
  auto fill = [&](double f, bool first) {
    auto move = [&](int i, double sg) { B[i] = first ? sg : f * B[i] + sg; };
    if (!antithetic) {
      for (int i = 0; i < N * d; ++i) move(i, s * g[used++]);
      return;
    }
    // Paths 2j and 2j+1 share one set of d draws with opposite signs, taken pair by pair and
    // coordinate by coordinate. This order fixes which g lands where, so swapping the two loops
    // would change the expected bits.
    for (int j = 0; j < N / 2; ++j)
      for (int l = 0; l < d; ++l) {
        double x = g[used++];
        move(2 * j * d + l, s * x);
        B[(2 * j + 1) * d + l] = first ? -(s * x) : f * B[(2 * j + 1) * d + l] - s * x;
      }
    // With odd N the last path has no partner and takes d draws of its own, after those of all the
    // pairs.
    if (N % 2)
      for (int l = 0; l < d; ++l) move((N - 1) * d + l, s * g[used++]);
  };
  fill(0.0, true);
  for (const Step &st : steps) {
    // Given the value at t + h and zero at time 0, the value at t is normal with mean f * B and
    // variance h * f. With t = 2/3 and h = 1/3, f is 2/3 and the variance 2/9; with t = h = 1/3
    // they are 1/2 and 1/6.
    double f = st.t / (st.t + st.h);
    s = std::sqrt(st.h * f);
    fill(f, false);
  }
  return B;
}

struct BridgeCase {
  int N, d;
  bool antithetic;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case in words instead
// of raw bytes when a test fails.
void PrintTo(const BridgeCase &c, std::ostream *os) {
  *os << (c.antithetic ? "antithetic" : "plain") << " N=" << c.N << " d=" << c.d;
}

class BridgeDrawOrder : public ModelTest, public ::testing::WithParamInterface<BridgeCase> {};

// Values bit-for-bit and the exact number of draws per date, on one thread
// and on several with the draws and paths cut into small pieces.
TEST_P(BridgeDrawOrder, MatchesDefinition) {
  const BridgeCase c = GetParam();
  const double T = 1.0, h = T / 3;
  // Each step must start at the date where the previous one ended: from T = 1 down to 2/3, then to
  // 1/3.
  const std::vector<Step> steps = {{2 * h, h}, {1 * h, h}};
  for (const char *name : {"MRGK5", "KNUTH"})
    for (const auto &[threads, grain] : {std::pair{1, 0}, {2, 1}, {3, 2}}) {
      support::Threads setting(threads, std::size_t(grain));
      // The 200 draws must exceed what any case uses, because g[used] is read after the last step.
      // The largest case here, N = 5 and d = 3, uses 27.
      const std::vector<double> g = Replay(200, name);
      std::size_t used = 0;
      const std::vector<double> expected =
          Reference_Bridge(c.N, c.d, T, steps, c.antithetic, g, used);

      std::vector<double> B(c.N * c.d, 0.0);
      (c.antithetic ? Init_Brownian_Bridge_A : Init_Brownian_Bridge)(B.data(), c.N, c.d, T);
      for (const Step &st : steps)
        (c.antithetic ? Compute_Brownian_Bridge_A : Compute_Brownian_Bridge)(B.data(), st.t,
                                                                             st.h, c.d, c.N);
      // Exact equality of doubles, so the reference has to keep the same order of arithmetic as
      // well as the same formula.
      EXPECT_EQ(B, expected) << name << ", " << threads << " threads";
      // An antithetic date costs d draws per pair plus d for an unpaired path: N = 5, d = 3 gives
      // (2 + 1) * 3 = 9. The factor 3 below counts the terminal date and the two steps.
      const std::size_t per_date = c.antithetic ? (c.N / 2 + c.N % 2) * c.d : c.N * c.d;
      EXPECT_EQ(used, 3 * per_date);
      // The next normal from the live generator must be the first one the reference left unused,
      // which catches a routine that draws too many or too few.
      EXPECT_EQ(Gauss(), g[used]) << "draws consumed";
    }
}

// The antithetic cases cover a lone path without a pair, even counts with no path left over, and
// odd counts with both.
INSTANTIATE_TEST_SUITE_P(Cases, BridgeDrawOrder,
                         ::testing::Values(BridgeCase{1, 1, false}, BridgeCase{3, 2, false},
                                           BridgeCase{1, 1, true}, BridgeCase{1, 3, true},
                                           BridgeCase{2, 2, true}, BridgeCase{3, 2, true},
                                           BridgeCase{5, 3, true}, BridgeCase{4, 1, true}),
                         [](const auto &info) {
                           // Test names may hold only letters, digits and underscores and must be
                           // unique within the suite, as in antithetic_N5_d3.
                           return std::string(info.param.antithetic ? "antithetic" : "plain") +
                                  "_N" + std::to_string(info.param.N) + "_d" +
                                  std::to_string(info.param.d);
                         });

TEST_F(ModelTest, PlainBridgeOnePathOneStep) {
  const std::vector<double> g = Replay(2);
  double b = 0.0;
  Init_Brownian_Bridge(&b, 1, 1, 1.0);
  EXPECT_EQ(b, g[0]);
  // Here f = 0.5 and the variance is 0.5 * 0.5 = 0.25, so both weights are 0.5. They are exact in
  // binary, which allows comparison without a tolerance.
  Compute_Brownian_Bridge(&b, 0.5, 0.5, 1, 1);
  EXPECT_EQ(b, 0.5 * g[0] + 0.5 * g[1]);
}

TEST_F(ModelTest, AntitheticPairsMirrorAndOddPathDrawsAfterThem) {
  const int d = 2;
  const std::vector<double> g = Replay(4);
  std::vector<double> B(3 * d);
  // T = 4 makes the scale exactly 2. The pair takes g[0] and g[1], and the third path g[2] and
  // g[3].
  Init_Brownian_Bridge_A(B.data(), 3, d, 4.0);
  for (int l = 0; l < d; ++l) {
    EXPECT_EQ(B[l], 2.0 * g[l]);
    EXPECT_EQ(B[d + l], -B[l]);
    EXPECT_EQ(B[2 * d + l], 2.0 * g[d + l]);  // fresh draws after the pair's
  }
  for (double t : {3.0, 2.0, 1.0}) {
    Compute_Brownian_Bridge_A(B.data(), t, 1.0, d, 3);
    for (int l = 0; l < d; ++l) EXPECT_EQ(B[d + l], -B[l]) << t;
  }
}

TEST_F(ModelTest, AntitheticSinglePathIsPlain) {
  const int d = 3;
  std::vector<double> plain(d), anti(d);
  // Asking for zero draws just restarts the stream, so both variants start from the same normals.
  Replay(0);
  Init_Brownian_Bridge(plain.data(), 1, d, 2.0);
  Compute_Brownian_Bridge(plain.data(), 1.0, 1.0, d, 1);
  Replay(0);
  Init_Brownian_Bridge_A(anti.data(), 1, d, 2.0);
  Compute_Brownian_Bridge_A(anti.data(), 1.0, 1.0, d, 1);
  EXPECT_EQ(anti, plain);
}

// Sample moments of the bridge against those of a Brownian motion: at every
// date t of the sweep, E[B_t] = 0, E[B_t^2] = t, E[B_t.B_T] = t and
// independent coordinates. The tolerance is 5 standard errors of each
// estimator, estimated from the same sample.
class BridgeStatistics : public ModelTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BridgeStatistics, MomentsOfBrownianMotion) {
  const bool antithetic = GetParam();
  // The odd N gives the antithetic variant an unpaired last path. Every other path then means
  // indices 0, 2, ..., 40000: one of each pair plus that last one, 20001 independent samples.
  const int d = 2, N = 40001, L = 5;
  const double T = 1.0, h = T / (L - 1);
  Replay(0);
  std::vector<double> B(N * d);
  (antithetic ? Init_Brownian_Bridge_A : Init_Brownian_Bridge)(B.data(), N, d, T);
  // The sweep overwrites B in place, so the terminal values are copied now for the covariance with
  // B_T.
  const std::vector<double> BT = B;

  // Antithetic partners are not independent: use every other path.
  const int stride = antithetic ? 2 : 1;
  auto expect_mean = [&](const char *what, double t, auto value, double target) {
    double sum = 0.0, sum2 = 0.0;
    int n = 0;
    for (int p = 0; p < N; p += stride, ++n) {
      const double v = value(p);
      sum += v;
      sum2 += v * v;
    }
    // The standard error comes from the spread of the sampled quantity itself, so the same check
    // serves values, squares and products. For the plain mean at t = 0.25 the tolerance is about 5
    // * 0.5 / 200 = 0.0125.
    const double mean = sum / n, var = sum2 / n - mean * mean;
    EXPECT_NEAR(mean, target, 5.0 * std::sqrt(var / n)) << what << " at t = " << t;
  };

  // Visits 0.75, 0.5 and 0.25, in that order, since each step starts from the values of the date
  // just before it in the sweep.
  for (int k = L - 2; k >= 1; --k) {
    const double t = k * h;
    (antithetic ? Compute_Brownian_Bridge_A : Compute_Brownian_Bridge)(B.data(), t, h, d, N);
    for (int l = 0; l < d; ++l) {
      expect_mean("mean", t, [&](int p) { return B[p * d + l]; }, 0.0);
      expect_mean("variance", t, [&](int p) { return B[p * d + l] * B[p * d + l]; }, t);
      expect_mean("covariance with B_T", t, [&](int p) { return B[p * d + l] * BT[p * d + l]; },
                  t);
    }
    expect_mean("cross covariance", t, [&](int p) { return B[p * d] * B[p * d + 1]; }, 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, BridgeStatistics, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "antithetic" : "plain"; });

TEST_F(ModelTest, BackwardPathOnZeroBrownianIsTheDrift) {
  const Model m = model_test::Three_Assets();
  Init(m);
  ASSERT_STREQ(error, "");
  const double t = 0.7;
  const std::vector<double> zero(2 * 3, 0.0);
  std::vector<double> prices(2 * 3);
  Backward_Path(prices.data(), zero.data(), m.spot.data(), t, 2, 3);
  for (int p = 0; p < 2; ++p)
    for (int k = 0; k < 3; ++k) {
      const double sigma = m.volatility[k];
      // Without noise, neither correlation nor draws matter. For the first asset the exponent is
      // (0.04 - 0 - 0.02) * 0.7 = 0.014, a price near 101.41.
      const double expected =
          m.spot[k] * std::exp((m.rate - m.dividend[k] - sigma * sigma / 2) * t);
      EXPECT_NEAR(prices[p * 3 + k] / expected, 1.0, 1e-14) << p << "," << k;
    }
}

// Backward_Path is BlackScholes_Transformation applied to each path, and
// NormalisedPaths the whitening of each path as defined (through a scratch
// vector), whatever the number of threads sharing the paths.
TEST_F(ModelTest, PathRoutinesArePerPathOnAnyThreads) {
  for (const Model &m : {model_test::One_Asset(0.3, 0.02, 0.01), model_test::Three_Assets()})
    for (const auto &[threads, grain] : {std::pair{1, 0}, {3, 2}}) {
      support::Threads setting(threads, std::size_t(grain));
      // Init keeps an existing model of the same dimension, so the old one is released first to
      // have each thread setting build its own.
      End_BS();
      Init(m);
      ASSERT_STREQ(error, "");
      const int N = 7, d = m.d;
      std::vector<double> B(N * d), prices(N * d), one(d), normalised(N * d), x(d), y(d);
      const std::vector<double> g = Replay(N * d);
      for (int i = 0; i < N * d; ++i) B[i] = 1.5 * g[i];
      Backward_Path(prices.data(), B.data(), m.spot.data(), 0.4, N, d);
      // Must follow Init and precede NormalisedPaths, which uses the means and matrix computed
      // here. The date 0.4 is the one the prices were made for.
      Compute_Inv_Sqrt_BS_Dispersion(0.4, d, m.spot.data(), m.rate, m.dividend.data());
      NormalisedPaths(prices.data(), normalised.data(), N, d);
      std::vector<double> mean(d), M(d * d);
      ASSERT_TRUE(vudeviva::testing::Whitening(d, mean.data(), M.data()));
      for (int p = 0; p < N; ++p) {
        BlackScholes_Transformation(0.4, one.data(), &B[p * d], d, m.spot.data());
        for (int k = 0; k < d; ++k) EXPECT_EQ(prices[p * d + k], one[k]) << d << ":" << p << k;
        for (int k = 0; k < d; ++k) x[k] = prices[p * d + k] - mean[k];
        for (int k = 0; k < d; ++k) {
          // The sum starts at zero and runs over l in increasing order up to the diagonal, M being
          // lower triangular. The comparison is exact, so the order of summation counts.
          y[k] = 0.0;
          for (int l = 0; l <= k; ++l) y[k] += M[k * d + l] * x[l];
        }
        for (int k = 0; k < d; ++k) EXPECT_EQ(normalised[p * d + k], y[k]) << d << ":" << p << k;
      }
    }
}

TEST_F(ModelTest, ForwardPathWithCountOneWritesOnlyTheStart) {
  const Model m = model_test::Three_Assets();
  Init(m);
  ASSERT_STREQ(error, "");
  const std::vector<double> g = Replay(1);
  // The value -7 cannot be a price, so any row written by mistake shows. Only row 1, entries 3 to
  // 5, may change.
  std::vector<double> path(4 * 3, -7.0);
  ForwardPath(path.data(), m.spot.data(), 1, 1, 3, 0.1, std::sqrt(0.1));
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(path[i], i / 3 == 1 ? m.spot[i % 3] : -7.0) << i;
  EXPECT_EQ(Gauss(), g[0]) << "no draw made";
}

// Each date of a forward path is one forward step from the previous date,
// with the same draws.
TEST_F(ModelTest, ForwardPathIsRepeatedForwardSteps) {
  const Model m = model_test::Three_Assets();
  Init(m);
  ASSERT_STREQ(error, "");
  // Rows 1 to 4 are the path, the first being the spot itself, so there are three steps. Rows 0
  // and 5 must keep their -7 on both sides.
  const int d = 3, a = 1, c = 4;
  const double h = 0.25, sh = std::sqrt(h);
  std::vector<double> path(6 * d, -7.0);
  Replay(0);
  ForwardPath(path.data(), m.spot.data(), a, c, d, h, sh);
  const double after = Gauss();

  Replay(0);
  std::vector<double> expected(6 * d, -7.0);
  for (int k = 0; k < d; ++k) expected[a * d + k] = m.spot[k];
  for (int i = a + 1; i < a + c; ++i)
    BS_Forward_Step(&expected[i * d], &expected[(i - 1) * d], d, h, sh);
  EXPECT_EQ(path, expected);
  EXPECT_EQ(Gauss(), after);
}

// Many forward paths from their draws at once, their exponentials by
// vectors (with each kernel width, and the library alone): the bits of one
// path at a time, for paths of one date, of a few and of many, and counts
// of paths around the vector width.
TEST_F(ModelTest, ForwardPathsAtOnceAreOnePathAtATime) {
  const Model m = model_test::Three_Assets();
  Init(m);
  ASSERT_STREQ(error, "");
  const int d = 3;
  const double h = 0.3, sh = std::sqrt(h);
  // The longest case reads 40 paths of 10 steps with 3 normals each, 1200 values, well inside this
  // buffer.
  const std::vector<double> g = Replay(3 * 40 * 30);
  for (int width : {0, 4, 8}) {
    vudeviva::testing::Use_Kernel_Width(width);
    // A width that did not take effect is skipped, so the test still passes where that kernel
    // cannot be used.
    if (vudeviva::testing::Kernel_Width() != width) continue;
    for (int dates : {1, 2, 3, 11})
      for (std::size_t number : {1, 2, 3, 17, 40}) {
        SCOPED_TRACE(std::to_string(width) + " lanes, " + std::to_string(dates) + " dates, " +
                     std::to_string(number) + " paths");
        // The start date needs no normals, so 11 dates hold 33 prices per path but consume 30
        // draws. With one date the draw stride is zero.
        const std::size_t span = std::size_t(dates) * d, steps = std::size_t(dates - 1) * d;
        std::vector<double> paths(number * span, -7.0), expected(number * span, -7.0);
        vudeviva::Forward_Paths_Drawn(paths.data(), m.spot.data(), dates, d, h, sh, g.data(), number);
        for (std::size_t p = 0; p < number; ++p)
          vudeviva::Forward_Path_Drawn(expected.data() + p * span, m.spot.data(), dates, d, h, sh,
                                       g.data() + p * steps);
        EXPECT_EQ(paths, expected);
      }
  }
  vudeviva::testing::Use_Kernel_Width(-1);
}

TEST_F(ModelTest, ForwardStepOneAssetIsLogNormalMove) {
  const double sigma = 0.2, r = 0.05, delta = 0.01, h = 0.5;
  const Model m = model_test::One_Asset(sigma, r, delta);
  Init(m);
  ASSERT_STREQ(error, "");
  const std::vector<double> g = Replay(1);
  const double in = 100.0;
  double out;
  BS_Forward_Step(&out, &in, 1, h, std::sqrt(h));
  // The drift part is (0.05 - 0.01 - 0.02) * 0.5 = 0.01, and the noise g[0] is scaled by 0.2 *
  // sqrt(0.5), about 0.141.
  const double expected =
      in * std::exp(sigma * std::sqrt(h) * g[0] + (r - delta - sigma * sigma / 2) * h);
  EXPECT_NEAR(out / expected, 1.0, 1e-14);
}

TEST_F(ModelTest, ForwardStepInPlaceEqualsSeparateVectors) {
  const Model m = model_test::Three_Assets();
  Init(m);
  ASSERT_STREQ(error, "");
  const double h = 0.1;
  std::vector<double> separate(3), in_place = m.spot;
  Replay(0);
  BS_Forward_Step(separate.data(), m.spot.data(), 3, h, std::sqrt(h));
  Replay(0);
  // Input and output are the same vector, so the step must not depend on a price it has already
  // replaced.
  BS_Forward_Step(in_place.data(), in_place.data(), 3, h, std::sqrt(h));
  EXPECT_EQ(in_place, separate);
  // Rules out a step that merely copies its input, which would satisfy the equality above.
  EXPECT_NE(separate, m.spot);
}

}  // namespace
