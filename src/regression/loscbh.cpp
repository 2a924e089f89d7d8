// LoScB on the Brownian motion with the Hermite basis of the model
// dimension. The motion at time t, scaled by 1/sqrt(2t), has independent
// coordinates of density proportional to exp(-x^2), for which that basis is
// orthonormal: the normal-equation matrix is the identity in expectation, so
// each coefficient is a plain mean over all paths and no system is solved.
#include <cmath>
#include <cstdio>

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

Array<double> FP;                 // cash flow of each path, discounted to the current date
Array<double> Paths;              // prices of every path at the current date
Array<double> Brownian_Bridge;    // Brownian motion of every path at the current date
Array<double> Normalised_Bridge;  // scaled Brownian motion of one path
Array<double> Res;                // coefficients of the current date
Workspace W;                      // basis values of the date
PayoffFunction Option = nullptr;
BasisFunction Basis = nullptr;

void CheckParameterAL(char *Error, int Number_Paths, int Number_Dates, int Basis_Dimension, int d) {
  char name[32];
  std::snprintf(name, sizeof name, "HerD%d", d);
  Name_To_Basis(Error, name, &Basis, Basis_Dimension);
  Check_Grid(Error, Number_Dates, Number_Paths);
}

void Close() { Close_Method(LoScBH_Liberation); }

// The date rule: projection of the cash flows of all paths on the basis at
// the scaled Brownian motion, each path's basis values kept for its
// decision.
struct Hermite_Rule {
  const Sweep &s;
  Basis_Plan Plan;
  int N, D, d;
  double h;
  Regression_Policy *Kept;
  double scale = 0.0;

  void Fit(int k, bool) { Regression(static_cast<double>(k) * h); }
  void Keep(int k) const {
    if (Kept != nullptr) Kept->Keep(k, Res.data);
  }
  bool Fit_Payoffs() const { return false; }
  bool Decides_In_Fit() const { return false; }
  bool Builds_Paths() const { return false; }

  // The basis at the scaled Brownian motion of path i.
  void Values(std::size_t i, double *v) const {
    const double *w = Row(Brownian_Bridge.data, int(i), d);
    // The basis HerD<d> exists only for d <= 10.
    double x[Basis_Plan::Max_Coordinates];
    for (int j = 0; j < d && j < Basis_Plan::Max_Coordinates; ++j) x[j] = scale * w[j];
    Basis_Values(Plan, x, v, D);
  }
  double Continuation(std::size_t i, std::size_t r, double) const {
    if (s.W.Whole(N)) return Fitted(s.W.Row_Of(r), 0.0, Res.data, D, false);
    double v[Max_Regressors];
    Values(i, v);
    return Fitted(v, 0.0, Res.data, D, false);
  }

  void Regression(double t) {
    for (int l = 0; l < D; ++l) Res[l] = 0.0;
    scale = 1.0 / std::sqrt(t + t);
    For_Blocks(s.W, N, [&](std::size_t begin, std::size_t end) {
      Normal_Sums(nullptr, Res.data, s.W.V, FP.data + begin, nullptr, end - begin, D,
                  [&](std::size_t b, std::size_t e) {
                    for (std::size_t r = b; r < e; ++r) Values(begin + r, s.W.Row_Of(r));
                  });
    });
    for (int l = 0; l < D; ++l) Res[l] /= N;
  }
};

}  // namespace

extern "C" {

void LoScBH_Allocation(char *Error, int N, int D, int d) {
  const std::size_t n = Count(N), nd = Count(N) * Count(d);
  Reserve(Error, FP, n, "(FP,Allocation)");
  Reserve(Error, Paths, nd, "(Paths,Allocation)");
  Reserve(Error, Brownian_Bridge, nd, "(Brownian_Bridge,Allocation)");
  Reserve(Error, Normalised_Bridge, Count(d), "(Normalised_Bridge,Allocation)");
  Reserve(Error, Res, Count(D), "(Res,Allocation)");
}

void LoScBH_Liberation(void) {
  Release(FP);
  Release(Paths);
  Release(Res);
  Release(Brownian_Bridge);
  Release(Normalised_Bridge);
  W.Release();
}

void LoScBH(double *FPrice, int Number_Paths, int Basis_Dimension, int Antithetic,
            VUDEVIVA_METHOD_TAIL) {
  const Tail q = VUDEVIVA_TAIL;
  const int N = Number_Paths, D = Basis_Dimension, d = BS_Dimension;
  *FPrice = 0.0;
  Clear(Error);

  if (!Check(q, &Option, Close, [&] { CheckParameterAL(Error, N, Number_Dates, D, d); })) return;
  // No system to factorise: the work vector serves the model only.
  if (!Set_Up(q, Close, Cholesky_Step(q, d), Model_Step(q),
              [&] { LoScBH_Allocation(Error, N, D, d); }))
    return;

  W.Reserve(N, D);
  const Sweep s{FP.data, Paths.data, Brownian_Bridge.data, N, Antithetic != 0, Payoff(Option), W};
  Regression_Policy *kept =
      Keeping_Policy(q) ? Regression_Policy::Make(Regression_Policy::State::Brownian, Basis, D, d,
                                                  Number_Dates, q.h(), 0)
                        : nullptr;
  Hermite_Rule rule{s, Make_Basis_Plan(Basis, D), N, D, d, q.h(), kept};
  *FPrice = Backward_Induction(q, s, rule);
  Keep_Policy(kept, *FPrice);

  Finish(q, Close);
}

}  // extern "C"
