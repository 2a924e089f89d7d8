// BaMa's cells: the search of the cell of a payoff value among the K+1
// bounds m of one date (cell i runs from bound i to bound i+1), by the
// method's own bisection and by a faster search that gives the same cell.
#ifndef VUDEVIVA_MESH_CELLS_HPP
#define VUDEVIVA_MESH_CELLS_HPP

#include <cstddef>

namespace vudeviva::mesh {

// The bisection: the first midpoint visited whose cell holds the value,
// bounds included. A value below bound 0 (which is 0.0) or not a number
// goes to cell 0. Any other value up to the largest double is bracketed,
// whatever the order of the bounds; the search also ends where it stops
// narrowing, which sends an infinite value to cell K-1 and keeps bounds
// that are not numbers (from such payoffs) from looping forever.
inline int Bisect_Cell(const double *m, double v, int K) {
  if (!(v >= 0.0)) return 0;
  int lo = 0, hi = K;
  for (;;) {
    const int mid = static_cast<int>((static_cast<long long>(lo) + hi) / 2);
    const int was_lo = lo, was_hi = hi;
    if (v >= m[mid])
      lo = mid;
    else
      hi = mid;
    if (m[mid] <= v && v <= m[mid + 1]) return mid;
    if (lo == was_lo && hi == was_hi) return mid;
  }
}

// Whether the K+1 bounds are in increasing order, none not a number.
inline bool In_Order(const double *m, int K) {
  for (int l = 0; l < K; ++l)
    if (!(m[l] <= m[l + 1])) return false;
  return true;
}

// Bisect_Cell without its unpredictable branches, for bounds in order
// (`in_order`, from In_Order): the number c of bounds 1 ... K-1 at or below
// the value, by a bisection whose steps are selects. When the value lies
// strictly above bound c (or c is 0), cell c is the only one whose bounds
// hold it, so it is the cell the bisection returns; a value on a bound
// (shared by several cells), outside [bound 0, bound K] or not a number
// goes to Bisect_Cell itself.
inline int Ordered_Cell(const double *m, bool in_order, double v, int K) {
  if (!in_order || !(v >= m[0]) || !(v <= m[K])) return Bisect_Cell(m, v, K);
  const double *const first = m + 1;
  std::size_t n = static_cast<std::size_t>(K) - 1, c = 0;
  if (n > 0) {
    const double *base = first;
    while (n > 1) {
      const std::size_t half = n / 2;
      base = base[half] <= v ? base + half : base;
      n -= half;
    }
    c = static_cast<std::size_t>(base - first) + (*base <= v ? 1 : 0);
  }
  if (c > 0 && m[c] == v) return Bisect_Cell(m, v, K);
  return static_cast<int>(c);
}

// A guess of the count c that Ordered_Cell finds, made once per date so
// that most searches take one look at the bounds: the values from bound 1
// to bound K-1 cut into `buckets` equal buckets, and for each bucket the
// number of bounds that fall into the buckets before it, all of them below
// any value of the bucket (the bucket of a value grows with the value).
// Bound 1 itself, often shared by many bounds (0.0 where many payoffs are
// 0), has its cell kept.
struct Cell_Hints {
  double lo = 0.0, scale = 0.0;
  int at_lo = 0;  // the bisection's cell of lo
  std::size_t buckets = 0;
  const unsigned *below = nullptr;  // `buckets` counts

  std::size_t Bucket(double v) const {
    const double y = (v - lo) * scale;
    if (!(y > 0.0)) return 0;
    return y < double(buckets - 1) ? static_cast<std::size_t>(y) : buckets - 1;
  }
};

// Buckets a date's hints take for K cells.
inline std::size_t Hint_Buckets(int K) {
  const std::size_t b = 8 * static_cast<std::size_t>(K > 1 ? K : 1);
  return b < 8192 ? b : 8192;
}

// The hints of bounds m in order, into `below` (Hint_Buckets(K) counts).
inline Cell_Hints Make_Hints(const double *m, int K, unsigned *below) {
  Cell_Hints h;
  h.buckets = Hint_Buckets(K);
  h.below = below;
  if (K > 1) {
    h.lo = m[1];
    h.at_lo = Bisect_Cell(m, h.lo, K);
    const double width = m[K - 1] - m[1];
    h.scale = width > 0.0 ? double(h.buckets) / width : 0.0;
    if (!(h.scale < 1e300)) h.scale = 0.0;
  }
  std::size_t i = 1;
  for (std::size_t j = 0; j < h.buckets; ++j) {
    while (i < static_cast<std::size_t>(K) && h.Bucket(m[i]) < j) ++i;
    below[j] = static_cast<unsigned>(i - 1);
  }
  return h;
}

// Ordered_Cell with the count taken from the hints of the bounds (made by
// Make_Hints when they are in order) and then moved up past the bounds of
// the value's own bucket that do not exceed it; a value at or below bound
// 1, or above bound K-1, at once.
inline int Hinted_Cell(const double *m, const Cell_Hints *h, double v, int K) {
  if (h == nullptr || !(v >= m[0]) || !(v <= m[K])) return Bisect_Cell(m, v, K);
  const std::size_t top = static_cast<std::size_t>(K) - 1;
  if (K > 1 && v <= h->lo) return v < h->lo ? 0 : h->at_lo;
  if (v > m[top]) return static_cast<int>(top);
  std::size_t c = h->below[h->Bucket(v)];
  while (c < top && m[c + 1] <= v) ++c;
  if (c > 0 && m[c] == v) return Bisect_Cell(m, v, K);
  return static_cast<int>(c);
}

namespace testing {
// BaMa takes at most `paths` paths a block and `batches` batches of the
// cell bounds at a time (0 goes back to its own sizes), so that small
// cases run in several.
void BaMa_Pieces(std::size_t paths, std::size_t batches);
}  // namespace testing

}  // namespace vudeviva::mesh

#endif
