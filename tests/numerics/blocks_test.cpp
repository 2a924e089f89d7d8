// Normal draws by blocks: the same bits, in the same places, as Gauss()
// called once per draw, for every generator and any number of threads,
// with the MRG generators jumping ahead and the others drawn in order.
#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "numerics/random.hpp"
#include "support/threads.hpp"
#include "vudeviva.h"

namespace {

const char *const Names[] = {"KNUTH", "MRGK3", "MRGK5", "SHUFL", "LECUYER", "TAUS"};

// A fresh process as far as the generators go (TAUS seeds from the bit
// source), then the generator selected.
void Select(const char *name) {
  vudeviva::testing::Reset_Generators();
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, name);
  ASSERT_STREQ(error, "");
}

std::vector<double> Gauss_Calls(std::size_t n) {
  std::vector<double> g(n);
  for (double &x : g) x = Gauss();
  return g;
}

// n draws by blocks, each placed where the block says; every place written
// exactly once.
std::vector<double> Block_Draws(std::size_t n) {
  std::vector<double> g(n, -1.0);
  std::vector<int> writes(n, 0);
  std::mutex lock;
  vudeviva::Gauss_Blocks(n, [&](std::size_t first, std::size_t count, const double *v) {
    std::lock_guard<std::mutex> guard(lock);
    for (std::size_t k = 0; k < count; ++k) {
      g[first + k] = v[k];
      ++writes[first + k];
    }
  });
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(writes[i], 1) << i;
  return g;
}

struct Setting {
  int threads;
  std::size_t grain;  // 0: the library's own
};

void PrintTo(const Setting &s, std::ostream *os) {
  *os << s.threads << " threads, grain " << s.grain;
}

class Blocks : public ::testing::TestWithParam<Setting> {};

// A request's draws: blocks, single draws in between, an empty block, a
// block longer than a slot of the drawing ring, and a restart by
// InitGenerator in the middle of the stream.
TEST_P(Blocks, SameDrawsAsGaussCalls) {
  const Setting s = GetParam();
  support::Threads threads(s.threads, s.grain);
  for (const char *name : Names) {
    Select(name);
    const std::vector<double> expected = Gauss_Calls(3000 + 1 + 10001 + 1);
    Select(name);
    std::vector<double> got = Block_Draws(3000);
    got.push_back(Gauss());
    vudeviva::Gauss_Blocks(0, [](std::size_t, std::size_t, const double *) { FAIL(); });
    for (double x : Block_Draws(10001)) got.push_back(x);
    got.push_back(Gauss());
    ASSERT_EQ(got, expected) << name;

    // Restarted in the middle of the stream: the first block restarts it.
    char error[VUDEVIVA_LENGTH_MAX] = "";
    InitGenerator(error, name);
    if (std::string(name) != "TAUS") {
      EXPECT_EQ(Block_Draws(5), std::vector<double>(expected.begin(), expected.begin() + 5))
          << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, Blocks,
                         ::testing::Values(Setting{1, 0}, Setting{2, 0}, Setting{3, 0},
                                           Setting{0, 0}, Setting{3, 7}, Setting{2, 1}),
                         [](const auto &info) {
                           return "threads" + std::to_string(info.param.threads) + "_grain" +
                                  std::to_string(info.param.grain);
                         });

// Skipping n draws leaves every generator where n Gauss() calls do: at the
// start of the stream (a restart pending), in its middle, by none, one and
// many draws, on one thread and on several.
TEST(Skip, LeavesTheStreamWhereTheDrawsDo) {
  for (int n_threads : {1, 3}) {
    support::Threads threads(n_threads, 7);
    for (const char *name : Names)
      for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(1025),
                            std::size_t(200001)}) {
        Select(name);
        Gauss_Calls(n);
        const std::vector<double> after = Gauss_Calls(3);
        Gauss_Calls(n);
        const std::vector<double> middle = Gauss_Calls(3);
        Select(name);
        vudeviva::Skip_Gauss(n);
        EXPECT_EQ(Gauss_Calls(3), after) << name << ", " << n << " from the start";
        vudeviva::Skip_Gauss(n);
        EXPECT_EQ(Gauss_Calls(3), middle) << name << ", " << n << " in the middle";
      }
  }
}

// A snapshot gives back the draws made after it, for every generator,
// before and after its first draw (TAUS seeds from the bit source then).
TEST(Snapshot, RestoringUndoesTheDrawsMadeSince) {
  for (const char *name : Names) {
    Select(name);
    for (int round = 0; round < 2; ++round) {
      vudeviva::Generator_Snapshot snapshot;
      vudeviva::Save_Generators(snapshot);
      const std::vector<double> ahead = Gauss_Calls(37);
      vudeviva::Restore_Generators(snapshot);
      EXPECT_EQ(Gauss_Calls(37), ahead) << name << " round " << round;
      if (round == 0) Gauss_Calls(5);
    }
    char error[VUDEVIVA_LENGTH_MAX] = "";
    InitGenerator(error, name);  // a restart pending
    vudeviva::Generator_Snapshot snapshot;
    vudeviva::Save_Generators(snapshot);
    const std::vector<double> first = Gauss_Calls(3);
    vudeviva::Restore_Generators(snapshot);
    EXPECT_EQ(Gauss_Calls(3), first) << name << " after InitGenerator";
  }
}

// Long jumps of both MRG generators land where the draws one by one do,
// from the seeds and from arbitrary states (below the modulus, at its
// ends, and the states whose first uniform is exactly 0).
TEST(Jumps, LongBlocksLeaveTheStreamWhereSingleDrawsDo) {
  support::Threads threads(3);
  for (const char *name : {"MRGK3", "MRGK5"}) {
    Select(name);
    const std::vector<double> expected = Gauss_Calls(300000);
    const double next[3] = {Generator(), Generator(), Generator()};
    Select(name);
    EXPECT_EQ(Block_Draws(300000), expected) << name;
    for (double x : next) EXPECT_EQ(Generator(), x) << name;
  }
}

TEST(Jumps, FromArbitraryStates) {
  support::Threads threads(3, 5);
  std::mt19937_64 engine(7);
  auto residue = [&](double m) {
    switch (engine() % 4) {
      case 0: return 0.0;
      case 1: return m - 1;
      default: return static_cast<double>(engine() % static_cast<std::uint64_t>(m));
    }
  };
  auto check = [](auto set) {
    set();
    const std::vector<double> expected = Gauss_Calls(41);
    set();
    EXPECT_EQ(Block_Draws(40), std::vector<double>(expected.begin(), expected.end() - 1));
    EXPECT_EQ(Gauss(), expected.back());
  };
  for (int trial = 0; trial < 50; ++trial) {
    double x1[5], x2[5];
    for (int i = 0; i < 5; ++i) x1[i] = residue(4294967087.0), x2[i] = residue(4294944443.0);
    check([&] { vudeviva::testing::Set_MRGK3(x1, x2); });
    for (int i = 0; i < 5; ++i) x1[i] = residue(4294949027.0), x2[i] = residue(4294934327.0);
    check([&] { vudeviva::testing::Set_MRGK5(x1, x2); });
  }
  // p1 == p2 on the first draw: "MRGK3" gives a first uniform of exactly 0.
  const double k3_1[3] = {0, 1, 5}, k3_2[3] = {0, 9, 1226359468};
  check([&] { vudeviva::testing::Set_MRGK3(k3_1, k3_2); });
}

}  // namespace
