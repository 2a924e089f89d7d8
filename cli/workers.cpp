#include "workers.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

namespace vudeviva::cli {

namespace {

volatile sig_atomic_t Interrupted = 0;
void On_Interrupt(int) { Interrupted = 1; }

constexpr std::size_t No_Task = std::size_t(-1);

bool Write_All(int fd, const void *data, std::size_t n) {
  const char *p = static_cast<const char *>(data);
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

bool Read_All(int fd, void *data, std::size_t n) {
  char *p = static_cast<char *>(data);
  while (n > 0) {
    const ssize_t r = read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= std::size_t(r);
  }
  return true;
}

// A result larger than this is not one (a task's prices are a few doubles
// per repetition and a message of at most Length_Max characters).
constexpr std::uint64_t Largest_Result = std::uint64_t(1) << 36;

// The worker's loop: a task index in, its prices out, until the parent
// closes the pipe. It leaves by _exit: the parent's buffers and objects are
// the parent's.
[[noreturn]] void Work(int from_parent, int to_parent, const std::vector<Pricing_Task> &tasks) {
  signal(SIGINT, SIG_DFL);
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
  try {
    while (true) {
      std::uint64_t index = 0;
      if (!Read_All(from_parent, &index, sizeof index)) _exit(0);
      if (index >= tasks.size()) _exit(1);
      const Pricing_Task &task = tasks[index];
      const std::string bytes = Serialise(Price(task.method, *task.request, nullptr, nullptr));
      const std::uint64_t n = bytes.size();
      if (!Write_All(to_parent, &n, sizeof n) || !Write_All(to_parent, bytes.data(), n)) _exit(1);
    }
  } catch (...) {
    _exit(1);
  }
}

struct Worker {
  pid_t pid = -1;
  int to = -1, from = -1;
  std::size_t task = No_Task;
};

// The prices of a task whose worker ended without handing them back.
Priced Lost(const Pricing_Task &task) {
  Priced p;
  p.has_bprice = task.method->Has_BPrice != 0;
  p.has_fprice = task.method->Has_FPrice != 0;
  p.message = "#Error : the worker process ended before its result (killed, or out of memory)";
  return p;
}

// Every generator restarts its stream with each request but TAUS, whose
// seeds come from a bit source that runs on through the life of the
// process: a worker that priced with it is not fresh any more, and goes.
bool Spends_The_Process(const Pricing_Task &task) { return task.request->generator == "TAUS"; }

bool Interrupt_Pending() {
  sigset_t pending;
  return Interrupted || (sigpending(&pending) == 0 && sigismember(&pending, SIGINT) == 1);
}

// The pool's processes and this process's signal settings during the run,
// put back whatever happens.
class Pool {
 public:
  Pool(const std::vector<Pricing_Task> &tasks, int jobs) : tasks_(tasks), workers_(jobs) {
    struct sigaction action {};
    action.sa_handler = On_Interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_interrupt_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &old_pipe_);
    // SIGINT waits while a result is read or handed on, and interrupts the
    // wait for the next one.
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, &old_mask_);
    wait_mask_ = old_mask_;
    sigdelset(&wait_mask_, SIGINT);
    Interrupted = 0;
  }

  ~Pool() {
    for (Worker &w : workers_) Stop(w, Interrupt_Pending());
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    sigaction(SIGPIPE, &old_pipe_, nullptr);
    sigaction(SIGINT, &old_interrupt_, nullptr);
  }

  bool Start(Worker &w) {
    int down[2], up[2];
    if (pipe2(down, O_CLOEXEC) != 0) return false;
    if (pipe2(up, O_CLOEXEC) != 0) {
      close(down[0]);
      close(down[1]);
      return false;
    }
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      close(down[1]);
      close(up[0]);
      for (Worker &other : workers_)
        if (other.pid > 0) {
          close(other.to);
          close(other.from);
        }
      Work(down[0], up[1], tasks_);
    }
    close(down[0]);
    close(up[1]);
    if (pid < 0) {
      close(down[1]);
      close(up[0]);
      return false;
    }
    w.pid = pid;
    w.to = down[1];
    w.from = up[0];
    return true;
  }

  // Closing its pipe ends the worker's loop; an interrupted run does not
  // wait for the pricing in hand.
  void Stop(Worker &w, bool kill_it) {
    if (w.pid <= 0) return;
    if (kill_it) kill(w.pid, SIGKILL);
    close(w.to);
    close(w.from);
    int status = 0;
    while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    w = Worker{};
  }

  // Hands the worker task i; false when no worker can take it.
  bool Assign(Worker &w, std::size_t i) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (w.pid <= 0 && !Start(w)) return false;
      const std::uint64_t index = i;
      if (Write_All(w.to, &index, sizeof index)) {
        w.task = i;
        return true;
      }
      Stop(w, true);
    }
    return false;
  }

  // Reads the result the worker has ready; false when it died instead.
  bool Receive(Worker &w, Priced &priced) {
    std::uint64_t n = 0;
    std::string bytes;
    if (!Read_All(w.from, &n, sizeof n) || n > Largest_Result) return false;
    bytes.resize(n);
    return Read_All(w.from, bytes.data(), n) && Deserialise(bytes, priced);
  }

  std::vector<Worker> &Workers() { return workers_; }
  const sigset_t &Wait_Mask() const { return wait_mask_; }

 private:
  const std::vector<Pricing_Task> &tasks_;
  std::vector<Worker> workers_;
  struct sigaction old_interrupt_ {}, old_pipe_ {};
  sigset_t old_mask_{}, wait_mask_{};
};

}  // namespace

Worker_Shape Shape_For(const Request &command, std::size_t tasks) {
  const int cores = Get_Number_Threads();
  Worker_Shape shape;
  const std::size_t wanted = command.jobs > 0 ? std::size_t(command.jobs) : std::size_t(cores);
  shape.jobs = int(tasks == 0 ? 1 : wanted < tasks ? wanted : tasks);
  if (shape.jobs < 1) shape.jobs = 1;
  shape.threads = command.threads > 0 ? command.threads : cores / shape.jobs;
  if (shape.threads < 1) shape.threads = 1;
  return shape;
}

bool Price_In_Workers(const std::vector<Pricing_Task> &tasks, int jobs,
                      const std::function<void(std::size_t, Priced &&)> &done) {
  if (tasks.empty()) return true;
  if (jobs < 1) jobs = 1;
  if (std::size_t(jobs) > tasks.size()) jobs = int(tasks.size());
  Pool pool(tasks, jobs);
  std::size_t next = 0, finished = 0;
  for (Worker &w : pool.Workers())
    if (next < tasks.size() && pool.Assign(w, next)) ++next;

  std::vector<pollfd> fds;
  std::vector<Worker *> busy;
  while (finished < tasks.size() && !Interrupt_Pending()) {
    fds.clear();
    busy.clear();
    for (Worker &w : pool.Workers())
      if (w.task != No_Task) {
        fds.push_back({w.from, POLLIN, 0});
        busy.push_back(&w);
      }
    if (busy.empty()) {
      // No process could be started: the rest here, one after the other.
      for (; next < tasks.size() && !Interrupt_Pending(); ++next, ++finished)
        done(next, Price(tasks[next].method, *tasks[next].request, nullptr, nullptr));
      break;
    }
    if (ppoll(fds.data(), fds.size(), nullptr, &pool.Wait_Mask()) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t k = 0; k < busy.size(); ++k) {
      if (fds[k].revents == 0) continue;
      Worker &w = *busy[k];
      const std::size_t task = w.task;
      Priced priced;
      if (!pool.Receive(w, priced)) {
        // Ended by the interrupt: the task is not done, not failed.
        if (Interrupt_Pending()) break;
        pool.Stop(w, true);
        priced = Lost(tasks[task]);
      } else if (Spends_The_Process(tasks[task])) {
        pool.Stop(w, false);
      }
      w.task = No_Task;
      ++finished;
      done(task, std::move(priced));
      if (next < tasks.size() && !Interrupt_Pending() && pool.Assign(w, next)) ++next;
    }
  }
  return finished == tasks.size();
}

Progress_Bar::Progress_Bar(std::ostream *err, std::size_t all)
    : err_(err), all_(all), start_(std::chrono::steady_clock::now()) {}

void Progress_Bar::Update(std::size_t done) {
  if (err_ == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  // A tenth of a second between redraws is all a reader sees.
  if (drawn_ && done < all_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  constexpr std::size_t Width = 30;
  const std::size_t filled = all_ > 0 ? done * Width / all_ : Width;
  std::string bar(filled, '=');
  if (filled < Width) bar += '>' + std::string(Width - filled - 1, ' ');
  char text[160];
  if (done > 0 && done < all_)
    std::snprintf(text, sizeof text, "\r%zu/%zu [%s] %.1f s, %.1f s left", done, all_,
                  bar.c_str(), elapsed, elapsed * double(all_ - done) / double(done));
  else
    std::snprintf(text, sizeof text, "\r%zu/%zu [%s] %.1f s%s", done, all_, bar.c_str(), elapsed,
                  done == all_ ? "          " : "");
  *err_ << text;
  err_->flush();
  drawn_ = true;
}

void Progress_Bar::Finish() {
  if (err_ != nullptr && drawn_) {
    *err_ << "\n";
    err_->flush();
  }
}

}  // namespace vudeviva::cli
