// RaQ and QOpt against the same algorithms written the long way: grids as
// nested vectors, full distances without early stop, transition counts in a
// full matrix, every sum in the order the algorithms state. Only the
// building blocks (draws, bridge, price map, payoff) come from the library,
// so the prices must agree bit for bit. Then their messages, set-up and
// release, and the put against the lattice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/memory.hpp"
#include "frame/policy.hpp"
#include "mesh/quantization.hpp"
#include "support/references.hpp"
#include "support/request.hpp"
#include "support/tesselations.hpp"
#include "support/threads.hpp"
#include "vudeviva.h"

namespace {

using support::Temp_Dir;

using support::Prices;
using support::QOpt_Prices;
using support::RaQ_Prices;
using support::Repeat;
using support::Request;

// The request of these tests: a put on one asset, spot and strike 100,
// rate 0.05, one year, 11 dates, 1000 paths and 40 cells.
Request Put_Request() {
  Request q;
  q.spot = {100};
  q.strike = {100};
  q.rate = 0.05;
  q.paths = 1000;
  q.cells = 40;
  return q;
}

using support::Grid_File;
using support::Write_Grid;

// ---------------------------------------------------------------------------
// The long way
// ---------------------------------------------------------------------------

class Long_Way {
 public:
  // qopt: the grid is the file's points scaled, searched by the pruned
  // search (d > 1) on points scaled to time 1.
  Long_Way(const Request &q, const Grid_File *file)
      : q_(q), file_(file), d_(q.d), K_(q.cells), L_(q.dates), M_(q.paths),
        h_(q.maturity / (L_ - 1)), sqrt_h_(std::sqrt(h_)), disc_(std::exp(-q.rate * h_)) {
    char error[VUDEVIVA_LENGTH_MAX] = "";
    CheckParameterOP(error, q.basket.data(), q.strike.data(), double(d_), q.payoff.c_str(),
                     &option_);
    Cholesky_Allocation(error, d_);
    Init_BS(error, d_, q.vol.data(), q.corr.data(), q.rate, q.dividend.data());
    EXPECT_STREQ(error, "");
  }
  ~Long_Way() {
    End_BS();
    Cholesky_Liberation();
    KillFormulae();
  }

  Prices Run() {
    Build_Grid();
    if (file_ != nullptr && d_ > 1) Build_Bounds();
    std::vector<double> B(std::size_t(M_) * d_);
    Init_Brownian_Bridge(B.data(), M_, d_, q_.maturity);
    std::vector<std::vector<double>> V(L_, std::vector<double>(K_));
    for (int i = 0; i < K_; ++i) V[L_ - 1][i] = option_(P_[L_ - 1][i].data());
    std::vector<int> cell(M_);
    std::vector<double> W(K_, 0.0);
    for (int k = 0; k < M_; ++k) {
      cell[k] = Search(&B[std::size_t(k) * d_], L_ - 1);
      W[cell[k]] += 1.0;
    }
    C_.assign(L_, std::vector<double>(K_, 0.0));
    for (int t = L_ - 2; t >= 1; --t) {
      Compute_Brownian_Bridge(B.data(), t * h_, h_, d_, M_);
      std::vector<std::vector<double>> N(K_, std::vector<double>(K_, 0.0));
      W.assign(K_, 0.0);
      for (int k = 0; k < M_; ++k) {
        const int c = Search(&B[std::size_t(k) * d_], t);
        N[c][cell[k]] += 1.0;
        W[c] += 1.0;
        cell[k] = c;
      }
      for (int i = 0; i < K_; ++i) {
        double s = 0.0;
        for (int j = 0; j < K_; ++j) s += (W[i] > 0 ? N[i][j] / W[i] : 0.0) * V[t + 1][j];
        V[t][i] = Max(option_(P_[t][i].data()), disc_ * s);
        C_[t][i] = disc_ * s;
      }
    }
    double s = 0.0;
    for (int i = 0; i < K_; ++i) s += V[1][i] * W[i];
    const double spot_payoff = option_(q_.spot.data());
    Prices p{Max(spot_payoff, disc_ * s / M_), 0.0};
    if (p.b == spot_payoff) {
      p.f = p.b;
      return p;
    }
    double sum = 0.0;
    for (int n = 0; n < M_; ++n) {
      std::vector<double> w(d_, 0.0);
      int t = 0;
      double v;
      while (true) {
        ++t;
        for (int k = 0; k < d_; ++k) w[k] += sqrt_h_ * Gauss();
        const int c = Search(w.data(), t);
        v = option_(P_[t][c].data());
        if (!(v < V[t][c])) break;
      }
      sum += Discount(t * h_, q_.rate) * v;
    }
    p.f = sum / M_;
    return p;
  }

  // After Run: the continuation value of date t at Brownian value w, that
  // of the cell the method's search finds.
  double Continuation(const double *w, int t) const { return C_[t][Search(w, t)]; }
  // Point i of date t of the grid, in Brownian coordinates.
  const std::vector<double> &Grid_Point(int i, int t) const { return Q_[t][i]; }

  int Draws_Before_Paths() const { return K_ * (L_ - 1) * d_ * (file_ == nullptr) + M_ * d_ * (L_ - 1); }

 private:
  void Build_Grid() {
    Q_.assign(L_, std::vector<std::vector<double>>(K_, std::vector<double>(d_, 0.0)));
    P_ = Q_;
    for (int t = 1; t < L_; ++t)
      for (int i = 0; i < K_; ++i) {
        for (int k = 0; k < d_; ++k)
          Q_[t][i][k] = file_ != nullptr ? std::sqrt(t * h_) * file_->points[i * d_ + k]
                                         : Q_[t - 1][i][k] + sqrt_h_ * Gauss();
        BlackScholes_Transformation(t * h_, P_[t][i].data(), Q_[t][i].data(), d_,
                                    q_.spot.data());
      }
  }

  static double Landmark(int j, int k) { return j == k ? 30.0 : 0.0; }

  void Build_Bounds() {
    up_.assign(K_, std::vector<double>(d_));
    down_ = up_;
    for (int i = 0; i < K_; ++i)
      for (int j = 0; j < d_; ++j) {
        double s = 0.0;
        for (int k = 0; k < d_; ++k) {
          const double e = file_->points[i * d_ + k] - Landmark(j, k);
          s += e * e;
        }
        const double D = std::sqrt(s), R = file_->radius[i];
        up_[i][j] = (D + R) * (D + R);
        down_[i][j] = D < R ? 0.0 : (D - R) * (D - R);
      }
  }

  // Lowest index of the strictly smallest full distance among the cells
  // `use` admits; -1 when none is below the largest double.
  template <class Point, class Use>
  int Argmin(const double *x, Point point, Use use) const {
    double best = 1.7976931348623157e308;
    int result = -1;
    for (int i = 0; i < K_; ++i) {
      if (!use(i)) continue;
      const double *p = point(i);
      double s = 0.0;
      if (d_ == 1) {
        s = std::fabs(x[0] - p[0]);
      } else {
        for (int k = 0; k < d_; ++k) s += (x[k] - p[k]) * (x[k] - p[k]);
      }
      if (s < best) {
        best = s;
        result = i;
      }
    }
    return result;
  }

  int Search(const double *b, int t) const {
    auto all = [](int) { return true; };
    if (file_ == nullptr) {
      const int c = Argmin(b, [&](int i) { return Q_[t][i].data(); }, all);
      return c < 0 ? 0 : c;
    }
    std::vector<double> x(d_);
    const double s = 1.0 / std::sqrt(double(t) * h_);
    for (int k = 0; k < d_; ++k) x[k] = s * b[k];
    auto point = [&](int i) { return &file_->points[std::size_t(i) * d_]; };
    int c = -1;
    if (d_ > 1) {
      std::vector<double> dist(d_, 0.0);
      for (int j = 0; j < d_; ++j)
        for (int k = 0; k < d_; ++k) dist[j] += (x[k] - Landmark(j, k)) * (x[k] - Landmark(j, k));
      c = Argmin(x.data(), point, [&](int i) {
        for (int j = 0; j < d_; ++j)
          if (!(down_[i][j] <= dist[j] && dist[j] <= up_[i][j])) return false;
        return true;
      });
    }
    if (c < 0) c = Argmin(x.data(), point, all);
    return c < 0 ? 0 : c;
  }

  const Request &q_;
  const Grid_File *file_;
  int d_, K_, L_, M_;
  double h_, sqrt_h_, disc_;
  PayoffFunction option_ = nullptr;
  std::vector<std::vector<std::vector<double>>> Q_, P_;
  std::vector<std::vector<double>> up_, down_;
  std::vector<std::vector<double>> C_;  // by date and cell: disc * the expected next value
};

Prices Long_Way_Prices(Request &q, const Grid_File *file) {
  InitGenerator(q.error, q.generator.c_str());
  return Long_Way(q, file).Run();
}

// ---------------------------------------------------------------------------

struct Case {
  const char *what;
  int d;
  double rho;
  const char *payoff;
  int dates, paths, cells_1d;  // cells: cells_1d^d for QOpt's product grids
  double spot;
};
const Case Cases[] = {
    {"put, dimension 1", 1, 0, "PutBasket", 11, 800, 30, 100},
    {"put, two dates", 1, 0, "PutBasket", 2, 500, 20, 100},
    {"put, three dates, one cell", 1, 0, "PutBasket", 3, 200, 1, 100},
    {"max-call, dimension 2", 2, 0, "CallMax", 6, 600, 6, 100},
    {"correlated formula, dimension 3", 3, 0.3, "max(s1+s2-s3-90;0)", 5, 300, 3, 100},
    {"one path", 2, -0.2, "CallMax", 4, 1, 4, 100},
};

class Against_The_Long_Way : public ::testing::TestWithParam<Case> {};

TEST_P(Against_The_Long_Way, RaQ) {
  const Case &c = GetParam();
  Request q = Put_Request();
  q.Assets(c.d, c.spot, 0.05, 0.2, c.rho);
  q.payoff = c.payoff;
  q.dates = c.dates;
  q.paths = c.paths;
  q.cells = c.cells_1d * 2;
  const Prices expected = Long_Way_Prices(q, nullptr);
  InitGenerator(q.error, q.generator.c_str());
  EXPECT_EQ(RaQ_Prices(q), expected);
  EXPECT_STREQ(q.error, "#All right.");
  if (c.paths > 1) {
    EXPECT_GT(expected.f, 0.0);
  }
}

TEST_P(Against_The_Long_Way, QOpt) {
  const Case &c = GetParam();
  Temp_Dir dir;
  Request q = Put_Request();
  q.Assets(c.d, c.spot, 0.05, 0.2, c.rho);
  q.payoff = c.payoff;
  q.dates = c.dates;
  q.paths = c.paths;
  q.tesselation_directory = dir.Prefix();
  const Grid_File file = Write_Grid(q.tesselation_directory, c.d, c.cells_1d);
  q.cells = int(file.radius.size());
  const Prices expected = Long_Way_Prices(q, &file);
  InitGenerator(q.error, q.generator.c_str());
  EXPECT_EQ(QOpt_Prices(q), expected);
  EXPECT_STREQ(q.error, "#All right.");
  if (c.paths > 1) {
    EXPECT_GT(expected.f, 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Against_The_Long_Way, ::testing::ValuesIn(Cases),
                         [](const auto &info) { return "Case" + std::to_string(info.index); });

// The same doubles, NaN included.
bool Same_Bits(const Prices &a, const Prices &b) {
  return std::memcmp(&a.b, &b.b, sizeof a.b) == 0 && std::memcmp(&a.f, &b.f, sizeof a.f) == 0;
}

// The grids, their indexes and the rows of the transitions are built on the
// threads: on one, three or every thread (pieces of any size) the prices
// are still the long way's, with a payoff the threads share, one whose
// evaluations must follow the cells' order (a divisor that is not a
// number), and one that overflows at the highest cells of maturity only
// (the backward sums of the date before must then run over whole rows,
// where 0 * inf makes NaN); more cells than a piece of rows holds.
TEST(Quantization, OnThreadsAsTheLongWay) {
  struct Case {
    int d;
    const char *payoff;
    int cells_raq, cells_1d, paths;
  };
  const Case cases[] = {
      {1, "PutBasket", 300, 60, 400},
      {1, "max(100-s1;0)/(1+s1-s1)", 30, 30, 300},
      {1, "max(100-s1;0)+exp((s1-144)*1000)", 20, 20, 200},
      {2, "CallMax", 60, 7, 400},
      {2, "max(s1-s2;0)/(1+s1-s1)", 40, 5, 200},
      {3, "max(s1+s2-s3-90;0)", 30, 3, 200},
  };
  struct Setting {
    int threads;
    std::size_t grain;
  };
  Temp_Dir dir;
  for (const Case &c : cases)
    for (bool qopt : {false, true}) {
      Request q = Put_Request();
      q.Assets(c.d, 100, 0.05, 0.2, 0.2);
      q.strike.assign(c.d, 100);
      q.payoff = c.payoff;
      q.dates = 6;
      q.paths = c.paths;
      q.cells = c.cells_raq;
      Grid_File file;
      if (qopt) {
        q.tesselation_directory = dir.Prefix();
        file = Write_Grid(q.tesselation_directory, c.d, c.cells_1d);
        q.cells = int(file.radius.size());
      }
      const Prices expected = Long_Way_Prices(q, qopt ? &file : nullptr);
      for (const Setting &s : {Setting{1, 0}, Setting{3, 2}, Setting{0, 0}}) {
        support::Threads threads(s.threads, s.grain);
        InitGenerator(q.error, q.generator.c_str());
        const Prices got = qopt ? QOpt_Prices(q) : RaQ_Prices(q);
        EXPECT_TRUE(Same_Bits(got, expected))
            << (qopt ? "QOpt, " : "RaQ, ") << c.payoff << ", d = " << c.d << ", " << q.cells
            << " cells, " << s.threads << " threads, grain " << s.grain << ": " << got
            << " against " << expected;
      }
    }
}

// Pricings that keep their arrays (no last repetition) while the number of
// cells goes down, up within what is kept, and beyond it: each as the long
// way, whatever the one before left in the arrays.
TEST(Quantization, KeptArraysAnyNumberOfCells) {
  Temp_Dir dir;
  for (bool qopt : {false, true}) {
    Request q = Put_Request();
    q.paths = 300;
    q.dates = 5;
    if (qopt) q.tesselation_directory = dir.Prefix();
    for (int cells : {30, 12, 25, 60, 60, 8}) {
      Grid_File file;
      q.cells = cells;
      if (qopt) q.cells = int((file = Write_Grid(q.tesselation_directory, 1, cells)).radius.size());
      const Prices expected = Long_Way_Prices(q, qopt ? &file : nullptr);
      InitGenerator(q.error, q.generator.c_str());
      EXPECT_EQ(qopt ? QOpt_Prices(q, 0) : RaQ_Prices(q, 0), expected)
          << (qopt ? "QOpt, " : "RaQ, ") << q.cells << " cells";
    }
    qopt ? QOpt_Prices(q, 1) : RaQ_Prices(q, 1);
  }
}

// A repetition on more threads needs more room to list the bridge points;
// when some of the room the threads use cannot be had, that repetition
// goes the long way on one thread, and the next one, with room again, is
// still the long way's, whatever the one before left in its arrays.
TEST(Quantization, ShortOfRoomForTheThreads) {
  for (bool qopt : {false, true}) {
    Temp_Dir dir;
    Request q = Put_Request();
    q.paths = 300;
    q.dates = 5;
    Grid_File file;
    if (qopt) {
      q.tesselation_directory = dir.Prefix();
      q.cells = int((file = Write_Grid(q.tesselation_directory, 1, 20)).radius.size());
    }
    const Prices expected = Long_Way_Prices(q, qopt ? &file : nullptr);
    auto price = [&](int threads, long allowed) {
      support::Threads crew(threads);
      vudeviva::testing::Fail_Allocations_After(allowed);
      InitGenerator(q.error, q.generator.c_str());
      const Prices p = qopt ? QOpt_Prices(q, 0) : RaQ_Prices(q, 0);
      vudeviva::testing::Fail_Allocations_After(-1);
      return p;
    };
    for (long allowed = 0; allowed < 12; ++allowed) {
      EXPECT_EQ(price(1, -1), expected) << allowed;
      const Prices short_of_room = price(4, allowed);
      if (std::string(q.error) == "#All right.") {
        EXPECT_EQ(short_of_room, expected) << allowed;
      }
      EXPECT_EQ(price(4, -1), expected) << (qopt ? "QOpt, " : "RaQ, ") << allowed;
      qopt ? QOpt_Prices(q, 1) : RaQ_Prices(q, 1);  // releases everything
    }
  }
}

// The policy a pricing keeps for the intervals: at every date the
// continuation value of the cell the method's own search gives the state's
// Brownian value, at random states, the grid's points, halfway between two
// of them (ties), far tails and values that are not numbers.
TEST(Quantization, KeptPolicySearchesAsTheMethod) {
  Temp_Dir dir;
  for (int d : {1, 2, 3})
    for (bool qopt : {false, true}) {
      Request q = Put_Request();
      q.Assets(d, 100, 0.05, 0.2, 0.2);
      q.strike.assign(d, 100);
      q.payoff = "PutBasket";
      q.dates = 5;
      q.paths = 300;
      q.cells = 40;
      Grid_File file;
      if (qopt) {
        q.tesselation_directory = dir.Prefix();
        file = Write_Grid(q.tesselation_directory, d, d == 1 ? 40 : d == 2 ? 6 : 3);
        q.cells = int(file.radius.size());
      }
      vudeviva::frame::Start_Keeping();
      InitGenerator(q.error, q.generator.c_str());
      qopt ? QOpt_Prices(q) : RaQ_Prices(q);
      const std::unique_ptr<vudeviva::frame::Policy> policy(vudeviva::frame::Take_Policy());
      ASSERT_NE(policy, nullptr);
      InitGenerator(q.error, q.generator.c_str());
      Long_Way way(q, qopt ? &file : nullptr);
      way.Run();
      std::mt19937_64 engine(3);
      std::normal_distribution<double> normal;
      for (int t = 1; t + 1 < q.dates; ++t) {
        std::vector<std::vector<double>> states;
        for (int n = 0; n < 200; ++n) {
          std::vector<double> w(d);
          for (double &v : w) v = normal(engine) * std::sqrt(t * q.maturity / (q.dates - 1));
          states.push_back(w);
        }
        for (int i = 0; i + 1 < q.cells; i += 3) {
          const std::vector<double> &a = way.Grid_Point(i, t), &b = way.Grid_Point(i + 1, t);
          std::vector<double> half(d);
          for (int k = 0; k < d; ++k) half[k] = 0.5 * (a[k] + b[k]);
          states.push_back(a);
          states.push_back(half);
        }
        states.push_back(std::vector<double>(d, 1e6));
        states.push_back(std::vector<double>(d, -1e200));
        states.push_back(std::vector<double>(d, std::nan("")));
        for (const auto &w : states)
          ASSERT_EQ(policy->Continuation(t, nullptr, w.data(), 0.0), way.Continuation(w.data(), t))
              << (qopt ? "QOpt" : "RaQ") << ", d = " << d << ", date " << t << ", w0 = " << w[0];
      }
    }
}

// Both estimates are the payoff at the spot when the grid value does not
// exceed it, and no forward path is drawn.
TEST(Quantization, ImmediateExercise) {
  Temp_Dir dir;
  Request q = Put_Request();
  q.spot = {40};
  q.tesselation_directory = dir.Prefix();
  const Grid_File file = Write_Grid(q.tesselation_directory, 1, 20);
  q.cells = 20;
  for (const Grid_File *f : {static_cast<const Grid_File *>(nullptr), &file}) {
    InitGenerator(q.error, q.generator.c_str());
    const int draws = Long_Way(q, f).Draws_Before_Paths();
    for (int i = 0; i < draws; ++i) Gauss();
    const double next = Gauss();
    InitGenerator(q.error, q.generator.c_str());
    const Prices p = f == nullptr ? RaQ_Prices(q) : QOpt_Prices(q);
    EXPECT_EQ(p, (Prices{60, 60}));
    EXPECT_EQ(Gauss(), next);
  }
}

TEST(Quantization, TwoDatesUseTheCellsAtMaturity) {
  // With one date after today the grid estimate is the payoffs of the cells
  // at maturity weighted by the bridge points found there.
  Request q = Put_Request();
  q.dates = 2;
  q.cells = 5;
  q.paths = 50;
  InitGenerator(q.error, q.generator.c_str());
  std::vector<double> Q(q.cells), B(q.paths);
  for (double &v : Q) v = Gauss();  // sqrt(h) = 1
  Init_Brownian_Bridge(B.data(), q.paths, 1, 1.0);
  std::vector<double> W(q.cells, 0.0);
  for (double b : B) {
    int best = 0;
    for (int i = 1; i < q.cells; ++i)
      if (std::fabs(b - Q[i]) < std::fabs(b - Q[best])) best = i;
    W[best] += 1;
  }
  char error[VUDEVIVA_LENGTH_MAX] = "";
  Cholesky_Allocation(error, 1);
  Init_BS(error, 1, q.vol.data(), q.corr.data(), q.rate, q.dividend.data());
  double s = 0;
  for (int i = 0; i < q.cells; ++i) {
    double price;
    BlackScholes_Transformation(1.0, &price, &Q[i], 1, q.spot.data());
    s += Max(100 - price, 0) * W[i];
  }
  End_BS();
  Cholesky_Liberation();
  InitGenerator(q.error, q.generator.c_str());
  EXPECT_EQ(RaQ_Prices(q).b, Max(0.0, std::exp(-q.rate) * s / q.paths));
}

// ---------------------------------------------------------------------------
// Messages, set-up and release
// ---------------------------------------------------------------------------

TEST(Quantization, ChecksInTheirOrder) {
  for (auto run : {RaQ_Prices, QOpt_Prices}) {
    Request q = Put_Request();
    InitGenerator(q.error, q.generator.c_str());
    q.spot = {0};
    q.dates = 1;
    q.cells = 0;
    q.paths = 0;
    EXPECT_EQ(run(q, 1), (Prices{0, 0}));
    EXPECT_STREQ(q.error,
                 "#Error : Black&Scholes spots must be >0."
                 "#Error : Number of dates must be >1."
                 "#Error : Number of cells must be >0."
                 "#Error : Number of paths must be >0.");
    q.spot = {100};
    q.dates = 3;
    q.cells = 3;
    q.paths = 3;
    q.payoff = "Nope";
    run(q, 1);
    const std::string message = q.error;
    EXPECT_EQ(message.find("#Error : Number"), std::string::npos);
    EXPECT_NE(message.find(std::string(Option_Error) + "(Nope)"), std::string::npos) << message;
  }
}

// The message of a run in which only the first `allowed` allocations
// succeed; every run starts from nothing allocated.
std::string With_Allocations(Prices (*run)(Request &, int), Request &q, long allowed) {
  vudeviva::testing::Fail_Allocations_After(allowed);
  const Prices p = run(q, 1);
  vudeviva::testing::Fail_Allocations_After(-1);
  if (std::string(q.error) != "#All right.") {
    EXPECT_EQ(p, (Prices{0, 0}));
  }
  return q.error;
}

// The method's own texts, from its first array on, as each further
// allocation is allowed.
std::vector<std::string> Own_Texts(Prices (*run)(Request &, int), Request &q,
                                   const std::string &first) {
  long n = 0;
  while (With_Allocations(run, q, n).find(first) == std::string::npos) ++n;
  std::vector<std::string> texts;
  for (;; ++n) {
    texts.push_back(With_Allocations(run, q, n));
    if (texts.back() == "#All right." || n > 200) return texts;
  }
}

TEST(Quantization, RaQAllocationTexts) {
  Request q = Put_Request();
  InitGenerator(q.error, q.generator.c_str());
  auto E = [](std::vector<std::string> details) {
    for (auto &d : details) d += ",RaQ_Allocation)";
    return support::Memory_Errors(details);
  };
  EXPECT_EQ(Own_Texts(RaQ_Prices, q, "(Q,RaQ_Allocation)"),
            (std::vector<std::string>{
                E({"(Q"}), E({"(BSQ"}), E({"(Brownian_Bridge", "(Number_Cell", "(Trans"}),
                E({"(Number_Cell", "(Trans"}), E({"(Trans"}), E({"(Weights"}), E({"(Price"}),
                E({"(Aux_B"}), "#All right."}));
}

TEST(Quantization, QOptAllocationTexts) {
  Temp_Dir dir;
  Request q = Put_Request();
  q.tesselation_directory = dir.Prefix();
  q.cells = int(Write_Grid(q.tesselation_directory, 1, 10).radius.size());
  InitGenerator(q.error, q.generator.c_str());
  auto E = [](std::vector<std::string> details) {
    for (auto &d : details) d += ",QOpt_Allocation)";
    return support::Memory_Errors(details);
  };
  EXPECT_EQ(Own_Texts(QOpt_Prices, q, "(Tesselation,QOpt_Allocation)"),
            (std::vector<std::string>{
                E({"(Tesselation"}), E({"(Radius"}), E({"(Dist_To_LandMark"}),
                E({"(Cells_To_LandMark_Up"}), E({"(Cells_To_LandMark_Do"}), E({"(Q"}),
                E({"(BSQ"}), E({"(Brownian_Bridge", "(Number_Cell", "(Trans"}),
                E({"(Number_Cell", "(Trans"}), E({"(Trans"}), E({"(Weights"}), E({"(Price"}),
                E({"(Aux_B"}), E({"(Aux_BN"}), E({"(Sqrt_Inv_Time"}), "#All right."}));
}

TEST(Quantization, QOptFileErrorsStopBeforeAnyDraw) {
  Temp_Dir dir;
  Request q = Put_Request();
  q.tesselation_directory = dir.Prefix();
  q.cells = 10;
  InitGenerator(q.error, q.generator.c_str());
  const double first = Gauss();
  InitGenerator(q.error, q.generator.c_str());
  EXPECT_EQ(QOpt_Prices(q), (Prices{0, 0}));
  EXPECT_EQ(q.error, "#Error : Default tesselation " + q.tesselation_directory + "d1n10.tes unknown.");
  EXPECT_EQ(Gauss(), first);

  support::Write_Text(q.tesselation_directory + "d1n10.tes", "w o r d 0 1 1 1");
  InitGenerator(q.error, q.generator.c_str());
  EXPECT_EQ(QOpt_Prices(q), (Prices{0, 0}));
  EXPECT_STREQ(q.error, "#Error : Bad tesselation format.default");
  EXPECT_EQ(Gauss(), first);

  q.tesselation_name = "other.tes";
  QOpt_Prices(q);
  EXPECT_EQ(q.error, "#Error : Tesselation " + q.tesselation_directory + "other.tes unknown.");
}

TEST(Quantization, QOptReadsTheFileAtEveryRepetition) {
  Temp_Dir dir;
  Request q = Put_Request();
  q.tesselation_directory = dir.Prefix();
  q.cells = 2;
  support::Write_Text(q.tesselation_directory + "d1n2.tes", "a b c d -1 5 1 5");
  InitGenerator(q.error, q.generator.c_str());
  const Prices wide = QOpt_Prices(q, 0);
  support::Write_Text(q.tesselation_directory + "d1n2.tes", "a b c d -0.1 5 0.1 5");
  InitGenerator(q.error, q.generator.c_str());
  const Prices narrow = QOpt_Prices(q, 0);
  EXPECT_NE(wide, narrow);
  std::filesystem::remove(q.tesselation_directory + "d1n2.tes");
  QOpt_Prices(q, 1);
  EXPECT_EQ(q.error, "#Error : Default tesselation " + q.tesselation_directory + "d1n2.tes unknown.");
}

// ---------------------------------------------------------------------------
// Forward paths on the threads
// ---------------------------------------------------------------------------

// The threads look the forward paths ahead in rounds of draws, then give
// back those the paths do not take. With short rounds the last path of a
// request often ends inside the steps a round carries over from the one
// before; each repetition draws from where the one before left the
// generator: the prices of every repetition and the draw after the last are
// those of one thread.
TEST(Quantization, ForwardPathsOnThreadsDrawAsOnOneThread) {
  struct Case {
    const char *generator, *payoff;
    int d, dates, paths;
  };
  const Case cases[] = {
      {"MRGK5", "max(s1-95;0)", 1, 4, 100}, {"KNUTH", "max(s1-95;0)", 1, 4, 100},
      {"MRGK5", "PutMin", 2, 10, 100},      {"LECUYER", "CallMax", 2, 7, 257},
  };
  struct Setting {
    int threads;
    std::size_t grain, steps_ahead;
  };
  Temp_Dir dir;
  for (const Case &c : cases)
    for (bool qopt : {false, true}) {
      Request q = Put_Request();
      q.Assets(c.d, 100, 0.1, 0.2, 0.3);
      q.strike.assign(c.d, 100);
      q.generator = c.generator;
      q.payoff = c.payoff;
      q.dates = c.dates;
      q.paths = c.paths;
      q.cells = 10;
      if (qopt) {
        q.tesselation_directory = dir.Prefix();
        q.cells = int(Write_Grid(q.tesselation_directory, c.d, c.d == 1 ? 10 : 3).radius.size());
      }
      auto run = [&](const Setting &s) {
        support::Threads threads(s.threads, s.grain);
        vudeviva::mesh::testing::Limit_Steps_Ahead(s.steps_ahead);
        std::vector<Prices> p = Repeat(q, 6, qopt ? QOpt_Prices : RaQ_Prices);
        vudeviva::mesh::testing::Limit_Steps_Ahead(0);
        p.push_back({Gauss(), 0});
        return p;
      };
      const std::vector<Prices> one = run({1, 0, 0});
      for (const Setting &s : {Setting{2, 0, 0}, Setting{3, 2, 0}, Setting{2, 0, 3},
                               Setting{3, 2, 11}, Setting{4, 5, 40}})
        EXPECT_EQ(run(s), one) << (qopt ? "QOpt, " : "RaQ, ") << c.generator << ", " << c.payoff
                               << ", d = " << c.d << ", " << c.dates << " dates, " << s.threads
                               << " threads, grain " << s.grain << ", rounds of "
                               << s.steps_ahead;
    }
}

// ---------------------------------------------------------------------------
// The put against the lattice
// ---------------------------------------------------------------------------

TEST(Quantization, PutAgainstTheLattice) {
  // Spot 100, strike 100, rate 0.05, volatility 0.2, one year, 11 dates:
  // 6.0334 on the lattice. Over 4 repetitions of 20,000 paths the spread of
  // each estimate is about 0.04 (standard error of the mean 0.02, 0.3%);
  // the grid estimate lies above the value (the maximum over transitions
  // estimated with noise) and the path estimate below it (a policy from
  // those transitions), each by about 1% at this size, shrinking as the
  // number of paths grows (0.1% and 0.15% at 400,000 paths). RaQ's random
  // grid adds its own noise.
  const double lattice = support::Lattice_Bermudan_Put(100, 100, 0.05, 0.2, 1.0, 11, 400);
  Temp_Dir dir;
  Request q = Put_Request();
  q.tesselation_directory = dir.Prefix();
  q.paths = 20000;
  q.cells = int(Write_Grid(q.tesselation_directory, 1, 100).radius.size());
  auto mean = [](const std::vector<Prices> &p, double Prices::*estimate) {
    double s = 0;
    for (const Prices &x : p) s += x.*estimate;
    return s / p.size();
  };
  const auto qopt = Repeat(q, 4, QOpt_Prices);
  EXPECT_NEAR(mean(qopt, &Prices::b), lattice, 0.02 * lattice);
  EXPECT_NEAR(mean(qopt, &Prices::f), lattice, 0.02 * lattice);
  EXPECT_GT(mean(qopt, &Prices::b), mean(qopt, &Prices::f));
  q.cells = 200;
  const auto raq = Repeat(q, 4, RaQ_Prices);
  EXPECT_NEAR(mean(raq, &Prices::b), lattice, 0.03 * lattice);
  EXPECT_NEAR(mean(raq, &Prices::f), lattice, 0.03 * lattice);
}

}  // namespace
