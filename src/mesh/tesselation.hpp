// The grids of the quantization methods and the nearest-cell searches on
// them. RaQ and QOpt each keep their own arrays; these routines work on the
// arrays they are handed, so both modules share one copy of the code.
//
// Grid layout (both methods): point of cell i at date t at (i*L + t)*d, so
// the K points of one date are L*d doubles apart.
#ifndef VUDEVIVA_MESH_TESSELATION_HPP
#define VUDEVIVA_MESH_TESSELATION_HPP

#include <cstddef>

namespace vudeviva::mesh {

// Where every search starts: no point is farther than this.
inline constexpr double Largest_Distance = 1.7976931348623157e308;
// Landmark j is LandMarkNorm times the j-th unit vector.
inline constexpr double LandMarkNorm = 30.0;

// The K candidate points of a search, point i at Points + i*Stride.
struct Cells {
  const double *Points;
  std::size_t Stride;
  int K;
  int d;
  const double *Point(int i) const { return Points + static_cast<std::size_t>(i) * Stride; }
};

// The points of date t of a grid laid out as above, `stride` = L*d.
inline Cells Date_Cells(const double *Q, int t, int K, std::size_t stride, int d) {
  return {Q + static_cast<std::size_t>(t) * static_cast<std::size_t>(d), stride, K, d};
}

// The exhaustive searches: the cell whose point is strictly closest (first
// coordinate only for Nearest_D1), the lowest index on ties. When no point
// is strictly closer than Largest_Distance (a coordinate that is infinite
// or not a number, or a distance beyond the double range) the result is
// `None`.
int Nearest_D1(const double *x, const Cells &c, int None);
int Nearest(const double *x, const Cells &c, int None);

// Bounds of the squared distance to each landmark of a point that lies
// within Radius[i] of point i: entry j*K + i of Up and Do.
void Landmark_Bounds(const Cells &c, const double *Radius, double *Up, double *Do);

// The search pruned by the landmark bounds: only the cells whose bounds hold
// the point's squared distances to every landmark are measured; with no such
// cell, the exhaustive search (with `None`). Dist: scratch of d doubles.
int Pruned_Nearest(const double *x, const Cells &c, const double *Up, const double *Do,
                   double *Dist, int None);

// RaQ's grid: cell i follows one Brownian path from the origin, drawn date by
// date (dates outer, cells, coordinates inner); BSQ gets its prices.
// Date 0 of BSQ is not written.
void Random_Grid(double *Q, double *BSQ, int d, int K, int L, double h, const double *x0,
                 double Sqrt_h);

// QOpt's grid: the normalised points scaled by sqrt(t*h) at each date t >= 1,
// and their prices. Date 0 is not written.
void Scale_Grid(double *Q, double *BSQ, const double *Tesselation, int K, int L, int d,
                double h, const double *x0);

// Reads K records of d coordinates and a radius after four header words, from
// Directory followed by Name, or, when Name starts with the letter d, from the
// default file "<Directory>d<d>n<K>.tes". Failures are appended to Error; on a
// format error the records read before it are kept.
void Read_Tesselation(char *Error, const char *Directory, const char *Name, int d, int K,
                      double *Points, double *Radius);

namespace testing {
// Reads every number with fscanf, as the reader does from the first number
// on that is not a plain decimal one (off, the default: the plain numbers
// before it are read at once).
void Read_One_By_One(bool on);
}  // namespace testing

}  // namespace vudeviva::mesh

#endif
