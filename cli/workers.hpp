// Pricings in worker processes: each worker, forked from this process,
// prices one request at a time and hands its prices back through a pipe.
// The library's state is process-wide and its streams restart with every
// request, so a pricing gives the same bits in any worker, in any order.
#ifndef VUDEVIVA_CLI_WORKERS_HPP
#define VUDEVIVA_CLI_WORKERS_HPP

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <vector>

#include "options.hpp"
#include "pricing.hpp"

namespace vudeviva::cli {

struct Pricing_Task {
  const PricingMethod *method;
  const Request *request;  // priced with its own `threads`
};

// How many workers, and the threads of each pricing: --jobs, else one per
// core up to the number of tasks; --threads, else the cores shared among
// the workers. The cores are the library's thread count in effect
// (Set_Number_Threads, else VUDEVIVA_THREADS, else every processor).
struct Worker_Shape {
  int jobs = 1;
  int threads = 1;
};
Worker_Shape Shape_For(const Request &command, std::size_t tasks);

// Prices the tasks in `jobs` workers; `done(i, priced)` runs in this process
// as task i finishes, in the order they finish. A worker that dies leaves
// its task an error result. SIGINT stops every worker: the tasks not yet
// done never reach `done`, and the call returns false.
bool Price_In_Workers(const std::vector<Pricing_Task> &tasks, int jobs,
                      const std::function<void(std::size_t, Priced &&)> &done);

// "  12/50 [=====>     ] 3.1 s, 9.3 s left" on one line, redrawn in place.
class Progress_Bar {
 public:
  Progress_Bar(std::ostream *err, std::size_t all);  // err null: silent
  void Update(std::size_t done);
  void Finish();  // ends the line

 private:
  std::ostream *err_;
  std::size_t all_;
  std::chrono::steady_clock::time_point start_, last_;
  bool drawn_ = false;
};

}  // namespace vudeviva::cli

#endif
