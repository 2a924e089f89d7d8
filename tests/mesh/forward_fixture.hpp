// What the tests of the methods on forward paths share: the model and payoff
// of a request set up as the methods set them up, for the references written
// in the tests; the release of all they keep; where the generator stands.
#ifndef VUDEVIVA_TESTS_MESH_FORWARD_FIXTURE_HPP
#define VUDEVIVA_TESTS_MESH_FORWARD_FIXTURE_HPP

#include <cmath>
#include <string>
#include <vector>

#include "support/request.hpp"
#include "vudeviva.h"

namespace fixture {

using support::Request;

// A max-call on two correlated assets paying dividends, at the money.
inline Request Two_Asset_Max_Call(int paths, int dates) {
  Request q;
  q.Assets(2, 100, 0.1, 0.2, 0.3);
  q.strike = {100, 100};
  q.payoff = "CallMax";
  q.paths = paths;
  q.dates = dates;
  return q;
}

// A put of strike 40 that at the spot 36 adds 100/|s1 - 36| of the payoff's
// previous evaluation (a zero divisor keeps the division's last value), and
// elsewhere is the put: prices that follow the order of the evaluations.
inline const char *const Keeps_A_Value =
    "K=40@max(K-s1;0)+100*ind(35.9999;s1;36.0001)*Abs(1/(s1-36))";

// Everything a mesh method keeps between repetitions, released.
inline void Release_All() {
  BaMa_Liberation();
  Brod_Liberation();
  BS_Transition_Liberation();
  Cholesky_Liberation();
  End_BS();
  KillFormulae();
}

// The model, the transition density and the payoff of a request, for as
// long as the object lives; the generator is left as it is.
class Model {
 public:
  explicit Model(const Request &q)
      : d(q.d), L(q.dates), h(q.maturity / (q.dates - 1)), sqrt_h(std::sqrt(h)),
        disc(std::exp(-q.rate * h)), spot(q.spot) {
    Cholesky_Allocation(error_, d);
    Init_BS(error_, d, q.vol.data(), q.corr.data(), q.rate, q.dividend.data());
    BS_Transition_Allocation(error_, d, h);
    CheckParameterOP(error_, q.basket.data(), q.strike.data(), double(d), q.payoff.c_str(),
                     &option_);
  }
  ~Model() {
    BS_Transition_Liberation();
    End_BS();
    Cholesky_Liberation();
    KillFormulae();
  }
  Model(const Model &) = delete;
  Model &operator=(const Model &) = delete;

  bool Ready() const { return error_[0] == '\0'; }
  double Payoff(const std::vector<double> &x) const { return option_(x.data()); }
  std::vector<double> Step(const std::vector<double> &x) const {
    std::vector<double> y(x.size());
    BS_Forward_Step(y.data(), x.data(), d, h, sqrt_h);
    return y;
  }
  double Density(const std::vector<double> &x, const std::vector<double> &y) const {
    return BS_TD(x.data(), y.data(), d, h);
  }

  const int d, L;
  const double h, sqrt_h, disc;
  const std::vector<double> spot;

 private:
  char error_[VUDEVIVA_LENGTH_MAX] = "";
  PayoffFunction option_ = nullptr;
};

// The generator's next output: two runs from the same start that drew as
// many numbers agree on it.
inline double Next_Draw() { return Generator(); }

}  // namespace fixture

#endif
