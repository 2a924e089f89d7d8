// Cost of the nearest-cell searches and of the quantization methods.
//
// BM_Search: ns per search on the shipped grid d<d>n<K>.tes, over 65,536
// fresh standard normal points, by `search`: 0 exhaustively (Nearest, or
// Nearest_D1 for d = 1), 1 pruned by the landmarks (Pruned_Nearest), 2 and
// 3 the same two through the nearest-cell index (what RaQ and QOpt search
// with). The counter outside_radius is the share of the points farther
// from their nearest point than its radius, where the pruned search may
// miss.
//
// BM_RaQ, BM_QOpt: the built-in example of the command-line tool (a
// Bermudan max-call on two assets, 10 dates), 100 cells and 20,000 paths;
// ns_per_path_date is the wall time of one pricing divided by
// paths x (dates - 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "mesh/nearest.hpp"
#include "mesh/tesselation.hpp"
#include "vudeviva.h"

namespace {

using namespace vudeviva::mesh;

const std::string Shipped = VUDEVIVA_TESSELATION_DIR;

struct Grid {
  int d = 0, K = 0;
  std::vector<double> points, radius, up, down;
  std::string error;
};

Grid Read_Grid(int d, int K) {
  Grid g;
  g.d = d;
  g.K = K;
  g.points.resize(std::size_t(K) * d);
  g.radius.resize(K);
  char error[VUDEVIVA_LENGTH_MAX] = "";
  Read_Tesselation(error, Shipped.c_str(), "default", d, K, g.points.data(), g.radius.data());
  g.error = error;
  g.up.resize(g.points.size());
  g.down.resize(g.points.size());
  if (g.error.empty())
    Landmark_Bounds({g.points.data(), std::size_t(d), K, d}, g.radius.data(), g.up.data(),
                    g.down.data());
  return g;
}

void BM_Search(benchmark::State &state) {
  const int d = int(state.range(0)), K = int(state.range(1));
  const int search = int(state.range(2));
  const bool pruned = search % 2 == 1, indexed = search >= 2;
  const Grid g = Read_Grid(d, K);
  if (!g.error.empty()) {
    state.SkipWithError(g.error.c_str());
    return;
  }
  const Cells cells{g.points.data(), std::size_t(d), K, d};
  const std::size_t n = 65536;
  std::mt19937_64 engine(1);
  std::normal_distribution<double> normal;
  std::vector<double> x(n * d);
  for (double &v : x) v = normal(engine);
  std::size_t outside = 0;
  for (std::size_t p = 0; p < n; ++p) {
    const int c = Nearest(&x[p * d], cells, 0);
    double s = 0;
    for (int k = 0; k < d; ++k) s += (x[p * d + k] - g.points[std::size_t(c) * d + k]) *
                                     (x[p * d + k] - g.points[std::size_t(c) * d + k]);
    if (std::sqrt(s) > g.radius[c]) ++outside;
  }
  std::vector<double> dist(d);
  Nearest_Index index;
  if (indexed && index.Reserve(1, K, d, d == 1)) index.Build(0, cells);
  long sum = 0;
  std::size_t p = 0;
  for (auto _ : state) {
    const double *point = &x[p * d];
    if (indexed)
      sum += pruned ? Indexed_Pruned_Nearest(index, 0, point, cells, g.up.data(), g.down.data(),
                                             dist.data(), 0)
             : d == 1 ? Indexed_Nearest_D1(index, 0, point, cells, 0)
                      : Indexed_Nearest(index, 0, point, cells, 0);
    else
      sum += pruned ? Pruned_Nearest(point, cells, g.up.data(), g.down.data(), dist.data(), 0)
             : d == 1 ? Nearest_D1(point, cells, 0)
                      : Nearest(point, cells, 0);
    p = (p + 1) % n;
  }
  index.Release();
  benchmark::DoNotOptimize(sum);
  state.counters["outside_radius"] = double(outside) / n;
}
BENCHMARK(BM_Search)
    ->ArgNames({"d", "K", "search"})
    ->ArgsProduct({{1}, {100, 500, 1000}, {0, 2}})
    ->ArgsProduct({{2, 3, 5, 10}, {100, 500}, {0, 1, 2, 3}})
    ->ArgsProduct({{2, 5}, {1000}, {0, 1, 2, 3}})
    ->Unit(benchmark::kNanosecond);

struct Example {
  int d = 2, dates = 10, paths = 20000, cells = 100;
  std::vector<double> spot{100, 100}, dividend{0.1, 0.1}, vol{0.2, 0.2};
  std::vector<double> corr{1, 0, 0, 1}, basket{0.5, 0.5}, strike{100, 100};
  double rate = 0.05, maturity = 3;
  char error[VUDEVIVA_LENGTH_MAX] = "";
};

template <class Price>
void Measure(benchmark::State &state, Example &e, Price price, void (*Liberation)()) {
  InitGenerator(e.error, "MRGK5");
  double b = 0, f = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) price(e, b, f);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  Liberation();
  if (std::string(e.error) != "#All right.") state.SkipWithError(e.error);
  state.counters["bprice"] = b;
  state.counters["fprice"] = f;
  const double work = double(state.iterations()) * e.paths * (e.dates - 1);
  state.counters["ns_per_path_date"] = work > 0 ? elapsed.count() * 1e9 / work : 0.0;
}

void BM_RaQ(benchmark::State &state) {
  Example e;
  Measure(
      state, e,
      [](Example &e, double &b, double &f) {
        RaQ(&b, &f, e.paths, e.cells, e.error, 0, "CallMax", e.basket.data(), e.strike.data(),
            e.maturity, e.dates, e.spot.data(), e.rate, e.dividend.data(), e.d, e.vol.data(),
            e.corr.data());
      },
      RaQ_Liberation);
}
BENCHMARK(BM_RaQ)->Unit(benchmark::kMillisecond);

void BM_QOpt(benchmark::State &state) {
  Example e;
  Measure(
      state, e,
      [](Example &e, double &b, double &f) {
        QOpt(&b, &f, e.paths, e.cells, Shipped.c_str(), "default", e.error, 0, "CallMax",
             e.basket.data(), e.strike.data(), e.maturity, e.dates, e.spot.data(), e.rate,
             e.dividend.data(), e.d, e.vol.data(), e.corr.data());
      },
      QOpt_Liberation);
}
BENCHMARK(BM_QOpt)->Unit(benchmark::kMillisecond);

}  // namespace
