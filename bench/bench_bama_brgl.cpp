// Cost of the mesh methods BaMa and BrGl on the built-in example of the
// command-line tool (a Bermudan max-call on two assets, 10 dates).
//
// BM_BaMa: one pricing with 100,000 paths, 10 batches and the argument's
// number of cells; ns_per_path_date is its wall time over paths x (dates-1).
//
// BM_BrGl: with b mesh points (the argument) one pricing with a single path
// and one with 10,000 paths. ns_per_density is the first over the
// 2 (dates-2) b^2 transition densities of the mesh; ns_per_path is the
// difference of the two over the 9,999 further paths (each path weighs the b
// nodes of every date it goes on from).
//
// BM_Mesh_Put_Report prices the one-asset Bermudan put (spot 36, strike 40,
// rate 0.06, volatility 0.2, one year, 11 dates): BaMa with 50 cells, 10
// batches and 8 repetitions of 20,000 paths, BrGl with 50 nodes and 16
// repetitions of 1,000 paths, next to the lattice reference.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "support/references.hpp"
#include "support/request.hpp"
#include "vudeviva.h"

namespace {

struct Example {
  int d = 2, dates = 10;
  std::vector<double> spot{100, 100}, dividend{0.1, 0.1}, vol{0.2, 0.2};
  std::vector<double> corr{1, 0, 0, 1}, basket{0.5, 0.5}, strike{100, 100};
  double rate = 0.05, maturity = 3;
  char error[VUDEVIVA_LENGTH_MAX] = "";
};

// What the methods share and keep between repetitions.
void Release_Model() {
  Cholesky_Liberation();
  End_BS();
}

template <class Price>
double Seconds(Price price) {
  const auto start = std::chrono::steady_clock::now();
  price();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count();
}

void BM_BaMa(benchmark::State &state) {
  Example e;
  const int paths = 100000, cells = int(state.range(0)), batches = 10;
  InitGenerator(e.error, "MRGK5");
  double price = 0, seconds = 0;
  for (auto _ : state)
    seconds += Seconds([&] {
      BaMa(&price, paths, cells, batches, e.error, 0, "CallMax", e.basket.data(),
           e.strike.data(), e.maturity, e.dates, e.spot.data(), e.rate, e.dividend.data(), e.d,
           e.vol.data(), e.corr.data());
    });
  BaMa_Liberation();
  Release_Model();
  const double work = double(state.iterations()) * paths * (e.dates - 1);
  state.counters["ns_per_path_date"] = seconds * 1e9 / work;
  state.counters["price"] = price;
}
BENCHMARK(BM_BaMa)->Arg(50)->Arg(100)->Arg(400)->ArgName("cells")->Unit(benchmark::kMillisecond);

void BM_BrGl(benchmark::State &state) {
  Example e;
  const int b = int(state.range(0)), paths = 10000;
  InitGenerator(e.error, "MRGK5");
  double mesh = 0, forward = 0, one = 0, many = 0;
  auto run = [&](int n) {
    BrGl(&mesh, &forward, n, b, e.error, 0, "CallMax", e.basket.data(), e.strike.data(),
         e.maturity, e.dates, e.spot.data(), e.rate, e.dividend.data(), e.d, e.vol.data(),
         e.corr.data());
  };
  for (auto _ : state) {
    one += Seconds([&] { run(1); });
    many += Seconds([&] { run(paths); });
  }
  Brod_Liberation();
  BS_Transition_Liberation();
  Release_Model();
  const double n = double(state.iterations());
  const double densities = 2.0 * (e.dates - 2) * double(b) * b;
  state.counters["ns_per_density"] = one * 1e9 / (n * densities);
  state.counters["ns_per_path"] = (many - one) * 1e9 / (n * (paths - 1));
  state.counters["mesh"] = mesh;
  state.counters["paths"] = forward;
}
BENCHMARK(BM_BrGl)->Arg(50)->Arg(100)->Arg(200)->ArgName("mesh_points")->Unit(
    benchmark::kMillisecond);

void BM_Mesh_Put_Report(benchmark::State &state) {
  support::Request q;
  std::vector<double> bama, mesh, paths;
  q.cells = 50;
  q.batches = 10;
  q.mesh_points = 50;
  for (auto _ : state) {
    q.paths = 20000;
    bama = support::Repeat(q, 8, support::BaMa_Price);
    q.paths = 1000;
    mesh.clear();
    paths.clear();
    for (const auto &p : support::Repeat(q, 16, support::BrGl_Prices)) {
      mesh.push_back(p.b);
      paths.push_back(p.f);
    }
  }
  state.counters["lattice"] = support::Lattice_Bermudan_Put(36, 40, 0.06, 0.2, 1.0, 11, 400);
  const std::pair<const char *, const std::vector<double> *> estimates[] = {
      {"bama", &bama}, {"brgl_B", &mesh}, {"brgl_F", &paths}};
  for (const auto &[name, prices] : estimates) {
    const auto s = support::Summarise(*prices);
    state.counters[name] = s.mean;
    state.counters[std::string(name) + "_se"] = s.se;
  }
}
BENCHMARK(BM_Mesh_Put_Report)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
