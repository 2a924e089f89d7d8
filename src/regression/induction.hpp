// What the regression methods share beyond the frame: their basis checks,
// the regressor vector, the normal equations of a least-squares fit and the
// backward induction of the Longstaff-Schwartz family.
#ifndef VUDEVIVA_REGRESSION_INDUCTION_HPP
#define VUDEVIVA_REGRESSION_INDUCTION_HPP

#include <cstddef>

#include "base/memory.hpp"
#include "frame/frame.hpp"
#include "model/sweep.hpp"
#include "vudeviva.h"

namespace vudeviva::regression {

using frame::Tail;

// A basis that reads more coordinates than the state has would read past
// each path's row: refuse it.
void Check_Basis_Coordinates(char *Error, const char *Basis_Name, int d);

// The basis checks of the methods that take a basis name: its selection,
// its coordinates, then the grid.
void Check_Basis_And_Grid(char *Error, const char *Basis_Name, BasisFunction *Basis,
                          int Basis_Dimension, int d, int Number_Dates, int Number_Paths);

// Regressor vector of one path: the basis at x, or the payoff first and then
// the basis when the payoff is a regressor at this date.
inline void Regressors(double *v, const double *x, double payoff, BasisFunction Basis, int D,
                       bool Payoff_First) {
  if (Payoff_First) {
    v[0] = payoff;
    for (int l = 1; l < D; ++l) v[l] = Basis(x, l - 1);
  } else {
    for (int l = 0; l < D; ++l) v[l] = Basis(x, l);
  }
}

// Sum of v[l]*c[l], l increasing from 0, over the regressor vector v of a
// path, without storing v.
inline double Fitted(const double *x, double payoff, BasisFunction Basis, const double *c, int D,
                     bool Payoff_First) {
  double s = 0.0;
  if (Payoff_First) {
    if (D > 0) s += payoff * c[0];
    for (int l = 1; l < D; ++l) s += Basis(x, l - 1) * c[l];
  } else {
    for (int l = 0; l < D; ++l) s += Basis(x, l) * c[l];
  }
  return s;
}

// Normal equations M c = R of the fit. Only the diagonal and the upper
// triangle of M are kept: the factorisation reads nothing else.
void Normal_Clear(double *M, double *R, int D);
inline void Normal_Add(double *M, double *R, const double *v, double y, int D) {
  for (int l = 0; l < D; ++l) {
    const double vl = v[l];
    double *row = M + static_cast<std::size_t>(l) * D;
    for (int m = l; m < D; ++m) row[m] += vl * v[m];
    R[l] += y * vl;
  }
}
void Normal_Divide(double *M, double *R, int D, double count);
// Factorises M in place and solves for c. A matrix that is not positive
// definite gives the warning with date k and zero coefficients.
void Normal_Solve(char *Error, double *M, const double *R, double *c, int D, int k);

// Cash flows at maturity: the payoff, discounted one date when positive.
void Maturity_Cash_Flows(double *FP, const double *Paths, int N, int d, PayoffFunction Option,
                         double disc);

// One date of the exercise rule: a path in the money exercises where its
// payoff p is strictly above continuation(i, p); then every cash flow is
// discounted one date further.
template <class Continuation>
void Exercise(double *FP, const double *Paths, int N, int d, PayoffFunction Option, double disc,
              const Continuation &continuation) {
  for (int i = 0; i < N; ++i) {
    const double p = Option(Row(Paths, i, d));
    if (p > 0 && p > continuation(i, p)) FP[i] = p;
    FP[i] = disc * FP[i];
  }
}

// The date-0 price: the mean of the N values, floored by the payoff at the
// spot prices (a tie gives the mean).
double Floored_Mean(const double *Values, int N, PayoffFunction Option, const double *Spot);

// The working state of a backward induction on paths built by the bridge.
struct Sweep {
  double *FP;
  double *Paths;
  double *Brownian_Bridge;
  int N;
  bool Antithetic;
  PayoffFunction Option;
};

// The Longstaff-Schwartz induction: cash flows at maturity, then for each
// date from L-2 down to 1 the bridge step, Rule.Fit(k) and the exercise
// rule with Rule.Continuation(i, p). Returns the date-0 price.
template <class Date_Rule>
double Backward_Induction(const Tail &q, const Sweep &s, Date_Rule &Rule) {
  const int N = s.N, d = q.d;
  const double h = q.h(), disc = q.Disc();
  Sweep_Start(s.Brownian_Bridge, s.Paths, q.Spot, q.Maturity, N, d, s.Antithetic);
  Maturity_Cash_Flows(s.FP, s.Paths, N, d, s.Option, disc);
  for (int k = q.Number_Dates - 2; k >= 1; --k) {
    Sweep_Step(s.Brownian_Bridge, s.Paths, q.Spot, k, h, N, d, s.Antithetic);
    Rule.Fit(k);
    Exercise(s.FP, s.Paths, N, d, s.Option, disc,
             [&Rule](int i, double p) { return Rule.Continuation(i, p); });
  }
  return Floored_Mean(s.FP, N, s.Option, q.Spot);
}

// The induction of LoScB: the cash flows of the paths in the money are
// fitted by least squares on their regressor vectors, the basis evaluated at
// the prices. LoScBN's when PathsN is not null: the basis is then evaluated
// at the prices whitened at each date into PathsN. Returns the price.
double Least_Squares_Price(const Tail &q, const Sweep &s, double *PathsN, double *M, double *AuxR,
                           double *Res, double *VBase, BasisFunction Basis, int D,
                           int PayOff_Regressor_Start);

}  // namespace vudeviva::regression

#endif
