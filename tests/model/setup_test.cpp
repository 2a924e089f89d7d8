// Parameter check, set-up and release of the model, moments and discount,
// seen through the exported routines.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/model_fixture.hpp"

namespace {

using model_test::Model;
using model_test::ModelTest;

const std::string DIM = "#Error : Black&Scholes dimension must be >0.";
const std::string MAT = "#Error : Option maturity must be >0.";
const std::string COR = "#Error : Black&Scholes correlations must be in ]-1,1[.";
const std::string VOL = "#Error : Black&Scholes volatilities must be >=0.";
const std::string SPOT = "#Error : Black&Scholes spots must be >0.";
const std::string RATE = "#Error : Black&Scholes rate must be finite.";
const std::string DIV = "#Error : Black&Scholes dividends must be finite.";
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

struct CheckCase {
  const char *name;
  Model model;
  double maturity;
  std::string expected;
};

std::vector<CheckCase> Check_Cases() {
  Model ok = model_test::Worked_Example();
  std::vector<CheckCase> cases;
  cases.push_back({"valid", ok, 1.0, ""});
  {
    Model m = ok;
    m.rate = -3.0;
    m.dividend = {-5.0, 1e9};
    cases.push_back({"rate_and_dividends_any_finite_value", m, 1.0, ""});
  }
  {
    Model m = ok;
    m.correlation[2] = 7.0;  // lower triangle and diagonal are never read
    m.correlation[0] = -3.0;
    cases.push_back({"only_upper_correlations_read", m, 1.0, ""});
  }
  {
    Model m = ok;
    m.d = 0;
    cases.push_back({"dimension_zero", m, 1.0, DIM});
    m.d = -1;
    cases.push_back({"dimension_negative_and_maturity_zero", m, 0.0, DIM + MAT});
  }
  {
    Model m = ok;
    m.spot = {-1.0, -1.0};
    cases.push_back({"spots_negative_maturity_zero", m, 0.0, MAT + SPOT + SPOT});
  }
  {
    Model m = ok;
    m.correlation[1] = 1.0;
    cases.push_back({"correlation_one", m, 1.0, COR});
    m.correlation[1] = -1.0;
    cases.push_back({"correlation_minus_one", m, 1.0, COR});
  }
  {
    Model m = ok;
    m.volatility[1] = 0.0;
    cases.push_back({"volatility_zero_passes", m, 1.0, ""});
    m.volatility[1] = -0.1;
    cases.push_back({"volatility_negative", m, 1.0, VOL});
  }
  {
    Model m = ok;
    // Each rule is what a value must be: a NaN fails every one, and an
    // infinity every one it is not already outside of.
    m.spot[0] = NaN;
    m.volatility[1] = NaN;
    m.correlation[1] = NaN;
    m.rate = NaN;
    m.dividend[1] = NaN;
    cases.push_back({"nan_fails_every_test", m, NaN, MAT + COR + VOL + SPOT + RATE + DIV});
    m = ok;
    m.spot[1] = Inf;
    m.volatility[0] = Inf;
    m.correlation[1] = -Inf;
    m.rate = -Inf;
    m.dividend = {Inf, -Inf};
    cases.push_back(
        {"infinity_fails_every_test", m, Inf, MAT + COR + VOL + SPOT + RATE + DIV + DIV});
    m = ok;
    m.spot = {1e-310, 1e308};  // the extremes of the finite numbers pass
    m.volatility = {0.0, 1e308};
    m.rate = 1e308;
    cases.push_back({"finite_extremes_pass", m, 1e-320, ""});
  }
  {
    Model m = model_test::Three_Assets();
    m.correlation = {1, 0.9, 0.9, 0.9, 1, -0.9, 0.9, -0.9, 1};
    cases.push_back({"three_assets_not_positive_definite_passes", m, 1.0, ""});
  }
  {
    // Every test in its order, each item once: maturity, two pairs,
    // one volatility, one spot.
    Model m = model_test::Three_Assets();
    m.correlation[0 * 3 + 1] = 1.0;
    m.correlation[1 * 3 + 2] = -1.5;
    m.volatility[1] = -0.1;
    m.spot[2] = 0.0;
    cases.push_back({"all_tests_in_order", m, -1.0, MAT + COR + COR + VOL + SPOT});
  }
  return cases;
}

class CheckParameterTable : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckParameterTable, Messages) {
  const CheckCase &c = GetParam();
  char error[VUDEVIVA_LENGTH_MAX] = "";
  CheckParameterBS(error, c.model.spot.data(), c.model.rate, c.model.dividend.data(),
                   c.maturity, c.model.d, c.model.volatility.data(),
                   c.model.correlation.data());
  EXPECT_EQ(std::string(error), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckParameterTable, ::testing::ValuesIn(Check_Cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Covariances that pass the check but have no Cholesky factor.
TEST_F(ModelTest, NonPositiveDefiniteCovarianceIsDispersionError) {
  Model zero_vol = model_test::Worked_Example();
  zero_vol.volatility[1] = 0.0;
  Model three = model_test::Three_Assets();
  three.correlation = {1, 0.9, 0.9, 0.9, 1, -0.9, 0.9, -0.9, 1};
  for (const Model &m : {zero_vol, three}) {
    End_BS();
    error[0] = '\0';
    Init(m);
    EXPECT_EQ(std::string(error), Dispersion_Error);
  }
}

// The worked example, read back through the path routines:
//  - unit Brownian vectors at t = 0 give exp of the factor's columns;
//  - a zero Brownian vector at t = 1 gives exp(-AuxBS).
TEST_F(ModelTest, WorkedExampleFactorAndDrift) {
  Init(model_test::Worked_Example());
  ASSERT_STREQ(error, "");
  const double L[2][2] = {{0.2, 0.0}, {0.15, std::sqrt(0.09 - 0.15 * 0.15)}};
  const double one[2] = {1.0, 1.0};
  for (int l = 0; l < 2; ++l) {
    double w[2] = {0.0, 0.0}, s[2];
    w[l] = 1.0;
    BlackScholes_Transformation(0.0, s, w, 2, one);
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(std::log(s[j]), L[j][l], 1e-15) << j << l;
  }
  // The same columns through Backward_Path, two paths at once.
  const double unit[4] = {1.0, 0.0, 0.0, 1.0};
  double prices[4];
  Backward_Path(prices, unit, one, 0.0, 2, 2);
  for (int l = 0; l < 2; ++l)
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(std::log(prices[l * 2 + j]), L[j][l], 1e-15);

  // AuxBS = VDSC - r + delta with VDSC = (0.02, 0.045).
  const double zero[2] = {0.0, 0.0};
  Backward_Path(prices, zero, one, 1.0, 1, 2);
  EXPECT_NEAR(-std::log(prices[0]), -0.03, 1e-15);
  EXPECT_NEAR(-std::log(prices[1]), 0.005, 1e-15);

  EXPECT_EQ(Discount(1.0, 0.05), std::exp(-0.05));
  EXPECT_EQ(Discount(0.0, 0.05), 1.0);
}

// The whitening at t = 1 is the affine map S -> M.(S - m); three price
// vectors reveal M and m, from which D = M^-1.M^-T.
TEST_F(ModelTest, WorkedExampleMeansAndDispersions) {
  const Model m = model_test::Worked_Example();
  Init(m);
  ASSERT_STREQ(error, "");
  Compute_Inv_Sqrt_BS_Dispersion(1.0, 2, m.spot.data(), m.rate, m.dividend.data());
  const double S[6] = {0.0, 0.0, 10.0, 0.0, 0.0, 10.0};
  double y[6];
  NormalisedPaths(S, y, 3, 2);
  const double M00 = (y[2] - y[0]) / 10, M10 = (y[3] - y[1]) / 10, M11 = (y[5] - y[1]) / 10;
  // Lower triangular: the second price does not move the first coordinate.
  EXPECT_EQ(y[4], y[0]);
  const double I00 = 1 / M00, I11 = 1 / M11, I10 = -M10 / (M00 * M11);  // M^-1
  const double mean0 = -I00 * y[0], mean1 = -(I10 * y[0] + I11 * y[1]);
  EXPECT_NEAR(mean0 / (100 * std::exp(0.05)), 1.0, 1e-12);
  EXPECT_NEAR(mean1 / (100 * std::exp(0.04)), 1.0, 1e-12);

  const double D00 = 1e4 * std::exp(0.1) * (std::exp(0.02) - 1);
  const double D01 = 1e4 * std::exp(0.09) * (std::exp(0.015) - 1);
  const double D11 = 1e4 * std::exp(0.08) * (std::exp(0.045) - 1);
  EXPECT_NEAR(I00 * I00 / D00, 1.0, 1e-12);
  EXPECT_NEAR(I00 * I10 / D01, 1.0, 1e-12);
  EXPECT_NEAR((I10 * I10 + I11 * I11) / D11, 1.0, 1e-12);

  // The price array is only read.
  EXPECT_EQ(S[2], 10.0);
}

// d = 1: the correlation is never read, Sigma = s, AuxBS = s^2/2 - r + delta,
// and the normalisation is (S - m)/sqrt(D).
TEST_F(ModelTest, OneAssetModelAndNormalisation) {
  const double sigma = 0.2, r = 0.05, delta = 0.01, s0 = 100;
  Init_BS(error, 1, &sigma, nullptr, r, &delta);
  ASSERT_STREQ(error, "");
  const double one = 1.0, w = 1.0, zero = 0.0;
  double s;
  BlackScholes_Transformation(0.0, &s, &w, 1, &one);
  EXPECT_NEAR(std::log(s), sigma, 1e-15);
  Backward_Path(&s, &zero, &one, 1.0, 1, 1);
  EXPECT_NEAR(-std::log(s), sigma * sigma / 2 - r + delta, 1e-15);

  for (double t : {0.5, 2.0}) {
    SCOPED_TRACE(t);
    Compute_Inv_Sqrt_BS_Dispersion(t, 1, &s0, r, &delta);
    const double mean = s0 * std::exp((r - delta) * t);
    const double D = s0 * s0 * std::exp((2 * r - 2 * delta) * t) *
                     (std::exp(t * sigma * sigma / 2) - 1);
    const double prices[3] = {80.0, 100.0, 130.0};
    double normalised[3];
    NormalisedPaths(prices, normalised, 3, 1);
    for (int p = 0; p < 3; ++p)
      EXPECT_NEAR(normalised[p], (prices[p] - mean) / std::sqrt(D), 1e-12) << p;
  }
}

// Prices at t = 0.7 from a fixed Brownian array, used to compare models.
std::vector<double> Fingerprint(int d) {
  std::vector<double> b(2 * d), prices(2 * d, -1.0), spot(d, 100.0);
  for (int i = 0; i < 2 * d; ++i) b[i] = 0.3 * i - 0.5;
  Backward_Path(prices.data(), b.data(), spot.data(), 0.7, 2, d);
  return prices;
}

TEST_F(ModelTest, SecondInitWithSameDimensionChangesNothing) {
  Init(model_test::Worked_Example());
  ASSERT_STREQ(error, "");
  const std::vector<double> before = Fingerprint(2);
  // No allocation may happen, and other parameters are ignored.
  vudeviva::testing::Fail_Allocations_After(0);
  Model other = model_test::Worked_Example();
  other.volatility = {0.5, 0.6};
  other.correlation = {1, -0.3, -0.3, 1};
  other.rate = 0.2;
  Init(other);
  EXPECT_STREQ(error, "");
  EXPECT_EQ(Fingerprint(2), before);
}

// Hardening: kept arrays of dimension 2 would be read past their end by a
// dimension-3 request, so a call for another dimension builds afresh.
TEST_F(ModelTest, InitWithOtherDimensionRebuilds) {
  Init(model_test::Three_Assets());
  const std::vector<double> fresh = Fingerprint(3);
  End_BS();
  Init(model_test::Worked_Example());
  Init(model_test::Three_Assets());
  ASSERT_STREQ(error, "");
  EXPECT_EQ(Fingerprint(3), fresh);
  for (double p : fresh) EXPECT_GT(p, 0.0);
}

// Hardening: the routines that read the model arrays do nothing when the
// model was not set up for their dimension (BS_TD answers -1.0).
TEST_F(ModelTest, RoutinesNeedAModelOfTheirDimension) {
  const double in[3] = {1.0, 2.0, 3.0};
  auto untouched = [&](const char *what) {
    double out[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    Backward_Path(out, in, in, 1.0, 1, 3);
    BlackScholes_Transformation(1.0, out, in, 3, in);
    ForwardPath(out, in, 0, 3, 3, 0.1, std::sqrt(0.1));
    BS_Forward_Step(out, in, 3, 0.1, std::sqrt(0.1));
    NormalisedPaths(in, out, 1, 3);
    Compute_Inv_Sqrt_BS_Dispersion(1.0, 3, in, 0.05, in);
    for (double x : out) EXPECT_EQ(x, -1.0) << what;
    EXPECT_EQ(BS_TD(in, in, 3, 0.1), -1.0) << what;
  };
  untouched("no model");
  Init(model_test::Worked_Example());
  ASSERT_STREQ(error, "");
  BS_Transition_Allocation(error, 2, 0.1);
  ASSERT_STREQ(error, "");
  untouched("model of dimension 2");
}

// Each allocation failure appends its text and stops; the arrays allocated
// so far are kept, so a later call completes the set-up. Reaching the k-th
// array after End_BS also shows that End_BS released every earlier one.
TEST_F(ModelTest, InitAllocationFailuresInOrder) {
  const char *texts[] = {"(Sigma,Init_BS)",          "(VDSC,Init_BS)",
                         "(AuxBS,Init_BS)",          "(Aux_Stock,Init_BS)",
                         "(Vector_BS_Mean,Init_BS)", "(Inv_Sqrt_BS_Dispersion,Init_BS)",
                         "(AuxDBS,Init_BS)"};
  Init(model_test::Worked_Example());
  const std::vector<double> reference = Fingerprint(2);
  for (int k = 0; k < 7; ++k) {
    SCOPED_TRACE(texts[k]);
    End_BS();
    error[0] = '\0';
    vudeviva::testing::Fail_Allocations_After(k);
    Init(model_test::Worked_Example());
    EXPECT_EQ(std::string(error), std::string(Memory_Error) + texts[k]);
    vudeviva::testing::Fail_Allocations_After(-1);
    error[0] = '\0';
    Init(model_test::Worked_Example());
    EXPECT_STREQ(error, "");
    EXPECT_EQ(Fingerprint(2), reference);
  }
}

TEST_F(ModelTest, TransitionAllocationFailuresInOrder) {
  Init(model_test::Worked_Example());
  ASSERT_STREQ(error, "");
  const char *texts[] = {"(Aux_BS_TD_1,BS_Transition_Allocation)",
                         "(Aux_BS_TD_2,BS_Transition_Allocation)",
                         "(InvSigma,BS_Transition_Allocation)"};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(texts[k]);
    BS_Transition_Liberation();
    error[0] = '\0';
    vudeviva::testing::Fail_Allocations_After(k);
    BS_Transition_Allocation(error, 2, 0.1);
    EXPECT_EQ(std::string(error), std::string(Memory_Error) + texts[k]);
    vudeviva::testing::Fail_Allocations_After(-1);
  }
}

}  // namespace
