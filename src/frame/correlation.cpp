// The correlation input of a request, in one of its three shapes, expanded
// into the d*d array the methods read.
#include "vudeviva.h"

extern "C" {

int Expand_Correlation(int d, const double *Input, int m, int n, double *Output) {
  if (d < 0 || Input == nullptr || Output == nullptr) return 1;
  const long long dd = d;
  const long long pairs = dd * (dd - 1) / 2;
  int shape;
  if (m == 1 && n == 1)
    shape = 1;
  else if (m == d && n == d)
    shape = 2;
  else if (m == pairs && n == 1)
    shape = 3;
  else
    return 1;
  long long c = 0;
  for (long long j = 0; j < dd; ++j) {
    Output[j * dd + j] = 1.0;
    for (long long k = j + 1; k < dd; ++k) {
      double rho = shape == 1 ? Input[0] : shape == 2 ? Input[j * dd + k] : Input[c++];
      Output[j * dd + k] = rho;
      // Nothing reads the lower triangle; keep it defined all the same.
      Output[k * dd + j] = rho;
    }
  }
  return 0;
}

}  // extern "C"
