// The quantization tree RaQ and QOpt both build on their grids: transition
// frequencies between the cells of consecutive dates from Brownian-bridge
// points, backward dynamic programming on the cells, the grid estimate and
// the path estimate. The methods differ in the grid and in the point a
// search is made on (QOpt's normalised by 1/sqrt(t*h)).
#ifndef VUDEVIVA_MESH_QUANTIZATION_HPP
#define VUDEVIVA_MESH_QUANTIZATION_HPP

#include <cstddef>
#include <cstdint>

#include "base/memory.hpp"
#include "frame/frame.hpp"
#include "frame/policy.hpp"
#include "mesh/nearest.hpp"
#include "vudeviva.h"

namespace vudeviva::mesh {

// a*b*c elements for sizes given as ints; negative counts as 0, and a
// product beyond the address space saturates, so that its allocation fails.
inline std::size_t Elements(int a, int b = 1, int c = 1) {
  const int v[3] = {a, b, c};
  std::size_t r = 1;
  for (int x : v) {
    const std::size_t n = x > 0 ? static_cast<std::size_t>(x) : 0;
    if (__builtin_mul_overflow(r, n, &r)) return SIZE_MAX;
  }
  return r;
}

// The limits of both methods, in this order: dates, cells, paths.
void Check_Quantization(char *Error, int Number_Paths, int Number_Cells, int Number_Dates);

// A method's search routine: the cell of point x at date t among K cells
// whose points are `stride` doubles apart; Scratch: d doubles of its own
// (several threads search at once, each with its scratch).
using Search_Routine = int (*)(const double *x, int t, int K, std::size_t stride, int d,
                               double *Scratch);

// The arrays of the tree; each method keeps its own.
struct Tree_Arrays {
  Array<double> Q;                // K*L*d grid in Brownian coordinates
  Array<double> BSQ;              // the same grid in prices
  Array<double> Brownian_Bridge;  // M*d bridge points at the current date
  Array<int> Number_Cell;         // M: cell of each bridge point at the date above
  Array<double> Trans;            // K*K transition frequencies
  Array<double> Weights;          // K populations
  Array<double> Price;            // L*K cell values
  Array<double> Aux_B;            // d: the forward path; QOpt's scaled bridge point
  Array<int> Next_Cell;           // M: cells of the bridge points found by the threads
  Array<int> Band;                // 2K: by row of Trans, the columns that may not be zero
  Array<int> Order;               // M: the bridge points by piece of rows, chunk by chunk
  Array<int> Offsets;             // by chunk of points: where each piece's points start
  // Trans holds only zeros as rows of this many columns (0: not known).
  int Zero_Trans = 0;
  Array<double> Grid_Payoff;      // L*K payoffs at the grid points
  Array<double> Ahead_Draws;      // the forward paths' draws looked ahead, d per step
  Array<int> Ahead_Length;        // by step: dates of the path that starts there, 0 unknown
  Array<double> Ahead_Value;      // by step: that path's discounted payoff
};

// Allocates the arrays that are not yet, in the order of the struct, each
// failure reported with the array and `Routine`. A failure ends the
// allocation (false), except those of Brownian_Bridge and Number_Cell, after
// which the rest is still tried.
bool Reserve_Tree(char *Error, Tree_Arrays &a, int K, int d, int L, int M, const char *Routine);
void Release_Tree(Tree_Arrays &a);

// A method's Close: its liberation, then End_BS, Cholesky_Liberation and
// KillFormulae.
void Close_Tree(void (*Liberation)());

struct Tree {
  int M, K, L, d;
  double Maturity, Rate, h, Sqrt_h, Disc;
  const double *Spot;
  PayoffFunction Option;
  Search_Routine Search;
  const double *BSQ;        // K*L*d prices of the grid
  double *Brownian_Bridge;  // M*d
  int *Number_Cell;         // M: cell of each bridge point at the date above
  double *Trans;            // K*K
  double *Weights;          // K
  double *Price;            // L*K
  double *Aux_B;            // d: the forward path; QOpt's scaled bridge point
  double *Aux_BN;           // d: QOpt's scaled forward path; null for RaQ
  const double *Scale;      // L: 1/sqrt(t*h) by date for QOpt; null for RaQ
  double *Search_Scratch;   // d: the searches' scratch on the caller's thread
  int *Next_Cell;           // M: the cells found by the threads, or null
  // 2K: by row i of Trans, Band[2i] ... Band[2i+1] the only columns that
  // may hold a count (none when the first is beyond the second), so that
  // the rows are cleared, divided and summed over those columns alone;
  // null: the rows on one thread over all K columns.
  int *Band;
  // With Band: the rows are cut into Row_Pieces pieces; the bridge points,
  // taken by chunks of Points_Per_Chunk, are listed in Order by the piece
  // of their new cell, chunk by chunk (chunk j at j * Points_Per_Chunk),
  // piece p of chunk j from Offsets[j * (Row_Pieces + 1) + p] on.
  std::size_t Row_Pieces;
  int *Order;
  int *Offsets;
  int *Zero_Trans;  // Tree_Arrays::Zero_Trans
  // Option when several threads may evaluate it at once, else null.
  PayoffFunction Pure_Option;
  // L*K payoffs at the grid points, each stored when the backward steps
  // evaluate it, for the forward paths to read; null when the payoff's
  // values depend on the order of its evaluations (the paths then evaluate
  // it in their order) or when memory is short.
  double *Grid_Payoff;
  // Room to look the forward paths ahead on the threads: Ahead_Steps path
  // starts (null when there is none, or one thread).
  std::size_t Ahead_Steps;
  double *Ahead_Draws;      // (Ahead_Steps + L - 2) * d
  int *Ahead_Length;        // Ahead_Steps
  double *Ahead_Value;      // Ahead_Steps

  // L*K: the continuation value of each cell, stored by the backward steps
  // for the method's policy; null when no policy is kept.
  double *Continuation = nullptr;

  std::size_t Stride() const { return static_cast<std::size_t>(L) * static_cast<std::size_t>(d); }
  const double *Grid_Prices(int i, int t) const {
    return BSQ + (static_cast<std::size_t>(i) * static_cast<std::size_t>(L) +
                  static_cast<std::size_t>(t)) *
                     static_cast<std::size_t>(d);
  }
};

// The tree of a request on the arrays. RaQ searches the bridge points and
// the forward path as they are (Aux_BN and Scale null); QOpt scales them by
// Scale[t] into Aux_B and Aux_BN.
Tree Make_Tree(const frame::Tail &q, int M, int K, Tree_Arrays &a, PayoffFunction Option,
               Search_Routine Search, double *Aux_BN, const double *Scale,
               double *Search_Scratch);

// Values the tree and writes the grid estimate and the path estimate:
// bridge points at maturity, their cells there, then for each date from L-2
// down to 1 the bridge step, the transitions and the backward step; the
// forward paths only when the grid estimate exceeds the payoff at the spot.
void Price_Tree(const Tree &T, double *BPrice, double *FPrice);

// The pieces, in the order Price_Tree runs them.
void Maturity_Values(const Tree &T);
// The cells of the bridge points at maturity, and their populations there
// (the populations the grid estimate reads when L = 2; with more dates
// they may be left unset). The cells may trade places as in Step_Back.
void Initial_Cells(Tree &T);
void Compute_Transition(const Tree &T, int t);
void Backward_Step(const Tree &T, int t);
// Both for date t, the rows of Trans shared out to the threads when the
// tree has room for it; the same doubles as the two in turn. The cells of
// date t are then in Number_Cell, which may have traded places with
// Next_Cell.
void Step_Back(Tree &T, int t);
double Grid_Estimate(const Tree &T);
// One forward path stopped by the grid values: its discounted payoff.
double Forward_Path_Value(const Tree &T);
double Path_Estimate(const Tree &T);

// The policy of a tree: at date t the continuation value of the cell of
// the state's Brownian value, the cells searched as the method searches
// them, on copies of its points indexed as the method indexes them.
class Grid_Policy final : public frame::Policy {
 public:
  // Points: Count doubles, the candidates of date t at Points + t*d with
  // the grid's stride (RaQ's grid Q, searched as it is; Scale null), or
  // the K points of a file at Points with stride d, searched with the value
  // scaled by Scale[t] (QOpt's), pruned by the landmark bounds Up and Do
  // (d*K each) when they are given. Null when memory is short.
  static Grid_Policy *Make(const Tree &T, const double *Points, std::size_t Count,
                           const double *Scale, const double *Up, const double *Do);
  ~Grid_Policy() override;
  // The L*K continuation values, for the backward steps to fill.
  double *Continuations() { return Value.data; }
  double Continuation(int t, const double *x, const double *w, double p) const override;

 private:
  Grid_Policy() = default;
  int K = 0, L = 0, d = 0;
  bool Per_Date = true;
  Array<double> Points, Scale, Up, Do, Value;
  Nearest_Index Index;  // of every date (Per_Date) or of the file's points
};

namespace testing {
// The forward paths are looked ahead at most `steps` path starts a round (0:
// the library's own limit), so that small cases run many rounds.
void Limit_Steps_Ahead(std::size_t steps);
}  // namespace testing

}  // namespace vudeviva::mesh

#endif
