/*
 * Each call first updates Brownian in place, then derives Paths from it, so Sweep_Start comes
 * first and Sweep_Step follows with k falling by one.
 */
#include "model/sweep.hpp"

#include "vudeviva.h"

namespace vudeviva {

void Sweep_Start(double *Brownian, double *Paths, const double *Spot, double T, int N, int d,
                 bool Antithetic) {
  if (Antithetic)
    Init_Brownian_Bridge_A(Brownian, N, d, T);
  else
    Init_Brownian_Bridge(Brownian, N, d, T);
  if (Paths != nullptr) Backward_Path(Paths, Brownian, Spot, T, N, d);
}

void Sweep_Step(double *Brownian, double *Paths, const double *Spot, int k, double h, int N, int d,
                bool Antithetic) {
  // With h = 0.25, k = 3 gives t = 0.75, the date being stepped to.
  const double t = static_cast<double>(k) * h;
  if (Antithetic)
    Compute_Brownian_Bridge_A(Brownian, t, h, d, N);
  else
    Compute_Brownian_Bridge(Brownian, t, h, d, N);
  if (Paths != nullptr) Backward_Path(Paths, Brownian, Spot, t, N, d);
}

}  // namespace vudeviva
