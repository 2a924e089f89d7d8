// A Bermudan put on one asset valued by a binomial lattice (Cox, Ross and
// Rubinstein) on the same exercise dates as the methods, t_k = k*T/(L-1):
// its value and its exercise rule, the continuation value at the lattice's
// nodes of every exercise date.
#ifndef VUDEVIVA_TESTS_SUPPORT_LATTICE_HPP
#define VUDEVIVA_TESTS_SUPPORT_LATTICE_HPP

#include <vector>

namespace support {

struct Lattice_Put {
  double value = 0.0;
  int steps = 0;           // lattice steps between two exercise dates
  double spot = 0.0, log_up = 0.0;
  // Date k: the continuation value at node j (price spot*exp((2j - k*steps)*log_up)),
  // j = 0 ... k*steps.
  std::vector<std::vector<double>> continuation;

  // The continuation value at date k and price s, linear in the log price
  // between the nodes (the end nodes' values beyond them).
  double Continuation(int k, double s) const;
};

Lattice_Put Bermudan_Put(double spot, double strike, double rate, double dividend, double vol,
                         double maturity, int dates, int steps);

}  // namespace support

#endif
