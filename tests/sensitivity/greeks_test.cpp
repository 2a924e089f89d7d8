// Greeks under a method's exercise policy: the European-like call against
// the Black-Scholes closed form, the base value against the interval's
// lower bound, the same bits on any number of threads, the methods' own
// results untouched, the bumped states as the policy sees them, the
// failures, and the noise of gamma against that of repricings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/threads.hpp"
#include "interval/bounds.hpp"
#include "support/lattice.hpp"
#include "support/references.hpp"
#include "support/request.hpp"
#include "support/threads.hpp"
#include "vudeviva.h"

namespace {

using support::Request;

// The greeks of a run, in arrays of their own.
struct Greeks_Run {
  support::Frame_Run pricing;
  PolicyGreeks greeks{};
  std::vector<double> delta, delta_se, gamma, gamma_se, vega, vega_se;
};

GreeksSettings Settings(int paths, unsigned long long seed = 0) {
  return {0.01, 0.01, 0.0001, paths, seed};
}

Greeks_Run With_Greeks(const std::string &method, const Request &q, const GreeksSettings &s,
                       int repetitions = 1) {
  const support::Records r = support::Make_Records(q, repetitions);
  Greeks_Run run;
  const std::size_t d = std::size_t(q.d);
  for (auto *v : {&run.delta, &run.delta_se, &run.gamma, &run.gamma_se, &run.vega, &run.vega_se})
    v->assign(d, -1.0);
  run.greeks.Delta = run.delta.data();
  run.greeks.Delta_SE = run.delta_se.data();
  run.greeks.Gamma = run.gamma.data();
  run.greeks.Gamma_SE = run.gamma_se.data();
  run.greeks.Vega = run.vega.data();
  run.greeks.Vega_SE = run.vega_se.data();
  PricingResult result = Run_Policy_Greeks(Find_Pricing_Method(method.c_str()), &r.method,
                                           &r.model, &r.option, &s, &run.greeks, nullptr, nullptr);
  run.pricing = support::Taken(result);
  return run;
}

// A call on one asset exercisable today (at the money: worth nothing) and
// at maturity: the European call under every policy.
Request European_Call() {
  Request q;
  q.spot = {100};
  q.strike = {100};
  q.rate = 0.05;
  q.dividend = {0.02};
  q.vol = {0.25};
  q.maturity = 1;
  q.dates = 2;
  q.payoff = "CallBasket";
  q.paths = 2000;
  q.cells = 20;
  q.mesh_points = 20;
  return q;
}

class EuropeanLike : public ::testing::TestWithParam<const char *> {};

TEST_P(EuropeanLike, GreeksMeetTheClosedFormWithinTheirErrors) {
  const Greeks_Run run = With_Greeks(GetParam(), European_Call(), Settings(100000));
  ASSERT_STREQ(run.greeks.Message, "");
  const support::Call_Greeks bs = support::Black_Scholes_Call(100, 100, 0.05, 0.02, 0.25, 1);
  struct Expected {
    const char *name;
    double value, estimate, se;
    double slack;  // the central difference's own bias
  } expected[] = {
      {"value", bs.price, run.greeks.Value, run.greeks.Value_SE, 0.0},
      {"delta", bs.delta, run.delta[0], run.delta_se[0], 1e-3},
      {"gamma", bs.gamma, run.gamma[0], run.gamma_se[0], 2e-4},
      {"vega", bs.vega, run.vega[0], run.vega_se[0], 0.05},
      {"rho", bs.rho, run.greeks.Rho, run.greeks.Rho_SE, 0.05},
  };
  for (const Expected &e : expected) {
    EXPECT_GT(e.se, 0) << e.name;
    EXPECT_NEAR(e.estimate, e.value, 4 * e.se + e.slack) << e.name << " se " << e.se;
  }
  EXPECT_EQ(run.greeks.Paths, 100000);
  EXPECT_GE(run.greeks.Seconds, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Greeks, EuropeanLike, ::testing::Values("loscb", "raq", "brgl"),
                         [](const auto &info) { return std::string(info.param); });

// The built-in max-call, small.
Request Max_Call(const std::string &method) {
  Request q = support::Built_In_Example();
  q.paths = method == "brgl" ? 300 : 3000;
  q.mesh_points = 50;
  q.cells = 100;
  q.tesselation_directory = VUDEVIVA_TESSELATION_DIR;
  return q;
}

TEST(PolicyGreeks, TheBaseValueIsTheIntervalsLowerBound) {
  const Request q = Max_Call("loscb");
  const support::Records r = support::Make_Records(q, 1);
  for (unsigned long long seed : {0ULL, 7ULL}) {
    const IntervalSettings s{3000, 1, 1, seed};
    PriceInterval interval{};
    PricingResult result = Run_Interval(Find_Pricing_Method("loscb"), &r.method, &r.model,
                                        &r.option, &s, &interval, nullptr, nullptr);
    Free_PricingResult(&result);
    const Greeks_Run run = With_Greeks("loscb", q, Settings(3000, seed));
    ASSERT_STREQ(run.greeks.Message, "");
    EXPECT_EQ(run.greeks.Value, interval.Lower) << "seed " << seed;
    EXPECT_EQ(run.greeks.Value_SE, interval.Lower_SE) << "seed " << seed;
  }
}

TEST(PolicyGreeks, TheSameBitsOnOneThreeAndEveryThread) {
  const Request q = Max_Call("loscb");
  std::vector<Greeks_Run> runs;
  for (int threads : {1, 3, vudeviva::Thread_Count()}) {
    support::Threads t(threads, 1);
    runs.push_back(With_Greeks("loscb", q, Settings(5000)));
  }
  for (const Greeks_Run &r : runs) {
    ASSERT_STREQ(r.greeks.Message, "");
    EXPECT_EQ(r.greeks.Value, runs[0].greeks.Value);
    EXPECT_EQ(r.greeks.Value_SE, runs[0].greeks.Value_SE);
    EXPECT_EQ(r.delta, runs[0].delta);
    EXPECT_EQ(r.delta_se, runs[0].delta_se);
    EXPECT_EQ(r.gamma, runs[0].gamma);
    EXPECT_EQ(r.gamma_se, runs[0].gamma_se);
    EXPECT_EQ(r.vega, runs[0].vega);
    EXPECT_EQ(r.vega_se, runs[0].vega_se);
    EXPECT_EQ(r.greeks.Rho, runs[0].greeks.Rho);
    EXPECT_EQ(r.greeks.Rho_SE, runs[0].greeks.Rho_SE);
  }
}

using support::Method_Names;

class EveryMethod : public ::testing::TestWithParam<const char *> {};

TEST_P(EveryMethod, PricesAndMessagesAreThoseOfThePricingAloneAndTheGreeksAreSound) {
  const std::string method = GetParam();
  const Request q = Max_Call(method);
  const support::Frame_Run alone = support::Through_The_Frame(method.c_str(), q, 2);
  const Greeks_Run with = With_Greeks(method, q, Settings(2000), 2);
  EXPECT_EQ(with.pricing.b, alone.b);
  EXPECT_EQ(with.pricing.f, alone.f);
  EXPECT_EQ(with.pricing.message, alone.message);
  EXPECT_EQ(with.pricing.type, alone.type);
  ASSERT_STREQ(with.greeks.Message, "");
  // A call on the larger of two symmetric assets: each delta in (0, 1/2]
  // roughly, positive vegas, and the value below the true 13.90.
  for (int j = 0; j < 2; ++j) {
    EXPECT_GT(with.delta[j], 0.1) << j;
    EXPECT_LT(with.delta[j], 0.7) << j;
    EXPECT_GT(with.vega[j], 0.0) << j;
  }
  EXPECT_LT(with.greeks.Value, 13.90 + 3 * with.greeks.Value_SE);
}

INSTANTIATE_TEST_SUITE_P(Greeks, EveryMethod, ::testing::ValuesIn(Method_Names),
                         [](const auto &info) { return std::string(info.param); });

// ---------------------------------------------------------------------------
// The states as the policy sees them.

struct Selected {
  Request q;
  support::Records records;
  vudeviva::interval::Selected_Problem selected;
  explicit Selected(const Request &request) : q(request), records(support::Make_Records(q, 1)) {
    char error[VUDEVIVA_LENGTH_MAX] = "";
    EXPECT_TRUE(selected.Make(error, records.model, records.option)) << error;
  }
};

TEST(PolicyGreeks, TheBrownianValueOfThePricesUndoesThePrices) {
  Request q;
  q.Assets(3, 100, 0.03, 0.25, 0.4);
  q.vol = {0.1, 0.3, 0.5};
  q.spot = {80, 100, 130};
  Selected s(q);
  const vudeviva::interval::Problem &P = s.selected.problem;
  const double cases[][3] = {{0, 0, 0}, {0.3, -1.2, 2.0}, {-2.5, 0.7, -0.1}};
  for (int k : {1, 5, 10})
    for (const auto &w : cases) {
      double x[3], back[3];
      vudeviva::interval::Prices(P, k, w, x);
      vudeviva::interval::Brownian_Of(P, k, x, back);
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(back[j], w[j], 1e-12) << "date " << k << " " << j;
    }
}

// The lattice's rule on the put, read from the prices or from the Brownian
// value as the base model turns it into prices.
class Lattice_Rule : public vudeviva::frame::Policy {
 public:
  Lattice_Rule(const support::Lattice_Put &l, const vudeviva::interval::Problem *brownian)
      : lattice(l), base(brownian) {
    Today = l.Continuation(0, l.spot);
  }
  double Continuation(int k, const double *x, const double *w, double) const override {
    if (base == nullptr) return lattice.Continuation(k, x[0]);
    double y[1];
    vudeviva::interval::Prices(*base, k, w, y);
    return lattice.Continuation(k, y[0]);
  }

 private:
  const support::Lattice_Put &lattice;
  const vudeviva::interval::Problem *base;
};

TEST(PolicyGreeks, APolicyOfTheBrownianValueSeesABumpedStateAsTheBaseModelsPrices) {
  // The same rule whether it reads the prices or the Brownian value: in a
  // state of another spot or volatility, the Brownian value it is given
  // must be the base model's of the state's prices.
  const support::Lattice_Put lattice = support::Bermudan_Put(36, 40, 0.06, 0.0, 0.2, 1.0, 11, 100);
  Request base_q;
  Selected base(base_q);
  Request spot_q, vol_q;
  spot_q.spot = {36 * 1.05};
  vol_q.vol = {0.25};
  Selected spot(spot_q), vol(vol_q);
  const vudeviva::interval::Problem &P = base.selected.problem;
  const Lattice_Rule by_prices(lattice, nullptr), by_brownian(lattice, &P);
  const vudeviva::interval::State states[] = {
      {&P, nullptr}, {&spot.selected.problem, &P}, {&vol.selected.problem, &P}};
  auto values = [](const void *, const double *v, double *out) {
    for (int s = 0; s < 3; ++s) out[s] = v[s];
  };
  vudeviva::interval::Estimate a[3], b[3];
  ASSERT_TRUE(vudeviva::interval::Follow_Lower_Paths(states, 3, by_prices, 20000, 5, 3, values,
                                                     nullptr, a));
  ASSERT_TRUE(vudeviva::interval::Follow_Lower_Paths(states, 3, by_brownian, 20000, 5, 3, values,
                                                     nullptr, b));
  for (int s = 0; s < 3; ++s) EXPECT_NEAR(b[s].Mean, a[s].Mean, 1e-12) << "state " << s;
  // The states differ: a higher spot is worth less, a higher volatility more.
  EXPECT_LT(a[1].Mean, a[0].Mean - 0.3);
  EXPECT_GT(a[2].Mean, a[0].Mean + 0.2);
}

// ---------------------------------------------------------------------------
// Exercise today, failures.

TEST(PolicyGreeks, ExercisingTodayValuesEveryStateAtItsOwnPayoff) {
  // Deep in the money the put is exercised today: value K - S, delta -1,
  // nothing else moves it.
  Request q;
  q.spot = {20};
  q.paths = 2000;
  const Greeks_Run run = With_Greeks("loscb", q, Settings(1000));
  ASSERT_STREQ(run.greeks.Message, "");
  EXPECT_EQ(run.greeks.Value, 20.0);
  EXPECT_EQ(run.greeks.Value_SE, 0.0);
  EXPECT_NEAR(run.delta[0], -1.0, 1e-9);
  EXPECT_NEAR(run.gamma[0], 0.0, 1e-6);
  EXPECT_EQ(run.vega[0], 0.0);
  EXPECT_EQ(run.greeks.Rho, 0.0);
  EXPECT_EQ(run.delta_se[0], 0.0);
}

TEST(PolicyGreeks, NoGreeksWithoutAPolicyOrWithBadSettings) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char *what;
    double spot, vol;
    GreeksSettings settings;
    const char *message;
  } cases[] = {
      {"a failed pricing", -1, 0.2, Settings(100),
       "#Error : No exercise policy for the greeks: the pricing failed."},
      {"no path", 36, 0.2, Settings(0), "#Error : Greeks paths must be >0."},
      {"no spot bump", 36, 0.2, {0, 0.01, 0.0001, 100, 0},
       "#Error : Greeks bumps must be finite and >0."},
      {"a negative volatility bump", 36, 0.2, {0.01, -0.01, 0.0001, 100, 0},
       "#Error : Greeks bumps must be finite and >0."},
      {"a rate bump not a number", 36, 0.2, {0.01, 0.01, nan, 100, 0},
       "#Error : Greeks bumps must be finite and >0."},
      {"an infinite spot bump", 36, 0.2, {inf, 0.01, 0.0001, 100, 0},
       "#Error : Greeks bumps must be finite and >0."},
      {"a spot bumped down to 0", 36, 0.2, {1, 0.01, 0.0001, 100, 0},
       "#Error : Greeks spot bump must be <1 (spots bumped down >0)."},
      {"a volatility bumped down to 0", 36, 0.01, Settings(100),
       "#Error : Greeks volatility bump must be below every volatility."},
  };
  for (const Case &c : cases) {
    Request q;
    q.spot = {c.spot};
    q.vol = {c.vol};
    q.paths = 500;
    const Greeks_Run run = With_Greeks("loscb", q, c.settings);
    EXPECT_STREQ(run.greeks.Message, c.message) << c.what;
    EXPECT_TRUE(std::isnan(run.greeks.Value)) << c.what;
    EXPECT_TRUE(std::isnan(run.delta[0]) && std::isnan(run.gamma_se[0])) << c.what;
    EXPECT_TRUE(std::isnan(run.greeks.Rho)) << c.what;
    // The pricing itself ran.
    EXPECT_EQ(run.pricing.f, support::Through_The_Frame("loscb", q, 1).f) << c.what;
  }
  // No settings at all, and no arrays wanted.
  Request q;
  const support::Records r = support::Make_Records(q, 1);
  PolicyGreeks g{};
  PricingResult result = Run_Policy_Greeks(Find_Pricing_Method("loscb"), &r.method, &r.model,
                                           &r.option, nullptr, &g, nullptr, nullptr);
  Free_PricingResult(&result);
  EXPECT_STREQ(g.Message, "#Error : Greeks paths must be >0.");
  EXPECT_TRUE(std::isnan(g.Value));
}

TEST(PolicyGreeks, MemoryShortAfterThePricingGivesNoGreeks) {
  // The first run whose pricing and policy had their memory and whose
  // greeks did not: a message, NaN figures, and the pricing's own result.
  Request q;
  q.paths = 500;
  const std::string priced = support::Through_The_Frame("loscb", q, 1).message;
  bool found = false;
  for (long allowed = 0; allowed < 400 && !found; ++allowed) {
    vudeviva::testing::Fail_Allocations_After(allowed);
    const Greeks_Run run = With_Greeks("loscb", q, Settings(100));
    vudeviva::testing::Fail_Allocations_After(-1);
    if (run.pricing.message != priced) continue;
    const std::string message = run.greeks.Message;
    if (message.rfind(Memory_Error, 0) != 0) continue;
    found = true;
    EXPECT_NE(message.find(",Make_Problem)"), std::string::npos) << message;
    EXPECT_TRUE(std::isnan(run.greeks.Value));
    EXPECT_TRUE(std::isnan(run.vega_se[0]));
  }
  EXPECT_TRUE(found);
}

TEST(PolicyGreeks, AMethodThatKeepsNoPolicySaysSoAndSoDoesTheInterval) {
  // Above 64 assets the mesh keeps no policy: the pricing succeeded all the
  // same.
  Request q;
  q.Assets(65, 100, 0.0, 0.2, 0.0);
  q.payoff = "CallBasket";
  q.strike = std::vector<double>(65, 100);
  q.dates = 2;
  q.paths = 4;
  q.mesh_points = 4;
  const Greeks_Run run = With_Greeks("brgl", q, Settings(10));
  EXPECT_EQ(run.pricing.message, "#All right.#End(1)");
  EXPECT_STREQ(run.greeks.Message,
               "#Error : No exercise policy for the greeks: the method keeps none for this "
               "request.");
  const support::Records r = support::Make_Records(q, 1);
  const IntervalSettings s{10, 1, 1, 0};
  PriceInterval interval{};
  PricingResult result = Run_Interval(Find_Pricing_Method("brgl"), &r.method, &r.model,
                                      &r.option, &s, &interval, nullptr, nullptr);
  Free_PricingResult(&result);
  EXPECT_STREQ(interval.Message,
               "#Error : No exercise policy to bound: the method keeps none for this request.");
}

// ---------------------------------------------------------------------------
// Against repricings.

// The put (spot 36, 11 dates) by the mesh, whose repricings draw a new
// mesh in each bumped state: 8 repetitions of the base and of the two
// bumped spots, against one pricing and the policy on 3 times as many paths
// as a repetition, in its 7 states (about the time of the repricings).
// Regressions refit on the same draws gain far less: their policy moves
// little with the spot, and under either a path's value jumps where a
// bumped state's decision differs from the base's.
TEST(PolicyGreeks, GammaOfTheAmericanPutIsFarLessNoisyThanByRepricings) {
  Request q;
  q.paths = 500;
  const double h = 0.01 * 36;
  std::vector<double> prices[3];
  const double spots[3] = {36, 36 * 1.01, 36 * 0.99};
  for (int s = 0; s < 3; ++s) {
    Request bumped = q;
    bumped.spot = {spots[s]};
    prices[s] = support::Through_The_Frame("brgl", bumped, 8).f;
    ASSERT_EQ(prices[s].size(), 8u);
  }
  double sum = 0, squares = 0;
  for (int i = 0; i < 8; ++i) {
    const double g = (prices[1][i] - 2 * prices[0][i] + prices[2][i]) / (h * h);
    sum += g;
    squares += g * g;
  }
  const double repriced_se = std::sqrt((squares - sum * sum / 8) / 7 / 8);
  const Greeks_Run run = With_Greeks("brgl", q, Settings(1500));
  ASSERT_STREQ(run.greeks.Message, "");
  EXPECT_LT(run.gamma_se[0], repriced_se / 4) << "repricings' gamma se " << repriced_se;
}

}  // namespace
