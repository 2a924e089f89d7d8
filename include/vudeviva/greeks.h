/*
 * vudeviva: sensitivities under a method's exercise policy. The policy,
 * kept after the pricing, is a fixed rule; the option's value in the base
 * state and in every bumped state (each spot, each volatility, the rate)
 * is the mean discounted payoff of the same fresh paths stopped by that
 * rule, so a path's central differences carry none of the noise of a
 * policy estimated again in each bumped state (the repricings of a mesh or
 * a grid carry much of it). A path's value still jumps where a bumped
 * state's decision differs from the base's: that noise, about the same as
 * under repricings on the same draws, shrinks as the bump grows.
 *
 * Under a fixed policy gamma is biased low: the policy's value is at most
 * the option's in every state and (for a policy that is good at the base
 * state) touches it there, so its second difference is below the
 * option's. Delta, vega and rho, first differences, are not biased so to
 * first order.
 */
#ifndef VUDEVIVA_GREEKS_H
#define VUDEVIVA_GREEKS_H

#include "interval.h"

VUDEVIVA_BEGIN_DECLARATIONS

typedef struct GreeksSettings {
  double Bump_Spot; /* relative bump of each spot, in (0, 1) */
  double Bump_Vol;  /* absolute bump of each volatility, > 0 and below each volatility */
  double Bump_Rate; /* absolute bump of the rate, > 0 */
  int Paths;        /* fresh paths, >= 1 */
  /* The stream of the interval's lower bound (interval.h); 0 takes the
   * default seed 1. */
  unsigned long long Seed;
} GreeksSettings;

typedef struct PolicyGreeks {
  double Value, Value_SE; /* the policy's value in the base state, its standard error */
  /* The caller's arrays of BS_Dimension doubles each, or NULL for those it
   * does not want: per asset, the central differences on the spot bumped
   * by +-Bump_Spot*Spot (delta, gamma) and on the volatility bumped by
   * +-Bump_Vol (vega), with their standard errors. */
  double *Delta, *Delta_SE, *Gamma, *Gamma_SE, *Vega, *Vega_SE;
  double Rho, Rho_SE; /* the rate bumped by +-Bump_Rate */
  int Paths;          /* as set */
  double Seconds;     /* wall time of the valuations (the pricing not included) */
  char Message[VUDEVIVA_INTERVAL_MESSAGE]; /* "" or "#Error : ..." */
} PolicyGreeks;

/* Prices as Run_Repetitions does (the same prices, draws and messages),
 * keeping the exercise policy of the last repetition, then values the base
 * state and the 4 d + 2 bumped states under that policy into *Greeks. The
 * greeks and their standard errors are the means and the standard errors
 * over the paths of each path's central differences. Every figure is NaN,
 * and Greeks->Message holds the reason, when none can be had (no policy,
 * bad settings, memory); the caller's pointers are kept.
 *
 * A bumped state is simulated with its own model (spots, covariance factor,
 * drift, discount) on the increments of the base state's path; the policy
 * reads its prices, their payoff and the Brownian value the base model
 * gives those prices. Today every state follows the base state's decision:
 * when the policy exercises today each state's value is its own payoff at
 * its spots (standard errors 0).
 *
 * Path i draws from stream i of the interval's lower bound, so that the
 * base value is the interval's lower bound with the same seed and paths;
 * the sums run in path order: the same bits on any number of threads. */
VUDEVIVA_API PricingResult Run_Policy_Greeks(const PricingMethod *Method,
                                             const MethodParameters *Method_Parameters,
                                             const BlackScholesParameters *Model,
                                             const OptionParameters *Option,
                                             const GreeksSettings *Settings, PolicyGreeks *Greeks,
                                             ProgressSink Progress, void *Progress_Context);

VUDEVIVA_END_DECLARATIONS

#endif /* VUDEVIVA_GREEKS_H */
