// The thread count and its controls, the pool's runs and the parallel loop.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/threads.hpp"
#include "support/threads.hpp"
#include "vudeviva.h"

namespace {

int Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const int n = CPU_COUNT(&set);
  return n < vudeviva::Max_Threads ? n : vudeviva::Max_Threads;
}

// The environment variable is read again by Set_Number_Threads(0).
class Environment {
 public:
  explicit Environment(const char *value) {
    if (value)
      setenv("VUDEVIVA_THREADS", value, 1);
    else
      unsetenv("VUDEVIVA_THREADS");
    Set_Number_Threads(0);
  }
  ~Environment() {
    if (saved_)
      setenv("VUDEVIVA_THREADS", saved_->c_str(), 1);
    else
      unsetenv("VUDEVIVA_THREADS");
    Set_Number_Threads(0);
  }

 private:
  std::unique_ptr<std::string> saved_ = [] {
    const char *v = std::getenv("VUDEVIVA_THREADS");
    return v ? std::make_unique<std::string>(v) : nullptr;
  }();
};

TEST(ThreadCount, FromTheEnvironmentOnlyAPositiveInteger) {
  struct Case {
    const char *value;
    int expected;  // 0: every processor
  };
  const Case cases[] = {{nullptr, 0}, {"4", 4},  {"1", 1},   {"0012", 12}, {"0", 0},
                        {"-3", 0},    {"+4", 0}, {" 4", 0},  {"4 ", 0},    {"4x", 0},
                        {"", 0},      {"2.5", 0}, {"999999999999999999999", vudeviva::Max_Threads}};
  for (const Case &c : cases) {
    Environment e(c.value);
    EXPECT_EQ(Get_Number_Threads(), c.expected ? c.expected : Processors())
        << (c.value ? c.value : "(unset)");
  }
}

TEST(ThreadCount, TheRoutineOverridesTheEnvironment) {
  Environment e("3");
  EXPECT_EQ(Set_Number_Threads(5), 5);
  EXPECT_EQ(Get_Number_Threads(), 5);
  EXPECT_EQ(Set_Number_Threads(-2), 5) << "a negative count changes nothing";
  EXPECT_EQ(Set_Number_Threads(100000), vudeviva::Max_Threads);
  EXPECT_EQ(Set_Number_Threads(0), 3) << "back to the environment";
}

// Each thread of a run at most once, the first on the caller's thread
// always; a worker that comes late skips the run.
TEST(Pool, EveryThreadRunsAtMostOnce) {
  support::Threads threads(4);
  struct Record {
    std::atomic<int> calls[8] = {};
    pthread_t first{};
    std::atomic<int> count{0};
  } r;
  for (int run = 0; run < 100; ++run) {
    for (auto &c : r.calls) c.store(0);
    const int T = vudeviva::Run_Threads(
        4,
        [](void *c, int t, int T) {
          auto &r = *static_cast<Record *>(c);
          r.calls[t].fetch_add(1);
          r.count.store(T);
          if (t == 0) r.first = pthread_self();
        },
        &r);
    EXPECT_EQ(T, 4);
    EXPECT_EQ(r.count.load(), 4);
    EXPECT_EQ(r.calls[0].load(), 1);
    for (int t = 1; t < 8; ++t) EXPECT_LE(r.calls[t].load(), t < 4 ? 1 : 0) << t;
    EXPECT_TRUE(pthread_equal(r.first, pthread_self()));
  }
  EXPECT_EQ(vudeviva::testing::Worker_Count(), 3);
}

// The workers share a run that waits for them: all of them come.
TEST(Pool, WorkersJoinARunThatLasts) {
  support::Threads threads(4);
  std::atomic<int> joined{0};
  vudeviva::Run_Threads(
      4,
      [](void *c, int, int) {
        auto &joined = *static_cast<std::atomic<int> *>(c);
        joined.fetch_add(1);
        while (joined.load() < 4) std::this_thread::yield();
      },
      &joined);
  EXPECT_EQ(joined.load(), 4);
}

// A run from inside a run, as when a parallel routine calls another, is
// done by its own thread alone.
TEST(Pool, NestedRunIsAlone) {
  support::Threads threads(3);
  std::atomic<int> inner{0};
  vudeviva::Run_Threads(
      3,
      [](void *c, int, int) {
        const int T = vudeviva::Run_Threads(
            3, [](void *c, int, int) { static_cast<std::atomic<int> *>(c)->fetch_add(1); }, c);
        EXPECT_EQ(T, 1);
      },
      &inner);
  EXPECT_GE(inner.load(), 1);
  EXPECT_LE(inner.load(), 3);
}

// Outside the tests' full crews the workers are started while the caller
// goes on: the first runs take whoever is there, and stopping the pool in
// the middle of its start joins every thread it has.
TEST(Pool, RunsWhileTheWorkersStart) {
  for (int round = 0; round < 50; ++round) {
    Set_Number_Threads(6);
    std::vector<std::atomic<int>> seen(5000);
    for (int run = 0; run < 3; ++run)
      vudeviva::Parallel_For(seen.size(), 1, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) seen[i].fetch_add(1);
      });
    for (const auto &s : seen) ASSERT_EQ(s.load(), 3);
    EXPECT_LE(vudeviva::testing::Worker_Count(), 5);
    Set_Number_Threads(1);
    ASSERT_EQ(vudeviva::testing::Worker_Count(), 0) << "round " << round;
  }
  Set_Number_Threads(0);
}

TEST(Pool, OneThreadStartsNoWorker) {
  support::Threads threads(3);
  vudeviva::Parallel_For(100, 1, [](std::size_t, std::size_t) {});
  EXPECT_EQ(vudeviva::testing::Worker_Count(), 2);
  Set_Number_Threads(1);
  EXPECT_EQ(vudeviva::testing::Worker_Count(), 0) << "fewer threads stop the workers";
  std::atomic<int> calls{0};
  vudeviva::Parallel_For(100, 1, [&](std::size_t, std::size_t) { calls.fetch_add(1); });
  EXPECT_EQ(calls.load(), 1) << "one thread takes the whole range at once";
  EXPECT_EQ(vudeviva::testing::Worker_Count(), 0);
}

// A worker that cannot be started leaves the run smaller.
TEST(Pool, FewerWorkersThanAskedFor) {
  support::Threads threads(6);
  vudeviva::testing::Refuse_Workers_Beyond(2);
  std::atomic<int> calls{0};
  EXPECT_EQ(vudeviva::Run_Threads(
                6, [](void *c, int, int) { static_cast<std::atomic<int> *>(c)->fetch_add(1); },
                &calls),
            3);
  EXPECT_LE(calls.load(), 3);
  EXPECT_GE(calls.load(), 1);
  vudeviva::testing::Refuse_Workers_Beyond(0);
  EXPECT_EQ(vudeviva::testing::Worker_Count(), 0);
  EXPECT_EQ(vudeviva::Run_Threads(
                6, [](void *c, int, int) { static_cast<std::atomic<int> *>(c)->fetch_add(1); },
                &calls),
            1);
  vudeviva::testing::Refuse_Workers_Beyond(-1);
}

TEST(ParallelFor, CoversEveryIndexOnce) {
  for (int n_threads : {1, 2, 5})
    for (std::size_t grain : {1, 3, 64})
      for (std::size_t n : {0, 1, 7, 1000}) {
        support::Threads threads(n_threads);
        std::vector<std::atomic<int>> seen(n);
        std::atomic<bool> too_long{false};
        vudeviva::Parallel_For(n, grain, [&](std::size_t begin, std::size_t end) {
          if (n_threads > 1 && end - begin > grain) too_long = true;
          for (std::size_t i = begin; i < end; ++i) seen[i].fetch_add(1);
        });
        for (std::size_t i = 0; i < n; ++i)
          ASSERT_EQ(seen[i].load(), 1) << n_threads << " threads, grain " << grain << ", " << i;
        EXPECT_FALSE(too_long);
      }
}

// The test grain cuts every loop finer than its own grain.
TEST(ParallelFor, TestGrainSplitsSmallCases) {
  support::Threads threads(2, 3);
  std::atomic<int> calls{0};
  vudeviva::Parallel_For(10, 1000, [&](std::size_t begin, std::size_t end) {
    EXPECT_LE(end - begin, 3u);
    calls.fetch_add(1);
  });
  EXPECT_EQ(calls.load(), 4);
}

// Pieces small enough for every thread to get several, within the bounds.
TEST(ParallelFor, PiecesAreSharedOutFinely) {
  support::Threads threads(15);
  EXPECT_EQ(vudeviva::Share(1000000, 16384, 1024), 1000000 / (15 * vudeviva::Pieces_Per_Thread) + 1);
  EXPECT_EQ(vudeviva::Share(10000, 16384, 1024), 1024u) << "not below the least";
  EXPECT_EQ(vudeviva::Share(10000, 100, 1024), 100u) << "nor above the grain";
  EXPECT_EQ(vudeviva::Share(10000, 100, 10), 84u);
  EXPECT_EQ(vudeviva::Share(10000, 50, 1024), 50u);
  Set_Number_Threads(1);
  EXPECT_EQ(vudeviva::Share(10000, 16384, 64), 10000u / vudeviva::Pieces_Per_Thread);
}

TEST(ParallelFor, ShareOfEachThread) {
  for (std::size_t n : {0, 1, 10, 11}) {
    std::size_t covered = 0;
    for (int t = 0; t < 4; ++t) {
      EXPECT_EQ(vudeviva::First(t, 4, n), covered);
      const std::size_t size = vudeviva::First(t + 1, 4, n) - covered;
      EXPECT_LE(size, n / 4 + 1);
      covered += size;
    }
    EXPECT_EQ(covered, n);
  }
}

}  // namespace
