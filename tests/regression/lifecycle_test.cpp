// The set-up and release of the four regression methods, seen through the
// allocations they make: the Cholesky work vector first, then the model,
// then the method's arrays; a stop after the first step that reports; the
// arrays kept between repetitions and released by the last one or by a
// failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/memory.hpp"
#include "regression_fixture.hpp"
#include "vudeviva.h"

namespace {

using fixture::Request;

struct Method {
  const char *name;
  void (*run)(Request &, int last);
};
const Method Methods[] = {
    {"LoScB", [](Request &q, int last) { fixture::LoScB_Price(q, last); }},
    {"LoScBN", [](Request &q, int last) { fixture::LoScBN_Price(q, last); }},
    {"LoScBH", [](Request &q, int last) { fixture::LoScBH_Price(q, last); }},
    {"TsRoB", [](Request &q, int last) { fixture::TsRoB_Prices(q, last); }},
};

// The message of a run in which only the first `allowed` allocations succeed.
std::string With_Allocations(const Method &m, Request &q, long allowed, int last) {
  vudeviva::testing::Fail_Allocations_After(allowed);
  m.run(q, last);
  vudeviva::testing::Fail_Allocations_After(-1);
  return q.error;
}

TEST(Lifecycle, SetUpOrderStopAndRelease) {
  const std::string cholesky = std::string(Memory_Error) + "(DiagM,Cholesky_Allocation)";
  const std::string model = std::string(Memory_Error) + "(Sigma,Init_BS)";
  for (const Method &m : Methods) {
    Request q;
    q.paths = 200;
    InitGenerator(q.error, q.generator.c_str());
    m.run(q, 0);
    ASSERT_STREQ(q.error, "#All right.") << m.name;
    // A later repetition allocates nothing; the last one releases all.
    EXPECT_EQ(With_Allocations(m, q, 0, 1), "#All right.") << m.name;
    EXPECT_EQ(With_Allocations(m, q, 0, 0), cholesky) << m.name;
    // The model comes next; its failure stops the call and releases the
    // work vector.
    EXPECT_EQ(With_Allocations(m, q, 1, 0), model) << m.name;
    EXPECT_EQ(With_Allocations(m, q, 0, 0), cholesky) << m.name;
    // So does a failure of the method's own arrays.
    const std::string own = fixture::Message_Failing_From(q, m.run, "(FP,");
    EXPECT_EQ(own.rfind(std::string(Memory_Error) + "(FP,", 0), 0u) << m.name << own;
    EXPECT_EQ(With_Allocations(m, q, 0, 0), cholesky) << m.name;
    m.run(q, 1);
    EXPECT_STREQ(q.error, "#All right.") << m.name;
  }
}

TEST(Lifecycle, LoScBAllocationTexts) {
  Request q;
  InitGenerator(q.error, "KNUTH");
  q.paths = 100;
  const std::string message = fixture::Message_Failing_From(
      q, [](Request &r, int last) { return fixture::LoScB_Price(r, last); }, "(FP,Allocation)");
  EXPECT_EQ(message, fixture::Memory_Errors({"(FP,Allocation)", "(Paths,Allocation)",
                                             "(M,Allocation)", "(Brownian_Bridge,Allocation)",
                                             "(Res,Allocation)", "(AuxR,Allocation)",
                                             "(VBase,Allocation)"}));
  EXPECT_GT(fixture::LoScB_Price(q), 0.0);
  EXPECT_STREQ(q.error, "#All right.");
}

TEST(Lifecycle, ThroughTheRepetitionLoop) {
  // Through the loop, the message is the last repetition's texts and the
  // mark of the last repetition.
  for (const char *name : {"loscb", "loscbn", "loscbh", "tsrob"}) {
    Request q;
    q.paths = 300;
    q.spot = {0};
    auto run = fixture::Through_The_Frame(name, q, 2);
    EXPECT_EQ(run.message, "#Error : Black&Scholes spots must be >0.#End(2)") << name;
    EXPECT_EQ(run.f, (std::vector<double>{0.0, 0.0})) << name;

    q.spot = {36};
    q.generator = "Knuth";
    run = fixture::Through_The_Frame(name, q, 2);
    EXPECT_EQ(run.message, std::string(Generator_Error) + "(Knuth)") << name;
    EXPECT_EQ(run.f, (std::vector<double>{0.0, 0.0})) << name;
  }

  Request q;
  q.paths = 300;
  auto run = fixture::Through_The_Frame("loscb", q, 3);
  EXPECT_EQ(run.type, "LoScB_Price");
  EXPECT_EQ(run.message, "#All right.#End(3)");
  EXPECT_TRUE(run.b.empty());
  EXPECT_EQ(run.f, fixture::Repeat(q, 3, fixture::LoScB_Price));

  // Warnings of the last repetition replace the success mark; the prices
  // still count.
  q.payoff = "0*s1+1";
  q.basis_dim = 2;
  q.regressor_start = 0;
  q.dates = 4;
  run = fixture::Through_The_Frame("loscb", q, 2);
  EXPECT_EQ(run.message,
            "#Warning : Non-invertible regressor dispersion matrix at time 2"
            "#Warning : Non-invertible regressor dispersion matrix at time 1#End(2)");
  EXPECT_EQ(run.f, (std::vector<double>{1.0, 1.0}));
}

}  // namespace
