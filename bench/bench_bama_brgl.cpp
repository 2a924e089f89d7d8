// Cost of the mesh methods on the built-in example of the command-line tool
// (a Bermudan max-call on two assets, 10 dates).
//
// BM_BaMa: one pricing with 100,000 paths, 10 batches and the argument's
// number of cells; ns_per_path_date is its wall time over paths x (dates-1).
//
// BM_Mesh_Put_Report prices the one-asset Bermudan put (spot 36, strike 40,
// rate 0.06, volatility 0.2, one year, 11 dates): BaMa with 50 cells, 10
// batches and 8 repetitions of 20,000 paths, next to the lattice reference.
#include <benchmark/benchmark.h>

#include <chrono>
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

void BM_Mesh_Put_Report(benchmark::State &state) {
  support::Request q;
  std::vector<double> bama;
  q.cells = 50;
  q.batches = 10;
  for (auto _ : state) {
    q.paths = 20000;
    bama = support::Repeat(q, 8, support::BaMa_Price);
  }
  state.counters["lattice"] = support::Lattice_Bermudan_Put(36, 40, 0.06, 0.2, 1.0, 11, 400);
  const auto a = support::Summarise(bama);
  state.counters["bama"] = a.mean;
  state.counters["bama_se"] = a.se;
}
BENCHMARK(BM_Mesh_Put_Report)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
