// A pricing request for the regression methods and the references their
// tests compare with.
#ifndef VUDEVIVA_TESTS_REGRESSION_FIXTURE_HPP
#define VUDEVIVA_TESTS_REGRESSION_FIXTURE_HPP

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/memory.hpp"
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

// The method routines on a request.
inline double LoScB_Price(Request &q, int last = 1) {
  double price = -1;
  LoScB(&price, q.paths, q.basis.c_str(), q.basis_dim, q.regressor_start, q.antithetic, q.error,
        last, q.payoff.c_str(), q.basket.data(), q.strike.data(), q.maturity, q.dates,
        q.spot.data(), q.rate, q.dividend.data(), q.d, q.vol.data(), q.corr.data());
  return price;
}

inline double LoScBN_Price(Request &q, int last = 1) {
  double price = -1;
  LoScBN(&price, q.paths, q.basis.c_str(), q.basis_dim, q.regressor_start, q.antithetic, q.error,
         last, q.payoff.c_str(), q.basket.data(), q.strike.data(), q.maturity, q.dates,
         q.spot.data(), q.rate, q.dividend.data(), q.d, q.vol.data(), q.corr.data());
  return price;
}

inline double LoScBH_Price(Request &q, int last = 1) {
  double price = -1;
  LoScBH(&price, q.paths, q.basis_dim, q.antithetic, q.error, last, q.payoff.c_str(),
         q.basket.data(), q.strike.data(), q.maturity, q.dates, q.spot.data(), q.rate,
         q.dividend.data(), q.d, q.vol.data(), q.corr.data());
  return price;
}

struct Two_Prices {
  double b, f;
  bool operator==(const Two_Prices &) const = default;
};
inline Two_Prices TsRoB_Prices(Request &q, int last = 1) {
  Two_Prices p{-1, -1};
  TsRoB(&p.b, &p.f, q.paths, q.basis.c_str(), q.basis_dim, q.regressor_start, q.error, last,
        q.payoff.c_str(), q.basket.data(), q.strike.data(), q.maturity, q.dates, q.spot.data(),
        q.rate, q.dividend.data(), q.d, q.vol.data(), q.corr.data());
  return p;
}

// A request of n repetitions on the request's generator, as the repetition
// loop makes it.
template <class Run>
auto Repeat(Request &q, int n, Run run) {
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, q.generator.c_str());
  std::vector<decltype(run(q, 0))> prices;
  for (int i = 0; i < n; ++i) prices.push_back(run(q, i == n - 1));
  return prices;
}

// The request through the repetition loop, by the method's host name.
struct Frame_Run {
  std::string type, message;
  std::vector<double> b, f;
};
inline Frame_Run Through_The_Frame(const char *name, const Request &q, int repetitions) {
  const PricingMethod *method = Find_Pricing_Method(name);
  if (method == nullptr) return {"no method " + std::string(name), "", {}, {}};
  MethodParameters m{};
  m.Number_Repetitions = repetitions;
  m.Number_Paths = q.paths;
  m.Generator_Name = q.generator.c_str();
  m.Basis_Name = q.basis.c_str();
  m.Basis_Dimension = q.basis_dim;
  m.PayOff_Regressor_Start = q.regressor_start;
  m.Antithetic = q.antithetic;
  const BlackScholesParameters b{q.d,           q.spot.data(), q.rate, q.dividend.data(),
                                 q.vol.data(), q.corr.data()};
  const OptionParameters o{q.payoff.c_str(), q.maturity, q.dates, q.basket.data(),
                           q.strike.data()};
  PricingResult r = Run_Repetitions(method, &m, &b, &o, nullptr, nullptr);
  Frame_Run run{r.Type_Name, r.Message, {}, {}};
  if (r.BPrice != nullptr) run.b.assign(r.BPrice, r.BPrice + r.Number_Prices);
  if (r.FPrice != nullptr) run.f.assign(r.FPrice, r.FPrice + r.Number_Prices);
  Free_PricingResult(&r);
  return run;
}

// The prices of the paths a regression method without antithetic draws
// builds from the generator's current state: S[k] holds the N x d prices of
// date k, for k = 1 ... L-1.
inline std::vector<std::vector<double>> Backward_Prices(const Request &q) {
  char error[VUDEVIVA_LENGTH_MAX] = "";
  const int N = q.paths, d = q.d, L = q.dates;
  const double h = q.maturity / (L - 1);
  std::vector<double> b(std::size_t(N) * d);
  std::vector<std::vector<double>> S(L, std::vector<double>(b.size()));
  Cholesky_Allocation(error, d);
  Init_BS(error, d, q.vol.data(), q.corr.data(), q.rate, q.dividend.data());
  Init_Brownian_Bridge(b.data(), N, d, q.maturity);
  Backward_Path(S[L - 1].data(), b.data(), q.spot.data(), q.maturity, N, d);
  for (int k = L - 2; k >= 1; --k) {
    Compute_Brownian_Bridge(b.data(), k * h, h, d, N);
    Backward_Path(S[k].data(), b.data(), q.spot.data(), k * h, N, d);
  }
  End_BS();
  Cholesky_Liberation();
  return S;
}

// The message of a run whose allocations fail from the first one that the
// text `detail` names on: runs with n = 0, 1, ... allocations allowed until
// the message holds that text.
template <class Run>
std::string Message_Failing_From(Request &q, Run run, const std::string &detail) {
  for (long n = 0; n < 100; ++n) {
    vudeviva::testing::Fail_Allocations_After(n);
    run(q, 0);
    vudeviva::testing::Fail_Allocations_After(-1);
    const std::string message = q.error;
    if (message.find(detail) != std::string::npos) return message;
  }
  return "no run reported " + detail;
}

// Memory_Error before each detail, as the allocation routines write them.
inline std::string Memory_Errors(const std::vector<std::string> &details) {
  std::string s;
  for (const std::string &d : details) s += Memory_Error + d;
  return s;
}

// A Bermudan put on one asset on a Cox-Ross-Rubinstein lattice, exercisable
// only at the dates k*T/(L-1), k = 0 ... L-1.
inline double Lattice_Bermudan_Put(double s0, double strike, double r, double sigma, double T,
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
      if (step % steps_per_period == 0)
        v[j] = std::max(v[j], strike - s0 * std::pow(u, 2.0 * j - step));
    }
  }
  return v[0];
}

// A formula payoff of 0, 1 or 2 by the price's place among two thresholds:
// payoffs and their means are then small exact numbers, so ties between a
// payoff and a fitted value can be arranged.
inline std::string Steps(double a, double b) {
  char text[200];
  std::snprintf(text, sizeof text,
                "A=%.6f;B=%.6f;G=1000000@min(max((s1-A)*G;0);1)+min(max((s1-B)*G;0);1)", a, b);
  return text;
}

// Thresholds for Steps: below all the prices of dates 1 and 2 (one asset),
// between each two of them that differ, and above them all.
inline std::vector<double> Thresholds(const std::vector<std::vector<double>> &S) {
  std::vector<double> all(S[1]);
  all.insert(all.end(), S[2].begin(), S[2].end());
  std::sort(all.begin(), all.end());
  std::vector<double> cuts{all.front() - 1};
  for (std::size_t i = 0; i + 1 < all.size(); ++i)
    if (all[i + 1] - all[i] > 1e-3) cuts.push_back((all[i] + all[i + 1]) / 2);
  cuts.push_back(all.back() + 1);
  return cuts;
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
