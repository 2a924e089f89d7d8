// The backward sweep of the Brownian bridge shared by the methods that build
// their paths from maturity down to date 1 (the regression methods, RaQ and
// QOpt): plain or antithetic draws, and the prices rebuilt at each date.
#ifndef VUDEVIVA_MODEL_SWEEP_HPP
#define VUDEVIVA_MODEL_SWEEP_HPP

namespace vudeviva {

// Draws the Brownian motion of every path at maturity T and, when Paths is
// not null, the prices there.
void Sweep_Start(double *Brownian, double *Paths, const double *Spot, double T, int N, int d,
                 bool Antithetic);
// Steps the Brownian motion back from date k+1 to date k (time k*h) and,
// when Paths is not null, rebuilds the prices there.
void Sweep_Step(double *Brownian, double *Paths, const double *Spot, int k, double h, int N, int d,
                bool Antithetic);

}  // namespace vudeviva

#endif
