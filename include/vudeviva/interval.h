/*
 * vudeviva: price intervals. Any method's exercise policy, kept after its
 * pricing, gives a lower bound (fresh paths stopped by the policy) and,
 * through the martingale of the policy's values estimated by nested
 * simulation, an upper bound (Andersen-Broadie duality): the option's value
 * lies between them.
 */
#ifndef VUDEVIVA_INTERVAL_H
#define VUDEVIVA_INTERVAL_H

#include "frame.h"

VUDEVIVA_BEGIN_DECLARATIONS

typedef struct IntervalSettings {
  int Lower_Paths; /* fresh paths of the lower bound, >= 1 */
  int Outer;       /* outer paths of the duality gap, >= 1 */
  int Inner;       /* inner paths of each continuation value the gap needs, >= 1 */
  /* The interval's own stream (below); 0 takes the default seed 1. */
  unsigned long long Seed;
} IntervalSettings;

/* Room of an interval's message. */
#define VUDEVIVA_INTERVAL_MESSAGE 256

typedef struct PriceInterval {
  double Lower, Lower_SE;  /* mean discounted payoff of the policy, its standard error */
  double Upper, Upper_SE;  /* Lower plus the estimated duality gap, its standard error */
  double CI95[2];          /* Lower - 1.96 Lower_SE, Upper + 1.96 Upper_SE */
  int Lower_Paths, Outer, Inner;
  double Lower_Seconds, Upper_Seconds; /* wall time of each bound */
  double Seconds;                      /* of both (the pricing not included) */
  long long Inner_Estimates;           /* nested simulations the gap ran */
  long long Inner_Skipped;             /* ... and those it could do without */
  char Message[VUDEVIVA_INTERVAL_MESSAGE]; /* "" or "#Error : ..." */
} PriceInterval;

/* Prices as Run_Repetitions does (the same prices, draws and messages),
 * keeping the exercise policy of the last repetition, then bounds the
 * option's value with it into *Interval. Every bound is NaN, and
 * Interval->Message holds the reason, when no interval can be had (a failed
 * pricing, bad settings, memory).
 *
 * The policy: at date k = 1 ... L-2 exercise when the payoff is positive and
 * at least the method's continuation value at the state; at date 0 when the
 * payoff at the spot is positive and at least the method's price; at
 * maturity when the payoff is positive.
 *
 * The upper bound is biased high only: the duality gap takes its maximum
 * over the dates where the payoff is positive and maturity (sub-optimality
 * checking: no policy exercises out of the money), and a continuation value
 * is simulated only at the dates where the estimator reads it (where the
 * policy exercises, and where it goes on unless that date's term cannot be
 * the path's maximum since the value of going on is not negative).
 *
 * The stream: every draw of the interval comes from its own generator,
 * never from the methods' (whose state it leaves as it is). Stream i of
 * purpose P (1 the lower bound's path i, 2 outer path i, 3 the inner paths
 * of outer path i) runs xoshiro256** whose four words are the SplitMix64
 * sequence started at m(m(m(Seed) ^ P) ^ i), m the SplitMix64 step;
 * uniforms are the top 53 bits (plus half a unit for the first of a pair),
 * normals by Box-Muller in pairs, cosine then sine. An outer path draws its
 * steps from its stream, date after date, and its inner paths (antithetic
 * pairs, all of a pair's steps drawn first) from its inner stream in the
 * order it needs them: at the dates it exercises, in date order, then at
 * the dates it goes on, the largest possible term first. So
 * the interval has the same bits on any number of threads; the paths are
 * shared out among Get_Number_Threads() threads (on one thread when the
 * payoff formula must be evaluated in order). */
VUDEVIVA_API PricingResult Run_Interval(const PricingMethod *Method,
                                        const MethodParameters *Method_Parameters,
                                        const BlackScholesParameters *Model,
                                        const OptionParameters *Option,
                                        const IntervalSettings *Settings, PriceInterval *Interval,
                                        ProgressSink Progress, void *Progress_Context);

VUDEVIVA_END_DECLARATIONS

#endif /* VUDEVIVA_INTERVAL_H */
