// Regression bases: name and dimension checks, the degree tables, and the
// values of the evaluation functions.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "vudeviva.h"

namespace {

struct Basis_Info {
  const char *name;
  BasisFunction function;
  int limit;
  int m;              // coordinates read
  const int *table;   // degree table, null for one coordinate
  bool hermite;
};

const Basis_Info All_Bases[] = {
    {"HerD1", HermiteD1, 6, 1, nullptr, true},
    {"HerD2", HermiteD2, 21, 2, TensorBasisD2, true},
    {"HerD3", HermiteD3, 20, 3, TensorBasisD3, true},
    {"HerD4", HermiteD4, 21, 4, TensorBasisD4, true},
    {"HerD5", HermiteD5, 20, 5, TensorBasisD5, true},
    {"HerD6", HermiteD6, 19, 6, TensorBasisD6, true},
    {"HerD7", HermiteD7, 20, 7, TensorBasisD7, true},
    {"HerD8", HermiteD8, 23, 8, TensorBasisD8, true},
    {"HerD9", HermiteD9, 26, 9, TensorBasisD9, true},
    {"HerD10", HermiteD10, 29, 10, TensorBasisD10, true},
    {"CanD1", CanoniqueD1, 20, 1, nullptr, false},
    {"CanD2", CanoniqueD2, 21, 2, TensorBasisD2, false},
    {"CanD3", CanoniqueD3, 20, 3, TensorBasisD3, false},
    {"CanD4", CanoniqueD4, 21, 4, TensorBasisD4, false},
    {"CanD5", CanoniqueD5, 20, 5, TensorBasisD5, false},
    {"CanD6", CanoniqueD6, 19, 6, TensorBasisD6, false},
    {"CanD7", CanoniqueD7, 20, 7, TensorBasisD7, false},
    {"CanD8", CanoniqueD8, 23, 8, TensorBasisD8, false},
    {"CanD9", CanoniqueD9, 26, 9, TensorBasisD9, false},
    {"CanD10", CanoniqueD10, 29, 10, TensorBasisD10, false},
};

std::string Select(const char *name, int D, BasisFunction *out = nullptr) {
  char error[VUDEVIVA_LENGTH_MAX] = "";
  BasisFunction f = nullptr;
  Name_To_Basis(error, name, out ? out : &f, D);
  return error;
}

// Degree of coordinate i in function n (one-coordinate bases: degree n).
int Degree(const Basis_Info &b, int n, int i) {
  return b.table ? b.table[n * b.m + i] : n;
}

TEST(BasisSelection, MessagesOfNameAndDimension) {
  struct Case {
    const char *name;
    int D;
    const char *message;
  } cases[] = {
      {"HerD1", 6, ""},
      {"HerD1", 7, "#Error : Too high basis dimension (max for HerD1 : 6)"},
      {"CanD1", 20, ""},
      {"CanD1", 21, "#Error : Too high basis dimension (max for CanD1 : 20)"},
      {"CanD10", 30, "#Error : Too high basis dimension (max for CanD10 : 29)"},
      {"HerD3", 0, "#Error : basis dimension must be >0"},
      {"CanD2", -4, "#Error : basis dimension must be >0"},
      {"herd1", 3, "#Error : Unknown basis (herd1)"},
      {"HerD11", 3, "#Error : Unknown basis (HerD11)"},
      {"HerD1 ", 3, "#Error : Unknown basis (HerD1 )"},
      {"", 3, "#Error : Unknown basis ()"},
      // An unknown name is not checked further, even with a bad dimension.
      {"CanD0", 0, "#Error : Unknown basis (CanD0)"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Select(c.name, c.D), c.message) << c.name << " D=" << c.D;
}

TEST(BasisSelection, EveryNameAtItsLimitAndOneAbove) {
  for (const Basis_Info &b : All_Bases) {
    BasisFunction f = nullptr;
    EXPECT_EQ(Select(b.name, b.limit, &f), "") << b.name;
    EXPECT_EQ(f, b.function) << b.name;
    EXPECT_EQ(Select(b.name, 1), "") << b.name;

    // The function is stored even when the dimension is then rejected.
    f = nullptr;
    std::string expected = std::string("#Error : Too high basis dimension (max for ") + b.name +
                           " : " + std::to_string(b.limit) + ")";
    EXPECT_EQ(Select(b.name, b.limit + 1, &f), expected);
    EXPECT_EQ(f, b.function) << b.name;
  }
}

TEST(BasisSelection, UnknownNameLeavesTheCallersFunction) {
  char error[VUDEVIVA_LENGTH_MAX] = "";
  BasisFunction f = CanoniqueD3;
  Name_To_Basis(error, "Legendre", &f, 3);
  EXPECT_EQ(f, CanoniqueD3);
  EXPECT_STREQ(error, "#Error : Unknown basis (Legendre)");
}

TEST(BasisSelection, MessagesAppendToWhatIsThere) {
  char error[VUDEVIVA_LENGTH_MAX] = "#Error : earlier.";
  BasisFunction f = nullptr;
  Name_To_Basis(error, "HerD2", &f, 22);
  EXPECT_STREQ(error, "#Error : earlier.#Error : Too high basis dimension (max for HerD2 : 21)");
}

TEST(BasisSelection, CheckAndTestReturnValues) {
  char error[VUDEVIVA_LENGTH_MAX] = "";
  EXPECT_EQ(CheckBasisDimension(error, "CanD4", 21), 1);
  EXPECT_EQ(CheckBasisDimension(error, "Nope", 5), 0);
  EXPECT_STREQ(error, "");
  EXPECT_EQ(CheckBasisDimension(error, "Nope", 0), 0);
  EXPECT_STREQ(error, "#Error : basis dimension must be >0");

  error[0] = '\0';
  EXPECT_EQ(TestBasisDimension(error, "CanD4", "CanD3", 99, 20), 0);
  EXPECT_STREQ(error, "");
  EXPECT_EQ(TestBasisDimension(error, "CanD3", "CanD3", 20, 20), 1);
  EXPECT_STREQ(error, "");
  EXPECT_EQ(TestBasisDimension(error, "X", "X", 8, 7), 1);
  EXPECT_STREQ(error, "#Error : Too high basis dimension (max for X : 7)");
}

TEST(BasisTables, RowsAreDistinctDegreeTuples) {
  for (const Basis_Info &b : All_Bases) {
    if (b.table == nullptr || b.hermite) continue;  // the two families share tables
    std::set<std::vector<int>> rows;
    for (int n = 0; n < b.limit; ++n) {
      std::vector<int> row(b.table + n * b.m, b.table + (n + 1) * b.m);
      for (int deg : row) EXPECT_GE(deg, 0) << b.name << " row " << n;
      EXPECT_TRUE(rows.insert(row).second) << b.name << " row " << n << " repeats";
    }
    // Row 0 is the constant.
    for (int i = 0; i < b.m; ++i) EXPECT_EQ(b.table[i], 0) << b.name;
  }
  for (int n = 0; n < 20; ++n) {
    int total = 0;
    for (int i = 0; i < 5; ++i) total += TensorBasisD5[n * 5 + i];
    EXPECT_LE(total, 3) << "TensorBasisD5 row " << n;
  }
  // Hermite degrees above 5 do not exist: every table stays within them.
  for (const Basis_Info &b : All_Bases) {
    if (!b.hermite) continue;
    for (int n = 0; n < b.limit; ++n)
      for (int i = 0; i < b.m; ++i) EXPECT_LE(Degree(b, n, i), 5) << b.name;
  }
}

TEST(BasisTables, FixedRowsAsPublished) {
  EXPECT_EQ(std::vector<int>(TensorBasisD2 + 17 * 2, TensorBasisD2 + 18 * 2),
            (std::vector<int>{3, 2}));
  EXPECT_EQ(std::vector<int>(TensorBasisD3 + 15 * 3, TensorBasisD3 + 16 * 3),
            (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(std::vector<int>(TensorBasisD4 + 15 * 4, TensorBasisD4 + 16 * 4),
            (std::vector<int>{1, 1, 0, 1}));
  EXPECT_EQ(std::vector<int>(TensorBasisD5 + 19 * 5, TensorBasisD5 + 20 * 5),
            (std::vector<int>{0, 0, 1, 1, 1}));
  EXPECT_EQ(std::vector<int>(TensorBasisD6 + 17 * 6, TensorBasisD6 + 18 * 6),
            (std::vector<int>{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(std::vector<int>(TensorBasisD7 + 18 * 7, TensorBasisD7 + 19 * 7),
            (std::vector<int>{0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(std::vector<int>(TensorBasisD8 + 9 * 8, TensorBasisD8 + 10 * 8),
            (std::vector<int>{2, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<int>(TensorBasisD9 + 24 * 9, TensorBasisD9 + 25 * 9),
            (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(std::vector<int>(TensorBasisD10 + 28 * 10, TensorBasisD10 + 29 * 10),
            (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
}

TEST(BasisValues, WorkedExamples) {
  const double x2[] = {1, 2};
  EXPECT_NEAR(HermiteD2(x2, 3), 4.0, 1e-8);
  EXPECT_EQ(HermiteD2(x2, 3), (1.414213562 * 1.0) * (1.414213562 * 2.0));
  const double x3[] = {2, 3, 5};
  EXPECT_EQ(CanoniqueD3(x3, 15), 50.0);
  const double t[] = {-3};
  EXPECT_EQ(CanoniqueD1(t, 0), 1.0);
  EXPECT_EQ(CanoniqueD1(t, -2), 1.0);
  EXPECT_EQ(CanoniqueD1(t, 3), -27.0);
  EXPECT_EQ(HermiteD1(t, 0), 1.0);
  EXPECT_EQ(HermiteD1(t, 6), 1.0);
  EXPECT_EQ(HermiteD1(t, -1), 1.0);
}

TEST(BasisValues, FunctionZeroIsOneEverywhere) {
  const double points[][10] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {-1, 2, -3, 4, -5, 6, -7, 8, -9, 10},
      {1e10, -1e-10, 0.5, 123.25, -0.75, 3, 1, 2, 1e5, -1e5},
      {INFINITY, -INFINITY, 0, 1, 2, 3, 4, 5, 6, 7},
  };
  for (const Basis_Info &b : All_Bases)
    for (const auto &p : points) EXPECT_EQ(b.function(p, 0), 1.0) << b.name;
}

// Normalised Hermite polynomial by the three-term recurrence of the
// physicists' Hn, divided by sqrt(2^n n!).
double Hermite_Reference(double t, int n) {
  double h0 = 1, h1 = 2 * t;
  if (n == 0) return 1;
  for (int k = 1; k < n; ++k) {
    double h2 = 2 * t * h1 - 2 * k * h0;
    h0 = h1;
    h1 = h2;
  }
  double norm = std::pow(2.0, n);
  for (int k = 2; k <= n; ++k) norm *= k;
  return h1 / std::sqrt(norm);
}

TEST(BasisValues, HermiteD1MatchesTheNormalisedPolynomials) {
  for (double t : {-2.5, -1.0, -0.3, 0.0, 0.4, 1.0, 1.7, 3.0})
    for (int n = 0; n <= 5; ++n) {
      const double x[] = {t};
      double ref = Hermite_Reference(t, n);
      EXPECT_NEAR(HermiteD1(x, n), ref, 1e-8 * (1 + std::fabs(ref))) << "t=" << t << " n=" << n;
    }
}

// Each multi-coordinate function is exactly the product, from 1 and in
// coordinate order, of the one-coordinate values its table row names.
TEST(BasisValues, ProductsFollowTheirOwnTable) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  for (const Basis_Info &b : All_Bases) {
    if (b.table == nullptr) continue;
    BasisFunction one = b.hermite ? HermiteD1 : CanoniqueD1;
    for (int trial = 0; trial < 20; ++trial) {
      double x[10];
      for (double &v : x) v = u(rng);
      for (int n = 0; n < b.limit; ++n) {
        double expected = 1.0;
        for (int i = 0; i < b.m; ++i) expected *= one(&x[i], Degree(b, n, i));
        ASSERT_EQ(b.function(x, n), expected) << b.name << " n=" << n;
      }
    }
  }
}

// Reads only its own coordinates: what lies past them must not matter.
TEST(BasisValues, ReadsOnlyItsCoordinates) {
  for (const Basis_Info &b : All_Bases) {
    double x[11], y[11];
    for (int i = 0; i < 11; ++i) x[i] = y[i] = 0.1 * (i + 1);
    for (int i = b.m; i < 11; ++i) y[i] = 1e6;
    for (int n = 0; n < b.limit; ++n) EXPECT_EQ(b.function(x, n), b.function(y, n)) << b.name;
  }
}

// Smallest Cholesky pivot of a symmetric matrix scaled to unit diagonal
// (1 for orthogonal columns, near 0 for dependent ones); -1 when the
// factorisation breaks down.
double Min_Pivot(std::vector<double> a, int N) {
  std::vector<double> scale(N);
  for (int j = 0; j < N; ++j) scale[j] = 1 / std::sqrt(a[j * N + j]);
  for (int j = 0; j < N; ++j)
    for (int k = 0; k < N; ++k) a[j * N + k] *= scale[j] * scale[k];
  double min_pivot = INFINITY;
  for (int j = 0; j < N; ++j) {
    double s = a[j * N + j];
    for (int k = 0; k < j; ++k) s -= a[j * N + k] * a[j * N + k];
    if (!(s > 0)) return -1;
    min_pivot = std::min(min_pivot, s);
    double l = std::sqrt(s);
    a[j * N + j] = l;
    for (int i = j + 1; i < N; ++i) {
      double t = a[i * N + j];
      for (int k = 0; k < j; ++k) t -= a[i * N + k] * a[j * N + k];
      a[i * N + j] = t / l;
    }
  }
  return min_pivot;
}

// The regressions need the functions of a basis, at its largest dimension,
// to be linearly independent: their Gram matrix on random points must be
// comfortably positive definite.
TEST(BasisValues, FunctionsAreLinearlyIndependent) {
  std::mt19937_64 rng(5);
  // The Hermite functions are orthonormal for N(0, 1/2) coordinates.
  std::normal_distribution<double> gauss(0.0, std::sqrt(0.5));
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  const int points = 400;
  for (const Basis_Info &b : All_Bases) {
    // Twenty monomials of one variable are independent but far too
    // ill-conditioned for a Gram matrix; their degrees are distinct anyway.
    const int D = b.m == 1 && !b.hermite ? 8 : b.limit;
    std::vector<double> gram(static_cast<std::size_t>(D) * D, 0.0), f(D);
    for (int p = 0; p < points; ++p) {
      double x[10];
      for (double &v : x) v = b.hermite ? gauss(rng) : uniform(rng);
      for (int n = 0; n < D; ++n) f[n] = b.function(x, n);
      for (int j = 0; j < D; ++j)
        for (int k = 0; k < D; ++k) gram[j * D + k] += f[j] * f[k] / points;
    }
    double pivot = Min_Pivot(gram, D);
    // A repeated row gives a pivot at rounding level or a breakdown.
    EXPECT_GT(pivot, b.hermite ? 5e-2 : 1e-4) << b.name;
  }
}

// A caller's index past the table is its own fault, but must not read
// beyond the table.
TEST(BasisValues, IndexOutsideTheTableGivesOne) {
  const double x[10] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  for (const Basis_Info &b : All_Bases) {
    if (b.table == nullptr) continue;
    EXPECT_EQ(b.function(x, b.limit), 1.0) << b.name;
    EXPECT_EQ(b.function(x, -1), 1.0) << b.name;
  }
}

// The degree tables as their definitions build them: explicit rows for two
// to four coordinates, then groups (the constant, e_i, 2e_i, k consecutive
// ones from i, all ones). Rows 12-13 of the five-coordinate table and row 18
// of the six-coordinate one are our own choice, pinned here: a change of any
// row changes every basis that uses it.
std::vector<std::vector<int>> Defined_Table(int m) {
  std::vector<std::vector<int>> rows;
  auto row = [&](std::vector<int> r) { rows.push_back(r); };
  auto constant = [&] { row(std::vector<int>(m, 0)); };
  auto units = [&](int degree) {
    for (int i = 0; i < m; ++i) {
      std::vector<int> r(m, 0);
      r[i] = degree;
      row(r);
    }
  };
  auto ones = [&](int k, int first, int last) {
    for (int i = first; i <= last; ++i) {
      std::vector<int> r(m, 0);
      for (int j = i; j < i + k; ++j) r[j] = 1;
      row(r);
    }
  };
  switch (m) {
    case 2:
      for (auto r : std::vector<std::vector<int>>{
               {0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}, {0, 2}, {2, 1}, {1, 2}, {3, 0}, {0, 3}, {2, 2},
               {1, 3}, {3, 1}, {4, 0}, {0, 4}, {1, 4}, {4, 1}, {3, 2}, {2, 3}, {5, 0}, {0, 5}})
        row(r);
      break;
    case 3:
      for (auto r : std::vector<std::vector<int>>{
               {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2},
               {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 0}, {1, 2, 0}, {0, 1, 2},
               {0, 2, 1}, {1, 0, 2}, {2, 0, 1}, {3, 0, 0}, {0, 3, 0}, {0, 0, 3}})
        row(r);
      break;
    case 4:
      constant();
      units(1);
      units(2);
      for (auto r : std::vector<std::vector<int>>{{1, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 1, 1},
                                                  {1, 1, 1, 0}, {0, 1, 1, 1}, {1, 0, 1, 1},
                                                  {1, 1, 0, 1}})
        row(r);
      units(3);
      row({1, 1, 1, 1});
      break;
    case 5:
      constant();
      units(1);
      units(2);
      row({1, 1, 0, 0, 0});
      row({1, 0, 1, 0, 0});  // our choice
      row({1, 0, 0, 1, 0});  // our choice
      ones(2, 1, 3);
      ones(3, 0, 2);
      break;
    case 6:
      constant();
      units(1);
      units(2);
      ones(3, 0, 3);
      ones(6, 0, 0);
      row({1, 1, 0, 0, 0, 0});  // our choice
      break;
    default:  // 7 to 10
      constant();
      units(1);
      units(2);
      ones(4, 0, m - 4);
      ones(m == 10 ? 9 : m, 0, 0);
      break;
  }
  return rows;
}

TEST(BasisTables, EveryRowAsDefined) {
  for (const Basis_Info &b : All_Bases) {
    if (b.table == nullptr || b.hermite) continue;  // the two families share tables
    const std::vector<std::vector<int>> defined = Defined_Table(b.m);
    ASSERT_EQ(defined.size(), static_cast<std::size_t>(b.limit)) << b.name;
    for (int n = 0; n < b.limit; ++n) {
      const std::vector<int> row(b.table + n * b.m, b.table + (n + 1) * b.m);
      EXPECT_EQ(row, defined[n]) << b.name << " row " << n;
    }
  }
}

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The one-coordinate Hermite values are the ten-digit coefficients in their
// stated evaluation order, to the last bit.
TEST(BasisValues, HermiteD1IsItsTenDigitFormBitForBit) {
  auto stated = [](double t, int n) {
    switch (n) {
      case 1: return 1.414213562 * t;
      case 2: return (1.414213562 * t) * t - 0.707106781;
      case 3: return ((1.154700538 * t) * t - 1.732050808) * t;
      case 4: return (((0.816496581 * t) * t - 2.449489743) * t) * t + 0.612372436;
      case 5: return ((((0.516397779 * t) * t - 2.581988897) * t) * t + 1.936491673) * t;
      default: return 1.0;
    }
  };
  std::vector<double> points = {0.0,  -0.0, 1.0,    -1.0,  0.5,  -0.5, 1e-300, -3.7,
                                2.25, 1e10, -1e100, 0.123456789012345, 0.7071067811865476};
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-4.0, 4.0);
  for (int i = 0; i < 200; ++i) points.push_back(u(rng));
  for (double t : points)
    for (int n = 0; n <= 6; ++n) {
      const double x[] = {t};
      EXPECT_EQ(Bits(HermiteD1(x, n)), Bits(stated(t, n))) << "t=" << t << " n=" << n;
    }
}

}  // namespace
