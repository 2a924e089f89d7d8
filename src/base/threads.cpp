// The worker pool: up to Max_Threads - 1 threads started the first time a
// request wants them, each waiting on its own mailbox between jobs (a short
// spin, then asleep), stopped and joined when the library is unloaded or
// the thread count goes down. A thread that cannot be started leaves the
// pool smaller; the results do not depend on its size.
//
// The workers are started by a starter thread of their own while the
// caller goes on: a job finds those that are running by then, so a first
// pricing does not wait for a dozen thread creations.
#include "base/threads.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "vudeviva.h"

namespace vudeviva {
namespace {

// ---------------------------------------------------------------------------
// Thread count
// ---------------------------------------------------------------------------

std::atomic<int> Configured{0};     // Set_Number_Threads; 0 means the default
std::atomic<int> Default_Count{0};  // VUDEVIVA_THREADS or the processors; 0 not yet read

int Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? int(n) : 1;
}

// A positive decimal integer and nothing else (no sign, no blank), capped at
// Max_Threads; 0 for anything else.
int Parse_Count(const char *text) {
  if (text == nullptr || *text == '\0') return 0;
  long value = 0;
  for (const char *c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
    if (value <= Max_Threads) value = value * 10 + (*c - '0');
  }
  return value > Max_Threads ? Max_Threads : int(value);
}

int Clamp(int n) { return n > Max_Threads ? Max_Threads : n; }

int Read_Default() {
  const int from_environment = Parse_Count(std::getenv("VUDEVIVA_THREADS"));
  return from_environment > 0 ? from_environment : Clamp(Processors());
}

std::atomic<std::size_t> Test_Grain{0};

// ---------------------------------------------------------------------------
// Pool
// ---------------------------------------------------------------------------

// The current job, written by the caller before it opens the job under a
// new ticket. A worker joins a job only while it is open; the caller closes
// it when its own part is done and then waits for the workers that joined.
// A worker that comes late (asleep, or not scheduled) just skips the job: a
// job is done by whoever comes, the caller at least. The ticket and the
// open flag move together in one word: ticket * 2 + open.
// Each written word on a cache line of its own, away from what the workers
// read while they work.
alignas(64) Task Job_Body = nullptr;
void *Job_Context = nullptr;
int Job_Threads = 0;
alignas(64) std::atomic<std::uint64_t> State{0};
alignas(64) std::atomic<int> Active{0};  // workers inside the current job
alignas(64) std::atomic<int> Joined{0};  // workers that took part in the current job
std::atomic<bool> Test_Full_Crew{false};

std::uint64_t Start_Ticket[Max_Threads];  // the ticket when each worker was started
pthread_t Workers[Max_Threads];
std::atomic<int> Started{0};  // workers 1 ... Started are running
int Startable = Max_Threads - 1;  // testing::Refuse_Workers_Beyond
// The starter makes workers up to Spawn_Target, then ends; the thread
// that starts it (under Busy, or unloading) joins it.
std::atomic<int> Spawn_Target{0};
std::atomic<bool> Spawning{false};
pthread_t Starter;
bool Starter_Joinable = false;
// The processors the caller may run on, the workers' (the starter itself
// keeps off the caller's: a new thread often waits there for the caller's
// whole time slice). Written before the starter starts.
cpu_set_t Worker_Processors;
bool Worker_Processors_Known = false;
bool Fork_Handler = false;

pthread_mutex_t Lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t Wake = PTHREAD_COND_INITIALIZER;  // workers asleep on the ticket
pthread_cond_t Done = PTHREAD_COND_INITIALIZER;  // the caller asleep on the last worker
int Sleepers = 0;                                // under Lock
bool Caller_Waiting = false;                     // under Lock

alignas(64) std::atomic<bool> Stopping{false};
alignas(64) std::atomic<bool> Busy{false};  // a job is running

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// A quarter of a millisecond or so: most steps of a pricing follow each
// other closer than that. Longer spins cost more than the wake-ups they
// save: a spinning worker takes processor time from the threads still at
// work (and from the caller between steps) wherever the processors are
// shared, as they are on a virtual machine.
constexpr int Spins = 10000;

inline std::uint64_t Ticket_Of(std::uint64_t state) { return state >> 1; }

void *Worker(void *argument) {
  const int index = int(reinterpret_cast<std::intptr_t>(argument));
  std::uint64_t seen = Start_Ticket[index];
  for (;;) {
    std::uint64_t state = State.load(std::memory_order_acquire);
    for (int i = 0; i < Spins && Ticket_Of(state) == seen; ++i) {
      Pause();
      state = State.load(std::memory_order_acquire);
    }
    if (Ticket_Of(state) == seen) {
      pthread_mutex_lock(&Lock);
      while (Ticket_Of(state = State.load(std::memory_order_acquire)) == seen) {
        ++Sleepers;
        pthread_cond_wait(&Wake, &Lock);
        --Sleepers;
      }
      pthread_mutex_unlock(&Lock);
    }
    seen = Ticket_Of(state);
    if (Stopping.load(std::memory_order_acquire)) return nullptr;
    Active.fetch_add(1, std::memory_order_seq_cst);
    // Still the job of this ticket, and still open: its fields stay as they
    // are until this worker leaves.
    if ((state & 1) != 0 && State.load(std::memory_order_seq_cst) == state &&
        index < Job_Threads) {
      Joined.fetch_add(1, std::memory_order_relaxed);
      Job_Body(Job_Context, index, Job_Threads);
    }
    if (Active.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      pthread_mutex_lock(&Lock);
      if (Caller_Waiting) pthread_cond_signal(&Done);
      pthread_mutex_unlock(&Lock);
    }
  }
}

// A child process has none of its parent's workers.
void After_Fork_In_Child() {
  Started.store(0);
  Spawn_Target.store(0);
  Spawning.store(false);
  Starter_Joinable = false;
  Sleepers = 0;
  Caller_Waiting = false;
  State.store(State.load() & ~std::uint64_t(1));
  Active.store(0);
  Busy.store(false);
  Stopping.store(false);
  pthread_mutex_init(&Lock, nullptr);
  pthread_cond_init(&Wake, nullptr);
  pthread_cond_init(&Done, nullptr);
}

// Starts workers until there are Spawn_Target of them, one cannot be
// started, or the pool stops; then Spawning goes down.
void *Start_Until_Target(void *) {
  for (;;) {
    const int index = Started.load(std::memory_order_relaxed) + 1;
    if (index > Spawn_Target.load(std::memory_order_acquire) ||
        Stopping.load(std::memory_order_acquire))
      break;
    // A job opened after this ticket is the first this worker may join.
    Start_Ticket[index] = Ticket_Of(State.load(std::memory_order_seq_cst));
    if (pthread_create(&Workers[index], nullptr, Worker,
                       reinterpret_cast<void *>(std::intptr_t(index))) != 0)
      break;
    // The caller's processors, which the starter's are not.
    if (Worker_Processors_Known)
      pthread_setaffinity_np(Workers[index], sizeof Worker_Processors, &Worker_Processors);
    Started.store(index, std::memory_order_release);
  }
  Spawning.store(false, std::memory_order_release);
  return nullptr;
}

void Join_Starter() {
  if (!Starter_Joinable) return;
  pthread_join(Starter, nullptr);
  Starter_Joinable = false;
}

// Has workers started until there are `count` of them: by the starter while
// the caller goes on, or here and now when a test wants every worker of a
// run to take part. Workers get every signal blocked (the starter's mask is
// theirs): signals are the caller's business.
void Start_Workers(int count) {
  if (count > Startable) count = Startable;
  // A test's full crew is started here and now: a start under way ends first.
  if (Test_Full_Crew.load(std::memory_order_relaxed)) Join_Starter();
  if (Started.load(std::memory_order_acquire) >= count) return;
  if (Spawning.load(std::memory_order_acquire)) return;  // the starter is at it
  Join_Starter();
  if (!Fork_Handler) Fork_Handler = pthread_atfork(nullptr, nullptr, After_Fork_In_Child) == 0;
  Spawn_Target.store(count, std::memory_order_release);
  Spawning.store(true, std::memory_order_release);
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  Worker_Processors_Known =
      pthread_getaffinity_np(pthread_self(), sizeof Worker_Processors, &Worker_Processors) == 0;
  if (Test_Full_Crew.load(std::memory_order_relaxed)) {
    Start_Until_Target(nullptr);
  } else {
    const int here = sched_getcpu();
    Starter_Joinable = pthread_create(&Starter, nullptr, Start_Until_Target, nullptr) == 0;
    if (!Starter_Joinable) {
      Start_Until_Target(nullptr);  // no starter: the caller starts them
    } else if (Worker_Processors_Known && here >= 0 && CPU_ISSET(here, &Worker_Processors) &&
               CPU_COUNT(&Worker_Processors) > 1) {
      // Moved at once to another processor (set on the thread, not through
      // its attributes, which would allocate).
      cpu_set_t elsewhere = Worker_Processors;
      CPU_CLR(here, &elsewhere);
      pthread_setaffinity_np(Starter, sizeof elsewhere, &elsewhere);
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void Stop_Workers() {
  // The starter ends at its next worker once it sees Stopping.
  Stopping.store(true, std::memory_order_release);
  Join_Starter();
  const int started = Started.load(std::memory_order_acquire);
  if (started > 0) {
    State.fetch_add(2, std::memory_order_release);
    pthread_mutex_lock(&Lock);
    pthread_cond_broadcast(&Wake);
    pthread_mutex_unlock(&Lock);
    for (int w = 1; w <= started; ++w) pthread_join(Workers[w], nullptr);
  }
  Started.store(0, std::memory_order_release);
  Spawn_Target.store(0, std::memory_order_release);
  Stopping.store(false, std::memory_order_release);
}

// No thread outlives the library: unloading it (or leaving the process)
// joins the workers.
__attribute__((destructor)) void Stop_At_Unload() {
  if (!Busy.load()) Stop_Workers();
}

}  // namespace

int Thread_Count() {
  const int configured = Configured.load(std::memory_order_relaxed);
  if (configured > 0) return configured;
  int n = Default_Count.load(std::memory_order_relaxed);
  if (n == 0) {
    n = Read_Default();
    Default_Count.store(n, std::memory_order_relaxed);
  }
  return n;
}

std::size_t Grain(std::size_t grain) {
  const std::size_t test = Test_Grain.load(std::memory_order_relaxed);
  if (test != 0 && test < grain) grain = test;
  return grain > 0 ? grain : 1;
}

std::size_t Share(std::size_t n, std::size_t grain, std::size_t least) {
  const std::size_t threads = std::size_t(Thread_Count());
  std::size_t g = Grain(grain);
  const std::size_t fine = (n + Pieces_Per_Thread * threads - 1) / (Pieces_Per_Thread * threads);
  if (least > g) least = g;
  if (fine < g) g = fine > least ? fine : least;
  return g;
}

void Prepare_Workers() {
  const int count = Thread_Count();
  if (count <= 1 || Started.load(std::memory_order_acquire) >= count - 1 ||
      Spawning.load(std::memory_order_acquire) || Busy.exchange(true, std::memory_order_acquire))
    return;
  Start_Workers(count - 1);
  Busy.store(false, std::memory_order_release);
}

int Run_Threads(int Want, Task Body, void *Context) {
  if (Want > Max_Threads) Want = Max_Threads;
  if (Want <= 1 || Busy.exchange(true, std::memory_order_acquire)) {
    Body(Context, 0, 1);
    return 1;
  }
  // The whole pool at once: the next job may want more than this one.
  const int pool = Thread_Count();
  Start_Workers((Want > pool ? Want : pool) - 1);
  const int running = Started.load(std::memory_order_acquire);
  const int threads = Want < running + 1 ? Want : running + 1;
  if (threads > 1) {
    Job_Body = Body;
    Job_Context = Context;
    Job_Threads = threads;
    Joined.store(0, std::memory_order_relaxed);
    State.store((Ticket_Of(State.load(std::memory_order_relaxed)) + 1) * 2 + 1,
                std::memory_order_seq_cst);
    pthread_mutex_lock(&Lock);
    if (Sleepers > 0) pthread_cond_broadcast(&Wake);
    pthread_mutex_unlock(&Lock);
  }
  // A test may have the caller wait for every worker to take part.
  if (threads > 1 && Test_Full_Crew.load(std::memory_order_relaxed))
    while (Joined.load(std::memory_order_relaxed) < threads - 1) sched_yield();
  Body(Context, 0, threads);
  if (threads > 1) {
    State.store(State.load(std::memory_order_relaxed) & ~std::uint64_t(1),
                std::memory_order_seq_cst);
    for (int i = 0; i < Spins && Active.load(std::memory_order_seq_cst) != 0; ++i) Pause();
    if (Active.load(std::memory_order_seq_cst) != 0) {
      pthread_mutex_lock(&Lock);
      Caller_Waiting = true;
      while (Active.load(std::memory_order_seq_cst) != 0) pthread_cond_wait(&Done, &Lock);
      Caller_Waiting = false;
      pthread_mutex_unlock(&Lock);
    }
  }
  Busy.store(false, std::memory_order_release);
  return threads;
}

namespace testing {
void Set_Grain(std::size_t grain) { Test_Grain.store(grain, std::memory_order_relaxed); }
int Worker_Count() { return Started.load(); }
void Full_Crew(bool on) { Test_Full_Crew.store(on, std::memory_order_relaxed); }
void Refuse_Workers_Beyond(int count) {
  Startable = count < 0 || count > Max_Threads - 1 ? Max_Threads - 1 : count;
  if (Started.load() > Startable) Stop_Workers();
}
}  // namespace testing

}  // namespace vudeviva

extern "C" {

int Set_Number_Threads(int n) {
  using namespace vudeviva;
  if (n == 0) {
    Configured.store(0, std::memory_order_relaxed);
    Default_Count.store(Read_Default(), std::memory_order_relaxed);
  } else if (n > 0) {
    Configured.store(Clamp(n), std::memory_order_relaxed);
  }
  const int count = Thread_Count();
  // Fewer threads: the workers beyond them go. Never while a job runs.
  if ((Started.load() > count - 1 || Spawn_Target.load() > count - 1) &&
      !Busy.exchange(true, std::memory_order_acquire)) {
    Stop_Workers();
    Busy.store(false, std::memory_order_release);
  }
  return count;
}

int Get_Number_Threads(void) { return vudeviva::Thread_Count(); }

}  // extern "C"
