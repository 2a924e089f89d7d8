// Sensitivities by central differences: every bumped state is a repricing of
// the request on the same draws (each request restarts its generator), so
// the difference of two repetitions carries little of the simulation's
// noise. The greeks and their standard errors are the mean and the spread of
// those per-repetition differences. With --greeks-policy the library values
// every state under the pricing's exercise policy instead, on fresh paths,
// in the one process that prices the request.
#ifndef VUDEVIVA_CLI_GREEKS_HPP
#define VUDEVIVA_CLI_GREEKS_HPP

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "options.hpp"
#include "vudeviva.h"

namespace vudeviva::cli {

struct Priced;

// The pricings of the greeks of `base`, in this order: the base itself; for
// each asset j its spot times 1 + bump and times 1 - bump; for each asset its
// volatility plus and minus the bump; the rate plus and minus the bump.
std::vector<Request> Bumped_Requests(const Request &base);
std::size_t Bumped_Count(int dimension);

struct Greeks {
  // The price they are of: FPrice, or BPrice for a method without; "policy"
  // for the policy's value.
  const char *field = "";
  double bump_spot = 0, bump_vol = 0, bump_rate = 0;
  std::vector<double> delta, delta_se, gamma, gamma_se, vega, vega_se;  // one per asset
  double rho = 0, rho_se = 0;
  // The first bumped pricing that failed, or why the policy gave none;
  // empty when all went well.
  std::string error;
  // Under the pricing's policy: its fresh paths, its value in the base
  // state and the valuations' wall time.
  bool policy = false;
  int paths = 0;
  double value = 0, value_se = 0, seconds = 0;
};

// Prices the request through Run_Policy_Greeks, its greeks into `greeks`;
// the result is the pricing's (free it with Free_PricingResult).
PricingResult Price_With_Policy_Greeks(const PricingMethod *method, const Request &request,
                                       const Records &records, ProgressSink progress,
                                       void *context, Greeks &greeks);

// The greeks of a worker's pricing: its policy's greeks, or an error when
// it gave none (a worker that died).
Greeks Policy_Greeks_Of(const Request &request, const Priced &priced);

// The bytes of greeks, appended; and back from `at`, false when they are
// not greeks.
void Serialise_Greeks(const Greeks &greeks, std::string &out);
bool Deserialise_Greeks(const std::string &in, std::size_t &at, Greeks &greeks);

// From the pricings of Bumped_Requests(base), in its order.
Greeks Compute_Greeks(const Request &base, const PricingMethod *method,
                      const std::vector<Priced> &priced);

nlohmann::ordered_json Greeks_Json(const Greeks &greeks);
std::string Greeks_Text(const Greeks &greeks);

}  // namespace vudeviva::cli

#endif
