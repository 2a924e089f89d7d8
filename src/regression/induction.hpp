// What the regression methods share beyond the frame: their basis checks,
// the payoffs and regressor vectors of a date, the normal equations of a
// least-squares fit and the backward induction of the Longstaff-Schwartz
// family.
//
// The work of a date is shared out among the threads without changing a
// bit: each path's payoff, regressor vector and decision on its own (the
// payoffs in path order when the payoff's values depend on the order of its
// evaluations), each entry of the normal equations summed over the paths in
// path order by one thread, everything else as before on the caller's
// thread. Each path's payoff and regressor vector are formed once per date
// and kept from the fit to the decision.
#ifndef VUDEVIVA_REGRESSION_INDUCTION_HPP
#define VUDEVIVA_REGRESSION_INDUCTION_HPP

#include <cstddef>

#include "base/memory.hpp"
#include "base/threads.hpp"
#include "basis/basis.hpp"
#include "frame/frame.hpp"
#include "model/sweep.hpp"
#include "vudeviva.h"

namespace vudeviva::regression {

using frame::Tail;
class Regression_Policy;

// A basis that reads more coordinates than the state has would read past
// each path's row: refuse it.
void Check_Basis_Coordinates(char *Error, const char *Basis_Name, int d);

// The basis checks of the methods that take a basis name: its selection,
// its coordinates, then the grid.
void Check_Basis_And_Grid(char *Error, const char *Basis_Name, BasisFunction *Basis,
                          int Basis_Dimension, int d, int Number_Dates, int Number_Paths);

// Paths worth handing to a thread at a time.
constexpr std::size_t Path_Grain = 512;
// The longest regressor vector: above every basis limit.
constexpr int Max_Regressors = Basis_Plan::Max_Functions;

// The payoff of the methods, with its concurrent form when it has one.
struct Payoff {
  PayoffFunction Option = nullptr;
  PayoffFunction Concurrent = nullptr;  // nullptr: evaluations in path order only

  explicit Payoff(PayoffFunction option);

  // The payoffs of paths [begin, end) into Scratch (end - begin doubles),
  // evaluated in path order, when they must be; At then gives each of them.
  void In_Order(const double *Paths, int d, std::size_t begin, std::size_t end,
                double *Scratch) const {
    if (Concurrent != nullptr) return;
    for (std::size_t i = begin; i < end; ++i) Scratch[i - begin] = Option(Row(Paths, int(i), d));
  }
  double At(const double *Paths, int d, std::size_t i, std::size_t begin,
            const double *Scratch) const {
    return Concurrent != nullptr ? Concurrent(Row(Paths, int(i), d)) : Scratch[i - begin];
  }

  // For i in [begin, end), in parallel: body(i, payoff of path i).
  template <class Body>
  void For_Paths(const double *Paths, int d, std::size_t begin, std::size_t end, double *Scratch,
                 const Body &body) const {
    In_Order(Paths, d, begin, end, Scratch);
    Parallel_For(end - begin, Path_Grain, [&](std::size_t b, std::size_t e) {
      for (std::size_t i = begin + b; i < begin + e; ++i) body(i, At(Paths, d, i, begin, Scratch));
    });
  }
};

// What a date keeps of each path from its fit to its decision: the payoff
// and the regressor vector. Room for every path when memory allows, else
// for a block of paths at a time out of a fixed reserve (the decision then
// forms them again): the results are the same either way, and the methods
// need no message for it.
struct Workspace {
  Array<double> V_Array, P_Array, Q_Array;
  std::size_t Rows = 0;  // paths held at a time
  double *V = nullptr;   // Rows rows of Stride doubles: D regressors, then zeros
  double *P = nullptr;   // Rows payoffs of the fit
  double *Q = nullptr;   // Rows payoffs of the decision, when evaluated again
  int D = 0;
  std::size_t Stride = 0;

  void Reserve(int N, int Regressors);
  void Release();
  bool Whole(int N) const { return Rows >= Count(N); }
  double *Row_Of(std::size_t r) const { return V + r * Stride; }
};

// The doubles of a row of D regressors in a workspace: D rounded up to the
// width the normal equations sum at.
std::size_t Row_Stride(int D);

// The paths [begin, end) of the blocks of a workspace, in order.
template <class Body>
void For_Blocks(const Workspace &W, int N, const Body &body) {
  for (std::size_t begin = 0; begin < Count(N); begin += W.Rows)
    body(begin, begin + W.Rows < Count(N) ? begin + W.Rows : Count(N));
}

// Regressor vector of one path: the basis at x, or the payoff first and then
// the basis when the payoff is a regressor at this date.
inline void Regressors(double *v, const double *x, double payoff, const Basis_Plan &Plan, int D,
                       bool Payoff_First) {
  if (Payoff_First) {
    if (D > 0) v[0] = payoff;
    Basis_Values(Plan, x, v + 1, D - 1);
  } else {
    Basis_Values(Plan, x, v, D);
  }
}

// Sum of v[l]*c[l], l increasing from 0; the payoff in place of v[0] when it
// is a regressor (the decision's own evaluation of it).
inline double Fitted(const double *v, double payoff, const double *c, int D, bool Payoff_First) {
  double s = 0.0;
  int l = 0;
  if (Payoff_First && D > 0) {
    s += payoff * c[0];
    l = 1;
  }
  for (; l < D; ++l) s += v[l] * c[l];
  return s;
}

// Normal equations M c = R of the fit. Only the diagonal and the upper
// triangle of M are kept: the factorisation reads nothing else.
void Normal_Clear(double *M, double *R, int D);
// Forms the rows r < Rows of V (D regressors each, Row_Stride(D) apart,
// zeros after them) by calling Form(Context, begin, end) on consecutive
// tiles of rows, on any thread, and adds those with Take[r] > 0 (every row
// when Take is null): v_l*v_m to M(l, m) for m >= l (none when M is null)
// and y_r*v_l to R[l], with y_r = Y[r]. Y and Take may be written by Form.
// Each entry goes on with its sum row after row; the thread that formed a
// tile adds it, while its rows are still at hand, once the tile before has
// been added. Returns the number of rows added.
using Row_Former = void (*)(const void *Context, std::size_t begin, std::size_t end);
std::size_t Normal_Sums(double *M, double *R, const double *V, const double *Y,
                        const double *Take, std::size_t Rows, int D, Row_Former Form,
                        const void *Context);
// The same with form(begin, end).
template <class Form>
std::size_t Normal_Sums(double *M, double *R, const double *V, const double *Y,
                        const double *Take, std::size_t Rows, int D, const Form &form) {
  return Normal_Sums(
      M, R, V, Y, Take, Rows, D,
      [](const void *context, std::size_t begin, std::size_t end) {
        (*static_cast<const Form *>(context))(begin, end);
      },
      &form);
}
void Normal_Divide(double *M, double *R, int D, double count);
// Factorises M in place and solves for c. A matrix that is not positive
// definite gives the warning with date k and zero coefficients.
void Normal_Solve(char *Error, double *M, const double *R, double *c, int D, int k);

// The date-0 price: the mean of the N values, floored by the payoff at the
// spot prices (a tie gives the mean).
double Floored_Mean(const double *Values, int N, PayoffFunction Option, const double *Spot);

// The working state of a backward induction on paths built by the bridge.
struct Sweep {
  double *FP;
  double *Paths;
  double *Brownian_Bridge;
  int N;
  bool Antithetic;
  Payoff Pay;
  Workspace &W;
};

// Cash flows at maturity: the payoff, discounted one date when positive.
void Maturity_Cash_Flows(const Sweep &s, int d, double disc);

// One path's decision at a date: in the money, it exercises where its
// payoff p is strictly above Rule.Continuation(i, r, p) (path i held at row
// r of the workspace); then its cash flow is discounted one date further.
template <class Date_Rule>
inline void Decide(const Sweep &s, double disc, const Date_Rule &Rule, std::size_t i,
                   std::size_t r, double p) {
  if (p > 0 && p > Rule.Continuation(i, r, p)) s.FP[i] = p;
  s.FP[i] = disc * s.FP[i];
}

// Whether the decision of a date can take the payoffs the fit kept: they
// are those of the same evaluation order (Rule.Fit_Payoffs() and a
// concurrent payoff), and every path has its row.
template <class Date_Rule>
bool Keeps_Fit(const Sweep &s, const Date_Rule &Rule) {
  return s.W.Whole(s.N) && Rule.Fit_Payoffs() && s.Pay.Concurrent != nullptr;
}

// One date of the exercise rule: Decide for every path.
template <class Date_Rule>
void Exercise(const Sweep &s, int d, double disc, const Date_Rule &Rule) {
  const bool reuse = Keeps_Fit(s, Rule);
  For_Blocks(s.W, s.N, [&](std::size_t begin, std::size_t end) {
    auto decide = [&](std::size_t i, double p) { Decide(s, disc, Rule, i, i - begin, p); };
    if (reuse) {
      Parallel_For(end - begin, Path_Grain, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = begin + b; i < begin + e; ++i) decide(i, s.W.P[i - begin]);
      });
    } else {
      s.Pay.For_Paths(s.Paths, d, begin, end, s.W.Q, decide);
    }
  });
}

// The Longstaff-Schwartz induction: cash flows at maturity, then for each
// date from L-2 down to 1 the bridge step, Rule.Fit(k, ...) and the exercise
// rule. When Rule.Builds_Paths(), Rule.Fit rebuilds the prices of every path
// at the date (before anything reads them) as the bridge step would have.
// When Rule.Decides_In_Fit() and the decisions take the fit's payoffs,
// Rule.Fit(k, true) first decides each path at date k+1 from the row the
// fit there kept, just before it forms the path's row of date k: one pass
// over the paths less. Such a decision reads nothing the bridge step
// writes. Rule.Keep(k) follows each Rule.Fit(k): the rule's chance to
// keep the date's fit in its policy. Returns the date-0 price.
template <class Date_Rule>
double Backward_Induction(const Tail &q, const Sweep &s, Date_Rule &Rule) {
  const int N = s.N, d = q.d;
  const double h = q.h(), disc = q.Disc();
  Sweep_Start(s.Brownian_Bridge, s.Paths, q.Spot, q.Maturity, N, d, s.Antithetic);
  Maturity_Cash_Flows(s, d, disc);
  const bool carry = Rule.Decides_In_Fit() && Keeps_Fit(s, Rule);
  for (int k = q.Number_Dates - 2; k >= 1; --k) {
    // A rule that rebuilds the prices as its fit reaches each path takes the
    // bridge step alone.
    Sweep_Step(s.Brownian_Bridge, Rule.Builds_Paths() ? nullptr : s.Paths, q.Spot, k, h, N, d,
               s.Antithetic);
    Rule.Fit(k, carry && k < q.Number_Dates - 2);
    Rule.Keep(k);
    if (!carry) Exercise(s, d, disc, Rule);
  }
  if (carry && q.Number_Dates - 2 >= 1) Exercise(s, d, disc, Rule);
  return Floored_Mean(s.FP, N, s.Pay.Option, q.Spot);
}

// The induction of LoScB: the cash flows of the paths in the money are
// fitted by least squares on their regressor vectors, the basis evaluated at
// the prices. LoScBN's when PathsN is not null: the basis is then evaluated
// at the prices whitened at each date into PathsN. Each date's fit goes
// into Kept when it is not null. Returns the price.
double Least_Squares_Price(const Tail &q, const Sweep &s, double *PathsN, double *M, double *AuxR,
                           double *Res, BasisFunction Basis, int D, int PayOff_Regressor_Start,
                           Regression_Policy *Kept);

namespace testing {
// Workspaces hold at most `rows` paths at a time (0: no limit), as when
// memory is short.
void Limit_Workspace(std::size_t rows);
}  // namespace testing

}  // namespace vudeviva::regression

#endif
