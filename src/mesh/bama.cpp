// Barraquand-Martineau: the state of each date is summed up by its payoff.
// The payoff values of each date are cut into K cells whose bounds come from
// sorted payoffs of batches of K simulated states; forward paths estimate
// the cell populations, their mean payoffs and the transitions between the
// cells of consecutive dates, and the price follows by dynamic programming
// on that chain.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "base/memory.hpp"
#include "base/message.hpp"
#include "base/threads.hpp"
#include "frame/frame.hpp"
#include "frame/policy.hpp"
#include "model/black.hpp"
#include "numerics/random.hpp"
#include "payoff/payoff.hpp"
#include "vudeviva.h"

using namespace vudeviva;
using namespace vudeviva::frame;

namespace {

Array<double> Mesh;        // bound l (0 ... K) of date t at t*(K+1) + l
Array<double> Path;        // one forward path, date t at t*d
Array<int> Weights;        // population of cell i of date t at t*K + i
Array<double> Mean_Cell;   // sum of the payoffs found in that cell
Array<double> Price;       // value of that cell
Array<double> Transition;  // paths from cell i of date t to cell j of date t+1 at (t*K+i)*K + j
Array<double> PathAux;     // K states: current prices at 2*d*l, next ones at 2*d*l + d
Array<double> PathAuxPO;   // payoffs of the K states in entries 1 ... K
PayoffFunction Option = nullptr;

// The forward paths of the cell statistics a block at a time: their normal
// draws, prices, payoffs and cells; kept with the module's arrays.
Array<double> Block_Draws, Block_Prices, Block_Payoffs;
Array<int> Block_Cells;
// One batch of the cell bounds with its states advanced on the threads: the
// batch's draws state by state, the states' paths, each date's payoffs in
// entries 1 ... K of a row of K+1.
Array<double> Batch_Draws, Batch_Paths, Batch_Payoffs;

// A block: about this many draws (fewer runs of the threads for the same
// work), between these many paths.
constexpr std::size_t Draws_Per_Block = std::size_t(1) << 18;
constexpr std::size_t Least_Paths_Per_Block = 2048, Most_Paths_Per_Block = 16384;

// Element counts of the arrays for K cells, d assets and L dates.
struct Sizes {
  std::size_t mesh, path, cells, transition, aux, payoffs;
  Sizes(int K, int d, int L) {
    const std::size_t k = Count(K), n = Count(d), l = Count(L);
    mesh = Product(l, k + 1);
    path = Product(l, n);
    cells = Product(l, k);
    transition = Product(Product(l > 0 ? l - 1 : 0, k), k);
    aux = Product(Product(2, n), k);
    payoffs = k + 1;
  }
};

// The steps read the arrays with the strides of K, d and L: they run only
// on arrays allocated for at least that much, with a payoff selected.
bool Ready(int K, int d, int L) {
  if (K < 1 || d < 1 || L < 1 || Option == nullptr) return false;
  const Sizes s(K, d, L);
  return Mesh && Mesh.size >= s.mesh && Path && Path.size >= s.path && Weights &&
         Weights.size >= s.cells && Mean_Cell && Mean_Cell.size >= s.cells && Price &&
         Price.size >= s.cells && Transition && Transition.size >= s.transition && PathAux &&
         PathAux.size >= s.aux && PathAuxPO && PathAuxPO.size >= s.payoffs;
}

inline std::size_t Cell_Index(int t, int i, int K) {
  return static_cast<std::size_t>(t) * Count(K) + Count(i);
}

double *Bounds(int t, int K) { return Mesh.data + static_cast<std::size_t>(t) * (Count(K) + 1); }

// Bisection on the K+1 bounds m of one date: the first midpoint visited whose
// cell holds the value, bounds included. A value below bound 0 (which is 0.0)
// or not a number goes to cell 0. Any other value up to the largest double
// is bracketed, whatever the order of the bounds; the search also ends where
// it stops narrowing, which sends an infinite value to cell K-1 and keeps
// bounds that are not numbers (from such payoffs) from looping forever.
int Cell(const double *m, double v, int K) {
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

// The cell bounds of the dates 1 ... L-1 from one batch of K states
// advanced together: their sorted payoffs are added to the bounds. False
// when the sort failed.
bool Add_Batch(char *Error, int K, int d, int L, const double *x0, double h, double sqrt_h) {
  const std::size_t n = Count(d), k = Count(K);
  double *po = PathAuxPO.data;
  for (std::size_t l = 0; l < k; ++l) std::memcpy(PathAux.data + 2 * n * l, x0, n * sizeof(double));
  for (int t = 1; t < L; ++t) {
    for (std::size_t l = 0; l < k; ++l) {
      double *state = PathAux.data + 2 * n * l;
      BS_Forward_Step(state + n, state, d, h, sqrt_h);
    }
    for (std::size_t l = 1; l <= k; ++l) po[l] = Option(PathAux.data + 2 * n * (l - 1) + n);
    Sort(Error, k, po);
    if (Failed(Error)) return false;
    double *m = Bounds(t, K);
    for (std::size_t l = 1; l <= k; ++l) m[l] += po[l];
    for (std::size_t l = 0; l < k; ++l) {
      double *state = PathAux.data + 2 * n * l;
      std::memcpy(state, state + n, n * sizeof(double));
    }
  }
  return true;
}

// Add_Batch with the states advanced on the threads: the batch's draws in
// their order, each state's path and payoffs on any thread, then each date's
// payoffs sorted and added as Add_Batch does; on a failed sort the generator
// is left where Add_Batch leaves it. False in `shared`, with nothing done,
// when the batch cannot be shared out (a payoff that must be evaluated in
// order, or no room).
bool Shared_Batch(char *Error, int K, int d, int L, const double *x0, double h, double sqrt_h,
                  bool &shared) {
  const PayoffFunction concurrent = Concurrent_Payoff(Option);
  shared = false;
  if (concurrent == nullptr || d > Max_Reentrant_Dimension || L < 2 || Thread_Count() < 2)
    return true;
  const std::size_t n = Count(d), k = Count(K), steps = Count(L - 1), dates = Count(L);
  char unused[VUDEVIVA_LENGTH_MAX] = "";
  if (!Reserve(unused, Batch_Draws, Product(Product(k, steps), n), "") ||
      !Reserve(unused, Batch_Paths, Product(Product(k, dates), n), "") ||
      !Reserve(unused, Batch_Payoffs, Product(steps, k + 1), "")) {
    Release(Batch_Draws);
    Release(Batch_Paths);
    Release(Batch_Payoffs);
    return true;
  }
  shared = true;
  Generator_Snapshot snapshot;
  Save_Generators(snapshot);
  // Draw m is coordinate m % d of state (m / d) % K at date m / (K d) + 1.
  double *g = Batch_Draws.data;
  Gauss_Blocks(k * steps * n, [=](std::size_t first, std::size_t count, const double *v) {
    for (std::size_t j = 0; j < count; ++j) {
      const std::size_t m = first + j, step = m / (k * n), l = (m / n) % k;
      g[(l * steps + step) * n + m % n] = v[j];
    }
  });
  Parallel_For(k, 16, [&](std::size_t b, std::size_t e) {
    for (std::size_t l = b; l < e; ++l) {
      double *path = Batch_Paths.data + l * dates * n;
      Forward_Path_Drawn(path, x0, L, d, h, sqrt_h, g + l * steps * n);
      for (std::size_t t = 1; t < dates; ++t)
        Batch_Payoffs[(t - 1) * (k + 1) + l + 1] = concurrent(path + t * n);
    }
  });
  for (int t = 1; t < L; ++t) {
    double *po = Batch_Payoffs.data + Count(t - 1) * (k + 1);
    Sort(Error, k, po);
    if (Failed(Error)) {
      // Add_Batch has drawn dates 1 ... t.
      Restore_Generators(snapshot);
      Gauss_Blocks(Count(t) * k * n, [](std::size_t, std::size_t, const double *) {});
      return false;
    }
    double *m = Bounds(t, K);
    for (std::size_t l = 1; l <= k; ++l) m[l] += po[l];
  }
  return true;
}

// One forward path from x0 counted into the cell statistics.
void Count_Path(int d, int L, int K, const double *x0, double h, double sqrt_h) {
  const std::size_t n = Count(d), k = Count(K);
  ForwardPath(Path.data, x0, 0, L, d, h, sqrt_h);
  double v = Option(Path.data);
  int c = Cell(Bounds(0, K), v, K);
  for (int t = 0; t + 1 < L; ++t) {
    const double next_v = Option(Path.data + static_cast<std::size_t>(t + 1) * n);
    const int next_c = Cell(Bounds(t + 1, K), next_v, K);
    const std::size_t i = Cell_Index(t, c, K);
    Weights[i] += 1;
    Transition[i * k + Count(next_c)] += 1.0;
    Mean_Cell[i] += v;
    c = next_c;
    v = next_v;
  }
  // The last date from its payoff evaluated once more: a formula keeps
  // values between evaluations, so their sequence is kept whole.
  const double last_v = Option(Path.data + static_cast<std::size_t>(L - 1) * n);
  const std::size_t i = Cell_Index(L - 1, Cell(Bounds(L - 1, K), last_v, K), K);
  Weights[i] += 1;
  Mean_Cell[i] += last_v;
}

// The statistics of Count_Path for every path, the paths shared out among
// the threads a block at a time: each block's normal draws in the order of
// the paths, then each path's prices (and payoffs and cells, when the payoff
// allows it) on any thread (a payoff that must be evaluated in order then
// on the caller's thread, path after path, as Count_Path does), then the
// statistics of each date, path after path in their order (the sums of
// payoffs in each cell keep their order). False, with nothing done, when
// the paths cannot be shared out.
bool Shared_Paths(int d, int L, int Number_Paths, int K, const double *x0, double h,
                  double sqrt_h) {
  if (d > Max_Reentrant_Dimension || L < 1 || Number_Paths <= 0) return false;
  const std::size_t n = Count(d), dates = Count(L), k = Count(K);
  const std::size_t draws = n * (dates - 1);
  std::size_t block = draws > 0 ? Draws_Per_Block / draws : Most_Paths_Per_Block;
  if (block < Least_Paths_Per_Block) block = Least_Paths_Per_Block;
  if (block > Most_Paths_Per_Block) block = Most_Paths_Per_Block;
  if (block > Count(Number_Paths)) block = Count(Number_Paths);
  char unused[VUDEVIVA_LENGTH_MAX] = "";
  if (!Reserve(unused, Block_Draws, Product(block, draws), "") ||
      !Reserve(unused, Block_Prices, Product(Product(block, dates), n), "") ||
      !Reserve(unused, Block_Payoffs, Product(block, dates + 1), "") ||
      !Reserve(unused, Block_Cells, Product(block, dates + 1), ""))
    return false;
  const PayoffFunction concurrent = Concurrent_Payoff(Option);
  // Row p of the payoffs and cells: dates 0 ... L-1, then the last date's
  // payoff evaluated once more.
  const std::size_t row = dates + 1;
  for (std::size_t p0 = 0; p0 < Count(Number_Paths); p0 += block) {
    const std::size_t count = Count(Number_Paths) - p0 < block ? Count(Number_Paths) - p0 : block;
    double *g = Block_Draws.data;
    Gauss_Blocks(count * draws, [g](std::size_t first, std::size_t c, const double *v) {
      std::memcpy(g + first, v, c * sizeof(double));
    });
    auto cells = [&](std::size_t p) {
      for (std::size_t t = 0; t <= dates; ++t) {
        const int date = int(t < dates ? t : dates - 1);
        Block_Cells[p * row + t] = Cell(Bounds(date, K), Block_Payoffs[p * row + t], K);
      }
    };
    Parallel_For(count, 64, [&](std::size_t b, std::size_t e) {
      Forward_Paths_Drawn(Block_Prices.data + b * dates * n, x0, L, d, h, sqrt_h, g + b * draws,
                          e - b);
      for (std::size_t p = b; p < e; ++p) {
        double *x = Block_Prices.data + p * dates * n;
        if (concurrent == nullptr) continue;
        for (std::size_t t = 0; t < dates; ++t) Block_Payoffs[p * row + t] = concurrent(x + t * n);
        Block_Payoffs[p * row + dates] = Block_Payoffs[p * row + dates - 1];
        cells(p);
      }
    });
    if (concurrent == nullptr)
      for (std::size_t p = 0; p < count; ++p) {
        const double *x = Block_Prices.data + p * dates * n;
        for (std::size_t t = 0; t < dates; ++t) Block_Payoffs[p * row + t] = Option(x + t * n);
        Block_Payoffs[p * row + dates] = Option(x + (dates - 1) * n);
        cells(p);
      }
    // Each date's statistics touch that date's cells alone: one thread a
    // date, the paths in their order.
    Parallel_For(dates, 1, [&](std::size_t t0, std::size_t t1) {
      for (std::size_t t = t0; t < t1; ++t)
        for (std::size_t p = 0; p < count; ++p) {
          const double *v = Block_Payoffs.data + p * row;
          const int *c = Block_Cells.data + p * row;
          if (t + 1 == dates) {
            const std::size_t i = Cell_Index(L - 1, c[dates], K);
            Weights[i] += 1;
            Mean_Cell[i] += v[dates];
            continue;
          }
          const std::size_t i = Cell_Index(int(t), c[t], K);
          Weights[i] += 1;
          Transition[i * k + Count(c[t + 1])] += 1.0;
          Mean_Cell[i] += v[t];
        }
    });
  }
  return true;
}

// Dynamic programming on the cells, from maturity back to date 0; the value
// of the date-0 cell of the payoff at x0.
double Backward_Induction(int K, int L, double disc, const double *x0) {
  const std::size_t k = Count(K);
  for (int i = 0; i < K; ++i) {
    const std::size_t c = Cell_Index(L - 1, i, K);
    if (Weights[c] >= 1) Price[c] = Mean_Cell[c] / Weights[c];
  }
  for (int t = L - 2; t >= 0; --t) {
    const double *next = Price.data + Cell_Index(t + 1, 0, K);
    for (int i = 0; i < K; ++i) {
      const std::size_t c = Cell_Index(t, i, K);
      const int n = Weights[c];
      if (n < 1) continue;
      const double *row = Transition.data + c * k;
      double S = 0.0;
      for (std::size_t j = 0; j < k; ++j) S += row[j] * next[j];
      Price[c] = Max(Mean_Cell[c] / n, (S / n) * disc);
    }
  }
  return Price[Cell_Index(0, Cell(Bounds(0, K), Option(x0), K), K)];
}

// The policy of the cells: at date t the continuation value of the cell
// that holds the payoff, the discounted mean of the next date's cell values
// over the paths that left it (0 for a cell no path visited).
class Cells_Policy final : public frame::Policy {
 public:
  static Cells_Policy *Make(int K, int L, double disc) {
    auto *p = new (std::nothrow) Cells_Policy;
    if (p == nullptr) return nullptr;
    char quiet[VUDEVIVA_LENGTH_MAX] = "";
    const std::size_t k = Count(K), l = Count(L);
    if (!Reserve(quiet, p->Bound, Product(l, k + 1), "") ||
        !Reserve(quiet, p->Value, Product(l, k), "")) {
      delete p;
      return nullptr;
    }
    p->K = K;
    p->L = L;
    for (std::size_t i = 0; i < p->Bound.size && i < Mesh.size; ++i) p->Bound[i] = Mesh[i];
    for (int t = 0; t + 1 < L; ++t) {
      const double *next = Price.data + Cell_Index(t + 1, 0, K);
      for (int i = 0; i < K; ++i) {
        const std::size_t c = Cell_Index(t, i, K);
        const int n = Weights[c];
        double S = 0.0;
        if (n >= 1) {
          const double *row = Transition.data + c * k;
          for (std::size_t j = 0; j < k; ++j) S += row[j] * next[j];
        }
        p->Value[c] = n >= 1 ? (S / n) * disc : 0.0;
      }
    }
    return p;
  }
  ~Cells_Policy() override {
    Release(Bound);
    Release(Value);
  }
  double Continuation(int k, const double *, const double *, double p) const override {
    if (k < 0 || k + 1 >= L) return 0.0;
    const double *m = Bound.data + static_cast<std::size_t>(k) * (Count(K) + 1);
    return Value[Cell_Index(k, Cell(m, p, K), K)];
  }

 private:
  Cells_Policy() = default;
  int K = 0, L = 0;
  Array<double> Bound, Value;
};

// What the method requires of its grid and parameters.
void CheckParameterAL(char *Error, int Number_Paths, int Number_Cells, int Number_Batches,
                      int Number_Dates) {
  Check_Dates(Error, Number_Dates);
  if (Number_Cells < 1) Append(Error, "#Error : Number of cells must be >0.");
  if (Number_Batches < 1) Append(Error, "#Error : Number of batches must be >0.");
  // No path gives every cell an empty population and the price 0.
  if (Number_Paths < 0) Append(Error, "#Error : Number of paths must be >0.");
}

void Close() { Close_Method(BaMa_Liberation); }

// Bound l of each date is the batch mean of the l-th smallest of K simulated
// payoffs, then the midpoint with the next one; bound K-1 stays the mean
// order statistic. Date 0 has one populated cell: every path starts at x0.
// The states of each batch are advanced on the threads when `shared` (and
// the payoff and memory allow it).
void Init_Bounds(char *Error, int K, int Number_Batches, int d, int L, const double *Spot,
                 double h, double Sqrt_h, bool shared) {
  if (!Ready(K, d, L)) return;
  const std::size_t k = Count(K);
  std::memset(Mesh.data, 0, Sizes(K, d, L).mesh * sizeof(double));
  for (int b = 1; b <= Number_Batches; ++b) {
    bool done = false;
    if (shared && !Shared_Batch(Error, K, d, L, Spot, h, Sqrt_h, done)) return;
    if (!done && !Add_Batch(Error, K, d, L, Spot, h, Sqrt_h)) return;
  }
  for (int t = 1; t < L; ++t) {
    double *m = Bounds(t, K);
    for (std::size_t l = 1; l <= k; ++l) m[l] /= Number_Batches;
  }
  for (int t = 1; t < L; ++t) {
    double *m = Bounds(t, K);
    m[0] = 0.0;
    m[k] = DBL_MAX;
    for (std::size_t l = 1; l + 2 <= k; ++l) m[l] = (m[l] + m[l + 1]) * 0.5;
  }
  double *m = Bounds(0, K);
  m[k] = DBL_MAX;
  for (std::size_t l = 0; l < k; ++l) m[l] = 0.0;
}

}  // namespace

extern "C" {

// The first array that cannot be had stops the allocation.
void BaMa_Allocation(char *Error, int K, int d, int L) {
  const Sizes s(K, d, L);
  if (!Reserve(Error, Mesh, s.mesh, "(Mesh,BaMa_Allocation)")) return;
  if (!Reserve(Error, Path, s.path, "(Path,BaMa_Allocation)")) return;
  if (!Reserve(Error, Weights, s.cells, "(Weights,BaMa_Allocation)")) return;
  if (!Reserve(Error, Mean_Cell, s.cells, "(Mean_Cell,BaMa_Allocation)")) return;
  if (!Reserve(Error, Price, s.cells, "(Price,BaMa_Allocation)")) return;
  if (!Reserve(Error, Transition, s.transition, "(Transition,BaMa_Allocation)")) return;
  if (!Reserve(Error, PathAux, s.aux, "(PathAux,BaMa_Allocation)")) return;
  Reserve(Error, PathAuxPO, s.payoffs, "(PathAuxPO,BaMa_Allocation)");
}

void BaMa_Liberation(void) {
  Release(Mesh);
  Release(Path);
  Release(Weights);
  Release(Mean_Cell);
  Release(Price);
  Release(Transition);
  Release(PathAux);
  Release(PathAuxPO);
  Release(Block_Draws);
  Release(Block_Prices);
  Release(Block_Payoffs);
  Release(Block_Cells);
  Release(Batch_Draws);
  Release(Batch_Paths);
  Release(Batch_Payoffs);
}

// The bounds on the caller's thread alone.
void InitQ(char *Error, int K, int Number_Batches, int d, int L, const double *Spot, double h,
           double Sqrt_h) {
  Init_Bounds(Error, K, Number_Batches, d, L, Spot, h, Sqrt_h, false);
}

void Init_Cells(int d, int L, int Number_Paths, int K, const double *Spot, double h,
                double Sqrt_h) {
  if (!Ready(K, d, L)) return;
  const Sizes s(K, d, L);
  std::memset(Transition.data, 0, s.transition * sizeof(double));
  std::memset(Mean_Cell.data, 0, s.cells * sizeof(double));
  std::memset(Price.data, 0, s.cells * sizeof(double));
  std::memset(Weights.data, 0, s.cells * sizeof(int));
  if (!Shared_Paths(d, L, Number_Paths, K, Spot, h, Sqrt_h))
    for (int p = 0; p < Number_Paths; ++p) Count_Path(d, L, K, Spot, h, Sqrt_h);
}

int Number_Cell(double Value, int t, int K) {
  if (K < 1 || t < 0 || !Mesh ||
      Product(static_cast<std::size_t>(t) + 1, Count(K) + 1) > Mesh.size)
    return 0;
  return Cell(Bounds(t, K), Value, K);
}

void BaMa(double *BPrice, int Number_Paths, int Number_Cells, int Number_Batches,
          VUDEVIVA_METHOD_TAIL) {
  const Tail q = VUDEVIVA_TAIL;
  const int K = Number_Cells, L = Number_Dates, d = BS_Dimension;
  *BPrice = 0.0;
  Clear(Error);
  if (!Check(q, &Option, Close,
             [&] { CheckParameterAL(Error, Number_Paths, K, Number_Batches, L); }))
    return;

  const double h = q.h(), sqrt_h = std::sqrt(h), disc = q.Disc();
  if (!Set_Up(q, Close, Cholesky_Step(q, d), Model_Step(q),
              [&] { BaMa_Allocation(Error, K, d, L); },
              [&] { Init_Bounds(Error, K, Number_Batches, d, L, Spot, h, sqrt_h, true); }))
    return;

  Init_Cells(d, L, Number_Paths, K, Spot, h, sqrt_h);
  *BPrice = Backward_Induction(K, L, disc, Spot);
  if (Keeping_Policy(q))
    Keep_Policy(Cells_Policy::Make(K, L, disc), *BPrice);

  Finish(q, Close, Success_Mark::None);
}

}  // extern "C"
