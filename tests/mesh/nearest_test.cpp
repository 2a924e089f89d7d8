// The nearest-cell index against the searches it stands in for (kept in
// tesselation.cpp), on every shipped grid and on random grids, at points
// chosen to break it: the cells' own points, points halfway between two
// cells and on the trees' split planes, lattices of ties, far tails up to
// where squared distances overflow, and coordinates that are not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "mesh/nearest.hpp"
#include "mesh/tesselation.hpp"
#include "support/tesselations.hpp"
#include "support/threads.hpp"
#include "vudeviva.h"

namespace {

using namespace vudeviva::mesh;

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
const std::string Shipped = VUDEVIVA_TESSELATION_DIR;

// A grid with its landmark bounds and its index.
struct Indexed {
  int d, K;
  std::vector<double> points, radius, up, down, dist;
  Nearest_Index index;
  Indexed(std::vector<double> p, std::vector<double> r, int dim)
      : d(dim), K(int(r.size())), points(std::move(p)), radius(std::move(r)),
        up(points.size()), down(points.size()), dist(dim) {
    Landmark_Bounds(cells(), radius.data(), up.data(), down.data());
    if (index.Reserve(1, K, d, d == 1)) index.Build(0, cells());
  }
  ~Indexed() { index.Release(); }
  Cells cells() const { return {points.data(), std::size_t(d), K, d}; }
};

// Points the pruned search sends to another cell than the exhaustive one.
long Pruned_Elsewhere = 0;

// Every search through the index against its namesake, with both values of
// None the methods use; false (with the failure reported) on the first
// difference.
bool Same_Cells(Indexed &g, const double *x, const char *what) {
  const Cells c = g.cells();
  for (int none : {0, -1}) {
    const int e = Nearest(x, c, none), n = Indexed_Nearest(g.index, 0, x, c, none);
    const int e1 = Nearest_D1(x, c, none);
    const int p = Pruned_Nearest(x, c, g.up.data(), g.down.data(), g.dist.data(), none);
    const int q =
        Indexed_Pruned_Nearest(g.index, 0, x, c, g.up.data(), g.down.data(), g.dist.data(), none);
    bool same = e == n && p == q;
    if (p != e) ++Pruned_Elsewhere;
    // The line holds the first coordinates only: it answers for Nearest_D1.
    if (g.d == 1) same = same && e1 == Indexed_Nearest_D1(g.index, 0, x, c, none);
    if (!same) {
      std::string point;
      for (int k = 0; k < g.d; ++k) point += std::to_string(x[k]) + " ";
      ADD_FAILURE() << what << ", d " << g.d << ", K " << g.K << ", none " << none << ", x "
                    << point << ": exhaustive " << e << " indexed " << n << "; pruned " << p
                    << " indexed " << q << "; line " << e1;
      return false;
    }
  }
  return true;
}

// The adversarial points of a grid: each cell's point, the points halfway
// and a rounding step either side of halfway between each cell and a few
// others, the split values of every coordinate combined with other cells'
// coordinates, the far tails, and points that are not numbers.
std::vector<std::vector<double>> Hard_Points(const Indexed &g, std::mt19937_64 &engine) {
  const int d = g.d, K = g.K;
  std::vector<std::vector<double>> xs;
  auto point = [&](int i) {
    return std::vector<double>(&g.points[std::size_t(i) * d], &g.points[std::size_t(i) * d] + d);
  };
  std::uniform_int_distribution<int> cell(0, K - 1);
  // At most about 200 cells of a large grid.
  for (int i = 0; i < K; i += 1 + K / 200) {
    xs.push_back(point(i));
    for (int n = 0; n < 2; ++n) {
      const auto a = point(i), b = point(cell(engine));
      std::vector<double> m(d), below(d), above(d), mixed(d);
      for (int k = 0; k < d; ++k) {
        m[k] = 0.5 * (a[k] + b[k]);
        below[k] = std::nextafter(m[k], -Inf);
        above[k] = std::nextafter(m[k], Inf);
        mixed[k] = k % 2 ? a[k] : b[k];
      }
      xs.insert(xs.end(), {m, below, above, mixed});
    }
  }
  std::normal_distribution<double> normal;
  for (double scale : {4.0, 30.0, 1e3, 1e150, 1e154, 1e155, 1e300, 1.7e308}) {
    for (int n = 0; n < 8; ++n) {
      std::vector<double> x(d);
      for (double &v : x) v = scale * normal(engine);
      xs.push_back(x);
      // The tail of one coordinate only, the others at a cell's point.
      x = point(cell(engine));
      x[n % d] = scale * (n % 2 ? 1 : -1);
      xs.push_back(x);
    }
  }
  for (double bad : {NaN, Inf, -Inf})
    for (int k = 0; k < d; ++k) {
      auto x = point(cell(engine));
      x[k] = bad;
      xs.push_back(x);
    }
  return xs;
}

void Compare_On(Indexed &g, std::size_t normal_points, unsigned seed) {
  std::mt19937_64 engine(seed);
  std::normal_distribution<double> normal;
  std::vector<double> x(g.d);
  for (std::size_t p = 0; p < normal_points; ++p) {
    for (double &v : x) v = normal(engine);
    if (!Same_Cells(g, x.data(), "normal point")) return;
  }
  for (const auto &h : Hard_Points(g, engine))
    if (!Same_Cells(g, h.data(), "hard point")) return;
}

using support::Grid_Name;
using support::Shipped_Grids;

class Shipped_Index : public ::testing::TestWithParam<Grid_Name> {};

TEST_P(Shipped_Index, SameCellsAsTheLongWay) {
  const int d = GetParam().d, K = GetParam().K;
  std::vector<double> points(std::size_t(K) * d), radius(K);
  char error[VUDEVIVA_LENGTH_MAX] = "";
  Read_Tesselation(error, Shipped.c_str(), "default", d, K, points.data(), radius.data());
  ASSERT_STREQ(error, "");
  Indexed g(points, radius, d);
  ASSERT_TRUE(g.index.Ready(0));
  Compare_On(g, 1000, 100 * d + K);
  // Points scaled to where the radii no longer hold them: the pruned
  // search's own answer is needed there.
  std::mt19937_64 engine(d * K);
  std::normal_distribution<double> normal;
  std::vector<double> x(d);
  for (int p = 0; p < 1000; ++p) {
    for (double &v : x) v = 3.5 * normal(engine);
    if (!Same_Cells(g, x.data(), "wide point")) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Shipped_Index, ::testing::ValuesIn(Shipped_Grids()),
                         [](const auto &info) {
                           char name[32];
                           std::snprintf(name, sizeof name, "d%dn%d", info.param.d,
                                         info.param.K);
                           return std::string(name);
                         });

// Random grids as RaQ draws them (normal points), with repeated points and
// points on lattices (ties everywhere), of every size around the leaves'
// and with small radii (the pruned search's own answers).
TEST(Index, RandomGridsSameCellsAsTheLongWay) {
  Pruned_Elsewhere = 0;
  std::mt19937_64 engine(3);
  std::normal_distribution<double> normal;
  for (int d : {1, 2, 3, 5, 9, 16}) {
    for (int K : {1, 2, 7, 8, 9, 17, 33, 100, 257}) {
      for (int kind = 0; kind < 3; ++kind) {
        std::vector<double> points(std::size_t(K) * d), radius(K);
        for (double &v : points) {
          v = normal(engine);
          if (kind == 1) v = std::round(v * 2) / 2;  // a coarse lattice: many ties
        }
        if (kind == 2)  // duplicated cells
          for (int i = 1; i < K; i += 2)
            for (int k = 0; k < d; ++k)
              points[std::size_t(i) * d + k] = points[std::size_t(i - 1) * d + k];
        for (double &r : radius) r = std::fabs(normal(engine)) * (kind == 0 ? 1.0 : 0.3);
        Indexed g(points, radius, d);
        ASSERT_TRUE(g.index.Ready(0)) << d << " " << K;
        Compare_On(g, 200, unsigned(d * 1000 + K * 3 + kind));
        std::vector<double> x(d);
        for (int p = 0; p < 200; ++p) {
          for (double &v : x) v = std::round(normal(engine) * 4) / 4;
          if (!Same_Cells(g, x.data(), "lattice point")) return;
        }
      }
    }
  }
  // The small radii leave the pruned search its own answers.
  EXPECT_GT(Pruned_Elsewhere, 1000);
}

// A grid of several dates (RaQ's layout): each date its own line, plane or
// tree, built one date at a time or all dates at once on one, three or
// every thread. Date 2 has a point that is not a number (declined, the
// long way answers), date 3 all its points on one spot (no plane: the tree
// answers).
TEST(Index, EveryDateOfAGrid) {
  struct Setting {
    int threads;  // 0: every thread; -1: one date at a time
    std::size_t grain;
  };
  const int K = 60, L = 6;
  for (int d : {1, 2, 3})
    for (const Setting &s : {Setting{-1, 0}, Setting{1, 0}, Setting{3, 1}, Setting{0, 0}}) {
      support::Threads threads(s.threads < 0 ? 1 : s.threads, s.grain);
      std::mt19937_64 engine(5);
      std::normal_distribution<double> normal;
      std::vector<double> Q(std::size_t(K) * L * d);
      for (double &v : Q) v = normal(engine);
      const std::size_t stride = std::size_t(L) * d;
      Q[2 * d + 7 * stride] = NaN;
      for (int i = 0; i < K; ++i)
        for (int k = 0; k < d; ++k) Q[3 * d + i * stride + k] = 0.5;
      Nearest_Index index;
      ASSERT_TRUE(index.Reserve(L, K, d, d == 1));
      if (s.threads < 0)
        for (int t = 1; t < L; ++t) index.Build(t, Date_Cells(Q.data(), t, K, stride, d));
      else
        index.Build(1, L, Q.data(), stride);
      EXPECT_FALSE(index.Ready(0));
      EXPECT_FALSE(index.Ready(2));
      EXPECT_FALSE(index.Ready(L));
      std::vector<double> x(d);
      for (int t = 1; t < L; ++t) {
        EXPECT_EQ(index.Ready(t), t != 2) << t;
        const Cells c = Date_Cells(Q.data(), t, K, stride, d);
        for (int p = 0; p < 300; ++p) {
          for (double &v : x) v = p % 3 == 0 ? std::round(normal(engine) * 4) / 8 : normal(engine);
          const int expected = d == 1 ? Nearest_D1(x.data(), c, 0) : Nearest(x.data(), c, 0);
          const int got = d == 1 ? Indexed_Nearest_D1(index, t, x.data(), c, 0)
                                 : Indexed_Nearest(index, t, x.data(), c, 0);
          ASSERT_EQ(got, expected) << "d = " << d << ", date " << t << ", " << s.threads
                                   << " threads";
        }
      }
      index.Release();
      EXPECT_FALSE(index.Ready(1));
    }
}

// What the index declines, the long way answers: grids with points that
// are not finite, dimensions beyond the trees', nothing reserved.
TEST(Index, DeclinedGridsGoTheLongWay) {
  const std::vector<double> holes{NaN, 0, 3, 3, 0, NaN, Inf, 1, 1, 1};
  Indexed g(holes, std::vector<double>(5, 1.0), 2);
  EXPECT_FALSE(g.index.Ready(0));
  const double x[2] = {0, 0};
  EXPECT_EQ(Indexed_Nearest(g.index, 0, x, g.cells(), -1), 4);
  Indexed line({2, NaN, 1}, {1, 1, 1}, 1);
  EXPECT_FALSE(line.index.Ready(0));
  EXPECT_EQ(Indexed_Nearest_D1(line.index, 0, x, line.cells(), -1), 2);

  Nearest_Index wide;
  EXPECT_FALSE(wide.Reserve(1, 10, Nearest_Index::Max_Dimension + 1, false));
  EXPECT_FALSE(wide.Ready(0));
  EXPECT_TRUE(wide.Reserve(1, 10, Nearest_Index::Max_Dimension + 1, true));  // a line is any d
  wide.Release();
  Nearest_Index none;
  EXPECT_FALSE(none.Ready(0));
  EXPECT_FALSE(none.Reserve(1, 0, 2, false));
}

// The line compares the first coordinates by |x - p|: far from every point
// those round to one value, and the lowest of the cells wins.
TEST(Index, LineTiesInTheFarTail) {
  Indexed g({0.5, -0.25, 0.5, 0.125, -0.25}, std::vector<double>(5, 1.0), 1);
  ASSERT_TRUE(g.index.Ready(0));
  struct Case {
    double x;
    int cell;
  };
  for (const Case &c : {Case{1e20, 0}, Case{-1e20, 0}, Case{0.125, 3}, Case{0.3125, 0},
                        Case{-0.0625, 1}, Case{0.5, 0}, Case{-1, 1}, Case{1.7e308, 0},
                        Case{-1.7e308, 0}}) {
    EXPECT_EQ(g.index.Nearest_D1(&c.x, 0, -1), c.cell) << c.x;
    EXPECT_EQ(Nearest_D1(&c.x, g.cells(), -1), c.cell) << c.x;
  }
  // Beyond the double range from every cell: no cell.
  Indexed far({1e308, 1.5e308}, {1, 1}, 1);
  const double x = -1e308;
  EXPECT_EQ(far.index.Nearest_D1(&x, 0, -1), -1);
  EXPECT_EQ(Nearest_D1(&x, far.cells(), -1), -1);
}

}  // namespace
