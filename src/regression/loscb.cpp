// Longstaff-Schwartz on paths built backwards by Brownian bridge: the
// discounted cash flows of the in-the-money paths are regressed on the
// basis (and the payoff) of the current prices, date by date.
#include <cmath>

#include "gateway/memory.hpp"
#include "gateway/message.hpp"
#include "regression/shared.hpp"
#include "vudeviva.h"

using namespace vudeviva;
using namespace vudeviva::regression;

namespace {

Array<double> FP;               // cash flow of each path, discounted to the current date
Array<double> Paths;            // prices of every path at the current date
Array<double> Brownian_Bridge;  // Brownian motion of every path at the current date
Array<double> M;                // normal-equation matrix, then its factor
Array<double> AuxR;             // normal-equation right-hand side
Array<double> Res;              // coefficients of the current date
Array<double> VBase;            // regressor vector of one path
PayoffFunction Option = nullptr;
BasisFunction Basis = nullptr;

void CheckParameterAL(char *Error, int Number_Paths, int Number_Dates, const char *Basis_Name,
                      int Basis_Dimension, int d) {
  Name_To_Basis(Error, Basis_Name, &Basis, Basis_Dimension);
  Check_Basis_Coordinates(Error, Basis_Name, d);
  Check_Grid(Error, Number_Dates, Number_Paths);
}

void Close() {
  LoScB_Liberation();
  Cholesky_Liberation();
  End_BS();
  KillFormulae();
}

void Regression(char *Error, int N, int D, int d, int k, int PayOff_Regressor_Start) {
  const bool payoff_first = k >= PayOff_Regressor_Start;
  Normal_Clear(M.data, AuxR.data, D);
  long count = 0;
  for (int i = 0; i < N; ++i) {
    const double *x = Paths.data + static_cast<std::size_t>(i) * d;
    const double p = Option(x);
    if (p > 0) {
      ++count;
      Regressors(VBase.data, x, p, Basis, D, payoff_first);
      Normal_Add(M.data, AuxR.data, VBase.data, FP[i], D);
    }
  }
  if (count == 0) {
    Append_Format(Error, "%s%d", ZeroInTheMonney_Warning, k);
    for (int l = 0; l < D; ++l) Res[l] = 0.0;
    return;
  }
  if (count < N / 3)
    Append_Format(Error, "%s%d (%ld out of %ld)", FewInTheMonney_Warning, k, count,
                  static_cast<long>(N));
  Normal_Divide(M.data, AuxR.data, D, static_cast<double>(count));
  Normal_Solve(Error, M.data, AuxR.data, Res.data, D, k);
}

}  // namespace

extern "C" {

void LoScB_Allocation(char *Error, int N, int D, int d) {
  const std::size_t n = Count(N), nd = Count(N) * Count(d), dd = Count(D);
  Reserve(Error, FP, n, "(FP,Allocation)");
  Reserve(Error, Paths, nd, "(Paths,Allocation)");
  Reserve(Error, M, dd * dd, "(M,Allocation)");
  Reserve(Error, Brownian_Bridge, nd, "(Brownian_Bridge,Allocation)");
  Reserve(Error, Res, dd, "(Res,Allocation)");
  Reserve(Error, AuxR, dd, "(AuxR,Allocation)");
  Reserve(Error, VBase, dd, "(VBase,Allocation)");
}

void LoScB_Liberation(void) {
  Release(FP);
  Release(Brownian_Bridge);
  Release(Paths);
  Release(M);
  Release(Res);
  Release(AuxR);
  Release(VBase);
}

void LoScB(double *FPrice, int Number_Paths, const char *Basis_Name, int Basis_Dimension,
           int PayOff_Regressor_Start, int Antithetic, char *Error, int Last_Repetition,
           const char *PayOff, const double *Basket, const double *Strike, double Maturity,
           int Number_Dates, const double *Spot, double Rate, const double *Dividend,
           int BS_Dimension, const double *Volatility, const double *Correlation) {
  const int N = Number_Paths, D = Basis_Dimension, d = BS_Dimension, L = Number_Dates;
  *FPrice = 0.0;
  Clear(Error);

  CheckParameterBS(Error, Spot, Rate, Dividend, Maturity, d, Volatility, Correlation);
  CheckParameterAL(Error, N, L, Basis_Name, D, d);
  CheckParameterOP(Error, Basket, Strike, static_cast<double>(d), PayOff, &Option);
  if (Failed(Error)) return Close();

  const double h = Maturity / (L - 1);
  const double disc = std::exp(-Rate * h);

  Cholesky_Allocation(Error, d > D ? d : D);
  if (Failed(Error)) return Close();
  Init_BS(Error, d, Volatility, Correlation, Rate, Dividend);
  if (Failed(Error)) return Close();
  LoScB_Allocation(Error, N, D, d);
  if (Failed(Error)) return Close();

  const bool anti = Antithetic != 0;
  Sweep_Start(Brownian_Bridge.data, Paths.data, Spot, Maturity, N, d, anti);
  for (int i = 0; i < N; ++i) {
    FP[i] = Option(Paths.data + static_cast<std::size_t>(i) * d);
    if (FP[i] > 0) FP[i] *= disc;
  }

  for (int k = L - 2; k >= 1; --k) {
    Sweep_Step(Brownian_Bridge.data, Paths.data, Spot, k, h, N, d, anti);
    Regression(Error, N, D, d, k, PayOff_Regressor_Start);
    const bool payoff_first = k >= PayOff_Regressor_Start;
    for (int i = 0; i < N; ++i) {
      const double *x = Paths.data + static_cast<std::size_t>(i) * d;
      const double p = Option(x);
      if (p > 0) {
        Regressors(VBase.data, x, p, Basis, D, payoff_first);
        if (p > Dot(VBase.data, Res.data, D)) FP[i] = p;
      }
      FP[i] = disc * FP[i];
    }
  }

  double sum = 0.0;
  for (int i = 0; i < N; ++i) sum += FP[i];
  *FPrice = Max(Option(Spot), sum / N);

  Finish(Error, Last_Repetition, Close);
}

}  // extern "C"
