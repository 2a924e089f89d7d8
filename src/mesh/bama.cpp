// Barraquand-Martineau: the state of each date is summed up by its payoff.
// The payoff values of each date are cut into K cells whose bounds come from
// sorted payoffs of batches of K simulated states; forward paths estimate
// the cell populations, their mean payoffs and the transitions between the
// cells of consecutive dates, and the price follows by dynamic programming
// on that chain.
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "base/memory.hpp"
#include "base/message.hpp"
#include "base/threads.hpp"
#include "frame/frame.hpp"
#include "frame/policy.hpp"
#include "mesh/cells.hpp"
#include "model/black.hpp"
#include "numerics/random.hpp"
#include "numerics/sort.hpp"
#include "payoff/payoff.hpp"
#include "vudeviva.h"

using namespace vudeviva;
using namespace vudeviva::frame;
using vudeviva::mesh::Ordered_Cell;

namespace {

Array<double> Mesh;        // bound l (0 ... K) of date t at t*(K+1) + l
Array<double> Path;        // one forward path, date t at t*d
Array<int> Weights;        // population of cell i of date t at t*K + i
Array<double> Mean_Cell;   // sum of the payoffs found in that cell
Array<double> Price;       // value of that cell
Array<double> Transition;  // paths from cell i of date t to cell j of date t+1 at (t*K+i)*K + j
Array<double> PathAux;     // K states: current prices at 2*d*l, next ones at 2*d*l + d
Array<double> PathAuxPO;   // payoffs of the K states in entries 1 ... K
// By date (Init_Bounds): whether its bounds are in order, and then the
// hints of its cell search, `lo`, `scale` and `at_lo` at 3t, the counts at
// t*B for B = Hint_Buckets(K).
Array<unsigned char> Sorted;
Array<double> Hint_Range;
Array<unsigned> Hint_Below;
int Hinted_Cells = 0;  // the K they were made for
PayoffFunction Option = nullptr;

// The forward paths of the cell statistics a block at a time: their normal
// draws, prices, payoffs and cells; kept with the module's arrays.
Array<double> Block_Draws, Block_Prices, Block_Payoffs;
Array<int> Block_Cells;
// Batches of the cell bounds with their states advanced on the threads:
// the draws state by state, the states' paths, each batch's payoffs of
// each date in entries 1 ... K of a row of K+1.
Array<double> Batch_Draws, Batch_Paths, Batch_Payoffs;

// A block: about this many draws (fewer runs of the threads for the same
// work), between these many paths.
constexpr std::size_t Draws_Per_Block = std::size_t(1) << 18;
constexpr std::size_t Least_Paths_Per_Block = 2048, Most_Paths_Per_Block = 16384;
// What a test asks for instead (mesh::testing::BaMa_Pieces), 0 for none.
std::size_t Test_Block_Paths = 0, Test_Group_Batches = 0;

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

// The cell of value v among the bounds of date t.
inline int Date_Cell(int t, double v, int K) {
  const std::size_t date = Count(t);
  if (K != Hinted_Cells || date >= Sorted.size || Sorted[date] == 0)
    return mesh::Bisect_Cell(Bounds(t, K), v, K);
  mesh::Cell_Hints hints;
  hints.lo = Hint_Range[3 * date];
  hints.scale = Hint_Range[3 * date + 1];
  hints.at_lo = int(Hint_Range[3 * date + 2]);
  hints.buckets = mesh::Hint_Buckets(K);
  hints.below = Hint_Below.data + date * hints.buckets;
  return mesh::Hinted_Cell(Bounds(t, K), &hints, v, K);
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

// Add_Batch for batches `first` ... Number_Batches-1, their states advanced
// on the threads, as many batches at a time as Most_Batch_Draws allows: the
// group's draws in their order, each state's path and payoffs on any
// thread, then each batch's payoffs date after date sorted and added as
// Add_Batch does; on a failed sort the generator is left where Add_Batch
// leaves it. `first` is where the batches on the threads stop: none when
// they cannot be shared out (a payoff that must be evaluated in order, or
// no room), the batches left to Add_Batch.
constexpr std::size_t Most_Batch_Draws = std::size_t(1) << 18;
bool Shared_Batches(char *Error, int K, int Number_Batches, int d, int L, const double *x0,
                    double h, double sqrt_h, int &first) {
  const PayoffFunction concurrent = Concurrent_Payoff(Option);
  if (concurrent == nullptr || d > Max_Reentrant_Dimension || L < 2 || Thread_Count() < 2)
    return true;
  const std::size_t n = Count(d), k = Count(K), steps = Count(L - 1), dates = Count(L);
  // Draws of one batch; a group of batches drawn at once.
  const std::size_t each = Product(Product(k, steps), n);
  std::size_t group = each > 0 ? Most_Batch_Draws / each : 1;
  if (group < 1) group = 1;
  if (Test_Group_Batches != 0) group = Test_Group_Batches;
  if (group > Count(Number_Batches)) group = Count(Number_Batches);
  char unused[VUDEVIVA_LENGTH_MAX] = "";
  if (!Reserve(unused, Batch_Draws, Product(group, each), "") ||
      !Reserve(unused, Batch_Paths, Product(Product(group * k, dates), n), "") ||
      !Reserve(unused, Batch_Payoffs, Product(group * steps, k + 1), "")) {
    Release(Batch_Draws);
    Release(Batch_Paths);
    Release(Batch_Payoffs);
    return true;
  }
  while (first < Number_Batches) {
    const std::size_t batches =
        Count(Number_Batches - first) < group ? Count(Number_Batches - first) : group;
    Generator_Snapshot snapshot;
    Save_Generators(snapshot);
    // Draw m of batch m / each is, within it, coordinate m % d of state
    // (m / d) % K at date m / (K d) + 1.
    double *g = Batch_Draws.data;
    Gauss_Blocks(batches * each, [=](std::size_t from, std::size_t count, const double *v) {
      for (std::size_t j = 0; j < count; ++j) {
        const std::size_t m = from + j, b = m / each, r = m % each;
        const std::size_t step = r / (k * n), l = (r / n) % k;
        g[((b * k + l) * steps + step) * n + r % n] = v[j];
      }
    });
    // State s is state s % K of batch s / K.
    Parallel_For(batches * k, 16, [&](std::size_t s0, std::size_t s1) {
      for (std::size_t s = s0; s < s1; ++s) {
        double *path = Batch_Paths.data + s * dates * n;
        Forward_Path_Drawn(path, x0, L, d, h, sqrt_h, g + s * steps * n);
        const std::size_t b = s / k, l = s % k;
        for (std::size_t t = 1; t < dates; ++t)
          Batch_Payoffs[(b * steps + t - 1) * (k + 1) + l + 1] = concurrent(path + t * n);
      }
    });
    // Each batch's payoffs of each date sorted on any thread, the first sort
    // that fails (in the order of Add_Batch's) noted.
    std::atomic<std::size_t> failed{SIZE_MAX};
    Parallel_For(batches * steps, 4, [&](std::size_t r0, std::size_t r1) {
      for (std::size_t r = r0; r < r1; ++r) {
        if (Sort_Values(k, Batch_Payoffs.data + r * (k + 1))) continue;
        std::size_t was = failed.load(std::memory_order_relaxed);
        while (r < was && !failed.compare_exchange_weak(was, r, std::memory_order_relaxed)) {
        }
      }
    });
    for (std::size_t b = 0; b < batches; ++b)
      for (int t = 1; t < L; ++t) {
        double *po = Batch_Payoffs.data + (b * steps + Count(t - 1)) * (k + 1);
        if (b * steps + Count(t - 1) == failed.load(std::memory_order_relaxed)) {
          Append(Error, Sort_Error);
          // Add_Batch has drawn the batches before and dates 1 ... t of this one.
          Restore_Generators(snapshot);
          Gauss_Blocks(b * each + Count(t) * k * n,
                       [](std::size_t, std::size_t, const double *) {});
          return false;
        }
        double *m = Bounds(t, K);
        for (std::size_t l = 1; l <= k; ++l) m[l] += po[l];
      }
    first += int(batches);
  }
  return true;
}

// One forward path from x0 counted into the cell statistics.
void Count_Path(int d, int L, int K, const double *x0, double h, double sqrt_h) {
  const std::size_t n = Count(d), k = Count(K);
  ForwardPath(Path.data, x0, 0, L, d, h, sqrt_h);
  double v = Option(Path.data);
  int c = Date_Cell(0, v, K);
  for (int t = 0; t + 1 < L; ++t) {
    const double next_v = Option(Path.data + static_cast<std::size_t>(t + 1) * n);
    const int next_c = Date_Cell(t + 1, next_v, K);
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
  const std::size_t i = Cell_Index(L - 1, Date_Cell(L - 1, last_v, K), K);
  Weights[i] += 1;
  Mean_Cell[i] += last_v;
}

// The statistics of Count_Path for every path, the paths shared out among
// the threads a block at a time: each block's normal draws in the order of
// the paths, then each path's prices (and payoffs and cells, when the payoff
// allows it) on any thread (a payoff that must be evaluated in order then
// on the caller's thread, path after path, as Count_Path does), then the
// statistics of each date, path after path in their order (the sums of
// payoffs in each cell keep their order). A date's statistics touch that
// date's cells alone: one thread a date, while the other threads go on with
// the paths of the next block. False, with nothing done, when the paths
// cannot be shared out.
bool Shared_Paths(int d, int L, int Number_Paths, int K, const double *x0, double h,
                  double sqrt_h) {
  if (d > Max_Reentrant_Dimension || L < 1 || Number_Paths <= 0) return false;
  const std::size_t n = Count(d), dates = Count(L), k = Count(K), paths = Count(Number_Paths);
  const std::size_t draws = n * (dates - 1);
  std::size_t block = draws > 0 ? Draws_Per_Block / draws : Most_Paths_Per_Block;
  if (block < Least_Paths_Per_Block) block = Least_Paths_Per_Block;
  if (block > Most_Paths_Per_Block) block = Most_Paths_Per_Block;
  if (Test_Block_Paths != 0) block = Test_Block_Paths;
  if (block > paths) block = paths;
  // The payoffs and cells of a block by date: row t (0 ... L-1) holds date
  // t of every path, row L the last date's payoff evaluated once more. Two
  // blocks' worth: one counted while the next is computed.
  const std::size_t rows = dates + 1, half = Product(block, rows), span = dates * n;
  const PayoffFunction concurrent = Concurrent_Payoff(Option);
  // A payoff evaluated on any thread takes each piece's prices on the
  // stack, `group` paths at a time: the block's prices never go through
  // memory. Others take them from the block's prices, path after path.
  constexpr std::size_t Scratch = 4096;
  const std::size_t group = concurrent != nullptr && span <= Scratch ? Scratch / span : 0;
  char unused[VUDEVIVA_LENGTH_MAX] = "";
  if (!Reserve(unused, Block_Draws, Product(block, draws), "") ||
      (group == 0 && !Reserve(unused, Block_Prices, Product(block, span), "")) ||
      !Reserve(unused, Block_Payoffs, Product(half, 2), "") ||
      !Reserve(unused, Block_Cells, Product(half, 2), ""))
    return false;
  // Path p's payoffs and cells of every date, from its prices x.
  auto value = [&](const double *x, std::size_t p, double *v, int *c, PayoffFunction payoff) {
    for (std::size_t t = 0; t < dates; ++t) v[t * block + p] = payoff(x + t * n);
    v[dates * block + p] = concurrent != nullptr ? v[(dates - 1) * block + p]
                                                 : payoff(x + (dates - 1) * n);
    for (std::size_t t = 0; t <= dates; ++t) {
      const int date = int(t < dates ? t : dates - 1);
      c[t * block + p] = Date_Cell(date, v[t * block + p], K);
    }
  };
  // Date t's statistics of the `count` paths of a block.
  auto statistics = [&](std::size_t t, const double *v, const int *c, std::size_t count) {
    if (t + 1 == dates) {
      const double *last_v = v + dates * block;
      const int *last_c = c + dates * block;
      for (std::size_t p = 0; p < count; ++p) {
        const std::size_t i = Cell_Index(L - 1, last_c[p], K);
        Weights[i] += 1;
        Mean_Cell[i] += last_v[p];
      }
      return;
    }
    const double *now_v = v + t * block;
    const int *now_c = c + t * block, *next_c = c + (t + 1) * block;
    for (std::size_t p = 0; p < count; ++p) {
      const std::size_t i = Cell_Index(int(t), now_c[p], K);
      Weights[i] += 1;
      Transition[i * k + Count(next_c[p])] += 1.0;
      Mean_Cell[i] += now_v[p];
    }
  };
  const std::size_t chunk = Grain(64), blocks = (paths + block - 1) / block;
  const double *counted_v = nullptr;
  const int *counted_c = nullptr;
  std::size_t counted = 0;  // paths of the block whose statistics are due
  for (std::size_t b = 0; b <= blocks; ++b) {
    const std::size_t p0 = b * block;
    const std::size_t count = b == blocks ? 0 : paths - p0 < block ? paths - p0 : block;
    double *v = Block_Payoffs.data + (b % 2) * half;
    int *c = Block_Cells.data + (b % 2) * half;
    double *g = Block_Draws.data;
    if (count > 0)
      Gauss_Blocks(count * draws, [g](std::size_t first, std::size_t m, const double *z) {
        std::memcpy(g + first, z, m * sizeof(double));
      });
    // Items: the dates of the block before (the longer ones, first), then
    // pieces of this block's paths.
    const std::size_t due = counted > 0 ? dates : 0;
    Parallel_For(due + (count + chunk - 1) / chunk, 1, [&](std::size_t i0, std::size_t i1) {
      for (std::size_t i = i0; i < i1; ++i) {
        if (i < due) {
          statistics(i, counted_v, counted_c, counted);
          continue;
        }
        const std::size_t q0 = (i - due) * chunk, q1 = q0 + chunk < count ? q0 + chunk : count;
        if (group == 0) {
          Forward_Paths_Drawn(Block_Prices.data + q0 * span, x0, L, d, h, sqrt_h, g + q0 * draws,
                              q1 - q0);
          if (concurrent != nullptr)
            for (std::size_t p = q0; p < q1; ++p)
              value(Block_Prices.data + p * span, p, v, c, concurrent);
          continue;
        }
        double x[Scratch];
        for (std::size_t p = q0; p < q1; p += group) {
          const std::size_t m = q1 - p < group ? q1 - p : group;
          Forward_Paths_Drawn(x, x0, L, d, h, sqrt_h, g + p * draws, m);
          for (std::size_t j = 0; j < m; ++j) value(x + j * span, p + j, v, c, concurrent);
        }
      }
    });
    if (concurrent == nullptr)
      for (std::size_t p = 0; p < count; ++p)
        value(Block_Prices.data + p * span, p, v, c, Option);
    counted_v = v;
    counted_c = c;
    counted = count;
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
  return Price[Cell_Index(0, Date_Cell(0, Option(x0), K), K)];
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
        !Reserve(quiet, p->Value, Product(l, k), "") || !Reserve(quiet, p->Ordered, l, "")) {
      delete p;
      return nullptr;
    }
    p->K = K;
    p->L = L;
    for (std::size_t i = 0; i < p->Bound.size && i < Mesh.size; ++i) p->Bound[i] = Mesh[i];
    for (std::size_t t = 0; t < l; ++t)
      p->Ordered[t] = mesh::In_Order(p->Bound.data + t * (k + 1), K) ? 1 : 0;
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
    Release(Ordered);
  }
  double Continuation(int k, const double *, const double *, double p) const override {
    if (k < 0 || k + 1 >= L) return 0.0;
    const double *m = Bound.data + static_cast<std::size_t>(k) * (Count(K) + 1);
    return Value[Cell_Index(k, Ordered_Cell(m, Ordered[std::size_t(k)] != 0, p, K), K)];
  }

 private:
  Cells_Policy() = default;
  int K = 0, L = 0;
  Array<double> Bound, Value;
  Array<unsigned char> Ordered;  // by date: its bounds are in order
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
// The states of the batches are advanced on the threads when `shared` (and
// the payoff and memory allow it).
void Init_Bounds(char *Error, int K, int Number_Batches, int d, int L, const double *Spot,
                 double h, double Sqrt_h, bool shared) {
  if (!Ready(K, d, L)) return;
  const std::size_t k = Count(K);
  for (std::size_t t = 0; t < Sorted.size; ++t) Sorted[t] = 0;
  Hinted_Cells = K;
  std::memset(Mesh.data, 0, Sizes(K, d, L).mesh * sizeof(double));
  int first = 0;
  if (shared && !Shared_Batches(Error, K, Number_Batches, d, L, Spot, h, Sqrt_h, first)) return;
  for (int b = first; b < Number_Batches; ++b)
    if (!Add_Batch(Error, K, d, L, Spot, h, Sqrt_h)) return;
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
  const std::size_t buckets = mesh::Hint_Buckets(K);
  if (Sorted.size < Count(L) || Hint_Range.size < 3 * Count(L) ||
      Hint_Below.size < Product(Count(L), buckets))
    return;
  for (std::size_t t = 0; t < Count(L); ++t) {
    const double *b = Bounds(int(t), K);
    if (!mesh::In_Order(b, K)) continue;
    const mesh::Cell_Hints h = mesh::Make_Hints(b, K, Hint_Below.data + t * buckets);
    Hint_Range[3 * t] = h.lo;
    Hint_Range[3 * t + 1] = h.scale;
    Hint_Range[3 * t + 2] = h.at_lo;
    Sorted[t] = 1;
  }
}

}  // namespace

void vudeviva::mesh::testing::BaMa_Pieces(std::size_t paths, std::size_t batches) {
  Test_Block_Paths = paths;
  Test_Group_Batches = batches;
}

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
  if (!Reserve(Error, PathAuxPO, s.payoffs, "(PathAuxPO,BaMa_Allocation)")) return;
  // Without it the cells are found by the bisection alone: no text.
  char quiet[VUDEVIVA_LENGTH_MAX] = "";
  if (!Reserve(quiet, Sorted, Count(L), "") || !Reserve(quiet, Hint_Range, 3 * Count(L), "") ||
      !Reserve(quiet, Hint_Below, Product(Count(L), mesh::Hint_Buckets(K)), "")) {
    Release(Sorted);
    Release(Hint_Range);
    Release(Hint_Below);
  }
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
  Release(Sorted);
  Release(Hint_Range);
  Release(Hint_Below);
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
  return Date_Cell(t, Value, K);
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
