// Every method of the table called in a process where no generator was
// ever selected: the error in the method's own checks, zero prices, and
// nothing of the failed call left behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "numerics/random.hpp"
#include "vudeviva.h"

namespace {

const char *const No_Generator = "#Error : No pseudo-random generator selected.";

// The two-asset max-call, small, with every method's own parameters set.
struct Request {
  double spot[2] = {100, 100}, dividend[2] = {0.1, 0.1}, vol[2] = {0.2, 0.2};
  double corr[4] = {1, 0, 0, 1}, basket[2] = {0.5, 0.5}, strike[2] = {100, 100};
  MethodParameters method{};
  BlackScholesParameters model{};
  OptionParameters option{};
  char error[VUDEVIVA_LENGTH_MAX] = "";

  Request() {
    method = {1, 500, "MRGK5", 10, 2, 10, "CanD2", 6, 0, 0, "./", "default"};
    model = {2, spot, 0.05, dividend, vol, corr};
    option = {"CallMax", 1.0, 4, basket, strike};
  }

  struct Prices {
    double b = -1, f = -1;
  };
  Prices Run(const PricingMethod *m, int last) {
    Prices p;
    m->Run(m->Has_BPrice ? &p.b : nullptr, m->Has_FPrice ? &p.f : nullptr, error, last, &method,
           &model, &option);
    return p;
  }
};

std::vector<const PricingMethod *> Methods() {
  std::vector<const PricingMethod *> methods;
  for (int n = 1; n <= VUDEVIVA_NUMBER_OF_METHODS; ++n)
    if (const PricingMethod *m = Pricing_Method_Number(n)) methods.push_back(m);
  return methods;
}

class NoGenerator : public testing::Test {
 protected:
  void SetUp() override { vudeviva::testing::Reset_Generators(); }
  void TearDown() override { vudeviva::testing::Reset_Generators(); }
};

TEST_F(NoGenerator, EveryMethodReportsItWithZeroPrices) {
  const std::string formula = "K=100@max(s1-K;0)";
  for (const PricingMethod *m : Methods()) {
    for (const std::string &payoff : {std::string("CallMax"), formula}) {
      Request q;
      q.option.PayOff = payoff.c_str();
      const Request::Prices p = q.Run(m, 0);
      // A formula checked after the generator fails with it: the compiler
      // judges its first pass by the whole buffer. LoScBN checks the
      // payoff first.
      const std::string expected =
          payoff == formula && std::string(m->Name) != "loscbn"
              ? No_Generator + std::string(Option_Error) + "(" + formula + ")"
              : No_Generator;
      EXPECT_EQ(q.error, expected) << m->Name << " " << payoff;
      EXPECT_EQ(p.b, m->Has_BPrice ? 0.0 : -1.0) << m->Name;
      EXPECT_EQ(p.f, m->Has_FPrice ? 0.0 : -1.0) << m->Name;
    }
    // An unknown name selects nothing either.
    Request q;
    InitGenerator(q.error, "NOPE");
    q.Run(m, 1);
    EXPECT_STREQ(q.error, No_Generator) << m->Name;
  }
}

// The generator belongs to the method's own checks: after the model's
// messages, before the payoff's; LoScBN checks the payoff first and stops
// at the first group that reports.
TEST_F(NoGenerator, ItsPlaceAmongTheChecks) {
  const std::string spot = "#Error : Black&Scholes spots must be >0.";
  const std::string payoff = "#Error : Unknown payoff or compilation payoff error (Nope)";
  for (const PricingMethod *m : Methods()) {
    Request q;
    q.spot[0] = 0;
    q.option.PayOff = "Nope";
    q.Run(m, 0);
    const bool payoff_first = std::string(m->Name) == "loscbn";
    EXPECT_EQ(q.error, payoff_first ? spot : spot + No_Generator + payoff) << m->Name;

    Request r;
    r.option.PayOff = "Nope";
    r.Run(m, 0);
    if (payoff_first) {
      const std::string e = r.error;
      EXPECT_EQ(e.substr(e.size() - payoff.size()), payoff) << m->Name;
      EXPECT_EQ(e.find(No_Generator), std::string::npos) << m->Name;
    } else {
      EXPECT_EQ(r.error, No_Generator + payoff) << m->Name;
    }
  }
}

// A failed call keeps nothing: once a generator is selected the next call
// prices exactly as in a process that never failed.
TEST_F(NoGenerator, ThenAGeneratorPricesAsIfNothingHappened) {
  for (const PricingMethod *m : Methods()) {
    vudeviva::testing::Reset_Generators();
    Request failed;
    failed.Run(m, 0);
    ASSERT_STREQ(failed.error, No_Generator) << m->Name;
    InitGenerator(failed.error, "MRGK5");
    const Request::Prices after = failed.Run(m, 1);

    vudeviva::testing::Reset_Generators();
    Request fresh;
    InitGenerator(fresh.error, "MRGK5");
    const Request::Prices clean = fresh.Run(m, 1);
    EXPECT_STREQ(failed.error, fresh.error) << m->Name;
    EXPECT_EQ(after.b, clean.b) << m->Name;
    EXPECT_EQ(after.f, clean.f) << m->Name;
    // bama appends no success mark; qopt may find no tesselation file here:
    // the same failure both times.
    const char *clean_mark = std::string(m->Name) == "bama" ? "" : "#All right.";
    if (std::string(fresh.error) == clean_mark)
      EXPECT_GT(m->Has_FPrice ? clean.f : clean.b, 0.0) << m->Name;
    else
      EXPECT_EQ(std::string(m->Name), "qopt") << fresh.error;
  }
}

}  // namespace
