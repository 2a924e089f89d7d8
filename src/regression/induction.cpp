#include "regression/induction.hpp"

#include <atomic>
#include <cstring>

#include "base/cpu.hpp"
#include "base/message.hpp"
#include "model/black.hpp"
#include "payoff/payoff.hpp"
#include "regression/policy.hpp"

namespace vudeviva::regression {

void Check_Basis_Coordinates(char *Error, const char *Basis_Name, int d) {
  // Unknown names are the basis selection's to report.
  const int m = Basis_Coordinates(Basis_Name);
  if (d >= 1 && m > d)
    Append_Format(Error,
                  "#Error : Basis %s reads %d coordinates, more than the Black&Scholes "
                  "dimension %d.",
                  Basis_Name, m, d);
}

void Check_Basis_And_Grid(char *Error, const char *Basis_Name, BasisFunction *Basis,
                          int Basis_Dimension, int d, int Number_Dates, int Number_Paths) {
  Name_To_Basis(Error, Basis_Name, Basis, Basis_Dimension);
  Check_Basis_Coordinates(Error, Basis_Name, d);
  frame::Check_Grid(Error, Number_Dates, Number_Paths);
}

Payoff::Payoff(PayoffFunction option) : Option(option), Concurrent(Concurrent_Payoff(option)) {}

// ---------------------------------------------------------------------------
// Workspace
// ---------------------------------------------------------------------------

namespace {

// The reserve of the workspaces that memory cannot give room for every
// path: one request runs at a time, so all methods share it.
constexpr std::size_t Reserve_Rows = 1024;
double Reserve_V[Reserve_Rows * Max_Regressors];
double Reserve_P[Reserve_Rows];
double Reserve_Q[Reserve_Rows];

std::size_t Test_Rows = 0;

}  // namespace

void Workspace::Reserve(int N, int Regressors) {
  D = Regressors > 0 ? Regressors : 0;
  Stride = Row_Stride(D);
  const std::size_t n = Count(N), dd = Stride;
  // Quietly: without room for every path, the reserve does the same work.
  char unused[VUDEVIVA_LENGTH_MAX] = "";
  const bool whole = (Test_Rows == 0 || Test_Rows >= n) && D <= Max_Regressors &&
                     vudeviva::Reserve(unused, V_Array, n * dd, "") &&
                     vudeviva::Reserve(unused, P_Array, n, "") &&
                     vudeviva::Reserve(unused, Q_Array, n, "");
  if (whole) {
    Rows = n;
    V = V_Array.data;
    P = P_Array.data;
    Q = Q_Array.data;
    return;
  }
  Release();
  D = Regressors > 0 ? Regressors : 0;
  Stride = Row_Stride(D);
  Rows = n < Reserve_Rows ? n : Reserve_Rows;
  if (Test_Rows != 0 && Test_Rows < Rows) Rows = Test_Rows;
  V = Reserve_V;
  P = Reserve_P;
  Q = Reserve_Q;
}

void Workspace::Release() {
  vudeviva::Release(V_Array);
  vudeviva::Release(P_Array);
  vudeviva::Release(Q_Array);
  Rows = 0;
  V = P = Q = nullptr;
  D = 0;
  Stride = 0;
}

void testing::Limit_Workspace(std::size_t rows) { Test_Rows = rows; }

// ---------------------------------------------------------------------------
// Normal equations
// ---------------------------------------------------------------------------

void Normal_Clear(double *M, double *R, int D) {
  const std::size_t n = Count(D);
  std::memset(M, 0, n * n * sizeof(double));
  std::memset(R, 0, n * sizeof(double));
}

namespace {

// Four consecutive entries of a row of M (or of R) are summed side by side,
// each in its own lane: lane m of the unit (l, m0) adds v_l*v_m, as the
// entry's own sum does. Lanes below the diagonal or beyond D are summed
// too and never stored.
typedef double Lanes __attribute__((vector_size(4 * sizeof(double))));
constexpr std::size_t Width = 4;

// A block: the units (l, m0) for l = first ... first+count-1 and, when
// with_r, the unit of R at m0 (lane m adds y*v_m). Its units share the four
// regressors v_m0 ... v_m0+3 of each row.
struct Block {
  std::size_t m0, first, count;
  bool with_r;
};
constexpr std::size_t Max_Block = 12;  // units in registers at once
constexpr std::size_t Max_Blocks = 2 * Max_Regressors;

struct Sums {
  double *M, *R;
  const double *V, *Y, *Take;
  std::size_t rows, n, stride;
  Block blocks[Max_Blocks];
  std::size_t count;
  std::size_t groups;
  std::size_t group_first[Max_Blocks + 1];  // group g: blocks group_first[g] ... [g+1]-1
  // The next tile to form, written by the threads: on a cache line of its
  // own.
  alignas(64) std::atomic<std::size_t> next{0};
  char after[64 - sizeof(std::atomic<std::size_t>)];
};
constexpr std::size_t Max_Units = Max_Regressors * (Max_Regressors / Width + 1) + Max_Blocks;

// The lanes of the units of a block over the k rows of a batch, in
// registers: C units of M, and the unit of R when R_Unit.
template <int C, bool R_Unit>
__attribute__((always_inline)) inline void Batch_Rows(Lanes *acc, std::size_t first,
                                                      std::size_t m0, const double *const *v,
                                                      const double *y, int k) {
  constexpr int W = C + (R_Unit ? 1 : 0);
  Lanes a[W > 0 ? W : 1];
  for (int i = 0; i < W; ++i) a[i] = acc[i];
  for (int j = 0; j < k; ++j) {
    const double *row = v[j];
    Lanes x;
    std::memcpy(&x, row + m0, sizeof x);
#pragma GCC unroll 12
    for (int i = 0; i < C; ++i) {
      const double b = row[first + std::size_t(i)];
      const Lanes scale = {b, b, b, b};
      a[i] += scale * x;
    }
    if (R_Unit) {
      const double b = y[j];
      const Lanes scale = {b, b, b, b};
      a[W - 1] += scale * x;
    }
  }
  for (int i = 0; i < W; ++i) acc[i] = a[i];
}

template <bool R_Unit>
__attribute__((always_inline)) inline void Dispatch(int C, Lanes *acc, std::size_t first,
                                                    std::size_t m0, const double *const *v,
                                                    const double *y, int k) {
  switch (C) {
    case 0: return Batch_Rows<0, R_Unit>(acc, first, m0, v, y, k);
    case 1: return Batch_Rows<1, R_Unit>(acc, first, m0, v, y, k);
    case 2: return Batch_Rows<2, R_Unit>(acc, first, m0, v, y, k);
    case 3: return Batch_Rows<3, R_Unit>(acc, first, m0, v, y, k);
    case 4: return Batch_Rows<4, R_Unit>(acc, first, m0, v, y, k);
    case 5: return Batch_Rows<5, R_Unit>(acc, first, m0, v, y, k);
    case 6: return Batch_Rows<6, R_Unit>(acc, first, m0, v, y, k);
    case 7: return Batch_Rows<7, R_Unit>(acc, first, m0, v, y, k);
    case 8: return Batch_Rows<8, R_Unit>(acc, first, m0, v, y, k);
    case 9: return Batch_Rows<9, R_Unit>(acc, first, m0, v, y, k);
    case 10: return Batch_Rows<10, R_Unit>(acc, first, m0, v, y, k);
    case 11: return Batch_Rows<11, R_Unit>(acc, first, m0, v, y, k);
    default: return Batch_Rows<12, R_Unit>(acc, first, m0, v, y, k);
  }
}

// The lanes of the units of blocks [b0, b1) from the entries of M and R
// they hold (those never stored start from 0), or, when Store, back.
template <bool Store>
void Move_Units(const Sums &s, std::size_t b0, std::size_t b1, Lanes *acc) {
  const std::size_t n = s.n;
  double lanes[Width];
  std::size_t at = 0;
  for (std::size_t b = b0; b < b1; ++b) {
    const Block &block = s.blocks[b];
    for (std::size_t u = 0; u <= block.count; ++u, ++at) {
      if (u == block.count && !block.with_r) break;
      const bool r = u == block.count;
      if (Store) std::memcpy(lanes, &acc[at], sizeof lanes);
      for (std::size_t k = 0; k < Width; ++k) {
        const std::size_t m = block.m0 + k, l = block.first + u;
        if (!Store)
          lanes[k] = m >= n ? 0.0 : r ? s.R[m] : m >= l ? s.M[l * n + m] : 0.0;
        else if (m >= n)
          break;
        else if (r)
          s.R[m] = lanes[k];
        else if (m >= l)
          s.M[l * n + m] = lanes[k];
      }
      if (!Store) std::memcpy(&acc[at], lanes, sizeof lanes);
    }
  }
}

// Rows [r0, r1) added to the lanes of blocks [b0, b1), a few rows at a
// time, the rows read once for all of them; the number of rows added.
__attribute__((always_inline)) inline std::size_t Add_Rows_At(const Sums &s, std::size_t b0,
                                                             std::size_t b1, Lanes *acc,
                                                             std::size_t r0, std::size_t r1) {
  std::size_t taken = 0;
  constexpr int Batch = 8;
  for (std::size_t r = r0; r < r1;) {
    const double *v[Batch];
    double y[Batch];
    int k = 0;
    // Without a branch: each row is written in place, kept when taken.
    if (s.Take == nullptr) {
      for (; r < r1 && k < Batch; ++r, ++k) {
        v[k] = s.V + r * s.stride;
        y[k] = s.Y[r];
      }
    } else {
      for (; r < r1 && k < Batch; ++r) {
        v[k] = s.V + r * s.stride;
        y[k] = s.Y[r];
        k += s.Take[r] > 0 ? 1 : 0;
      }
    }
    taken += std::size_t(k);
    Lanes *a = acc;
    for (std::size_t b = b0; b < b1; ++b) {
      const Block &block = s.blocks[b];
      if (block.with_r)
        Dispatch<true>(int(block.count), a, block.first, block.m0, v, y, k);
      else
        Dispatch<false>(int(block.count), a, block.first, block.m0, v, y, k);
      a += block.count + (block.with_r ? 1 : 0);
    }
  }
  return taken;
}

#if defined(VUDEVIVA_VECTOR_VERSIONS)
__attribute__((target("avx2"))) std::size_t Add_Rows_4(const Sums &s, std::size_t b0,
                                                        std::size_t b1, Lanes *acc,
                                                        std::size_t r0, std::size_t r1) {
  return Add_Rows_At(s, b0, b1, acc, r0, r1);
}
#endif
std::size_t Add_Rows_2(const Sums &s, std::size_t b0, std::size_t b1, Lanes *acc, std::size_t r0,
                       std::size_t r1) {
  return Add_Rows_At(s, b0, b1, acc, r0, r1);
}
std::size_t Add_Rows(const Sums &s, std::size_t b0, std::size_t b1, Lanes *acc, std::size_t r0,
                     std::size_t r1) {
#if defined(VUDEVIVA_VECTOR_VERSIONS)
  if (Vector_Width() >= 4) return Add_Rows_4(s, b0, b1, acc, r0, r1);
#endif
  return Add_Rows_2(s, b0, b1, acc, r0, r1);
}

// Rows formed and added at a time.
constexpr std::size_t Tile_Rows = 512;

// At most this many tiles: longer requests get longer tiles.
constexpr std::size_t Max_Tiles = 4096;
// Threads that keep a stage of the sums busy.
constexpr std::size_t Threads_Per_Stage = 6;

// The tiles of a pipelined sum: any thread forms the next tile not yet
// taken, then adds the tiles formed so far to the lanes of each group that
// no other thread is adding to (often its own tile, while its rows are at
// hand). A group's lanes go from tile to tile in path order. A thread left
// with nothing to form takes whatever group is free: a thread the system
// stops holds up at most the tile it forms or the group it adds to.
struct Pipeline {
  Sums sums;
  Row_Former form;
  const void *context;
  std::size_t tile, tiles;
  std::size_t lane_first[Max_Blocks + 1];  // the lanes of group g start at lanes[lane_first[g]]
  // What each group has done, on cache lines of their own.
  struct alignas(64) Group_State {
    std::atomic<std::size_t> added{0};  // tiles added to the group's lanes
    std::atomic<bool> busy{false};      // a thread is adding to them
    std::size_t taken = 0;              // rows added, by its busy thread
  };
  Group_State group[Max_Blocks];
  std::atomic<bool> formed[Max_Tiles];
  alignas(64) Lanes lanes[Max_Units + 2 * Max_Blocks];
};

// Adds to group g's lanes the tiles formed since the last one added, unless
// another thread is at it; whether it added any.
bool Add_Formed(Pipeline &p, std::size_t g) {
  Pipeline::Group_State &group = p.group[g];
  std::size_t t = group.added.load(std::memory_order_acquire);
  if (t >= p.tiles || !p.formed[t].load(std::memory_order_acquire)) return false;
  if (group.busy.exchange(true, std::memory_order_acquire)) return false;
  t = group.added.load(std::memory_order_relaxed);
  const std::size_t from = t;
  const Sums &s = p.sums;
  while (t < p.tiles && p.formed[t].load(std::memory_order_acquire)) {
    const std::size_t r0 = t * p.tile, r1 = r0 + p.tile < s.rows ? r0 + p.tile : s.rows;
    group.taken += Add_Rows(s, s.group_first[g], s.group_first[g + 1], p.lanes + p.lane_first[g],
                            r0, r1);
    group.added.store(++t, std::memory_order_release);
  }
  group.busy.store(false, std::memory_order_release);
  return t > from;
}

void Pipeline_Thread(void *context, int, int) {
  Pipeline &p = *static_cast<Pipeline *>(context);
  Sums &s = p.sums;
  for (;;) {
    const std::size_t t = s.next.fetch_add(1, std::memory_order_relaxed);
    if (t >= p.tiles) break;
    const std::size_t r0 = t * p.tile, r1 = r0 + p.tile < s.rows ? r0 + p.tile : s.rows;
    p.form(p.context, r0, r1);
    p.formed[t].store(true, std::memory_order_release);
    for (std::size_t g = 0; g < s.groups; ++g) Add_Formed(p, g);
  }
  // Every tile is formed or being formed: what is left is to add them.
  for (;;) {
    bool done = true;
    for (std::size_t g = 0; g < s.groups; ++g)
      if (p.group[g].added.load(std::memory_order_acquire) < p.tiles) {
        done = false;
        Add_Formed(p, g);
      }
    if (done) return;
    Spin_Pause();
  }
}

}  // namespace

std::size_t Row_Stride(int D) {
  const std::size_t n = Count(D);
  return (n + Width - 1) / Width * Width;
}

std::size_t Normal_Sums(double *M, double *R, const double *V, const double *Y,
                        const double *Take, std::size_t Rows, int D, Row_Former Form,
                        const void *Context) {
  if (D <= 0 || D > Max_Regressors || Rows == 0) {
    if (Rows > 0) Form(Context, 0, Rows);
    return 0;
  }
  Pipeline p;
  Sums &s = p.sums;
  s.M = M;
  s.R = R;
  s.V = V;
  s.Y = Y;
  s.Take = Take;
  s.rows = Rows;
  s.n = std::size_t(D);
  s.stride = Row_Stride(D);
  s.count = 0;
  p.form = Form;
  p.context = Context;
  p.tile = Grain(Tile_Rows);
  if (Rows / p.tile >= Max_Tiles) p.tile = Rows / Max_Tiles + 1;
  p.tiles = (Rows + p.tile - 1) / p.tile;
  for (std::size_t t = 0; t < p.tiles; ++t) p.formed[t].store(false, std::memory_order_relaxed);
  const std::size_t threads =
      p.tiles < std::size_t(Thread_Count()) ? p.tiles : std::size_t(Thread_Count());
  // The units of each group of four columns: rows l = 0 ... m0+3 of M (those
  // with an entry there) and R, cut into blocks of at most `size` units, as
  // many blocks as stages. A stage streams every row, most of them from
  // another core's cache: one for a few threads, a few for many.
  const std::size_t n = s.n;
  std::size_t units = 0;
  for (std::size_t m0 = 0; m0 < n; m0 += Width)
    units += (M != nullptr ? (m0 + Width < n ? m0 + Width : n) : 0) + 1;
  std::size_t stages = (threads + Threads_Per_Stage - 1) / Threads_Per_Stage;
  std::size_t size = (units + stages - 1) / stages;
  size = size < 4 ? 4 : size > Max_Block ? Max_Block : size;
  for (std::size_t m0 = 0; m0 < n; m0 += Width) {
    const std::size_t rows_of_m = M != nullptr ? (m0 + Width < n ? m0 + Width : n) : 0;
    std::size_t first = 0;
    for (;;) {
      const std::size_t left = rows_of_m - first;
      if (left <= size && left < Max_Block + 1) {  // the last block of the group takes R
        s.blocks[s.count++] = {m0, first, left, true};
        break;
      }
      s.blocks[s.count++] = {m0, first, size, false};
      first += size;
    }
  }
  // Groups of blocks of about the same number of units, each a stage of
  // the pipeline.
  if (stages > s.count) stages = s.count;
  if (stages < 1) stages = 1;
  s.groups = 0;
  std::size_t done = 0, b = 0, lane = 0;
  for (std::size_t g = 0; g < stages && b < s.count; ++g) {
    s.group_first[s.groups] = b;
    p.lane_first[s.groups++] = lane;
    const std::size_t goal = units * (g + 1) / stages;
    std::size_t group_units = 0;
    do {
      group_units += s.blocks[b].count + (s.blocks[b].with_r ? 1 : 0);
      ++b;
    } while (b < s.count && done + group_units < goal);
    done += group_units;
    lane += (group_units + 1) / 2 * 2;  // two lanes to a cache line
  }
  s.group_first[s.groups] = s.count;
  for (std::size_t g = 0; g < s.groups; ++g)
    Move_Units<false>(s, s.group_first[g], s.group_first[g + 1], p.lanes + p.lane_first[g]);
  Run_Threads(int(threads), Pipeline_Thread, &p);
  for (std::size_t g = 0; g < s.groups; ++g)
    Move_Units<true>(s, s.group_first[g], s.group_first[g + 1], p.lanes + p.lane_first[g]);
  return p.group[0].taken;
}

void Normal_Divide(double *M, double *R, int D, double count) {
  for (int l = 0; l < D; ++l) {
    double *row = M + static_cast<std::size_t>(l) * D;
    for (int m = l; m < D; ++m) row[m] /= count;
    R[l] /= count;
  }
}

void Normal_Solve(char *Error, double *M, const double *R, double *c, int D, int k) {
  if (Cholesky(M, D) == 0) {
    Resolution(R, c, M, D);
    return;
  }
  Append_Format(Error, "%s%d", Cholesky_Warning, k);
  for (int l = 0; l < D; ++l) c[l] = 0.0;
}

// ---------------------------------------------------------------------------
// The induction
// ---------------------------------------------------------------------------

void Maturity_Cash_Flows(const Sweep &s, int d, double disc) {
  For_Blocks(s.W, s.N, [&](std::size_t begin, std::size_t end) {
    s.Pay.For_Paths(s.Paths, d, begin, end, s.W.Q, [&](std::size_t i, double p) {
      s.FP[i] = p;
      if (s.FP[i] > 0) s.FP[i] *= disc;
    });
  });
}

double Floored_Mean(const double *Values, int N, PayoffFunction Option, const double *Spot) {
  double sum = 0.0;
  for (int i = 0; i < N; ++i) sum += Values[i];
  return Max(Option(Spot), sum / N);
}

namespace {

// The date rule of Least_Squares_Price.
struct Least_Squares_Rule {
  const Tail &q;
  const Sweep &s;
  double *PathsN;
  const double *Points;  // where the basis is evaluated: PathsN, or the prices
  double *M, *AuxR, *Res;
  Basis_Plan Plan;
  int D;
  int PayOff_Regressor_Start;
  Regression_Policy *Kept;
  bool Payoff_First = false;  // at the date being fitted
  bool Decided_First = false;  // at the date being decided

  bool Fit_Payoffs() const { return true; }
  // Each path's row is formed by one call, which may decide the path first.
  bool Decides_In_Fit() const { return true; }
  // The prices of a tile of paths rebuilt just before their payoffs and
  // regressors, while the bridge's draws are at hand: when nothing reads
  // them before (the whitening, payoffs in path order).
  bool Builds_Paths() const { return PathsN == nullptr && s.Pay.Concurrent != nullptr; }
  // The path's regressor vector as the fit kept it (a path in the money),
  // else formed again with the decision's payoff.
  double Continuation(std::size_t i, std::size_t r, double p) const {
    if (s.W.Whole(s.N) && s.W.P[r] > 0) return Fitted(s.W.Row_Of(r), p, Res, D, Decided_First);
    double v[Max_Regressors];
    Regressors(v, Row(Points, int(i), q.d), p, Plan, D, Decided_First);
    return Fitted(v, p, Res, D, Decided_First);
  }
  void Fit(int k, bool Decide_First);
  void Keep(int k) const {
    if (Kept != nullptr) Kept->Keep(k, Res);
  }
};

void Least_Squares_Rule::Fit(int k, bool Decide_First) {
  const int N = s.N, d = q.d;
  if (PathsN != nullptr) {
    Compute_Inv_Sqrt_BS_Dispersion(static_cast<double>(k) * q.h(), d, q.Spot, q.Rate,
                                   q.Dividend);
    NormalisedPaths(s.Paths, PathsN, N, d);
  }
  Payoff_First = k >= PayOff_Regressor_Start;
  const bool build = Builds_Paths() && Backward_Drift(static_cast<double>(k) * q.h(), d);
  const double disc = q.Disc();
  Normal_Clear(M, AuxR, D);
  long count = 0;
  const Workspace &W = s.W;
  For_Blocks(W, N, [&](std::size_t begin, std::size_t end) {
    s.Pay.In_Order(s.Paths, d, begin, end, W.Q);
    count += long(Normal_Sums(M, AuxR, W.V, s.FP + begin, W.P, end - begin, D,
                              [&](std::size_t b, std::size_t e) {
                                // The rows of date k+1 are still those of
                                // the workspace: decide there first.
                                if (Decide_First)
                                  for (std::size_t r = b; r < e; ++r)
                                    Decide(s, disc, *this, begin + r, r, W.P[r]);
                                if (build)
                                  Backward_Rows(s.Paths, s.Brownian_Bridge, q.Spot, d, begin + b,
                                                begin + e);
                                for (std::size_t r = b; r < e; ++r) {
                                  const std::size_t i = begin + r;
                                  const double p = s.Pay.At(s.Paths, d, i, begin, W.Q);
                                  W.P[r] = p;
                                  if (p > 0)
                                    Regressors(W.Row_Of(r), Row(Points, int(i), d), p, Plan, D,
                                               Payoff_First);
                                }
                              }));
  });
  Decided_First = Payoff_First;
  if (count == 0) {
    Append_Format(q.Error, "%s%d", ZeroInTheMonney_Warning, k);
    for (int l = 0; l < D; ++l) Res[l] = 0.0;
    return;
  }
  if (count < N / 3)
    Append_Format(q.Error, "%s%d (%ld out of %ld)", FewInTheMonney_Warning, k, count,
                  static_cast<long>(N));
  Normal_Divide(M, AuxR, D, static_cast<double>(count));
  Normal_Solve(q.Error, M, AuxR, Res, D, k);
}

}  // namespace

double Least_Squares_Price(const Tail &q, const Sweep &s, double *PathsN, double *M, double *AuxR,
                           double *Res, BasisFunction Basis, int D, int PayOff_Regressor_Start,
                           Regression_Policy *Kept) {
  const double *points = PathsN != nullptr ? PathsN : s.Paths;
  Least_Squares_Rule rule{q, s, PathsN, points, M, AuxR, Res, Make_Basis_Plan(Basis, D),
                          D, PayOff_Regressor_Start, Kept};
  return Backward_Induction(q, s, rule);
}

}  // namespace vudeviva::regression
