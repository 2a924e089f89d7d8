// Longstaff-Schwartz on paths built backwards by Brownian bridge: the
// discounted cash flows of the in-the-money paths are regressed on the
// basis (and the payoff) of the current prices, date by date.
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

Array<double> FP;               // cash flow of each path, discounted to the current date
Array<double> Paths;            // prices of every path at the current date
Array<double> Brownian_Bridge;  // Brownian motion of every path at the current date
Array<double> M;                // normal-equation matrix, then its factor
Array<double> AuxR;             // normal-equation right-hand side
Array<double> Res;              // coefficients of the current date
Array<double> VBase;            // regressor vector of one path
Workspace W;                    // payoffs and regressor vectors of the date
PayoffFunction Option = nullptr;
BasisFunction Basis = nullptr;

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
  W.Release();
}

void LoScB(double *FPrice, int Number_Paths, const char *Basis_Name, int Basis_Dimension,
           int PayOff_Regressor_Start, int Antithetic, VUDEVIVA_METHOD_TAIL) {
  const Tail q = VUDEVIVA_TAIL;
  const int N = Number_Paths, D = Basis_Dimension, d = BS_Dimension;
  *FPrice = 0.0;
  Clear(Error);

  if (!Check(q, &Option, Close,
             [&] { Check_Basis_And_Grid(Error, Basis_Name, &Basis, D, d, Number_Dates, N); }))
    return;
  if (!Set_Up(q, Close, Cholesky_Step(q, d > D ? d : D), Model_Step(q),
              [&] { LoScB_Allocation(Error, N, D, d); }))
    return;

  W.Reserve(N, D);
  const Sweep s{FP.data, Paths.data, Brownian_Bridge.data, N, Antithetic != 0, Payoff(Option), W};
  Regression_Policy *kept =
      Keeping_Policy(q) ? Regression_Policy::Make(Regression_Policy::State::Prices, Basis, D, d,
                                                  Number_Dates, q.h(), PayOff_Regressor_Start)
                        : nullptr;
  *FPrice = Least_Squares_Price(q, s, nullptr, M.data, AuxR.data, Res.data, Basis, D,
                                PayOff_Regressor_Start, kept);
  Keep_Policy(kept, *FPrice);

  Finish(q, Close);
}

}  // extern "C"
