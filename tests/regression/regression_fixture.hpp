// A pricing request for the regression methods and the references their
// tests compare with.
#ifndef VUDEVIVA_TESTS_REGRESSION_FIXTURE_HPP
#define VUDEVIVA_TESTS_REGRESSION_FIXTURE_HPP

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "vudeviva.h"

namespace fixture {

struct Request {
  int d = 1;
  std::vector<double> spot{36}, dividend{0}, vol{0.2}, corr{1}, basket{1}, strike{40};
  double rate = 0.06, maturity = 1.0;
  int dates = 11, paths = 20000, basis_dim = 4, regressor_start = 100, antithetic = 0;
  std::string payoff = "PutBasket", basis = "CanD1", generator = "MRGK5";
  char error[VUDEVIVA_LENGTH_MAX] = "";

  // Sets d and sizes every vector from scalar values.
  void Assets(int dim, double s, double div, double v, double rho) {
    d = dim;
    spot.assign(d, s);
    dividend.assign(d, div);
    vol.assign(d, v);
    basket.assign(d, 1.0 / d);
    corr.assign(d * d, rho);
    for (int j = 0; j < d; ++j) corr[j * d + j] = 1.0;
    if (strike.size() < std::size_t(d)) strike.assign(d, strike[0]);
  }
};

// A Bermudan put on one asset on a Cox-Ross-Rubinstein lattice, exercisable
// only at the dates k*T/(L-1), k = 0 ... L-1.
inline double Lattice_Bermudan_Put(double s0, double strike, double r, double sigma, double T,
                                   int dates, int steps_per_period) {
  const int n = (dates - 1) * steps_per_period;
  const double dt = T / n;
  const double u = std::exp(sigma * std::sqrt(dt)), dn = 1 / u;
  const double q = (std::exp(r * dt) - dn) / (u - dn), disc = std::exp(-r * dt);
  std::vector<double> v(n + 1);
  for (int j = 0; j <= n; ++j)
    v[j] = std::max(strike - s0 * std::pow(u, 2.0 * j - n), 0.0);
  for (int step = n - 1; step >= 0; --step) {
    for (int j = 0; j <= step; ++j) {
      v[j] = disc * (q * v[j + 1] + (1 - q) * v[j]);
      if (step % steps_per_period == 0)
        v[j] = std::max(v[j], strike - s0 * std::pow(u, 2.0 * j - step));
    }
  }
  return v[0];
}

struct Summary {
  double mean, se;
};
inline Summary Summarise(const std::vector<double> &x) {
  double m = 0;
  for (double v : x) m += v;
  m /= x.size();
  double s = 0;
  for (double v : x) s += (v - m) * (v - m);
  return {m, std::sqrt(s / (x.size() - 1) / x.size())};
}

}  // namespace fixture

#endif
