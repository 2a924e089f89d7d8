// The pricing request the tests and the benchmarks share: every parameter of
// every method, model and option in one record, its three parameter records,
// the method routines called on it, and runs through the repetition loop.
#ifndef VUDEVIVA_TESTS_SUPPORT_REQUEST_HPP
#define VUDEVIVA_TESTS_SUPPORT_REQUEST_HPP

#include <ostream>
#include <string>
#include <vector>

#include "base/memory.hpp"
#include "vudeviva.h"

namespace support {

// The eight methods, in the host's order.
inline constexpr const char *Method_Names[] = {"bama",  "brgl", "loscb", "loscbn",
                                               "loscbh", "raq",  "tsrob", "qopt"};

// By default a Bermudan put on one asset: spot 36, strike 40, rate 0.06,
// volatility 0.2, one year, 11 dates.
struct Request {
  // Model and option.
  int d = 1;
  std::vector<double> spot{36}, dividend{0}, vol{0.2}, corr{1}, basket{1}, strike{40};
  double rate = 0.06, maturity = 1.0;
  int dates = 11;
  std::string payoff = "PutBasket";

  // Method.
  std::string generator = "MRGK5";
  int paths = 20000;
  std::string basis = "CanD1";
  int basis_dim = 4, regressor_start = 100, antithetic = 0;
  int cells = 20, batches = 10, mesh_points = 50;
  std::string tesselation_directory, tesselation_name = "default";

  // The message buffer of the method routines called on the request.
  char error[VUDEVIVA_LENGTH_MAX] = "";

  // Sets d and sizes every vector from scalar values: basket 1/d, the
  // correlation rho for every pair, the first strike repeated.
  void Assets(int dim, double s, double div, double v, double rho);
};

// The built-in example of vudeviva-price: a Bermudan max-call on two assets
// (spots 100, strike 100, rate 0.05, dividends 0.1, volatilities 0.2, no
// correlation, maturity 3, 10 dates), 100,000 paths, basis CanD2 of
// dimension 10 with the payoff as first regressor at every date.
Request Built_In_Example();

// The three records of a request; they point into it.
struct Records {
  MethodParameters method{};
  BlackScholesParameters model{};
  OptionParameters option{};
};
Records Make_Records(const Request &q, int repetitions);

// The two prices of a run; a method without one leaves it at 0.
struct Prices {
  double b = 0, f = 0;
  bool operator==(const Prices &) const = default;
};
std::ostream &operator<<(std::ostream &o, const Prices &p);

// The method routines on a request, with the request's buffer; `last` is
// the last-repetition flag.
double BaMa_Price(Request &q, int last = 1);
Prices BrGl_Prices(Request &q, int last = 1);
double LoScB_Price(Request &q, int last = 1);
double LoScBN_Price(Request &q, int last = 1);
double LoScBH_Price(Request &q, int last = 1);
Prices TsRoB_Prices(Request &q, int last = 1);
Prices RaQ_Prices(Request &q, int last = 1);
Prices QOpt_Prices(Request &q, int last = 1);

// A request of n repetitions on the request's generator, as the repetition
// loop makes it: the prices of each.
template <class Run>
auto Repeat(Request &q, int n, Run run) {
  char error[VUDEVIVA_LENGTH_MAX] = "";
  InitGenerator(error, q.generator.c_str());
  std::vector<decltype(run(q, 0))> prices;
  for (int i = 0; i < n; ++i) prices.push_back(run(q, i == n - 1));
  return prices;
}

// The request through the repetition loop, by the method's host name.
struct Frame_Run {
  std::string type, message;
  std::vector<double> b, f;
};
Frame_Run Through_The_Frame(const char *name, const Request &q, int repetitions);
// What a result of the loop holds, the result freed.
Frame_Run Taken(PricingResult &result);

// The message of one run in which only the first `allowed` allocations
// succeed.
template <class Run>
std::string With_Allocations(Request &q, Run run, long allowed, int last) {
  vudeviva::testing::Fail_Allocations_After(allowed);
  run(q, last);
  vudeviva::testing::Fail_Allocations_After(-1);
  return q.error;
}

// The first run, with n = 0, 1, ... allocations allowed, whose message holds
// the text `detail`: n and that message (n = -1 when none does).
struct Failure {
  long allowed;
  std::string message;
};
template <class Run>
Failure First_Failure(Request &q, Run run, const std::string &detail, int last = 0) {
  for (long n = 0; n < 100; ++n) {
    const std::string message = With_Allocations(q, run, n, last);
    if (message.find(detail) != std::string::npos) return {n, message};
  }
  return {-1, "no run reported " + detail};
}

// Memory_Error before each detail, as the allocation routines write them.
std::string Memory_Errors(const std::vector<std::string> &details);

}  // namespace support

#endif
