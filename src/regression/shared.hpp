// Pieces the regression methods share: their extra parameter checks, the
// backward sweep of the Brownian bridge, the regressor vector and the
// normal equations of a least-squares fit.
#ifndef VUDEVIVA_REGRESSION_SHARED_HPP
#define VUDEVIVA_REGRESSION_SHARED_HPP

#include <cstddef>

#include "vudeviva.h"

namespace vudeviva::regression {

// Non-negative int as an element count (negative sizes count as 0).
inline std::size_t Count(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// The grid checks every regression method makes after its basis selection.
void Check_Grid(char *Error, int Number_Dates, int Number_Paths);

// A basis that reads more coordinates than the state has would read past
// each path's row: refuse it.
void Check_Basis_Coordinates(char *Error, const char *Basis_Name, int d);

// Draws the Brownian motion of every path at maturity T and the prices there.
void Sweep_Start(double *Brownian, double *Paths, const double *Spot, double T, int N, int d,
                 bool Antithetic);
// Steps the Brownian motion back from date k+1 to date k (time k*h) and,
// when Paths is not null, rebuilds the prices there.
void Sweep_Step(double *Brownian, double *Paths, const double *Spot, int k, double h, int N,
                int d, bool Antithetic);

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

// Sum of v[l]*c[l], l increasing from 0.
inline double Dot(const double *v, const double *c, int D) {
  double s = 0.0;
  for (int l = 0; l < D; ++l) s += v[l] * c[l];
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

// The end of a repetition: "#All right." when nothing was reported, and the
// release of everything after the last one.
void Finish(char *Error, int Last_Repetition, void (*Close)());

}  // namespace vudeviva::regression

#endif
