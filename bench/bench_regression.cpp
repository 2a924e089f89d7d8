// Cost of the regression methods on the built-in example of the command-line
// tool (a Bermudan max-call on two assets, 10 dates), scaled to 100,000
// paths: basis CanD2 of dimension 10 for LoScB, LoScBN and TsRoB, the
// Hermite basis HerD2 of dimension 6 for LoScBH. The counter
// ns_per_path_date is the wall time of one pricing divided by
// paths x (dates - 1).
//
// BM_Put_Report prices the one-asset Bermudan put (spot 36, strike 40, rate
// 0.06, volatility 0.2, one year, 11 dates) with LoScB and TsRoB on the
// basis CanD1 of the argument's dimension, 8 repetitions of 20,000 paths,
// and shows the means next to the lattice reference.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "regression_fixture.hpp"
#include "vudeviva.h"

namespace {

struct Example {
  int d = 2, dates = 10, paths = 100000, basis_dim = 10;
  std::vector<double> spot{100, 100}, dividend{0.1, 0.1}, vol{0.2, 0.2};
  std::vector<double> corr{1, 0, 0, 1}, basket{0.5, 0.5}, strike{100, 100};
  double rate = 0.05, maturity = 3;
  char error[VUDEVIVA_LENGTH_MAX] = "";
};

// Nanoseconds per path and date of one pricing, from the wall time of the
// whole loop.
void Report(benchmark::State &state, const Example &e, double seconds) {
  const double work = double(state.iterations()) * e.paths * (e.dates - 1);
  state.counters["ns_per_path_date"] = work > 0 ? seconds * 1e9 / work : 0.0;
}

// Runs `price` (one repetition of a request that goes on) once per
// iteration, then releases what the method kept.
template <class Price>
void Measure(benchmark::State &state, Example &e, Price price, void (*Liberation)()) {
  InitGenerator(e.error, "MRGK5");
  double value = 0;
  // The pricing writes through its arguments: nothing to keep alive.
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) value = price(e);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  Liberation();
  state.counters["price"] = value;
  Report(state, e, elapsed.count());
}

// LoScB and LoScBN take the same arguments.
template <decltype(&LoScB) Method, void (*Liberation)()>
void BM_Least_Squares(benchmark::State &state) {
  Example e;
  const int anti = int(state.range(0));
  Measure(
      state, e,
      [anti](Example &e) {
        double price = 0;
        Method(&price, e.paths, "CanD2", e.basis_dim, 0, anti, e.error, 0, "CallMax",
               e.basket.data(), e.strike.data(), e.maturity, e.dates, e.spot.data(), e.rate,
               e.dividend.data(), e.d, e.vol.data(), e.corr.data());
        return price;
      },
      Liberation);
}
BENCHMARK(BM_Least_Squares<LoScB, LoScB_Liberation>)
    ->Name("BM_LoScB")
    ->Arg(0)
    ->Arg(1)
    ->ArgName("antithetic")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Least_Squares<LoScBN, LoScBN_Liberation>)
    ->Name("BM_LoScBN")
    ->Arg(0)
    ->Arg(1)
    ->ArgName("antithetic")
    ->Unit(benchmark::kMillisecond);

void BM_LoScBH(benchmark::State &state) {
  Example e;
  e.basis_dim = 6;
  const int anti = int(state.range(0));
  Measure(
      state, e,
      [anti](Example &e) {
        double price = 0;
        LoScBH(&price, e.paths, e.basis_dim, anti, e.error, 0, "CallMax", e.basket.data(),
               e.strike.data(), e.maturity, e.dates, e.spot.data(), e.rate, e.dividend.data(),
               e.d, e.vol.data(), e.corr.data());
        return price;
      },
      LoScBH_Liberation);
}
BENCHMARK(BM_LoScBH)->Arg(0)->Arg(1)->ArgName("antithetic")->Unit(benchmark::kMillisecond);

void BM_TsRoB(benchmark::State &state) {
  Example e;
  double backward = 0;
  Measure(
      state, e,
      [&backward](Example &e) {
        double forward = 0;
        TsRoB(&backward, &forward, e.paths, "CanD2", e.basis_dim, 0, e.error, 0, "CallMax",
              e.basket.data(), e.strike.data(), e.maturity, e.dates, e.spot.data(), e.rate,
              e.dividend.data(), e.d, e.vol.data(), e.corr.data());
        return forward;
      },
      TsRoB_Liberation);
  state.counters["bprice"] = backward;
}
BENCHMARK(BM_TsRoB)->Unit(benchmark::kMillisecond);

void BM_Put_Report(benchmark::State &state) {
  fixture::Request q;
  q.basis_dim = int(state.range(0));
  const int repetitions = 8;
  std::vector<double> loscb, backward, forward;
  for (auto _ : state) {
    q.antithetic = 1;
    loscb = fixture::Repeat(q, repetitions, fixture::LoScB_Price);
    q.antithetic = 0;
    backward.clear();
    forward.clear();
    for (const auto &p : fixture::Repeat(q, repetitions, fixture::TsRoB_Prices)) {
      backward.push_back(p.b);
      forward.push_back(p.f);
    }
  }
  state.counters["lattice"] = fixture::Lattice_Bermudan_Put(36, 40, 0.06, 0.2, 1.0, 11, 400);
  const auto l = fixture::Summarise(loscb), b = fixture::Summarise(backward),
             f = fixture::Summarise(forward);
  state.counters["loscb"] = l.mean;
  state.counters["loscb_se"] = l.se;
  state.counters["tsrob_B"] = b.mean;
  state.counters["tsrob_B_se"] = b.se;
  state.counters["tsrob_F"] = f.mean;
  state.counters["tsrob_F_se"] = f.se;
}
BENCHMARK(BM_Put_Report)
    ->Arg(4)
    ->Arg(6)
    ->ArgName("basis_dim")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
