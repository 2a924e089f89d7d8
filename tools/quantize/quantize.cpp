/*
 * Computes point sets that quantize the standard normal law and measures their cells. In dimension
 * 1 a damped Newton iteration works on cell integrals; in higher dimensions a greedy seeding picks
 * starting centres, which Lloyd's iteration moves to the means of their cells. The finished points
 * then meet streamed normal samples that give the cell radii, the distortion and the share outside
 * the radii. Parallel work is cut into chunks: random points depend on seed, stream and chunk
 * index, and sums are kept per chunk and added in chunk order, so results do not change with the
 * number of threads.
 */
#include "quantize.hpp"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <numeric>

namespace vudeviva::quantize {

namespace {

// Advances the caller's state and returns a scrambled copy, so repeated calls on one state give a
// sequence. The step is odd, hence the state runs through all 2^64 values before it repeats.
std::uint64_t Split_Mix(std::uint64_t &state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// k must lie in 1 ... 63: with 0 the right shift would be by 64 bits, which is undefined.
std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Dimension 1 is solved in extended precision: the optimum is badly
// conditioned for large K, and its points should be right to the last digit
// of a double.
using Real = long double;
constexpr Real kPi = 3.141592653589793238462643383279502884L;
const Real kInvSqrt2Pi = 1.0L / std::sqrt(2.0L * kPi);
const Real kSqrt2 = std::sqrt(2.0L);

Real Density(Real x) { return kInvSqrt2Pi * std::exp(-0.5L * x * x); }
// erfc gives small tails directly. Taking 1 minus the other tail would lose them: at x = -10 the
// mass is about 7.6e-24, far below the rounding of 1.
Real Lower_Tail(Real x) { return 0.5L * std::erfc(-x / kSqrt2); }  // P(X <= x)
Real Upper_Tail(Real x) { return 0.5L * std::erfc(x / kSqrt2); }   // P(X >= x)

// ---------------------------------------------------------------------------
// Nearest-centre kernel: eight centres per vector, four points per pass so
// that each load of centre coordinates serves four distance sums. Each lane
// sums the squared differences coordinate by coordinate from 0, as a scalar
// loop would, so the distances are bit-identical to a plain search.
// ---------------------------------------------------------------------------
constexpr int kLanes = 8;
// Comparing two Vd yields a Vi with -1 in the lanes where it holds and 0 elsewhere, and ?: then
// selects lane by lane. This needs both types to have the same number and width of lanes.
typedef double Vd __attribute__((vector_size(kLanes * sizeof(double))));
typedef long long Vi __attribute__((vector_size(kLanes * sizeof(long long))));

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__)
// Compiles the marked function once per instruction set and picks the version for the processor at
// load time.
#define VV_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define VV_CLONES
#endif

// The copy allows any address; dereferencing a Vd pointer would require the alignment of the whole
// vector.
inline Vd Load(const double *p) {
  Vd v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Lowest distance of the eight lanes, the lowest index on ties; with
// `second`, also the second lowest distance over all centres.
inline void Lane_Min(Vd best, Vi index, Vd runner_up, double *distance2, int *label,
                     double *second) {
  // The kernel keeps the earliest centre within a lane on ties, so comparing the indices between
  // lanes yields the lowest index overall.
  int lane = 0;
  for (int l = 1; l < kLanes; ++l)
    if (best[l] < best[lane] || (best[l] == best[lane] && index[l] < index[lane])) lane = l;
  *distance2 = best[lane];
  *label = static_cast<int>(index[lane]);
  // The second lowest is either the runner-up of the winning lane or the best of another lane.
  // With bests 4, 1, 3 and a runner-up of 2 in the middle lane, it is 2; the other lanes'
  // runner-ups cannot be below their own bests.
  if (second) {
    double s = runner_up[lane];
    for (int l = 0; l < kLanes; ++l)
      if (l != lane && best[l] < s) s = best[l];
    *second = s;
  }
}

// Searches all centres for P points at once. Forced inline so that each clone of Nearest_Block
// compiles it for its own instruction set; Second is a template parameter so that plain searches
// carry no runner-up work. padded must be a multiple of kLanes.
template <int P, bool Second>
__attribute__((always_inline)) inline void Nearest_P(const double *soa, int padded, int d,
                                                     const double *x, int *label,
                                                     double *distance2, double *second) {
  Vd best[P], runner_up[P];
  Vi index[P];
  for (int p = 0; p < P; ++p) {
    // A distance that is not below DBL_MAX, infinite or NaN, never wins, so such a point ends with
    // label 0 and distance DBL_MAX. Nearest_On_Line reproduces this.
    best[p] = Vd{} + DBL_MAX;
    runner_up[p] = best[p];
    index[p] = Vi{} + 0;
  }
  Vi lanes;
  for (int l = 0; l < kLanes; ++l) lanes[l] = l;
  for (int c = 0; c < padded; c += kLanes) {
    Vd acc[P];
    for (int p = 0; p < P; ++p) acc[p] = Vd{} + 0.0;
    for (int k = 0; k < d; ++k) {
      // Coordinate k of the centres c ... c + 7, which lie side by side in the transposed array.
      Vd centre = Load(soa + static_cast<std::size_t>(k) * padded + c);
      for (int p = 0; p < P; ++p) {
        Vd t = x[p * d + k] - centre;
        acc[p] += t * t;
      }
    }
    Vi ci = lanes + c;
    for (int p = 0; p < P; ++p) {
      // Strict, so that the earlier centre of a lane wins a tie.
      Vi closer = acc[p] < best[p];
      if (Second) {
        // The loser of the old best and the new distance competes for second place, so this must
        // run before best is overwritten. With best 5, runner-up 7 and a new distance 3, the 5
        // moves to runner-up and 3 becomes best.
        Vd larger = closer ? best[p] : acc[p];
        runner_up[p] = larger < runner_up[p] ? larger : runner_up[p];
      }
      best[p] = closer ? acc[p] : best[p];
      index[p] = closer ? ci : index[p];
    }
  }
  for (int p = 0; p < P; ++p)
    Lane_Min(best[p], index[p], runner_up[p], distance2 + p, label + p,
             Second ? second + p : nullptr);
}

// Nearest centre of each of m points; with `second`, also the squared
// distance to the second nearest.
VV_CLONES void Nearest_Block(const double *soa, int padded, int d, const double *x,
                             std::size_t m, int *label, double *distance2, double *second) {
  // Points go four at a time and the rest singly. Each point has its own sums, so the grouping
  // does not alter its result.
  std::size_t p = 0;
  if (second) {
    for (; p + 4 <= m; p += 4)
      Nearest_P<4, true>(soa, padded, d, x + p * d, label + p, distance2 + p, second + p);
    for (; p < m; ++p)
      Nearest_P<1, true>(soa, padded, d, x + p * d, label + p, distance2 + p, second + p);
    return;
  }
  for (; p + 4 <= m; p += 4)
    Nearest_P<4, false>(soa, padded, d, x + p * d, label + p, distance2 + p, nullptr);
  for (; p < m; ++p)
    Nearest_P<1, false>(soa, padded, d, x + p * d, label + p, distance2 + p, nullptr);
}

// ---------------------------------------------------------------------------
// Dimension 1: exact cell integrals, Gauss-Legendre on the bounded cells.
// ---------------------------------------------------------------------------
struct Legendre_Rule {
  // A Gauss-Legendre rule of 24 nodes integrates polynomials up to degree 47 exactly.
  static constexpr int kN = 24;
  Real node[kN], weight[kN];
  Legendre_Rule() {
    for (int i = 0; i < kN; ++i) {
      // The usual cosine estimate of the i-th root of the Legendre polynomial, refined by Newton's
      // method. For i = 0 it is cos(0.75 pi / 24.5), about 0.9954; the nodes then run down towards
      // -1.
      Real z = std::cos(kPi * (i + 0.75L) / (kN + 0.5L)), dp = 1.0L;
      for (int it = 0; it < 100; ++it) {
        Real p0 = 1.0L, p1 = 0.0L;
        // The three-term recurrence, which leaves the polynomial of degree kN at z in p0 and that
        // of degree kN - 1 in p1; the derivative below needs both.
        for (int j = 1; j <= kN; ++j) {
          Real p2 = p1;
          p1 = p0;
          p0 = ((2.0L * j - 1.0L) * z * p1 - (j - 1.0L) * p2) / j;
        }
        dp = kN * (z * p0 - p1) / (z * z - 1.0L);
        Real step = p0 / dp;
        z -= step;
        // Near the resolution of an 80-bit long double; where the step cannot get this small, the
        // limit of 100 rounds ends the loop.
        if (std::fabs(step) < 1e-19L) break;
      }
      node[i] = z;
      // Weights for the interval -1 ... 1; Cell multiplies by the half width of its own interval.
      weight[i] = 2.0L / ((1.0L - z * z) * dp * dp);
    }
  }
};

// A local static is built once even when several threads arrive together, as they may from the
// blocks of All_Moments.
const Legendre_Rule &Rule() {
  static const Legendre_Rule rule;
  return rule;
}

// Bisection, for p strictly between 0 and 1. The bracket of width 80 needs 67 halvings to fall
// below 1e-18; where neighbouring values of Real lie further apart than that, the limit of 200
// ends the loop.
Real Inverse_Lower_Tail(Real p) {
  Real lo = -40.0L, hi = 40.0L;
  for (int it = 0; it < 200 && hi - lo > 1e-18L; ++it) {
    Real mid = 0.5L * (lo + hi);
    if (Lower_Tail(mid) < p) lo = mid; else hi = mid;
  }
  return 0.5L * (lo + hi);
}

// Integrals over one cell against the normal density, taken about the cell's own point c: its
// probability, E[X - c ; cell] and E[(X - c)^2 ; cell]. Thus first / mass is the way from the
// point to the mean of its cell.
struct Moments {
  Real mass = 0, first = 0, second = 0;
};

// Rounds up, so a remainder gets a block of its own: 129 cells in blocks of 128 make 2.
std::size_t Chunk_Count_Of(std::size_t n, std::size_t size) { return (n + size - 1) / size; }

// x must be strictly increasing: cell i reaches from the midpoint with its left neighbour to the
// midpoint with its right one. The two outer cells are unbounded and have closed forms; in a
// narrow inner cell those would subtract nearly equal numbers, so it is integrated numerically.
Moments Cell(const std::vector<Real> &x, int i) {
  const int K = static_cast<int>(x.size());
  const Real c = x[i];
  Moments m;
  // A single cell is the whole line, where X has mean 0 and variance 1.
  if (K == 1) {
    m.mass = 1.0L;
    m.first = -c;
    m.second = 1.0L + c * c;
    return m;
  }
  if (i == 0) {
    Real b = 0.5L * (x[0] + x[1]);
    // Up to b the normal law has E[X] = -f and E[X^2] = F - b f. Expanding (X - c) and its square
    // with these gives the two lines below; the last cell is the mirror image.
    Real F = Lower_Tail(b), f = Density(b);
    m.mass = F;
    m.first = -f - c * F;
    m.second = F * (1.0L + c * c) + f * (2.0L * c - b);
    return m;
  }
  if (i == K - 1) {
    Real a = 0.5L * (x[K - 2] + x[K - 1]);
    Real Q = Upper_Tail(a), f = Density(a);
    m.mass = Q;
    m.first = f - c * Q;
    m.second = Q * (1.0L + c * c) + f * (a - 2.0L * c);
    return m;
  }
  Real a = 0.5L * (x[i - 1] + x[i]), b = 0.5L * (x[i] + x[i + 1]);
  Real half = 0.5L * (b - a), mid = 0.5L * (a + b);
  const Legendre_Rule &r = Rule();
  for (int j = 0; j < Legendre_Rule::kN; ++j) {
    // Maps the node from -1 ... 1 to a ... b. The matching factor half is applied once, after the
    // loop.
    Real xi = mid + half * r.node[j];
    Real w = r.weight[j] * Density(xi);
    Real u = xi - c;
    m.mass += w;
    m.first += w * u;
    m.second += w * u * u;
  }
  m.mass *= half;
  m.first *= half;
  m.second *= half;
  return m;
}

// distortion is the sum of the cells' second moments; residual is the largest distance between a
// point and the mean of its cell, 0 when every point is that mean.
struct Moments_All {
  std::vector<Moments> cell;
  Real distortion = 0, residual = 0;
};

// Cells of dimension 1 are computed in blocks of this many on the threads.
constexpr std::size_t kCell_Block = 128;

// The cells are computed in blocks on the threads, then summed in order.
Moments_All All_Moments(const std::vector<Real> &x, int threads = 1) {
  constexpr std::size_t kBlock = kCell_Block;
  Moments_All m;
  int K = static_cast<int>(x.size());
  m.cell.resize(x.size());
  For_Chunks(Chunk_Count_Of(x.size(), kBlock), threads, [&](std::size_t block, int) {
    const std::size_t last = std::min(x.size(), (block + 1) * kBlock);
    for (std::size_t i = block * kBlock; i < last; ++i) m.cell[i] = Cell(x, static_cast<int>(i));
  });
  // A serial sum in index order gives the same rounding for any number of threads.
  for (int i = 0; i < K; ++i) {
    m.distortion += m.cell[i].second;
    m.residual = std::max(m.residual, std::fabs(m.cell[i].first / m.cell[i].mass));
  }
  return m;
}

// Strict, and written as a negated comparison so that a NaN beside another point fails as well.
// The Newton iteration uses it to reject steps that make points meet or cross.
bool Increasing(const std::vector<Real> &x) {
  for (std::size_t i = 1; i < x.size(); ++i)
    if (!(x[i - 1] < x[i])) return false;
  return true;
}

// Stores coordinate k of all centres together, at k * padded + c, so that the kernel loads eight
// centres in one go. With padded = 8, coordinate 1 of centre 3 is at 11.
std::vector<double> To_Soa(const std::vector<double> &points, int d, int K, int padded) {
  // Padding centres sit at 1e150 in every coordinate: their squared
  // distances (about d * 1e300) stay finite and beat no real centre.
  std::vector<double> soa(static_cast<std::size_t>(padded) * d, 1e150);
  for (int c = 0; c < K; ++c)
    for (int k = 0; k < d; ++k)
      soa[static_cast<std::size_t>(k) * padded + c] = points[static_cast<std::size_t>(c) * d + k];
  return soa;
}

}  // namespace

// ---------------------------------------------------------------------------
// Random numbers
// ---------------------------------------------------------------------------
Rng::Rng(std::uint64_t seed) {
  // Scrambling is one to one and the successive states differ, so at most one of the words can be
  // 0. The all-zero state, which the generator could not leave, cannot arise, even from seed 0.
  std::uint64_t state = seed;
  for (std::uint64_t &s : s_) s = Split_Mix(state);
}

std::uint64_t Rng::Next() {
  // The result is taken from the state before the update, and t must be saved before s_[1]
  // changes; the order of the updates is part of the generator (xoshiro256**).
  const std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

// The top 53 bits fill a double's precision exactly, so values are multiples of 2^-53 from 0 up
// to, but never reaching, 1.
double Rng::Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

// The polar method yields two variates per accepted pair; the second waits in spare_ for the next
// call. An object therefore carries state from call to call and must not be shared between
// threads.
double Rng::Normal() {
  if (has_spare_) {
    has_spare_ = false;
    return spare_;
  }
  double u, v, s;
  // Keeps points strictly inside the unit circle, rejecting about 21% of the pairs; s = 0 would
  // send the logarithm to minus infinity.
  do {
    u = 2.0 * Uniform() - 1.0;
    v = 2.0 * Uniform() - 1.0;
    s = u * u + v * v;
  } while (s >= 1.0 || s == 0.0);
  double f = std::sqrt(-2.0 * std::log(s) / s);
  spare_ = v * f;
  has_spare_ = true;
  return u * f;
}

// Each part is scrambled before the next is mixed in, so neighbouring seeds, streams or indices
// start unrelated sequences, and exchanging stream and index gives another seed.
std::uint64_t Stream_Seed(std::uint64_t seed, std::uint64_t stream, std::uint64_t index) {
  std::uint64_t state = seed;
  std::uint64_t h = Split_Mix(state);
  state = h ^ (stream * 0xD1B54A32D192ED03ULL);
  h = Split_Mix(state);
  state = h ^ (index * 0x8CB92BA72F3D8DD7ULL);
  return Split_Mix(state);
}

std::size_t Chunk_Count(std::size_t n) { return (n + kChunk - 1) / kChunk; }

// first must be a multiple of kChunk, because each chunk restarts its own generator at its first
// point. A chunk then holds the same points whether drawn alone or within a long run, and a
// shorter last chunk is the beginning of the full one.
void Normal_Points(std::uint64_t seed, std::uint64_t stream, int d, std::size_t first,
                   std::size_t count, double *out) {
  std::size_t done = 0;
  while (done < count) {
    std::size_t chunk = (first + done) / kChunk;
    std::size_t m = std::min(kChunk, count - done);
    Rng rng(Stream_Seed(seed, stream, chunk));
    double *o = out + done * static_cast<std::size_t>(d);
    for (std::size_t i = 0; i < m * static_cast<std::size_t>(d); ++i) o[i] = rng.Normal();
    done += m;
  }
}

// ---------------------------------------------------------------------------
// Centres
// ---------------------------------------------------------------------------
Centres::Centres(const std::vector<double> &points, int d)
    : d_(d), k_(static_cast<int>(points.size() / static_cast<std::size_t>(d))),
      padded_((k_ + kLanes - 1) / kLanes * kLanes),
      soa_(To_Soa(points, d, k_, padded_)) {
  // With less_equal, is_sorted fails as soon as a point is not above the one before, so line_ is
  // filled only for strictly increasing points. With duplicates it stays empty and the full search
  // is used.
  if (d == 1 && k_ > 0 && std::is_sorted(points.begin(), points.end(), std::less_equal<>()))
    line_ = points;
}

// The squared distances to increasing points decrease, then increase: the
// nearest is next to the first point not below x, the lowest index on a tie
// as in the full search.
int Centres::Nearest_On_Line(double x, double *distance2) const {
  const auto square = [&](std::size_t c) {
    const double t = x - line_[c];
    return t * t;
  };
  std::size_t c = static_cast<std::size_t>(std::lower_bound(line_.begin(), line_.end(), x) -
                                           line_.begin());
  // x lies above every point, so the last one is the only candidate to start from.
  if (c == line_.size()) --c;
  // The walk to the left accepts equality to favour the lower index: for points 0 and 2 and x = 1
  // it starts at the 2 with distance 1, finds 1 again at the 0 and returns centre 0.
  double best = square(c);
  while (c > 0 && square(c - 1) <= best) best = square(--c);
  // As the full search: no distance below the largest double, centre 0.
  if (!(best < DBL_MAX)) {
    *distance2 = DBL_MAX;
    return 0;
  }
  *distance2 = best;
  return static_cast<int>(c);
}

int Centres::Nearest(const double *x, double *distance2) const {
  if (!line_.empty()) return Nearest_On_Line(*x, distance2);
  int label = 0;
  Nearest_Block(soa_.data(), padded_, d_, x, 1, &label, distance2, nullptr);
  return label;
}

void Centres::Assign(const double *x, std::size_t m, int *label, double *distance2,
                     double *second) const {
  // The line search does not find a second distance, so a caller that wants one gets the full
  // kernel even in dimension 1.
  if (!line_.empty() && second == nullptr) {
    for (std::size_t p = 0; p < m; ++p) label[p] = Nearest_On_Line(x[p], distance2 + p);
    return;
  }
  Nearest_Block(soa_.data(), padded_, d_, x, m, label, distance2, second);
}

// ---------------------------------------------------------------------------
// Dimension 1
// ---------------------------------------------------------------------------
Cell_Moments Moments_1D(const std::vector<double> &x, int i) {
  // Converts all the points for one cell, so a loop over the cells costs K times K; All_Moments
  // converts once.
  Moments m = Cell(std::vector<Real>(x.begin(), x.end()), i);
  return {static_cast<double>(m.mass), static_cast<double>(m.first),
          static_cast<double>(m.second)};
}

double Distortion_1D(const std::vector<double> &x) {
  return static_cast<double>(All_Moments(std::vector<Real>(x.begin(), x.end())).distortion);
}

// Each iteration tries a Newton step, halved until it helps, and falls back to a step of Lloyd's
// when none does. It ends when the residual is 0, when progress has stalled or after 200
// iterations. K must be at least 1.
Optimal_1D Optimal_Quantizer_1D(int K, int threads, const Progress &progress) {
  Optimal_1D out;
  std::vector<Real> x(static_cast<std::size_t>(K));
  // The optimum is symmetric: every iterate is made so.
  auto symmetrise = [&](std::vector<Real> &y) {
    // Replaces a mirrored pair by its average: -1.2 and 1.0 become -1.1 and 1.1. The middle point
    // of an odd K is exactly 0.
    for (int i = 0; i < K / 2; ++i) {
      Real v = 0.5L * (y[K - 1 - i] - y[i]);
      y[i] = -v;
      y[K - 1 - i] = v;
    }
    if (K % 2) y[K / 2] = 0.0L;
  };
  // Start from the asymptotic point density, proportional to the cube root
  // of the normal density: quantiles of the normal law of variance 3.
  For_Chunks(Chunk_Count_Of(x.size(), kCell_Block), threads, [&](std::size_t block, int) {
    const int last = static_cast<int>(std::min(x.size(), (block + 1) * kCell_Block));
    // The quantile at the middle of each of K equal shares. K = 2 takes the levels 0.25 and 0.75,
    // which gives about -1.168 and 1.168.
    for (int i = static_cast<int>(block * kCell_Block); i < last; ++i)
      x[i] = std::sqrt(3.0L) * Inverse_Lower_Tail((i + 0.5L) / K);
  });
  symmetrise(x);
  Moments_All m = All_Moments(x, threads);
  // Counts the iterations that did not lower the residual; a Newton step that lowers it sets the
  // count back to 0.
  int stalled = 0;
  for (int it = 0; it < 200 && m.residual > 0.0L && stalled < 3; ++it) {
    ++out.iterations;
    // Newton step on the gradient g_i = -2 E[(X - x_i) ; cell i]; the
    // Hessian is tridiagonal.
    std::vector<Real> diag(x.size()), off(x.size(), 0.0L), rhs(x.size());
    for (int i = 0; i < K; ++i) {
      diag[i] = 2.0L * m.cell[i].mass;
      rhs[i] = 2.0L * m.cell[i].first;  // -g
      if (i + 1 < K) {
        // The boundary between two cells moves by half of what either point moves and lies gap / 2
        // from both. Differentiating the gradient therefore takes gap * f / 2 from both diagonal
        // entries and puts the same amount, negative, beside the diagonal.
        Real gap = x[i + 1] - x[i];
        Real f = Density(0.5L * (x[i] + x[i + 1]));
        diag[i] -= 0.5L * gap * f;
        off[i] = -0.5L * gap * f;
      }
      if (i > 0) diag[i] -= 0.5L * (x[i] - x[i - 1]) * Density(0.5L * (x[i - 1] + x[i]));
    }
    // Thomas algorithm.
    std::vector<Real> cp(x.size()), dp(x.size()), step(x.size());
    bool solved = true;
    for (int i = 0; i < K && solved; ++i) {
      Real denom = diag[i] - (i > 0 ? off[i - 1] * cp[i - 1] : 0.0L);
      // False for a zero pivot and for NaN; both skip the Newton step and leave the iteration to
      // Lloyd's step.
      solved = std::fabs(denom) > 0.0L;
      if (!solved) break;
      cp[i] = off[i] / denom;
      dp[i] = (rhs[i] - (i > 0 ? off[i - 1] * dp[i - 1] : 0.0L)) / denom;
    }
    if (solved)
      for (int i = K - 1; i >= 0; --i) step[i] = dp[i] - (i + 1 < K ? cp[i] * step[i + 1] : 0.0L);
    bool accepted = false;
    Real t = 1.0L;
    // Tries t = 1, 1/2, 1/4 and so on, at most 40 times. The halving sits in the loop header so
    // that a trial rejected by continue shortens the step too.
    for (int halving = 0; solved && halving < 40 && !accepted; ++halving, t *= 0.5L) {
      std::vector<Real> y(x);
      for (int i = 0; i < K; ++i) y[i] += t * step[i];
      symmetrise(y);
      // Cell takes its bounds from neighbouring points, so the moments of a set out of order would
      // mean nothing.
      if (!Increasing(y)) continue;
      Moments_All my = All_Moments(y, threads);
      // An improvement of either measure is enough; one that lowers only the distortion still
      // counts towards the stall.
      if (my.residual < m.residual || my.distortion < m.distortion) {
        stalled = my.residual < m.residual ? 0 : stalled + 1;
        x.swap(y);
        m = std::move(my);
        accepted = true;
      }
    }
    if (!accepted) {
      // Lloyd's step: every point to its cell's mean.
      std::vector<Real> y(x);
      // first / mass is the mean of the cell minus its point, so adding it puts the point on the
      // mean.
      for (int i = 0; i < K; ++i) y[i] += m.cell[i].first / m.cell[i].mass;
      symmetrise(y);
      Moments_All my = All_Moments(y, threads);
      if (!(my.residual < m.residual)) {
        ++stalled;
        // Neither measure improves: x and m stay as they are and the iteration ends. The break
        // passes by the report at the end of the loop, hence the one here.
        if (!(my.distortion < m.distortion)) {
          if (progress) progress(out.iterations, static_cast<double>(m.residual));
          break;
        }
      }
      x.swap(y);
      m = std::move(my);
    }
    if (progress) progress(out.iterations, static_cast<double>(m.residual));
  }
  // Rounded to double only here; the distortion and the residual are those of the unrounded
  // points.
  out.points.assign(x.begin(), x.end());
  out.distortion = static_cast<double>(m.distortion);
  out.residual = static_cast<double>(m.residual);
  return out;
}

// ---------------------------------------------------------------------------
// Dimension 2 and more
// ---------------------------------------------------------------------------
std::vector<double> Seed_Centres(const std::vector<double> &sample, int d, int K,
                                 std::size_t n, std::uint64_t seed, int threads) {
  // Greedy k-means++: at each step a few candidates drawn with probability
  // proportional to the squared distance to the chosen centres; the one that
  // lowers the total most is kept.
  const std::size_t du = static_cast<std::size_t>(d);
  // Only the first n points of the sample serve as candidates and as weights.
  n = std::min(n, sample.size() / du);
  Rng rng(seed);
  std::vector<double> centres;
  centres.reserve(static_cast<std::size_t>(K) * du);
  // Squared distance of each point to its nearest chosen centre, which is also its weight in the
  // draw. add_centre updates it together with chunk_sum, and draw relies on the two agreeing.
  std::vector<double> near(n, std::numeric_limits<double>::infinity());
  const std::size_t chunks = Chunk_Count(n);
  // Grows with the logarithm of K: 2 candidates for K = 1, 8 for K = 1000.
  const int trials = 2 + static_cast<int>(std::log(static_cast<double>(K)));
  std::vector<double> chunk_sum(chunks);
  std::vector<double> trial_sum(chunks * static_cast<std::size_t>(trials));

  auto distance2 = [&](std::size_t p, const double *c) {
    double s = 0.0;
    for (int k = 0; k < d; ++k) {
      double t = sample[p * du + k] - c[k];
      s += t * t;
    }
    return s;
  };
  auto add_centre = [&](std::size_t p) {
    centres.insert(centres.end(), sample.begin() + static_cast<std::ptrdiff_t>(p * du),
                   sample.begin() + static_cast<std::ptrdiff_t>((p + 1) * du));
    // Taken after the insertion, since inserting may move the storage.
    const double *c = centres.data() + centres.size() - du;
    For_Chunks(chunks, threads, [&](std::size_t ch, int) {
      double s = 0.0;
      std::size_t end = std::min(n, (ch + 1) * kChunk);
      for (std::size_t q = ch * kChunk; q < end; ++q) {
        near[q] = std::min(near[q], distance2(q, c));
        s += near[q];
      }
      chunk_sum[ch] = s;
    });
  };
  // Point whose cumulative weight first exceeds r.
  auto draw = [&](double r) {
    // Skips whole chunks first, then single points. With weights 2, 0, 3 and r = 2, the 2 is used
    // up, the point of weight 0 is passed over and the third is drawn. The bounds stop at the last
    // chunk and the last point in case rounding leaves r too large.
    std::size_t ch = 0;
    for (; ch + 1 < chunks && r >= chunk_sum[ch]; ++ch) r -= chunk_sum[ch];
    std::size_t end = std::min(n, (ch + 1) * kChunk), q = ch * kChunk;
    for (; q + 1 < end && r >= near[q]; ++q) r -= near[q];
    return q;
  };

  add_centre(std::min(n - 1, static_cast<std::size_t>(rng.Uniform() * static_cast<double>(n))));
  std::vector<std::size_t> trial(static_cast<std::size_t>(trials));
  for (int c = 1; c < K; ++c) {
    double total = 0.0;
    for (double s : chunk_sum) total += s;
    // Drawn here and not in the parallel loop: the generator is not shared, and the order of the
    // draws stays fixed.
    for (int t = 0; t < trials; ++t) trial[t] = draw(rng.Uniform() * total);
    For_Chunks(chunks, threads, [&](std::size_t ch, int) {
      std::size_t end = std::min(n, (ch + 1) * kChunk);
      for (int t = 0; t < trials; ++t) {
        const double *cand = sample.data() + trial[t] * du;
        double s = 0.0;
        // What the chunk's total would become if the candidate were added; near itself changes
        // only for the winner.
        for (std::size_t q = ch * kChunk; q < end; ++q) s += std::min(near[q], distance2(q, cand));
        trial_sum[ch * trials + t] = s;
      }
    });
    int best = 0;
    double best_total = std::numeric_limits<double>::infinity();
    for (int t = 0; t < trials; ++t) {
      double s = 0.0;
      for (std::size_t ch = 0; ch < chunks; ++ch) s += trial_sum[ch * trials + t];
      if (s < best_total) {
        best_total = s;
        best = t;
      }
    }
    add_centre(trial[best]);
  }
  return centres;
}

Lloyd_Result Lloyd(const std::vector<double> &sample, int d, std::vector<double> centres,
                   const Lloyd_Options &options) {
  // Hamerly's bounds: for each point a lower bound of its distance to every
  // centre but its own. A point whose distance to its centre (computed at
  // every iteration, the distortion needs it) is below that bound, or below
  // half the distance from its centre to the nearest other one, keeps its
  // cell without a search.
  const std::size_t du = static_cast<std::size_t>(d);
  const std::size_t n = sample.size() / du;
  const std::size_t Ku = centres.size() / du;
  const std::size_t chunks = Chunk_Count(n);
  const int threads = std::max(1, options.threads);
  // Each thread works in its own kChunk slots, starting at thread * kChunk, so the thread number
  // passed to the loop must stay below threads.
  const std::size_t slots = static_cast<std::size_t>(threads) * kChunk;
  std::vector<int> label(n, 0);
  std::vector<double> lower(n, 0.0);  // 0: every point is searched at first
  // Per chunk: K sums of coordinates, K counts, the distortion sum and the
  // farthest point (to re-seed an empty cell).
  std::vector<double> sums(chunks * Ku * du), counts(chunks * Ku), dist(chunks);
  std::vector<double> far_d(chunks);
  std::vector<std::size_t> far_p(chunks);
  // Per thread: the squared distances of a chunk's points and the points
  // that need a search, copied together for the kernel.
  std::vector<double> chunk_d2(slots), buffer(slots * du), found_d2(slots), found_second(slots);
  std::vector<std::size_t> pending(slots);
  std::vector<int> found(slots);
  std::vector<double> half_gap(Ku, 0.0);
  // The largest and second largest move of a centre in the last update, and which centre moved
  // most; Ku stands for none.
  double moved_most = 0.0, moved_next = 0.0;
  std::size_t moved_arg = Ku;

  Lloyd_Result result;
  double previous = std::numeric_limits<double>::infinity();
  for (int it = 1; it <= options.max_iterations; ++it) {
    // A transposed copy for this iteration's searches; centres must not change until the parallel
    // loop has ended.
    const Centres C(centres, d);
    For_Chunks(chunks, threads, [&](std::size_t ch, int thread) {
      const std::size_t first = ch * kChunk, m = std::min(kChunk, n - first);
      const std::size_t tb = static_cast<std::size_t>(thread) * kChunk;
      double *d2 = chunk_d2.data() + tb;
      std::size_t np = 0;
      for (std::size_t j = 0; j < m; ++j) {
        const std::size_t q = first + j;
        const double *x = sample.data() + q * du;
        const std::size_t a = static_cast<std::size_t>(label[q]);
        // Other centres can have come closer by no more than the largest move among them. If
        // centre 3 moved 0.5 and the next most 0.2, points of cell 3 lose 0.2 and the others 0.5.
        lower[q] -= a == moved_arg ? moved_next : moved_most;
        const double *c = centres.data() + a * du;
        double e = 0.0;
        for (std::size_t k = 0; k < du; ++k) {
          double t = x[k] - c[k];
          e += t * t;
        }
        d2[j] = e;
        // By the triangle inequality, a point within half the gap around its centre has no nearer
        // one. In the first iteration both bounds are 0, so only points lying on centre 0 skip the
        // search, and their label 0 is right.
        if (std::sqrt(e) > std::max(half_gap[a], lower[q])) {
          std::copy(x, x + du, buffer.data() + (tb + np) * du);
          pending[tb + np] = j;
          ++np;
        }
      }
      C.Assign(buffer.data() + tb * du, np, found.data() + tb, found_d2.data() + tb,
               found_second.data() + tb);
      for (std::size_t i = 0; i < np; ++i) {
        const std::size_t j = pending[tb + i];
        label[first + j] = found[tb + i];
        d2[j] = found_d2[tb + i];
        // A search makes the bound exact again. With a single centre, the second nearest is a
        // padding centre, too far away to matter.
        lower[first + j] = std::sqrt(found_second[tb + i]);
      }
      double *s = sums.data() + ch * Ku * du;
      double *cn = counts.data() + ch * Ku;
      // The arrays outlive the iteration, so each chunk clears its part before adding.
      std::fill(s, s + Ku * du, 0.0);
      std::fill(cn, cn + Ku, 0.0);
      // Starting fd below 0 lets the first point register even at distance 0.
      double total = 0.0, fd = -1.0;
      std::size_t fp = first;
      for (std::size_t j = 0; j < m; ++j) {
        const std::size_t q = first + j, a = static_cast<std::size_t>(label[q]);
        const double *x = sample.data() + q * du;
        double *sc = s + a * du;
        for (std::size_t k = 0; k < du; ++k) sc[k] += x[k];
        cn[a] += 1.0;
        total += d2[j];
        if (d2[j] > fd) {
          fd = d2[j];
          fp = q;
        }
      }
      dist[ch] = total;
      far_d[ch] = fd;
      far_p[ch] = fp;
    });
    double D = 0.0;
    for (double v : dist) D += v;
    D /= static_cast<double>(n);
    result.iterations = it;
    result.distortion = D;
    if (options.progress) options.progress(it, D);
    // Tested before the centres move, so that after this break they are the ones D was measured
    // with. At a tolerance of 1e-5, a fall from 1.000005 to 1 stops. The infinite start keeps the
    // first iteration from stopping.
    if (previous - D <= options.tolerance * D) break;
    previous = D;
    // New centres: the means of the cells, summed in chunk order.
    std::vector<double> total_sum(Ku * du, 0.0), total_count(Ku, 0.0);
    for (std::size_t ch = 0; ch < chunks; ++ch) {
      const double *s = sums.data() + ch * Ku * du;
      const double *cn = counts.data() + ch * Ku;
      for (std::size_t i = 0; i < Ku * du; ++i) total_sum[i] += s[i];
      for (std::size_t c = 0; c < Ku; ++c) total_count[c] += cn[c];
    }
    std::vector<double> old(centres);
    // At most one empty cell is moved per iteration, since a second would land on the same
    // farthest point; the others keep their place.
    bool reseeded = false;
    for (std::size_t c = 0; c < Ku; ++c) {
      if (total_count[c] > 0.0) {
        for (std::size_t k = 0; k < du; ++k)
          centres[c * du + k] = total_sum[c * du + k] / total_count[c];
      } else if (!reseeded) {
        // An empty cell moves to the point farthest from its centre.
        std::size_t best = 0;
        for (std::size_t ch = 1; ch < chunks; ++ch)
          if (far_d[ch] > far_d[best]) best = ch;
        std::copy(sample.begin() + static_cast<std::ptrdiff_t>(far_p[best] * du),
                  sample.begin() + static_cast<std::ptrdiff_t>((far_p[best] + 1) * du),
                  centres.begin() + static_cast<std::ptrdiff_t>(c * du));
        reseeded = true;
        // Keeps the next iteration from stopping, so that the moved centre gets at least one
        // update.
        previous = std::numeric_limits<double>::infinity();
      }
    }
    // Bounds for the next iteration; a little slack covers rounding.
    moved_most = moved_next = 0.0;
    moved_arg = Ku;
    for (std::size_t c = 0; c < Ku; ++c) {
      double e = 0.0;
      for (std::size_t k = 0; k < du; ++k) {
        double t = centres[c * du + k] - old[c * du + k];
        e += t * t;
      }
      // Rounded up, as half_gap is rounded down: an error then costs a needless search instead of
      // a wrong label.
      double move = std::sqrt(e) * (1.0 + 1e-12) + 1e-300;
      // Keeps the two largest: moves of 0.2, 0.5 and 0.3 end with 0.5 and 0.3.
      if (move > moved_most) {
        moved_next = moved_most;
        moved_most = move;
        moved_arg = c;
      } else if (move > moved_next) {
        moved_next = move;
      }
    }
    // Runs once all centres have moved and compares every pair. With a single centre the gap stays
    // infinite and no point is searched again.
    For_Chunks(Ku, threads, [&](std::size_t c, int) {
      double g = std::numeric_limits<double>::infinity();
      for (std::size_t o = 0; o < Ku; ++o) {
        if (o == c) continue;
        double e = 0.0;
        for (std::size_t k = 0; k < du; ++k) {
          double t = centres[c * du + k] - centres[o * du + k];
          e += t * t;
        }
        g = std::min(g, e);
      }
      half_gap[c] = 0.5 * std::sqrt(g) * (1.0 - 1e-12);
    });
  }
  result.centres = std::move(centres);
  return result;
}

// Orders by distance from the origin and breaks ties by the coordinates, so the result does not
// depend on how the centres were numbered. Indices are sorted first, then whole points copied.
void Sort_Points(std::vector<double> &points, int d) {
  const std::size_t du = static_cast<std::size_t>(d), K = points.size() / du;
  std::vector<double> norm(K, 0.0);
  for (std::size_t i = 0; i < K; ++i)
    for (std::size_t k = 0; k < du; ++k) norm[i] += points[i * du + k] * points[i * du + k];
  std::vector<std::size_t> order(K);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (norm[a] != norm[b]) return norm[a] < norm[b];
    return std::lexicographical_compare(points.begin() + a * du, points.begin() + (a + 1) * du,
                                        points.begin() + b * du, points.begin() + (b + 1) * du);
  });
  std::vector<double> sorted(points.size());
  for (std::size_t i = 0; i < K; ++i)
    std::copy(points.begin() + order[i] * du, points.begin() + (order[i] + 1) * du,
              sorted.begin() + i * du);
  points.swap(sorted);
}

namespace {

// One pass over a streamed sample: f(chunk, thread, points, labels, d2, m).
template <class F>
void Stream_Pass(const Centres &C, std::uint64_t seed, std::uint64_t stream, std::size_t n,
                 int threads, F &&f) {
  // The buffers hold one chunk per thread, so memory does not grow with n. f runs on the worker
  // threads and may write only to places owned by its chunk or thread; the arrays it receives are
  // overwritten by the next chunk.
  const std::size_t du = static_cast<std::size_t>(C.D());
  std::vector<double> x(static_cast<std::size_t>(threads) * kChunk * du);
  std::vector<int> labels(static_cast<std::size_t>(threads) * kChunk);
  std::vector<double> d2(static_cast<std::size_t>(threads) * kChunk);
  For_Chunks(Chunk_Count(n), threads, [&](std::size_t ch, int thread) {
    std::size_t first = ch * kChunk, m = std::min(kChunk, n - first);
    double *xp = x.data() + static_cast<std::size_t>(thread) * kChunk * du;
    int *lab = labels.data() + static_cast<std::size_t>(thread) * kChunk;
    double *dd = d2.data() + static_cast<std::size_t>(thread) * kChunk;
    Normal_Points(seed, stream, C.D(), first, m, xp);
    C.Assign(xp, m, lab, dd);
    f(ch, thread, lab, dd, m);
  });
}

}  // namespace

// The radius of a cell is the distance of its farthest sample point, and 0 if none fell into it. n
// must be at least 1.
Radius_Result Radii(const std::vector<double> &points, int d, std::uint64_t seed,
                    std::size_t n, int threads, const Progress &progress) {
  std::mutex reporting;
  std::size_t done = 0;
  Centres C(points, d);
  const std::size_t Ku = static_cast<std::size_t>(C.K());
  // Maxima may be kept per thread because their order does not matter; the sums of distances are
  // kept per chunk because their rounding depends on it.
  std::vector<double> per_thread(static_cast<std::size_t>(threads) * Ku, 0.0);
  std::vector<double> sum(Chunk_Count(n));
  Stream_Pass(C, seed, kRadiusStream, n, threads,
              [&](std::size_t ch, int thread, const int *lab, const double *dd, std::size_t m) {
                double *r = per_thread.data() + static_cast<std::size_t>(thread) * Ku;
                double s = 0.0;
                for (std::size_t q = 0; q < m; ++q) {
                  r[lab[q]] = std::max(r[lab[q]], std::sqrt(dd[q]));
                  s += dd[q];
                }
                sum[ch] = s;
                if (progress) {
                  // Guards the counter and lets one thread report at a time. Chunks finish in any
                  // order, so the number reported is how many are done, not which.
                  std::lock_guard<std::mutex> lock(reporting);
                  progress(static_cast<int>(++done), 0.0);
                }
              });
  Radius_Result out;
  out.radius.assign(Ku, 0.0);
  for (int t = 0; t < threads; ++t)
    for (std::size_t c = 0; c < Ku; ++c)
      out.radius[c] = std::max(out.radius[c], per_thread[static_cast<std::size_t>(t) * Ku + c]);
  for (double s : sum) out.distortion += s;
  out.distortion /= static_cast<double>(n);
  return out;
}

Check_Result Check(const std::vector<double> &points, const std::vector<double> &radius,
                   int d, std::uint64_t seed, std::size_t n, int threads) {
  Centres C(points, d);
  const std::size_t chunks = Chunk_Count(n);
  std::vector<double> sum(chunks);
  std::vector<std::size_t> outside(chunks);
  Stream_Pass(C, seed, kCheckStream, n, threads,
              [&](std::size_t ch, int, const int *lab, const double *dd, std::size_t m) {
                double s = 0.0;
                std::size_t o = 0;
                for (std::size_t q = 0; q < m; ++q) {
                  s += dd[q];
                  // Strict, so a point exactly at the radius counts as inside; the points that set
                  // the radii would all pass.
                  if (std::sqrt(dd[q]) > radius[lab[q]]) ++o;
                }
                sum[ch] = s;
                outside[ch] = o;
              });
  Check_Result r;
  r.n = n;
  for (std::size_t ch = 0; ch < chunks; ++ch) {
    r.distortion += sum[ch];
    r.outside += outside[ch];
  }
  r.distortion /= static_cast<double>(n);
  return r;
}

bool Write_Tesselation(const std::string &path, int d, int K, double distortion,
                       const std::vector<double> &points, const std::vector<double> &radius,
                       std::string *error) {
  // Opening empties an existing file at once, so an error later on leaves it incomplete.
  std::FILE *f = std::fopen(path.c_str(), "w");
  if (!f) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  // One header line, then a line per point with its d coordinates and its radius. Seventeen
  // significant digits let each double be read back exactly.
  std::fprintf(f, "vudeviva-quantize d=%d K=%d distortion=%.17g\n", d, K, distortion);
  const std::size_t du = static_cast<std::size_t>(d);
  for (std::size_t i = 0; i < static_cast<std::size_t>(K); ++i) {
    for (std::size_t k = 0; k < du; ++k) std::fprintf(f, "%.17g ", points[i * du + k]);
    std::fprintf(f, "%.17g\n", radius[i]);
  }
  bool ok = !std::ferror(f);
  // Buffered data may be written only on closing, so a full disk can show up here first. The file
  // is closed whether or not an earlier write failed.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) *error = "error while writing " + path;
  return ok;
}

}  // namespace vudeviva::quantize
