// The cost floor of LoScB on the five-asset Bermudan max-call (spots 100,
// strike 100, rate 0.05, dividend yields 0.10, volatilities 0.20, no
// correlation, maturity 3, 10 dates, 100,000 paths, CanD5 of dimension 12
// with the payoff as regressor at every date): the work that no exact
// implementation avoids, per path and date, done in the method's order and
// nothing else:
//   - the Gaussian draws of the backward Brownian bridge, d per path and
//     date of MRGK5 (two uniforms, a log, a sqrt, a cos each), drawn by
//     blocks as the library's fastest exact path draws them;
//   - the exponentials of the price reconstruction, d per path and date,
//     by vectors as the library takes them;
//   - the normal-equation updates, D(D+1)/2 multiply-adds for the matrix and
//     D for the right-hand side per in-the-money path and date.
// The regressor vector is formed at its cheapest (payoff, 1, x, x^2) only to
// feed the updates; no exercise decision, no solve. LoScB itself is timed
// through the C API on the same inputs, interleaved with the floor.
//
//   vudeviva-floor [--runs N] [--paths N]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "numerics/elementary.hpp"
#include "numerics/random.hpp"
#include "vudeviva.h"

namespace {

using vudeviva::Gauss_Blocks;
using Clock = std::chrono::steady_clock;

constexpr int d = 5, Dates = 10, D = 12, Regressor_Start = 1;
constexpr double Spot = 100, Strike = 100, Rate = 0.05, Dividend = 0.10, Vol = 0.20, T = 3;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

struct Floor_Times {
  double gauss = 0, exp = 0, normal = 0;
  long in_the_money = 0;
  double checksum = 0;
  double total() const { return gauss + exp + normal; }
};

// One pass of the floor over every date, as LoScB sweeps them.
Floor_Times Floor(int N) {
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, "MRGK5");
  const std::size_t n = std::size_t(N) * d;
  std::vector<double> B(n), S(n), FP(std::size_t(N), 0.0), M(D * D), R(D);
  const double h = T / (Dates - 1), disc = std::exp(-Rate * h);
  const double aux = (Vol * Vol / 2 - Rate) + Dividend;
  Floor_Times f;

  auto draws = [&](double a, double s) {
    const auto t0 = Clock::now();
    Gauss_Blocks(n, [&](std::size_t first, std::size_t count, const double *g) {
      double *b = B.data() + first;
      for (std::size_t i = 0; i < count; ++i) b[i] = a * b[i] + s * g[i];
    });
    f.gauss += Seconds(t0, Clock::now());
  };
  auto prices = [&](double t) {
    const auto t0 = Clock::now();
    const double drift = t * aux;
    // By vectors, as the library takes them (the same doubles as exp()),
    // a cache-sized piece at a time.
    constexpr std::size_t Piece = 320;
    for (std::size_t first = 0; first < n; first += Piece) {
      const std::size_t last = n - first < Piece ? n : first + Piece;
      for (std::size_t i = first; i < last; ++i) S[i] = Vol * B[i] - drift;
      vudeviva::Exp_Block(S.data() + first, last - first, S.data() + first);
      for (std::size_t i = first; i < last; ++i) S[i] = Spot * S[i];
    }
    f.exp += Seconds(t0, Clock::now());
  };

  draws(0.0, std::sqrt(T));
  prices(T);
  for (int p = 0; p < N; ++p) {
    const double *x = &S[std::size_t(p) * d];
    const double payoff = *std::max_element(x, x + d) - Strike;
    FP[p] = payoff > 0 ? disc * payoff : 0.0;
  }
  for (int k = Dates - 2; k >= 1; --k) {
    const double t = k * h, a = t / (t + h);
    draws(a, std::sqrt(h * a));
    prices(t);
    const auto t0 = Clock::now();
    std::fill(M.begin(), M.end(), 0.0);
    std::fill(R.begin(), R.end(), 0.0);
    for (int p = 0; p < N; ++p) {
      const double *x = &S[std::size_t(p) * d];
      const double payoff = *std::max_element(x, x + d) - Strike;
      if (!(payoff > 0)) continue;
      ++f.in_the_money;
      double v[D];
      v[0] = payoff;
      v[1] = 1.0;
      for (int j = 0; j < d; ++j) v[2 + j] = x[j];
      for (int j = 0; j < d; ++j) v[2 + d + j] = x[j] * x[j];
      const double y = FP[p];
      for (int l = 0; l < D; ++l) {
        const double vl = v[l];
        double *row = &M[std::size_t(l) * D];
        for (int m = l; m < D; ++m) row[m] += vl * v[m];
        R[l] += y * vl;
      }
    }
    f.normal += Seconds(t0, Clock::now());
    for (double m : M) f.checksum += m;
  }
  return f;
}

// One LoScB pricing through the C API; its wall time in seconds.
double LoScB_Time(int N, bool last, double *price) {
  const double spot[d] = {Spot, Spot, Spot, Spot, Spot};
  const double div[d] = {Dividend, Dividend, Dividend, Dividend, Dividend};
  const double vol[d] = {Vol, Vol, Vol, Vol, Vol};
  const double basket[d] = {0.2, 0.2, 0.2, 0.2, 0.2};
  const double strike[d] = {Strike, Strike, Strike, Strike, Strike};
  double corr[d * d] = {};
  for (int j = 0; j < d; ++j) corr[j * d + j] = 1.0;
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, "MRGK5");
  const auto t0 = Clock::now();
  LoScB(price, N, "CanD5", D, Regressor_Start, 0, error, last ? 1 : 0, "CallMax", basket, strike,
        T, Dates, spot, Rate, div, d, vol, corr);
  const double s = Seconds(t0, Clock::now());
  if (std::strcmp(error, "#All right.") != 0) {
    std::fprintf(stderr, "LoScB: %s\n", error);
    std::exit(1);
  }
  return s;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

int Positive(const char *text) {
  char *end = nullptr;
  const long v = std::strtol(text, &end, 10);
  return *end == '\0' && v > 0 && v <= 100000000 ? int(v) : 0;
}

}  // namespace

int main(int argc, char **argv) {
  int runs = 5, N = 100000;
  for (int i = 1; i < argc; ++i) {
    int *target = std::strcmp(argv[i], "--runs") == 0    ? &runs
                  : std::strcmp(argv[i], "--paths") == 0 ? &N
                                                         : nullptr;
    if (target == nullptr || i + 1 >= argc || (*target = Positive(argv[++i])) == 0) {
      std::fprintf(stderr, "usage: %s [--runs N] [--paths N]\n", argv[0]);
      return 2;
    }
  }

  // Warm-up of both, then the two in turn.
  double price = 0, checksum = 0;
  Floor(N);
  LoScB_Time(N, false, &price);
  std::vector<double> gauss, exps, normal, floor, loscb;
  long in_the_money = 0;
  for (int r = 0; r < runs; ++r) {
    const Floor_Times f = Floor(N);
    gauss.push_back(f.gauss);
    exps.push_back(f.exp);
    normal.push_back(f.normal);
    floor.push_back(f.total());
    in_the_money = f.in_the_money;
    checksum = f.checksum;
    loscb.push_back(LoScB_Time(N, r + 1 == runs, &price));
  }

  const double path_dates = double(N) * (Dates - 1), ns = 1e9 / path_dates;
  const double itm = double(in_the_money) / (double(N) * (Dates - 2));
  std::printf("Cost floor of LoScB: five-asset Bermudan max-call, %d paths, %d dates, D = %d\n",
              N, Dates, D);
  std::printf("per path and date: %d normal draws of MRGK5, %d exp, %d + %d multiply-adds per path "
              "in the money (%.1f%% of the paths at the regression dates)\n",
              d, d, D * (D + 1) / 2, D, 100 * itm);
  std::printf("medians of %d runs, ns per path and date (%d path-dates)\n", runs,
              int(path_dates));
  std::printf("  Gaussian draws    %8.1f\n", Median(gauss) * ns);
  std::printf("  exponentials      %8.1f\n", Median(exps) * ns);
  std::printf("  normal equations  %8.1f\n", Median(normal) * ns);
  std::printf("  floor             %8.1f   (%.3f s)\n", Median(floor) * ns, Median(floor));
  std::printf("  LoScB             %8.1f   (%.3f s, price %.6f)\n", Median(loscb) * ns,
              Median(loscb), price);
  std::printf("LoScB / floor       %8.2f\n", Median(loscb) / Median(floor));
  std::printf("(checksum %.6g)\n", checksum);
  return 0;
}
