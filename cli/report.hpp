// Summary statistics of the repetitions and the two output formats, for one
// method and for a comparison of several.
#ifndef VUDEVIVA_CLI_REPORT_HPP
#define VUDEVIVA_CLI_REPORT_HPP

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

struct Greeks;

struct Run_Report {
  const Request *request;
  const PricingMethod *method;
  const PricingResult *result;
  double seconds;  // wall time of the repetitions
  const PriceInterval *interval = nullptr;  // with --interval
  const Greeks *greeks = nullptr;  // --greeks: reported with the price
};

// Does the message of the run hold an error?
bool Has_Error(const PricingResult &result);

// A price field with repetitions (counted from 1) whose price is not a
// finite number: the library reports nothing, the user must not take it.
struct Non_Finite_Field {
  const char *name;
  std::vector<int> repetitions;
};
std::vector<Non_Finite_Field> Non_Finite(const Run_Report &report);

// An error in the message, a price that is not finite, an interval asked
// for and not had, or greeks that could not be computed.
bool Failed(const Run_Report &report);

// Wall time per path and date step in nanoseconds, the benchmarks' measure;
// NaN when there is no work to divide by.
double Ns_Per_Path_Date(const Run_Report &report);

// A number of a JSON document: JSON has no NaN or infinity, those are null.
nlohmann::ordered_json Json_Number(double v);
// The document of one run, as --format json prints it.
nlohmann::ordered_json Json_Document(const Run_Report &report);

std::string Text_Report(const Run_Report &report);
// One JSON document, with a trailing newline.
std::string Json_Report(const Run_Report &report);

// One line per method (compare); JSON: {"methods": [report, ...], "error"}.
std::string Compare_Text_Report(const std::vector<Run_Report> &reports);
std::string Compare_Json_Report(const std::vector<Run_Report> &reports);

}  // namespace vudeviva::cli

#endif
