// Every method of the method table gives the same bits and the same message
// on any number of threads: for three generators, plain and antithetic
// paths, a named payoff and two formulas with a division (one whose values
// depend on the order of its evaluations: its divisor is sometimes 0),
// d = 1, 2 and 5, against one thread. The threads take the paths in tiny
// pieces, so that small requests are split as large ones are; one setting
// also keeps the paths of a date in blocks, as when memory is short.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "regression/induction.hpp"
#include "support/request.hpp"
#include "support/tesselations.hpp"
#include "support/threads.hpp"
#include "vudeviva.h"

namespace {

using support::Request;

struct Setting {
  int threads;             // 0: the default
  std::size_t grain;       // 0: the library's own
  std::size_t block_rows;  // 0: every path at once
};

std::ostream &operator<<(std::ostream &o, const Setting &s) {
  return o << (s.threads ? std::to_string(s.threads) : "default") << " threads, grain "
           << s.grain << ", blocks of " << s.block_rows;
}

const Setting Settings[] = {{2, 3, 0}, {3, 5, 0}, {0, 2, 0}, {3, 4, 7}};

std::vector<std::string> Methods() {
  std::vector<std::string> names;
  for (int n = 1; n <= VUDEVIVA_NUMBER_OF_METHODS; ++n)
    if (const PricingMethod *m = Pricing_Method_Number(n)) names.push_back(m->Name);
  return names;
}

// Quantizer files of d = 1, 2 and 5 for QOpt, written once.
const support::Temp_Dir &Grid_Directory() {
  static const support::Temp_Dir directory;
  static const bool written = [] {
    support::Write_Grid(directory.Prefix(), 1, 8);
    support::Write_Grid(directory.Prefix(), 2, 3);
    support::Write_Grid(directory.Prefix(), 5, 2);
    return true;
  }();
  (void)written;
  return directory;
}

Request Case(const std::string &method, int d, const char *generator, int antithetic,
             const char *payoff) {
  Request q;
  q.Assets(d, 100, 0.1, 0.2, 0.3);
  q.strike.assign(d, 100);
  q.rate = 0.05;
  q.dates = 4;
  q.payoff = payoff;
  q.generator = generator;
  q.paths = 63;  // odd: antithetic runs have a path of their own
  q.antithetic = antithetic;
  q.basis = "CanD" + std::to_string(d);
  q.basis_dim = 3;
  q.regressor_start = 2;
  q.cells = 10;
  q.mesh_points = 12;
  if (method == "qopt") {
    q.cells = d == 1 ? 8 : d == 2 ? 9 : 32;
    q.tesselation_directory = Grid_Directory().Prefix();
    q.tesselation_name = "default";
  }
  return q;
}

struct Case_Run {
  std::string where;
  Request q;
  support::Frame_Run run;
};

// Every case of a method on the threads of one setting (the thread count is
// set once for all of them: starting and stopping workers is not what is
// tested).
void Price_All(const std::string &method, std::vector<Case_Run> &cases, const Setting &s) {
  support::Threads threads(s.threads, s.grain);
  vudeviva::regression::testing::Limit_Workspace(s.block_rows);
  for (Case_Run &c : cases) c.run = support::Through_The_Frame(method.c_str(), c.q, 2);
  vudeviva::regression::testing::Limit_Workspace(0);
}

class Threads : public ::testing::TestWithParam<std::string> {};

TEST_P(Threads, SameBitsAndMessagesAsOneThread) {
  const std::string method = GetParam();
  const char *payoffs[] = {"CallMax", "max(s1-100;0)/2", "max(s1-95;0)/trc(s1/95)"};
  std::vector<Case_Run> one;
  for (int d : {1, 2, 5})
    for (const char *generator : {"MRGK5", "KNUTH", "LECUYER"})
      for (int antithetic : {0, 1})
        for (const char *payoff : payoffs)
          one.push_back({"d = " + std::to_string(d) + ", " + generator +
                             (antithetic ? ", antithetic, " : ", plain, ") + payoff,
                         Case(method, d, generator, antithetic, payoff),
                         {}});
  Price_All(method, one, {1, 0, 0});
  for (const Case_Run &c : one)
    ASSERT_EQ(c.run.message.find("#Error"), std::string::npos) << c.where << ": " << c.run.message;
  for (const Setting &s : Settings) {
    std::vector<Case_Run> many = one;
    Price_All(method, many, s);
    for (std::size_t i = 0; i < one.size(); ++i) {
      EXPECT_EQ(many[i].run.b, one[i].run.b) << one[i].where << "; " << s;
      EXPECT_EQ(many[i].run.f, one[i].run.f) << one[i].where << "; " << s;
      EXPECT_EQ(many[i].run.message, one[i].run.message) << one[i].where << "; " << s;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, Threads, ::testing::ValuesIn(Methods()),
                         [](const auto &info) { return info.param; });

}  // namespace
