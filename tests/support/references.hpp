// References the tests and the benchmarks compare the methods with: the
// paths the regression methods draw, a lattice price of the Bermudan put,
// payoffs that arrange ties, and the mean of repeated estimates.
#ifndef VUDEVIVA_TESTS_SUPPORT_REFERENCES_HPP
#define VUDEVIVA_TESTS_SUPPORT_REFERENCES_HPP

#include <string>
#include <vector>

#include "support/request.hpp"

namespace support {

// The prices of the paths a regression method without antithetic draws
// builds from the generator's current state: S[k] holds the N x d prices of
// date k, for k = 1 ... L-1.
std::vector<std::vector<double>> Backward_Prices(const Request &q);

// A Bermudan put on one asset on a Cox-Ross-Rubinstein lattice, exercisable
// only at the dates k*T/(L-1), k = 0 ... L-1.
double Lattice_Bermudan_Put(double s0, double strike, double r, double sigma, double T,
                            int dates, int steps_per_period);

// A formula payoff of 0, 1 or 2 by the price's place among two thresholds:
// payoffs and their means are then small exact numbers, so ties between a
// payoff and a fitted value can be arranged.
std::string Steps(double a, double b);

// Thresholds for Steps: below all the prices of dates 1 and 2 (one asset),
// between each two of them that differ, and above them all.
std::vector<double> Thresholds(const std::vector<std::vector<double>> &S);

// Step payoffs on the paths of each generator in turn: for every pair of
// thresholds a < b of those paths, sets q.generator and q.payoff (Steps(a,
// b)) and calls found(S, a, b), S the paths (Backward_Prices), until it
// returns true. False when it never does.
template <class Found>
bool Search_Step_Payoffs(Request &q, Found found) {
  for (const char *generator : {"MRGK5", "KNUTH", "TAUS", "SHUFL", "LECUYER", "MRGK3"}) {
    q.generator = generator;
    char error[VUDEVIVA_LENGTH_MAX] = "";
    InitGenerator(error, generator);
    const std::vector<std::vector<double>> S = Backward_Prices(q);
    const std::vector<double> cuts = Thresholds(S);
    for (double a : cuts) {
      for (double b : cuts) {
        if (b <= a) continue;
        q.payoff = Steps(a, b);
        if (found(S, a, b)) return true;
      }
    }
  }
  return false;
}

// A European call on one asset under Black and Scholes (dividend yield q):
// its price and its greeks.
struct Call_Greeks {
  double price, delta, gamma, vega, rho;
};
Call_Greeks Black_Scholes_Call(double S, double K, double r, double q, double sigma, double T);

// The mean of repeated estimates and its standard error.
struct Summary {
  double mean, se;
};
Summary Summarise(const std::vector<double> &x);

}  // namespace support

#endif
