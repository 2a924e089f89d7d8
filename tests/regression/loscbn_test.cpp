/*
 * Checks LoScBN, which regresses on prices centred and whitened at each date, against LoScB, a
 * regression written out by hand and a lattice. Where whitening leaves the span of the regressors
 * unchanged the two methods must agree up to rounding; elsewhere the tests show that they differ,
 * or that only the normalised system can be factorised. The remaining tests fix the order of the
 * parameter checks and the texts of the warnings. Price comparisons between methods make sense
 * only on the same random draws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/references.hpp"
#include "support/request.hpp"
#include "vudeviva.h"

namespace {

using support::LoScB_Price;
using support::LoScBN_Price;
using support::Request;

// Unequal volatilities keep the two assets from being interchangeable, so mixing up their order
// would show in the results. The spot 100 and dividend rate 0.05 are repeated as literals in the
// hand-written regression below and must change together with it.
Request Two_Assets(double rho) {
  Request q;
  q.paths = 4000;
  q.Assets(2, 100, 0.05, 0.25, rho);
  q.vol = {0.2, 0.3};
  q.strike = {100, 100};
  q.payoff = "CallMax";
  q.basis = "CanD2";
  return q;
}

TEST(LoScBN, AffineSpanGivesTheLoScBPrice) {
  // 1, x0, x1 span the same functions before and after the normalisation,
  // and so do 1, x0, x1, x0*x1 for independent assets (the whitening is then
  // one affine map per coordinate); the exercise decisions are the same.
  struct Case {
    // From date regressor_start on, the payoff takes the first place and the last basis function
    // drops out: with three regressors they are the payoff, 1 and x0. The spans still agree
    // because the whitening is lower triangular, so z0 depends on x0 alone. A start of 100 lies
    // beyond the dates and keeps the payoff out.
    double rho;
    int basis_dim, regressor_start, antithetic;
  };
  for (const Case &c :
       {Case{0.4, 3, 100, 0}, Case{0.4, 3, 3, 1}, Case{-0.3, 3, 0, 0}, Case{0.0, 4, 100, 1}}) {
    Request q = Two_Assets(c.rho);
    q.basis_dim = c.basis_dim;
    q.regressor_start = c.regressor_start;
    q.antithetic = c.antithetic;
    const double plain = support::Repeat(q, 1, LoScB_Price)[0];
    const double normalised = support::Repeat(q, 1, LoScBN_Price)[0];
    EXPECT_STREQ(q.error, "#All right.");
    EXPECT_NEAR(normalised, plain, 1e-12 * plain) << c.rho << " " << c.basis_dim;
  }
  // With correlated assets the product x0*x1 is no longer in the span.
  Request q = Two_Assets(0.6);
  // z1 subtracts a multiple of z0 when the assets are correlated, so z0*z1 brings in a square of
  // x0 that the plain basis of four functions lacks.
  EXPECT_NE(support::Repeat(q, 1, LoScBN_Price)[0], support::Repeat(q, 1, LoScB_Price)[0]);
}

TEST(LoScBN, RegressesOnTheWhitenedPricesOfTheDate) {
  // Three dates: one regression, at t = T/2, on 1, z0, z1, z0*z1 with
  // z = L^-1 (S - E[S_t]) and L L' the dispersion of the model at t.
  Request q = Two_Assets(0.6);
  q.paths = 2000;
  q.dates = 3;
  q.basis_dim = 4;
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, q.generator.c_str());
  const auto S = support::Backward_Prices(q);
  const double h = q.maturity / 2, disc = std::exp(-q.rate * h);
  auto payoff = [&](const double *s) { return std::max(std::max(s[0], s[1]) - 100, 0.0); };

  // S[k] holds the prices of date k, two per path, so path i starts at 2*i. Maturity is date 2,
  // and one discount brings its payoffs to date 1, where the regression takes place.
  std::vector<double> fp(q.paths);
  for (int i = 0; i < q.paths; ++i) {
    fp[i] = payoff(&S[2][2 * i]);
    if (fp[i] > 0) fp[i] *= disc;
  }
  double m[2], D[2][2];
  const double rho = q.corr[1], growth = std::exp((q.rate - 0.05) * h);
  for (int j = 0; j < 2; ++j) {
    m[j] = 100 * growth;
    for (int k = 0; k < 2; ++k) {
      const double c = (j == k ? 1.0 : rho) * q.vol[j] * q.vol[k];
      D[j][k] = m[j] * m[k] * (std::exp(h * c / 2) - 1);
    }
  }
  // The 2 by 2 Cholesky factor by hand, lower triangular with L L' = D.
  const double l00 = std::sqrt(D[0][0]), l10 = D[1][0] / l00;
  const double l11 = std::sqrt(D[1][1] - l10 * l10);
  // Solves L z = s - m from the top down, so z0 must come first. With l00 = 2, l10 = 1, l11 = 3
  // and s - m = (4, 8), z0 is 2 and z1 is (8 - 2) / 3 = 2.
  auto regressors = [&](const double *s, double *v) {
    const double z0 = (s[0] - m[0]) / l00, z1 = (s[1] - m[1] - l10 * z0) / l11;
    v[0] = 1, v[1] = z0, v[2] = z1, v[3] = z0 * z1;
  };
  std::vector<double> M(16, 0.0), R(4, 0.0), c(4), v(4);
  long count = 0;
  for (int i = 0; i < q.paths; ++i) {
    // Only paths in the money enter the fit, and count, not the number of paths, is the divisor
    // below.
    if (payoff(&S[1][2 * i]) <= 0) continue;
    ++count;
    regressors(&S[1][2 * i], v.data());
    for (int a = 0; a < 4; ++a) {
      for (int b = 0; b < 4; ++b) M[4 * a + b] += v[a] * v[b];
      R[a] += v[a] * fp[i];
    }
  }
  for (double &x : M) x /= count;
  for (double &x : R) x /= count;
  // The factor replaces M in place, and Resolution then reads it there; a nonzero result would
  // leave nothing valid to solve with.
  ASSERT_EQ(Cholesky(M.data(), 4), 0);
  Resolution(R.data(), c.data(), M.data(), 4);
  double sum = 0;
  for (int i = 0; i < q.paths; ++i) {
    const double p = payoff(&S[1][2 * i]);
    if (p > 0) {
      regressors(&S[1][2 * i], v.data());
      if (p > v[0] * c[0] + v[1] * c[1] + v[2] * c[2] + v[3] * c[3]) fp[i] = p;
    }
    // Paths that do not exercise keep their cash flow from maturity. Either way the value stands
    // at date 1 and takes one more discount to reach date 0.
    sum += disc * fp[i];
  }
  const double expected = std::max(payoff(q.spot.data()), sum / q.paths);

  InitGenerator(error, q.generator.c_str());
  const double price = LoScBN_Price(q);
  EXPECT_STREQ(q.error, "#All right.");
  EXPECT_NEAR(price, expected, 1e-10 * expected);
}

// There are three groups in order: the model, the payoff, then the basis together with the grid.
// Errors add up within the last group, but a failing group hides those after it, so each of the
// first three cases sets two faults and expects the text of one.
TEST(LoScBN, ChecksStopAtTheFirstFailingGroup) {
  struct Case {
    const char *what;
    void (*set)(Request &);
    std::string message;
  };
  const std::string spot = "#Error : Black&Scholes spots must be >0.";
  const std::string payoff =
      "#PayOff compilation error : unknown identifier or out of Black&Scholes dimension stock "
      "(callbasket)#Error : Unknown payoff or compilation payoff error (callbasket)";
  const std::vector<Case> cases = {
      {"model before basis",
       [](Request &q) {
         q.spot = {0};
         q.basis = "CanD0";
       },
       spot},
      {"model before payoff",
       [](Request &q) {
         q.spot = {0};
         q.payoff = "callbasket";
       },
       spot},
      {"payoff before basis",
       [](Request &q) {
         q.payoff = "callbasket";
         q.basis = "Can";
       },
       payoff},
      {"basis and grid together",
       [](Request &q) {
         q.basis = "CanD0";
         q.dates = 1;
       },
       "#Error : Unknown basis (CanD0)#Error : Number of dates must be >1."},
  };
  for (const Case &c : cases) {
    Request q;
    InitGenerator(q.error, q.generator.c_str());
    c.set(q);
    EXPECT_EQ(LoScBN_Price(q), 0.0) << c.what;
    EXPECT_EQ(q.error, c.message) << c.what;
  }
}

TEST(LoScBN, NormalisedMonomialsStayInvertible) {
  // Powers of prices near 36 up to the seventh differ by orders of magnitude
  // and their normal equations lose positive definiteness in rounding; the
  // normalised prices are of order one.
  Request q;
  q.paths = 5000;
  // Eight monomials reach the seventh power: 36^7 is about 7.8e10, and its square, about 6e21,
  // shares the matrix with entries of order one, far beyond the 16 or so digits of a double.
  q.basis_dim = 8;
  support::Repeat(q, 1, LoScB_Price);
  // Only the presence of the warning is checked, since the dates at which rounding breaks the
  // factorisation are not fixed by the test.
  EXPECT_NE(std::string(q.error).find(Cholesky_Warning), std::string::npos) << q.error;
  const double price = support::Repeat(q, 1, LoScBN_Price)[0];
  EXPECT_STREQ(q.error, "#All right.");
  EXPECT_NEAR(price, support::Lattice_Bermudan_Put(36, 40, 0.06, 0.2, 1.0, 11, 400), 0.1);
}

TEST(LoScBN, WarnsAsLoScB) {
  struct Case {
    const char *what;
    void (*set)(Request &);
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no path in the money", [](Request &q) { q.strike = {1.0}; },
       "#Warning : No in-the-monney path at time 3#Warning : No in-the-monney path at time 2"
       "#Warning : No in-the-monney path at time 1"},
      {"constant payoff next to the constant", [](Request &q) {
         // Payoff and constant function are both 1 on every path, so the averaged matrix is {1, 1;
         // 1, 1} and its second pivot is 1 - 1 = 0. With five dates this happens at 3, 2 and 1, in
         // the backward order of the messages.
         q.payoff = std::string(1, '1');
         q.basis_dim = 2;
         q.regressor_start = 0;
       },
       "#Warning : Non-invertible regressor dispersion matrix at time 3"
       "#Warning : Non-invertible regressor dispersion matrix at time 2"
       "#Warning : Non-invertible regressor dispersion matrix at time 1"},
  };
  for (const Case &c : cases) {
    Request q;
    q.paths = 200;
    q.dates = 5;
    c.set(q);
    support::Repeat(q, 1, LoScBN_Price);
    EXPECT_EQ(q.error, c.message) << c.what;
  }
}

}  // namespace
