// The two bounds of a price interval from an exercise policy: the policy's
// value on fresh paths (a lower bound), and that value plus the duality gap
// of the martingale the policy's values define (Andersen and Broadie), each
// continuation value it needs estimated by inner paths (an upper bound).
// Every path draws from its own stream (stream.hpp), and the sums run in
// path order: the same bits on any number of threads.
#ifndef VUDEVIVA_INTERVAL_BOUNDS_HPP
#define VUDEVIVA_INTERVAL_BOUNDS_HPP

#include <cstdint>

#include "base/memory.hpp"
#include "frame/policy.hpp"
#include "vudeviva.h"

namespace vudeviva::interval {

// The model and the option as the interval simulates them: prices at date
// k from the standard Brownian value w at time k*h, as the methods build
// them (S_j = Spot_j exp((L w)_j - k h AuxBS_j)).
struct Problem {
  int d = 0, L = 0;
  double h = 0.0, Sqrt_h = 0.0;
  const double *Spot = nullptr;
  const double *Sigma = nullptr;  // d*d: the lower factor of the covariance
  const double *AuxBS = nullptr;  // d: sigma_j^2/2 - r + delta_j
  const double *Disc = nullptr;   // L: the discount factor from date k to date 0
  PayoffFunction Option = nullptr;
  // The payoff's evaluations must follow each other in one order: the
  // bounds then run on the caller's thread alone.
  bool In_Order = false;
};

// The arrays of a Problem of the request's records. Reports into Error
// (a covariance that is not positive definite, memory).
struct Problem_Arrays {
  Array<double> Sigma, AuxBS, Disc;
  ~Problem_Arrays();
};
bool Make_Problem(char *Error, const BlackScholesParameters &Model, const OptionParameters &Option,
                  PayoffFunction Payoff, Problem &P, Problem_Arrays &Arrays);

// Prices x at date k of the Brownian value w.
void Prices(const Problem &P, int k, const double *w, double *x);

struct Estimate {
  double Mean = 0.0, SE = 0.0;
};

// The mean discounted payoff of Paths fresh paths stopped by the policy,
// and its standard error; the payoff at the spot (standard error 0) when
// the policy exercises today. false when memory is short.
bool Lower_Bound(const Problem &P, const frame::Policy &Policy, int Paths, std::uint64_t Seed,
                 Estimate &Lower);

// The duality gap on Outer paths, given the lower bound's estimate of the
// policy's value today: the mean of each path's largest difference between
// the discounted payoff and the martingale, with Inner inner paths for each
// continuation value it reads. Estimates: the inner simulations run;
// Skipped: those the estimator could do without. false when memory is
// short.
struct Gap_Estimate : Estimate {
  long long Estimates = 0, Skipped = 0;
};
bool Duality_Gap(const Problem &P, const frame::Policy &Policy, double Lower, int Outer, int Inner,
                 std::uint64_t Seed, Gap_Estimate &Gap);

// Does the policy exercise at date k (0 ... L-1) with payoff p?
inline bool Exercises(const Problem &P, const frame::Policy &Policy, int k, const double *x,
                      const double *w, double p) {
  if (!(p > 0)) return false;
  if (k == 0) return p >= Policy.Today;
  if (k >= P.L - 1) return true;
  return p >= Policy.Continuation(k, x, w, p);
}

}  // namespace vudeviva::interval

#endif
