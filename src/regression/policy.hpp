// The exercise policy of the regression methods: the coefficients of every
// date's fit, and the regressor vector each method forms from a state.
#ifndef VUDEVIVA_REGRESSION_POLICY_HPP
#define VUDEVIVA_REGRESSION_POLICY_HPP

#include "base/memory.hpp"
#include "basis/basis.hpp"
#include "frame/policy.hpp"

namespace vudeviva::regression {

class Regression_Policy final : public frame::Policy {
 public:
  // Where the basis is evaluated: at the prices (LoScB, TsRoB), at the
  // prices whitened by the model's moments of the date (LoScBN), at the
  // Brownian motion scaled by 1/sqrt(2t) (LoScBH, which never takes the
  // payoff as a regressor).
  enum class State { Prices, Whitened, Brownian };

  // A policy of L dates of D coefficients, or null when memory is short.
  static Regression_Policy *Make(State Where, BasisFunction Basis, int D, int d, int L, double h,
                                 int PayOff_Regressor_Start);
  ~Regression_Policy() override;

  // The coefficients of date k; for Whitened, also the whitening the
  // model now holds for that date.
  void Keep(int k, const double *Res);

  double Continuation(int k, const double *x, const double *w, double p) const override;

 private:
  Regression_Policy() = default;
  State Where = State::Prices;
  Basis_Plan Plan;
  int D = 0, d = 0, L = 0, Start = 0;
  double h = 0.0;
  Array<double> Coefficients;  // L*D
  Array<double> Mean;          // L*d: the prices' means of each date (Whitened)
  Array<double> Factor;        // L*d*d: the inverse dispersion factors (Whitened)
};

}  // namespace vudeviva::regression

#endif
