#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/references.hpp"
#include "support/request.hpp"
#include "vudeviva.h"

namespace {

using support::Request;
using support::TsRoB_Prices;
using support::Prices;

TEST(TsRoB, TwoDatesIsTheDiscountedMeanPayoff) {
  // Every payoff is discounted, a negative one (a formula) too.
  struct Case {
    const char *payoff;
    double (*value)(double s);
  };
  const Case cases[] = {{"PutBasket", [](double s) { return std::max(40 - s, 0.0); }},
                        {"s1-40", [](double s) { return s - 40; }}};
  for (const Case &c : cases) {
    Request q;
    q.dates = 2;
    q.paths = 1000;
    q.payoff = c.payoff;
    char error[VUDEVIVA_LENGTH_MAX] = "";
    InitGenerator(error, "SHUFL");
    const auto S = support::Backward_Prices(q);
    const double disc = std::exp(-q.rate * q.maturity);
    double sum = 0;
    for (double s : S[1]) sum += disc * c.value(s);
    const double expected = std::max(c.value(q.spot[0]), sum / q.paths);

    InitGenerator(error, "SHUFL");
    const Prices p = TsRoB_Prices(q);
    EXPECT_STREQ(q.error, "#All right.");
    EXPECT_NEAR(p.b, expected, 1e-12 * std::abs(expected)) << c.payoff;
    EXPECT_EQ(p.f, p.b) << c.payoff;
  }
}

TEST(TsRoB, TheConstantAloneContinuesOnTheMeanValue) {
  // One regressor, the constant: the fitted continuation value of date k is
  // the mean over all paths of the values of date k+1, the same for every
  // path, and a path exercises when its payoff is at least that value.
  Request q;
  q.paths = 2000;
  q.dates = 6;
  q.basis_dim = 1;
  q.regressor_start = 5;
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, q.generator.c_str());
  const auto S = support::Backward_Prices(q);
  const double disc = std::exp(-q.rate * q.maturity / (q.dates - 1));
  std::vector<double> value(q.paths), flow(q.paths);
  for (int i = 0; i < q.paths; ++i) value[i] = flow[i] = disc * std::max(40 - S[5][i], 0.0);
  for (int k = q.dates - 2; k >= 1; --k) {
    double c = 0;
    for (double v : value) c += v;
    c /= q.paths;
    for (int i = 0; i < q.paths; ++i) {
      const double x = disc * std::max(40 - S[k][i], 0.0);
      value[i] = std::max(x, disc * c);
      flow[i] = x >= disc * c ? x : disc * flow[i];
    }
  }
  double b = 0, f = 0;
  for (int i = 0; i < q.paths; ++i) b += value[i], f += flow[i];

  InitGenerator(error, q.generator.c_str());
  const Prices p = TsRoB_Prices(q);
  EXPECT_STREQ(q.error, "#All right.");
  EXPECT_NEAR(p.b, std::max(4.0, b / q.paths), 1e-12);
  EXPECT_NEAR(p.f, std::max(4.0, f / q.paths), 1e-12);
}

TEST(TsRoB, EqualPayoffAndContinuationValueExercises) {
  // Four paths, three dates, no discounting, the constant as only
  // regressor: the fitted value of date 1 is exactly the mean of the four
  // payoffs at maturity (sums of small integers, divided by sqrt(4) twice).
  // Thresholds are chosen on the drawn prices so that a path's payoff at
  // date 1 equals that mean while its own payoff at maturity differs.
  Request q;
  q.paths = 4;
  q.dates = 3;
  q.rate = 0;
  q.basis_dim = 1;
  q.regressor_start = 100;
  const bool found = support::Search_Step_Payoffs(q, [&q](const auto &S, double a, double b) {
    auto f = [&](double s) { return double(s > a) + double(s > b); };
    double sum = 0;
    for (double s : S[2]) sum += f(s);
    const double c = sum / 4;
    double exercise = 0, carry = 0, value = 0;
    bool tie = false;
    for (int i = 0; i < 4; ++i) {
      const double x = f(S[1][i]), later = f(S[2][i]);
      tie = tie || (x == c && later != c);
      exercise += x >= c ? x : later;
      carry += x > c ? x : later;
      value += std::max(x, c);
    }
    const double q0 = f(q.spot[0]);
    if (!tie || std::max(q0, exercise / 4) == std::max(q0, carry / 4)) return false;

    char error[VUDEVIVA_LENGTH_MAX] = "";
    InitGenerator(error, q.generator.c_str());
    const Prices p = TsRoB_Prices(q);
    EXPECT_STREQ(q.error, "#All right.") << q.payoff;
    EXPECT_EQ(p.f, std::max(q0, exercise / 4)) << q.payoff;
    EXPECT_EQ(p.b, std::max(q0, value / 4)) << q.payoff;
    return true;
  });
  EXPECT_TRUE(found) << "no generator gave four paths with a tie";
}

TEST(TsRoB, ForwardPriceOfTheBermudanPutIsNearTheLattice) {
  // FPrice is the value of a stopping rule on the paths it was fitted on: it
  // cannot beat the optimal rule by more than noise, and this basis falls
  // short of it by about 0.01 (0.0097 +- 0.002 on 20 x 100000 paths).
  // Allowed: 0.02 below, plus four standard errors of the mean either way.
  // The backward estimate max(payoff, fit) is biased upwards.
  Request q;
  q.basis_dim = 6;
  const double reference = support::Lattice_Bermudan_Put(36, 40, 0.06, 0.2, 1.0, 11, 400);
  const auto prices = support::Repeat(q, 8, TsRoB_Prices);
  EXPECT_STREQ(q.error, "#All right.");
  std::vector<double> b, f;
  for (const Prices &p : prices) b.push_back(p.b), f.push_back(p.f);
  const auto sf = support::Summarise(f), sb = support::Summarise(b);
  EXPECT_LT(sf.mean, reference + 4 * sf.se) << "reference " << reference;
  EXPECT_GT(sf.mean, reference - 0.02 - 4 * sf.se) << "reference " << reference;
  EXPECT_GT(sb.mean, sf.mean);
}

TEST(TsRoB, OnlyTheFactorisationWarns) {
  // No path in the money is no message: every path takes part.
  Request q;
  InitGenerator(q.error, "TAUS");
  q.paths = 200;
  q.dates = 5;
  q.strike = {1.0};
  EXPECT_EQ(TsRoB_Prices(q), (Prices{0.0, 0.0}));
  EXPECT_STREQ(q.error, "#All right.");

  // A constant payoff as first regressor next to the constant function:
  // zero coefficients, so every path exercises at once. The sums are not
  // divided by the number of paths: with 256 of them the factorisation
  // meets an exact zero rather than a rounding residue.
  q.paths = 256;
  q.strike = {40};
  q.payoff = std::string(1, '1');
  q.dates = 4;
  q.basis_dim = 2;
  q.regressor_start = 0;
  EXPECT_EQ(TsRoB_Prices(q), (Prices{1.0, 1.0}));
  EXPECT_STREQ(q.error,
               "#Warning : Non-invertible regressor dispersion matrix at time 2"
               "#Warning : Non-invertible regressor dispersion matrix at time 1");
}

TEST(TsRoB, ModelBasisAndPayoffErrorsAccumulate) {
  Request q;
  InitGenerator(q.error, q.generator.c_str());
  q.spot = {0};
  q.basis = "CanD0";
  q.payoff = "callbasket";
  EXPECT_EQ(TsRoB_Prices(q), (Prices{0.0, 0.0}));
  EXPECT_EQ(std::string(q.error),
            "#Error : Black&Scholes spots must be >0.#Error : Unknown basis (CanD0)"
            "#Error : Unknown payoff or compilation payoff error (callbasket)");
}

}  // namespace
