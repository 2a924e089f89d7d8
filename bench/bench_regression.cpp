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
#include <vector>

#include "support/references.hpp"
#include "support/request.hpp"
#include "vudeviva.h"

namespace {

using support::Request;

// Nanoseconds per path and date of one pricing, from the wall time of the
// whole loop.
void Report(benchmark::State &state, const Request &q, double seconds) {
  const double work = double(state.iterations()) * q.paths * (q.dates - 1);
  state.counters["ns_per_path_date"] = work > 0 ? seconds * 1e9 / work : 0.0;
}

// Prices the built-in example with `price` once per iteration, each a
// repetition of a request that goes on, then releases what the method kept.
template <class Price>
void Measure(benchmark::State &state, Request &q, Price price, void (*Liberation)()) {
  InitGenerator(q.error, q.generator.c_str());
  double value = 0;
  // The pricing writes through its arguments: nothing to keep alive.
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) value = price(q);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  Liberation();
  state.counters["price"] = value;
  Report(state, q, elapsed.count());
}

// LoScB and LoScBN take the same arguments.
template <double (*Price)(Request &, int), void (*Liberation)()>
void BM_Least_Squares(benchmark::State &state) {
  Request q = support::Built_In_Example();
  q.antithetic = int(state.range(0));
  Measure(state, q, [](Request &q) { return Price(q, 0); }, Liberation);
}
BENCHMARK(BM_Least_Squares<support::LoScB_Price, LoScB_Liberation>)
    ->Name("BM_LoScB")
    ->Arg(0)
    ->Arg(1)
    ->ArgName("antithetic")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Least_Squares<support::LoScBN_Price, LoScBN_Liberation>)
    ->Name("BM_LoScBN")
    ->Arg(0)
    ->Arg(1)
    ->ArgName("antithetic")
    ->Unit(benchmark::kMillisecond);

void BM_LoScBH(benchmark::State &state) {
  Request q = support::Built_In_Example();
  q.basis_dim = 6;
  q.antithetic = int(state.range(0));
  Measure(state, q, [](Request &q) { return support::LoScBH_Price(q, 0); }, LoScBH_Liberation);
}
BENCHMARK(BM_LoScBH)->Arg(0)->Arg(1)->ArgName("antithetic")->Unit(benchmark::kMillisecond);

void BM_TsRoB(benchmark::State &state) {
  Request q = support::Built_In_Example();
  double backward = 0;
  Measure(
      state, q,
      [&backward](Request &q) {
        const support::Prices p = support::TsRoB_Prices(q, 0);
        backward = p.b;
        return p.f;
      },
      TsRoB_Liberation);
  state.counters["bprice"] = backward;
}
BENCHMARK(BM_TsRoB)->Unit(benchmark::kMillisecond);

void BM_Put_Report(benchmark::State &state) {
  Request q;
  q.basis_dim = int(state.range(0));
  const int repetitions = 8;
  std::vector<double> loscb, backward, forward;
  for (auto _ : state) {
    q.antithetic = 1;
    loscb = support::Repeat(q, repetitions, support::LoScB_Price);
    q.antithetic = 0;
    backward.clear();
    forward.clear();
    for (const auto &p : support::Repeat(q, repetitions, support::TsRoB_Prices)) {
      backward.push_back(p.b);
      forward.push_back(p.f);
    }
  }
  state.counters["lattice"] = support::Lattice_Bermudan_Put(36, 40, 0.06, 0.2, 1.0, 11, 400);
  const auto l = support::Summarise(loscb), b = support::Summarise(backward),
             f = support::Summarise(forward);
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
