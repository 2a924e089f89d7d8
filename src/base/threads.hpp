// The worker threads of a pricing. The caller's thread runs every request
// and returns only when it is done; for the parts of the work whose result
// does not depend on who computes it (each path on its own, each sum over
// the paths in path order by one thread) it borrows a few workers that wait
// between requests. With one thread no worker is ever started.
//
// Nothing here changes a result: every routine built on it gives the same
// bits on any number of threads, which the callers keep by never splitting a
// sum and never drawing out of order.
#ifndef VUDEVIVA_BASE_THREADS_HPP
#define VUDEVIVA_BASE_THREADS_HPP

#include <atomic>
#include <cstddef>

namespace vudeviva {

// Threads a pricing runs on now, at least 1: what Set_Number_Threads set,
// else VUDEVIVA_THREADS when it holds a positive integer, else every
// processor this process may run on (at most Max_Threads).
int Thread_Count();
constexpr int Max_Threads = 256;

// Runs Task(Context, 0, T) on the caller's thread and Task(Context, t, T),
// for t among 1 ... T-1, on the workers that come while the caller's runs,
// each t at most once; returns when every one of them has returned. The
// caller's call must therefore do whatever the others leave undone (as a
// task that takes its work from a shared counter does). T is Want, or fewer
// when workers cannot be had or are still being started (the first calls
// of a process); a call from inside a task (or while another is running)
// gets T = 1 and runs on its own thread alone.
using Task = void (*)(void *Context, int Thread, int Threads);
int Run_Threads(int Want, Task Body, void *Context);

// Has the workers of Thread_Count() threads started, in the background,
// unless they are running or a job is: for a caller about to ask for them.
void Prepare_Workers();

// The smallest number of indices worth handing to a thread: `grain`, or
// less when a test asks for it (testing::Set_Grain).
std::size_t Grain(std::size_t grain);

// The indices to hand to a thread at a time out of n: `grain`, but small
// enough for every thread to get several pieces (a thread that finishes
// early takes another, so the last piece sets the end), not below `least`
// (or `grain` when it is smaller).
constexpr std::size_t Pieces_Per_Thread = 8;
std::size_t Share(std::size_t n, std::size_t grain, std::size_t least);

// Calls body(begin, end) on consecutive ranges that cover [0, n) once, at
// most `grain` indices each, on up to Thread_Count() threads; the ranges are
// taken in turn by whichever thread is free. body must not depend on which
// thread runs it or on the order of the ranges.
template <class Body>
void Parallel_For(std::size_t n, std::size_t grain, const Body &body) {
  if (n == 0) return;
  const std::size_t g = Share(n, grain, 64);
  const std::size_t chunks = (n + g - 1) / g;
  const int threads = Thread_Count();
  const int want = chunks < std::size_t(threads) ? int(chunks) : threads;
  if (want <= 1) {
    body(std::size_t(0), n);
    return;
  }
  // The counter the threads take their pieces from has a cache line of its
  // own: what they read while they work must not move with it.
  struct Shared {
    const Body &body;
    std::size_t n, g;
    alignas(64) std::atomic<std::size_t> next{0};
    char after[64 - sizeof(std::atomic<std::size_t>)];
  } shared{body, n, g, {}, {}};
  Run_Threads(
      want,
      [](void *context, int, int) {
        auto &s = *static_cast<Shared *>(context);
        for (;;) {
          const std::size_t begin = s.next.fetch_add(1, std::memory_order_relaxed) * s.g;
          if (begin >= s.n) return;
          s.body(begin, begin + s.g < s.n ? begin + s.g : s.n);
        }
      },
      &shared);
}

// A breath between two looks at a word another thread is to write.
inline void Spin_Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Part [First(t, T, n), First(t + 1, T, n)) of n items for thread t of T.
inline std::size_t First(int t, int T, std::size_t n) {
  return n / std::size_t(T) * std::size_t(t) +
         (std::size_t(t) < n % std::size_t(T) ? std::size_t(t) : n % std::size_t(T));
}

namespace testing {
// Hands out at most `grain` indices at a time in every Parallel_For (0 goes
// back to the callers' own grains), so that small test cases run split.
void Set_Grain(std::size_t grain);
// Number of worker threads running now.
int Worker_Count();
// Every run waits for all its workers to take part before the caller does
// its own part, so that each thread of a run is sure to work on it.
void Full_Crew(bool on);
// Starting a worker beyond the first `count` fails, as when the system has
// no more threads to give (a negative count lifts the limit).
void Refuse_Workers_Beyond(int count);
}  // namespace testing

}  // namespace vudeviva

#endif
