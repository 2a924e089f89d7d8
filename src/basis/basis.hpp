// What the regression methods need to know of a basis beyond its functions.
#ifndef VUDEVIVA_BASIS_BASIS_HPP
#define VUDEVIVA_BASIS_BASIS_HPP

#include "vudeviva.h"

namespace vudeviva {

// Number of coordinates the named basis reads, or 0 for an unknown name.
int Basis_Coordinates(const char *Name);

// The first Count functions of a basis evaluated together at one point,
// each to the bits the basis function gives: the powers (or Hermite
// values) of each coordinate are formed once per point, in the basis's own
// way, and each function multiplies its factors of non-zero degree in
// coordinate order (the basis function's factors of degree 0 are exactly 1).
struct Basis_Plan {
  static constexpr int Max_Functions = 32;  // above every basis limit
  static constexpr int Max_Coordinates = 10;
  static constexpr int Stride = 20;  // degrees 0 ... 19 of one coordinate

  BasisFunction Function = nullptr;
  int Count = 0;
  bool Direct = true;  // a basis the library does not know: called function by function
  bool Hermite = false;
  int Coordinates = 0;
  unsigned char Degree[Max_Coordinates] = {};  // highest degree used, per coordinate
  // The factors of function n, in coordinate order: Factor[n][0 ... Factors-1],
  // each an index coordinate*Stride + degree into the values of the point,
  // a function with fewer factors padded with One (the value 1: a product
  // by 1 is exact).
  static constexpr int One = 0;
  int Factors = 0;
  unsigned char Factor[Max_Functions][Max_Coordinates] = {};
};

Basis_Plan Make_Basis_Plan(BasisFunction Basis, int Count);

// v[n] = Basis(x, n) for n = 0 ... Count-1, Count <= Plan.Count. Reentrant.
void Basis_Values(const Basis_Plan &Plan, const double *x, double *v, int Count);

}  // namespace vudeviva

#endif
