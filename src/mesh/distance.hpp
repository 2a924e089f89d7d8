// The distance tests every nearest-cell search makes, in one place so that
// the exhaustive searches, the pruned one and the index that stands in for
// them compute the very same doubles.
#ifndef VUDEVIVA_MESH_DISTANCE_HPP
#define VUDEVIVA_MESH_DISTANCE_HPP

#include <cstddef>

#include "base/memory.hpp"
#include "mesh/tesselation.hpp"

namespace vudeviva::mesh {

// Squared distance from x to p, summed k = 0 ... d-1 and given up as soon as
// the partial sum is no longer below best; true (with the sum in s) when the
// whole sum is strictly below best. Giving up early never changes the
// outcome: the sum only grows.
inline bool Below(const double *x, const double *p, int d, double best, double &s) {
  s = 0.0;
  for (int k = 0; k < d; ++k) {
    if (!(s < best)) return false;
    const double e = x[k] - p[k];
    s += e * e;
  }
  return s < best;
}

// Squared distances from x to the d landmarks into Dist.
inline void Landmark_Distances(const double *x, int d, double *Dist) {
  for (int j = 0; j < d; ++j) {
    double s = 0.0;
    for (int k = 0; k < d; ++k) {
      const double e = k == j ? x[k] - LandMarkNorm : x[k];
      s += e * e;
    }
    Dist[j] = s;
  }
}

// The point lies within the bounds of cell i for every landmark, tested in
// order and stopping at the first that fails.
inline bool Candidate(const double *Dist, const double *Up, const double *Do, int i, int K,
                      int d) {
  const std::size_t n = Count(K);
  for (int j = 0; j < d; ++j) {
    const std::size_t e = static_cast<std::size_t>(j) * n + static_cast<std::size_t>(i);
    if (!(Do[e] <= Dist[j] && Dist[j] <= Up[e])) return false;
  }
  return true;
}

}  // namespace vudeviva::mesh

#endif
