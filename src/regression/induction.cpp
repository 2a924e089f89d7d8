#include "regression/induction.hpp"

#include <cstring>

#include "basis/basis.hpp"
#include "base/message.hpp"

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

void Normal_Clear(double *M, double *R, int D) {
  const std::size_t n = Count(D);
  std::memset(M, 0, n * n * sizeof(double));
  std::memset(R, 0, n * sizeof(double));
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

void Maturity_Cash_Flows(double *FP, const double *Paths, int N, int d, PayoffFunction Option,
                         double disc) {
  for (int i = 0; i < N; ++i) {
    FP[i] = Option(Row(Paths, i, d));
    if (FP[i] > 0) FP[i] *= disc;
  }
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
  double *M, *AuxR, *Res, *VBase;
  BasisFunction Basis;
  int D;
  int PayOff_Regressor_Start;
  bool Payoff_First = false;

  double Continuation(int i, double p) const {
    return Fitted(Row(Points, i, q.d), p, Basis, Res, D, Payoff_First);
  }
  void Fit(int k);
};

void Least_Squares_Rule::Fit(int k) {
  const int N = s.N, d = q.d;
  if (PathsN != nullptr) {
    Compute_Inv_Sqrt_BS_Dispersion(static_cast<double>(k) * q.h(), d, q.Spot, q.Rate,
                                   q.Dividend);
    NormalisedPaths(s.Paths, PathsN, N, d);
  }
  Payoff_First = k >= PayOff_Regressor_Start;
  Normal_Clear(M, AuxR, D);
  long count = 0;
  for (int i = 0; i < N; ++i) {
    const double p = s.Option(Row(s.Paths, i, d));
    if (p > 0) {
      ++count;
      Regressors(VBase, Row(Points, i, d), p, Basis, D, Payoff_First);
      Normal_Add(M, AuxR, VBase, s.FP[i], D);
    }
  }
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
                           double *Res, double *VBase, BasisFunction Basis, int D,
                           int PayOff_Regressor_Start) {
  const double *points = PathsN != nullptr ? PathsN : s.Paths;
  Least_Squares_Rule rule{
      q, s, PathsN, points, M, AuxR, Res, VBase, Basis, D, PayOff_Regressor_Start};
  return Backward_Induction(q, s, rule);
}

}  // namespace vudeviva::regression
