/*
 * Simulates price paths backward from maturity, values options by closed form and by lattice, and
 * builds step payoffs to suit given paths. Thresholds turns the simulated prices of dates 1 and 2
 * into cuts, which Steps writes into a payoff formula. The simulation draws from the generator's
 * current state, so its result depends on what was drawn before.
 */
#include "support/references.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace support {

std::vector<std::vector<double>> Backward_Prices(const Request &q) {
  char error[VUDEVIVA_LENGTH_MAX] = "";
  const int N = q.paths, d = q.d, L = q.dates;
  const double h = q.maturity / (L - 1);
  std::vector<double> b(std::size_t(N) * d);
  std::vector<std::vector<double>> S(L, std::vector<double>(b.size()));
  Cholesky_Allocation(error, d);
  Init_BS(error, d, q.vol.data(), q.corr.data(), q.rate, q.dividend.data());
  Init_Brownian_Bridge(b.data(), N, d, q.maturity);
  Backward_Path(S[L - 1].data(), b.data(), q.spot.data(), q.maturity, N, d);
  // Each pass replaces the later date's values in b, so the dates must run downward. S[0] is not
  // filled and stays zero.
  for (int k = L - 2; k >= 1; --k) {
    Compute_Brownian_Bridge(b.data(), k * h, h, d, N);
    Backward_Path(S[k].data(), b.data(), q.spot.data(), k * h, N, d);
  }
  End_BS();
  Cholesky_Liberation();
  return S;
}

Call_Greeks Black_Scholes_Call(double S, double K, double r, double q, double sigma, double T) {
  const auto N = [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); };
  const auto phi = [](double x) { return std::exp(-0.5 * x * x) / std::sqrt(2 * M_PI); };
  const double d1 = (std::log(S / K) + (r - q + sigma * sigma / 2) * T) / (sigma * std::sqrt(T));
  const double d2 = d1 - sigma * std::sqrt(T);
  return {S * std::exp(-q * T) * N(d1) - K * std::exp(-r * T) * N(d2), std::exp(-q * T) * N(d1),
          std::exp(-q * T) * phi(d1) / (S * sigma * std::sqrt(T)),
          S * std::exp(-q * T) * phi(d1) * std::sqrt(T), K * T * std::exp(-r * T) * N(d2)};
}

double Lattice_Bermudan_Put(double s0, double strike, double r, double sigma, double T,
                            int dates, int steps_per_period) {
  const int n = (dates - 1) * steps_per_period;
  const double dt = T / n;
  const double u = std::exp(sigma * std::sqrt(dt)), dn = 1 / u;
  const double q = (std::exp(r * dt) - dn) / (u - dn), disc = std::exp(-r * dt);
  std::vector<double> v(n + 1);
  for (int j = 0; j <= n; ++j) v[j] = std::max(strike - s0 * std::pow(u, 2.0 * j - n), 0.0);
  for (int step = n - 1; step >= 0; --step) {
    for (int j = 0; j <= step; ++j) {
      v[j] = disc * (q * v[j + 1] + (1 - q) * v[j]);
      // Exercise can share this loop because later nodes of the same step read only v[j + 1] and
      // above, not the v[j] just changed.
      if (step % steps_per_period == 0)
        v[j] = std::max(v[j], strike - s0 * std::pow(u, 2.0 * j - step));
    }
  }
  return v[0];
}

std::string Steps(double a, double b) {
  char text[200];
  // The slope G makes each ramp 1e-6 wide: with a = 35 and b = 40, a price of 37 pays 1 and 41
  // pays 2.
  std::snprintf(text, sizeof text,
                "A=%.6f;B=%.6f;G=1000000@min(max((s1-A)*G;0);1)+min(max((s1-B)*G;0);1)", a, b);
  return text;
}

std::vector<double> Thresholds(const std::vector<std::vector<double>> &S) {
  std::vector<double> all(S[1]);
  all.insert(all.end(), S[2].begin(), S[2].end());
  std::sort(all.begin(), all.end());
  std::vector<double> cuts{all.front() - 1};
  // A gap above 1e-3 leaves the midpoint at least 5e-4 from both prices, well clear of the ramp
  // and of the six decimals Steps prints.
  for (std::size_t i = 0; i + 1 < all.size(); ++i)
    if (all[i + 1] - all[i] > 1e-3) cuts.push_back((all[i] + all[i + 1]) / 2);
  cuts.push_back(all.back() + 1);
  return cuts;
}

Summary Summarise(const std::vector<double> &x) {
  double m = 0;
  for (double v : x) m += v;
  m /= x.size();
  double s = 0;
  for (double v : x) s += (v - m) * (v - m);
  // Sample variance over n, so x needs two values or more: {1, 3} gives mean 2 and error 1.
  return {m, std::sqrt(s / (x.size() - 1) / x.size())};
}

}  // namespace support
