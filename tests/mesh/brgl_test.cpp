#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/memory.hpp"
#include "forward_fixture.hpp"
#include "frame/policy.hpp"
#include "numerics/elementary.hpp"
#include "support/references.hpp"
#include "support/threads.hpp"
#include "vudeviva.h"

namespace {

using support::Request;
using support::Prices;
using Point = std::vector<double>;

// BrGl's mesh from its definition, the long way: every likelihood ratio of
// the mesh stored in a b x b matrix per date before the backward induction.
// Only the draws, the density and the payoff come from the library.
struct Mesh_Reference {
  fixture::Model m;
  int b, L;
  std::vector<std::vector<Point>> node;
  std::vector<Point> inverse, value;

  explicit Mesh_Reference(const Request &q)
      : m(q), b(q.mesh_points), L(q.dates), node(L, std::vector<Point>(b)) {
    for (int i = 0; i < b; ++i) node[1][i] = m.Step(q.spot);
    for (int t = 2; t < L; ++t)
      for (int i = 0; i < b; ++i) {
        const int parent = Uniform(b);
        node[t][i] = m.Step(node[t - 1][parent]);
      }
    // inverse[t][j] = 1 / g(t+1, node j of date t+1), g the mean density
    // from the nodes of date t.
    inverse.assign(L, Point(b, 0.0));
    for (int t = 1; t + 1 < L; ++t)
      for (int j = 0; j < b; ++j) {
        double g = 0.0;
        for (int k = 0; k < b; ++k) g += m.Density(node[t][k], node[t + 1][j]);
        inverse[t][j] = 1.0 / (g / b);
      }
    value.assign(L, Point(b));
    for (int i = 0; i < b; ++i) value[L - 1][i] = m.Payoff(node[L - 1][i]);
    for (int t = L - 2; t >= 1; --t)
      for (int i = 0; i < b; ++i)
        value[t][i] = Max(m.Payoff(node[t][i]), Continuation(node[t][i], t));
  }
  // The continuation at date t (1 ... L-2) of prices x.
  double Continuation(const Point &x, int t) const {
    Point w(b);
    for (int j = 0; j < b; ++j) w[j] = m.Density(x, node[t + 1][j]) * inverse[t][j];
    double C = 0.0;
    for (int j = 0; j < b; ++j) C += w[j] * value[t + 1][j];
    return (m.disc / b) * C;
  }
};

// BrGl from its definition. `tie_exercises` false lets a path go on when
// its payoff equals its continuation, to show that a request's ties matter.
Prices BrGl_Reference(const Request &q, bool tie_exercises = true) {
  const Mesh_Reference r(q);
  const fixture::Model &m = r.m;
  const int b = r.b, L = r.L;
  const std::vector<Point> &value = r.value;
  double S = 0.0;
  for (int i = 0; i < b; ++i) S += value[1][i];
  const double mesh = Max(m.Payoff(q.spot), m.disc * S / b);
  if (mesh == m.Payoff(q.spot)) return {mesh, mesh};

  double sum = 0.0;
  for (int p = 0; p < q.paths; ++p) {
    Point x = q.spot;
    int t = 0;
    for (;;) {
      ++t;
      x = m.Step(x);
      if (t == L - 1) break;
      const double payoff = m.Payoff(x), C = r.Continuation(x, t);
      if (tie_exercises ? payoff >= C : payoff > C) break;
    }
    sum += std::exp(-q.rate * (t * m.h)) * m.Payoff(x);
  }
  return {mesh, sum / q.paths};
}

Request Put() {
  Request q;
  q.paths = 200;
  q.mesh_points = 12;
  q.dates = 5;
  return q;
}

Request Max_Call() {
  Request q = fixture::Two_Asset_Max_Call(150, 4);
  q.mesh_points = 9;
  return q;
}

// The mesh and path estimates, and the generator's next output after them.
struct Outcome {
  Prices prices;
  double after;
};
Outcome Priced(Request &q, const char *generator, int last = 1) {
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, generator);
  const Prices p = support::BrGl_Prices(q, last);
  return {p, fixture::Next_Draw()};
}
Outcome Referenced(const Request &q, const char *generator, bool tie_exercises = true) {
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, generator);
  const Prices p = BrGl_Reference(q, tie_exercises);
  return {p, fixture::Next_Draw()};
}

TEST(BrGl, MatchesItsDefinitionDrawForDraw) {
  struct Case {
    const char *what;
    Request q;
  };
  Request one_node = Put();
  one_node.mesh_points = 1;
  Request formula = Max_Call();
  formula.payoff = "K=100@max(max(s1;s2)-K;0)*3";
  Request keeps_a_value = Put();
  keeps_a_value.payoff = fixture::Keeps_A_Value;
  const Case cases[] = {{"put", Put()},
                        {"max-call on two assets", Max_Call()},
                        {"one mesh point", one_node},
                        {"formula payoff", formula},
                        {"formula payoff that keeps a value", keeps_a_value}};
  for (Case c : cases) {
    for (const char *generator : {"MRGK5", "SHUFL"}) {
      const Outcome run = Priced(c.q, generator);
      EXPECT_STREQ(c.q.error, "#All right.") << c.what;
      const Outcome reference = Referenced(c.q, generator);
      EXPECT_EQ(run.prices, reference.prices) << c.what << " " << generator;
      EXPECT_EQ(run.after, reference.after) << c.what << " " << generator;
    }
  }
}

// The densities go by vectors (their logarithms and exponentials) on the
// kernel of every width the processor has, or all through the library: the
// same bits as the definition, which takes them one at a time from BS_TD,
// on one thread and on three.
TEST(BrGl, MatchesItsDefinitionWithEveryKernelWidth) {
  Request three = Max_Call();
  three.Assets(3, 100, 0.05, 0.25, -0.2);
  three.strike = {100, 100, 100};
  three.mesh_points = 70;  // a band and a row of densities of more than one vector block
  const Request cases[] = {Put(), Max_Call(), three};
  for (int width : {0, 4, 8}) {
    vudeviva::testing::Use_Kernel_Width(width);
    if (vudeviva::testing::Kernel_Width() != width) continue;
    for (Request q : cases)
      for (int threads : {1, 3}) {
        SCOPED_TRACE("width " + std::to_string(width) + ", d = " + std::to_string(q.d) + ", " +
                     std::to_string(threads) + " threads");
        Outcome run;
        {
          support::Threads on(threads, 2);
          run = Priced(q, "MRGK5");
        }
        EXPECT_STREQ(q.error, "#All right.");
        const Outcome reference = Referenced(q, "MRGK5");
        EXPECT_EQ(run.prices, reference.prices);
        EXPECT_EQ(run.after, reference.after);
      }
  }
  vudeviva::testing::Use_Kernel_Width(-1);
}

// The policy kept for the price intervals weighs the next date's nodes by
// rows of densities (their logarithms and exponentials by vectors): the
// continuation of the definition to the bit, at the nodes and off them,
// with rows of several vector blocks; in log space (densities that
// overflow) the same bits on every kernel width as through the library.
TEST(BrGl, KeptPolicyContinuesAsTheDefinition) {
  Request three = Max_Call();
  three.Assets(3, 100, 0.05, 0.25, -0.2);
  three.strike = {100, 100, 100};
  Request wide = Put();
  wide.mesh_points = 300;  // more than one row of densities
  wide.dates = 4;
  struct Case {
    const char *what;
    Request q;
  };
  const Case cases[] = {{"put", Put()}, {"max-call", Max_Call()}, {"three assets", three},
                        {"300 mesh points", wide}};
  auto kept = [](Request &q) {
    vudeviva::frame::Start_Keeping();
    Priced(q, "MRGK5");
    return std::unique_ptr<vudeviva::frame::Policy>(vudeviva::frame::Take_Policy());
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    const auto policy = kept(c.q);
    ASSERT_NE(policy, nullptr);
    char error[VUDEVIVA_LENGTH_MAX] = "";
    InitGenerator(error, "MRGK5");
    const Mesh_Reference r(c.q);
    for (int t = 1; t + 1 < r.L; ++t)
      for (int i = 0; i < r.b; i += 7)
        for (double scale : {1.0, 0.93, 1.08}) {
          Point x = r.node[t][i];
          for (double &v : x) v *= scale;
          EXPECT_EQ(policy->Continuation(t, x.data(), nullptr, 0.0), r.Continuation(x, t))
              << "date " << t << ", node " << i << ", scale " << scale;
        }
  }

  Request tiny = support::Built_In_Example();
  tiny.spot = {1e-310, 100};
  tiny.paths = 50;
  tiny.mesh_points = 40;
  const auto library = [&] {
    vudeviva::testing::Use_Kernel_Width(0);
    auto p = kept(tiny);
    vudeviva::testing::Use_Kernel_Width(-1);
    return p;
  }();
  ASSERT_NE(library, nullptr);
  std::vector<Point> states;
  for (double s1 : {1e-310, 1e-300, 2e-310})
    for (double s2 : {80.0, 100.0, 130.0}) states.push_back({s1, s2});
  for (int width : {4, 8}) {
    vudeviva::testing::Use_Kernel_Width(width);
    if (vudeviva::testing::Kernel_Width() != width) continue;
    const auto vectors = kept(tiny);
    ASSERT_NE(vectors, nullptr);
    for (int t = 1; t + 1 < tiny.dates; ++t)
      for (const Point &x : states) {
        const double C = vectors->Continuation(t, x.data(), nullptr, 0.0);
        EXPECT_TRUE(std::isfinite(C)) << "width " << width << ", date " << t;
        EXPECT_EQ(C, library->Continuation(t, x.data(), nullptr, 0.0))
            << "width " << width << ", date " << t;
      }
  }
  vudeviva::testing::Use_Kernel_Width(-1);
}

// Spots near the smallest doubles make the densities overflow, a maturity
// near 0 makes their normalisation infinite and their exponentials 0: the
// likelihood ratios, taken in log space there, stay finite, and both
// estimates with them. With one asset priced at almost nothing the max-call
// is a call on the other, which bama prices near 8.2; the mesh estimate
// lies above it (biased high), the path estimate a little below. With no
// time to maturity the option is worth its payoff. A tiny maturity whose
// densities are still numbers keeps the bits of the definition. The same
// bits on one thread and on three.
TEST(BrGl, ExtremeInputsGiveFiniteEstimates) {
  struct Case {
    const char *what;
    std::vector<double> spot;
    double maturity;
    double value;  // 0: bama's on the same request
    bool definition;
  };
  const Case cases[] = {
      {"spot 1e-310", {1e-310, 100}, 3, 0, false},
      {"spot 5e-324", {5e-324, 100}, 3, 0, false},
      {"spot 1e-200", {1e-200, 100}, 3, 0, true},
      {"maturity 1e-320 in the money", {110, 100}, 1e-320, 10, false},
      {"maturity 1e-320 at the money", {100, 100}, 1e-320, 0, false},
      {"maturity 1e-300", {110, 100}, 1e-300, 10, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Request q = support::Built_In_Example();
    q.spot = c.spot;
    q.maturity = c.maturity;
    q.mesh_points = 40;
    q.paths = 400;
    Outcome one;
    {
      support::Threads on(1);
      one = Priced(q, "MRGK5");
    }
    EXPECT_STREQ(q.error, "#All right.");
    ASSERT_TRUE(std::isfinite(one.prices.b)) << one.prices;
    ASSERT_TRUE(std::isfinite(one.prices.f)) << one.prices;
    {
      support::Threads on(3);
      const Outcome three = Priced(q, "MRGK5");
      EXPECT_EQ(three.prices, one.prices);
      EXPECT_EQ(three.after, one.after);
    }
    if (c.definition) {
      const Outcome reference = Referenced(q, "MRGK5");
      EXPECT_EQ(one.prices, reference.prices);
      EXPECT_EQ(one.after, reference.after);
    }
    if (c.maturity < 1e-100) {
      EXPECT_NEAR(one.prices.b, c.value, 1e-9);
      EXPECT_NEAR(one.prices.f, c.value, 1e-9);
      continue;
    }
    Request cells = q;
    cells.paths = 10000;
    char error[VUDEVIVA_LENGTH_MAX] = "";
    InitGenerator(error, "MRGK5");
    const double value = support::BaMa_Price(cells);
    EXPECT_GT(value, 7.5);
    EXPECT_LT(value, 9.0);
    EXPECT_GT(one.prices.b, 0.9 * value);
    EXPECT_LT(one.prices.b, 2.0 * value);
    EXPECT_GT(one.prices.f, 0.7 * value);
    EXPECT_LT(one.prices.f, 1.1 * value);
  }
}

TEST(BrGl, TwoDatesIsTheClosedExpression) {
  // One date after today: the mesh estimate is the larger of the payoff at
  // the spot and the discounted mean payoff of the b nodes; every path stops
  // at that date.
  Request q = Max_Call();
  q.dates = 2;
  q.mesh_points = 25;
  const Outcome run = Priced(q, "LECUYER");
  ASSERT_STREQ(q.error, "#All right.");

  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, "LECUYER");
  fixture::Model m(q);
  double nodes = 0.0;
  for (int i = 0; i < q.mesh_points; ++i) nodes += m.Payoff(m.Step(q.spot));
  double paths = 0.0;
  for (int p = 0; p < q.paths; ++p) paths += Discount(m.h, q.rate) * m.Payoff(m.Step(q.spot));
  EXPECT_EQ(run.prices.b, Max(m.Payoff(q.spot), m.disc * nodes / q.mesh_points));
  EXPECT_EQ(run.prices.f, paths / q.paths);
  EXPECT_EQ(run.after, fixture::Next_Draw());
}

// Prices with almost no volatility that drift down by a tenth a date, and a
// payoff of 1 between two levels (0 elsewhere).
Request Drifting(double low, double high) {
  Request q;
  q.spot = {100};
  q.rate = 0.0;
  q.dividend = {0.1};
  q.vol = {0.001};
  q.maturity = 2;
  q.dates = 3;
  q.mesh_points = 8;
  q.paths = 50;
  char band[160];
  std::snprintf(band, sizeof band,
                "A=%.6f;B=%.6f;G=1000000@min(max((s1-A)*G;0);1)-min(max((s1-B)*G;0);1)", low,
                high);
  q.payoff = band;
  return q;
}

TEST(BrGl, ImmediateExerciseSimulatesNoPath) {
  // The payoff is 1 at the spot and 0 at every later node: the mesh estimate
  // is the payoff at the spot, and so is the path estimate, for which no
  // path draws anything.
  Request q = Drifting(99, 101);
  q.paths = 1;
  const Outcome one = Priced(q, "MRGK3");
  q.paths = 100000;
  const Outcome many = Priced(q, "MRGK3");
  EXPECT_STREQ(q.error, "#All right.");
  EXPECT_EQ(one.prices, (Prices{1.0, 1.0}));
  EXPECT_EQ(many.prices, one.prices);
  EXPECT_EQ(many.after, one.after);
  const Outcome reference = Referenced(q, "MRGK3");
  EXPECT_EQ(reference.prices, one.prices);
  EXPECT_EQ(reference.after, one.after);
}

TEST(BrGl, ATieExercises) {
  // The payoff is 1 between A, the middle of the date-1 prices, and 95: 0 at
  // the spot and at maturity, so every continuation at date 1 is exactly 0.
  // A path below A at date 1 has payoff 0 there, a tie with its
  // continuation: it stops at once, and draws nothing more.
  Request q = Drifting(100 * std::exp(-0.1), 95);
  const Outcome run = Priced(q, "KNUTH");
  EXPECT_STREQ(q.error, "#All right.");
  EXPECT_GT(run.prices.b, 0.0);
  EXPECT_GT(run.prices.f, 0.0);
  EXPECT_LT(run.prices.f, 1.0);
  const Outcome ties_exercise = Referenced(q, "KNUTH", true);
  const Outcome ties_continue = Referenced(q, "KNUTH", false);
  EXPECT_EQ(run.prices, ties_exercise.prices);
  EXPECT_EQ(run.after, ties_exercise.after);
  // Going on past the ties draws more numbers.
  EXPECT_NE(run.after, ties_continue.after);
}

TEST(BrGl, BermudanPutMeshAboveAndPathsBelowTheLattice) {
  Request q;
  q.paths = 1000;
  q.mesh_points = 50;
  const double reference = support::Lattice_Bermudan_Put(36, 40, 0.06, 0.2, 1.0, 11, 400);
  const auto runs = support::Repeat(q, 16, support::BrGl_Prices);
  std::vector<double> mesh, paths;
  for (const auto &p : runs) {
    mesh.push_back(p.b);
    paths.push_back(p.f);
  }
  const auto m = support::Summarise(mesh), f = support::Summarise(paths);
  EXPECT_STREQ(q.error, "#All right.");
  // The mesh estimator is biased high, the path estimator (a suboptimal
  // stopping rule) low. With 50 nodes, 1,000 paths and 16 repetitions the
  // six generators gave a mesh estimate 1.2 to 1.5 above the lattice
  // (standard error 0.2 to 0.3) and a path estimate 0.18 to 0.29 below it
  // (standard error 0.04 to 0.06).
  EXPECT_GT(m.mean - 3 * m.se, reference) << m.mean << " se " << m.se;
  EXPECT_LT(m.mean, reference + 2.5) << m.mean << " se " << m.se;
  EXPECT_LT(f.mean + 3 * f.se, reference) << f.mean << " se " << f.se;
  EXPECT_GT(f.mean, reference - 0.6) << f.mean << " se " << f.se;
}

TEST(BrGl, ParameterChecks) {
  struct Case {
    int dates, mesh_points, paths;
    std::string message;
  };
  const Case cases[] = {
      {5, 0, 10, "#Error : Number of mesh points must be >0."},
      {INT_MIN, -1, -1,
       "#Error : Number of dates must be >1.#Error : Number of paths must be >0."
       "#Error : Number of mesh points must be >0."},
  };
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, "MRGK5");
  for (const Case &c : cases) {
    Request q = Put();
    q.dates = c.dates;
    q.mesh_points = c.mesh_points;
    q.paths = c.paths;
    EXPECT_EQ(support::BrGl_Prices(q), (Prices{0.0, 0.0}));
    EXPECT_EQ(q.error, c.message);
  }
  // The model's messages first, then the method's, then the payoff's.
  Request q = Put();
  q.maturity = 0;
  q.mesh_points = 0;
  q.payoff = "PutBaskett";
  support::BrGl_Prices(q);
  const std::string message = q.error;
  const std::string head =
      "#Error : Option maturity must be >0.#Error : Number of mesh points must be >0.";
  const std::string tail = std::string(Option_Error) + "(PutBaskett)";
  EXPECT_EQ(message.substr(0, head.size()), head);
  EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
}

TEST(BrGl, AllocationTextsInOrderAndRelease) {
  // The model comes first, then the Cholesky work vector and the density.
  const std::vector<std::string> details{
      "(Sigma,Init_BS)",
      "(VDSC,Init_BS)",
      "(AuxBS,Init_BS)",
      "(Aux_Stock,Init_BS)",
      "(Vector_BS_Mean,Init_BS)",
      "(Inv_Sqrt_BS_Dispersion,Init_BS)",
      "(AuxDBS,Init_BS)",
      "(DiagM,Cholesky_Allocation)",
      "(Aux_BS_TD_1,BS_Transition_Allocation)",
      "(Aux_BS_TD_2,BS_Transition_Allocation)",
      "(InvSigma,BS_Transition_Allocation)",
      "(Mesh,BrGl_Allocation)",
      "(Price,BrGl_Allocation)",
      "(Path,BrGl_Allocation)",
      "(VectInvMeshDensity,BrGl_Allocation)",
      "(Targets,BrGl_Allocation)",
      "(Payoffs,BrGl_Allocation)",
      "(Band,BrGl_Allocation)",
      "(Sums,BrGl_Allocation)"};
  Request q = Put();
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, "MRGK5");
  for (std::size_t n = 0; n <= details.size(); ++n) {
    vudeviva::testing::Fail_Allocations_After(long(n));
    const Prices p = support::BrGl_Prices(q, 0);
    vudeviva::testing::Fail_Allocations_After(-1);
    if (n < details.size()) {
      EXPECT_EQ(q.error, Memory_Error + details[n]) << n;
      EXPECT_EQ(p, (Prices{0.0, 0.0})) << n;
    } else {
      EXPECT_STREQ(q.error, "#All right.");
    }
  }
  support::BrGl_Prices(q, 1);
}

TEST(BrGl, MeshSizesWhoseArraysCannotBeHad) {
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, "MRGK5");
  Request q = Put();
  q.mesh_points = 1 << 30;
  q.dates = 1 << 30;
  EXPECT_EQ(support::BrGl_Prices(q), (Prices{0.0, 0.0}));
  EXPECT_EQ(q.error, Memory_Error + std::string("(Mesh,BrGl_Allocation)"));
  q.Assets(3, 100, 0, 0.2, 0);
  q.mesh_points = INT_MAX;
  q.dates = INT_MAX;
  EXPECT_EQ(support::BrGl_Prices(q), (Prices{0.0, 0.0}));
  EXPECT_EQ(q.error, Memory_Error + std::string("(Mesh,BrGl_Allocation)"));
  // The steps called without arrays do nothing.
  const double x[1] = {100};
  InitMesh(4, 1, x, 3, 0.1, std::sqrt(0.1));
  EXPECT_EQ(MeshDensity(1, x, 3, 4, 1, x, 0.1), 0.0);
  EXPECT_EQ(Weight(1, x, x, 0, 1, 0.1, 4), 0.0);
}

}  // namespace
