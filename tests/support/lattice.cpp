/*
 * Values a put by backward induction over one array, saving the waiting values at the exercise
 * dates before the last. The lookup interpolates in those rows with the steps, spot and log_up
 * stored beside them. The last date's row stays empty, so k must be below dates - 1.
 */
#include "support/lattice.hpp"

#include <algorithm>
#include <cmath>

namespace support {

Lattice_Put Bermudan_Put(double spot, double strike, double rate, double dividend, double vol,
                         double maturity, int dates, int steps) {
  Lattice_Put lattice;
  lattice.steps = steps;
  lattice.spot = spot;
  const int n = (dates - 1) * steps;
  const double dt = maturity / n;
  lattice.log_up = vol * std::sqrt(dt);
  const double u = std::exp(lattice.log_up), d = 1.0 / u;
  const double p = (std::exp((rate - dividend) * dt) - d) / (u - d), disc = std::exp(-rate * dt);
  auto price = [&](int i, int j) { return spot * std::exp((2 * j - i) * lattice.log_up); };
  std::vector<double> v(static_cast<std::size_t>(n) + 1);
  for (int j = 0; j <= n; ++j) v[j] = std::max(strike - price(n, j), 0.0);
  lattice.continuation.assign(static_cast<std::size_t>(dates), {});
  for (int i = n - 1; i >= 0; --i) {
    for (int j = 0; j <= i; ++j) v[j] = disc * (p * v[j + 1] + (1 - p) * v[j]);
    if (i % steps != 0) continue;
    const int k = i / steps;
    // Saved before the maximum is taken, so exercise at this date is left out.
    lattice.continuation[k].assign(v.begin(), v.begin() + i + 1);
    for (int j = 0; j <= i; ++j) v[j] = std::max(v[j], strike - price(i, j));
  }
  lattice.value = v[0];
  return lattice;
}

double Lattice_Put::Continuation(int k, double s) const {
  const std::vector<double> &c = continuation[static_cast<std::size_t>(k)];
  if (c.size() == 1) return c[0];
  const int i = k * steps;
  // Inverts the node price into a fractional index: k = 1, steps = 2 and s = spot give i = 2 and f
  // = 1, the middle node.
  const double f = (std::log(s / spot) / log_up + i) / 2;
  if (f <= 0) return c.front();
  if (f >= i) return c.back();
  const int j = static_cast<int>(f);
  return c[j] + (f - j) * (c[j + 1] - c[j]);
}

}  // namespace support
