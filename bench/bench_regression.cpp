// Cost of the regression methods on the built-in example of the command-line
// tool (a Bermudan max-call on two assets, 10 dates, basis CanD2 of
// dimension 10), scaled to 100,000 paths. The counter ns_per_path_date is
// the wall time of one pricing divided by paths x (dates - 1).
#include <benchmark/benchmark.h>

#include <vector>

#include "vudeviva.h"

namespace {

struct Example {
  int d = 2, dates = 10, paths = 100000, basis_dim = 10;
  std::vector<double> spot{100, 100}, dividend{0.1, 0.1}, vol{0.2, 0.2};
  std::vector<double> corr{1, 0, 0, 1}, basket{0.5, 0.5}, strike{100, 100};
  double rate = 0.05, maturity = 3;
  char error[VUDEVIVA_LENGTH_MAX] = "";
};

void Report(benchmark::State &state, const Example &e) {
  state.counters["ns_per_path_date"] = benchmark::Counter(
      double(e.paths) * (e.dates - 1) / 1e9, benchmark::Counter::kIsIterationInvariantRate |
                                                  benchmark::Counter::kInvert);
}

void BM_LoScB(benchmark::State &state) {
  Example e;
  InitGenerator(e.error, "MRGK5");
  double price = 0;
  for (auto _ : state) {
    LoScB(&price, e.paths, "CanD2", e.basis_dim, 0, int(state.range(0)), e.error, 0, "CallMax",
          e.basket.data(), e.strike.data(), e.maturity, e.dates, e.spot.data(), e.rate,
          e.dividend.data(), e.d, e.vol.data(), e.corr.data());
    benchmark::DoNotOptimize(price);
  }
  LoScB_Liberation();
  state.counters["price"] = price;
  Report(state, e);
}
BENCHMARK(BM_LoScB)->Arg(0)->Arg(1)->ArgName("antithetic")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
