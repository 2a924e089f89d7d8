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
// The Brownian value w at date k that gives the prices x: Prices undone
// (a forward substitution on the factor).
void Brownian_Of(const Problem &P, int k, const double *x, double *w);

// The option's payoff selected again (the method has released its own; a
// formula is compiled again), in the form several threads may evaluate at
// once when it has one, and the problem of the request. The compiled
// formula goes with it.
struct Selected_Problem {
  Problem problem;
  Problem_Arrays arrays;
  // false, and the reason in Error, when the payoff or the problem cannot
  // be had.
  bool Make(char *Error, const BlackScholesParameters &Model, const OptionParameters &Option);
  ~Selected_Problem();
};

// Was the pricing a failure (an error, or no repetition)? Else a method
// that kept no policy had no policy to keep for the request.
bool Pricing_Failed(const PricingResult &Result);

struct Estimate {
  double Mean = 0.0, SE = 0.0;
};

// The mean discounted payoff of Paths fresh paths stopped by the policy,
// and its standard error; the payoff at the spot (standard error 0) when
// the policy exercises today. false when memory is short.
bool Lower_Bound(const Problem &P, const frame::Policy &Policy, int Paths, std::uint64_t Seed,
                 Estimate &Lower);

// A model state the lower bound's paths can be followed in: its own prices
// of the path's Brownian value. Seen: the problem whose Brownian value of
// those prices the policy reads (the model the policy was learnt on); null
// when the state is that model itself, the policy then reading the path's
// own value.
struct State {
  const Problem *Model = nullptr;
  const Problem *Seen = nullptr;
};

// Count numbers of a path from its discounted payoffs Values, one per state
// in their order, into Out.
using Path_Statistics = void (*)(const void *Context, const double *Values, double *Out);

// The lower bound's paths (path i: its stream, its increments) followed
// from today in each of the N states on the same increments, the policy
// going on today: the mean and the standard error over the Paths paths of
// each of the Count statistics into Out, summed in path order as the lower
// bound sums its own (which is this with the one state of its problem).
// false when memory is short.
bool Follow_Lower_Paths(const State *States, int N, const frame::Policy &Policy, int Paths,
                        std::uint64_t Seed, int Count, Path_Statistics Statistics,
                        const void *Context, Estimate *Out);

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
