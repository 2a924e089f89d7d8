// Shared set-up of the model tests: model parameters, a fixture that owns
// the module lifecycle, and replay of the generator stream.
#ifndef VUDEVIVA_TESTS_MODEL_FIXTURE_HPP
#define VUDEVIVA_TESTS_MODEL_FIXTURE_HPP

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/memory.hpp"
#include "vudeviva.h"

namespace model_test {

struct Model {
  int d;
  std::vector<double> spot, dividend, volatility, correlation;  // correlation expanded d x d
  double rate;
};

// d = 2, s = (0.2, 0.3), rho_01 = 0.5, r = 0.05, delta = (0, 0.01), S_0 = 100.
inline Model Worked_Example() {
  return {2, {100, 100}, {0.0, 0.01}, {0.2, 0.3}, {1.0, 0.5, 0.5, 1.0}, 0.05};
}

inline Model Three_Assets() {
  return {3,
          {100, 90, 110},
          {0.0, 0.02, 0.01},
          {0.2, 0.25, 0.3},
          {1.0, 0.3, -0.2, 0.3, 1.0, 0.4, -0.2, 0.4, 1.0},
          0.04};
}

inline Model One_Asset(double sigma = 0.2, double rate = 0.05, double dividend = 0.0) {
  return {1, {100}, {dividend}, {sigma}, {1.0}, rate};
}

// Every test leaves the model, the transition state and the Cholesky work
// vector released, so a leak check at exit sees all of it.
class ModelTest : public ::testing::Test {
 protected:
  char error[VUDEVIVA_LENGTH_MAX] = "";

  void SetUp() override {
    Cholesky_Allocation(error, 10);
    ASSERT_STREQ(error, "");
  }
  void TearDown() override {
    vudeviva::testing::Fail_Allocations_After(-1);
    BS_Transition_Liberation();
    End_BS();
    Cholesky_Liberation();
  }

  void Init(const Model &m) {
    Init_BS(error, m.d, m.volatility.data(), m.correlation.data(), m.rate, m.dividend.data());
  }

  // Restarts the stream of the generator (by default "MRGK5"), returns its
  // first `count` normal draws and restarts it again, so that the routine
  // under test sees the same draws.
  std::vector<double> Replay(int count, const char *generator = "MRGK5") {
    char e[VUDEVIVA_LENGTH_MAX] = "";
    InitGenerator(e, generator);
    std::vector<double> g(count);
    for (double &x : g) x = Gauss();
    InitGenerator(e, generator);
    EXPECT_STREQ(e, "");
    return g;
  }
};

}  // namespace model_test

#endif
