// The contract every method routine keeps with the frame, one row per
// method: bit-identical reruns, runs through the repetition loop, the
// set-up order with its stop and release, the allocation texts, the checks.
// A new method adds its row; every method of the method table must have one.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/request.hpp"
#include "support/tesselations.hpp"
#include "vudeviva.h"

namespace {

using support::Prices;
using support::Request;

struct Method_Row {
  const char *name;       // host name
  const char *type_name;  // result type
  bool bprice, fprice;    // the prices it writes
  // Its message after a clean run: "#All right.", or nothing.
  const char *success;
  // The first allocation text of each set-up step, in the method's order.
  std::vector<std::string> set_up;
  // What the method's own allocation writes when every allocation from its
  // first one fails.
  std::vector<std::string> allocation_texts;
  // Whether it refuses fewer than 2 dates and fewer than 1 path.
  bool checks_grid;
  Prices (*run)(Request &, int last);
  // Adjusts the contract request to the method.
  void (*prepare)(Request &);
};

void Nothing(Request &) {}

// QOpt reads the default file of d = 2 and K = 9 cells, written once for
// the test process.
void On_A_Grid_File(Request &q) {
  static const support::Temp_Dir directory;
  static const bool written = (support::Write_Grid(directory.Prefix(), 2, 3), true);
  (void)written;
  q.cells = 9;
  q.tesselation_directory = directory.Prefix();
  q.tesselation_name = "default";
}

// BrGl weighs every mesh point at every date of every path: a small mesh.
void Small_Mesh(Request &q) { q.mesh_points = 20; }

void PrintTo(const Method_Row &row, std::ostream *os) { *os << row.name; }

const std::string Cholesky_Step = "(DiagM,Cholesky_Allocation)";
const std::string Model_Step = "(Sigma,Init_BS)";

const Method_Row Rows[] = {
    // bama allows no path (its price is then 0): it checks its grid itself.
    {"bama", "BaMa_Price", true, false, "",
     {Cholesky_Step, Model_Step, "(Mesh,BaMa_Allocation)"},
     {"(Mesh,BaMa_Allocation)"},
     false,
     [](Request &q, int last) { return Prices{support::BaMa_Price(q, last), 0}; },
     Nothing},
    // brgl sets up the model before the Cholesky work vector, then the
    // transition density.
    {"brgl", "BrGl_Price", true, true, "#All right.",
     {Model_Step, Cholesky_Step, "(Aux_BS_TD_1,BS_Transition_Allocation)",
      "(Mesh,BrGl_Allocation)"},
     {"(Mesh,BrGl_Allocation)"},
     true, support::BrGl_Prices, Small_Mesh},
    {"loscb", "LoScB_Price", false, true, "#All right.",
     {Cholesky_Step, Model_Step, "(FP,Allocation)"},
     {"(FP,Allocation)", "(Paths,Allocation)", "(M,Allocation)", "(Brownian_Bridge,Allocation)",
      "(Res,Allocation)", "(AuxR,Allocation)", "(VBase,Allocation)"},
     true,
     [](Request &q, int last) { return Prices{0, support::LoScB_Price(q, last)}; },
     Nothing},
    {"loscbn", "LoScBN_Price", false, true, "#All right.",
     {Cholesky_Step, Model_Step, "(FP,LoScBN_Allocation)"},
     {"(FP,LoScBN_Allocation)", "(Paths,LoScBN_Allocation)", "(PathsN,LoScBN_Allocation)",
      "(M,LoScBN_Allocation)", "(Brownian_Bridge,LoScBN_Allocation)", "(Res,LoScBN_Allocation)",
      "(AuxR,LoScBN_Allocation)", "(VBase,LoScBN_Allocation)"},
     true,
     [](Request &q, int last) { return Prices{0, support::LoScBN_Price(q, last)}; },
     Nothing},
    {"loscbh", "LoScBH_Price", false, true, "#All right.",
     {Cholesky_Step, Model_Step, "(FP,Allocation)"},
     {"(FP,Allocation)", "(Paths,Allocation)", "(Brownian_Bridge,Allocation)",
      "(Normalised_Bridge,Allocation)", "(Res,Allocation)"},
     true,
     [](Request &q, int last) { return Prices{0, support::LoScBH_Price(q, last)}; },
     Nothing},
    {"raq", "RaQ_Price", true, true, "#All right.",
     {Cholesky_Step, Model_Step, "(Q,RaQ_Allocation)"},
     {"(Q,RaQ_Allocation)"},
     true, support::RaQ_Prices, Nothing},
    {"tsrob", "TsRoB_Price", true, true, "#All right.",
     {Cholesky_Step, Model_Step, "(FP,Allocation)"},
     {"(FP,Allocation)", "(Paths,TsRoB_Allocation)", "(Vector_Price,Allocation)",
      "(M,TsRoB_Allocation)", "(Brownian_Bridge,TsRoB_Allocation)", "(Res,TsRoB_Allocation)",
      "(AuxR,TsRoB_Allocation)", "(VBasis,TsRoB_Allocation)"},
     true, support::TsRoB_Prices, Nothing},
    {"qopt", "QOpt_Price", true, true, "#All right.",
     {Cholesky_Step, Model_Step, "(Tesselation,QOpt_Allocation)"},
     {"(Tesselation,QOpt_Allocation)"},
     true, support::QOpt_Prices, On_A_Grid_File},
};

// A call on the max of two correlated assets, small enough for many runs.
Request Contract_Request(const Method_Row &row) {
  Request q;
  q.paths = 1000;
  q.strike = {100};
  q.Assets(2, 100, 0.1, 0.2, 0.3);
  q.payoff = "CallMax";
  q.basis = "CanD2";
  q.basis_dim = 6;
  q.regressor_start = 4;
  row.prepare(q);
  return q;
}

// The prices the row's method writes, one vector each.
struct Price_Vectors {
  std::vector<double> b, f;
};
Price_Vectors Split(const Method_Row &row, const std::vector<Prices> &prices) {
  Price_Vectors v;
  for (const Prices &p : prices) {
    if (row.bprice) v.b.push_back(p.b);
    if (row.fprice) v.f.push_back(p.f);
  }
  return v;
}

class Contract : public ::testing::TestWithParam<Method_Row> {};

TEST_P(Contract, RerunsAreBitIdenticalAndRepetitionsDiffer) {
  const Method_Row &row = GetParam();
  Request q = Contract_Request(row);
  for (int antithetic : {0, 1}) {
    q.antithetic = antithetic;
    const auto a = Split(row, support::Repeat(q, 3, row.run));
    EXPECT_STREQ(q.error, row.success);
    const auto b = Split(row, support::Repeat(q, 3, row.run));
    EXPECT_EQ(a.b, b.b);
    EXPECT_EQ(a.f, b.f);
    for (const std::vector<double> *v : {&a.b, &a.f}) {
      if (v->empty()) continue;
      EXPECT_NE((*v)[0], (*v)[1]);
      EXPECT_NE((*v)[1], (*v)[2]);
    }
  }
}

TEST_P(Contract, ThroughTheRepetitionLoop) {
  const Method_Row &row = GetParam();
  Request q = Contract_Request(row);
  const support::Frame_Run run = support::Through_The_Frame(row.name, q, 3);
  EXPECT_EQ(run.type, row.type_name);
  EXPECT_EQ(run.message, std::string(row.success) + "#End(3)");
  const auto direct = Split(row, support::Repeat(q, 3, row.run));
  EXPECT_EQ(run.b, direct.b);
  EXPECT_EQ(run.f, direct.f);
}

TEST_P(Contract, FailuresThroughTheLoopGiveZeroPrices) {
  const Method_Row &row = GetParam();
  Request q = Contract_Request(row);
  // The message is the last repetition's texts and the mark of the last
  // repetition.
  q.spot = {0, 100};
  support::Frame_Run run = support::Through_The_Frame(row.name, q, 2);
  EXPECT_EQ(run.message, "#Error : Black&Scholes spots must be >0.#End(2)");
  const std::vector<double> zeros{0.0, 0.0};
  EXPECT_EQ(run.b, row.bprice ? zeros : std::vector<double>{});
  EXPECT_EQ(run.f, row.fprice ? zeros : std::vector<double>{});

  // A volatility of zero fails the model set-up.
  q.spot = {100, 100};
  q.vol = {0.2, 0};
  run = support::Through_The_Frame(row.name, q, 2);
  EXPECT_EQ(run.message, std::string(Dispersion_Error) + "#End(2)");
  EXPECT_EQ(run.b, row.bprice ? zeros : std::vector<double>{});
  EXPECT_EQ(run.f, row.fprice ? zeros : std::vector<double>{});

  // No repetition without a generator.
  q.vol = {0.2, 0.2};
  q.generator = "Knuth";
  run = support::Through_The_Frame(row.name, q, 2);
  EXPECT_EQ(run.message, std::string(Generator_Error) + "(Knuth)");
  EXPECT_EQ(run.b, row.bprice ? zeros : std::vector<double>{});
  EXPECT_EQ(run.f, row.fprice ? zeros : std::vector<double>{});
}

TEST_P(Contract, GridChecks) {
  const Method_Row &row = GetParam();
  if (!row.checks_grid) GTEST_SKIP() << "no grid check";
  struct Case {
    int dates, paths;
    std::string message;
  };
  const Case cases[] = {
      {1, 1000, "#Error : Number of dates must be >1."},
      {11, 0, "#Error : Number of paths must be >0."},
      {0, -3, "#Error : Number of dates must be >1.#Error : Number of paths must be >0."},
  };
  for (const Case &c : cases) {
    Request q = Contract_Request(row);
    q.dates = c.dates;
    q.paths = c.paths;
    InitGenerator(q.error, q.generator.c_str());
    EXPECT_EQ(row.run(q, 1), Prices{}) << c.message;
    EXPECT_EQ(q.error, c.message);
  }
}

// The set-up seen through the allocations it makes: each step in the
// method's order, a stop after the first that reports, the arrays kept
// between repetitions and released by the last one or by a failure.
TEST_P(Contract, SetUpOrderStopAndRelease) {
  const Method_Row &row = GetParam();
  Request q = Contract_Request(row);
  q.paths = 200;
  InitGenerator(q.error, q.generator.c_str());
  row.run(q, 0);
  ASSERT_STREQ(q.error, row.success);
  // A later repetition allocates nothing; the last one releases all.
  EXPECT_EQ(support::With_Allocations(q, row.run, 0, 1), row.success);
  const std::string first = support::With_Allocations(q, row.run, 0, 0);
  EXPECT_EQ(first.rfind(Memory_Error + row.set_up[0], 0), 0u) << first;

  long allowed = -1;
  for (std::size_t step = 0; step < row.set_up.size(); ++step) {
    const support::Failure f = support::First_Failure(q, row.run, row.set_up[step]);
    EXPECT_GT(f.allowed, allowed) << row.set_up[step];
    allowed = f.allowed;
    vudeviva::testing::Fail_Allocations_After(f.allowed);
    EXPECT_EQ(row.run(q, 0), Prices{}) << row.set_up[step];
    vudeviva::testing::Fail_Allocations_After(-1);
    if (step + 1 == row.set_up.size())
      EXPECT_EQ(f.message, support::Memory_Errors(row.allocation_texts));
    else
      EXPECT_EQ(f.message.rfind(Memory_Error + row.set_up[step], 0), 0u) << f.message;
    // The failure released everything: the next run starts from scratch.
    EXPECT_EQ(support::With_Allocations(q, row.run, 0, 0), first) << row.set_up[step];
  }
  row.run(q, 1);
  EXPECT_STREQ(q.error, row.success);
}

INSTANTIATE_TEST_SUITE_P(Methods, Contract, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<Method_Row> &info) {
                           return std::string(info.param.name);
                         });

TEST(ContractTable, EveryMethodOfTheTableHasItsRow) {
  std::vector<std::string> table;
  for (int n = 1; n <= VUDEVIVA_NUMBER_OF_METHODS; ++n) {
    const PricingMethod *m = Pricing_Method_Number(n);
    if (m == nullptr) continue;
    table.push_back(m->Name);
    const Method_Row *row = nullptr;
    for (const Method_Row &r : Rows)
      if (table.back() == r.name) row = &r;
    ASSERT_NE(row, nullptr) << m->Name;
    EXPECT_STREQ(m->Type_Name, row->type_name);
    EXPECT_EQ(m->Has_BPrice != 0, row->bprice) << m->Name;
    EXPECT_EQ(m->Has_FPrice != 0, row->fprice) << m->Name;
  }
  // The rows in the order of the table.
  std::vector<std::string> rows;
  for (const Method_Row &r : Rows) rows.push_back(r.name);
  EXPECT_EQ(rows, table);
}

}  // namespace
