// Regression bases: canonical monomials and normalised Hermite polynomials.
// A basis in m coordinates is a degree table (one m-tuple per function) and
// the product of one-coordinate polynomials it describes.
//
// The evaluation functions keep their running product in locals: nothing
// reads it from outside, and locals leave the arithmetic unchanged.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "basis/basis.hpp"
#include "base/message.hpp"
#include "vudeviva.h"

extern "C" {

// Row n holds the degrees of function n, one per coordinate: row 7, (1, 2), is degree 1 in x[0]
// times degree 2 in x[1]. Rows go by rising total degree and are complete through degree 5, so a
// basis of 1, 3, 6, 10, 15 or 21 functions has every product up to its degree. A basis of k
// functions is the first k rows, so reordering rows changes the regressions of shorter bases.
const int TensorBasisD2[21 * 2] = {
    0, 0,  // 0
    1, 0,  // 1
    0, 1,  // 2
    1, 1,  // 3
    2, 0,  // 4
    0, 2,  // 5
    2, 1,  // 6
    1, 2,  // 7
    3, 0,  // 8
    0, 3,  // 9
    2, 2,  // 10
    1, 3,  // 11
    3, 1,  // 12
    4, 0,  // 13
    0, 4,  // 14
    1, 4,  // 15
    4, 1,  // 16
    3, 2,  // 17
    2, 3,  // 18
    5, 0,  // 19
    0, 5,  // 20
};

// Complete through total degree 3: 1 constant, 3 linear, 6 quadratic and 10 cubic rows make 20.
const int TensorBasisD3[20 * 3] = {
    0, 0, 0,  // 0
    1, 0, 0,  // 1
    0, 1, 0,  // 2
    0, 0, 1,  // 3
    2, 0, 0,  // 4
    0, 2, 0,  // 5
    0, 0, 2,  // 6
    1, 1, 0,  // 7
    1, 0, 1,  // 8
    0, 1, 1,  // 9
    1, 1, 1,  // 10
    2, 1, 0,  // 11
    1, 2, 0,  // 12
    0, 1, 2,  // 13
    0, 2, 1,  // 14
    1, 0, 2,  // 15
    2, 0, 1,  // 16
    3, 0, 0,  // 17
    0, 3, 0,  // 18
    0, 0, 3,  // 19
};

// From four coordinates on, the table is a selection. Here the pairs are those of neighbouring
// coordinates (rows 9 to 11), followed by the four triples, the cubes and the product of all four.
const int TensorBasisD4[21 * 4] = {
    0, 0, 0, 0,  // 0
    1, 0, 0, 0,  // 1
    0, 1, 0, 0,  // 2
    0, 0, 1, 0,  // 3
    0, 0, 0, 1,  // 4
    2, 0, 0, 0,  // 5
    0, 2, 0, 0,  // 6
    0, 0, 2, 0,  // 7
    0, 0, 0, 2,  // 8
    1, 1, 0, 0,  // 9
    0, 1, 1, 0,  // 10
    0, 0, 1, 1,  // 11
    1, 1, 1, 0,  // 12
    0, 1, 1, 1,  // 13
    1, 0, 1, 1,  // 14
    1, 1, 0, 1,  // 15
    3, 0, 0, 0,  // 16
    0, 3, 0, 0,  // 17
    0, 0, 3, 0,  // 18
    0, 0, 0, 3,  // 19
    1, 1, 1, 1,  // 20
};

const int TensorBasisD5[20 * 5] = {
    0, 0, 0, 0, 0,  // 0
    1, 0, 0, 0, 0,  // 1
    0, 1, 0, 0, 0,  // 2
    0, 0, 1, 0, 0,  // 3
    0, 0, 0, 1, 0,  // 4
    0, 0, 0, 0, 1,  // 5
    2, 0, 0, 0, 0,  // 6
    0, 2, 0, 0, 0,  // 7
    0, 0, 2, 0, 0,  // 8
    0, 0, 0, 2, 0,  // 9
    0, 0, 0, 0, 2,  // 10
    1, 1, 0, 0, 0,  // 11
    // Rows 12-13 complete the degree-2 cross terms of the first coordinate
    // (any unused tuple of total degree <= 3 keeps the basis independent).
    1, 0, 1, 0, 0,  // 12
    1, 0, 0, 1, 0,  // 13
    0, 1, 1, 0, 0,  // 14
    0, 0, 1, 1, 0,  // 15
    0, 0, 0, 1, 1,  // 16
    1, 1, 1, 0, 0,  // 17
    0, 1, 1, 1, 0,  // 18
    0, 0, 1, 1, 1,  // 19
};

// Constant, linear terms and squares take rows 0 to 12; the cross terms then begin with the four
// runs of three neighbours. A basis of 13 functions or fewer has no cross term.
const int TensorBasisD6[19 * 6] = {
    0, 0, 0, 0, 0, 0,  // 0
    1, 0, 0, 0, 0, 0,  // 1
    0, 1, 0, 0, 0, 0,  // 2
    0, 0, 1, 0, 0, 0,  // 3
    0, 0, 0, 1, 0, 0,  // 4
    0, 0, 0, 0, 1, 0,  // 5
    0, 0, 0, 0, 0, 1,  // 6
    2, 0, 0, 0, 0, 0,  // 7
    0, 2, 0, 0, 0, 0,  // 8
    0, 0, 2, 0, 0, 0,  // 9
    0, 0, 0, 2, 0, 0,  // 10
    0, 0, 0, 0, 2, 0,  // 11
    0, 0, 0, 0, 0, 2,  // 12
    1, 1, 1, 0, 0, 0,  // 13
    0, 1, 1, 1, 0, 0,  // 14
    0, 0, 1, 1, 1, 0,  // 15
    0, 0, 0, 1, 1, 1,  // 16
    1, 1, 1, 1, 1, 1,  // 17
    // Row 18: the first cross term, a tuple no other row uses.
    1, 1, 0, 0, 0, 0,  // 18
};

// 1 constant, 7 linear terms, 7 squares, the 7 - 3 = 4 runs of four neighbours and the product of
// all seven: 20 rows. The tables for 8 and 9 coordinates follow the same plan, with 23 and 26
// rows.
const int TensorBasisD7[20 * 7] = {
    0, 0, 0, 0, 0, 0, 0,  // 0
    1, 0, 0, 0, 0, 0, 0,  // 1
    0, 1, 0, 0, 0, 0, 0,  // 2
    0, 0, 1, 0, 0, 0, 0,  // 3
    0, 0, 0, 1, 0, 0, 0,  // 4
    0, 0, 0, 0, 1, 0, 0,  // 5
    0, 0, 0, 0, 0, 1, 0,  // 6
    0, 0, 0, 0, 0, 0, 1,  // 7
    2, 0, 0, 0, 0, 0, 0,  // 8
    0, 2, 0, 0, 0, 0, 0,  // 9
    0, 0, 2, 0, 0, 0, 0,  // 10
    0, 0, 0, 2, 0, 0, 0,  // 11
    0, 0, 0, 0, 2, 0, 0,  // 12
    0, 0, 0, 0, 0, 2, 0,  // 13
    0, 0, 0, 0, 0, 0, 2,  // 14
    1, 1, 1, 1, 0, 0, 0,  // 15
    0, 1, 1, 1, 1, 0, 0,  // 16
    0, 0, 1, 1, 1, 1, 0,  // 17
    0, 0, 0, 1, 1, 1, 1,  // 18
    1, 1, 1, 1, 1, 1, 1,  // 19
};

const int TensorBasisD8[23 * 8] = {
    0, 0, 0, 0, 0, 0, 0, 0,  // 0
    1, 0, 0, 0, 0, 0, 0, 0,  // 1
    0, 1, 0, 0, 0, 0, 0, 0,  // 2
    0, 0, 1, 0, 0, 0, 0, 0,  // 3
    0, 0, 0, 1, 0, 0, 0, 0,  // 4
    0, 0, 0, 0, 1, 0, 0, 0,  // 5
    0, 0, 0, 0, 0, 1, 0, 0,  // 6
    0, 0, 0, 0, 0, 0, 1, 0,  // 7
    0, 0, 0, 0, 0, 0, 0, 1,  // 8
    2, 0, 0, 0, 0, 0, 0, 0,  // 9
    0, 2, 0, 0, 0, 0, 0, 0,  // 10
    0, 0, 2, 0, 0, 0, 0, 0,  // 11
    0, 0, 0, 2, 0, 0, 0, 0,  // 12
    0, 0, 0, 0, 2, 0, 0, 0,  // 13
    0, 0, 0, 0, 0, 2, 0, 0,  // 14
    0, 0, 0, 0, 0, 0, 2, 0,  // 15
    0, 0, 0, 0, 0, 0, 0, 2,  // 16
    1, 1, 1, 1, 0, 0, 0, 0,  // 17
    0, 1, 1, 1, 1, 0, 0, 0,  // 18
    0, 0, 1, 1, 1, 1, 0, 0,  // 19
    0, 0, 0, 1, 1, 1, 1, 0,  // 20
    0, 0, 0, 0, 1, 1, 1, 1,  // 21
    1, 1, 1, 1, 1, 1, 1, 1,  // 22
};

const int TensorBasisD9[26 * 9] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0
    1, 0, 0, 0, 0, 0, 0, 0, 0,  // 1
    0, 1, 0, 0, 0, 0, 0, 0, 0,  // 2
    0, 0, 1, 0, 0, 0, 0, 0, 0,  // 3
    0, 0, 0, 1, 0, 0, 0, 0, 0,  // 4
    0, 0, 0, 0, 1, 0, 0, 0, 0,  // 5
    0, 0, 0, 0, 0, 1, 0, 0, 0,  // 6
    0, 0, 0, 0, 0, 0, 1, 0, 0,  // 7
    0, 0, 0, 0, 0, 0, 0, 1, 0,  // 8
    0, 0, 0, 0, 0, 0, 0, 0, 1,  // 9
    2, 0, 0, 0, 0, 0, 0, 0, 0,  // 10
    0, 2, 0, 0, 0, 0, 0, 0, 0,  // 11
    0, 0, 2, 0, 0, 0, 0, 0, 0,  // 12
    0, 0, 0, 2, 0, 0, 0, 0, 0,  // 13
    0, 0, 0, 0, 2, 0, 0, 0, 0,  // 14
    0, 0, 0, 0, 0, 2, 0, 0, 0,  // 15
    0, 0, 0, 0, 0, 0, 2, 0, 0,  // 16
    0, 0, 0, 0, 0, 0, 0, 2, 0,  // 17
    0, 0, 0, 0, 0, 0, 0, 0, 2,  // 18
    1, 1, 1, 1, 0, 0, 0, 0, 0,  // 19
    0, 1, 1, 1, 1, 0, 0, 0, 0,  // 20
    0, 0, 1, 1, 1, 1, 0, 0, 0,  // 21
    0, 0, 0, 1, 1, 1, 1, 0, 0,  // 22
    0, 0, 0, 0, 1, 1, 1, 1, 0,  // 23
    0, 0, 0, 0, 0, 1, 1, 1, 1,  // 24
    1, 1, 1, 1, 1, 1, 1, 1, 1,  // 25
};

// Rows 21 to 27 are the 10 - 3 = 7 runs of four neighbours. A basis needs 11 functions to hold all
// the linear terms and 21 to hold all the squares.
const int TensorBasisD10[29 * 10] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 1
    0, 1, 0, 0, 0, 0, 0, 0, 0, 0,  // 2
    0, 0, 1, 0, 0, 0, 0, 0, 0, 0,  // 3
    0, 0, 0, 1, 0, 0, 0, 0, 0, 0,  // 4
    0, 0, 0, 0, 1, 0, 0, 0, 0, 0,  // 5
    0, 0, 0, 0, 0, 1, 0, 0, 0, 0,  // 6
    0, 0, 0, 0, 0, 0, 1, 0, 0, 0,  // 7
    0, 0, 0, 0, 0, 0, 0, 1, 0, 0,  // 8
    0, 0, 0, 0, 0, 0, 0, 0, 1, 0,  // 9
    0, 0, 0, 0, 0, 0, 0, 0, 0, 1,  // 10
    2, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 11
    0, 2, 0, 0, 0, 0, 0, 0, 0, 0,  // 12
    0, 0, 2, 0, 0, 0, 0, 0, 0, 0,  // 13
    0, 0, 0, 2, 0, 0, 0, 0, 0, 0,  // 14
    0, 0, 0, 0, 2, 0, 0, 0, 0, 0,  // 15
    0, 0, 0, 0, 0, 2, 0, 0, 0, 0,  // 16
    0, 0, 0, 0, 0, 0, 2, 0, 0, 0,  // 17
    0, 0, 0, 0, 0, 0, 0, 2, 0, 0,  // 18
    0, 0, 0, 0, 0, 0, 0, 0, 2, 0,  // 19
    0, 0, 0, 0, 0, 0, 0, 0, 0, 2,  // 20
    1, 1, 1, 1, 0, 0, 0, 0, 0, 0,  // 21
    0, 1, 1, 1, 1, 0, 0, 0, 0, 0,  // 22
    0, 0, 1, 1, 1, 1, 0, 0, 0, 0,  // 23
    0, 0, 0, 1, 1, 1, 1, 0, 0, 0,  // 24
    0, 0, 0, 0, 1, 1, 1, 1, 0, 0,  // 25
    0, 0, 0, 0, 0, 1, 1, 1, 1, 0,  // 26
    0, 0, 0, 0, 0, 0, 1, 1, 1, 1,  // 27
    1, 1, 1, 1, 1, 1, 1, 1, 1, 0,  // 28
};

}  // extern "C"

namespace {

// x^n as n successive multiplications of 1 by x (n <= 0 gives 1); the order
// of the multiplications fixes the rounding of every regression.
inline double Canonical(double t, int n) {
  double aux = 1.0;
  for (int k = 0; k < n; ++k) aux *= t;
  return aux;
}

// Hermite polynomial of degree n normalised for the weight exp(-t^2)/sqrt(pi),
// with ten-digit coefficients evaluated in exactly this form.
inline double Hermite(double t, int n) {
  switch (n) {
    case 1:
      return 1.414213562 * t;
    case 2:
      return (1.414213562 * t) * t - 0.707106781;
    case 3:
      return ((1.154700538 * t) * t - 1.732050808) * t;
    case 4:
      return (((0.816496581 * t) * t - 2.449489743) * t) * t + 0.612372436;
    case 5:
      return ((((0.516397779 * t) * t - 2.581988897) * t) * t + 1.936491673) * t;
    // Degree 0, but also negative degrees and those above 5. Make_Basis_Plan leaves out the same
    // degrees, so a case added here needs its test changed too.
    default:
      return 1.0;
  }
}

// Function n of an m-coordinate basis: the product, from 1 and in coordinate
// order, of the one-coordinate polynomials of the degrees in row n. An index
// outside the table (a caller's fault) gives 1 rather than a read past it.
template <int M, int Rows, double (*P)(double, int)>
inline double Product(const int (&Table)[Rows * M], const double *x, int n) {
  // As unsigned, a negative n becomes a huge number, so one comparison covers both ends: -1 turns
  // into 4294967295, well above Rows.
  if (static_cast<unsigned>(n) >= static_cast<unsigned>(Rows)) [[unlikely]]
    return 1.0;
  const int *degree = Table + static_cast<std::size_t>(n) * M;
  double aux = 1.0;
  // With the canonical polynomials, row 7 of TensorBasisD2 and x = (2, 3), this is 1 * 2 * 9 = 18.
  // Coordinates of degree 0 multiply by exactly 1, which is why a plan can leave them out without
  // changing a bit.
  for (int i = 0; i < M; ++i) aux *= P(x[i], degree[i]);
  return aux;
}

// Ties a basis name to its function, its largest dimension and its degrees. Lookups go both ways:
// by Name for callers that pass text, by Function in Make_Basis_Plan.
struct Basis_Entry {
  const char *Name;
  BasisFunction Function;
  // The largest dimension accepted without an error. With a table it must equal the number of
  // rows, as Make_Basis_Plan reads the table for n below it. HerD1 stops at 6 because Hermite has
  // degrees 0 to 5.
  int Limit;
  const int *Table;  // the degree table; none for one coordinate (function n is degree n)
  // The number is read after a prefix of exactly four characters, so "CanD10" gives 10; a new name
  // has to keep that shape.
  int Coordinates() const { return std::atoi(Name + 4); }  // "HerD<m>", "CanD<m>"
  // The first letter alone decides the family.
  bool Hermite() const { return Name[0] == 'H'; }
};

// Matched in this order, Hermite first.
const Basis_Entry Bases[] = {
    {"HerD1", HermiteD1, 6, nullptr},          {"HerD2", HermiteD2, 21, TensorBasisD2},
    {"HerD3", HermiteD3, 20, TensorBasisD3},   {"HerD4", HermiteD4, 21, TensorBasisD4},
    {"HerD5", HermiteD5, 20, TensorBasisD5},   {"HerD6", HermiteD6, 19, TensorBasisD6},
    {"HerD7", HermiteD7, 20, TensorBasisD7},   {"HerD8", HermiteD8, 23, TensorBasisD8},
    {"HerD9", HermiteD9, 26, TensorBasisD9},   {"HerD10", HermiteD10, 29, TensorBasisD10},
    {"CanD1", CanoniqueD1, 20, nullptr},       {"CanD2", CanoniqueD2, 21, TensorBasisD2},
    {"CanD3", CanoniqueD3, 20, TensorBasisD3}, {"CanD4", CanoniqueD4, 21, TensorBasisD4},
    {"CanD5", CanoniqueD5, 20, TensorBasisD5}, {"CanD6", CanoniqueD6, 19, TensorBasisD6},
    {"CanD7", CanoniqueD7, 20, TensorBasisD7}, {"CanD8", CanoniqueD8, 23, TensorBasisD8},
    {"CanD9", CanoniqueD9, 26, TensorBasisD9}, {"CanD10", CanoniqueD10, 29, TensorBasisD10},
};

}  // namespace

// Turns a basis into lists of indices, so that Basis_Values computes each one-coordinate value
// once and shares it among the functions. Each function becomes the places of its factors in that
// table of values. A basis that cannot be laid out this way is returned early with just its
// function and count.
vudeviva::Basis_Plan vudeviva::Make_Basis_Plan(BasisFunction Basis, int Count) {
  Basis_Plan plan;
  plan.Function = Basis;
  plan.Count = Count > 0 ? Count : 0;
  const Basis_Entry *entry = nullptr;
  for (const Basis_Entry &b : Bases)
    if (b.Function == Basis) entry = &b;
  // A function that is not in Bases has no known degrees, and a larger count would run past the
  // rows of Factor.
  if (entry == nullptr || plan.Count > Basis_Plan::Max_Functions) return plan;
  // One coordinate: function n is degree n, for any n.
  if (entry->Table == nullptr && plan.Count > Basis_Plan::Stride) return plan;

  // Set only after the tests above, since Basis_Values trusts Factor and Degree as soon as Direct
  // is false.
  plan.Direct = false;
  plan.Hermite = entry->Hermite();
  const int m = plan.Coordinates = entry->Coordinates();
  for (int n = 0; n < plan.Count; ++n) {
    int factors = 0;
    // Beyond its table a function of several coordinates is 1: no factor.
    if (entry->Table == nullptr || n < entry->Limit)
      for (int c = 0; c < m; ++c) {
        // Row 7 of TensorBasisD2, (1, 2), yields two factors: place 1 for the first coordinate and
        // Stride + 2 for the second.
        int degree = entry->Table != nullptr ? entry->Table[n * m + c] : n;
        // Hermite degrees above 5 are 1, like degree 0.
        if (degree <= 0 || (plan.Hermite && degree > 5)) continue;
        // The place is stored in one byte, so the largest c * Stride + degree must stay below 256.
        // Degrees must also stay below Stride, or they would fall among the values of the next
        // coordinate; the count test above ensures this for one coordinate.
        plan.Factor[n][factors++] = static_cast<unsigned char>(c * Basis_Plan::Stride + degree);
        // The highest degree in use tells Basis_Values how far to fill this coordinate. Three
        // functions of CanD2 need degree 1 in both coordinates and nothing more.
        if (degree > plan.Degree[c]) plan.Degree[c] = static_cast<unsigned char>(degree);
      }
    // The longest product sets the length for all functions: for CanD2, 1 with three functions, 2
    // once row 3, (1, 1), joins.
    if (factors > plan.Factors) plan.Factors = factors;
    // Shorter products are padded with the place of the constant 1, so the evaluation loops need
    // no length per function and the result keeps its bits.
    for (int f = factors; f < Basis_Plan::Max_Coordinates; ++f) plan.Factor[n][f] = Basis_Plan::One;
  }
  return plan;
}

// Writes the first Count functions at x into v, with the same bits as calling the basis function
// for each n. It first fills a table of one-coordinate values, then multiplies the entries the
// plan lists.
void vudeviva::Basis_Values(const Basis_Plan &Plan, const double *x, double *v, int Count) {
  // Factor is filled for Plan.Count functions only. Entries of v beyond the cut count are left as
  // they were, and a negative Count writes nothing.
  if (Count > Plan.Count) Count = Plan.Count;
  if (Plan.Direct) {
    for (int n = 0; n < Count; ++n) v[n] = Plan.Function(x, n);
    return;
  }
  // The value of degree k of coordinate c at c*Stride + k: Canonical's
  // successive products, or Hermite's own expression. Degree 0 of the first
  // coordinate holds the 1 of the padding.
  double values[Basis_Plan::Max_Coordinates * Basis_Plan::Stride];
  // The other coordinates' places for degree 0 stay unset; no factor points there, because
  // Make_Basis_Plan skips degree 0.
  values[Basis_Plan::One] = 1.0;
  for (int c = 0; c < Plan.Coordinates; ++c) {
    const double t = x[c];
    double *p = values + c * Basis_Plan::Stride;
    const int top = Plan.Degree[c];
    if (Plan.Hermite) {
      // Starts at 1, so the constant stored above is not overwritten. Degrees up to top are filled
      // even if no function uses them.
      for (int k = 1; k <= top; ++k) p[k] = Hermite(t, k);
    } else if (top > 0) {
      // Canonical starts with 1 * t, which is exactly t, and then multiplies by t each time.
      // Taking each power from the one before repeats that sequence: t^3 is (t * t) * t in both.
      // Forming t^4 as a square of squares could round differently.
      p[1] = t;
      for (int k = 2; k <= top; ++k) p[k] = p[k - 1] * t;
    }
  }
  // The common short products get loops without an inner one; the cases differ in speed, not in
  // result.
  switch (Plan.Factors) {
    // Only constant functions, or none at all.
    case 0:
      for (int n = 0; n < Count; ++n) v[n] = 1.0;
      return;
    case 1:
      // A constant function among them reads the padding place and so gets 1.
      for (int n = 0; n < Count; ++n) v[n] = values[Plan.Factor[n][0]];
      return;
    case 2:
      for (int n = 0; n < Count; ++n)
        v[n] = values[Plan.Factor[n][0]] * values[Plan.Factor[n][1]];
      return;
    default:
      for (int n = 0; n < Count; ++n) {
        // Starting from the first factor instead of 1 is exact, and the factors were listed in
        // coordinate order, so the products round as in Product. The padding comes last and
        // multiplies by 1.
        double a = values[Plan.Factor[n][0]];
        for (int f = 1; f < Plan.Factors; ++f) a *= values[Plan.Factor[n][f]];
        v[n] = a;
      }
  }
}

// The number of coordinates a named basis reads, or 0 for a null or unknown name. The match is
// exact, case included.
int vudeviva::Basis_Coordinates(const char *Name) {
  if (Name == nullptr) return 0;
  for (const Basis_Entry &b : Bases)
    if (std::strcmp(Name, b.Name) == 0) return b.Coordinates();
  return 0;
}

extern "C" {

double CanoniqueD1(const double *x, int n) { return Canonical(x[0], n); }
// The template arguments are coordinates, then rows. The table is passed as a reference to an
// array of Rows * M integers, so a changed row count that is not repeated here fails to compile;
// the Limit in Bases has no such check. x must hold as many values as there are coordinates.
double CanoniqueD2(const double *x, int n) { return Product<2, 21, Canonical>(TensorBasisD2, x, n); }
double CanoniqueD3(const double *x, int n) { return Product<3, 20, Canonical>(TensorBasisD3, x, n); }
double CanoniqueD4(const double *x, int n) { return Product<4, 21, Canonical>(TensorBasisD4, x, n); }
double CanoniqueD5(const double *x, int n) { return Product<5, 20, Canonical>(TensorBasisD5, x, n); }
double CanoniqueD6(const double *x, int n) { return Product<6, 19, Canonical>(TensorBasisD6, x, n); }
double CanoniqueD7(const double *x, int n) { return Product<7, 20, Canonical>(TensorBasisD7, x, n); }
double CanoniqueD8(const double *x, int n) { return Product<8, 23, Canonical>(TensorBasisD8, x, n); }
double CanoniqueD9(const double *x, int n) { return Product<9, 26, Canonical>(TensorBasisD9, x, n); }
double CanoniqueD10(const double *x, int n) { return Product<10, 29, Canonical>(TensorBasisD10, x, n); }

// The Hermite functions read the same degree tables as the canonical ones, so editing a row
// changes both families. With one coordinate, n is the degree itself, and from 6 on the value is
// 1.
double HermiteD1(const double *x, int n) { return Hermite(x[0], n); }
double HermiteD2(const double *x, int n) { return Product<2, 21, Hermite>(TensorBasisD2, x, n); }
double HermiteD3(const double *x, int n) { return Product<3, 20, Hermite>(TensorBasisD3, x, n); }
double HermiteD4(const double *x, int n) { return Product<4, 21, Hermite>(TensorBasisD4, x, n); }
double HermiteD5(const double *x, int n) { return Product<5, 20, Hermite>(TensorBasisD5, x, n); }
double HermiteD6(const double *x, int n) { return Product<6, 19, Hermite>(TensorBasisD6, x, n); }
double HermiteD7(const double *x, int n) { return Product<7, 20, Hermite>(TensorBasisD7, x, n); }
double HermiteD8(const double *x, int n) { return Product<8, 23, Hermite>(TensorBasisD8, x, n); }
double HermiteD9(const double *x, int n) { return Product<9, 26, Hermite>(TensorBasisD9, x, n); }
double HermiteD10(const double *x, int n) { return Product<10, 29, Hermite>(TensorBasisD10, x, n); }

// Returns whether the name matched, not whether the dimension is acceptable: a dimension over the
// limit still gives 1 and is reported through Error alone.
int TestBasisDimension(char *Error, const char *Name, const char *Basis_Name,
                       int Basis_Dimension, int Limit) {
  if (Name == nullptr || Basis_Name == nullptr || std::strcmp(Name, Basis_Name) != 0) return 0;
  // HerD1 asked for 8 functions gives "#Error : Too high basis dimension (max for HerD1 : 6)".
  if (Basis_Dimension > Limit) {
    vudeviva::Append(Error, BasisDimensionError);
    vudeviva::Append(Error, Basis_Name);
    vudeviva::Append_Format(Error, " : %d", Limit);
    vudeviva::Append(Error, ")");
  }
  return 1;
}

// Returns 1 for a known name, even when the dimension was refused, and 0 for an unknown or null
// one, without a message about the name. Callers have to look at Error to learn whether the
// dimension passed.
int CheckBasisDimension(char *Error, const char *Name, int Basis_Dimension) {
  if (Basis_Dimension <= 0) vudeviva::Append(Error, "#Error : basis dimension must be >0");
  for (const Basis_Entry &b : Bases)
    if (TestBasisDimension(Error, Name, b.Name, Basis_Dimension, b.Limit)) return 1;
  return 0;
}

// Looks up the function of a named basis and checks the dimension on the way. An unknown name
// leaves *Basis untouched and appends an error.
void Name_To_Basis(char *Error, const char *Name, BasisFunction *Basis, int Basis_Dimension) {
  if (Name != nullptr) {
    for (const Basis_Entry &b : Bases) {
      if (std::strcmp(Name, b.Name) != 0) continue;
      // Stored before the dimension is checked, so a function handed back does not mean success;
      // Error tells. A null Basis asks for the checks alone.
      if (Basis != nullptr) *Basis = b.Function;
      CheckBasisDimension(Error, Name, Basis_Dimension);
      return;
    }
  }
  // A null name is reported as empty parentheses.
  vudeviva::Append_Named(Error, Basis_Error, Name != nullptr ? Name : "");
}

}  // extern "C"
