#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/references.hpp"
#include "support/request.hpp"
#include "vudeviva.h"

namespace {

using support::Request;

double Price(Request &q, int last = 1) { return support::LoScB_Price(q, last); }

std::vector<double> Repeat(Request &q, int n) { return support::Repeat(q, n, support::LoScB_Price); }

TEST(LoScB, BermudanPutAgreesWithTheLattice) {
  Request q;
  q.antithetic = 1;
  const double reference = support::Lattice_Bermudan_Put(36, 40, 0.06, 0.2, 1.0, 11, 400);
  auto s = support::Summarise(Repeat(q, 8));
  EXPECT_STREQ(q.error, "#All right.");
  // A regression on four monomials is a slightly suboptimal rule: the
  // estimate may sit a little below the lattice, never far above it.
  EXPECT_NEAR(s.mean, reference, 4 * s.se + 0.01) << "reference " << reference;
}

TEST(LoScB, TwoDatesIsTheDiscountedMeanPayoff) {
  for (double spot : {36.0, 60.0}) {
    Request q;
    q.dates = 2;
    q.paths = 1000;
    q.spot = {spot};
    char error[VUDEVIVA_LENGTH_MAX] = "";
    InitGenerator(error, "SHUFL");
    const double price = Price(q);
    EXPECT_STREQ(q.error, "#All right.");

    InitGenerator(error, "SHUFL");
    const double T = q.maturity, sigma = q.vol[0], disc = std::exp(-q.rate * T);
    double sum = 0;
    for (int i = 0; i < q.paths; ++i) {
      const double b = std::sqrt(T) * Gauss();
      const double s = spot * std::exp(sigma * b - T * (sigma * sigma / 2 - q.rate));
      const double p = std::max(40 - s, 0.0);
      sum += p > 0 ? disc * p : p;
    }
    const double expected = std::max(std::max(40 - spot, 0.0), sum / q.paths);
    EXPECT_NEAR(price, expected, 1e-12 * expected);
  }
}

TEST(LoScB, AntitheticWithAnOddNumberOfPaths) {
  Request q;
  q.paths = 1001;
  q.antithetic = 1;
  auto prices = Repeat(q, 2);
  EXPECT_STREQ(q.error, "#All right.");
  for (double p : prices) EXPECT_GT(p, 4.0);
  q.antithetic = 0;
  EXPECT_NE(Repeat(q, 2), prices);
}

TEST(LoScB, ParameterErrors) {
  struct Case {
    const char *what;
    void (*set)(Request &);
    std::string message;
  };
  const std::vector<Case> cases = {
      {"spot and payoff", [](Request &q) { q.spot = {0}; q.payoff = "callbasket"; },
       // The compiler judges its first pass by an empty buffer, so the
       // formula fails without a message of its own after the spot error.
       "#Error : Black&Scholes spots must be >0."
       "#Error : Unknown payoff or compilation payoff error (callbasket)"},
      {"payoff alone", [](Request &q) { q.payoff = "callbasket"; },
       "#PayOff compilation error : unknown identifier or out of Black&Scholes dimension stock "
       "(callbasket)#Error : Unknown payoff or compilation payoff error (callbasket)"},
      {"basis", [](Request &q) { q.basis = "CanD0"; q.dates = 0; },
       "#Error : Unknown basis (CanD0)#Error : Number of dates must be >1."},
  };
  for (const Case &c : cases) {
    Request q;
    InitGenerator(q.error, q.generator.c_str());
    c.set(q);
    EXPECT_EQ(Price(q), 0.0) << c.what;
    EXPECT_EQ(q.error, c.message) << c.what;
  }
}

TEST(LoScB, NoPathInTheMoneyWarnsAtEveryDate) {
  Request q;
  q.paths = 200;
  q.dates = 5;
  q.strike = {1.0};  // a put struck at 1 on a spot of 36
  InitGenerator(q.error, q.generator.c_str());
  const double price = Price(q);
  EXPECT_EQ(price, 0.0);
  EXPECT_STREQ(q.error,
               "#Warning : No in-the-monney path at time 3"
               "#Warning : No in-the-monney path at time 2"
               "#Warning : No in-the-monney path at time 1");
}

TEST(LoScB, SingularNormalEquationsWarnAndGoOn) {
  // A constant payoff as first regressor next to the constant function.
  Request q;
  q.paths = 50;
  q.dates = 4;
  q.payoff = "0*s1+1";
  q.basis_dim = 2;
  q.regressor_start = 0;
  InitGenerator(q.error, q.generator.c_str());
  const double price = Price(q);
  EXPECT_STREQ(q.error,
               "#Warning : Non-invertible regressor dispersion matrix at time 2"
               "#Warning : Non-invertible regressor dispersion matrix at time 1");
  // Zero coefficients: every path exercises; the spot payoff 1 wins at date 0.
  EXPECT_EQ(price, 1.0);
}

TEST(LoScB, FewPathsInTheMoney) {
  // Count the in-the-money paths of each date on the same stream, then
  // check the warnings the method writes.
  Request q;
  q.paths = 30;
  q.dates = 4;
  q.spot = {52};
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, "KNUTH");
  std::vector<double> b(q.paths), s(q.paths);
  const double h = q.maturity / (q.dates - 1);
  Cholesky_Allocation(error, 1);
  Init_BS(error, 1, q.vol.data(), q.corr.data(), q.rate, q.dividend.data());
  Init_Brownian_Bridge(b.data(), q.paths, 1, q.maturity);
  std::string expected;
  for (int k = q.dates - 2; k >= 1; --k) {
    Compute_Brownian_Bridge(b.data(), k * h, h, 1, q.paths);
    Backward_Path(s.data(), b.data(), q.spot.data(), k * h, q.paths, 1);
    long count = 0;
    for (double x : s) count += x < 40;
    char line[200] = "";
    if (count == 0)
      std::snprintf(line, sizeof line, "%s%d", ZeroInTheMonney_Warning, k);
    else if (count < q.paths / 3)
      std::snprintf(line, sizeof line, "%s%d (%ld out of 30)", FewInTheMonney_Warning, k, count);
    expected += line;
  }
  End_BS();
  Cholesky_Liberation();
  ASSERT_FALSE(expected.empty());
  InitGenerator(error, "KNUTH");
  Price(q);
  EXPECT_EQ(q.error, expected);
}

TEST(LoScB, PayoffAsOnlyRegressor) {
  // D = 1 with the payoff as regressor: the continuation value is a multiple
  // of the payoff, so the price stays a valid lower estimate.
  Request q;
  InitGenerator(q.error, "MRGK5");
  q.basis_dim = 1;
  q.regressor_start = 1;
  q.paths = 5000;
  double price = Price(q);
  EXPECT_STREQ(q.error, "#All right.");
  EXPECT_GE(price, 4.0);
  EXPECT_LE(price, 4.6);
}

TEST(LoScB, WarningsOfTheLastRepetitionReplaceTheSuccessMark) {
  // Through the loop the prices still count.
  Request q;
  q.paths = 300;
  q.payoff = "0*s1+1";
  q.basis_dim = 2;
  q.regressor_start = 0;
  q.dates = 4;
  const auto run = support::Through_The_Frame("loscb", q, 2);
  EXPECT_EQ(run.message,
            "#Warning : Non-invertible regressor dispersion matrix at time 2"
            "#Warning : Non-invertible regressor dispersion matrix at time 1#End(2)");
  EXPECT_EQ(run.f, (std::vector<double>{1.0, 1.0}));
}

}  // namespace
