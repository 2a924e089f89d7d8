/*
 * Validates the grid and basis, moves the Brownian motion and prices backward in time, and solves
 * each date's least-squares fit. A sweep begins with Sweep_Start at maturity, then calls
 * Sweep_Step with k decreasing by one, because each step overwrites the motion of the later date.
 * A fit clears the sums, accumulates them, may divide them, then solves; solving overwrites M, so
 * the next fit must clear it first.
 */
#include "regression/shared.hpp"

#include <cstring>

#include "gateway/message.hpp"

namespace vudeviva::regression {

void Check_Grid(char *Error, int Number_Dates, int Number_Paths) {
  if (Number_Dates < 2) Append(Error, "#Error : Number of dates must be >1.");
  if (Number_Paths < 1) Append(Error, "#Error : Number of paths must be >0.");
}

void Check_Basis_Coordinates(char *Error, const char *Basis_Name, int d) {
  // Only the known names "HerD<m>" and "CanD<m>" are checked; the basis
  // selection reports the others.
  if (Basis_Name == nullptr || d < 1) return;
  if (std::strncmp(Basis_Name, "HerD", 4) != 0 && std::strncmp(Basis_Name, "CanD", 4) != 0)
    return;
  const char *digits = Basis_Name + 4;
  int m = 0;
  for (const char *c = digits; *c != '\0'; ++c) {
    // Testing m before the multiplication keeps it at 109 or less, so a long run of digits cannot
    // overflow.
    if (*c < '0' || *c > '9' || m > 10) return;
    m = 10 * m + (*c - '0');
  }
  // Names such as HerD, HerD05 or CanD11 pass silently here. HerD3 goes on to the comparison and
  // is refused when d = 2.
  if (digits[0] == '0' || m < 1 || m > 10) return;
  if (m > d)
    Append_Format(Error,
                  "#Error : Basis %s reads %d coordinates, more than the Black&Scholes "
                  "dimension %d.",
                  Basis_Name, m, d);
}

void Sweep_Start(double *Brownian, double *Paths, const double *Spot, double T, int N, int d,
                 bool Antithetic) {
  if (Antithetic)
    Init_Brownian_Bridge_A(Brownian, N, d, T);
  else
    Init_Brownian_Bridge(Brownian, N, d, T);
  Backward_Path(Paths, Brownian, Spot, T, N, d);
}

void Sweep_Step(double *Brownian, double *Paths, const double *Spot, int k, double h, int N,
                int d, bool Antithetic) {
  const double t = static_cast<double>(k) * h;
  if (Antithetic)
    Compute_Brownian_Bridge_A(Brownian, t, h, d, N);
  else
    Compute_Brownian_Bridge(Brownian, t, h, d, N);
  if (Paths != nullptr) Backward_Path(Paths, Brownian, Spot, t, N, d);
}

void Normal_Clear(double *M, double *R, int D) {
  const std::size_t n = Count(D);
  std::memset(M, 0, n * n * sizeof(double));
  std::memset(R, 0, n * sizeof(double));
}

// Dividing both sides by the same count leaves the exact solution unchanged; only the scale of the
// sums moves. The inner loop starts at the diagonal because the lower triangle is not kept.
void Normal_Divide(double *M, double *R, int D, double count) {
  for (int l = 0; l < D; ++l) {
    double *row = M + static_cast<std::size_t>(l) * D;
    for (int m = l; m < D; ++m) row[m] /= count;
    R[l] /= count;
  }
}

void Normal_Solve(char *Error, double *M, const double *R, double *c, int D, int k) {
  // Zero means the factorisation succeeded, and M then holds the factor that Resolution uses.
  if (Cholesky(M, D) == 0) {
    Resolution(R, c, M, D);
    return;
  }
  Append_Format(Error, "%s%d", Cholesky_Warning, k);
  for (int l = 0; l < D; ++l) c[l] = 0.0;
}

void Finish(char *Error, int Last_Repetition, void (*Close)()) {
  // The closing message is settled before Close releases the arrays, and earlier repetitions leave
  // them allocated for reuse.
  if (!Failed(Error)) Append(Error, "#All right.");
  if (Last_Repetition) Close();
}

}  // namespace vudeviva::regression
