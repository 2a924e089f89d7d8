/*
 * Checks LoScBH, which projects discounted cash flows on Hermite functions, through the price it
 * returns and the message it leaves in the request. One test brackets the price around a lattice
 * value, one rebuilds it exactly by hand, and the others pin which inputs are refused and which
 * pass in silence. The exact comparison needs the generator reset before each side draws, so that
 * both see the same paths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/references.hpp"
#include "support/request.hpp"
#include "vudeviva.h"

namespace {

using support::LoScBH_Price;
using support::Request;

Request Hermite_Request() {
  Request q;
  q.paths = 5000;
  q.basis_dim = 6;
  return q;
}

TEST(LoScBH, BermudanPutIsNearTheLattice) {
  // The projection uses every path, not only those in the money, so its
  // rule is coarser than LoScB's: a lower estimate, within a few percent.
  Request q = Hermite_Request();
  q.paths = 20000;
  q.antithetic = 1;
  const double reference = support::Lattice_Bermudan_Put(36, 40, 0.06, 0.2, 1.0, 11, 400);
  const auto s = support::Summarise(support::Repeat(q, 4, LoScBH_Price));
  EXPECT_STREQ(q.error, "#All right.");
  EXPECT_LT(s.mean, reference + 4 * s.se);
  EXPECT_GT(s.mean, reference - 0.15);
}

TEST(LoScBH, OneFunctionContinuesOnTheMeanCashFlow) {
  // With the constant alone, the continuation value of every path is the
  // mean discounted cash flow of all paths at that date.
  Request q = Hermite_Request();
  q.paths = 3000;
  q.dates = 6;
  q.basis_dim = 1;
  q.spot = {40};
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, q.generator.c_str());
  const auto S = support::Backward_Prices(q);
  const double disc = std::exp(-q.rate * q.maturity / (q.dates - 1));
  std::vector<double> fp(q.paths);
  for (int i = 0; i < q.paths; ++i) {
    fp[i] = std::max(40 - S[q.dates - 1][i], 0.0);
    if (fp[i] > 0) fp[i] *= disc;
  }
  // On entry to pass k, fp holds values already discounted to date k; the last line of the pass
  // moves every path, exercised or not, to date k-1. With 6 dates k runs from 4 to 1, so the sum
  // below is at date 0 and needs no further discount.
  for (int k = q.dates - 2; k >= 1; --k) {
    double mean = 0;
    // The mean must be complete before the next loop overwrites any fp.
    for (double x : fp) mean += x;
    mean /= q.paths;
    for (int i = 0; i < q.paths; ++i) {
      const double p = std::max(40 - S[k][i], 0.0);
      if (p > 0 && p > mean) fp[i] = p;
      fp[i] *= disc;
    }
  }
  double sum = 0;
  for (double x : fp) sum += x;

  InitGenerator(error, q.generator.c_str());
  // Spot and strike are both 40, so the date 0 payoff that floors the price is 0. Exact equality
  // depends on adding and discounting in the method's order.
  EXPECT_EQ(LoScBH_Price(q), std::max(0.0, sum / q.paths));
  EXPECT_STREQ(q.error, "#All right.");
}

// An average over all paths exists even when none is in the money, so there is no empty regression
// to warn about, unlike in LoScB.
TEST(LoScBH, NoPathInTheMoneyIsNoMessage) {
  Request q = Hermite_Request();
  InitGenerator(q.error, "TAUS");
  q.paths = 200;
  q.strike = {1.0};
  EXPECT_EQ(LoScBH_Price(q), 0.0);
  EXPECT_STREQ(q.error, "#All right.");
}

TEST(LoScBH, TheBasisIsTheHermiteBasisOfTheModelDimension) {
  struct Case {
    int d, basis_dim;
    std::string message;
  };
  // For three assets 20 functions pass and 21 do not. The limit depends on the dimension: 29 are
  // accepted for ten assets.
  const std::vector<Case> cases = {
      {11, 3, std::string(Basis_Error) + "(HerD11)"},
      {3, 21, std::string(BasisDimensionError) + "HerD3 : 20)"},
      {3, 20, "#All right."},
      {10, 29, "#All right."},
  };
  for (const Case &c : cases) {
    Request q = Hermite_Request();
    q.paths = 50;
    q.dates = 3;
    q.Assets(c.d, 36, 0, 0.2, 0.1);
    q.strike = {40};
    q.basis_dim = c.basis_dim;
    InitGenerator(q.error, "LECUYER");
    LoScBH_Price(q);
    EXPECT_EQ(q.error, c.message) << c.d;
  }
}

TEST(LoScBH, ParameterErrorsAccumulate) {
  Request q = Hermite_Request();
  InitGenerator(q.error, q.generator.c_str());
  q.spot = {0};
  q.basis_dim = 0;
  q.dates = 1;
  q.paths = -3;
  q.payoff = "callbasket";
  EXPECT_EQ(LoScBH_Price(q), 0.0);
  // The compiler is silent after the earlier errors.
  EXPECT_EQ(std::string(q.error),
            "#Error : Black&Scholes spots must be >0.#Error : basis dimension must be >0"
            "#Error : Number of dates must be >1.#Error : Number of paths must be >0."
            "#Error : Unknown payoff or compilation payoff error (callbasket)");
}

}  // namespace
