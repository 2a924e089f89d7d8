// Longstaff-Schwartz on paths built backwards by Brownian bridge: the
// discounted cash flows of the in-the-money paths are regressed on the
// basis (and the payoff) of the current prices, date by date.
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
  Check_Basis_And_Grid(Error, Basis_Name, &Basis, Basis_Dimension, d, Number_Dates, Number_Paths);
}

void Close() { Close_Method(LoScB_Liberation); }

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
  const Tail q{Error,        Last_Repetition, PayOff,     Basket, Strike,
               Maturity,     Number_Dates,    Spot,       Rate,   Dividend,
               BS_Dimension, Volatility,      Correlation};
  const int N = Number_Paths, D = Basis_Dimension, d = BS_Dimension;
  *FPrice = 0.0;
  Clear(Error);

  Check_Model(q);
  CheckParameterAL(Error, N, Number_Dates, Basis_Name, D, d);
  Check_Payoff(q, &Option);
  if (Failed(Error)) return Close();

  if (!Set_Up(q, d > D ? d : D, LoScB_Allocation, N, D, Close)) return;

  const Sweep s{FP.data, Paths.data, Brownian_Bridge.data, N, Antithetic != 0, Option};
  *FPrice = Least_Squares_Price(q, s, nullptr, M.data, AuxR.data, Res.data, VBase.data, Basis, D,
                                PayOff_Regressor_Start);

  Finish(Error, Last_Repetition, Close);
}

}  // extern "C"
