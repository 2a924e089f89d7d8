// Test hooks of the model module. Not exported from the library.
#ifndef VUDEVIVA_MODEL_BLACK_HPP
#define VUDEVIVA_MODEL_BLACK_HPP

namespace vudeviva::testing {

// Copies the mean (d doubles) and the inverse dispersion factor (d*d) that
// the last Compute_Inv_Sqrt_BS_Dispersion left for NormalisedPaths; false
// when there are none for d.
bool Whitening(int d, double *Mean, double *Factor);

}  // namespace vudeviva::testing

#endif
