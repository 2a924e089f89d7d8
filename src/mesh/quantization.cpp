#include "mesh/quantization.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "base/message.hpp"
#include "base/threads.hpp"
#include "model/black.hpp"
#include "model/sweep.hpp"
#include "numerics/random.hpp"
#include "mesh/ahead.hpp"
#include "mesh/tesselation.hpp"
#include "payoff/payoff.hpp"

namespace vudeviva::mesh {

namespace {

// "(<array>,<routine>)", the detail of an allocation failure.
struct Detail {
  char text[96];
  Detail(const char *array, const char *routine) {
    std::snprintf(text, sizeof text, "(%s,%s)", array, routine);
  }
};

// The cell of x at date t; QOpt searches the point scaled to time 1, formed
// in `scratch`; the search has `search` for its own scratch.
inline int Cell_Of(const Tree &T, const double *x, int t, double *scratch, double *search) {
  if (T.Scale != nullptr) {
    const double s = T.Scale[t];
    for (int k = 0; k < T.d; ++k) scratch[k] = s * x[k];
    x = scratch;
  }
  return T.Search(x, t, T.K, T.Stride(), T.d, search);
}
inline int Cell_Of(const Tree &T, const double *x, int t, double *scratch) {
  return Cell_Of(T, x, t, scratch, T.Search_Scratch);
}

// The rows of Trans are cut into pieces, at most Most_Row_Pieces (a piece
// takes at most Rows_Per_Piece rows at a time); the bridge points are
// listed by piece in chunks of Points_Per_Chunk.
constexpr std::size_t Most_Row_Pieces = 64, Rows_Per_Piece = 256, Points_Per_Chunk = 64;

std::size_t Row_Pieces(int K) {
  std::size_t pieces = Count(Thread_Count());
  if (pieces > Most_Row_Pieces) pieces = Most_Row_Pieces;
  if (pieces > Count(K)) pieces = Count(K);
  return pieces > 0 ? pieces : 1;
}

// The piece of row c when K rows are cut by First into `pieces`.
inline std::size_t Piece_Of(std::size_t c, std::size_t K, std::size_t pieces) {
  const std::size_t base = K / pieces, rest = K % pieces, wide = rest * (base + 1);
  return c < wide ? c / (base + 1) : rest + (c - wide) / base;
}

// The cells of the M bridge points at date t into Cells, on any thread; false
// when the dimension is beyond the threads' scratch.
bool Bridge_Cells(const Tree &T, int t, int *Cells) {
  if (T.d > Max_Reentrant_Dimension) return false;
  Parallel_For(Count(T.M), 64, [&](std::size_t b, std::size_t e) {
    double scale[Max_Reentrant_Dimension], search[Max_Reentrant_Dimension];
    for (std::size_t k = b; k < e; ++k)
      Cells[k] = Cell_Of(T, T.Brownian_Bridge + k * Count(T.d), t, scale, search);
  });
  return true;
}

// Bridge_Cells into Next_Cell, each chunk of points then listed by the
// piece of their cells into Order and Offsets.
bool Listed_Cells(const Tree &T, int t) {
  if (T.d > Max_Reentrant_Dimension) return false;
  const std::size_t M = Count(T.M), K = Count(T.K), P = T.Row_Pieces;
  const std::size_t chunks = (M + Points_Per_Chunk - 1) / Points_Per_Chunk;
  Parallel_For(chunks, 1, [&](std::size_t b, std::size_t e) {
    double scale[Max_Reentrant_Dimension], search[Max_Reentrant_Dimension];
    // The chunk's cells, pieces and listing are formed here and stored
    // once: the chunks next to it, on other threads, share cache lines
    // with its offsets and its ends of Next_Cell and Order.
    int cells[Points_Per_Chunk], order[Points_Per_Chunk], offsets[Most_Row_Pieces + 1];
    unsigned char piece[Points_Per_Chunk];
    for (std::size_t j = b; j < e; ++j) {
      const std::size_t k0 = j * Points_Per_Chunk, n = std::min(k0 + Points_Per_Chunk, M) - k0;
      for (std::size_t p = 0; p <= P; ++p) offsets[p] = 0;
      for (std::size_t i = 0; i < n; ++i) {
        cells[i] = Cell_Of(T, T.Brownian_Bridge + (k0 + i) * Count(T.d), t, scale, search);
        piece[i] = static_cast<unsigned char>(Piece_Of(Count(cells[i]), K, P));
        ++offsets[piece[i] + 1];
      }
      for (std::size_t p = 0; p < P; ++p) offsets[p + 1] += offsets[p];
      int at[Most_Row_Pieces];
      for (std::size_t p = 0; p < P; ++p) at[p] = offsets[p];
      for (std::size_t i = 0; i < n; ++i) order[at[piece[i]]++] = static_cast<int>(k0 + i);
      std::memcpy(T.Next_Cell + k0, cells, n * sizeof(int));
      std::memcpy(T.Order + k0, order, n * sizeof(int));
      std::memcpy(T.Offsets + j * (P + 1), offsets, (P + 1) * sizeof(int));
    }
  });
  return true;
}

// The forward paths looked ahead: pieces of at least this many path
// lengths; at most Test_Steps_Ahead path starts a round when a test asks.
constexpr std::size_t Steps_Per_Piece = 16;
std::size_t Test_Steps_Ahead = 0;

// Every column of every row may hold a count.
void Whole_Bands(const Tree &T) {
  if (T.Band == nullptr) return;
  for (int i = 0; i < T.K; ++i) {
    T.Band[2 * Count(i)] = 0;
    T.Band[2 * Count(i) + 1] = T.K - 1;
  }
}

inline const double *Bridge_Point(const Tree &T, int k) {
  return T.Brownian_Bridge + static_cast<std::size_t>(k) * Count(T.d);
}

}  // namespace

bool Reserve_Tree(char *Error, Tree_Arrays &a, int K, int d, int L, int M, const char *Routine) {
  const std::size_t grid = Elements(K, L, d);
  if (!Reserve(Error, a.Q, grid, Detail("Q", Routine).text)) return false;
  if (!Reserve(Error, a.BSQ, grid, Detail("BSQ", Routine).text)) return false;
  Reserve(Error, a.Brownian_Bridge, Elements(M, d), Detail("Brownian_Bridge", Routine).text);
  Reserve(Error, a.Number_Cell, Elements(M), Detail("Number_Cell", Routine).text);
  const std::size_t kept = a.Trans.size;
  const bool trans = Reserve(Error, a.Trans, Elements(K, K), Detail("Trans", Routine).text);
  if (a.Trans.size != kept) a.Zero_Trans = 0;
  return trans &&
         Reserve(Error, a.Weights, Elements(K), Detail("Weights", Routine).text) &&
         Reserve(Error, a.Price, Elements(L, K), Detail("Price", Routine).text) &&
         Reserve(Error, a.Aux_B, Elements(d), Detail("Aux_B", Routine).text);
}

void Release_Tree(Tree_Arrays &a) {
  Release(a.Q);
  Release(a.BSQ);
  Release(a.Brownian_Bridge);
  Release(a.Number_Cell);
  Release(a.Trans);
  a.Zero_Trans = 0;
  Release(a.Weights);
  Release(a.Price);
  Release(a.Aux_B);
  Release(a.Next_Cell);
  Release(a.Band);
  Release(a.Order);
  Release(a.Offsets);
  Release(a.Grid_Payoff);
  Release(a.Ahead_Draws);
  Release(a.Ahead_Length);
  Release(a.Ahead_Value);
}

void Close_Tree(void (*Liberation)()) {
  Liberation();
  End_BS();
  Cholesky_Liberation();
  KillFormulae();
}

Tree Make_Tree(const frame::Tail &q, int M, int K, Tree_Arrays &a, PayoffFunction Option,
               Search_Routine Search, double *Aux_BN, const double *Scale,
               double *Search_Scratch) {
  const double h = q.h();
  // The cells the threads find, when memory allows: without it they search
  // on the caller's thread.
  char unused[VUDEVIVA_LENGTH_MAX] = "";
  if (!Reserve(unused, a.Next_Cell, Elements(M), "")) Release(a.Next_Cell);
  // The bands of the rows and the points listed by piece of rows, when the
  // cells are found on the threads.
  const std::size_t pieces = Row_Pieces(K);
  const std::size_t chunks = (Count(M) + Points_Per_Chunk - 1) / Points_Per_Chunk;
  if (a.Next_Cell.data == nullptr || !Reserve(unused, a.Band, Elements(2, K), "") ||
      !Reserve(unused, a.Order, Elements(M), "") ||
      !Reserve(unused, a.Offsets, Product(chunks, pieces + 1), "")) {
    Release(a.Band);
    Release(a.Order);
    Release(a.Offsets);
  }
  const int L = q.Number_Dates;
  const PayoffFunction Pure_Option = Concurrent_Payoff(Option);
  const bool pure = Pure_Option != nullptr;
  if (!pure || !Reserve(unused, a.Grid_Payoff, Elements(L, K), "")) Release(a.Grid_Payoff);
  // The forward paths are looked ahead a round of path starts at a time
  // (each path taking at most L-1 steps beyond its start).
  const std::size_t span = L > 1 ? Count(L - 1) : 1;
  std::size_t steps = Steps_Ahead(Count(M), span, Count(q.d));
  if (Test_Steps_Ahead != 0 && Test_Steps_Ahead < steps) steps = Test_Steps_Ahead;
  if (steps < span) steps = span;
  if (!pure || q.d > Max_Reentrant_Dimension ||
      !Reserve(unused, a.Ahead_Draws, Product(steps + span - 1, Count(q.d)), "") ||
      !Reserve(unused, a.Ahead_Length, steps, "") || !Reserve(unused, a.Ahead_Value, steps, "")) {
    Release(a.Ahead_Draws);
    Release(a.Ahead_Length);
    Release(a.Ahead_Value);
    steps = 0;
  }
  return {.M = M, .K = K, .L = q.Number_Dates, .d = q.d, .Maturity = q.Maturity,
          .Rate = q.Rate, .h = h, .Sqrt_h = std::sqrt(h), .Disc = q.Disc(), .Spot = q.Spot,
          .Option = Option, .Search = Search, .BSQ = a.BSQ.data,
          .Brownian_Bridge = a.Brownian_Bridge.data, .Number_Cell = a.Number_Cell.data,
          .Trans = a.Trans.data, .Weights = a.Weights.data, .Price = a.Price.data,
          .Aux_B = a.Aux_B.data, .Aux_BN = Aux_BN, .Scale = Scale,
          .Search_Scratch = Search_Scratch, .Next_Cell = a.Next_Cell.data,
          .Band = a.Band.data, .Row_Pieces = pieces, .Order = a.Order.data,
          .Offsets = a.Offsets.data, .Zero_Trans = &a.Zero_Trans, .Pure_Option = Pure_Option,
          .Grid_Payoff = a.Grid_Payoff.data, .Ahead_Steps = steps,
          .Ahead_Draws = a.Ahead_Draws.data, .Ahead_Length = a.Ahead_Length.data,
          .Ahead_Value = a.Ahead_Value.data};
}

void Check_Quantization(char *Error, int Number_Paths, int Number_Cells, int Number_Dates) {
  if (Number_Dates < 2) Append(Error, "#Error : Number of dates must be >1.");
  if (Number_Cells < 1) Append(Error, "#Error : Number of cells must be >0.");
  if (Number_Paths < 1) Append(Error, "#Error : Number of paths must be >0.");
}

void Maturity_Values(const Tree &T) {
  const std::size_t last = static_cast<std::size_t>(T.L - 1) * Count(T.K);
  double *price = T.Price + last;
  for (int i = 0; i < T.K; ++i) {
    price[i] = T.Option(T.Grid_Prices(i, T.L - 1));
    if (T.Grid_Payoff != nullptr) T.Grid_Payoff[last + Count(i)] = price[i];
  }
}

void Initial_Cells(Tree &T) {
  std::memset(T.Weights, 0, Count(T.K) * sizeof(double));
  if (T.Next_Cell != nullptr && Bridge_Cells(T, T.L - 1, T.Next_Cell)) {
    // The cells the threads found become those of the date above. The
    // populations at maturity are read only when there is no date between
    // (every step back sets them all anew), so that this thread does not
    // pass over all the cells the others have just written.
    std::swap(T.Number_Cell, T.Next_Cell);
    if (T.L == 2)
      for (int k = 0; k < T.M; ++k) T.Weights[T.Number_Cell[k]] += 1.0;
  } else {
    for (int k = 0; k < T.M; ++k) {
      const int c = Cell_Of(T, Bridge_Point(T, k), T.L - 1, T.Aux_B);
      T.Number_Cell[k] = c;
      T.Weights[c] += 1.0;
    }
  }
  // Trans may hold what an earlier pricing left, unless that pricing
  // cleared it: the first clearing is then whole. This pricing counts in
  // it: it is known clear again only when the pricing clears it at the end.
  if (T.Band != nullptr && *T.Zero_Trans == T.K)
    for (int i = 0; i < T.K; ++i) {
      T.Band[2 * Count(i)] = T.K;
      T.Band[2 * Count(i) + 1] = -1;
    }
  else
    Whole_Bands(T);
  *T.Zero_Trans = 0;
}

// Each bridge point adds one transition from its cell at date t to its cell
// at date t+1; the rows are then divided by the populations of date t.
void Compute_Transition(const Tree &T, int t) {
  const std::size_t K = Count(T.K);
  std::memset(T.Weights, 0, K * sizeof(double));
  std::memset(T.Trans, 0, K * K * sizeof(double));
  // The searches on any thread, the counts in the points' order.
  const bool shared = T.Next_Cell != nullptr && Bridge_Cells(T, t, T.Next_Cell);
  for (int k = 0; k < T.M; ++k) {
    const int c = shared ? T.Next_Cell[k] : Cell_Of(T, Bridge_Point(T, k), t, T.Aux_B);
    T.Trans[static_cast<std::size_t>(c) * K + static_cast<std::size_t>(T.Number_Cell[k])] += 1.0;
    T.Weights[c] += 1.0;
    T.Number_Cell[k] = c;
  }
  for (std::size_t i = 0; i < K; ++i)
    if (T.Weights[i] > 0) {
      double *row = T.Trans + i * K;
      for (std::size_t j = 0; j < K; ++j) row[j] /= T.Weights[i];
    }
}

void Backward_Step(const Tree &T, int t) {
  const std::size_t K = Count(T.K);
  const double *next = T.Price + static_cast<std::size_t>(t + 1) * K;
  double *price = T.Price + static_cast<std::size_t>(t) * K;
  for (std::size_t i = 0; i < K; ++i) {
    const double *row = T.Trans + i * K;
    double s = 0.0;
    for (std::size_t j = 0; j < K; ++j) s += row[j] * next[j];
    const double p = T.Option(T.Grid_Prices(static_cast<int>(i), t));
    if (T.Grid_Payoff != nullptr) T.Grid_Payoff[static_cast<std::size_t>(t) * K + i] = p;
    price[i] = Max(p, T.Disc * s);
    if (T.Continuation != nullptr) T.Continuation[static_cast<std::size_t>(t) * K + i] = T.Disc * s;
  }
}

namespace {

// Rows [a, b) of date t, piece p: their transitions from the cells the
// threads found (the points listed for the piece), divided by the
// populations, then the backward step. A count is a whole number, so the
// order the points are counted in does not matter; the sums of the
// backward step run over the row's band, in column order: the columns
// outside it hold +0, whose products with the finite values of the next
// date add nothing (a sum from +0 is never -0). When a value of the next
// date is not finite the whole row is summed.
void Rows_Back(const Tree &T, int t, std::size_t p, std::size_t a, std::size_t b, bool finite) {
  const std::size_t K = Count(T.K), P = T.Row_Pieces;
  const std::size_t chunks = (Count(T.M) + Points_Per_Chunk - 1) / Points_Per_Chunk;
  const double *next = T.Price + Count(t + 1) * K;
  double *price = T.Price + Count(t) * K;
  // Rows_Per_Piece rows at a time, their populations and bands counted
  // here, away from the neighbours' rows.
  for (; a < b; a += Rows_Per_Piece) {
    const std::size_t rows = std::min(b - a, Rows_Per_Piece);
    double weight[Rows_Per_Piece];
    int lo[Rows_Per_Piece], hi[Rows_Per_Piece];
    for (std::size_t i = 0; i < rows; ++i) {
      const int from = T.Band[2 * (a + i)], to = T.Band[2 * (a + i) + 1];
      if (from <= to)
        std::memset(T.Trans + (a + i) * K + Count(from), 0,
                    Count(to - from + 1) * sizeof(double));
      weight[i] = 0.0;
      lo[i] = T.K;
      hi[i] = -1;
    }
    for (std::size_t j = 0; j < chunks; ++j) {
      const int *offsets = T.Offsets + j * (P + 1);
      const int *order = T.Order + j * Points_Per_Chunk;
      for (int o = offsets[p]; o < offsets[p + 1]; ++o) {
        const int k = order[o];
        const std::size_t r = Count(T.Next_Cell[k]) - a;
        if (r >= rows) continue;
        const int c = T.Number_Cell[k];
        T.Trans[(a + r) * K + Count(c)] += 1.0;
        weight[r] += 1.0;
        lo[r] = c < lo[r] ? c : lo[r];
        hi[r] = c > hi[r] ? c : hi[r];
      }
    }
    for (std::size_t r = 0; r < rows; ++r) {
      const std::size_t i = a + r;
      double *row = T.Trans + i * K;
      if (weight[r] > 0)
        for (int j = lo[r]; j <= hi[r]; ++j) row[j] /= weight[r];
      const std::size_t from = finite ? Count(lo[r]) : 0, to = finite ? Count(hi[r] + 1) : K;
      double s = 0.0;
      for (std::size_t j = from; j < to; ++j) s += row[j] * next[j];
      // A payoff that is not pure was evaluated before, on one thread.
      const double v = T.Pure_Option != nullptr
                           ? T.Pure_Option(T.Grid_Prices(static_cast<int>(i), t))
                           : price[i];
      if (T.Grid_Payoff != nullptr) T.Grid_Payoff[Count(t) * K + i] = v;
      price[i] = Max(v, T.Disc * s);
      if (T.Continuation != nullptr) T.Continuation[Count(t) * K + i] = T.Disc * s;
      T.Weights[i] = weight[r];
      T.Band[2 * i] = lo[r];
      T.Band[2 * i + 1] = hi[r];
    }
  }
}

}  // namespace

void Step_Back(Tree &T, int t) {
  if (T.Band == nullptr || !Listed_Cells(T, t)) {
    Compute_Transition(T, t);
    Backward_Step(T, t);
    Whole_Bands(T);
    return;
  }
  const std::size_t K = Count(T.K);
  double *price = T.Price + Count(t) * K;
  // A payoff that is not pure is evaluated in the cells' order, as the
  // backward step does.
  if (T.Pure_Option == nullptr)
    for (std::size_t i = 0; i < K; ++i) price[i] = T.Option(T.Grid_Prices(static_cast<int>(i), t));
  const double *next = T.Price + Count(t + 1) * K;
  bool finite = true;
  for (std::size_t j = 0; j < K; ++j) finite = finite && std::isfinite(next[j]);
  const std::size_t pieces = T.Row_Pieces;
  Parallel_For(pieces, 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t p = b; p < e; ++p)
      Rows_Back(T, t, p, First(int(p), int(pieces), K), First(int(p) + 1, int(pieces), K),
                finite);
  });
  // The cells just found are those of the date above for the next step.
  std::swap(T.Number_Cell, T.Next_Cell);
}

double Grid_Estimate(const Tree &T) {
  const double *price = T.Price + Count(T.K);
  double s = 0.0;
  for (int i = 0; i < T.K; ++i) s += price[i] * T.Weights[i];
  return Max(T.Option(T.Spot), T.Disc * s / T.M);
}

// The path is valued at the grid point of its cell: it stops where the
// payoff there is not below the cell's value (ties exercise), at the latest
// at maturity.
double Forward_Path_Value(const Tree &T) {
  for (int k = 0; k < T.d; ++k) T.Aux_B[k] = 0.0;
  int t = 0;
  double v;
  do {
    ++t;
    for (int k = 0; k < T.d; ++k) T.Aux_B[k] += T.Sqrt_h * Gauss();
    const int c = Cell_Of(T, T.Aux_B, t, T.Aux_BN);
    v = T.Grid_Payoff != nullptr ? T.Grid_Payoff[Count(t) * Count(T.K) + Count(c)]
                                 : T.Option(T.Grid_Prices(c, t));
    if (t >= T.L - 1 || !(v < T.Price[static_cast<std::size_t>(t) * Count(T.K) +
                                       static_cast<std::size_t>(c)]))
      break;
  } while (true);
  return Discount(static_cast<double>(t) * T.h, T.Rate) * v;
}

namespace {

// Forward_Path_Value of the path whose draws start at g, on any thread:
// its number of dates, its value in `value`; x, scale and search: d doubles
// of the thread's own.
int Drawn_Path(const Tree &T, const double *g, double *x, double *scale, double *search,
               double &value) {
  const std::size_t K = Count(T.K);
  for (int k = 0; k < T.d; ++k) x[k] = 0.0;
  for (int t = 1;; ++t, g += T.d) {
    for (int k = 0; k < T.d; ++k) x[k] += T.Sqrt_h * g[k];
    const std::size_t at = Count(t) * K + Count(Cell_Of(T, x, t, scale, search));
    const double v = T.Grid_Payoff[at];
    if (t >= T.L - 1 || !(v < T.Price[at])) {
      value = Discount(static_cast<double>(t) * T.h, T.Rate) * v;
      return t;
    }
  }
}

// Path_Estimate's sum with the paths looked ahead on the threads; false,
// with nothing drawn, when they cannot be.
bool Looked_Ahead_Sum(const Tree &T, double &sum) {
  if (T.Ahead_Steps == 0 || T.Grid_Payoff == nullptr || T.d > Max_Reentrant_Dimension ||
      T.L < 2)
    return false;
  const std::size_t span = Count(T.L - 1);
  return Chain_Sum({T.Ahead_Steps, T.Ahead_Draws, T.Ahead_Length, T.Ahead_Value}, Count(T.M),
                   span, Count(T.d), Steps_Per_Piece * span,
                   [&T](const double *g, double &value) {
                     double x[Max_Reentrant_Dimension], scale[Max_Reentrant_Dimension],
                         search[Max_Reentrant_Dimension];
                     return Drawn_Path(T, g, x, scale, search, value);
                   },
                   sum);
}

}  // namespace

double Path_Estimate(const Tree &T) {
  double s = 0.0;
  if (Looked_Ahead_Sum(T, s)) return s / T.M;
  for (int p = 0; p < T.M; ++p) s += Forward_Path_Value(T);
  return s / T.M;
}

void testing::Limit_Steps_Ahead(std::size_t steps) { Test_Steps_Ahead = steps; }

void Price_Tree(const Tree &Tree_Of_Request, double *BPrice, double *FPrice) {
  Tree T = Tree_Of_Request;  // the steps trade the cell arrays
  Sweep_Start(T.Brownian_Bridge, nullptr, T.Spot, T.Maturity, T.M, T.d, false);
  Maturity_Values(T);
  Initial_Cells(T);
  for (int t = T.L - 2; t >= 1; --t) {
    Sweep_Step(T.Brownian_Bridge, nullptr, T.Spot, t, T.h, T.M, T.d, false);
    Step_Back(T, t);
  }
  const double grid = Grid_Estimate(T);
  *BPrice = grid;
  *FPrice = grid == T.Option(T.Spot) ? grid : Path_Estimate(T);
  // Trans left with zeros only, so that the next pricing need not clear
  // the whole of it.
  if (T.Band != nullptr) {
    const std::size_t K = Count(T.K);
    Parallel_For(K, 64, [&T, K](std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i) {
        const int lo = T.Band[2 * i], hi = T.Band[2 * i + 1];
        if (lo <= hi)
          std::memset(T.Trans + i * K + Count(lo), 0, Count(hi - lo + 1) * sizeof(double));
      }
    });
    *T.Zero_Trans = T.K;
  }
}

Grid_Policy *Grid_Policy::Make(const Tree &T, const double *Points, std::size_t Count_Points,
                               const double *Scale, const double *Up, const double *Do) {
  auto *p = new (std::nothrow) Grid_Policy;
  if (p == nullptr) return nullptr;
  char quiet[VUDEVIVA_LENGTH_MAX] = "";
  const std::size_t bounds = Elements(T.d, T.K);
  bool ok = Reserve(quiet, p->Points, Count_Points, "") &&
            Reserve(quiet, p->Value, Elements(T.L, T.K), "");
  if (ok && Scale != nullptr) ok = Reserve(quiet, p->Scale, Elements(T.L), "");
  if (ok && Up != nullptr)
    ok = Reserve(quiet, p->Up, bounds, "") && Reserve(quiet, p->Do, bounds, "");
  if (!ok) {
    delete p;
    return nullptr;
  }
  for (std::size_t i = 0; i < Count_Points; ++i) p->Points[i] = Points[i];
  for (std::size_t i = 0; i < p->Value.size; ++i) p->Value[i] = 0.0;
  if (Scale != nullptr)
    for (int t = 1; t < T.L; ++t) p->Scale[Count(t)] = Scale[t];
  if (Up != nullptr)
    for (std::size_t i = 0; i < bounds; ++i) {
      p->Up[i] = Up[i];
      p->Do[i] = Do[i];
    }
  p->K = T.K;
  p->L = T.L;
  p->d = T.d;
  p->Per_Date = Scale == nullptr;
  // Without room for the index the searches go the long way.
  if (p->Per_Date) {
    if (p->Index.Reserve(T.L, T.K, T.d, T.d == 1)) p->Index.Build(1, T.L, p->Points.data, T.Stride());
  } else if (p->Index.Reserve(1, T.K, T.d, T.d == 1)) {
    p->Index.Build(0, Cells{p->Points.data, Count(T.d), T.K, T.d});
  }
  return p;
}

Grid_Policy::~Grid_Policy() {
  Release(Points);
  Release(Scale);
  Release(Up);
  Release(Do);
  Release(Value);
  Index.Release();
}

double Grid_Policy::Continuation(int t, const double *, const double *w, double) const {
  if (t < 1 || t + 1 >= L || d > Max_Reentrant_Dimension) return 0.0;
  double scaled[Max_Reentrant_Dimension], scratch[Max_Reentrant_Dimension];
  const double *x = w;
  if (!Per_Date) {
    for (int k = 0; k < d; ++k) scaled[k] = Scale[Count(t)] * w[k];
    x = scaled;
  }
  const Cells cells = Per_Date ? Date_Cells(Points.data, t, K, Count(L) * Count(d), d)
                               : Cells{Points.data, Count(d), K, d};
  const int date = Per_Date ? t : 0;
  const int c = d == 1  ? Indexed_Nearest_D1(Index, date, x, cells, 0)
                : Up    ? Indexed_Pruned_Nearest(Index, date, x, cells, Up.data, Do.data, scratch, 0)
                        : Indexed_Nearest(Index, date, x, cells, 0);
  return Value[static_cast<std::size_t>(t) * Count(K) + Count(c)];
}

}  // namespace vudeviva::mesh
