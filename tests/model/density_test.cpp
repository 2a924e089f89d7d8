// One-step transition density of the model.
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/black.hpp"
#include "model/model_fixture.hpp"
#include "numerics/elementary.hpp"

namespace {

using model_test::Model;
using model_test::ModelTest;

TEST(ModelConstant, PiHasItsFixedDigits) {
  EXPECT_EQ(pi, 3.14159265358979);
  EXPECT_NE(pi, M_PI);
}

double Log_Normal(double x, double y, double sigma, double r, double delta, double h) {
  const double z = std::log(y / x) - (r - delta - sigma * sigma / 2) * h;
  return std::exp(-z * z / (2 * sigma * sigma * h)) / (sigma * y * std::sqrt(2 * pi * h));
}

TEST_F(ModelTest, OneAssetDensityIsLogNormal) {
  const double sigma = 0.2, r = 0.05, delta = 0.01, h = 0.25, x = 100;
  Init(model_test::One_Asset(sigma, r, delta));
  BS_Transition_Allocation(error, 1, h);
  ASSERT_STREQ(error, "");
  for (double y : {50.0, 90.0, 100.0, 101.5, 120.0, 200.0})
    EXPECT_NEAR(BS_TD(&x, &y, 1, h) / Log_Normal(x, y, sigma, r, delta, h), 1.0, 1e-12) << y;
}

// x = y = 100, s = 0.2, r = 0.05, h = 1: z = -0.03, L^-1.z = -0.15.
TEST_F(ModelTest, OneAssetWorkedValue) {
  Init(model_test::One_Asset(0.2, 0.05, 0.0));
  BS_Transition_Allocation(error, 1, 1.0);
  ASSERT_STREQ(error, "");
  const double x = 100, y = 100;
  const double expected = std::pow(2 * pi, -0.5) * std::exp(-0.15 * 0.15 / 2) / (0.2 * 100);
  EXPECT_NEAR(BS_TD(&x, &y, 1, 1.0) / expected, 1.0, 1e-14);
}

// Over a grid in log-prices u (y = e^u, dy = y du), the density of the
// worked example has mass 1, mean ln x + (r - delta - s^2/2).h and
// covariance h.C. The trapezoid rule on ±8 standard deviations is accurate
// far below the tolerances for a Gaussian integrand.
TEST_F(ModelTest, TwoAssetDensityIntegratesToOne) {
  const Model m = model_test::Worked_Example();
  const double h = 0.5;
  Init(m);
  BS_Transition_Allocation(error, 2, h);
  ASSERT_STREQ(error, "");
  const double x[2] = {100.0, 95.0};
  double mu[2], sd[2];
  for (int j = 0; j < 2; ++j) {
    const double s = m.volatility[j];
    mu[j] = std::log(x[j]) + (m.rate - m.dividend[j] - s * s / 2) * h;
    sd[j] = s * std::sqrt(h);
  }
  const int n = 241;
  const double du0 = 16 * sd[0] / (n - 1), du1 = 16 * sd[1] / (n - 1);
  double mass = 0, mean[2] = {0, 0}, second[3] = {0, 0, 0};
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      const double u[2] = {mu[0] - 8 * sd[0] + a * du0, mu[1] - 8 * sd[1] + b * du1};
      const double y[2] = {std::exp(u[0]), std::exp(u[1])};
      const double w = (a == 0 || a == n - 1 ? 0.5 : 1.0) * (b == 0 || b == n - 1 ? 0.5 : 1.0);
      const double p = w * BS_TD(x, y, 2, h) * y[0] * y[1] * du0 * du1;
      const double v[2] = {u[0] - mu[0], u[1] - mu[1]};
      mass += p;
      mean[0] += p * v[0];
      mean[1] += p * v[1];
      second[0] += p * v[0] * v[0];
      second[1] += p * v[0] * v[1];
      second[2] += p * v[1] * v[1];
    }
  EXPECT_NEAR(mass, 1.0, 1e-9);
  EXPECT_NEAR(mean[0] / sd[0], 0.0, 1e-9);
  EXPECT_NEAR(mean[1] / sd[1], 0.0, 1e-9);
  EXPECT_NEAR(second[0] / (h * 0.04), 1.0, 1e-9);
  EXPECT_NEAR(second[1] / (h * 0.03), 1.0, 1e-9);
  EXPECT_NEAR(second[2] / (h * 0.09), 1.0, 1e-9);
}

// The density in its defining order of operations, from the factor and
// AuxBS rebuilt here: z, the product of y, L^-1.z, its squared norm, and
// exp(-q/(2h)).(Norm_BS_TD.DetInvSigma)/P with Norm_BS_TD =
// exp(ln(2.pi.h).(-d.0.5)) and DetInvSigma the product of the diagonal of
// L^-1 in index order. A pow() or a reordered product moves the last bits.
TEST_F(ModelTest, DensityBitForBit) {
  for (const Model &m : {model_test::One_Asset(0.3, 0.03, 0.01), model_test::Worked_Example(),
                         model_test::Three_Assets()}) {
    const int d = m.d;
    SCOPED_TRACE(d);
    End_BS();
    Init(m);
    std::vector<double> L(d * d, 0.0), aux(d);
    for (int j = 0; j < d; ++j) {
      L[j * d + j] = m.volatility[j] * m.volatility[j];
      for (int k = j + 1; k < d; ++k)
        L[j * d + k] = m.volatility[j] * m.volatility[k] * m.correlation[j * d + k];
    }
    ASSERT_EQ(Cholesky(L.data(), d), 0);
    for (int j = 0; j < d; ++j)
      for (int k = j + 1; k < d; ++k) L[j * d + k] = 0.0;
    for (int j = 0; j < d; ++j) {
      double s = 0.0;
      for (int k = 0; k <= j; ++k) s += L[j * d + k] * L[j * d + k];
      aux[j] = (0.5 * s - m.rate) + m.dividend[j];
    }
    std::vector<double> inv = L;
    InverseCholesky(inv.data(), d);
    double det = 1.0;
    for (int j = 0; j < d; ++j) det *= inv[j * d + j];

    // Steps where pow(2.pi.h, -d/2) would round differently.
    for (double h : {0.37, 0.01, 0.02, 2.5, 0.75}) {
      SCOPED_TRACE(h);
      BS_Transition_Allocation(error, d, h);
      ASSERT_STREQ(error, "");
      const double norm = std::exp(std::log(2 * pi * h) * (-d * 0.5));
      std::vector<double> y(d), z(d);
      for (int j = 0; j < d; ++j) y[j] = m.spot[j] * (0.8 + 0.17 * j);
      double P = 1.0, q = 0.0;
      for (int j = 0; j < d; ++j) z[j] = std::log(y[j] / m.spot[j]) + h * aux[j];
      for (int j = 0; j < d; ++j) P *= y[j];
      for (int j = 0; j < d; ++j) {
        double w = 0.0;
        for (int k = 0; k <= j; ++k) w += inv[j * d + k] * z[k];
        q += w * w;
      }
      EXPECT_EQ(BS_TD(m.spot.data(), y.data(), d, h), std::exp(-q / (2 * h)) * (norm * det) / P);
    }

    // The same factor and drift drive the prices.
    std::vector<double> b(d), prices(d);
    for (int j = 0; j < d; ++j) b[j] = 0.6 - 0.45 * j;
    Backward_Path(prices.data(), b.data(), m.spot.data(), 0.8, 1, d);
    for (int k = 0; k < d; ++k) {
      double x = 0.0;
      for (int l = 0; l <= k; ++l) x += L[k * d + l] * b[l];
      EXPECT_EQ(prices[k], m.spot[k] * std::exp(x - 0.8 * aux[k])) << k;
    }
  }
}

// d assets, volatilities 0.15 ... 0.35, every correlation rho.
Model Many_Assets(int d, double rho) {
  Model m{d, {}, {}, {}, std::vector<double>(std::size_t(d) * d, rho), 0.03};
  for (int j = 0; j < d; ++j) {
    m.spot.push_back(80 + 40.0 * j / d);
    m.dividend.push_back(0.01 * (j % 3));
    m.volatility.push_back(0.15 + 0.2 * j / d);
    m.correlation[std::size_t(j) * d + j] = 1.0;
  }
  return m;
}

// Norm_BS_TD . DetInvSigma of model m and step h, as the set-up forms them.
double Density_Factor(const Model &m, double h) {
  const int d = m.d;
  std::vector<double> L(std::size_t(d) * d, 0.0);
  for (int j = 0; j < d; ++j) {
    L[j * d + j] = m.volatility[j] * m.volatility[j];
    for (int k = j + 1; k < d; ++k)
      L[j * d + k] = m.volatility[j] * m.volatility[k] * m.correlation[j * d + k];
  }
  if (Cholesky(L.data(), d) != 0) return 0.0;
  for (int j = 0; j < d; ++j)
    for (int k = j + 1; k < d; ++k) L[j * d + k] = 0.0;
  InverseCholesky(L.data(), d);
  double det = 1.0;
  for (int j = 0; j < d; ++j) det *= L[j * d + j];
  return std::exp(std::log(2 * pi * h) * (-d * 0.5)) * det;
}

// The densities from one point to many, as the mesh takes them (the
// logarithms and exponentials by vectors, the targets by coordinate): the
// bits of BS_TD for every target, with each kernel width the processor has
// and the library alone, for blocks of every length around the vector width
// and the row's own blocks; and the density's exponent on its own, from
// which the density follows as BS_TD forms it. d = 65 takes the module's
// scratch instead of the stack's.
TEST_F(ModelTest, DensityRowsBitForBit) {
  struct Case {
    const char *what;
    Model m;
    double h;
  };
  const Case cases[] = {{"one asset", model_test::One_Asset(0.3, 0.03, 0.01), 0.37},
                        {"two assets", model_test::Worked_Example(), 1.0 / 3},
                        {"three assets", model_test::Three_Assets(), 0.02},
                        {"ten assets", Many_Assets(10, 0.3), 0.25},
                        {"65 assets", Many_Assets(65, 0.1), 0.5}};
  std::mt19937_64 g(3);
  std::normal_distribution<double> normal;
  for (const Case &c : cases) {
    const int d = c.m.d;
    SCOPED_TRACE(c.what);
    End_BS();
    Cholesky_Allocation(error, d);
    Init(c.m);
    BS_Transition_Allocation(error, d, c.h);
    ASSERT_STREQ(error, "");
    const double factor = Density_Factor(c.m, c.h);
    for (int width : {0, 4, 8}) {
      vudeviva::testing::Use_Kernel_Width(width);
      if (vudeviva::testing::Kernel_Width() != width) continue;
      for (std::size_t n : {1, 3, 8, 9, 63, 64, 65, 257, 600}) {
        SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(n) + " targets");
        const std::size_t stride = n + 5;
        std::vector<double> x(d), Y(std::size_t(d) * stride), y(d);
        for (int k = 0; k < d; ++k) x[k] = c.m.spot[k] * std::exp(0.3 * normal(g));
        for (int k = 0; k < d; ++k)
          for (std::size_t j = 0; j < n; ++j) Y[k * stride + j] = x[k] * std::exp(0.4 * normal(g));
        // A target on x itself, and one with a zero coordinate.
        for (int k = 0; k < d; ++k) Y[k * stride] = x[k];
        if (n > 2) Y[(d - 1) * stride + 2] = 0.0;
        std::vector<double> row(n), exponent(n);
        vudeviva::BS_TD_Row(x.data(), Y.data(), stride, n, d, c.h, row.data());
        vudeviva::BS_TD_Exponent_Row(x.data(), Y.data(), stride, n, d, c.h, exponent.data());
        for (std::size_t j = 0; j < n; ++j) {
          double P = 1.0;
          for (int k = 0; k < d; ++k) P *= y[k] = Y[k * stride + j];
          const double expected = BS_TD(x.data(), y.data(), d, c.h);
          ASSERT_EQ(std::memcmp(&row[j], &expected, sizeof(double)), 0)
              << j << ": " << row[j] << " against " << expected;
          EXPECT_LE(exponent[j], 0.0) << j;
          if (P != 0) {
            EXPECT_EQ(std::exp(exponent[j]) * factor / P, expected) << j;
          }
        }
        if (n > 2) {
          EXPECT_EQ(row[2], -1.0);
        }
        EXPECT_GT(row[0], 0.0);
      }
    }
    vudeviva::testing::Use_Kernel_Width(-1);
  }
}

TEST_F(ModelTest, DensityAtZeroCoordinateIsMinusOne) {
  Init(model_test::Worked_Example());
  BS_Transition_Allocation(error, 2, 0.5);
  ASSERT_STREQ(error, "");
  const double x[2] = {100.0, 100.0};
  const double y0[2] = {0.0, 100.0}, y1[2] = {100.0, 0.0};
  EXPECT_EQ(BS_TD(x, y0, 2, 0.5), -1.0);
  EXPECT_EQ(BS_TD(x, y1, 2, 0.5), -1.0);
}

// A later set-up of the same request allocates nothing but recomputes the
// constants for its step.
TEST_F(ModelTest, TransitionSetUpAgainRecomputesWithoutAllocating) {
  const double sigma = 0.3, r = 0.03;
  Init(model_test::One_Asset(sigma, r, 0.0));
  BS_Transition_Allocation(error, 1, 0.25);
  ASSERT_STREQ(error, "");
  vudeviva::testing::Fail_Allocations_After(0);
  BS_Transition_Allocation(error, 1, 1.0);
  EXPECT_STREQ(error, "");
  const double x = 100, y = 110;
  EXPECT_NEAR(BS_TD(&x, &y, 1, 1.0) / Log_Normal(x, y, sigma, r, 0.0, 1.0), 1.0, 1e-12);
}

}  // namespace
