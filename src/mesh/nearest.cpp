// The nearest-cell index. Why it finds the very cell of the exhaustive
// searches: the rounded difference fl(x - p) is monotone in p, so
//  - on a line, |fl(x - p)| does not grow as p nears x from either side:
//    the smallest is at one of the two values around x, and the values at
//    that same distance sit next to them;
//  - in a tree, a point p beyond a split plane v has |fl(x[k] - p[k])| >=
//    |fl(x[k] - v)|, and a rounded sum of squares does not fall when a term
//    grows, so the sum of those bounds over the coordinates, in the order
//    the distances are summed, is below every distance in the subtree:
//    only subtrees whose bound exceeds the best distance are skipped, and
//    equal distances are settled by the lower index;
//  - in a bucket of the plane, a cell whose point is farther from every
//    point of the bucket than some other cell's point is from all of them
//    cannot be the nearest; the rounded squared distances are within a
//    relative 1e-15 of the exact ones, so a cell is dropped only when it
//    is farther by a relative 1e-6, on a bucket enlarged by a margin that
//    covers the rounding of the bucket a point is put in.
#include "mesh/nearest.hpp"

#include <algorithm>
#include <cmath>

#include "base/threads.hpp"
#include "mesh/distance.hpp"
#include "vudeviva.h"

namespace vudeviva::mesh {

namespace {

// Points a leaf of a tree holds at most; the leaves of fewer are filled up
// with points at infinity, which are never the nearest.
constexpr int Leaf = 8;

// The plane of buckets in dimension 2: about this many buckets a cell, for
// grids of at most Plane_Cells cells (its set-up takes time K^2); a bucket
// holds at most Bucket - 1 cells (16-bit numbers, half a cache line: a
// search reads a single line), one that would hold more is left to the
// tree, as is one with more than Gathered cells to sort out. The plane
// reaches a tenth of the points' spread beyond them; points outside go to
// the tree.
constexpr int Buckets_Per_Cell = 4;
constexpr int Plane_Cells = 2048;
constexpr int Bucket = 16;
constexpr int Gathered = 64;
static_assert(Plane_Cells <= 32767, "cells numbered in 16 bits");
constexpr double Plane_Reach = 0.1;
// The buckets of all dates take at most this many numbers (32 MB); beyond, the
// trees alone answer.
constexpr std::size_t Plane_Most = std::size_t(1) << 24;
// Coordinates and spreads the plane takes (far from overflow and underflow,
// so that the relative bounds hold).
constexpr double Plane_Largest = 1e100, Plane_Smallest = 1e-100;

// Levels of splits for K points: the fewest that leave at most Leaf points
// in every leaf (and at least Leaf/2 + 1 when there is a split).
int Depth(int K) {
  int depth = 0;
  while ((static_cast<std::size_t>(K) + (std::size_t(1) << depth) - 1) >> depth >
         static_cast<std::size_t>(Leaf))
    ++depth;
  return depth;
}

// Reserves `count` elements, or none (a failure here only means the long
// way).
template <class T>
bool Room(Array<T> &a, std::size_t count) {
  char unused[VUDEVIVA_LENGTH_MAX] = "";
  if (Reserve(unused, a, count, "")) return true;
  Release(a);
  return false;
}

bool Finite(const double *x, int d) {
  for (int k = 0; k < d; ++k)
    if (!std::isfinite(x[k])) return false;
  return true;
}

}  // namespace

struct Nearest_Index::Query {
  const double *x;
  int d;
  double best;
  int result;  // -1: none yet
  const double *points;
  const int *index;
  const double *split;
  const unsigned char *dim;
  double off[Max_Dimension];  // by coordinate, a bound of |fl(x - p)| in the subtree
};

bool Nearest_Index::Reserve(int dates, int K, int d, bool line) {
  dates_ = 0;
  if (dates < 1 || K < 1 || d < 1 || (!line && d > Max_Dimension)) return false;
  const std::size_t D = Count(dates);
  const int depth = line ? 0 : Depth(K);
  const std::size_t leaves = std::size_t(1) << depth;
  const std::size_t slots = line ? Count(K) : leaves * Count(Leaf);
  const std::size_t nodes = line ? 0 : leaves - 1;
  const std::size_t coordinates = line ? 1 : Count(d);
  if (!Room(points_, Product(Product(D, slots), coordinates)) ||
      !Room(index_, Product(D, slots)) || !Room(ready_, D) || (line && !Room(count_, D)) ||
      (!line && nodes > 0 &&
       (!Room(split_, Product(D, nodes)) || !Room(dim_, Product(D, nodes))))) {
    Release();
    return false;
  }
  for (std::size_t t = 0; t < D; ++t) ready_[t] = 0;
  columns_ = rows_ = 0;
  if (!line && d == 2 && K <= Plane_Cells) {
    const int side = static_cast<int>(std::ceil(std::sqrt(double(Buckets_Per_Cell) * K)));
    const std::size_t buckets = Count(side) * Count(side);
    const std::size_t ints = Product(Product(D, buckets), Count(Bucket));
    if (ints <= Plane_Most && Room(plane_, Product(D, Plane_Doubles)) &&
        Room(cells_, Product(D, 2 * Count(K))) && Room(buckets_, ints) && Room(planed_, D) &&
        Room(bin_start_, Product(D, buckets + 1)) && Room(bin_order_, Product(D, Count(K)))) {
      columns_ = rows_ = side;
      for (std::size_t t = 0; t < D; ++t) planed_[t] = 0;
    } else {
      Release_Plane();
    }
  }
  dates_ = dates;
  K_ = K;
  d_ = d;
  line_ = line;
  depth_ = depth;
  nodes_ = nodes;
  return true;
}

void Nearest_Index::Release() {
  vudeviva::Release(points_);
  vudeviva::Release(index_);
  vudeviva::Release(split_);
  vudeviva::Release(dim_);
  vudeviva::Release(count_);
  vudeviva::Release(ready_);
  Release_Plane();
  dates_ = 0;
  columns_ = rows_ = 0;
}

void Nearest_Index::Release_Plane() {
  vudeviva::Release(plane_);
  vudeviva::Release(cells_);
  vudeviva::Release(buckets_);
  vudeviva::Release(planed_);
  vudeviva::Release(bin_start_);
  vudeviva::Release(bin_order_);
}

// The plane of date t: its corners, the points in cell order, and the
// points by bucket; false when the points spread too little or too far for
// a plane (the tree then answers alone).
bool Nearest_Index::Plane_Setup(int t, const Cells &c) {
  const std::size_t T = Count(t), n = Count(K_);
  planed_[T] = 0;
  double lo[2], hi[2];
  for (int k = 0; k < 2; ++k) {
    lo[k] = hi[k] = c.Point(0)[k];
    for (int i = 1; i < K_; ++i) {
      lo[k] = std::min(lo[k], c.Point(i)[k]);
      hi[k] = std::max(hi[k], c.Point(i)[k]);
    }
    if (!(std::fabs(lo[k]) < Plane_Largest && std::fabs(hi[k]) < Plane_Largest &&
          hi[k] - lo[k] > Plane_Smallest))
      return false;
    const double reach = Plane_Reach * (hi[k] - lo[k]);
    lo[k] -= reach;
    hi[k] += reach;
  }
  double *plane = plane_.data + Plane_Doubles * T;
  const int side[2] = {columns_, rows_};
  for (int k = 0; k < 2; ++k) {
    plane[k] = lo[k];
    plane[2 + k] = side[k] / (hi[k] - lo[k]);
    plane[4 + k] = hi[k];
  }
  double *points = cells_.data + 2 * n * T;
  for (std::size_t i = 0; i < n; ++i)
    for (int k = 0; k < 2; ++k) points[2 * i + Count(k)] = c.Point(static_cast<int>(i))[k];
  // The points by bucket (a rounding may put one in the bucket next to its
  // own: the buckets searched by the rows reach one further).
  const std::size_t buckets = Count(columns_) * Count(rows_);
  int *start = bin_start_.data + T * (buckets + 1), *order = bin_order_.data + T * n;
  for (std::size_t b = 0; b <= buckets; ++b) start[b] = 0;
  auto bucket_of = [&](std::size_t i) {
    return Count(Bin(plane, side, points[2 * i + 1], 1)) * Count(columns_) +
           Count(Bin(plane, side, points[2 * i], 0));
  };
  for (std::size_t i = 0; i < n; ++i) ++start[bucket_of(i) + 1];
  for (std::size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
  for (std::size_t i = 0; i < n; ++i) order[start[bucket_of(i)]++] = static_cast<int>(i);
  for (std::size_t b = buckets; b > 0; --b) start[b] = start[b - 1];
  start[0] = 0;
  return true;
}

// The bucket of value v along axis k of a plane, clamped to the plane.
int Nearest_Index::Bin(const double *plane, const int *side, double v, int k) {
  const double u = std::floor((v - plane[k]) * plane[2 + k]);
  return u < 0.0 ? 0 : u > side[k] - 1 ? side[k] - 1 : static_cast<int>(u);
}

// The buckets of rows [row0, row1) of the plane of date t, set up and with
// its tree built: for each, the cells whose points come within the bound
// of the bucket that some cell's point keeps to everywhere in it.
void Nearest_Index::Plane_Rows(int t, int row0, int row1) const {
  const std::size_t T = Count(t), n = Count(K_);
  const double *plane = plane_.data + Plane_Doubles * T;
  const int side[2] = {columns_, rows_};
  double lo[2], width[2], margin[2];
  for (int k = 0; k < 2; ++k) {
    lo[k] = plane[k];
    const double hi = plane[4 + k];
    width[k] = (hi - lo[k]) / side[k];
    margin[k] = 1e-9 * (hi - lo[k]);
  }
  const double *points = cells_.data + 2 * n * T;
  const std::size_t buckets = Count(columns_) * Count(rows_);
  const int *start = bin_start_.data + T * (buckets + 1), *order = bin_order_.data + T * n;
  auto bin = [&](double v, int k) { return Bin(plane, side, v, k); };
  std::int16_t *bucket =
      buckets_.data + (T * buckets + Count(row0) * Count(columns_)) * Count(Bucket);
  for (int row = row0; row < row1; ++row)
    for (int column = 0; column < columns_; ++column, bucket += Bucket) {
      const int at[2] = {column, row};
      double a[2], b[2], centre[2];
      for (int k = 0; k < 2; ++k) {
        a[k] = lo[k] + at[k] * width[k] - margin[k];
        b[k] = lo[k] + (at[k] + 1) * width[k] + margin[k];
        centre[k] = 0.5 * (a[k] + b[k]);
      }
      // Every point of the bucket is within `reach` (squared) of the
      // point of the cell nearest to the centre: the nearest cell of any
      // of them is no farther.
      const int near = Tree_Nearest<2>(centre, t, 0);
      double reach = 0.0;
      for (int k = 0; k < 2; ++k) {
        const double p = points[2 * Count(near) + Count(k)];
        const double e = std::max(std::fabs(p - a[k]), std::fabs(p - b[k]));
        reach += e * e;
      }
      reach *= 1.0 + 1e-6;
      const double r = std::sqrt(reach) * (1.0 + 1e-6);
      const int c0 = std::max(bin(a[0] - r, 0) - 1, 0);
      const int c1 = std::min(bin(b[0] + r, 0) + 1, columns_ - 1);
      const int r0 = std::max(bin(a[1] - r, 1) - 1, 0);
      const int r1 = std::min(bin(b[1] + r, 1) + 1, rows_ - 1);
      // The cells the bucket can hold, in `cells`; false when there are
      // more than it has room for.
      int cells[Gathered];
      int m = 0;
      auto gather = [&] {
        // The points of buckets c0 ... c1 of a row follow each other.
        for (int y = r0; y <= r1; ++y) {
          const std::size_t o = Count(y) * Count(columns_);
          for (int j = start[o + Count(c0)]; j < start[o + Count(c1) + 1]; ++j) {
            const std::size_t i = Count(order[j]);
            double s = 0.0;
            for (int k = 0; k < 2; ++k) {
              const double p = points[2 * i + Count(k)];
              const double e = p < a[k] ? a[k] - p : p > b[k] ? p - b[k] : 0.0;
              s += e * e;
            }
            if (s > reach) continue;
            if (m == Gathered) return false;
            cells[m++] = order[j];
          }
        }
        return true;
      };
      if (!gather()) {
        bucket[0] = 0;  // too many: the tree decides
        continue;
      }
      m = Undominated(points, a, b, cells, m);
      if (m > Bucket - 1) {
        bucket[0] = 0;
        continue;
      }
      std::sort(cells, cells + m);
      for (int j = 0; j < m; ++j) bucket[1 + j] = static_cast<std::int16_t>(cells[j]);
      bucket[0] = static_cast<std::int16_t>(m);
    }
}

// Keeps, of the m cells in `cells`, those that another of them is not
// closer than everywhere in the box [a, b]; returns how many, in place.
// The squared distances to cells i and j differ by a function of the point
// that is linear, so if at every corner cell j is closer than cell i by a
// margin far above the rounding of the distances, it is closer at every
// point of the box, however the searches round: i is never the nearest
// there, nor tied with it.
int Nearest_Index::Undominated(const double *points, const double *a, const double *b, int *cells,
                               int m) {
  constexpr double Margin = 1e-9;
  if (m < 2) return m;
  double at[Gathered][4], most[Gathered];
  for (int j = 0; j < m; ++j) {
    const double *p = points + 2 * Count(cells[j]);
    most[j] = 0.0;
    for (int c = 0; c < 4; ++c) {
      const double e0 = ((c & 1) ? b[0] : a[0]) - p[0], e1 = ((c & 2) ? b[1] : a[1]) - p[1];
      at[j][c] = e0 * e0 + e1 * e1;
      most[j] = std::max(most[j], at[j][c]);
    }
  }
  // The likeliest to be closer are the cells nearest the whole box: each
  // cell is tested against those first, and the few it is tested against
  // at most (a cell kept that another could rule out only costs its search
  // a distance).
  constexpr int Tries = 8;
  int order[Gathered];
  for (int j = 0; j < m; ++j) order[j] = j;
  std::sort(order, order + m,
            [&](int u, int v) { return most[u] < most[v] || (most[u] == most[v] && u < v); });
  const int tries = std::min(m, Tries);
  bool gone[Gathered] = {};
  for (int i = 0; i < m; ++i)
    for (int o = 0; o < tries && !gone[i]; ++o) {
      const int j = order[o];
      if (j == i) continue;
      const double margin = Margin * (most[i] + most[j]);
      if (!(margin > 0.0 && std::isfinite(margin))) continue;
      bool closer = true;
      for (int c = 0; c < 4 && closer; ++c) closer = at[i][c] - at[j][c] > margin;
      gone[i] = closer;
    }
  int kept = 0;
  for (int i = 0; i < m; ++i)
    if (!gone[i]) cells[kept++] = cells[i];
  return kept;
}

// The cell of x from its bucket, or -2 when the bucket does not tell.
int Nearest_Index::Plane_Nearest(const double *x, std::size_t T) const {
  const double *plane = plane_.data + Plane_Doubles * T;
  const double u = (x[0] - plane[0]) * plane[2], v = (x[1] - plane[1]) * plane[3];
  if (!(u >= 0.0 && u < columns_ && v >= 0.0 && v < rows_)) return -2;
  const std::size_t at = (T * Count(rows_) + static_cast<std::size_t>(v)) * Count(columns_) +
                         static_cast<std::size_t>(u);
  const std::int16_t *bucket = buckets_.data + at * Count(Bucket);
  const int m = bucket[0];
  if (m == 0) return -2;
  const double *points = cells_.data + 2 * Count(K_) * T;
  // The cells in increasing order: the first of the closest wins.
  double best = Largest_Distance;
  int result = -1;
  for (int j = 1; j <= m; ++j) {
    const int i = bucket[j];
    const double *p = points + 2 * static_cast<std::size_t>(i);
    const double e0 = x[0] - p[0], e1 = x[1] - p[1];
    double s = e0 * e0;
    s += e1 * e1;
    // Without a branch: which candidate wins is as good as random.
    const int take = -static_cast<int>(s < best);
    best = s < best ? s : best;
    result ^= (result ^ i) & take;
  }
  return result;
}

// The subtree `node` of the points order[lo, hi): split at the middle along
// the coordinate they spread most over, the lower half (coordinates <= the
// split value) to the left, the upper (>=) to the right.
void Nearest_Index::Split(const Cells &c, int *order, double *split, unsigned char *dim,
                          std::size_t node, int lo, int hi, int level) const {
  if (level == depth_) return;
  int widest = 0;
  double spread = -1.0;
  for (int k = 0; k < d_; ++k) {
    double a = c.Point(order[lo])[k], b = a;
    for (int i = lo + 1; i < hi; ++i) {
      const double v = c.Point(order[i])[k];
      a = std::min(a, v);
      b = std::max(b, v);
    }
    if (b - a > spread) {
      spread = b - a;
      widest = k;
    }
  }
  const int mid = lo + (hi - lo) / 2;
  std::nth_element(order + lo, order + mid, order + hi, [&](int i, int j) {
    const double u = c.Point(i)[widest], v = c.Point(j)[widest];
    return u < v || (u == v && i < j);
  });
  split[node] = c.Point(order[mid])[widest];
  dim[node] = static_cast<unsigned char>(widest);
  Split(c, order, split, dim, 2 * node + 1, lo, mid, level + 1);
  Split(c, order, split, dim, 2 * node + 2, mid, hi, level + 1);
}

bool Nearest_Index::Build_Grid(int t, const Cells &c) {
  if (t < 0 || t >= dates_ || c.K != K_ || c.d != d_) return false;
  const std::size_t T = Count(t), n = Count(K_);
  ready_[T] = 0;
  if (columns_ > 0) planed_[T] = 0;
  for (int i = 0; i < K_; ++i)
    if (!Finite(c.Point(i), line_ ? 1 : d_)) return false;
  if (line_) {
    // Sorted distinct values, each with the lowest cell that has it.
    int *order = index_.data + T * n;
    for (int i = 0; i < K_; ++i) order[i] = i;
    std::sort(order, order + K_, [&](int i, int j) {
      const double u = c.Point(i)[0], v = c.Point(j)[0];
      return u < v || (u == v && i < j);
    });
    double *values = points_.data + T * n;
    int m = 0;
    for (int i = 0; i < K_; ++i) {
      const double v = c.Point(order[i])[0];
      if (m > 0 && values[m - 1] == v) continue;
      values[m] = v;
      order[m] = order[i];
      ++m;
    }
    count_[T] = m;
  } else {
    const std::size_t leaves = std::size_t(1) << depth_, slots = leaves * Count(Leaf);
    const std::size_t d = Count(d_);
    int *order = index_.data + T * slots;
    for (int i = 0; i < K_; ++i) order[i] = i;
    Split(c, order, split_.data + T * nodes_, dim_.data + T * nodes_, 0, 0, K_, 0);
    // Leaf j holds the points order[First(j) ... First(j + 1)), as the
    // splits at the middle cut them; from the last leaf backwards, so that
    // `order` is read before its slots are overwritten.
    auto first = [&](std::size_t j) {
      std::size_t lo = 0, hi = n;
      for (int level = depth_ - 1; level >= 0; --level) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if ((j >> level) & 1)
          lo = mid;
        else
          hi = mid;
      }
      return lo;
    };
    double *points = points_.data + T * slots * d;
    for (std::size_t j = leaves; j-- > 0;) {
      const std::size_t lo = first(j), hi = j + 1 < leaves ? first(j + 1) : n;
      int cells[Leaf];
      for (std::size_t i = lo; i < hi; ++i) cells[i - lo] = order[i];
      for (std::size_t i = 0; i < Count(Leaf); ++i) {
        const bool real = i < hi - lo;
        order[j * Count(Leaf) + i] = real ? cells[i] : -1;
        for (std::size_t k = 0; k < d; ++k)
          points[(j * d + k) * Count(Leaf) + i] =
              real ? c.Point(cells[i])[k] : HUGE_VAL;
      }
    }
  }
  ready_[T] = 1;
  return !line_ && columns_ > 0 && Plane_Setup(t, c);
}

void Nearest_Index::Build(int t, const Cells &c) {
  if (Build_Grid(t, c)) Build_Planes(&t, 1);
}

void Nearest_Index::Build(int first, int end, const double *Q, std::size_t stride) {
  if (first < 0 || end > dates_ || first >= end) return;
  // The dates at once, then the rows of their planes at once.
  const std::size_t dates = Count(end - first);
  for (std::size_t o = 0; o < dates; o += Max_Planned) {
    const std::size_t m = std::min(dates - o, Max_Planned);
    unsigned char planned[Max_Planned];
    Parallel_For(m, 1, [&](std::size_t b, std::size_t e) {
      for (std::size_t j = b; j < e; ++j) {
        const int t = first + static_cast<int>(o + j);
        planned[j] = Build_Grid(t, Date_Cells(Q, t, K_, stride, d_)) ? 1 : 0;
      }
    });
    int planes[Max_Planned];
    std::size_t n = 0;
    for (std::size_t j = 0; j < m; ++j)
      if (planned[j]) planes[n++] = first + static_cast<int>(o + j);
    Build_Planes(planes, n);
  }
}

void Nearest_Index::Build_Planes(const int *dates, std::size_t n) {
  if (n == 0) return;
  const std::size_t rows = Count(rows_);
  Parallel_For(n * rows, 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t j = b; j < e;) {
      const std::size_t date = j / rows, row = j % rows;
      const std::size_t last = std::min(e, (date + 1) * rows);
      Plane_Rows(dates[date], static_cast<int>(row), static_cast<int>(row + (last - j)));
      j = last;
    }
  });
  for (std::size_t j = 0; j < n; ++j) planed_[Count(dates[j])] = 1;
}

int Nearest_Index::Nearest_D1(const double *x, int t, int None) const {
  const double v = x[0];
  if (!std::isfinite(v)) return None;
  const std::size_t T = Count(t);
  const double *u = points_.data + T * Count(K_);
  const int *index = index_.data + T * Count(K_);
  const int m = count_[T];
  // j: the first value not below v (a search without branches).
  const double *base = u;
  for (int n = m; n > 1;) {
    const int half = n / 2;
    base = base[half - 1] < v ? base + half : base;
    n -= half;
  }
  const int j = static_cast<int>(base - u) + (*base < v ? 1 : 0);
  const double below = j > 0 ? std::fabs(v - u[j - 1]) : HUGE_VAL;
  const double above = j < m ? std::fabs(v - u[j]) : HUGE_VAL;
  const double e = std::min(below, above);
  if (!(e < Largest_Distance)) return None;
  // The values at distance e form the run a ... b around v.
  int a = j, b = j - 1;
  if (below == e)
    for (a = j - 1; a > 0 && std::fabs(v - u[a - 1]) == e;) --a;
  if (above == e)
    for (b = j; b + 1 < m && std::fabs(v - u[b + 1]) == e;) ++b;
  int result = index[a];
  for (int i = a + 1; i <= b; ++i) result = std::min(result, index[i]);
  return result;
}

// D: the dimension when known at compile time, 0 otherwise.
template <int D>
void Nearest_Index::Visit(Query &q, std::size_t node, int level) const {
  const int d = D > 0 ? D : q.d;
  if (level == depth_) {
    const std::size_t leaf = node - nodes_;
    const double *p = q.points + leaf * Count(d) * Count(Leaf);
    const int *index = q.index + leaf * Count(Leaf);
    double s[Leaf];
    for (int i = 0; i < Leaf; ++i) {
      const double e = q.x[0] - p[i];
      s[i] = e * e;
    }
    for (int k = 1; k < d; ++k)
      for (int i = 0; i < Leaf; ++i) {
        const double e = q.x[k] - p[k * Leaf + i];
        s[i] += e * e;
      }
    double best = q.best;
    int result = q.result;
    for (int i = 0; i < Leaf; ++i) {
      const bool take = s[i] < best || (s[i] == best && result >= 0 && index[i] < result);
      best = take ? s[i] : best;
      result = take ? index[i] : result;
    }
    q.best = best;
    q.result = result;
    return;
  }
  const int k = q.dim[node];
  const double diff = q.x[k] - q.split[node];
  const bool left = diff < 0.0;
  Visit<D>(q, left ? 2 * node + 1 : 2 * node + 2, level + 1);
  const double old = q.off[k], far = std::fabs(diff);
  if (far > old) q.off[k] = far;
  double bound = q.off[0] * q.off[0];
  for (int j = 1; j < d; ++j) bound += q.off[j] * q.off[j];
  if (bound <= q.best) Visit<D>(q, left ? 2 * node + 2 : 2 * node + 1, level + 1);
  q.off[k] = old;
}

template <int D>
int Nearest_Index::Tree_Nearest(const double *x, int t, int None) const {
  const std::size_t T = Count(t), slots = (std::size_t(1) << depth_) * Count(Leaf);
  Query q;
  q.x = x;
  q.d = d_;
  q.best = Largest_Distance;
  q.result = -1;
  q.points = points_.data + T * slots * Count(d_);
  q.index = index_.data + T * slots;
  q.split = split_.data + T * nodes_;
  q.dim = dim_.data + T * nodes_;
  for (int k = 0; k < d_; ++k) q.off[k] = 0.0;
  Visit<D>(q, 0, 0);
  return q.result >= 0 ? q.result : None;
}

int Nearest_Index::Nearest(const double *x, int t, int None) const {
  if (!Finite(x, d_)) return None;
  switch (d_) {
    case 2:
      if (columns_ > 0 && planed_[Count(t)]) {
        const int c = Plane_Nearest(x, Count(t));
        if (c != -2) return c >= 0 ? c : None;
      }
      return Tree_Nearest<2>(x, t, None);
    case 3: return Tree_Nearest<3>(x, t, None);
    case 4: return Tree_Nearest<4>(x, t, None);
    case 5: return Tree_Nearest<5>(x, t, None);
    default: return Tree_Nearest<0>(x, t, None);
  }
}

int Indexed_Nearest_D1(const Nearest_Index &index, int t, const double *x, const Cells &c,
                       int None) {
  return index.Ready(t) && index.Line() ? index.Nearest_D1(x, t, None) : Nearest_D1(x, c, None);
}

int Indexed_Nearest(const Nearest_Index &index, int t, const double *x, const Cells &c, int None) {
  return index.Ready(t) && !index.Line() ? index.Nearest(x, t, None) : Nearest(x, c, None);
}

int Indexed_Pruned_Nearest(const Nearest_Index &index, int t, const double *x, const Cells &c,
                           const double *Up, const double *Do, double *Dist, int None) {
  if (index.Ready(t) && !index.Line()) {
    const int n = index.Nearest(x, t, -1);
    // No cell at all: neither has the pruned search, nor the exhaustive
    // one it falls back on.
    if (n < 0) return None;
    // The same tests, with the dimension of the usual grids known here.
    if (c.d == 2) {
      Landmark_Distances(x, 2, Dist);
      if (Candidate(Dist, Up, Do, n, c.K, 2)) return n;
    } else {
      Landmark_Distances(x, c.d, Dist);
      if (Candidate(Dist, Up, Do, n, c.K, c.d)) return n;
    }
  }
  return Pruned_Nearest(x, c, Up, Do, Dist, None);
}

}  // namespace vudeviva::mesh
