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
