// One pricing through the repetition loop, and its prices kept in a form a
// worker process can hand back to the one that reports them.
#ifndef VUDEVIVA_CLI_PRICING_HPP
#define VUDEVIVA_CLI_PRICING_HPP

#include <optional>
#include <string>
#include <vector>

#include "greeks.hpp"
#include "options.hpp"
#include "vudeviva.h"

namespace vudeviva::cli {

// What a run of the repetition loop gave, owned.
struct Priced {
  int count = 0;                // repetitions priced
  bool has_bprice = false, has_fprice = false;
  std::vector<double> bprice;   // `count` values when has_bprice
  std::vector<double> fprice;   // `count` values when has_fprice
  std::string message;
  double seconds = 0;           // wall time of the repetitions
  std::optional<PriceInterval> interval;  // with --interval
  std::optional<Greeks> greeks;           // with --greeks-policy
};

// Prices `request` (and its interval, and its greeks under the policy, when
// it asks) on this process with
// request.threads threads; progress
// to the sink unless it is null. Every path that prices (a single pricing,
// compare, a batch worker, a bumped repricing) comes through here.
Priced Price(const PricingMethod *method, const Request &request, ProgressSink progress,
             void *context);

// The result record the reports read, pointing into `priced`, which must
// outlive it.
PricingResult View_Of(const Priced &priced, const PricingMethod *method);

// The bytes of a Priced, and back; false when the bytes are not one.
std::string Serialise(const Priced &priced);
bool Deserialise(const std::string &bytes, Priced &priced);

}  // namespace vudeviva::cli

#endif
