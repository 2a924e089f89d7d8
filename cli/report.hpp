// Summary statistics of the repetitions and the two output formats.
#ifndef VUDEVIVA_CLI_REPORT_HPP
#define VUDEVIVA_CLI_REPORT_HPP

#include <string>

#include "options.hpp"
#include "vudeviva.h"

namespace vudeviva::cli {

// Over the prices of the repetitions; NaN where undefined (no price, or a
// single one for the spread).
struct Statistics {
  int count = 0;
  double mean = 0;
  double standard_deviation = 0;  // sample, n-1
  double standard_error = 0;      // standard_deviation / sqrt(n)
  double low = 0, high = 0;       // mean -/+ 1.96 standard errors
};
Statistics Summarise(const double *prices, int count);

struct Run_Report {
  const Request *request;
  const PricingMethod *method;
  const PricingResult *result;
  double seconds;  // wall time of the repetitions
};

// Does the message of the run hold an error?
bool Has_Error(const PricingResult &result);

std::string Text_Report(const Run_Report &report);
// One JSON document, with a trailing newline.
std::string Json_Report(const Run_Report &report);

}  // namespace vudeviva::cli

#endif
