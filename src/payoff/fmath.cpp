// The two comparisons shared by the payoffs and the methods. Both hand back
// the second argument on a tie or when a NaN is involved, so Max(v, 0)
// floors a NaN to 0.
#include "payoff/payoff.hpp"
#include "vudeviva.h"

extern "C" {

double Max(double a, double b) { return vudeviva::Larger(a, b); }

double Min(double a, double b) { return vudeviva::Smaller(a, b); }

}  // extern "C"
