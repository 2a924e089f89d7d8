/*
 * Turns finished runs into text or JSON, for one run or for several side by side. Both forms draw
 * on the same helpers: Fields tells which prices a method has, Summarise reduces them to a mean
 * and its spread, and Failed decides whether the run counts as an error. Undefined figures travel
 * as NaN and are only turned into "n/a" or null when written. Nothing here prices or keeps state;
 * the reports are built from pointers in Run_Report, whose targets must outlive the call.
 */
#include "report.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "greeks.hpp"

namespace vudeviva::cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Borrows the prices from the result; the pointer may be null when the run gave none.
struct Field {
  const char *name;
  const double *prices;
};

// The price fields of the method, BPrice before FPrice.
std::vector<Field> Fields(const Run_Report &r) {
  // The method's flags decide, not the pointers, so a field whose vector is missing still appears
  // in the reports, without prices.
  std::vector<Field> fields;
  if (r.method->Has_BPrice) fields.push_back({"BPrice", r.result->BPrice});
  if (r.method->Has_FPrice) fields.push_back({"FPrice", r.result->FPrice});
  return fields;
}

std::string Format(const char *format, double v) {
  // Only NaN is replaced here; an infinity is printed as printf writes it.
  if (std::isnan(v)) return "n/a";
  char text[400];  // the widest double in %f, 309 digits and the decimals
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// Prices and their bounds: six decimals (four in the compare table's
// interval columns) from 0.0001 while the whole part is at most ten digits
// wide, the exponent form beyond, whatever the column.
std::string Price_Text(double v, int decimals = 6) {
  // With six decimals, 12.5 gives "12.500000" and 0.00005 gives "5.000000e-05". Zero and infinity
  // are let through by name, as the size test would send them to the exponent form.
  const double size = std::fabs(v);
  const bool fixed = size == 0 || std::isinf(v) || (size >= 1e-4 && size < 1e10);
  char format[16];
  // Builds the format first: "%%.%df" with 6 decimals becomes "%.6f", which Format then applies to
  // the value.
  std::snprintf(format, sizeof format, fixed ? "%%.%df" : "%%.%de", decimals);
  return Format(format, v);
}

Json Number(double v) { return Json_Number(v); }

Json Numbers(const std::vector<double> &v) {
  Json a = Json::array();
  for (double x : v) a.push_back(Number(x));
  return a;
}

// The inputs as the option table names them, with the dimension first.
Json Inputs(const Request &q) {
  // The sections are laid out beforehand because the JSON type keeps insertion order: this fixes
  // their order and puts the dimension ahead of the model's other keys.
  Json sections = {{"method", Json::object()},
                   {"model", {{"dimension", q.dimension()}}},
                   {"option", Json::object()}};
  for (const Option_Entry &entry : Option_Table()) {
    // Options without a section are not inputs of the pricing and are left out.
    if (entry.section == nullptr) continue;
    Json &slot = sections[entry.section][entry.key];
    // The table holds pointers to members of Request, and the visit picks the conversion by the
    // member's type. Doubles go through Number so that one that is not finite becomes null. A type
    // without a branch here leaves the slot null, as the lookup above created it.
    std::visit(
        [&](auto member) {
          using Value = std::remove_cv_t<std::remove_reference_t<decltype(q.*member)>>;
          if constexpr (std::is_same_v<Value, double>)
            slot = Number(q.*member);
          else if constexpr (std::is_same_v<Value, std::vector<double>>)
            slot = Numbers(q.*member);
          else if constexpr (std::is_same_v<Value, int> || std::is_same_v<Value, std::string> ||
                             std::is_same_v<Value, bool>)
            slot = q.*member;
        },
        entry.target);
  }
  return sections;
}

// "1-3, 7" for the repetitions 1, 2, 3 and 7.
std::string Ranges(const std::vector<int> &r) {
  std::string text;
  // Each turn takes one run of consecutive numbers, from i to j. For 1, 2, 3, 7 the first turn
  // stops at j = 2 and writes "1-3", and the next starts at index 3 and writes ", 7". The numbers
  // must be in ascending order.
  for (std::size_t i = 0; i < r.size();) {
    std::size_t j = i;
    while (j + 1 < r.size() && r[j + 1] == r[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(r[i]);
    if (j > i) {
      text += '-';
      text += std::to_string(r[j]);
    }
    i = j + 1;
  }
  return text;
}

std::string Non_Finite_Text(const Non_Finite_Field &f) {
  return std::string(f.name) + " is not a finite number in " +
         (f.repetitions.size() == 1 ? "repetition " : "repetitions ") + Ranges(f.repetitions);
}

// The interval of a run (--interval).
bool Interval_Failed(const Run_Report &r) {
  // An empty message is the sign of success; no interval at all is not a failure.
  return r.interval != nullptr && r.interval->Message[0] != '\0';
}

Json Interval_Json(const PriceInterval &I) {
  return {{"lower", Number(I.Lower)},
          {"lower_se", Number(I.Lower_SE)},
          {"upper", Number(I.Upper)},
          {"upper_se", Number(I.Upper_SE)},
          {"ci95", {Number(I.CI95[0]), Number(I.CI95[1])}},
          {"lower_paths", I.Lower_Paths},
          {"outer", I.Outer},
          {"inner", I.Inner},
          {"seconds", Number(I.Seconds)},
          {"lower_seconds", Number(I.Lower_Seconds)},
          {"upper_seconds", Number(I.Upper_Seconds)},
          {"inner_estimates", I.Inner_Estimates},
          {"inner_skipped", I.Inner_Skipped},
          {"message", I.Message}};
}

std::string Interval_Text(const PriceInterval &I) {
  // With a message the figures are not to be relied on, so the message stands alone.
  if (I.Message[0] != '\0') return std::string("Interval ") + I.Message + "\n";
  return "Lower    " + Price_Text(I.Lower) + "  se " + Format("%.6g", I.Lower_SE) + "  (" +
         std::to_string(I.Lower_Paths) + " paths, " + Format("%.3f", I.Lower_Seconds) + " s)\n" +
         "Upper    " + Price_Text(I.Upper) + "  se " + Format("%.6g", I.Upper_SE) + "  (" +
         std::to_string(I.Outer) + " outer x " + std::to_string(I.Inner) + " inner paths, " +
         std::to_string(I.Inner_Estimates) + " nested simulations, " +
         Format("%.3f", I.Upper_Seconds) + " s)\n" + "Interval 95% [" + Price_Text(I.CI95[0]) +
         ", " + Price_Text(I.CI95[1]) + "]  gap " + Price_Text(I.Upper - I.Lower) +
         "  time " + Format("%.3f", I.Seconds) + " s\n";
}

// The interval's columns of a comparison.
std::vector<std::string> Interval_Cells(const PriceInterval *I) {
  // Four cells even without an interval, so that the row keeps as many columns as the header.
  if (I == nullptr || I->Message[0] != '\0') return {"-", "-", "-", "-"};
  std::string ci("[");
  ci += Price_Text(I->CI95[0], 4);
  ci += ", ";
  ci += Price_Text(I->CI95[1], 4);
  ci += "]";
  return {Price_Text(I->Lower, 4) + " ± " + Price_Text(I->Lower_SE, 4),
          Price_Text(I->Upper, 4) + " ± " + Price_Text(I->Upper_SE, 4), ci,
          Format("%.3f", I->Seconds)};
}

}  // namespace

Json Json_Number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

Json Json_Document(const Run_Report &r) {
  const int n = r.result->Number_Prices;
  Json prices = Json::object(), statistics = Json::object();
  for (const Field &f : Fields(r)) {
    // Missing prices give an empty array, not null, so a reader can go through it without a test.
    prices[f.name] = Numbers(f.prices ? std::vector<double>(f.prices, f.prices + n)
                                      : std::vector<double>());
    // A null pointer or a zero count is accepted here: the count is then 0 and the other figures
    // become null.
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
              {"ns_per_path_date", Number(Ns_Per_Path_Date(r))},
              {"message", r.result->Message},
              {"error", Failed(r)},
              {"inputs", Inputs(*r.request)}};
  // These two keys are present only when the run has the part; their absence means that it was not
  // asked for.
  if (r.interval != nullptr) doc["interval"] = Interval_Json(*r.interval);
  if (r.greeks != nullptr) doc["greeks"] = Greeks_Json(*r.greeks);
  return doc;
}

namespace {

// Texts come from the command line: bytes that are not UTF-8 are replaced
// rather than failing the whole document.
std::string Dump(const Json &doc) {
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Characters on screen of a UTF-8 text.
std::size_t Width(const std::string &s) {
  std::size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped, so "±", two bytes long, counts as
  // one character.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string Pad(const std::string &s, std::size_t width) {
  const std::size_t w = Width(s);
  // At least one space is added even when the text is too wide, so neighbouring cells never touch.
  return s + std::string(w < width ? width - w : 1, ' ');
}

}  // namespace

// For 1, 2 and 3 the mean is 2, the squares sum to 2, the deviation is sqrt(2 / 2) = 1, the error
// 1 / sqrt(3) = 0.577 and the interval 0.868 to 3.132.
Statistics Summarise(const double *prices, int count) {
  Statistics s;
  s.count = count > 0 && prices != nullptr ? count : 0;
  if (s.count == 0) {
    s.mean = s.standard_deviation = s.standard_error = s.low = s.high = NaN;
    return s;
  }
  double sum = 0;
  // Tells an overflow of the sum, which can be repaired below, from a price that was not finite to
  // begin with, which has to show in the mean.
  bool finite = true;
  for (int i = 0; i < s.count; ++i) {
    sum += prices[i];
    finite = finite && std::isfinite(prices[i]);
  }
  s.mean = sum / s.count;
  // Finite prices near the top of the range: their sum overflows, their
  // mean does not.
  if (finite && !std::isfinite(sum)) {
    // Dividing before adding keeps the partial sums in range: two prices of 1e308 add up to
    // infinity, but 5e307 + 5e307 gives 1e308.
    s.mean = 0;
    for (int i = 0; i < s.count; ++i) s.mean += prices[i] / s.count;
  }
  // A single price has a mean but no spread, and n - 1 would be zero below.
  if (s.count < 2) {
    s.standard_deviation = s.standard_error = s.low = s.high = NaN;
    return s;
  }
  double squares = 0;
  for (int i = 0; i < s.count; ++i) squares += (prices[i] - s.mean) * (prices[i] - s.mean);
  s.standard_deviation = std::sqrt(squares / (s.count - 1));
  // Likewise for the squares of large deviations: scaled by the largest.
  if (finite && std::isfinite(s.mean) && !std::isfinite(squares)) {
    // For prices of 1e200 and -1e200 the squares overflow. Scaled by 1e200 they sum to 2, and the
    // deviation is 1e200 * sqrt(2 / 1), about 1.41e200. The scale cannot be zero here, since
    // squares that overflow need a large deviation.
    double scale = 0;
    for (int i = 0; i < s.count; ++i) scale = std::fmax(scale, std::fabs(prices[i] - s.mean));
    double scaled = 0;
    for (int i = 0; i < s.count; ++i)
      scaled += ((prices[i] - s.mean) / scale) * ((prices[i] - s.mean) / scale);
    s.standard_deviation = scale * std::sqrt(scaled / (s.count - 1));
  }
  s.standard_error = s.standard_deviation / std::sqrt(static_cast<double>(s.count));
  s.low = s.mean - 1.96 * s.standard_error;
  s.high = s.mean + 1.96 * s.standard_error;
  return s;
}

bool Has_Error(const PricingResult &result) {
  // The mark may stand anywhere in the message, so an error after other text is found too.
  return std::strstr(result.Message, "#Error") != nullptr;
}

std::vector<Non_Finite_Field> Non_Finite(const Run_Report &r) {
  std::vector<Non_Finite_Field> bad;
  for (const Field &f : Fields(r)) {
    if (f.prices == nullptr) continue;
    // Starts empty for each field and is kept only if a repetition is added, so an empty result
    // means that no price was bad.
    Non_Finite_Field b{f.name, {}};
    for (int i = 0; i < r.result->Number_Prices; ++i)
      if (!std::isfinite(f.prices[i])) b.repetitions.push_back(i + 1);
    if (!b.repetitions.empty()) bad.push_back(b);
  }
  return bad;
}

bool Failed(const Run_Report &r) {
  return Has_Error(*r.result) || !Non_Finite(r).empty() || Interval_Failed(r) ||
         (r.greeks != nullptr && !r.greeks->error.empty());
}

double Ns_Per_Path_Date(const Run_Report &r) {
  // The product is taken in double from its first factor, so large runs do not overflow an int.
  // Ten repetitions of 1000 paths over 11 dates make 10 * 1000 * 10 = 100000 steps; at 0.01 s that
  // is 100 ns each. A single date gives no steps and so NaN.
  const double work = double(r.result->Number_Prices) * r.request->paths * (r.request->dates - 1);
  return work > 0 ? r.seconds * 1e9 / work : NaN;
}

std::string Text_Report(const Run_Report &r) {
  const Request &q = *r.request;
  std::string out = "Method   " + q.method + " (" + (r.method->Type_Name ? r.method->Type_Name : "") +
                    "), " + std::to_string(r.result->Number_Prices) +
                    (r.result->Number_Prices == 1 ? " repetition of " : " repetitions of ") +
                    std::to_string(q.paths) + " paths\n";
  for (const Field &f : Fields(r)) {
    Statistics s = Summarise(f.prices, r.result->Number_Prices);
    // The interval is written with Price_Text like the mean, while the deviation and the error use
    // six significant digits, as they can be far smaller than the price.
    out += std::string(f.name) + "   mean " + Price_Text(s.mean) + "  sd " +
           Format("%.6g", s.standard_deviation) + "  se " + Format("%.6g", s.standard_error) +
           "  95% CI [" + Price_Text(s.low) + ", " + Price_Text(s.high) + "]\n";
  }
  out += "Time     " + Format("%.3f", r.seconds) + " s\n";
  out += std::string("Message  ") + r.result->Message + "\n";
  if (r.interval != nullptr) out += Interval_Text(*r.interval);
  for (const Non_Finite_Field &f : Non_Finite(r)) out += "Error    " + Non_Finite_Text(f) + "\n";
  if (r.greeks != nullptr) out += Greeks_Text(*r.greeks);
  return out;
}

std::string Json_Report(const Run_Report &r) { return Dump(Json_Document(r)); }

std::string Compare_Text_Report(const std::vector<Run_Report> &reports) {
  // One run with an interval is enough to give every row the extra columns; the others fill them
  // with dashes.
  bool intervals = false;
  for (const Run_Report &r : reports) intervals = intervals || r.interval != nullptr;
  // The columns' widths, widened where a cell (a price in exponent form)
  // needs more, so that the rows stay aligned.
  std::vector<std::size_t> widths = {9, 6, 8, 24, 24, 9, 14};
  // Widths, header and cells have to grow together, in the same order, because they are matched by
  // index below.
  if (intervals) widths.insert(widths.end(), {22, 22, 26, 11});
  std::vector<std::string> head = {"Method", "Reps", "Paths", "BPrice mean ± se",
                                   "FPrice mean ± se", "Time s", "ns/path-date"};
  if (intervals)
    for (const char *column : {"Lower ± se", "Upper ± se", "Interval 95%", "Interval s"})
      head.push_back(column);
  // Status stays last and has no entry in widths, since nothing follows it that would need
  // aligning.
  head.push_back("Status");
  std::vector<std::vector<std::string>> rows = {head};
  std::string notes;
  for (const Run_Report &r : reports) {
    std::string price[2] = {"-", "-"};
    for (const Field &f : Fields(r)) {
      Statistics s = Summarise(f.prices, r.result->Number_Prices);
      // The first letter of the field's name picks the column; a field the method lacks keeps its
      // dash.
      price[f.name[0] == 'B' ? 0 : 1] = Price_Text(s.mean) + " ± " + Price_Text(s.standard_error);
    }
    const bool warned = std::strstr(r.result->Message, "#Warning") != nullptr;
    // An error outranks a warning when a run has both.
    const char *status = Failed(r) ? "error" : warned ? "warning" : "ok";
    std::vector<std::string> cells = {r.request->method, std::to_string(r.result->Number_Prices),
                                      std::to_string(r.request->paths), price[0], price[1],
                                      Format("%.3f", r.seconds),
                                      Format("%.1f", Ns_Per_Path_Date(r))};
    if (intervals)
      for (std::string &cell : Interval_Cells(r.interval)) cells.push_back(std::move(cell));
    cells.push_back(status);
    rows.push_back(std::move(cells));
    // Messages are too long for the table, so they are collected and printed below it. The
    // interval's message and the prices that are not finite get lines of their own.
    if (Failed(r) || warned) notes += r.request->method + ": " + r.result->Message + "\n";
    if (Interval_Failed(r)) notes += r.request->method + ": interval: " + r.interval->Message + "\n";
    for (const Non_Finite_Field &f : Non_Finite(r))
      notes += r.request->method + ": " + Non_Finite_Text(f) + "\n";
  }
  // Includes the header row. The extra 1 is the space between columns: "1.234567e-05 ±
  // 1.234567e-07" is 27 characters wide and widens its column from 24 to 28.
  for (const std::vector<std::string> &cells : rows)
    for (std::size_t i = 0; i < widths.size(); ++i)
      widths[i] = std::max(widths[i], Width(cells[i]) + 1);
  std::string out;
  for (const std::vector<std::string> &cells : rows) {
    // The last cell is not padded, so lines do not end in spaces.
    for (std::size_t i = 0; i < cells.size(); ++i)
      out += i + 1 < cells.size() ? Pad(cells[i], widths[i]) : cells[i];
    out += "\n";
  }
  if (!notes.empty()) out += "\n" + notes;
  // Greeks take several lines for each method, so they come after the table and its notes, each
  // block under its method's name.
  for (const Run_Report &r : reports)
    if (r.greeks != nullptr) out += "\n" + r.request->method + ": " + Greeks_Text(*r.greeks);
  return out;
}

std::string Compare_Json_Report(const std::vector<Run_Report> &reports) {
  Json methods = Json::array();
  bool failed = false;
  for (const Run_Report &r : reports) {
    methods.push_back(Json_Document(r));
    // One failed run marks the whole comparison as failed, while each entry keeps its own error
    // flag.
    failed = failed || Failed(r);
  }
  return Dump({{"methods", methods}, {"error", failed}});
}

}  // namespace vudeviva::cli
