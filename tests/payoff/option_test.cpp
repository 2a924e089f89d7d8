// Payoff selection, the named basket payoffs and the Max / Min rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vudeviva.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(MaxMin, TiesAndNaNGiveTheSecondArgument) {
  EXPECT_EQ(Max(3, 1), 3);
  EXPECT_EQ(Max(1, 3), 3);
  EXPECT_EQ(Min(3, 1), 1);
  EXPECT_EQ(Min(1, 3), 1);
  EXPECT_EQ(Max(NaN, 0), 0);
  EXPECT_TRUE(std::isnan(Max(0, NaN)));
  EXPECT_EQ(Min(NaN, 0), 0);
  EXPECT_TRUE(std::isnan(Min(0, NaN)));
  // Signed zeros compare equal: the sign shows which argument came back.
  EXPECT_TRUE(std::signbit(Max(0.0, -0.0)));
  EXPECT_FALSE(std::signbit(Max(-0.0, 0.0)));
  EXPECT_TRUE(std::signbit(Min(0.0, -0.0)));
  EXPECT_FALSE(std::signbit(Min(-0.0, 0.0)));
}

struct Case {
  const char *name;
  std::vector<double> prices;
  std::vector<double> weights;
  std::vector<double> strikes;
  double expected;
};

double Payoff_Of(const Case &c) {
  char error[VUDEVIVA_LENGTH_MAX] = "";
  PayoffFunction payoff = nullptr;
  CheckParameterOP(error, c.weights.data(), c.strikes.data(),
                   static_cast<double>(c.prices.size()), c.name, &payoff);
  EXPECT_STREQ(error, "") << c.name;
  if (payoff == nullptr) {
    ADD_FAILURE() << c.name << " selected no payoff";
    return std::numeric_limits<double>::quiet_NaN();
  }
  return payoff(c.prices.data());
}

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class NamedPayoffs : public ::testing::TestWithParam<Case> {};

TEST_P(NamedPayoffs, ValueOnPrices) {
  const Case &c = GetParam();
  EXPECT_DOUBLE_EQ(Payoff_Of(c), c.expected) << c.name;
}

// The difference with the strike is formed in long double and rounded once,
// when it reaches Max. 1 - (2^-54 + 2^-106) rounds to the tie 1 - 2^-54 in
// long double, then to 1 by round-to-even; a double subtraction would give
// 1 - 2^-53.
class RoundedOnce : public ::testing::TestWithParam<Case> {};

TEST_P(RoundedOnce, DifferenceWithTheStrike) {
  const Case &c = GetParam();
  EXPECT_EQ(Payoff_Of(c), c.expected) << c.name;
}

const double Tiny = std::ldexp(1.0, -54) + std::ldexp(1.0, -106);

INSTANTIATE_TEST_SUITE_P(
    Table, RoundedOnce,
    ::testing::Values(Case{"CallBasket", {1}, {1}, {Tiny}, 1}, Case{"PutBasket", {Tiny}, {1}, {1}, 1},
                      Case{"CallMax", {0.5, 1}, {1, 1}, {Tiny}, 1},
                      Case{"PutMin", {Tiny, 1}, {1, 1}, {1}, 1},
                      Case{"CallGeom", {1, 1}, {1, 1}, {Tiny}, 1},
                      Case{"PutGeom", {Tiny}, {1}, {1}, 1},
                      Case{"BestOfCall", {1}, {1}, {Tiny}, 1},
                      Case{"MinOfPut", {Tiny}, {1}, {1}, 1}));

const std::vector<double> Half = {0.5, 0.5};
const std::vector<double> K100 = {100, 100};

INSTANTIATE_TEST_SUITE_P(
    Table, NamedPayoffs,
    ::testing::Values(
        Case{"CallBasket", {90, 120}, Half, K100, 5}, Case{"PutBasket", {90, 120}, Half, K100, 0},
        Case{"PutBasket", {80, 90}, Half, K100, 15}, Case{"CallMax", {90, 120}, Half, K100, 20},
        Case{"CallMax", {90, 95}, Half, K100, 0}, Case{"PutMin", {90, 120}, Half, K100, 10},
        Case{"BestOfCall", {90, 120}, Half, K100, 20},
        // Each asset has its own strike.
        Case{"BestOfCall", {90, 120}, Half, {80, 115}, 10},
        Case{"MinOfPut", {90, 120}, Half, K100, 0}, Case{"MinOfPut", {90, 95}, Half, K100, 5},
        Case{"MinOfPut", {90, 95}, Half, {100, 96}, 1},
        Case{"CallGeom", {4, 9}, Half, {5, 5}, 1}, Case{"PutGeom", {4, 9}, Half, {5, 5}, 0},
        Case{"PutGeom", {4, 9}, Half, {7, 7}, 1},
        // A zero price makes the geometric mean 0; a negative product makes it
        // a NaN, floored to 0.
        Case{"PutGeom", {0, 9}, Half, {5, 5}, 5}, Case{"CallGeom", {0, 9}, Half, {5, 5}, 0},
        Case{"CallGeom", {-4, 9}, Half, {5, 5}, 0}, Case{"PutGeom", {-4, 9}, Half, {5, 5}, 0},
        // One asset: the one-asset call and put.
        Case{"CallMax", {120}, {1}, {100}, 20}, Case{"PutMin", {90}, {1}, {100}, 10},
        Case{"BestOfCall", {120}, {1}, {100}, 20}, Case{"CallGeom", {120}, {1}, {100}, 20},
        // The basket sum is carried wider than double: 1e16 + 1 - 1e16 is 1,
        // not 0.
        Case{"CallBasket", {1e16, 1, -1e16}, {1, 1, 1}, {0}, 1},
        // A NaN price is floored by the final Max.
        Case{"CallBasket", {NaN, 100}, Half, K100, 0}));

TEST(NameToOption, SelectsEachNameAndCompilesAnythingElse) {
  const struct {
    const char *name;
    PayoffFunction function;
  } names[] = {{"CallBasket", CallBasket}, {"PutBasket", PutBasket},   {"CallMax", CallMax},
               {"PutMin", PutMin},         {"CallGeom", CallGeom},     {"PutGeom", PutGeom},
               {"BestOfCall", BestOfCall}, {"MinOfPut", MinOfPut}};
  double weights[2] = {1, 1}, strikes[2] = {100, 100};
  for (const auto &n : names) {
    char error[VUDEVIVA_LENGTH_MAX] = "";
    PayoffFunction payoff = nullptr;
    CheckParameterOP(error, weights, strikes, 2, n.name, &payoff);
    EXPECT_STREQ(error, "");
    EXPECT_EQ(payoff, n.function) << n.name;
  }
  char error[VUDEVIVA_LENGTH_MAX] = "";
  PayoffFunction payoff = nullptr;
  CheckParameterOP(error, weights, strikes, 2, "max(s1-s2,0)", &payoff);
  EXPECT_STREQ(error, "");
  ASSERT_EQ(payoff, ComputePayOff);
  double prices[2] = {110, 100};
  EXPECT_EQ(payoff(prices), 10);
  KillFormulae();
}

TEST(NameToOption, CaseMattersAndAFailedFormulaNamesItself) {
  double weights[2] = {1, 1}, strikes[2] = {100, 100};
  char error[VUDEVIVA_LENGTH_MAX] = "";
  PayoffFunction payoff = CallMax;
  CheckParameterOP(error, weights, strikes, 2, "callbasket", &payoff);
  EXPECT_EQ(std::string(error),
            "#PayOff compilation error : unknown identifier or out of Black&Scholes dimension "
            "stock (callbasket)#Error : Unknown payoff or compilation payoff error (callbasket)");
  EXPECT_EQ(payoff, CallMax);  // left unchanged
  KillFormulae();
}

TEST(NameToOption, EarlierMessageFailsAFormulaButNotANamedPayoff) {
  double weights[2] = {1, 1}, strikes[2] = {100, 100};
  const std::string earlier = "#Error : Black&Scholes dimension must be >0.";
  char error[VUDEVIVA_LENGTH_MAX];
  snprintf(error, sizeof error, "%s", earlier.c_str());
  PayoffFunction payoff = nullptr;
  CheckParameterOP(error, weights, strikes, 2, "s1", &payoff);
  EXPECT_EQ(std::string(error),
            earlier + "#Error : Unknown payoff or compilation payoff error (s1)");
  EXPECT_EQ(payoff, nullptr);
  KillFormulae();

  snprintf(error, sizeof error, "%s", earlier.c_str());
  CheckParameterOP(error, weights, strikes, 2, "CallMax", &payoff);
  EXPECT_EQ(std::string(error), earlier);
  EXPECT_EQ(payoff, CallMax);
}

TEST(CheckParameterOP, DimensionIsTruncatedTowardZero) {
  double weights[3] = {1, 1, 1}, strikes[1] = {0};
  double prices[3] = {1, 2, 4};
  char error[VUDEVIVA_LENGTH_MAX] = "";
  PayoffFunction payoff = nullptr;
  CheckParameterOP(error, weights, strikes, 2.9, "CallBasket", &payoff);
  EXPECT_EQ(payoff(prices), 3);  // the third asset is not part of the basket
  // The formula compiler receives the same d: s3 is out of the dimension.
  CheckParameterOP(error, weights, strikes, 2.9, "s3", &payoff);
  EXPECT_NE(std::string(error).find("stock (s3)"), std::string::npos);
  KillFormulae();
}

}  // namespace
