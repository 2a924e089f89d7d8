#include "report.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace vudeviva::cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct Field {
  const char *name;
  const double *prices;
};

// The price fields of the method, BPrice before FPrice.
std::vector<Field> Fields(const Run_Report &r) {
  std::vector<Field> fields;
  if (r.method->Has_BPrice) fields.push_back({"BPrice", r.result->BPrice});
  if (r.method->Has_FPrice) fields.push_back({"FPrice", r.result->FPrice});
  return fields;
}

std::string Format(const char *format, double v) {
  if (std::isnan(v)) return "n/a";
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// JSON has no NaN or infinity: those become null.
Json Number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

Json Numbers(const std::vector<double> &v) {
  Json a = Json::array();
  for (double x : v) a.push_back(Number(x));
  return a;
}

Json Inputs(const Request &q) {
  Json model = {{"dimension", q.dimension()},
                {"spot", Numbers(q.spot)},
                {"rate", Number(q.rate)},
                {"dividend", Numbers(q.dividend)},
                {"volatility", Numbers(q.volatility)},
                {"correlation", Numbers(q.correlation_input)}};
  Json option = {{"payoff", q.payoff},
                 {"maturity", Number(q.maturity)},
                 {"dates", q.dates},
                 {"basket", Numbers(q.basket)},
                 {"strike", Numbers(q.strike)}};
  Json method = {{"repetitions", q.repetitions},
                 {"paths", q.paths},
                 {"generator", q.generator},
                 {"basis", q.basis},
                 {"basis_dimension", q.basis_dimension},
                 {"regressor_start", q.regressor_start},
                 {"antithetic", q.antithetic},
                 {"cells", q.cells},
                 {"batches", q.batches},
                 {"mesh_points", q.mesh_points},
                 {"tesselation_directory", q.tesselation_directory},
                 {"tesselation_name", q.tesselation_name}};
  return {{"method", method}, {"model", model}, {"option", option}};
}

}  // namespace

Statistics Summarise(const double *prices, int count) {
  Statistics s;
  s.count = count > 0 && prices != nullptr ? count : 0;
  if (s.count == 0) {
    s.mean = s.standard_deviation = s.standard_error = s.low = s.high = NaN;
    return s;
  }
  double sum = 0;
  for (int i = 0; i < s.count; ++i) sum += prices[i];
  s.mean = sum / s.count;
  if (s.count < 2) {
    s.standard_deviation = s.standard_error = s.low = s.high = NaN;
    return s;
  }
  double squares = 0;
  for (int i = 0; i < s.count; ++i) squares += (prices[i] - s.mean) * (prices[i] - s.mean);
  s.standard_deviation = std::sqrt(squares / (s.count - 1));
  s.standard_error = s.standard_deviation / std::sqrt(static_cast<double>(s.count));
  s.low = s.mean - 1.96 * s.standard_error;
  s.high = s.mean + 1.96 * s.standard_error;
  return s;
}

bool Has_Error(const PricingResult &result) {
  return std::strstr(result.Message, "#Error") != nullptr;
}

std::string Text_Report(const Run_Report &r) {
  const Request &q = *r.request;
  std::string out = "Method   " + q.method + " (" + (r.method->Type_Name ? r.method->Type_Name : "") +
                    "), " + std::to_string(r.result->Number_Prices) +
                    (r.result->Number_Prices == 1 ? " repetition of " : " repetitions of ") +
                    std::to_string(q.paths) + " paths\n";
  for (const Field &f : Fields(r)) {
    Statistics s = Summarise(f.prices, r.result->Number_Prices);
    out += std::string(f.name) + "   mean " + Format("%.6f", s.mean) + "  sd " +
           Format("%.6g", s.standard_deviation) + "  se " + Format("%.6g", s.standard_error) +
           "  95% CI [" + Format("%.6f", s.low) + ", " + Format("%.6f", s.high) + "]\n";
  }
  out += "Time     " + Format("%.3f", r.seconds) + " s\n";
  out += std::string("Message  ") + r.result->Message + "\n";
  return out;
}

std::string Json_Report(const Run_Report &r) {
  const int n = r.result->Number_Prices;
  Json prices = Json::object(), statistics = Json::object();
  for (const Field &f : Fields(r)) {
    prices[f.name] = Numbers(f.prices ? std::vector<double>(f.prices, f.prices + n)
                                      : std::vector<double>());
    Statistics s = Summarise(f.prices, n);
    statistics[f.name] = {{"count", s.count},
                          {"mean", Number(s.mean)},
                          {"stddev", Number(s.standard_deviation)},
                          {"stderr", Number(s.standard_error)},
                          {"ci95", {Number(s.low), Number(s.high)}}};
  }
  Json doc = {{"method", r.request->method},
              {"type", r.method->Type_Name ? r.method->Type_Name : ""},
              {"repetitions", n},
              {"prices", prices},
              {"statistics", statistics},
              {"seconds", Number(r.seconds)},
              {"message", r.result->Message},
              {"error", Has_Error(*r.result)},
              {"inputs", Inputs(*r.request)}};
  // Texts come from the command line: bytes that are not UTF-8 are replaced
  // rather than failing the whole document.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace vudeviva::cli
