// Sensitivities by central differences: every bumped state is a repricing of
// the request on the same draws (each request restarts its generator), so
// the difference of two repetitions carries little of the simulation's
// noise. The greeks and their standard errors are the mean and the spread of
// those per-repetition differences.
#ifndef VUDEVIVA_CLI_GREEKS_HPP
#define VUDEVIVA_CLI_GREEKS_HPP

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "options.hpp"
#include "pricing.hpp"
#include "vudeviva.h"

namespace vudeviva::cli {

// The pricings of the greeks of `base`, in this order: the base itself; for
// each asset j its spot times 1 + bump and times 1 - bump; for each asset its
// volatility plus and minus the bump; the rate plus and minus the bump.
std::vector<Request> Bumped_Requests(const Request &base);
std::size_t Bumped_Count(int dimension);

struct Greeks {
  const char *field = "";  // the price they are of: FPrice, or BPrice for a method without
  double bump_spot = 0, bump_vol = 0, bump_rate = 0;
  std::vector<double> delta, delta_se, gamma, gamma_se, vega, vega_se;  // one per asset
  double rho = 0, rho_se = 0;
  std::string error;  // the first bumped pricing that failed; empty when none did
};

// From the pricings of Bumped_Requests(base), in its order.
Greeks Compute_Greeks(const Request &base, const PricingMethod *method,
                      const std::vector<Priced> &priced);

nlohmann::ordered_json Greeks_Json(const Greeks &greeks);
std::string Greeks_Text(const Greeks &greeks);

}  // namespace vudeviva::cli

#endif
