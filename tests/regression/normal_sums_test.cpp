// The normal equations formed and summed tile by tile on several threads
// hold the same bits as each entry summed row after row on one thread, from
// whatever M and R held before (a workspace in blocks adds to them block
// after block): every size of the system, with and without M, the rows the
// former leaves out of the money skipped, tiles of a few rows or the
// library's own; every row added, or only those in the money.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "regression/induction.hpp"
#include "support/threads.hpp"

namespace {

using vudeviva::regression::Normal_Sums;
using vudeviva::regression::Row_Stride;

struct System {
  std::vector<double> M, R;
  std::size_t taken = 0;
};

// Rows of D regressors drawn from a fixed seed, some far apart in scale so
// that the order of the additions shows; about a third out of the money
// (payoff 0, -0 or negative).
struct Rows {
  std::size_t n, stride;
  int D;
  std::vector<double> values, y, payoff;
  Rows(std::size_t rows, int d) : n(rows), stride(Row_Stride(d)), D(d) {
    std::mt19937_64 engine(rows * 131 + std::size_t(d));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    values.resize(n * stride);
    y.resize(n);
    payoff.resize(n);
    for (std::size_t r = 0; r < n; ++r) {
      for (int l = 0; l < D; ++l) values[r * stride + l] = u(engine) * (r % 7 == 3 ? 1e8 : 1.0);
      y[r] = u(engine) * 100;
      const double p = u(engine);
      payoff[r] = p < -0.4 ? (r % 2 ? -0.0 : 0.0) : p < -0.3 ? -p : p + 0.3;
    }
  }
};

System Start(int D) {
  System s;
  s.M.assign(std::size_t(D) * D, 0.0);
  s.R.assign(std::size_t(D), 0.0);
  for (int l = 0; l < D; ++l) {
    s.R[l] = 0.25 * l;
    for (int m = l; m < D; ++m) s.M[std::size_t(l) * D + m] = 1.0 / (1 + l + m);
  }
  return s;
}

System One_By_One(const Rows &rows, bool with_m, bool every_row) {
  System s = Start(rows.D);
  const int D = rows.D;
  for (std::size_t r = 0; r < rows.n; ++r) {
    if (!every_row && !(rows.payoff[r] > 0)) continue;
    const double *v = rows.values.data() + r * rows.stride;
    ++s.taken;
    for (int l = 0; l < D; ++l) {
      if (with_m)
        for (int m = l; m < D; ++m) s.M[std::size_t(l) * D + m] += v[l] * v[m];
      s.R[l] += rows.y[r] * v[l];
    }
  }
  return s;
}

// The former writes each row, its cash flow and its payoff as the fit does
// (regressors only in the money: the rest of V holds garbage), or every row
// when every row is added.
System Pipelined(const Rows &rows, bool with_m, bool every_row) {
  System s = Start(rows.D);
  std::vector<double> V(rows.n * rows.stride, 1e300), Y(rows.n, -1.0), P(rows.n, 7.0);
  s.taken = Normal_Sums(with_m ? s.M.data() : nullptr, s.R.data(), V.data(), Y.data(),
                        every_row ? nullptr : P.data(),
                        rows.n, rows.D, [&](std::size_t b, std::size_t e) {
                          for (std::size_t r = b; r < e; ++r) {
                            P[r] = rows.payoff[r];
                            Y[r] = rows.y[r];
                            if (every_row || P[r] > 0)
                              std::memcpy(&V[r * rows.stride], &rows.values[r * rows.stride],
                                          rows.stride * sizeof(double));
                          }
                        });
  return s;
}

bool Same_Bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(NormalSums, SameBitsAsRowAfterRowOnOneThread) {
  struct Setting {
    int threads;
    std::size_t grain;
  } settings[] = {{1, 0}, {1, 3}, {2, 5}, {3, 1}, {8, 4}, {8, 0}, {0, 0}};
  for (int D : {1, 3, 4, 5, 12, 32})
    for (std::size_t n : {std::size_t(1), std::size_t(9), std::size_t(1000), std::size_t(6000)})
      for (int mode = 0; mode < 3; ++mode) {
        const bool with_m = mode != 1, every_row = mode == 2;
        const Rows rows(n, D);
        const System want = One_By_One(rows, with_m, every_row);
        for (const Setting &setting : settings) {
          support::Threads threads(setting.threads, setting.grain);
          const System got = Pipelined(rows, with_m, every_row);
          SCOPED_TRACE(testing::Message() << "D " << D << ", " << n << " rows, "
                                          << (with_m ? "M and R" : "R only")
                                          << (every_row ? ", every row, " : ", ")
                                          << setting.threads << " threads, grain "
                                          << setting.grain);
          EXPECT_EQ(got.taken, want.taken);
          EXPECT_TRUE(Same_Bits(got.M, want.M));
          EXPECT_TRUE(Same_Bits(got.R, want.R));
        }
      }
}

}  // namespace
