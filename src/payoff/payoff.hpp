// What the methods use of the payoffs beyond the exported routines.
#ifndef VUDEVIVA_PAYOFF_PAYOFF_HPP
#define VUDEVIVA_PAYOFF_PAYOFF_HPP

#include "vudeviva.h"

namespace vudeviva {

// Max and Min: a when b < a (b > a), else b; inline for the payoffs' loops.
inline double Larger(double a, double b) { return b < a ? a : b; }
inline double Smaller(double a, double b) { return b > a ? a : b; }

// The payoff Option as a function several threads may call at once, each
// call's value depending on its prices alone: Option itself for a named
// payoff, a reentrant form of the compiled formula when its tree keeps no
// value from one evaluation to the next; nullptr otherwise (a formula with a
// zero divisor or a negative base with a zero exponent somewhere, or a
// function the library does not know), whose evaluations must then follow
// each other in the callers' order.
PayoffFunction Concurrent_Payoff(PayoffFunction Option);

// The compiled formula's reentrant form, or nullptr when there is no
// compiled formula or its tree can keep a value.
PayoffFunction Concurrent_Formula();

}  // namespace vudeviva

#endif
