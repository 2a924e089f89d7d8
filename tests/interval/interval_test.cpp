// Price intervals: the bounds of an exact rule and of cruder ones on a put
// whose value a lattice gives, every method's interval on the put and on the
// built-in max-call, the same bits on any number of threads, and the
// methods' own results untouched by the keeping of their policies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/threads.hpp"
#include "interval/bounds.hpp"
#include "payoff/payoff.hpp"
#include "support/lattice.hpp"
#include "support/request.hpp"
#include "support/threads.hpp"
#include "vudeviva.h"

namespace {

using support::Request;
using vudeviva::interval::Estimate;
using vudeviva::interval::Gap_Estimate;

// The put of the support's request: spot 36, strike 40, rate 0.06,
// volatility 0.2, one year, 11 dates.
const support::Lattice_Put &Put_Lattice() {
  static const support::Lattice_Put lattice =
      support::Bermudan_Put(36, 40, 0.06, 0.0, 0.2, 1.0, 11, 200);
  return lattice;
}

// The max-call's value (Andersen and Broadie).
constexpr double Max_Call_Value = 13.90;

// A method's request on the put or the max-call, small enough for a test.
Request Put_Request(const std::string &method) {
  Request q;
  q.paths = method == "brgl" ? 500 : 5000;
  q.mesh_points = 50;
  q.cells = 100;  // a shipped grid of dimension 1
  q.tesselation_directory = VUDEVIVA_TESSELATION_DIR;
  return q;
}

Request Max_Call_Request(const std::string &method) {
  Request q = support::Built_In_Example();
  q.paths = method == "brgl" ? 500 : 5000;
  q.mesh_points = 100;
  q.cells = 100;
  q.tesselation_directory = VUDEVIVA_TESSELATION_DIR;
  return q;
}

struct Interval_Run {
  support::Frame_Run pricing;
  PriceInterval interval{};
};

Interval_Run With_Interval(const std::string &method, const Request &q, IntervalSettings s,
                 int repetitions = 1) {
  const support::Records r = support::Make_Records(q, repetitions);
  Interval_Run run;
  PricingResult result = Run_Interval(Find_Pricing_Method(method.c_str()), &r.method, &r.model,
                                      &r.option, &s, &run.interval, nullptr, nullptr);
  run.pricing = support::Taken(result);
  return run;
}

// The bounds' problem of a request, its payoff selected.
struct Bound_Problem {
  Request q;
  support::Records records;
  vudeviva::interval::Problem problem;
  vudeviva::interval::Problem_Arrays arrays;
  explicit Bound_Problem(const Request &request) : q(request), records(support::Make_Records(q, 1)) {
    char error[VUDEVIVA_LENGTH_MAX] = "";
    PayoffFunction payoff = nullptr;
    CheckParameterOP(error, q.basket.data(), q.strike.data(), q.d, q.payoff.c_str(), &payoff);
    EXPECT_TRUE(vudeviva::interval::Make_Problem(error, records.model, records.option, payoff,
                                                 problem, arrays))
        << error;
  }
};

// The lattice's own rule on the put.
class Lattice_Rule : public vudeviva::frame::Policy {
 public:
  explicit Lattice_Rule(const support::Lattice_Put &l) : lattice(l) {
    Today = l.Continuation(0, l.spot);
  }
  double Continuation(int k, const double *x, const double *, double) const override {
    return lattice.Continuation(k, x[0]);
  }

 private:
  const support::Lattice_Put &lattice;
};

// Cruder rules: exercise as soon as in the money, or never before maturity.
class Constant_Rule : public vudeviva::frame::Policy {
 public:
  explicit Constant_Rule(double c) : value(c) { Today = c; }
  double Continuation(int, const double *, const double *, double) const override { return value; }

 private:
  double value;
};

TEST(IntervalLattice, TheLatticeValuesTheBermudanPut) {
  // Below the American put's 4.478 and above immediate exercise; the
  // lattice converges in its steps.
  const double v = Put_Lattice().value;
  EXPECT_GT(v, 4.40);
  EXPECT_LT(v, 4.478);
  EXPECT_NEAR(support::Bermudan_Put(36, 40, 0.06, 0.0, 0.2, 1.0, 11, 400).value, v, 2e-3);
}

TEST(IntervalBounds, TheExactRulesUpperBoundTendsToTheLatticeValue) {
  const Request q;
  Bound_Problem b(q);
  const Lattice_Rule rule(Put_Lattice());
  const double value = Put_Lattice().value;
  Estimate lower;
  ASSERT_TRUE(vudeviva::interval::Lower_Bound(b.problem, rule, 100000, 7, lower));
  EXPECT_NEAR(lower.Mean, value, 3 * lower.SE + 2e-3);
  // The same outer paths for every inner count: the gap shrinks as the
  // inner estimates sharpen, to nothing but its error.
  double previous = std::numeric_limits<double>::infinity();
  for (int inner : {4, 32, 256}) {
    Gap_Estimate gap;
    ASSERT_TRUE(vudeviva::interval::Duality_Gap(b.problem, rule, lower.Mean, 400, inner, 7, gap));
    EXPECT_LT(gap.Mean, previous) << inner << " inner paths";
    previous = gap.Mean;
    if (inner == 256) {
      // From 10% of the value with 4 inner paths to well under 1%.
      const double upper = lower.Mean + gap.Mean;
      EXPECT_LT(upper - value, 0.005 * value);
      EXPECT_GT(upper - value, -3 * std::hypot(lower.SE, gap.SE));
    }
  }
}

TEST(IntervalBounds, NoPolicysGapIsNegativeBeyondItsError) {
  const Request q;
  Bound_Problem b(q);
  const Lattice_Rule exact(Put_Lattice());
  const Constant_Rule at_once(0.0), never(std::numeric_limits<double>::infinity());
  const vudeviva::frame::Policy *rules[] = {&exact, &at_once, &never};
  for (const vudeviva::frame::Policy *rule : rules) {
    Estimate lower;
    Gap_Estimate gap;
    ASSERT_TRUE(vudeviva::interval::Lower_Bound(b.problem, *rule, 20000, 3, lower));
    ASSERT_TRUE(vudeviva::interval::Duality_Gap(b.problem, *rule, lower.Mean, 200, 50, 3, gap));
    EXPECT_GE(gap.Mean, -3 * gap.SE) << "rule " << (rule - *rules);
    EXPECT_LE(lower.Mean, Put_Lattice().value + 3 * lower.SE);
    EXPECT_GE(lower.Mean + gap.Mean + 3 * std::hypot(lower.SE, gap.SE), Put_Lattice().value);
  }
  // Exercising at once is far from the best rule: a wide gap, which the
  // exact rule closes.
  Estimate lower;
  Gap_Estimate gap;
  ASSERT_TRUE(vudeviva::interval::Lower_Bound(b.problem, at_once, 20000, 3, lower));
  EXPECT_LT(lower.Mean, Put_Lattice().value - 0.1);
}

TEST(IntervalBounds, ExercisingTodayIsThePayoffAtTheSpot) {
  // With a continuation of 0 today the put is exercised at once: 40 - 36.
  Bound_Problem b(Request{});
  Constant_Rule now(0.0);
  Estimate lower;
  ASSERT_TRUE(vudeviva::interval::Lower_Bound(b.problem, now, 1000, 1, lower));
  EXPECT_EQ(lower.Mean, 4.0);
  EXPECT_EQ(lower.SE, 0.0);
  Gap_Estimate gap;
  ASSERT_TRUE(vudeviva::interval::Duality_Gap(b.problem, now, lower.Mean, 100, 50, 1, gap));
  EXPECT_GT(lower.Mean + gap.Mean + 3 * gap.SE, Put_Lattice().value);
}

using support::Method_Names;

class EveryMethod : public ::testing::TestWithParam<const char *> {};

TEST_P(EveryMethod, PricesDrawsAndMessagesAreThoseOfThePricingAlone) {
  const std::string method = GetParam();
  const Request q = Max_Call_Request(method);
  const support::Frame_Run alone = support::Through_The_Frame(method.c_str(), q, 2);
  const Interval_Run with = With_Interval(method, q, {2000, 10, 10, 0}, 2);
  EXPECT_EQ(with.pricing.b, alone.b);
  EXPECT_EQ(with.pricing.f, alone.f);
  EXPECT_EQ(with.pricing.message, alone.message);
  EXPECT_EQ(with.pricing.type, alone.type);
  // The interval's draws leave the methods' stream where the pricing left
  // it: what comes next is the same.
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, q.generator.c_str());
  const double first = Gauss();
  With_Interval(method, q, {2000, 10, 10, 0}, 1);
  InitGenerator(error, q.generator.c_str());
  EXPECT_EQ(Gauss(), first);
}

TEST_P(EveryMethod, IntervalHoldsTheLatticeValueOfThePut) {
  const std::string method = GetParam();
  const Interval_Run run = With_Interval(method, Put_Request(method), {20000, 100, 100, 0});
  ASSERT_STREQ(run.interval.Message, "");
  const double value = Put_Lattice().value;
  EXPECT_LE(run.interval.CI95[0], value);
  EXPECT_GE(run.interval.CI95[1], value);
  EXPECT_LE(run.interval.Lower, run.interval.Upper + 3 * run.interval.Upper_SE);
  EXPECT_EQ(run.interval.Lower_Paths, 20000);
  EXPECT_EQ(run.interval.Outer, 100);
  EXPECT_EQ(run.interval.Inner, 100);
}

TEST_P(EveryMethod, IntervalHoldsTheValueOfTheMaxCall) {
  const std::string method = GetParam();
  const Interval_Run run = With_Interval(method, Max_Call_Request(method), {20000, 100, 100, 0});
  ASSERT_STREQ(run.interval.Message, "");
  EXPECT_LE(run.interval.CI95[0], Max_Call_Value);
  EXPECT_GE(run.interval.CI95[1], Max_Call_Value);
}

INSTANTIATE_TEST_SUITE_P(Interval, EveryMethod, ::testing::ValuesIn(Method_Names),
                         [](const auto &info) { return std::string(info.param); });

TEST(IntervalThreads, TheSameBitsOnOneThreeAndEveryThread) {
  const Request q = Max_Call_Request("loscb");
  std::vector<PriceInterval> runs;
  for (int threads : {1, 3, vudeviva::Thread_Count()}) {
    support::Threads t(threads, 1);
    runs.push_back(With_Interval("loscb", q, {5000, 40, 20, 0}).interval);
  }
  for (const PriceInterval &r : runs) {
    EXPECT_EQ(r.Lower, runs[0].Lower);
    EXPECT_EQ(r.Lower_SE, runs[0].Lower_SE);
    EXPECT_EQ(r.Upper, runs[0].Upper);
    EXPECT_EQ(r.Upper_SE, runs[0].Upper_SE);
    EXPECT_EQ(r.Inner_Estimates, runs[0].Inner_Estimates);
  }
}

TEST(IntervalFailures, BadSettingsAndFailedPricingsGiveNoInterval) {
  Request q = Put_Request("loscb");
  Interval_Run bad = With_Interval("loscb", q, {0, 10, 10, 0});
  EXPECT_STREQ(bad.interval.Message, "#Error : Interval paths (lower, outer, inner) must be >0.");
  EXPECT_TRUE(std::isnan(bad.interval.Lower));
  EXPECT_TRUE(std::isnan(bad.interval.CI95[1]));
  // The pricing itself ran.
  EXPECT_EQ(bad.pricing.f, support::Through_The_Frame("loscb", q, 1).f);
  q.spot = {-1};
  Interval_Run failed = With_Interval("loscb", q, {100, 10, 10, 0});
  EXPECT_STREQ(failed.interval.Message, "#Error : No exercise policy to bound: the pricing failed.");
  EXPECT_TRUE(std::isnan(failed.interval.Upper));
  EXPECT_NE(failed.pricing.message.find("spots must be >0"), std::string::npos);
}

TEST(IntervalFailures, AFormulaPayoffIsCompiledAgainForTheBounds) {
  // The method releases its compiled formula; the bounds compile their own
  // and, its evaluations in order, run on one thread.
  Request q = Put_Request("loscb");
  q.payoff = "K=40@max(K-s1;0)";
  const Interval_Run run = With_Interval("loscb", q, {20000, 100, 100, 0});
  ASSERT_STREQ(run.interval.Message, "");
  EXPECT_LE(run.interval.CI95[0], Put_Lattice().value);
  EXPECT_GE(run.interval.CI95[1], Put_Lattice().value);
}

}  // namespace
