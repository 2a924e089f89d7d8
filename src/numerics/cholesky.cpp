// Dense linear algebra of the library: Cholesky factorisation of a symmetric
// positive definite matrix, inversion of the triangular factor and solution
// of L.L^T.X = B. Matrices are N x N, row-major, and worked on in place.
#include <cmath>
#include <cstddef>

#include "base/memory.hpp"
#include "vudeviva.h"

namespace {

// Copy of the factor's diagonal while InverseCholesky runs.
vudeviva::Array<double> DiagM;

}  // namespace

extern "C" {

// Kept across the repetitions of a request; grown only if a larger order is
// asked for.
void Cholesky_Allocation(char *Error, int N) {
  vudeviva::Reserve(Error, DiagM, N > 0 ? std::size_t(N) : 0, "(DiagM,Cholesky_Allocation)");
}

void Cholesky_Liberation(void) { vudeviva::Release(DiagM); }

// Cholesky-Crout, column by column. Reads the diagonal and the upper
// triangle, writes the factor into the diagonal and the lower triangle; the
// strict upper triangle is left as it came. The failing column is still
// completed, the later ones are not touched.
int Cholesky(double *A, int N) {
  if (N <= 0) return 0;
  const std::size_t n = std::size_t(N);
  int failed = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double *row_i = A + i * n;
    for (std::size_t j = i; j < n; ++j) {
      const double *row_j = A + j * n;
      double x = row_i[j];
      for (std::size_t k = i; k-- > 0;) x -= row_i[k] * row_j[k];
      if (j == i) {
        // NaN passes: only a pivot known to be <= 0 fails.
        if (x <= 0.0)
          failed = 1;
        else
          A[i * n + i] = std::sqrt(x);
      } else {
        A[j * n + i] = x / A[i * n + i];
      }
    }
    if (failed) break;
  }
  return failed;
}

// Replaces the factor L by L^-1 (lower triangular, zeros above). Column i of
// the inverse is built in row i of the upper triangle, because the entries
// L(j, k), k >= i, of the lower triangle are still needed; it is transposed
// down at the end.
void InverseCholesky(double *L, int N) {
  if (N <= 0) return;
  const std::size_t n = std::size_t(N);
  // Without a large enough work vector the matrix is left as it is rather
  // than written out of bounds.
  if (!DiagM || DiagM.size < n) return;
  double *diag = DiagM.data;
  for (std::size_t i = 0; i < n; ++i) diag[i] = L[i * n + i];

  for (std::size_t i = 0; i < n; ++i) {
    double *column = L + i * n;  // X(k, i) lives at column[k]
    column[i] = 1.0 / diag[i];
    for (std::size_t j = i + 1; j < n; ++j) {
      double *row_j = L + j * n;
      double sum = 0.0;
      for (std::size_t k = i; k < j; ++k) sum += row_j[k] * column[k];
      column[j] = -sum / diag[j];
      row_j[i] = 0.0;
    }
  }

  for (std::size_t r = 0; r < n; ++r)
    for (std::size_t c = 0; c < r; ++c) L[r * n + c] = L[c * n + r];
  for (std::size_t r = 0; r < n; ++r)
    for (std::size_t c = r + 1; c < n; ++c) L[r * n + c] = 0.0;
}

// (L.L^T).X = B by a forward then a backward sweep; reads only the diagonal
// and the lower triangle of L.
void Resolution(const double *B, double *X, const double *L, int N) {
  if (N <= 0) return;
  const std::size_t n = std::size_t(N);
  for (std::size_t j = 0; j < n; ++j) {
    const double *row_j = L + j * n;
    double x = B[j];
    for (std::size_t k = j; k-- > 0;) x -= row_j[k] * X[k];
    X[j] = x / row_j[j];
  }
  for (std::size_t j = n; j-- > 0;) {
    double x = X[j];
    for (std::size_t k = j + 1; k < n; ++k) x -= L[k * n + j] * X[k];
    X[j] = x / L[j * n + j];
  }
}

}  // extern "C"
