// One-step transition density of the model.
#include <cmath>
#include <vector>

#include "model/model_fixture.hpp"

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
