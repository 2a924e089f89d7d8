// The basis checks of the three methods that take a basis name, one table
// for all three: the basis must exist, fit its dimension limit and read no
// more coordinates than the model has.
#include <gtest/gtest.h>

#include <string>

#include "support/request.hpp"
#include "vudeviva.h"

namespace {

using support::Prices;
using support::Request;

struct Method {
  const char *name;
  Prices (*run)(Request &, int last);
};
const Method Methods[] = {
    {"LoScB", [](Request &q, int last) { return Prices{0, support::LoScB_Price(q, last)}; }},
    {"LoScBN", [](Request &q, int last) { return Prices{0, support::LoScBN_Price(q, last)}; }},
    {"TsRoB", support::TsRoB_Prices},
};

TEST(BasisChecks, EachMethodRefusesTheSameBases) {
  struct Case {
    const char *basis;
    int basis_dim;
    std::string message;
  };
  const Case cases[] = {
      {"CanD0", 4, "#Error : Unknown basis (CanD0)"},
      {"canD1", 4, "#Error : Unknown basis (canD1)"},
      {"CanD1", 21, "#Error : Too high basis dimension (max for CanD1 : 20)"},
      {"CanD2", 4,
       "#Error : Basis CanD2 reads 2 coordinates, more than the Black&Scholes dimension 1."},
      {"HerD3", 4,
       "#Error : Basis HerD3 reads 3 coordinates, more than the Black&Scholes dimension 1."},
  };
  for (const Method &m : Methods) {
    for (const Case &c : cases) {
      Request q;
      q.paths = 100;
      q.basis = c.basis;
      q.basis_dim = c.basis_dim;
      InitGenerator(q.error, q.generator.c_str());
      EXPECT_EQ(m.run(q, 1), Prices{}) << m.name << " " << c.basis;
      EXPECT_EQ(q.error, c.message) << m.name;
    }
  }
}

}  // namespace
