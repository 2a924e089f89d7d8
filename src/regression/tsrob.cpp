// Tsitsiklis-Van Roy on paths built backwards by Brownian bridge: the value
// of every path at the next date (not its realised cash flow) is regressed
// on the regressor vector of all paths, and the new value is the larger of
// the payoff and the fitted continuation value. The backward estimate is the
// mean value, the forward one the mean cash flow of the policy the fitted
// values define.
#include "base/memory.hpp"
#include "base/message.hpp"
#include "frame/frame.hpp"
#include "frame/policy.hpp"
#include "regression/induction.hpp"
#include "regression/policy.hpp"
#include "vudeviva.h"

using namespace vudeviva;
using namespace vudeviva::frame;
using namespace vudeviva::regression;

namespace {

Array<double> FP;               // cash flow of each path under the policy
Array<double> Vector_Price;     // value of each path
Array<double> Paths;            // prices of every path at the current date
Array<double> Brownian_Bridge;  // Brownian motion of every path at the current date
Array<double> M;                // normal-equation matrix, then its factor
Array<double> AuxR;             // normal-equation right-hand side
Array<double> Res;              // coefficients of the current date
Array<double> VBasis;           // regressor vector of one path
Workspace W;                    // payoffs and regressor vectors of the date
PayoffFunction Option = nullptr;
BasisFunction Basis = nullptr;
// Of the computation: the payoff with its concurrent form, the basis plan.
Payoff Pay{nullptr};
Basis_Plan Plan;

void Close() { Close_Method(TsRoB_Liberation); }

// The regressor vector of path i (held at row r) at date k: as the
// regression kept it, else formed again.
const double *Regressor_Row(std::size_t i, std::size_t r, int N, int D, int d, double p,
                            bool payoff_first, double *scratch) {
  if (W.Whole(N)) return W.Row_Of(r);
  Regressors(scratch, Row(Paths.data, int(i), d), p, Plan, D, payoff_first);
  return scratch;
}

// Least squares of the values of date k+1, discounted to date k, over all
// paths; the sums need no division, the solution does not depend on scale.
void Regression(char *Error, int N, int D, int d, int k, int PayOff_Regressor_Start) {
  const bool payoff_first = k >= PayOff_Regressor_Start;
  Normal_Clear(M.data, AuxR.data, D);
  For_Blocks(W, N, [&](std::size_t begin, std::size_t end) {
    if (payoff_first) Pay.In_Order(Paths.data, d, begin, end, W.Q);
    Normal_Sums(M.data, AuxR.data, W.V, Vector_Price.data + begin, nullptr, end - begin, D,
                [&](std::size_t b, std::size_t e) {
                  for (std::size_t r = b; r < e; ++r) {
                    const std::size_t i = begin + r;
                    const double p = payoff_first ? Pay.At(Paths.data, d, i, begin, W.Q) : 0.0;
                    W.P[r] = p;
                    Regressors(W.Row_Of(r), Row(Paths.data, int(i), d), p, Plan, D, payoff_first);
                  }
                });
  });
  Normal_Solve(Error, M.data, AuxR.data, Res.data, D, k);
}

// Values and cash flows of date k, discounted to date k-1. Every path takes
// part, in the money or not; a payoff equal to the fitted continuation value
// exercises. The payoffs of the regression serve again when they are those
// of the same evaluation order.
void Compute_Vector_Price(int N, int L, int D, int d, int k, int PayOff_Regressor_Start,
                          double disc) {
  const bool payoff_first = k >= PayOff_Regressor_Start;
  const bool reuse = k < L - 1 && payoff_first && W.Whole(N) && Pay.Concurrent != nullptr;
  For_Blocks(W, N, [&](std::size_t begin, std::size_t end) {
    auto value = [&](std::size_t i, double p) {
      const double x = disc * p;
      if (k == L - 1) {
        Vector_Price[i] = x;
        FP[i] = x;
        return;
      }
      double scratch[Max_Regressors];
      const double *v = Regressor_Row(i, i - begin, N, D, d, p, payoff_first, scratch);
      const double c = Fitted(v, p, Res.data, D, payoff_first);
      Vector_Price[i] = Max(x, disc * c);
      FP[i] = Vector_Price[i] == x ? x : disc * FP[i];
    };
    if (reuse)
      Parallel_For(end - begin, Path_Grain, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = begin + b; i < begin + e; ++i) value(i, W.P[i - begin]);
      });
    else
      Pay.For_Paths(Paths.data, d, begin, end, W.Q, value);
  });
}

}  // namespace

extern "C" {

void TsRoB_Allocation(char *Error, int N, int D, int d) {
  const std::size_t n = Count(N), nd = Count(N) * Count(d), dd = Count(D);
  Reserve(Error, FP, n, "(FP,Allocation)");
  Reserve(Error, Paths, nd, "(Paths,TsRoB_Allocation)");
  Reserve(Error, Vector_Price, n, "(Vector_Price,Allocation)");
  Reserve(Error, M, dd * dd, "(M,TsRoB_Allocation)");
  Reserve(Error, Brownian_Bridge, nd, "(Brownian_Bridge,TsRoB_Allocation)");
  Reserve(Error, Res, dd, "(Res,TsRoB_Allocation)");
  Reserve(Error, AuxR, dd, "(AuxR,TsRoB_Allocation)");
  Reserve(Error, VBasis, dd, "(VBasis,TsRoB_Allocation)");
}

void TsRoB_Liberation(void) {
  Release(FP);
  Release(Brownian_Bridge);
  Release(Paths);
  Release(Vector_Price);
  Release(M);
  Release(AuxR);
  Release(VBasis);
  Release(Res);
  W.Release();
}

void TsRoB(double *BPrice, double *FPrice, int Number_Paths, const char *Basis_Name,
           int Basis_Dimension, int PayOff_Regressor_Start, VUDEVIVA_METHOD_TAIL) {
  const Tail q = VUDEVIVA_TAIL;
  const int N = Number_Paths, D = Basis_Dimension, d = BS_Dimension, L = Number_Dates;
  *BPrice = 0.0;
  *FPrice = 0.0;
  Clear(Error);

  if (!Check(q, &Option, Close,
             [&] { Check_Basis_And_Grid(Error, Basis_Name, &Basis, D, d, L, N); }))
    return;
  if (!Set_Up(q, Close, Cholesky_Step(q, d > D ? d : D), Model_Step(q),
              [&] { TsRoB_Allocation(Error, N, D, d); }))
    return;

  W.Reserve(N, D);
  Pay = Payoff(Option);
  Plan = Make_Basis_Plan(Basis, D);
  Regression_Policy *kept =
      Keeping_Policy(q) ? Regression_Policy::Make(Regression_Policy::State::Prices, Basis, D, d, L,
                                                  q.h(), PayOff_Regressor_Start)
                        : nullptr;
  // Always without antithetic draws.
  const double h = q.h(), disc = q.Disc();
  Sweep_Start(Brownian_Bridge.data, Paths.data, Spot, Maturity, N, d, false);
  Compute_Vector_Price(N, L, D, d, L - 1, PayOff_Regressor_Start, disc);
  for (int k = L - 2; k >= 1; --k) {
    Sweep_Step(Brownian_Bridge.data, Paths.data, Spot, k, h, N, d, false);
    Regression(Error, N, D, d, k, PayOff_Regressor_Start);
    if (kept != nullptr) kept->Keep(k, Res.data);
    Compute_Vector_Price(N, L, D, d, k, PayOff_Regressor_Start, disc);
  }
  *BPrice = Floored_Mean(Vector_Price.data, N, Option, Spot);
  *FPrice = Floored_Mean(FP.data, N, Option, Spot);
  Keep_Policy(kept, *BPrice);

  Finish(q, Close);
}

}  // extern "C"
