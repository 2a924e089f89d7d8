// Tsitsiklis-Van Roy on paths built backwards by Brownian bridge: the value
// of every path at the next date (not its realised cash flow) is regressed
// on the regressor vector of all paths, and the new value is the larger of
// the payoff and the fitted continuation value. The backward estimate is the
// mean value, the forward one the mean cash flow of the policy the fitted
// values define.
#include "base/memory.hpp"
#include "base/message.hpp"
#include "frame/frame.hpp"
#include "regression/induction.hpp"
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
PayoffFunction Option = nullptr;
BasisFunction Basis = nullptr;

void Close() { Close_Method(TsRoB_Liberation); }

// Least squares of the values of date k+1, discounted to date k, over all
// paths; the sums need no division, the solution does not depend on scale.
void Regression(char *Error, int N, int D, int d, int k, int PayOff_Regressor_Start) {
  const bool payoff_first = k >= PayOff_Regressor_Start;
  Normal_Clear(M.data, AuxR.data, D);
  for (int i = 0; i < N; ++i) {
    const double *x = Row(Paths.data, i, d);
    Regressors(VBasis.data, x, payoff_first ? Option(x) : 0.0, Basis, D, payoff_first);
    Normal_Add(M.data, AuxR.data, VBasis.data, Vector_Price[i], D);
  }
  Normal_Solve(Error, M.data, AuxR.data, Res.data, D, k);
}

// Values and cash flows of date k, discounted to date k-1. Every path takes
// part, in the money or not; a payoff equal to the fitted continuation value
// exercises.
void Compute_Vector_Price(int N, int L, int D, int d, int k, int PayOff_Regressor_Start,
                          double disc) {
  const bool payoff_first = k >= PayOff_Regressor_Start;
  for (int i = 0; i < N; ++i) {
    const double *row = Row(Paths.data, i, d);
    const double p = Option(row);
    const double x = disc * p;
    if (k == L - 1) {
      Vector_Price[i] = x;
      FP[i] = x;
      continue;
    }
    const double c = Fitted(row, p, Basis, Res.data, D, payoff_first);
    Vector_Price[i] = Max(x, disc * c);
    FP[i] = Vector_Price[i] == x ? x : disc * FP[i];
  }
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

  // Always without antithetic draws.
  const double h = q.h(), disc = q.Disc();
  Sweep_Start(Brownian_Bridge.data, Paths.data, Spot, Maturity, N, d, false);
  Compute_Vector_Price(N, L, D, d, L - 1, PayOff_Regressor_Start, disc);
  for (int k = L - 2; k >= 1; --k) {
    Sweep_Step(Brownian_Bridge.data, Paths.data, Spot, k, h, N, d, false);
    Regression(Error, N, D, d, k, PayOff_Regressor_Start);
    Compute_Vector_Price(N, L, D, d, k, PayOff_Regressor_Start, disc);
  }
  *BPrice = Floored_Mean(Vector_Price.data, N, Option, Spot);
  *FPrice = Floored_Mean(FP.data, N, Option, Spot);

  Finish(q, Close);
}

}  // extern "C"
