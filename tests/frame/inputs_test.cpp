// Inputs that are not finite numbers, through the repetition loop of every
// method: the check that refuses each, zero prices and nothing simulated;
// and prices that overflow, kept with a warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "support/request.hpp"
#include "support/tesselations.hpp"
#include "vudeviva.h"

namespace {

using support::Request;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

const std::string MAT = "#Error : Option maturity must be >0.";
const std::string COR = "#Error : Black&Scholes correlations must be in ]-1,1[.";
const std::string VOL = "#Error : Black&Scholes volatilities must be >=0.";
const std::string SPOT = "#Error : Black&Scholes spots must be >0.";
const std::string RATE = "#Error : Black&Scholes rate must be finite.";
const std::string DIV = "#Error : Black&Scholes dividends must be finite.";
const std::string WEIGHT = "#Error : Option basket weights must be finite.";
const std::string STRIKE = "#Error : Option strikes must be finite.";

using support::Method_Names;

// A call on the max of two correlated assets, priced on few paths.
Request Small_Request() {
  Request q;
  q.paths = 500;
  q.strike = {100};
  q.Assets(2, 100, 0.1, 0.2, 0.3);
  q.payoff = "CallMax";
  q.basis = "CanD2";
  q.basis_dim = 6;
  q.regressor_start = 4;
  q.mesh_points = 20;
  q.cells = 9;
  return q;
}

struct Input_Case {
  const char *name;
  void (*change)(Request &);
  std::string expected;
  // LoScBN stops at its first failing check; empty when it reports the same.
  std::string loscbn = "";
};

const Input_Case Input_Cases[] = {
    {"spot_nan", [](Request &q) { q.spot[1] = NaN; }, SPOT},
    {"spot_inf", [](Request &q) { q.spot[0] = Inf; }, SPOT},
    {"volatility_nan", [](Request &q) { q.vol[0] = NaN; }, VOL},
    {"volatility_inf", [](Request &q) { q.vol[1] = Inf; }, VOL},
    {"correlation_nan", [](Request &q) { q.corr[1] = NaN; }, COR},
    {"correlation_minus_inf", [](Request &q) { q.corr[1] = -Inf; }, COR},
    {"maturity_nan", [](Request &q) { q.maturity = NaN; }, MAT},
    {"maturity_inf", [](Request &q) { q.maturity = Inf; }, MAT},
    {"rate_nan", [](Request &q) { q.rate = NaN; }, RATE},
    {"rate_inf", [](Request &q) { q.rate = Inf; }, RATE},
    {"dividend_nan", [](Request &q) { q.dividend[0] = NaN; }, DIV},
    {"dividends_inf", [](Request &q) { q.dividend = {-Inf, Inf}; }, DIV + DIV},
    {"weight_nan",
     [](Request &q) {
       q.payoff = "CallBasket";
       q.basket[1] = NaN;
     },
     WEIGHT},
    // Every weight is checked, whatever the payoff reads; a formula is
    // still compiled.
    {"weight_inf_formula",
     [](Request &q) {
       q.payoff = "max(s1-s2;0)";
       q.basket[0] = Inf;
     },
     WEIGHT},
    {"strike_nan", [](Request &q) { q.strike = {NaN}; }, STRIKE},
    // Only the strikes the payoff reads: one, or one per asset.
    {"second_strike_inf_read",
     [](Request &q) {
       q.payoff = "BestOfCall";
       q.strike = {100, Inf};
     },
     STRIKE},
    {"second_strike_nan_unread", [](Request &q) { q.strike = {100, NaN}; }, "#All right."},
    // After the payoff's own messages.
    {"strike_nan_unknown_payoff",
     [](Request &q) {
       q.payoff = "bogus";
       q.strike = {NaN};
     },
     "#PayOff compilation error : unknown identifier or out of Black&Scholes dimension stock "
     "(bogus)#Error : Unknown payoff or compilation payoff error (bogus)" + STRIKE},
    // Every check in its order.
    {"model_and_option",
     [](Request &q) {
       q.rate = -Inf;
       q.spot[0] = NaN;
       q.maturity = NaN;
       q.strike = {Inf};
     },
     MAT + SPOT + RATE + STRIKE, MAT + SPOT + RATE},
};

class Finite_Inputs
    : public ::testing::TestWithParam<std::tuple<const char *, Input_Case>> {};

TEST_P(Finite_Inputs, RefusedByTheirCheckWithZeroPrices) {
  const char *method = std::get<0>(GetParam());
  const Input_Case &c = std::get<1>(GetParam());
  static const support::Temp_Dir directory;
  static const bool written = (support::Write_Grid(directory.Prefix(), 2, 3), true);
  (void)written;
  Request q = Small_Request();
  q.tesselation_directory = directory.Prefix();
  c.change(q);
  const support::Frame_Run run = support::Through_The_Frame(method, q, 2);
  std::string expected =
      std::string(method) == "loscbn" && !c.loscbn.empty() ? c.loscbn : c.expected;
  if (expected == "#All right." && std::string(method) == "bama") expected = "";
  EXPECT_EQ(run.message, expected + "#End(2)");
  if (expected.rfind("#Error", 0) != 0) return;
  for (const std::vector<double> *v : {&run.b, &run.f})
    for (double x : *v) EXPECT_EQ(x, 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Finite_Inputs,
    ::testing::Combine(::testing::ValuesIn(Method_Names), ::testing::ValuesIn(Input_Cases)),
    [](const auto &info) {
      return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

// Formulas that overflow or have no value on the paths: the prices stay
// what the method computed, and the repetition that gave one not finite
// says so instead of "#All right.".
class Non_Finite_Prices : public ::testing::TestWithParam<const char *> {};

TEST_P(Non_Finite_Prices, KeptWithTheWarning) {
  const char *method = GetParam();
  static const support::Temp_Dir directory;
  static const bool written = (support::Write_Grid(directory.Prefix(), 2, 3), true);
  (void)written;
  for (const char *payoff : {"s1^1000", "ln(s1-100)"}) {
    Request q = Small_Request();
    q.tesselation_directory = directory.Prefix();
    q.payoff = payoff;
    const support::Frame_Run run = support::Through_The_Frame(method, q, 1);
    bool finite = true;
    for (const std::vector<double> *v : {&run.b, &run.f})
      for (double x : *v) finite = finite && std::isfinite(x);
    const std::string warned = std::string(NonFinitePrice_Warning) + "#End(1)";
    if (finite) {
      EXPECT_EQ(run.message.find(NonFinitePrice_Warning), std::string::npos) << payoff;
    } else {
      EXPECT_GE(run.message.size(), warned.size()) << payoff;
      const std::size_t tail = std::min(run.message.size(), warned.size());
      EXPECT_EQ(run.message.substr(run.message.size() - tail), warned) << payoff;
      EXPECT_EQ(run.message.find("#All right."), std::string::npos) << payoff;
    }
    // s1^1000 is infinite on every path: no method can give a finite price.
    if (std::string(payoff) == "s1^1000") {
      EXPECT_FALSE(finite) << run.message;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, Non_Finite_Prices, ::testing::ValuesIn(Method_Names),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
