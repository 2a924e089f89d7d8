// The shipped grids (data/tesselations/): each is read whole, the pruned
// search agrees with the exhaustive one on fresh normal points, and QOpt
// on them prices the put and the max-call near their reference values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "mesh/tesselation.hpp"
#include "support/references.hpp"
#include "support/tesselations.hpp"
#include "vudeviva.h"

namespace {

using namespace vudeviva::mesh;

const std::string Shipped = VUDEVIVA_TESSELATION_DIR;

// Fresh points per grid: 200,000 (50,000 under the sanitizers) keep the
// suite short; VUDEVIVA_SHIPPED_POINTS=1000000 runs the full check.
std::size_t Fresh_Points() {
  if (const char *n = std::getenv("VUDEVIVA_SHIPPED_POINTS")) return std::strtoull(n, nullptr, 10);
#if defined(__SANITIZE_ADDRESS__)
  return 50000;
#else
  return 200000;
#endif
}

using support::Grid_Name;
using support::Shipped_Grids;

class Shipped_Grid : public ::testing::TestWithParam<Grid_Name> {};

TEST_P(Shipped_Grid, PrunedSearchAgreesOnFreshNormalPoints) {
  const int d = GetParam().d, K = GetParam().K;
  std::vector<double> points(std::size_t(K) * d), radius(K);
  char error[VUDEVIVA_LENGTH_MAX] = "";
  Read_Tesselation(error, Shipped.c_str(), "default", d, K, points.data(), radius.data());
  ASSERT_STREQ(error, "");
  const Cells cells{points.data(), std::size_t(d), K, d};
  std::vector<double> up(points.size()), down(points.size()), dist(d), x(d);
  Landmark_Bounds(cells, radius.data(), up.data(), down.data());

  std::mt19937_64 engine(20261220 + 100 * d + K);
  std::normal_distribution<double> normal;
  const std::size_t n = Fresh_Points();
  std::size_t outside = 0, differ = 0, differ_inside = 0;
  for (std::size_t p = 0; p < n; ++p) {
    for (double &v : x) v = normal(engine);
    const int e = d == 1 ? Nearest_D1(x.data(), cells, 0) : Nearest(x.data(), cells, 0);
    if (d == 1) {
      ASSERT_EQ(e, Nearest(x.data(), cells, 0));
    }
    double s = 0;
    for (int k = 0; k < d; ++k) s += (x[k] - points[std::size_t(e) * d + k]) *
                                     (x[k] - points[std::size_t(e) * d + k]);
    const bool inside = std::sqrt(s) <= radius[e];
    if (!inside) ++outside;
    if (d == 1) continue;  // QOpt's search in dimension 1 is the exhaustive one
    if (Pruned_Nearest(x.data(), cells, up.data(), down.data(), dist.data(), 0) != e) {
      ++differ;
      if (inside) ++differ_inside;
    }
  }
  std::printf("d%dn%d.tes: %zu points, %.5f%% outside the radii, %zu found elsewhere by the "
              "pruned search\n",
              d, K, n, 100.0 * double(outside) / n, differ);
  EXPECT_EQ(differ_inside, 0u);
  EXPECT_LE(double(outside) / n, 0.001);
}

INSTANTIATE_TEST_SUITE_P(Files, Shipped_Grid, ::testing::ValuesIn(Shipped_Grids()),
                         [](const auto &info) {
                           char name[32];
                           std::snprintf(name, sizeof name, "d%dn%d", info.param.d,
                                         info.param.K);
                           return std::string(name);
                         });

struct Estimates {
  double b = 0, f = 0;
};

// Means over n repetitions of QOpt on the shipped grid of d and K.
Estimates QOpt_Means(int n, int paths, int K, int d, const char *payoff, double spot,
                     double strike, double rate, double dividend, double maturity, int dates) {
  std::vector<double> s(d, spot), div(d, dividend), vol(d, 0.2), corr(d * d, 0.0),
      basket(d, 1.0 / d), k(d, strike);
  for (int j = 0; j < d; ++j) corr[j * d + j] = 1.0;
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, "MRGK5");
  Estimates m;
  for (int i = 0; i < n; ++i) {
    double b = 0, f = 0;
    QOpt(&b, &f, paths, K, Shipped.c_str(), "default", error, i == n - 1, payoff, basket.data(),
         k.data(), maturity, dates, s.data(), rate, div.data(), d, vol.data(), corr.data());
    EXPECT_STREQ(error, "#All right.");
    m.b += b / n;
    m.f += f / n;
  }
  return m;
}

TEST(Shipped, QOptOnThePut) {
  // Spot 100, strike 100, rate 0.05, volatility 0.2, one year, 11 dates:
  // 6.0334 on the lattice. Four repetitions of 20,000 paths on d1n100.tes:
  // the spread of each estimate is about 0.04 (0.3% on the mean of four);
  // the grid estimate is biased up and the path estimate down by about 1% at
  // this number of paths (0.1% and 0.15% at 400,000).
  const double lattice = support::Lattice_Bermudan_Put(100, 100, 0.05, 0.2, 1.0, 11, 400);
  const Estimates e = QOpt_Means(4, 20000, 100, 1, "PutBasket", 100, 100, 0.05, 0, 1.0, 11);
  std::printf("put: grid %.4f path %.4f lattice %.4f\n", e.b, e.f, lattice);
  EXPECT_NEAR(e.b, lattice, 0.02 * lattice);
  EXPECT_NEAR(e.f, lattice, 0.02 * lattice);
}

TEST(Shipped, QOptOnTheMaxCall) {
  // The built-in example: max-call on two assets (spots 100, strike 100,
  // rate 0.05, dividend yields 0.10, volatilities 0.20, maturity 3, 10
  // dates), published value about 13.90.
  // On d2n500.tes with 50,000 paths the path estimate is within 0.5% of it
  // and the grid estimate 2 to 3% above: about 0.17 from the maximum over
  // transitions estimated from the paths (falling as K/M) and 0.13 from the
  // quantization tree itself (the limit with exact transitions is 14.03).
  const Estimates e = QOpt_Means(1, 50000, 500, 2, "CallMax", 100, 100, 0.05, 0.1, 3.0, 10);
  std::printf("max-call: grid %.4f path %.4f published 13.90\n", e.b, e.f);
  EXPECT_NEAR(e.f, 13.90, 0.015 * 13.90);
  EXPECT_GT(e.b, 13.90);
  EXPECT_LT(e.b, 1.04 * 13.90);
}

}  // namespace
