/*
 * Keeps each date's fitted coefficients during the backward induction and later evaluates the fit
 * at a single state. Make sizes the arrays, Keep copies one date's row, and Continuation forms the
 * regressors from that state and applies the row. For whitened states Keep must run while the
 * model still holds the whitening of date k, since it is copied along with the coefficients.
 */
#include "regression/policy.hpp"

#include <cmath>
#include <new>

#include "model/black.hpp"
#include "regression/induction.hpp"

namespace vudeviva::regression {

Regression_Policy *Regression_Policy::Make(State Where, BasisFunction Basis, int D, int d, int L,
                                           double h, int PayOff_Regressor_Start) {
  if (D < 1 || D > Max_Regressors || d < 1 || L < 2) return nullptr;
  auto *p = new (std::nothrow) Regression_Policy;
  if (p == nullptr) return nullptr;
  p->Where = Where;
  p->Plan = Make_Basis_Plan(Basis, D);
  p->D = D;
  p->d = d;
  p->L = L;
  p->h = h;
  // The Hermite regression never takes the payoff.
  p->Start = Where == State::Brownian ? L : PayOff_Regressor_Start;
  // Takes the allocation messages, so a shortage reaches the caller only as a null return.
  char quiet[VUDEVIVA_LENGTH_MAX] = "";
  bool ok = Reserve(quiet, p->Coefficients, Product(Count(L), Count(D)), "");
  if (ok && Where == State::Whitened)
    ok = Reserve(quiet, p->Mean, Product(Count(L), Count(d)), "") &&
         Reserve(quiet, p->Factor, Product(Count(L), Product(Count(d), Count(d))), "");
  if (!ok) {
    delete p;
    return nullptr;
  }
  for (std::size_t i = 0; i < p->Coefficients.size; ++i) p->Coefficients[i] = 0.0;
  return p;
}

Regression_Policy::~Regression_Policy() {
  Release(Coefficients);
  Release(Mean);
  Release(Factor);
}

void Regression_Policy::Keep(int k, const double *Res) {
  if (k < 0 || k >= L) return;
  const std::size_t n = Count(D);
  for (std::size_t l = 0; l < n; ++l) Coefficients[std::size_t(k) * n + l] = Res[l];
  if (Where == State::Whitened) {
    const std::size_t m = Count(d);
    // Without its whitening the date's fit has no usable coordinates, so its coefficients go back
    // to zero.
    if (!Copy_Whitening(d, Mean.data + std::size_t(k) * m, Factor.data + std::size_t(k) * m * m))
      for (std::size_t l = 0; l < n; ++l) Coefficients[std::size_t(k) * n + l] = 0.0;
  }
}

double Regression_Policy::Continuation(int k, const double *x, const double *w, double p) const {
  if (k < 1 || k >= L) return 0.0;
  const double *c = Coefficients.data + std::size_t(k) * Count(D);
  const bool payoff_first = k >= Start;
  double point[Max_Reentrant_Dimension];
  const double *at = x;
  if (Where == State::Whitened) {
    // As NormalisedPaths whitens a path.
    const std::size_t n = Count(d);
    if (n > Max_Reentrant_Dimension) return 0.0;
    const double *m = Mean.data + std::size_t(k) * n, *M = Factor.data + std::size_t(k) * n * n;
    for (std::size_t j = 0; j < n; ++j) point[j] = x[j] - m[j];
    // The lower triangular product is done in place. Row j reads entries 0 to j, so going from the
    // last row down leaves them unchanged until used. With n = 2, point[1] becomes M[2]*point[0] +
    // M[3]*point[1] before point[0] is overwritten.
    for (std::size_t j = n; j-- > 0;) {
      double v = 0.0;
      for (std::size_t l = 0; l <= j; ++l) v += M[j * n + l] * point[l];
      point[j] = v;
    }
    at = point;
  } else if (Where == State::Brownian) {
    // As LoScBH scales the bridge: HerD<d> exists only for d <= 10.
    const double scale = 1.0 / std::sqrt(static_cast<double>(k) * h + static_cast<double>(k) * h);
    for (int j = 0; j < d && j < Basis_Plan::Max_Coordinates; ++j) point[j] = scale * w[j];
    at = point;
  }
  double v[Max_Regressors];
  Regressors(v, at, p, Plan, D, payoff_first);
  return Fitted(v, p, c, D, payoff_first);
}

}  // namespace vudeviva::regression
