// LoScB on normalised prices: at each date the basis is evaluated at the
// prices centred on their model mean and whitened by the inverse factor of
// their dispersion, while the payoff stays on the prices themselves.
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
Array<double> PathsN;           // normalised prices of every path at the current date
Array<double> Brownian_Bridge;  // Brownian motion of every path at the current date
Array<double> M;                // normal-equation matrix, then its factor
Array<double> AuxR;             // normal-equation right-hand side
Array<double> Res;              // coefficients of the current date
Array<double> VBase;            // regressor vector of one path
Workspace W;                    // payoffs and regressor vectors of the date
PayoffFunction Option = nullptr;
BasisFunction Basis = nullptr;

void Close() { Close_Method(LoScBN_Liberation); }

}  // namespace

extern "C" {

void LoScBN_Allocation(char *Error, int N, int D, int d) {
  const std::size_t n = Count(N), nd = Count(N) * Count(d), dd = Count(D);
  Reserve(Error, FP, n, "(FP,LoScBN_Allocation)");
  Reserve(Error, Paths, nd, "(Paths,LoScBN_Allocation)");
  Reserve(Error, PathsN, nd, "(PathsN,LoScBN_Allocation)");
  Reserve(Error, M, dd * dd, "(M,LoScBN_Allocation)");
  Reserve(Error, Brownian_Bridge, nd, "(Brownian_Bridge,LoScBN_Allocation)");
  Reserve(Error, Res, dd, "(Res,LoScBN_Allocation)");
  Reserve(Error, AuxR, dd, "(AuxR,LoScBN_Allocation)");
  Reserve(Error, VBase, dd, "(VBase,LoScBN_Allocation)");
}

void LoScBN_Liberation(void) {
  Release(FP);
  Release(Paths);
  Release(PathsN);
  Release(M);
  Release(Res);
  Release(Brownian_Bridge);
  Release(AuxR);
  Release(VBase);
  W.Release();
}

void LoScBN(double *FPrice, int Number_Paths, const char *Basis_Name, int Basis_Dimension,
            int PayOff_Regressor_Start, int Antithetic, VUDEVIVA_METHOD_TAIL) {
  const Tail q = VUDEVIVA_TAIL;
  const int N = Number_Paths, D = Basis_Dimension, d = BS_Dimension;
  *FPrice = 0.0;
  Clear(Error);

  // Unlike LoScB, each check group runs only while nothing is reported, and
  // the payoff comes before the basis.
  Check_Model(q);
  if (Failed(Error)) return Close();
  Check_Payoff(q, &Option);
  if (Failed(Error)) return Close();
  Check_Basis_And_Grid(Error, Basis_Name, &Basis, D, d, Number_Dates, N);
  Check_Generator(Error);
  if (Failed(Error)) return Close();

  if (!Set_Up(q, Close, Cholesky_Step(q, d > D ? d : D), Model_Step(q),
              [&] { LoScBN_Allocation(Error, N, D, d); }))
    return;

  W.Reserve(N, D);
  const Sweep s{FP.data, Paths.data, Brownian_Bridge.data, N, Antithetic != 0, Payoff(Option), W};
  Regression_Policy *kept =
      Keeping_Policy(q) ? Regression_Policy::Make(Regression_Policy::State::Whitened, Basis, D, d,
                                                  Number_Dates, q.h(), PayOff_Regressor_Start)
                        : nullptr;
  *FPrice = Least_Squares_Price(q, s, PathsN.data, M.data, AuxR.data, Res.data, Basis, D,
                                PayOff_Regressor_Start, kept);
  Keep_Policy(kept, *FPrice);

  Finish(q, Close);
}

}  // extern "C"
