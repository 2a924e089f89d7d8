#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/memory.hpp"
#include "forward_fixture.hpp"
#include "mesh/cells.hpp"
#include "support/references.hpp"
#include "support/threads.hpp"
#include "vudeviva.h"

namespace {

using support::Request;

// BaMa from its definition, on plain containers: the cell bounds from sorted
// batch payoffs, the cells of the forward paths by bisection, the dynamic
// programming on the counts. Only the draws and the payoff come from the
// library.
struct Reference {
  double price = 0;
  int start_cell = -1;
  std::vector<int> start_population;  // population of each cell of date 0
  std::vector<double> start_values;   // value of each cell of date 0
  std::vector<double> bounds;         // bound l of date t at t*(K+1) + l
};

Reference BaMa_Reference(const Request &q) {
  fixture::Model m(q);
  const int K = q.cells, L = q.dates;
  std::vector<std::vector<double>> bound(L, std::vector<double>(K + 1, 0.0));
  for (int batch = 0; batch < q.batches; ++batch) {
    std::vector<std::vector<double>> state(K, q.spot);
    for (int t = 1; t < L; ++t) {
      std::vector<double> payoffs;
      for (auto &x : state) x = m.Step(x);
      for (const auto &x : state) payoffs.push_back(m.Payoff(x));
      std::sort(payoffs.begin(), payoffs.end());
      for (int l = 1; l <= K; ++l) bound[t][l] += payoffs[l - 1];
    }
  }
  for (int t = 1; t < L; ++t) {
    for (int l = 1; l <= K; ++l) bound[t][l] /= q.batches;
    bound[t][0] = 0.0;
    bound[t][K] = DBL_MAX;
    for (int l = 1; l <= K - 2; ++l) bound[t][l] = (bound[t][l] + bound[t][l + 1]) * 0.5;
  }
  bound[0].assign(K + 1, 0.0);
  bound[0][K] = DBL_MAX;

  auto cell = [&](double v, int t) {
    const std::vector<double> &b = bound[t];
    int lo = 0, hi = K;
    for (;;) {
      const int mid = (lo + hi) / 2;
      if (v >= b[mid])
        lo = mid;
      else
        hi = mid;
      if (b[mid] <= v && v <= b[mid + 1]) return mid;
    }
  };

  std::vector<std::vector<int>> n(L, std::vector<int>(K, 0));
  std::vector<std::vector<double>> sum(L, std::vector<double>(K, 0.0));
  std::vector<std::vector<std::vector<double>>> moves(
      L, std::vector<std::vector<double>>(K, std::vector<double>(K, 0.0)));
  std::vector<double> path(std::size_t(L) * q.d);
  auto payoff = [&](int t) {
    return m.Payoff(std::vector<double>(path.begin() + t * q.d, path.begin() + (t + 1) * q.d));
  };
  for (int p = 0; p < q.paths; ++p) {
    ForwardPath(path.data(), q.spot.data(), 0, L, q.d, m.h, m.sqrt_h);
    double v = payoff(0);
    int c = cell(v, 0);
    for (int t = 0; t + 1 < L; ++t) {
      const double next_v = payoff(t + 1);
      const int next_c = cell(next_v, t + 1);
      n[t][c] += 1;
      moves[t][c][next_c] += 1.0;
      sum[t][c] += v;
      c = next_c;
      v = next_v;
    }
    // The last date from a payoff evaluated once more.
    v = payoff(L - 1);
    c = cell(v, L - 1);
    n[L - 1][c] += 1;
    sum[L - 1][c] += v;
  }

  std::vector<std::vector<double>> value(L, std::vector<double>(K, 0.0));
  for (int i = 0; i < K; ++i)
    if (n[L - 1][i] > 0) value[L - 1][i] = sum[L - 1][i] / n[L - 1][i];
  for (int t = L - 2; t >= 0; --t)
    for (int i = 0; i < K; ++i) {
      if (n[t][i] == 0) continue;
      double S = 0.0;
      for (int j = 0; j < K; ++j) S += moves[t][i][j] * value[t + 1][j];
      value[t][i] = Max(sum[t][i] / n[t][i], (S / n[t][i]) * m.disc);
    }
  Reference r;
  r.start_cell = cell(m.Payoff(q.spot), 0);
  r.price = value[0][r.start_cell];
  r.start_population = n[0];
  r.start_values = value[0];
  for (const auto &b : bound) r.bounds.insert(r.bounds.end(), b.begin(), b.end());
  return r;
}

Request Put() {
  Request q;
  q.paths = 400;
  q.cells = 7;
  q.batches = 3;
  q.dates = 6;
  return q;
}

Request Max_Call() {
  Request q = fixture::Two_Asset_Max_Call(300, 4);
  q.cells = 10;
  q.batches = 2;
  return q;
}

TEST(BaMa, MatchesItsDefinitionDrawForDraw) {
  struct Case {
    const char *what;
    Request q;
  };
  std::vector<Case> cases{{"put", Put()}, {"max-call on two assets", Max_Call()}};
  for (int K : {1, 2, 3}) {
    Request q = Put();
    q.cells = K;
    cases.push_back({K == 1 ? "one cell" : K == 2 ? "two cells" : "three cells", q});
  }
  Request formula = Put();
  formula.payoff = "K=40@max(K-s1;0)*2";
  cases.push_back({"formula payoff", formula});
  // Its date-0 payoffs are large enough to exercise at once: the price is
  // their mean, which follows the order of all the payoff evaluations.
  cases.push_back({"formula payoff that keeps a value", Put()});
  cases.back().q.payoff = fixture::Keeps_A_Value;
  for (auto &c : cases) {
    for (const char *generator : {"KNUTH", "LECUYER"}) {
      char error[VUDEVIVA_LENGTH_MAX] = "";
      InitGenerator(error, generator);
      const double price = support::BaMa_Price(c.q);
      const double after = fixture::Next_Draw();
      EXPECT_STREQ(c.q.error, "") << c.what;
      InitGenerator(error, generator);
      const Reference r = BaMa_Reference(c.q);
      EXPECT_EQ(price, r.price) << c.what << " " << generator;
      EXPECT_EQ(after, fixture::Next_Draw()) << c.what << " " << generator;
      // Every path starts at the spot: one populated cell at date 0, the
      // top one when the spot is in the money, the middle one otherwise.
      const int in_the_money = c.q.payoff != "CallMax";
      EXPECT_EQ(r.start_cell, in_the_money ? c.q.cells - 1 : c.q.cells / 2) << c.what;
      EXPECT_EQ(r.start_population[r.start_cell], c.q.paths) << c.what;
    }
  }
}

// Runs of a request cut into blocks of paths and groups of batches of a test's
// sizes, the library's own again at the end of the scope.
struct Pieces {
  Pieces(std::size_t paths, std::size_t batches) {
    vudeviva::mesh::testing::BaMa_Pieces(paths, batches);
  }
  ~Pieces() { vudeviva::mesh::testing::BaMa_Pieces(0, 0); }
};

TEST(BaMa, BlocksOfPathsAndGroupsOfBatchesOnThreadsKeepTheDefinitionsBits) {
  // The cell statistics of a block are counted while the next block's
  // paths are drawn, the bounds of several batches are drawn at once: the
  // draws, the sums and the generator's place stay those of the definition.
  struct Case {
    const char *what;
    Request q;
    std::size_t block, group;
  };
  Request formula = Max_Call();
  formula.payoff = "max(s1-95;0)/trc(s1/95)";  // evaluated in order
  Request long_paths = Max_Call();  // too long to be priced on the stack
  long_paths.dates = 2100;
  long_paths.paths = 40;
  long_paths.cells = 4;
  long_paths.batches = 1;
  const Case cases[] = {
      {"long paths, blocks of 16", long_paths, 16, 1},
      {"put, blocks of 37, batches one by one", Put(), 37, 1},
      {"put, blocks of 1, groups of 2", Put(), 1, 2},
      {"max-call, blocks of 64, groups of 3", Max_Call(), 64, 3},
      {"formula kept in order, blocks of 50", formula, 50, 1},
  };
  for (const Case &c : cases)
    for (const char *generator : {"MRGK5", "KNUTH"})
      for (int threads : {1, 3}) {
        Request q = c.q;
        char error[VUDEVIVA_LENGTH_MAX] = "";
        InitGenerator(error, generator);
        double price, after;
        {
          support::Threads on(threads, 2);
          Pieces pieces(c.block, c.group);
          price = support::BaMa_Price(q);
          after = fixture::Next_Draw();
        }
        ASSERT_STREQ(q.error, "") << c.what;
        InitGenerator(error, generator);
        const Reference r = BaMa_Reference(q);
        EXPECT_EQ(price, r.price) << c.what << ", " << generator << ", " << threads;
        EXPECT_EQ(after, fixture::Next_Draw()) << c.what << ", " << generator << ", " << threads;
      }
}

TEST(BaMaCells, OrderedSearchFindsTheBisectionsCell) {
  // Bounds as the method builds them (0.0 first, the largest double last),
  // with runs of equal bounds where many payoffs are 0 or alike, and bounds
  // out of order or not numbers, which the ordered searches leave to the
  // bisection; the searches with and without hints.
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char *what;
    std::vector<double> m;
  };
  std::vector<Case> cases{
      {"one cell", {0.0, DBL_MAX}},
      {"two cells", {0.0, 1.5, DBL_MAX}},
      {"date 0", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, DBL_MAX}},
      {"leading zeros", {0.0, 0.0, 0.0, 0.0, 0.25, 1.0, 3.5, 3.75, DBL_MAX}},
      {"equal inner bounds", {0.0, 1.0, 2.0, 2.0, 2.0, 3.0, 3.0, 7.0, DBL_MAX}},
      {"equal top bounds", {0.0, 1.0, 5.0, 5.0, 5.0, DBL_MAX}},
      {"tiny and huge", {0.0, 4.9e-324, 1e-300, 1e300, 1.7e308, DBL_MAX}},
      {"out of order", {0.0, 3.0, 1.0, 2.0, DBL_MAX}},
      {"not a number", {0.0, 1.0, nan, 3.0, DBL_MAX}},
  };
  // Many cells with repeats, as the large K of a long request.
  std::vector<double> many{0.0};
  for (int l = 1; l < 1000; ++l) many.push_back(l < 300 ? 0.0 : double(l / 7) * 0.125);
  many.push_back(DBL_MAX);
  cases.push_back({"a thousand cells", many});
  // Bounds crowded at the bottom and spread at the top, as the payoffs'
  // order statistics are: many share a bucket of the hints.
  std::vector<double> skewed{0.0};
  for (int l = 1; l < 200; ++l) skewed.push_back(std::pow(double(l) / 200, 6) * 1e4);
  skewed.push_back(DBL_MAX);
  cases.push_back({"crowded at the bottom", skewed});

  for (const Case &c : cases) {
    const int K = int(c.m.size()) - 1;
    const double *m = c.m.data();
    std::vector<double> probes{0.0, -0.0, -1.0, DBL_MAX, inf, -inf, nan, 1e-310, 0.5, 2.5};
    for (double b : c.m) {
      probes.push_back(b);
      probes.push_back(std::nextafter(b, inf));
      probes.push_back(std::nextafter(b, -inf));
    }
    for (int l = 0; l < K; ++l) probes.push_back(0.5 * m[l] + 0.5 * m[l + 1]);
    const bool ordered = vudeviva::mesh::In_Order(m, K);
    EXPECT_EQ(ordered, std::string(c.what) != "out of order" &&
                           std::string(c.what) != "not a number")
        << c.what;
    std::vector<unsigned> below(vudeviva::mesh::Hint_Buckets(K));
    const vudeviva::mesh::Cell_Hints hints = vudeviva::mesh::Make_Hints(m, K, below.data());
    for (double v : probes) {
      const int cell = vudeviva::mesh::Bisect_Cell(m, v, K);
      EXPECT_EQ(vudeviva::mesh::Ordered_Cell(m, ordered, v, K), cell) << c.what << ", value " << v;
      if (ordered) {
        EXPECT_EQ(vudeviva::mesh::Hinted_Cell(m, &hints, v, K), cell)
            << c.what << ", value " << v;
      }
    }
  }
}

TEST(BaMa, OneCellIsTheClosedRecursion) {
  // With one cell every path is in it: the value of date t is the larger of
  // the mean payoff of date t and the discounted value of date t+1.
  for (int d : {1, 2}) {
    Request q = d == 1 ? Put() : Max_Call();
    q.cells = 1;
    char error[VUDEVIVA_LENGTH_MAX] = "";
    InitGenerator(error, "MRGK3");
    const double price = support::BaMa_Price(q);
    ASSERT_STREQ(q.error, "");

    InitGenerator(error, "MRGK3");
    fixture::Model m(q);
    const int L = q.dates, N = q.paths;
    // The bounds of one cell draw their batches and are then overwritten.
    for (int i = 0; i < q.batches * (L - 1) * d; ++i) Gauss();
    std::vector<double> mean(L, 0.0), path(std::size_t(L) * d);
    for (int p = 0; p < N; ++p) {
      ForwardPath(path.data(), q.spot.data(), 0, L, d, m.h, m.sqrt_h);
      for (int t = 0; t < L; ++t)
        mean[t] += m.Payoff(std::vector<double>(path.begin() + t * d, path.begin() + (t + 1) * d));
    }
    double value = mean[L - 1] / N;
    for (int t = L - 2; t >= 0; --t) {
      const double S = double(N) * value;  // N paths move from the cell to itself
      value = Max(mean[t] / N, (S / N) * m.disc);
    }
    EXPECT_EQ(price, value) << d;
  }
}

TEST(BaMa, OutOfTheMoneySpotTakesTheMiddleCell) {
  for (int K : {1, 6, 7}) {
    Request q = Put();
    q.spot = {60};
    q.cells = K;
    char error[VUDEVIVA_LENGTH_MAX] = "";
    InitGenerator(error, "SHUFL");
    const double price = support::BaMa_Price(q, 0);
    // The arrays are kept after a repetition that is not the last: the
    // bounds of this one can be searched.
    EXPECT_EQ(Number_Cell(0.0, 0, K), K / 2);
    EXPECT_EQ(Number_Cell(1e-300, 0, K), K - 1);
    fixture::Release_All();
    InitGenerator(error, "SHUFL");
    const Reference r = BaMa_Reference(q);
    EXPECT_EQ(r.start_cell, K / 2);
    EXPECT_EQ(r.start_population[K / 2], q.paths);
    EXPECT_EQ(price, r.start_values[K / 2]);
    EXPECT_EQ(price, r.price);
  }
}

TEST(BaMa, CellSearchOfValuesOutsideTheBounds) {
  Request q = Put();
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, "MRGK5");
  support::BaMa_Price(q, 0);
  const int K = q.cells;
  const double inf = std::numeric_limits<double>::infinity();
  for (int t = 0; t < q.dates; ++t) {
    EXPECT_EQ(Number_Cell(-1.0, t, K), 0) << t;
    EXPECT_EQ(Number_Cell(-inf, t, K), 0) << t;
    EXPECT_EQ(Number_Cell(std::nan(""), t, K), 0) << t;
    EXPECT_EQ(Number_Cell(DBL_MAX, t, K), K - 1) << t;
    EXPECT_EQ(Number_Cell(inf, t, K), K - 1) << t;
  }
  // Fewer cells than the bounds were made for: the bisection on the first
  // bounds, as for any other bounds.
  InitGenerator(error, "MRGK5");
  const Reference r = BaMa_Reference(q);
  for (double v : {0.0, 0.5, 3.0, 1e300})
    EXPECT_EQ(Number_Cell(v, 1, 3), vudeviva::mesh::Bisect_Cell(r.bounds.data() + 4, v, 3)) << v;
  // Dates, cells or arrays the request does not have: cell 0, nothing read.
  EXPECT_EQ(Number_Cell(1.0, q.dates, K), 0);
  EXPECT_EQ(Number_Cell(1.0, -1, K), 0);
  EXPECT_EQ(Number_Cell(1.0, 0, K + 1000), 0);
  fixture::Release_All();
  EXPECT_EQ(Number_Cell(1.0, 0, K), 0);
  // The steps called without arrays do nothing.
  InitQ(error, K, 1, 1, q.dates, q.spot.data(), 0.1, std::sqrt(0.1));
  Init_Cells(1, q.dates, 10, K, q.spot.data(), 0.1, std::sqrt(0.1));
  EXPECT_STREQ(error, "");

  // Payoffs below 0, above every double or not numbers end their searches.
  for (const char *payoff : {"s1-40", "exp(s1*100)", "log(s1-36)"}) {
    q.payoff = payoff;
    support::BaMa_Price(q);
    EXPECT_STREQ(q.error, "") << payoff;
  }
}

TEST(BaMa, NoPathGivesZero) {
  Request q = Put();
  q.paths = 0;
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, "MRGK5");
  EXPECT_EQ(support::BaMa_Price(q), 0.0);
  EXPECT_STREQ(q.error, "");
}

TEST(BaMa, ParameterChecks) {
  struct Case {
    int dates, cells, batches, paths;
    std::string message;
  };
  const Case cases[] = {
      {1, 7, 3, 10, "#Error : Number of dates must be >1."},
      {0, 7, 3, 10, "#Error : Number of dates must be >1."},
      {6, 0, 3, 10, "#Error : Number of cells must be >0."},
      {6, 7, 0, 10, "#Error : Number of batches must be >0."},
      {6, 7, 3, -1, "#Error : Number of paths must be >0."},
      {1, -1, -1, INT_MIN,
       "#Error : Number of dates must be >1.#Error : Number of cells must be >0."
       "#Error : Number of batches must be >0.#Error : Number of paths must be >0."},
  };
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, "MRGK5");
  for (const Case &c : cases) {
    Request q = Put();
    q.dates = c.dates;
    q.cells = c.cells;
    q.batches = c.batches;
    q.paths = c.paths;
    EXPECT_EQ(support::BaMa_Price(q), 0.0);
    EXPECT_EQ(q.error, c.message);
  }
  // The model's messages first, then the method's, then the payoff's.
  Request q = Put();
  q.spot = {0};
  q.cells = 0;
  q.payoff = "PutBaskett";
  support::BaMa_Price(q);
  const std::string message = q.error;
  const std::string head =
      "#Error : Black&Scholes spots must be >0.#Error : Number of cells must be >0.";
  const std::string tail = std::string(Option_Error) + "(PutBaskett)";
  EXPECT_EQ(message.substr(0, head.size()), head);
  EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
}

TEST(BaMa, BermudanPutIsAboveTheLatticeByThePartitionBias) {
  Request q;
  q.paths = 20000;
  q.cells = 50;
  q.batches = 10;
  const double reference = support::Lattice_Bermudan_Put(36, 40, 0.06, 0.2, 1.0, 11, 400);
  const auto s = support::Summarise(support::Repeat(q, 8, support::BaMa_Price));
  EXPECT_STREQ(q.error, "");
  // The cells bias the price high, mostly because every state out of the
  // money falls into the one cell of payoff 0, whose states the chain on the
  // cells cannot tell apart: more paths do not close the gap (0.04 with
  // 200,000 paths, and with 100 or 200 cells), a payoff that separates those
  // states brings it to 0.015, and with 3 dates it is gone. With 50 cells,
  // 10 batches and 20,000 paths the mean of 8 repetitions was 0.045 to 0.065
  // above the lattice on each of the six generators, with a standard error
  // of about 0.006.
  EXPECT_GT(s.mean, reference) << "se " << s.se;
  EXPECT_LT(s.mean, reference + 0.12) << "se " << s.se;
}

TEST(BaMa, AllocationTextsInOrderAndRelease) {
  // The n-th run may allocate n arrays: each run fails at the next array,
  // alone, after every earlier one was released by the failure before.
  const std::vector<std::string> details{
      "(DiagM,Cholesky_Allocation)",   "(Sigma,Init_BS)",
      "(VDSC,Init_BS)",                "(AuxBS,Init_BS)",
      "(Aux_Stock,Init_BS)",           "(Vector_BS_Mean,Init_BS)",
      "(Inv_Sqrt_BS_Dispersion,Init_BS)", "(AuxDBS,Init_BS)",
      "(Mesh,BaMa_Allocation)",        "(Path,BaMa_Allocation)",
      "(Weights,BaMa_Allocation)",     "(Mean_Cell,BaMa_Allocation)",
      "(Price,BaMa_Allocation)",       "(Transition,BaMa_Allocation)",
      "(PathAux,BaMa_Allocation)",     "(PathAuxPO,BaMa_Allocation)"};
  Request q = Put();
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, "MRGK5");
  for (std::size_t n = 0; n <= details.size(); ++n) {
    vudeviva::testing::Fail_Allocations_After(long(n));
    const double price = support::BaMa_Price(q, 0);
    vudeviva::testing::Fail_Allocations_After(-1);
    if (n < details.size()) {
      EXPECT_EQ(q.error, Memory_Error + details[n]) << n;
      EXPECT_EQ(price, 0.0) << n;
    } else {
      EXPECT_STREQ(q.error, "");
      EXPECT_GT(price, 0.0);
    }
  }
  support::BaMa_Price(q, 1);
}

TEST(BaMa, CellCountsWhoseArraysCannotBeHad) {
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, "MRGK5");
  Request q = Put();
  // 2^45 transition counts overflow 32-bit sizes and fit no memory.
  q.cells = 1 << 22;
  q.dates = 3;
  EXPECT_EQ(support::BaMa_Price(q), 0.0);
  EXPECT_EQ(q.error, Memory_Error + std::string("(Transition,BaMa_Allocation)"));
  // Sizes beyond 64 bits.
  q.cells = INT_MAX;
  q.dates = INT_MAX;
  EXPECT_EQ(support::BaMa_Price(q), 0.0);
  EXPECT_EQ(q.error, Memory_Error + std::string("(Mesh,BaMa_Allocation)"));
  // Nothing was kept.
  q = Put();
  vudeviva::testing::Fail_Allocations_After(0);
  support::BaMa_Price(q);
  vudeviva::testing::Fail_Allocations_After(-1);
  EXPECT_EQ(q.error, Memory_Error + std::string("(DiagM,Cholesky_Allocation)"));
}

}  // namespace

// An allocation the system cannot satisfy must fail as it does without the
// sanitizer, with a null pointer the library reports.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
