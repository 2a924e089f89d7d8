// Cholesky factorisation, inversion of the factor and solves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/memory.hpp"
#include "vudeviva.h"

namespace {

using Matrix = std::vector<double>;

// The work vector is module state: every test starts with one of order 8
// and releases it.
class CholeskyTest : public ::testing::Test {
 protected:
  char error[VUDEVIVA_LENGTH_MAX] = "";
  void SetUp() override {
    Cholesky_Allocation(error, 8);
    ASSERT_STREQ(error, "");
  }
  void TearDown() override {
    vudeviva::testing::Fail_Allocations_After(-1);
    Cholesky_Liberation();
  }
};

// A well conditioned SPD matrix M.M^T + n.I with a fixed seed.
Matrix Random_Spd(int n, unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  Matrix m(n * n), a(n * n);
  for (double &x : m) x = uniform(engine);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = i == j ? n : 0.0;
      for (int k = 0; k < n; ++k) s += m[i * n + k] * m[j * n + k];
      a[i * n + j] = s;
    }
  return a;
}

bool Same_Bits(const Matrix &a, const Matrix &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST_F(CholeskyTest, OrderOne) {
  Matrix a = {4.0};
  EXPECT_EQ(Cholesky(a.data(), 1), 0);
  EXPECT_EQ(a[0], 2.0);

  double b = 8.0, x = -1.0;
  Resolution(&b, &x, a.data(), 1);
  EXPECT_EQ(x, 2.0);
  EXPECT_EQ(b, 8.0);

  InverseCholesky(a.data(), 1);
  EXPECT_EQ(a[0], 0.5);
}

TEST_F(CholeskyTest, OrderZeroTouchesNothing) {
  double sentinel[2] = {-3.0, 7.0}, x = 5.0;
  EXPECT_EQ(Cholesky(sentinel, 0), 0);
  InverseCholesky(sentinel, 0);
  Resolution(sentinel, &x, sentinel, 0);
  EXPECT_EQ(sentinel[0], -3.0);
  EXPECT_EQ(sentinel[1], 7.0);
  EXPECT_EQ(x, 5.0);
}

TEST_F(CholeskyTest, FactorInverseAndSolveOnRandomMatrix) {
  const int n = 6;
  const Matrix a = Random_Spd(n, 12345);
  Matrix l = a;
  ASSERT_EQ(Cholesky(l.data(), n), 0);

  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (j > i) {
        // The strict upper triangle still holds the input.
        EXPECT_EQ(l[i * n + j], a[i * n + j]) << i << "," << j;
        continue;
      }
      double s = 0.0;  // (L.L^T)(i, j) from the lower triangle only
      for (int k = 0; k <= j; ++k) s += l[i * n + k] * l[j * n + k];
      EXPECT_NEAR(s, a[i * n + j], 1e-12 * n) << i << "," << j;
    }

  std::vector<double> b(n), x(n, 0.0);
  for (int i = 0; i < n; ++i) b[i] = i - 2.5;
  const std::vector<double> b0 = b;
  Resolution(b.data(), x.data(), l.data(), n);
  EXPECT_EQ(b, b0);
  for (int i = 0; i < n; ++i) {
    double s = 0.0;
    for (int k = 0; k < n; ++k) s += a[i * n + k] * x[k];
    EXPECT_NEAR(s, b[i], 1e-12 * n) << i;
  }

  // Resolution reads only the lower triangle: garbage above changes nothing.
  Matrix dirty = l;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) dirty[i * n + j] = 1e300;
  std::vector<double> y(n, 0.0);
  Resolution(b.data(), y.data(), dirty.data(), n);
  EXPECT_EQ(x, y);

  Matrix inv = l;
  InverseCholesky(inv.data(), n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (j > i) {
        EXPECT_EQ(inv[i * n + j], 0.0) << i << "," << j;
      }
      double s = 0.0;  // (L^-1 . L)(i, j), L taken from its lower triangle
      for (int k = j; k <= i; ++k) s += inv[i * n + k] * l[k * n + j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-13 * n) << i << "," << j;
    }
}

// The three routines written out in their defining order of operations:
// the sums of the factorisation and of the forward sweep run from k = i-1
// (j-1) down to 0, the back sweep and the inversion upwards. A different
// order changes the last bits, and with them every regression.
int Reference_Cholesky(Matrix &a, int n) {
  int failed = 0;
  for (int i = 0; i < n && !failed; ++i)
    for (int j = i; j < n; ++j) {
      double x = a[i * n + j];
      for (int k = i - 1; k >= 0; --k) x -= a[i * n + k] * a[j * n + k];
      if (j == i) {
        if (x <= 0)
          failed = 1;
        else
          a[i * n + i] = std::sqrt(x);
      } else {
        a[j * n + i] = x / a[i * n + i];
      }
    }
  return failed;
}

void Reference_Inverse(Matrix &l, int n) {
  std::vector<double> diag(n);
  for (int i = 0; i < n; ++i) diag[i] = l[i * n + i];
  for (int i = 0; i < n; ++i) {
    l[i * n + i] = 1 / diag[i];
    for (int j = i + 1; j < n; ++j) {
      double s = 0;
      for (int k = i; k < j; ++k) s += l[j * n + k] * l[i * n + k];
      l[i * n + j] = -s / diag[j];
      l[j * n + i] = 0;
    }
  }
  for (int r = 0; r < n; ++r)
    for (int c = 0; c <= r; ++c) l[r * n + c] = l[c * n + r];
  for (int r = 0; r < n; ++r)
    for (int c = r + 1; c < n; ++c) l[r * n + c] = 0;
}

std::vector<double> Reference_Solve(const std::vector<double> &b, const Matrix &l, int n) {
  std::vector<double> x(n);
  for (int j = 0; j < n; ++j) {
    double s = b[j];
    for (int k = j - 1; k >= 0; --k) s -= l[j * n + k] * x[k];
    x[j] = s / l[j * n + j];
  }
  for (int j = n - 1; j >= 0; --j) {
    double s = x[j];
    for (int k = j + 1; k < n; ++k) s -= l[k * n + j] * x[k];
    x[j] = s / l[j * n + j];
  }
  return x;
}

TEST_F(CholeskyTest, OrderOfOperationsBitForBit) {
  Cholesky_Allocation(error, 29);
  ASSERT_STREQ(error, "");
  std::mt19937 engine(99);
  std::normal_distribution<double> gauss;
  for (int n = 1; n <= 29; ++n) {
    SCOPED_TRACE(n);
    // Badly scaled on purpose, with noise in the lower triangle (never read).
    Matrix a = Random_Spd(n, 1000 + n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) a[i * n + j] *= i <= j ? std::exp(0.5 * (i + j) - 3) : gauss(engine);
    Matrix l = a, ref = a;
    ASSERT_EQ(Cholesky(l.data(), n), 0);
    ASSERT_EQ(Reference_Cholesky(ref, n), 0);
    ASSERT_TRUE(Same_Bits(l, ref));

    std::vector<double> b(n), x(n);
    for (double &v : b) v = gauss(engine);
    Resolution(b.data(), x.data(), l.data(), n);
    EXPECT_EQ(x, Reference_Solve(b, ref, n));

    InverseCholesky(l.data(), n);
    Reference_Inverse(ref, n);
    EXPECT_TRUE(Same_Bits(l, ref));
  }
}

TEST_F(CholeskyTest, OnlyUpperTriangleOfInputMatters) {
  const int n = 5;
  Matrix a = Random_Spd(n, 7), b = a;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      a[i * n + j] = -1e6;
      b[i * n + j] = std::nan("");
    }
  ASSERT_EQ(Cholesky(a.data(), n), 0);
  ASSERT_EQ(Cholesky(b.data(), n), 0);
  EXPECT_TRUE(Same_Bits(a, b));
}

// A non-positive pivot in column `bad` returns 1; that column is still
// completed and the later ones are not touched.
TEST_F(CholeskyTest, NonPositivePivotStopsAfterItsColumn) {
  struct Case {
    const char *name;
    double second_diagonal;  // A(1, 1) with A(0, 0) = 4, A(0, 1) = 2
  };
  for (const Case c : {Case{"zero", 1.0}, Case{"negative", 0.5}}) {
    SCOPED_TRACE(c.name);
    const int n = 4;
    Matrix a(n * n, 0.0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) a[i * n + j] = i <= j ? (i == j ? 4.0 : 1.0) : 100.0 + i * n + j;
    a[0 * n + 1] = 2.0;
    a[1 * n + 1] = c.second_diagonal;
    Matrix l = a;
    EXPECT_EQ(Cholesky(l.data(), n), 1);
    // Column 0 is factorised.
    EXPECT_EQ(l[0], 2.0);
    EXPECT_EQ(l[1 * n + 0], 1.0);
    // Column 1: no pivot stored, the rows below are divided by the old value.
    EXPECT_EQ(l[1 * n + 1], c.second_diagonal);
    for (int j = 2; j < n; ++j) EXPECT_NE(l[j * n + 1], a[j * n + 1]) << j;
    // Columns 2 and 3 untouched (diagonal and lower triangle), upper kept.
    for (int i = 2; i < n; ++i)
      for (int j = i; j < n; ++j) EXPECT_EQ(l[j * n + i], a[j * n + i]) << j << "," << i;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) EXPECT_EQ(l[i * n + j], a[i * n + j]);
  }
}

TEST_F(CholeskyTest, NanPivotPasses) {
  double a = std::nan("");
  EXPECT_EQ(Cholesky(&a, 1), 0);
  EXPECT_TRUE(std::isnan(a));
}

TEST_F(CholeskyTest, SecondAllocationKeepsTheVector) {
  // Any new allocation would fail; asking again for the same order must
  // not try one.
  vudeviva::testing::Fail_Allocations_After(0);
  Cholesky_Allocation(error, 8);
  Cholesky_Allocation(error, 3);
  EXPECT_STREQ(error, "");
  double a[4] = {4.0, 0.0, 0.0, 9.0};
  ASSERT_EQ(Cholesky(a, 2), 0);
  InverseCholesky(a, 2);
  EXPECT_EQ(a[0], 0.5);
  EXPECT_EQ(a[3], 1.0 / 3.0);
}

TEST_F(CholeskyTest, AllocationFailure) {
  Cholesky_Liberation();
  vudeviva::testing::Fail_Allocations_After(0);
  Cholesky_Allocation(error, 4);
  EXPECT_STREQ(error, "#Error : Memory allocation failure (DiagM,Cholesky_Allocation)");
}

// Hardening: with no work vector, or one shorter than the order, the
// inversion leaves the matrix as it is instead of writing out of bounds.
TEST_F(CholeskyTest, InversionWithoutLargeEnoughWorkVectorLeavesMatrix) {
  const int n = 10;
  Matrix l = Random_Spd(n, 3);
  ASSERT_EQ(Cholesky(l.data(), n), 0);
  const Matrix before = l;
  InverseCholesky(l.data(), n);  // work vector holds 8
  EXPECT_TRUE(Same_Bits(l, before));
  Cholesky_Liberation();
  InverseCholesky(l.data(), n);
  EXPECT_TRUE(Same_Bits(l, before));
  // A larger order grows the vector, and the inversion then runs.
  Cholesky_Allocation(error, n);
  ASSERT_STREQ(error, "");
  InverseCholesky(l.data(), n);
  EXPECT_FALSE(Same_Bits(l, before));
}

}  // namespace
