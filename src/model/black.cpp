// The multi-dimensional Black-Scholes model: parameter check, set-up of the
// covariance factor and its derived vectors, moments of the prices, paths
// forwards and backwards (Brownian bridge) and the one-step transition
// density.
//
//   S_t^k = S_0^k . exp((L.B_t)_k - t.AuxBS[k]),   L.L^T = C, C_jk = rho_jk.s_j.s_k
#include <cmath>
#include <cstddef>

#include "base/memory.hpp"
#include "base/message.hpp"
#include "base/threads.hpp"
#include "model/black.hpp"
#include "numerics/elementary.hpp"
#include "numerics/random.hpp"
#include "vudeviva.h"

namespace {

using vudeviva::Array;
using vudeviva::Count;

// Model state, set up by Init_BS and freed by End_BS.
Array<double> Sigma;                   // L (lower triangle), zeros above
Array<double> VDSC;                    // s_j^2 / 2
Array<double> AuxBS;                   // s_j^2 / 2 - r + delta_j
Array<double> Aux_Stock;               // scratch of the path routines
Array<double> Vector_BS_Mean;          // E[S_t] at the last whitening date
Array<double> Inv_Sqrt_BS_Dispersion;  // L_D^-1 at that date
Array<double> AuxDBS;                  // C / 2, full matrix
// Dimension the arrays above were built for; 0 when none.
int Dimension = 0;

// Transition-density state, set up by BS_Transition_Allocation.
Array<double> Aux_BS_TD_1;  // z
Array<double> Aux_BS_TD_2;  // L^-1 . z
Array<double> InvSigma;     // L^-1
double DetInvSigma = 0.0;
double Norm_BS_TD = 0.0;
int TD_Dimension = 0;  // dimension of the last complete set-up, 0 when none

// Elements (paths times assets) worth handing to a thread at a time.
constexpr std::size_t Path_Grain = 8192;
// Exponentials of forward paths worth a vector block.
constexpr std::size_t Least_Exponentials = 8;

// The path routines read Sigma, AuxBS and Aux_Stock with the stride d: they
// run only on a model built for that same d.
bool Model_Ready(int d) { return d > 0 && d == Dimension && Sigma && AuxBS && Aux_Stock; }

// One date of a forward path: next[k] = current[k] . exp((L.z)_k - h.AuxBS[k]).
inline void Forward_Date(double *next, const double *current, const double *z, std::size_t n,
                         double h) {
  const double *row = Sigma.data;
  for (std::size_t k = 0; k < n; ++k, row += n) {
    double x = 0.0;
    for (std::size_t l = 0; l <= k; ++l) x += row[l] * z[l];
    next[k] = current[k] * std::exp(x - h * AuxBS[k]);
  }
}

// The density's exponent -q/(2h) with the constants given, on scratch
// vectors z and w of d doubles each.
double Exponent_With(const double *inv_sigma, const double *drift, const double *x,
                     const double *y, std::size_t n, double h, double *z, double *w) {
  for (std::size_t j = 0; j < n; ++j) z[j] = std::log(y[j] / x[j]) + h * drift[j];
  const double *row = inv_sigma;
  for (std::size_t j = 0; j < n; ++j, row += n) {
    double v = 0.0;
    for (std::size_t k = 0; k <= j; ++k) v += row[k] * z[k];
    w[j] = v;
  }
  double q = 0.0;
  for (std::size_t j = 0; j < n; ++j) q += w[j] * w[j];
  return -q / (2.0 * h);
}

// BS_TD with the constants given, on scratch vectors z and w of d doubles
// each.
double Density_With(const double *inv_sigma, const double *drift, double factor, const double *x,
                    const double *y, std::size_t n, double h, double *z, double *w) {
  double P = 1.0;
  for (std::size_t j = 0; j < n; ++j) P *= y[j];
  if (P == 0) return -1.0;
  return std::exp(Exponent_With(inv_sigma, drift, x, y, n, h, z, w)) * factor / P;
}

// BS_TD on scratch vectors z and w of d doubles each.
double Transition_Density(const double *x, const double *y, std::size_t n, double h, double *z,
                          double *w) {
  return Density_With(InvSigma.data, AuxBS.data, Norm_BS_TD * DetInvSigma, x, y, n, h, z, w);
}

// Density_With, or its exponent -q/(2h) alone, from x to the n targets
// whose coordinate k is at Y[k * stride + j], by blocks of targets: the
// logarithms and the exponentials by vectors, every other step as
// Density_With takes it. z holds `room` doubles, at least d.
constexpr std::size_t Row_Block = 256;
__attribute__((target_clones("avx512f", "avx2", "default")))
void Transition_Row(const double *inv_sigma, const double *drifts, double factor,
                    const double *x, const double *Y, std::size_t stride, std::size_t n,
                    std::size_t d, double h, double *out, bool exponent, double *z,
                    std::size_t room) {
  std::size_t block = room / d;
  if (block > Row_Block) block = Row_Block;
  double v[Row_Block], q[Row_Block];
  const double twice_h = 2.0 * h;
  for (std::size_t first = 0; first < n; first += block) {
    const std::size_t c = n - first < block ? n - first : block;
    const double *y = Y + first;
    for (std::size_t k = 0; k < d; ++k) {
      double *zk = z + k * block;
      const double *yk = y + k * stride;
      const double xk = x[k];
      for (std::size_t j = 0; j < c; ++j) zk[j] = yk[j] / xk;
      vudeviva::Log_Block(zk, c, zk);
      const double drift = h * drifts[k];
      for (std::size_t j = 0; j < c; ++j) zk[j] = zk[j] + drift;
    }
    for (std::size_t j = 0; j < c; ++j) q[j] = 0.0;
    const double *row = inv_sigma;
    for (std::size_t i = 0; i < d; ++i, row += d) {
      for (std::size_t j = 0; j < c; ++j) v[j] = 0.0;
      for (std::size_t k = 0; k <= i; ++k) {
        const double l = row[k];
        const double *zk = z + k * block;
        for (std::size_t j = 0; j < c; ++j) v[j] += l * zk[j];
      }
      for (std::size_t j = 0; j < c; ++j) q[j] += v[j] * v[j];
    }
    double *o = out + first;
    for (std::size_t j = 0; j < c; ++j) o[j] = -q[j] / twice_h;
    if (exponent) continue;
    vudeviva::Exp_Block(o, c, o);
    // The product of the target's coordinates, in v.
    for (std::size_t j = 0; j < c; ++j) v[j] = 1.0;
    for (std::size_t k = 0; k < d; ++k)
      for (std::size_t j = 0; j < c; ++j) v[j] *= y[k * stride + j];
    for (std::size_t j = 0; j < c; ++j) {
      const double f = o[j] * factor / v[j];
      o[j] = v[j] == 0 ? -1.0 : f;
    }
  }
}

// Transition_Row on the stack's scratch when d allows, else (not reentrant)
// on the module's; -1.0 everywhere when nothing was set up for d.
void Row_Of(const double *x, const double *Y, std::size_t stride, std::size_t n, int d,
            double h, double *out, bool exponent) {
  if (d != TD_Dimension || !Model_Ready(d)) {
    for (std::size_t j = 0; j < n; ++j) out[j] = -1.0;
    return;
  }
  const double factor = Norm_BS_TD * DetInvSigma;
  if (d > vudeviva::Max_Reentrant_Dimension) {
    Transition_Row(InvSigma.data, AuxBS.data, factor, x, Y, stride, n, std::size_t(d), h, out,
                   exponent, Aux_BS_TD_1.data, Aux_BS_TD_1.size);
    return;
  }
  double z[vudeviva::Max_Reentrant_Dimension * 64];
  Transition_Row(InvSigma.data, AuxBS.data, factor, x, Y, stride, n, std::size_t(d), h, out,
                 exponent, z, sizeof z / sizeof *z);
}

double BS_Mean(int j, double t, const double *Spot, double Rate, const double *Dividend) {
  return Spot[j] * std::exp((Rate - Dividend[j]) * t);
}

// Half the exponent of the true covariance: the normalisation of the
// regression on normalised prices is built on this matrix.
double BS_Dispersion(int j, int k, double t, int d, const double *Spot, double Rate,
                     const double *Dividend) {
  return Spot[j] * Spot[k] * std::exp((2.0 * Rate - Dividend[j] - Dividend[k]) * t) *
         (std::exp(t * AuxDBS[std::size_t(j) * std::size_t(d) + std::size_t(k)]) - 1.0);
}

}  // namespace

extern "C" {

const double pi = 3.14159265358979;

void CheckParameterBS(char *Error, const double *Spot, double Rate, const double *Dividend,
                      double Maturity, int BS_Dimension, const double *Volatility,
                      const double *Correlation) {
  const int d = BS_Dimension;
  // Each rule is what a value must be, so a NaN fails it; infinities fail
  // too: no finite price comes from them.
  if (d < 1) vudeviva::Append(Error, "#Error : Black&Scholes dimension must be >0.");
  if (!(Maturity > 0) || std::isinf(Maturity))
    vudeviva::Append(Error, "#Error : Option maturity must be >0.");
  const std::size_t n = Count(d);
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t k = j + 1; k < n; ++k)
      if (!(std::fabs(Correlation[j * n + k]) < 1))
        vudeviva::Append(Error, "#Error : Black&Scholes correlations must be in ]-1,1[.");
  for (std::size_t j = 0; j < n; ++j)
    if (!(Volatility[j] >= 0) || std::isinf(Volatility[j]))
      vudeviva::Append(Error, "#Error : Black&Scholes volatilities must be >=0.");
  for (std::size_t j = 0; j < n; ++j)
    if (!(Spot[j] > 0) || std::isinf(Spot[j]))
      vudeviva::Append(Error, "#Error : Black&Scholes spots must be >0.");
  if (!std::isfinite(Rate)) vudeviva::Append(Error, "#Error : Black&Scholes rate must be finite.");
  for (std::size_t j = 0; j < n; ++j)
    if (!std::isfinite(Dividend[j]))
      vudeviva::Append(Error, "#Error : Black&Scholes dividends must be finite.");
}

// Each array is set up only while it is unallocated, so the repetitions of a
// request reuse the first one's work. A call for another dimension than the
// arrays were built for starts afresh: the kept arrays would be too short.
void Init_BS(char *Error, int BS_Dimension, const double *Volatility,
             const double *Correlation, double Rate, const double *Dividend) {
  const int d = BS_Dimension;
  if (d != Dimension) End_BS();
  Dimension = d;
  const std::size_t n = Count(d);

  if (!Sigma) {
    if (!vudeviva::Reserve(Error, Sigma, n * n, "(Sigma,Init_BS)")) return;
    for (std::size_t j = 0; j < n; ++j) {
      Sigma[j * n + j] = Volatility[j] * Volatility[j];
      for (std::size_t k = j + 1; k < n; ++k)
        Sigma[j * n + k] = Volatility[j] * Volatility[k] * Correlation[j * n + k];
    }
    if (Cholesky(Sigma.data, d)) {
      vudeviva::Append(Error, Dispersion_Error);
      return;
    }
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t k = j + 1; k < n; ++k) Sigma[j * n + k] = 0.0;
  }

  if (!VDSC) {
    if (!vudeviva::Reserve(Error, VDSC, n, "(VDSC,Init_BS)")) return;
    for (std::size_t j = 0; j < n; ++j) {
      double s = 0.0;
      for (std::size_t k = 0; k <= j; ++k) s += Sigma[j * n + k] * Sigma[j * n + k];
      VDSC[j] = 0.5 * s;
    }
  }

  if (!AuxBS) {
    if (!vudeviva::Reserve(Error, AuxBS, n, "(AuxBS,Init_BS)")) return;
    for (std::size_t j = 0; j < n; ++j) AuxBS[j] = (VDSC[j] - Rate) + Dividend[j];
  }

  if (!Aux_Stock && !vudeviva::Reserve(Error, Aux_Stock, n, "(Aux_Stock,Init_BS)")) return;
  if (!Vector_BS_Mean &&
      !vudeviva::Reserve(Error, Vector_BS_Mean, n, "(Vector_BS_Mean,Init_BS)"))
    return;
  if (!Inv_Sqrt_BS_Dispersion &&
      !vudeviva::Reserve(Error, Inv_Sqrt_BS_Dispersion, n * n,
                         "(Inv_Sqrt_BS_Dispersion,Init_BS)"))
    return;

  if (!AuxDBS) {
    if (!vudeviva::Reserve(Error, AuxDBS, n * n, "(AuxDBS,Init_BS)")) return;
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t k = 0; k < n; ++k) {
        double s = 0.0;
        for (std::size_t l = 0; l < n; ++l) s += Sigma[j * n + l] * Sigma[k * n + l];
        AuxDBS[j * n + k] = 0.5 * s;
      }
  }
}

void End_BS(void) {
  vudeviva::Release(Sigma);
  vudeviva::Release(VDSC);
  vudeviva::Release(AuxBS);
  vudeviva::Release(Vector_BS_Mean);
  vudeviva::Release(Inv_Sqrt_BS_Dispersion);
  vudeviva::Release(AuxDBS);
  vudeviva::Release(Aux_Stock);
  Dimension = 0;
}

double Discount(double t, double Rate) { return std::exp(-Rate * t); }

void Compute_Inv_Sqrt_BS_Dispersion(double t, int d, const double *Spot, double Rate,
                                    const double *Dividend) {
  if (d <= 0 || d != Dimension || !Vector_BS_Mean || !Inv_Sqrt_BS_Dispersion || !AuxDBS)
    return;
  const std::size_t n = std::size_t(d);
  for (int j = 0; j < d; ++j) Vector_BS_Mean[j] = BS_Mean(j, t, Spot, Rate, Dividend);
  for (int j = 0; j < d; ++j)
    for (int k = j; k < d; ++k)
      Inv_Sqrt_BS_Dispersion[std::size_t(j) * n + std::size_t(k)] =
          BS_Dispersion(j, k, t, d, Spot, Rate, Dividend);
  // Only rounding at a tiny t can make this fail; nothing is reported.
  (void)Cholesky(Inv_Sqrt_BS_Dispersion.data, d);
  InverseCholesky(Inv_Sqrt_BS_Dispersion.data, d);
}

// ---------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------

// The bridge routines draw all their normal variates through Gauss_Blocks,
// which hands out exactly the draws of successive Gauss() calls: variate m of
// a step goes to the element the one-by-one loop gives it, whichever thread
// receives it.
void Init_Brownian_Bridge(double *Brownian_Bridge, int N, int d, double T) {
  const std::size_t total = Count(N) * Count(d);
  const double s = std::sqrt(T);
  vudeviva::Gauss_Blocks(total, [=](std::size_t first, std::size_t count, const double *g) {
    double *b = Brownian_Bridge + first;
    for (std::size_t k = 0; k < count; ++k) b[k] = s * g[k];
  });
}

// B_t given B_(t+h) (and B_0 = 0): mean t/(t+h).B_(t+h), variance t.h/(t+h).
void Compute_Brownian_Bridge(double *Brownian_Bridge, double t, double h, int d, int N) {
  const std::size_t total = Count(N) * Count(d);
  const double f = t / (t + h);
  const double s = std::sqrt(h * f);
  vudeviva::Gauss_Blocks(total, [=](std::size_t first, std::size_t count, const double *g) {
    double *b = Brownian_Bridge + first;
    for (std::size_t k = 0; k < count; ++k) b[k] = f * b[k] + s * g[k];
  });
}

}  // extern "C"

namespace {

// Path 2j+1 is the mirror of path 2j; an odd last path draws on its own,
// after the pairs. Variate m < pairs.d is coordinate m mod d of pair m / d;
// the others go in order to the odd path. The new value of an element from
// its old one and its term (+ or - the scaled variate) is Move(old, term).
template <class Move>
void Antithetic_Step(double *Brownian_Bridge, int N, int d, double s, const Move &move) {
  if (N <= 0 || d <= 0) return;
  const std::size_t n = std::size_t(d), pairs = std::size_t(N) / 2, paired = pairs * n;
  const std::size_t total = paired + (N % 2 ? n : 0);
  double *odd = Brownian_Bridge + 2 * paired;
  vudeviva::Gauss_Blocks(total, [&](std::size_t first, std::size_t count, const double *g) {
    std::size_t j = first / n, l = first % n;
    for (std::size_t k = 0; k < count; ++k) {
      const double sg = s * g[k];
      if (j < pairs) {
        double *b = Brownian_Bridge + 2 * j * n;
        b[l] = move(b[l], sg);
        b[n + l] = move(b[n + l], -sg);
      } else {
        odd[l] = move(odd[l], sg);
      }
      if (++l == n) {
        l = 0;
        ++j;
      }
    }
  });
}

}  // namespace

namespace vudeviva {

bool Backward_Drift(double t, int d) {
  if (!Model_Ready(d)) return false;
  for (int k = 0; k < d; ++k) Aux_Stock.data[k] = t * AuxBS[k];
  return true;
}

void Backward_Rows(double *Paths, const double *Brownian_Bridge, const double *Spot, int d,
                   std::size_t begin, std::size_t end) {
  const std::size_t n = std::size_t(d);
  const double *L = Sigma.data, *drift = Aux_Stock.data;
  // A few paths at a time: their exponents into the prices, the
  // exponentials of them all by vectors (the library's doubles), then the
  // spots: Spot[k] * exp(x - drift[k]) as one path after the other has it.
  constexpr std::size_t Chunk = 64;
  for (std::size_t first = begin; first < end; first += Chunk) {
    const std::size_t last = end - first < Chunk ? end : first + Chunk;
    double *prices = Paths + first * n;
    if (n == 1) {
      const double l00 = L[0], drift0 = drift[0];
      for (std::size_t p = first; p < last; ++p) Paths[p] = (0.0 + l00 * Brownian_Bridge[p]) - drift0;
    } else {
      for (std::size_t p = first; p < last; ++p) {
        const double *b = Brownian_Bridge + p * n;
        double *x = Paths + p * n;
        const double *row = L;
        for (std::size_t k = 0; k < n; ++k, row += n) {
          double sum = 0.0;
          for (std::size_t l = 0; l <= k; ++l) sum += row[l] * b[l];
          x[k] = sum - drift[k];
        }
      }
    }
    const std::size_t count = (last - first) * n;
    Exp_Block(prices, count, prices);
    for (std::size_t i = 0; i < count; i += n)
      for (std::size_t k = 0; k < n; ++k) prices[i + k] = Spot[k] * prices[i + k];
  }
}

}  // namespace vudeviva

extern "C" {

void Init_Brownian_Bridge_A(double *Brownian_Bridge, int N, int d, double T) {
  Antithetic_Step(Brownian_Bridge, N, d, std::sqrt(T), [](double, double sg) { return sg; });
}

void Compute_Brownian_Bridge_A(double *Brownian_Bridge, double t, double h, int d, int N) {
  const double f = t / (t + h);
  const double s = std::sqrt(h * f);
  // f.b - s.g is written f.b + (-(s.g)): negating a product is exact.
  Antithetic_Step(Brownian_Bridge, N, d, s, [f](double b, double sg) { return f * b + sg; });
}

// prices[p.d + k] = Spot[k] . exp(sum_{l<=k} L(k, l).B[p.d + l] - t.AuxBS[k]);
// L is lower triangular, so price k needs only the k+1 leading coordinates.
// Each path on its own: the paths are shared out among the threads.
void Backward_Path(double *Paths, const double *Brownian_Bridge, const double *Spot, double t,
                   int N, int d) {
  if (N <= 0 || !vudeviva::Backward_Drift(t, d)) return;
  const std::size_t n = std::size_t(d), paths = std::size_t(N);
  vudeviva::Parallel_For(paths, n == 1 ? Path_Grain : Path_Grain / n,
                         [=](std::size_t begin, std::size_t end) {
                           vudeviva::Backward_Rows(Paths, Brownian_Bridge, Spot, d, begin, end);
                         });
}

// L_D^-1 . (S - mean), with the mean and L_D^-1 of the last
// Compute_Inv_Sqrt_BS_Dispersion. L_D^-1 is lower triangular: going down
// from the last coordinate, each is overwritten only after the ones below
// it have read it, so no scratch vector is needed.
void NormalisedPaths(const double *Paths, double *PathsN, int N, int d) {
  if (N <= 0 || d <= 0 || d != Dimension || !Vector_BS_Mean || !Inv_Sqrt_BS_Dispersion) return;
  const std::size_t n = std::size_t(d), paths = std::size_t(N);
  const double *m = Vector_BS_Mean.data, *M = Inv_Sqrt_BS_Dispersion.data;
  vudeviva::Parallel_For(paths, Path_Grain / n, [=](std::size_t begin, std::size_t end) {
    for (std::size_t p = begin; p < end; ++p) {
      const double *s = Paths + p * n;
      double *x = PathsN + p * n;
      for (std::size_t k = 0; k < n; ++k) x[k] = s[k] - m[k];
      for (std::size_t k = n; k-- > 0;) {
        double v = 0.0;
        for (std::size_t l = 0; l <= k; ++l) v += M[k * n + l] * x[l];
        x[k] = v;
      }
    }
  });
}

// Dates Start_Index+1 ... Start_Index+Count-1 of one date-major path, each
// from the previous one with d fresh increments.
void ForwardPath(double *Path, const double *Start, int Start_Index, int Count, int d,
                 double h, double Sqrt_h) {
  if (Start_Index < 0 || !Model_Ready(d)) return;
  const std::size_t n = std::size_t(d);
  double *z = Aux_Stock.data;
  double *current = Path + std::size_t(Start_Index) * n;
  for (std::size_t k = 0; k < n; ++k) current[k] = Start[k];
  for (long long i = 1; i < Count; ++i) {
    for (std::size_t l = 0; l < n; ++l) z[l] = Sqrt_h * Gauss();
    Forward_Date(current + n, current, z, n, h);
    current += n;
  }
}

void BlackScholes_Transformation(double t, double *Prices, const double *Brownian, int d,
                                 const double *Spot) {
  if (!Model_Ready(d)) return;
  const std::size_t n = std::size_t(d);
  const double *row = Sigma.data;
  for (std::size_t j = 0; j < n; ++j, row += n) {
    double x = 0.0;
    for (std::size_t k = 0; k <= j; ++k) x += row[k] * Brownian[k];
    Prices[j] = std::exp(x - t * AuxBS[j]) * Spot[j];
  }
}

// ---------------------------------------------------------------------------
// Transition densities
// ---------------------------------------------------------------------------

// The constant factors of the density (L^-1, det(L)^-1, normalisation) are
// computed here once per request rather than per call of BS_TD.
void BS_Transition_Allocation(char *Error, int d, double h) {
  const std::size_t n = Count(d);
  TD_Dimension = 0;
  if (!vudeviva::Reserve(Error, Aux_BS_TD_1, n, "(Aux_BS_TD_1,BS_Transition_Allocation)"))
    return;
  if (!vudeviva::Reserve(Error, Aux_BS_TD_2, n, "(Aux_BS_TD_2,BS_Transition_Allocation)"))
    return;
  if (!vudeviva::Reserve(Error, InvSigma, n * n, "(InvSigma,BS_Transition_Allocation)"))
    return;
  if (!Model_Ready(d)) return;  // no factor of this dimension to invert

  for (std::size_t i = 0; i < n * n; ++i) InvSigma[i] = Sigma[i];
  InverseCholesky(InvSigma.data, d);
  DetInvSigma = 1.0;
  for (std::size_t j = 0; j < n; ++j) DetInvSigma *= InvSigma[j * n + j];
  Norm_BS_TD = std::exp(std::log(2.0 * pi * h) * (-d * 0.5));
  TD_Dimension = d;
}

void BS_Transition_Liberation(void) {
  vudeviva::Release(Aux_BS_TD_1);
  vudeviva::Release(Aux_BS_TD_2);
  vudeviva::Release(InvSigma);
  TD_Dimension = 0;
}

// Density of reaching y from x over one step h; -1.0 (no density takes it)
// when a coordinate of y is zero, or when nothing was set up for d.
double BS_TD(const double *x, const double *y, int d, double h) {
  if (d != TD_Dimension || !Model_Ready(d)) return -1.0;
  return Transition_Density(x, y, std::size_t(d), h, Aux_BS_TD_1.data, Aux_BS_TD_2.data);
}

// In[j] is read only while Out[j] is computed: Out and In may be one vector.
void BS_Forward_Step(double *Out, const double *In, int d, double h, double Sqrt_h) {
  if (!Model_Ready(d)) return;
  const std::size_t n = std::size_t(d);
  double *z = Aux_Stock.data;
  for (std::size_t j = 0; j < n; ++j) z[j] = Sqrt_h * Gauss();
  const double *row = Sigma.data;
  for (std::size_t j = 0; j < n; ++j, row += n) {
    double x = 0.0;
    for (std::size_t k = 0; k <= j; ++k) x += row[k] * z[k];
    Out[j] = std::exp(x - h * AuxBS[j]) * In[j];
  }
}

}  // extern "C"

void vudeviva::Forward_Path_Drawn(double *Path, const double *Start, int Count, int d, double h,
                                  double Sqrt_h, const double *g) {
  if (d > Max_Reentrant_Dimension || !Model_Ready(d)) return;
  const std::size_t n = std::size_t(d);
  double z[Max_Reentrant_Dimension];
  double *current = Path;
  for (std::size_t k = 0; k < n; ++k) current[k] = Start[k];
  for (long long i = 1; i < Count; ++i, g += n) {
    for (std::size_t l = 0; l < n; ++l) z[l] = Sqrt_h * g[l];
    Forward_Date(current + n, current, z, n, h);
    current += n;
  }
}

void vudeviva::Forward_Paths_Drawn(double *Paths, const double *Start, int Count, int d, double h,
                                   double Sqrt_h, const double *g, std::size_t number) {
  if (d > Max_Reentrant_Dimension || !Model_Ready(d)) return;
  const std::size_t n = std::size_t(d), steps = Count > 1 ? std::size_t(Count - 1) : 0,
                    span = (steps + 1) * n;
  if (Count < 2 || steps * n * number < Least_Exponentials) {
    for (std::size_t p = 0; p < number; ++p)
      Forward_Path_Drawn(Paths + p * span, Start, Count, d, h, Sqrt_h, g + p * steps * n);
    return;
  }
  // Every date's exponents in place (0 at the start, whose exponential is
  // 1), their exponentials by vectors, then each date's prices from the
  // date before's, as Forward_Date forms them.
  double z[Max_Reentrant_Dimension];
  for (std::size_t p = 0; p < number; ++p) {
    double *x = Paths + p * span;
    const double *draws = g + p * steps * n;
    for (std::size_t k = 0; k < n; ++k) x[k] = 0.0;
    for (std::size_t i = 1; i <= steps; ++i, draws += n) {
      for (std::size_t l = 0; l < n; ++l) z[l] = Sqrt_h * draws[l];
      const double *row = Sigma.data;
      for (std::size_t k = 0; k < n; ++k, row += n) {
        double e = 0.0;
        for (std::size_t l = 0; l <= k; ++l) e += row[l] * z[l];
        x[i * n + k] = e - h * AuxBS[k];
      }
    }
  }
  Exp_Block(Paths, number * span, Paths);
  for (std::size_t p = 0; p < number; ++p) {
    double *x = Paths + p * span;
    for (std::size_t k = 0; k < n; ++k) x[k] = Start[k];
    for (std::size_t i = n; i < span; ++i) x[i] = x[i - n] * x[i];
  }
}

double vudeviva::BS_TD_Reentrant(const double *x, const double *y, int d, double h) {
  if (d > Max_Reentrant_Dimension || d != TD_Dimension || !Model_Ready(d)) return -1.0;
  double z[Max_Reentrant_Dimension], w[Max_Reentrant_Dimension];
  return Transition_Density(x, y, std::size_t(d), h, z, w);
}

void vudeviva::BS_TD_Row(const double *x, const double *Y, std::size_t stride, std::size_t n,
                         int d, double h, double *out) {
  Row_Of(x, Y, stride, n, d, h, out, false);
}

void vudeviva::BS_TD_Exponent_Row(const double *x, const double *Y, std::size_t stride,
                                  std::size_t n, int d, double h, double *out) {
  Row_Of(x, Y, stride, n, d, h, out, true);
}

bool vudeviva::testing::Whitening(int d, double *Mean, double *Factor) {
  return Copy_Whitening(d, Mean, Factor);
}

bool vudeviva::Copy_Whitening(int d, double *Mean, double *Factor) {
  if (d <= 0 || d != Dimension || !Vector_BS_Mean || !Inv_Sqrt_BS_Dispersion) return false;
  const std::size_t n = std::size_t(d);
  for (std::size_t i = 0; i < n; ++i) Mean[i] = Vector_BS_Mean[i];
  for (std::size_t i = 0; i < n * n; ++i) Factor[i] = Inv_Sqrt_BS_Dispersion[i];
  return true;
}

bool vudeviva::Copy_Density(int d, double h, Density_Constants &c) {
  if (d > Max_Reentrant_Dimension || d != TD_Dimension || !Model_Ready(d) || !InvSigma ||
      c.Inv_Sigma == nullptr || c.Drift == nullptr)
    return false;
  const std::size_t n = std::size_t(d);
  for (std::size_t i = 0; i < n * n; ++i) c.Inv_Sigma[i] = InvSigma[i];
  for (std::size_t i = 0; i < n; ++i) c.Drift[i] = AuxBS[i];
  c.d = d;
  c.h = h;
  c.Factor = Norm_BS_TD * DetInvSigma;
  return true;
}

double vudeviva::Density_Of(const Density_Constants &c, const double *x, const double *y) {
  if (c.d < 1 || c.d > Max_Reentrant_Dimension) return -1.0;
  double z[Max_Reentrant_Dimension], w[Max_Reentrant_Dimension];
  return Density_With(c.Inv_Sigma, c.Drift, c.Factor, x, y, std::size_t(c.d), c.h, z, w);
}

void vudeviva::Density_Row(const Density_Constants &c, const double *x, const double *Y,
                           std::size_t stride, std::size_t n, double *out, bool exponent) {
  if (c.d < 1 || c.d > Max_Reentrant_Dimension) {
    for (std::size_t j = 0; j < n; ++j) out[j] = exponent ? -HUGE_VAL : -1.0;
    return;
  }
  double z[Max_Reentrant_Dimension * 64];
  Transition_Row(c.Inv_Sigma, c.Drift, c.Factor, x, Y, stride, n, std::size_t(c.d), c.h, out,
                 exponent, z, sizeof z / sizeof *z);
}

double vudeviva::Exponent_Of(const Density_Constants &c, const double *x, const double *y) {
  if (c.d < 1 || c.d > Max_Reentrant_Dimension) return -HUGE_VAL;
  double z[Max_Reentrant_Dimension], w[Max_Reentrant_Dimension];
  return Exponent_With(c.Inv_Sigma, c.Drift, x, y, std::size_t(c.d), c.h, z, w);
}
