// What the methods use of the model beyond the exported routines, and its
// test hooks. Not exported from the library.
#ifndef VUDEVIVA_MODEL_BLACK_HPP
#define VUDEVIVA_MODEL_BLACK_HPP

#include <cstddef>

namespace vudeviva {

// The largest dimension the reentrant forms below take: their scratch
// vectors are on the stack.
constexpr int Max_Reentrant_Dimension = 64;

// ForwardPath(Path, Start, 0, Count, d, h, Sqrt_h) with the normal draws it
// would take given in g (d per date, in its order): the same bits, and no
// module scratch, so that several threads may run it at once. Nothing is
// done for d above Max_Reentrant_Dimension.
void Forward_Path_Drawn(double *Path, const double *Start, int Count, int d, double h,
                        double Sqrt_h, const double *g);
// Forward_Path_Drawn for `number` paths one after the other, path p at
// Paths + p*Count*d from the draws at g + p*(Count-1)*d, their exponentials
// by vectors: the same bits.
void Forward_Paths_Drawn(double *Paths, const double *Start, int Count, int d, double h,
                         double Sqrt_h, const double *g, std::size_t number);

// BS_TD without the module's scratch vectors: the same bits, reentrant; -1
// for d above Max_Reentrant_Dimension.
double BS_TD_Reentrant(const double *x, const double *y, int d, double h);

// The constants of BS_TD's density as the last BS_Transition_Allocation
// left them (L^-1, the drift, the normalisation), copied into the caller's
// arrays: a density that outlives the model's release. Copy_Density gives
// false when there are none for d (or d is above Max_Reentrant_Dimension).
// Density_Of is BS_TD on them, to the same bits, reentrant; Exponent_Of the
// density's exponent alone, as BS_TD_Exponent_Row gives it.
struct Density_Constants {
  int d = 0;
  double h = 0.0;
  double Factor = 0.0;              // the normalisation times det(L)^-1
  double *Inv_Sigma = nullptr;      // d*d
  double *Drift = nullptr;          // d: AuxBS
};
bool Copy_Density(int d, double h, Density_Constants &c);
double Density_Of(const Density_Constants &c, const double *x, const double *y);
double Exponent_Of(const Density_Constants &c, const double *x, const double *y);
// Density_Of (or, when `exponent`, Exponent_Of) from x to the n targets y_j
// whose coordinate k is at Y[k * stride + j], into out[j]: the same bits,
// the logarithms and exponentials by vectors, as BS_TD_Row takes them.
void Density_Row(const Density_Constants &c, const double *x, const double *Y,
                 std::size_t stride, std::size_t n, double *out, bool exponent);

// out[j] = BS_TD(x, y_j, d, h) for the n targets y_j whose coordinate k is at
// Y[k * stride + j]: the same bits, the logarithms and exponentials by
// vectors. Reentrant for d up to Max_Reentrant_Dimension; -1.0 everywhere
// when nothing was set up for d.
void BS_TD_Row(const double *x, const double *Y, std::size_t stride, std::size_t n, int d,
               double h, double *out);
// The same with out[j] the density's exponent alone, -q/(2h) with q the
// squared norm of the whitened log-step: the log of the density less the
// terms that depend on the target alone (its coordinates' product, the
// normalisation). Infinite or NaN where q/(2h) is.
void BS_TD_Exponent_Row(const double *x, const double *Y, std::size_t stride, std::size_t n,
                        int d, double h, double *out);

// Backward_Path in two steps, for callers that share out the paths
// themselves: Backward_Drift once for the date (false, and nothing to do,
// when the model is not set up for d), then Backward_Rows for paths
// [begin, end) on any thread. The same bits.
bool Backward_Drift(double t, int d);
void Backward_Rows(double *Paths, const double *Brownian_Bridge, const double *Spot, int d,
                   std::size_t begin, std::size_t end);

// Copies the mean (d doubles) and the inverse dispersion factor (d*d) that
// the last Compute_Inv_Sqrt_BS_Dispersion left for NormalisedPaths; false
// when there are none for d.
bool Copy_Whitening(int d, double *Mean, double *Factor);

}  // namespace vudeviva

namespace vudeviva::testing {

// Copy_Whitening, for the tests.
bool Whitening(int d, double *Mean, double *Factor);

}  // namespace vudeviva::testing

#endif
