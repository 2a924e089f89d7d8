/*
 * Turns argv into a checked request for one pricing, and a request into the records the library
 * reads. Parse_Arguments registers a CLI11 option for each table row and keeps the raw text and a
 * given flag per row in a Command_Line. Build_Request then picks the text in effect for each row,
 * converts it, and finishes the values that depend on the number of spots. Rows are matched by
 * index throughout, so the texts, the given flags and the table must keep the same order. Bad
 * input travels as a thrown Usage_Error, which Parse_Arguments turns into a one-line Error
 * outcome.
 */
#include "options.hpp"

#include <CLI/CLI.hpp>

#include "paths.hpp"

#include <cctype>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

namespace vudeviva::cli {

namespace {

// Only spaces and tabs count as blanks, so a line break stays in the text and later makes a number
// fail its syntax test.
std::string Trim(const std::string &s) {
  const char *blanks = " \t";
  std::size_t b = s.find_first_not_of(blanks);
  // Text made of blanks alone has no first character to keep; returning here also keeps npos out
  // of the length computed below.
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(blanks);
  // Both ends are inclusive, hence the + 1: for "  12 " b is 2 and e is 3, which gives the two
  // characters "12".
  return s.substr(b, e - b + 1);
}

// The shortest decimal that reads back as v.
std::string Shortest(double v) {
  // The shortest round-trip form of a double needs at most 24 characters, so the conversion cannot
  // run out of room. to_chars writes no terminator, which is why the string is built from the
  // returned end pointer.
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// The regressions work on the d coordinates of the state: by default the
// canonical basis of that dimension (CanD2 for the two-asset example).
void Canonical_Basis(Request &r) {
  // Runs after the spots are read, since d is their number. Two spots give CanD2; the cap at 10
  // matches the largest basis the help lists, so twelve spots give CanD10.
  const int d = r.dimension();
  r.basis = "CanD" + std::to_string(d <= 10 ? d : 10);
}

// Deferred to a function so that the directory is looked up only for a request that leaves
// --tess-dir out.
void Shipped_Tesselations(Request &r) { r.tesselation_directory = Default_Tesselation_Directory(); }

// Fills all d entries itself, because the pass that repeats a single value over the assets has
// already run by then. Four spots give 0.25 each.
void Equal_Weights(Request &r) {
  const int d = r.dimension();
  r.basket.assign(static_cast<std::size_t>(d), 1.0 / d);
}

// Rows in the order of the help; within each JSON section, the order of
// its keys.
const std::vector<Option_Entry> Table = {
    // Model.
    {.name = "--spot", .type = "LIST", .fallback = "100,100",
     .help = "Spot prices; their number is d", .target = &Request::spot, .shape = Shape::List,
     .section = "model", .key = "spot"},
    {.name = "--rate", .type = "NUM", .fallback = "0.05",
     .help = "Riskless rate, continuously compounded", .target = &Request::rate,
     .section = "model", .key = "rate"},
    {.name = "--dividend", .type = "LIST", .fallback = "0.10", .help = "Dividend yields",
     .target = &Request::dividend, .shape = Shape::Per_Asset, .section = "model",
     .key = "dividend"},
    {.name = "--vol", .type = "LIST", .fallback = "0.20", .help = "Volatilities",
     .target = &Request::volatility, .shape = Shape::Per_Asset, .section = "model",
     .key = "volatility"},
    {.name = "--corr", .type = "LIST", .fallback = "0",
     .help = "Correlations: 1, d(d-1)/2 or d*d values", .target = &Request::correlation_input,
     .shape = Shape::Correlation, .section = "model", .key = "correlation"},
    // Option.
    {.name = "--payoff", .type = "TEXT", .fallback = "CallMax",
     .help = "Payoff name (CallBasket, PutBasket, CallMax, PutMin, CallGeom, PutGeom, "
             "BestOfCall, MinOfPut) or formula",
     .target = &Request::payoff, .section = "option", .key = "payoff"},
    {.name = "--maturity", .type = "NUM", .fallback = "3",
     .help = "Maturity, the last exercise date", .target = &Request::maturity,
     .section = "option", .key = "maturity"},
    {.name = "--dates", .type = "INT", .fallback = "10",
     .help = "Exercise dates including today and maturity", .target = &Request::dates,
     .section = "option", .key = "dates"},
    {.name = "--basket", .type = "LIST", .fallback = nullptr, .shown = "1/d each",
     .help = "Basket weights", .target = &Request::basket, .shape = Shape::Per_Asset,
     .section = "option", .key = "basket", .derive = Equal_Weights},
    {.name = "--strike", .type = "LIST", .fallback = "100", .help = "Strike, or one per asset",
     .target = &Request::strike, .shape = Shape::Per_Asset, .section = "option",
     .key = "strike"},
    // Method.
    {.name = "--reps", .type = "INT", .fallback = "10", .help = "Repetitions of the pricing",
     .target = &Request::repetitions, .section = "method", .key = "repetitions", .minimum = 1},
    {.name = "--paths", .type = "INT", .fallback = "50000",
     .help = "Simulated paths per repetition", .target = &Request::paths, .section = "method",
     .key = "paths"},
    {.name = "--generator", .type = "NAME", .fallback = "MRGK5",
     .help = "Generator: KNUTH, MRGK3, MRGK5, SHUFL, LECUYER, TAUS",
     .target = &Request::generator, .section = "method", .key = "generator"},
    {.name = "--basis", .type = "NAME", .fallback = nullptr, .shown = "CanD<d>",
     .help = "Regression basis HerD1..HerD10, CanD1..CanD10", .target = &Request::basis,
     .section = "method", .key = "basis", .derive = Canonical_Basis},
    {.name = "--basis-dim", .type = "INT", .fallback = "10", .help = "Number of basis functions",
     .target = &Request::basis_dimension, .section = "method", .key = "basis_dimension"},
    {.name = "--regressor-start", .type = "INT", .fallback = "0",
     .help = "First date whose regression uses the payoff as a regressor",
     .target = &Request::regressor_start, .section = "method", .key = "regressor_start"},
    {.name = "--antithetic", .type = "INT", .fallback = "0",
     .help = "0: plain Brownian bridge, else antithetic", .target = &Request::antithetic,
     .section = "method", .key = "antithetic"},
    {.name = "--cells", .type = "INT", .fallback = "100",
     .help = "Cells or quantization points per date", .target = &Request::cells,
     .section = "method", .key = "cells"},
    {.name = "--batches", .type = "INT", .fallback = "10", .help = "Batches of the cell bounds",
     .target = &Request::batches, .section = "method", .key = "batches"},
    {.name = "--mesh-points", .type = "INT", .fallback = "100", .help = "Mesh points per date",
     .target = &Request::mesh_points, .section = "method", .key = "mesh_points"},
    {.name = "--tess-dir", .type = "PATH", .fallback = nullptr,
     .shown = "the shipped grids, data/tesselations/", .help = "Tesselation directory, a prefix",
     .target = &Request::tesselation_directory, .section = "method",
     .key = "tesselation_directory", .derive = Shipped_Tesselations},
    {.name = "--tess-name", .type = "NAME", .fallback = "default",
     .help = "Tesselation file; a name starting with d reads the default file",
     .target = &Request::tesselation_name, .section = "method", .key = "tesselation_name"},
    // Sensitivities.
    {.name = "--greeks", .type = "", .fallback = nullptr,
     .help = "Delta, gamma and vega of every asset and rho, with their standard errors",
     .target = &Request::greeks, .shape = Shape::Flag},
    {.name = "--bump-spot", .type = "NUM", .fallback = "0.01",
     .help = "Greeks: relative bump of each spot", .target = &Request::bump_spot},
    {.name = "--bump-vol", .type = "NUM", .fallback = "0.01",
     .help = "Greeks: absolute bump of each volatility", .target = &Request::bump_vol},
    {.name = "--bump-rate", .type = "NUM", .fallback = "0.0001",
     .help = "Greeks: absolute bump of the rate", .target = &Request::bump_rate},
    {.name = "--greeks-policy", .type = "", .fallback = nullptr,
     .help = "Greeks under the pricing's exercise policy: the base and every bumped state "
             "valued on the same fresh paths instead of repricings (implies --greeks)",
     .target = &Request::greeks_policy, .shape = Shape::Flag},
    {.name = "--greeks-paths", .type = "INT", .fallback = "200000",
     .help = "--greeks-policy: fresh paths", .target = &Request::greeks_paths, .minimum = 1},
    // The command.
    {.name = "--threads", .type = "INT", .fallback = "0",
     .shown = "0: VUDEVIVA_THREADS, else every processor",
     .help = "Threads of each pricing (the prices do not depend on it)",
     .target = &Request::threads, .minimum = 0},
    {.name = "--jobs", .type = "INT", .fallback = "0", .shown = "0: every core",
     .help = "batch and greeks: pricings at once, each in a process of its own",
     .target = &Request::jobs, .minimum = 0},
    {.name = "--methods", .type = "LIST", .fallback = "", .shown = "every method",
     .help = "compare: the methods to run, comma-separated", .target = &Request::methods},
    {.name = "--format", .type = "FORMAT", .fallback = "text",
     .help = "Output: text or json; batch: json (JSON Lines, also for text) or csv",
     .target = &Request::format, .shape = Shape::Choice, .choices = {"text", "json", "csv"}},
    {.name = "-q,--quiet", .type = "", .fallback = nullptr, .help = "No progress text on stderr",
     .target = &Request::quiet, .shape = Shape::Flag},
    // The price interval.
    {.name = "--interval", .type = "", .fallback = nullptr,
     .help = "Also bound the value with the method's exercise policy: a lower bound from "
             "fresh paths, an upper bound by duality with nested paths",
     .target = &Request::interval, .shape = Shape::Flag},
    {.name = "--lower-paths", .type = "INT", .fallback = "1000000",
     .help = "--interval: fresh paths of the lower bound", .target = &Request::lower_paths,
     .minimum = 1},
    {.name = "--outer", .type = "INT", .fallback = "1000",
     .help = "--interval: outer paths of the upper bound", .target = &Request::outer,
     .minimum = 1},
    {.name = "--inner", .type = "INT", .fallback = "1000",
     .help = "--interval: inner paths of each continuation value the upper bound needs",
     .target = &Request::inner, .minimum = 1},
};

// Where a method's defaults differ from the table's. A method without an
// entry takes the table's defaults; whoever tunes a method edits its entry.
const std::vector<Method_Defaults> Per_Method = {
    // The path estimator evaluates b transition densities per path and date,
    // the mesh 2 b^2 per date: on the built-in example these give both
    // estimates in about a second.
    // A path under its policy evaluates b densities per date: 20,000 paths
    // give the example's greeks in about a second.
    {"brgl",
     {{"--mesh-points", "200"}, {"--paths", "2000"}, {"--reps", "5"}, {"--greeks-paths", "20000"}}},
    // Bridge paths estimate K x K transitions at every date, forward paths
    // search a cell at every date: 200 cells and 20,000 paths price the
    // example near 13.90 (path estimate) in about a second.
    {"raq", {{"--cells", "200"}, {"--paths", "20000"}, {"--reps", "3"}}},
    {"qopt", {{"--cells", "200"}, {"--paths", "20000"}, {"--reps", "2"}}},
};

// Describes in prose the rules that Per_Asset, Expand, Is_Decimal and the minimum of --reps
// enforce, so a change to any of them has to be carried over here by hand.
const char *Footer =
    "Vectors (--spot, --dividend, --vol, --strike, --basket) are comma-separated;\n"
    "one value applies to every asset, and the number of spots sets the dimension d.\n"
    "--corr takes one value for every pair, the d(d-1)/2 pairs (0,1),(0,2),...,(d-2,d-1),\n"
    "or a symmetric d*d matrix row by row (its diagonal is not read). Numbers are\n"
    "finite decimals (100, -0.5, 2.5e-3).\n"
    "\n"
    "METHOD compare prices the option with every method (or those of --methods),\n"
    "each with its own defaults, and prints one line per method.\n"
    "\n"
    "METHOD batch FILE prices the requests of FILE (- for standard input), one JSON\n"
    "object per line whose keys are the options' names without dashes plus \"method\"\n"
    "and an \"id\" echoed back ({\"id\": 1, \"method\": \"loscb\", \"spot\": [90, 100]});\n"
    "what a line leaves out takes the batch's command line, then the defaults. One\n"
    "JSON result per line, in the order of the input, --jobs requests at once.\n"
    "\n"
    "Exit status: 0 the pricing ran, its message holds no error and every price is a\n"
    "finite number; 1 the pricing ran but its message holds an \"#Error\" or a price is\n"
    "not finite (the results are still printed), or memory ran out; 2 bad command\n"
    "line (unknown option or method, a number that is not a finite decimal, --reps\n"
    "below 1, vector of the wrong length, a --corr matrix that is not symmetric). A\n"
    "report that cannot be written (a full disk, a closed output) exits 1.\n"
    "\n"
    "Example: vudeviva-price loscb --spot 100,100 --payoff CallMax --reps 5 --format json";

// Library messages may span several lines, while an error is reported on one. Each line break
// becomes one space, so the length does not change.
std::string One_Line(std::string s) {
  for (char &c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}


// Finds a row by its long name only: "--quiet" matches the row "-q,--quiet", but "-q" does not. An
// unknown name returns the table's size, which callers must test before using it as an index.
std::size_t Row_Of(const std::string &option) {
  for (std::size_t i = 0; i < Table.size(); ++i)
    if (Long_Name(Table[i]) == option) return i;
  return Table.size();
}

// isdigit is undefined for negative values other than EOF, and a plain char above 127 can be
// negative, so it goes through unsigned char first.
bool Digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// [+-] digits [. digits] [(e|E) [+-] digits], at least one digit before the
// exponent: what strtod reads in the C locale, without hexadecimal floats,
// infinities and NaNs.
bool Is_Decimal(const std::string &s) {
  // One counter covers the digits on both sides of the point, so "5." and ".5" pass while "." and
  // "-" fail.
  std::size_t i = 0, digits = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  for (; i < s.size() && Digit(s[i]); ++i) ++digits;
  if (i < s.size() && s[i] == '.')
    for (++i; i < s.size() && Digit(s[i]); ++i) ++digits;
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    // Once an exponent letter is seen at least one digit must follow it: "1e5" and "1e-5" pass,
    // "1e" and "1e+" do not.
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent = 0;
    for (; i < s.size() && Digit(s[i]); ++i) ++exponent;
    if (exponent == 0) return false;
  }
  // Anything left over makes the text invalid, so "100x" is refused instead of being read as 100,
  // and so is "1.2.3".
  return i == s.size();
}

bool Is_Integer(const std::string &s) {
  // Skips one optional sign. An empty text or a lone sign then has nothing left to scan and is
  // refused on the next line, before the loop could accept it by finding no bad character.
  std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (!Digit(s[i])) return false;
  return true;
}

// Joins the names as a sentence would: the last of several is preceded by " or ", the others by a
// comma, so three names read "a, b or c" and a single one stands alone.
std::string Methods_Help(const Method_List &methods) {
  std::string names;
  for (std::size_t i = 0; i < methods.size(); ++i)
    names += (i == 0 ? "" : i + 1 == methods.size() ? " or " : ", ") +
             std::string(methods[i]->Name);
  if (names.empty()) names = "none available";
  return "Pricing method: " + names +
         "; or compare, to price with several methods; or batch, the requests of FILE";
}

// The defaults of the listed methods that differ from the table's.
std::string Method_Defaults_Help(const Method_List &methods) {
  // Works from the methods passed in, so an entry of Per_Method whose method is not listed is left
  // out of the help. When nothing matches the result is empty, heading included.
  std::string text;
  for (const PricingMethod *m : methods)
    for (const Method_Defaults &entry : Per_Method) {
      if (entry.method != std::string(m->Name) || entry.settings.empty()) continue;
      text += "  " + std::string(entry.method);
      for (const auto &[option, value] : entry.settings)
        text += std::string(" ") + option + " " + value;
      text += "\n";
    }
  return text.empty() ? "" : "Methods whose defaults differ:\n" + text;
}

std::string Help_Text(const Option_Entry &entry) {
  // The display text wins over the fallback, so a derived default can still be described: --basket
  // has no fallback but shows [1/d each]. A flag has no value to show and gets its help text
  // alone.
  const char *shown = entry.shown != nullptr ? entry.shown : entry.fallback;
  if (entry.shape == Shape::Flag || shown == nullptr) return entry.help;
  return std::string(entry.help) + " [" + shown + "]";
}

// Sets the row's value from its text; the shapes that need d come later.
void Read(Request &r, const Option_Entry &entry, const std::string &text) {
  // Errors name the option as the user types it, in its long form.
  const std::string option = Long_Name(entry);
  // Handled before the visit because the target is an enumeration, which none of the branches
  // below converts. "json" is at index 1 and becomes Output_Format::Json; adding a format means
  // extending the enumeration and the row's choices in the same order.
  if (entry.shape == Shape::Choice) {
    for (std::size_t i = 0; i < entry.choices.size(); ++i)
      if (text == entry.choices[i]) {
        // The choices are listed in the order of the enumeration.
        r.*std::get<Output_Format Request::*>(entry.target) = static_cast<Output_Format>(i);
        return;
      }
    throw Usage_Error(option + ": '" + text + "' is not one of the choices");
  }
  // The type of the target member selects the parser, so a row needs no separate type tag; the
  // type text in the table is only for the help. A target of another type, such as bool, falls
  // through with nothing set.
  std::visit(
      [&](auto member) {
        using Value = std::remove_reference_t<decltype(r.*member)>;
        if constexpr (std::is_same_v<Value, double>) {
          r.*member = Parse_Number(option, text);
        } else if constexpr (std::is_same_v<Value, int>) {
          const int v = Parse_Integer(option, text);
          // The limit applies to defaults as well as to given text, because both arrive through
          // this function. Rows that set no minimum have INT_MIN and accept every int; --reps has
          // 1, so 0 is refused.
          if (v < entry.minimum)
            throw Usage_Error(option + ": '" + text + "' must be at least " +
                              std::to_string(entry.minimum));
          r.*member = v;
        } else if constexpr (std::is_same_v<Value, std::vector<double>>) {
          // Stores the list exactly as long as it was given. Its length is checked against d only
          // afterwards, since the row that sets d may be read later than this one.
          r.*member = Parse_List(option, text);
        } else if constexpr (std::is_same_v<Value, std::string>) {
          r.*member = text;
        }
      },
      entry.target);
}

// What only a batch takes, and what a batch needs.
void Check_Batch_Line(const Command_Line &line) {
  const bool batch = line.method == Batch_Command;
  // FILE is optional to the parser, because only one command uses it, so its presence or absence
  // has to be checked here.
  if (batch && line.file.empty()) throw Usage_Error("batch: missing FILE (- for standard input)");
  if (!batch && !line.file.empty())
    throw Usage_Error("unexpected argument '" + line.file + "' (only batch takes a FILE)");
  // The table lookup is reached only when Given is true, which guarantees that the row exists and
  // that the index is within texts.
  if (!batch && line.Given("--format") && line.texts[Row_Of("--format")] == "csv")
    throw Usage_Error("--format csv: only with batch");
}

}  // namespace

std::string Long_Name(const Option_Entry &entry) {
  // The short form comes first in the table, so the text after the last comma is the long name. A
  // name without a comma is returned whole.
  std::string name = entry.name;
  std::size_t comma = name.rfind(',');
  return comma == std::string::npos ? name : name.substr(comma + 1);
}

// Hands out the table itself, not a copy, so row numbers obtained from it are valid indices into
// Command_Line::texts and Command_Line::given.
const std::vector<Option_Entry> &Option_Table() { return Table; }
const std::vector<Method_Defaults> &Method_Defaults_Table() { return Per_Method; }

bool Command_Line::Given(const std::string &option) const {
  const std::size_t row = Row_Of(option);
  // The bound covers two cases: an unknown option, whose row is the table's size, and a
  // Command_Line whose flags have not been filled yet. Both count as not given.
  return row < given.size() && given[row];
}

double Parse_Number(const std::string &option, const std::string &text) {
  // Blanks are removed for the checks, but the messages quote the text as it was typed.
  const std::string s = Trim(text);
  if (s.empty()) throw Usage_Error(option + ": missing number");
  // The syntax test comes before strtod because strtod would also accept "inf", "nan" and "0x10",
  // and would stop quietly at trailing characters. After it, an infinite result can only mean
  // overflow, as with "1e400".
  if (!Is_Decimal(s)) throw Usage_Error(option + ": '" + text + "' is not a decimal number");
  errno = 0;
  const double v = std::strtod(s.c_str(), nullptr);
  // Too small a number rounds to a subnormal or zero like any decimal;
  // too large a one has no finite value.
  if (!std::isfinite(v)) throw Usage_Error(option + ": '" + text + "' is out of range");
  return v;
}

int Parse_Integer(const std::string &option, const std::string &text) {
  const std::string s = Trim(text);
  if (s.empty()) throw Usage_Error(option + ": missing integer");
  // Only a sign and digits are allowed, so "1e3" and "10.0" are refused here even though
  // Parse_Number takes them.
  if (!Is_Integer(s)) throw Usage_Error(option + ": '" + text + "' is not an integer");
  // strtoll reports overflow only through errno and never clears it, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  const long long v = std::strtoll(s.c_str(), nullptr, 10);
  // Two limits are tested: ERANGE for text beyond long long, and the int range for what fits long
  // long but not int, such as 3000000000. Only after both is the cast below sure to keep the
  // value.
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
    throw Usage_Error(option + ": '" + text + "' is out of range");
  return static_cast<int>(v);
}

std::vector<double> Parse_List(const std::string &option, const std::string &text) {
  std::vector<double> values;
  std::size_t start = 0;
  while (true) {
    // Each turn takes the text up to the next comma, or to the end when there is none. After a
    // trailing comma start equals the text's length, which substr allows, and the empty item is
    // refused: "90," fails just as "90,,100" does.
    std::size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos
                                                                      : comma - start);
    // Tested here rather than left to Parse_Number so that the message can quote the whole list.
    // An empty text is one empty item, so a returned list has at least one value.
    if (Trim(item).empty())
      throw Usage_Error(option + ": empty value in '" + text + "'");
    values.push_back(Parse_Number(option, item));
    // The exit sits after the push because the last item has no comma behind it.
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return values;
}

std::vector<double> Per_Asset(const std::string &option, std::vector<double> values, int d) {
  // A single value is repeated before the length is compared with d: 0.2 for three assets becomes
  // 0.2, 0.2, 0.2. With one asset both rules give the same result.
  if (values.size() == 1) return std::vector<double>(static_cast<std::size_t>(d), values[0]);
  if (values.size() == static_cast<std::size_t>(d)) return values;
  throw Usage_Error(option + ": " + std::to_string(values.size()) + " values for " +
                    std::to_string(d) + " assets (give 1 or " + std::to_string(d) + ")");
}

std::vector<double> Expand(const std::vector<double> &input, int d) {
  // For three assets these are 3 and 9; for two, 1 and 4. The product d(d-1) is even, so the
  // division is exact.
  const std::size_t pairs = static_cast<std::size_t>(d) * (d - 1) / 2;
  const std::size_t square = static_cast<std::size_t>(d) * d;
  // Rows and columns of the input as Expand_Correlation is told them: 1 x 1 for a common value,
  // pairs x 1 for a list of pairs, d x d for a full matrix.
  int m = 0, n = 0;
  // Tested first, so for two assets the only pair is taken as the common value, which means the
  // same thing.
  if (input.size() == 1) {
    m = n = 1;
  } else if (input.size() == pairs) {
    m = static_cast<int>(pairs);
    n = 1;
  } else if (input.size() == square) {
    m = n = d;
  } else {
    throw Usage_Error("--corr: " + std::to_string(input.size()) + " values for " +
                      std::to_string(d) + " assets (give 1, " + std::to_string(pairs) +
                      (pairs == 1 ? " pair" : " pairs") + " or " + std::to_string(square) +
                      ")");
  }
  // Stored by rows here, by columns in Scilab: only a symmetric matrix
  // means the same pairs everywhere.
  if (m == d && n == d && d > 1)
    for (std::size_t j = 0; j < static_cast<std::size_t>(d); ++j)
      for (std::size_t k = j + 1; k < static_cast<std::size_t>(d); ++k) {
        // Entry (j, k) above the diagonal against its mirror (k, j) below it. The diagonal is
        // skipped because k starts at j + 1, and the message counts rows and columns from 1.
        const double upper = input[j * d + k], lower = input[k * d + j];
        // The comparison is exact, with no tolerance: both halves must read back as the same
        // double. NaN is unequal to itself, so a pair of NaNs needs its own test to count as
        // symmetric.
        if (upper == lower || (std::isnan(upper) && std::isnan(lower))) continue;
        throw Usage_Error("--corr: the " + std::to_string(d) + " x " + std::to_string(d) +
                          " matrix is not symmetric (row " + std::to_string(j + 1) +
                          ", column " + std::to_string(k + 1) + " is " + Shortest(upper) +
                          ", row " + std::to_string(k + 1) + ", column " +
                          std::to_string(j + 1) + " is " + Shortest(lower) + ")");
      }
  // The result has d*d entries whatever form the input took, and a nonzero status from the library
  // call becomes a usage error.
  std::vector<double> out(square, 0.0);
  if (Expand_Correlation(d, input.data(), m, n, out.data()) != 0)
    throw Usage_Error("--corr: bad correlation format");
  return out;
}

Request Build_Request(const Command_Line &line, const std::string &method) {
  Request r;
  r.method = method;
  // Stays null for a method without an entry, which then takes the table's defaults. The name
  // itself is not checked here.
  const Method_Defaults *own = nullptr;
  for (const Method_Defaults &entry : Per_Method)
    if (method == entry.method) own = &entry;

  // The text in effect for each row: given, the method's own, the table's.
  std::vector<const std::string *> texts(Table.size(), nullptr);
  // Created at full size because texts keeps pointers to its elements; growing it later would move
  // the strings and leave those pointers dangling.
  std::vector<std::string> defaults(Table.size());
  for (std::size_t i = 0; i < Table.size(); ++i) {
    // The bound lets a Command_Line with no flags stand for "nothing given". Where a flag is set,
    // texts must have an element at the same index.
    if (i < line.given.size() && line.given[i]) {
      texts[i] = &line.texts[i];
      continue;
    }
    // Starts from the table's default and lets the method's own replace it. For raq without
    // --cells the table says 100 and the method's entry 200, so 200 is used.
    const char *value = Table[i].fallback;
    if (own != nullptr)
      for (const auto &[option, text] : own->settings)
        if (Long_Name(Table[i]) == option) value = text;
    // A row left without any text keeps a null pointer, which the last pass uses to tell which
    // values to derive.
    if (value != nullptr) {
      defaults[i] = value;
      texts[i] = &defaults[i];
    }
  }

  // First pass: every value is read as it stands. It has to finish before d is taken, because d is
  // the length of the spot list that this pass fills.
  for (std::size_t i = 0; i < Table.size(); ++i) {
    const Option_Entry &entry = Table[i];
    if (entry.shape == Shape::Flag)
      r.*std::get<bool Request::*>(entry.target) = i < line.given.size() && line.given[i];
    else if (texts[i] != nullptr)
      Read(r, entry, *texts[i]);
  }
  // The shapes that depend on d, the number of spots.
  const int d = r.dimension();
  // Second pass: vectors are brought to their final length now that d is known. With three spots,
  // --vol 0.2 becomes three volatilities, while two values raise an error.
  for (std::size_t i = 0; i < Table.size(); ++i) {
    const Option_Entry &entry = Table[i];
    // A vector that nobody supplied, such as the basket, is still empty here and would fail the
    // length check; the pass after this one fills it.
    if (texts[i] == nullptr) continue;
    if (entry.shape == Shape::Per_Asset) {
      auto member = std::get<std::vector<double> Request::*>(entry.target);
      r.*member = Per_Asset(Long_Name(entry), r.*member, d);
    } else if (entry.shape == Shape::Correlation) {
      // The expanded matrix goes to its own member, so correlation_input keeps the one, d(d-1)/2
      // or d*d values as they were entered.
      r.correlation = Expand(r.*std::get<std::vector<double> Request::*>(entry.target), d);
    }
  }
  // Last pass: derived values come after the rest because they are computed from the request,
  // whose dimension must be settled. A text from the command line or from a method's entry
  // prevents the derivation.
  for (std::size_t i = 0; i < Table.size(); ++i)
    if (texts[i] == nullptr && Table[i].derive != nullptr) Table[i].derive(r);
  if (r.greeks_policy) r.greeks = true;
  return r;
}

// Copies the numbers and lends pointers to the strings and vectors, so those members must not be
// reassigned or resized while the records are in use. Records made from one Request keep pointing
// into it even if it is copied. The greeks, interval, thread and output settings have no place
// here and stay in the Request.
Records Make_Records(const Request &r) {
  Records rec;
  rec.method.Number_Repetitions = r.repetitions;
  rec.method.Number_Paths = r.paths;
  rec.method.Generator_Name = r.generator.c_str();
  rec.method.Number_Cells = r.cells;
  rec.method.Number_Batches = r.batches;
  rec.method.Number_Mesh_Points = r.mesh_points;
  rec.method.Basis_Name = r.basis.c_str();
  rec.method.Basis_Dimension = r.basis_dimension;
  rec.method.PayOff_Regressor_Start = r.regressor_start;
  rec.method.Antithetic = r.antithetic;
  rec.method.Tesselation_Directory = r.tesselation_directory.c_str();
  rec.method.Tesselation_Name = r.tesselation_name.c_str();

  // Pointers carry no length, so this count is what gives the arrays their size: d entries each,
  // and d*d for the correlation. Build_Request has already brought them to those lengths.
  rec.model.BS_Dimension = r.dimension();
  rec.model.Spot = r.spot.data();
  rec.model.Rate = r.rate;
  rec.model.Dividend = r.dividend.data();
  rec.model.Volatility = r.volatility.data();
  // This is the expanded matrix, not the values as entered.
  rec.model.Correlation = r.correlation.data();

  rec.option.PayOff = r.payoff.c_str();
  rec.option.Maturity = r.maturity;
  rec.option.Number_Dates = r.dates;
  rec.option.Basket = r.basket.data();
  rec.option.Strike = r.strike.data();
  return rec;
}

Parse_Outcome Parse_Arguments(int argc, const char *const *argv, const Method_List &methods) {
  Parse_Outcome outcome;
  // An alias into the outcome: the parser writes straight into it, so whatever was read is still
  // there when an error is returned.
  Command_Line &line = outcome.line;
  try {
    // Built inside the try because setting up options can throw as well as parsing them.
    CLI::App app{"Prices a Bermudan basket option under a multi-dimensional Black-Scholes model "
                 "by a Monte Carlo method, repeated to show the spread of the estimates.",
                 "vudeviva-price"};
    const std::string defaults = Method_Defaults_Help(methods);
    app.footer(defaults.empty() ? std::string(Footer) : defaults + "\n" + Footer);
    // A later occurrence overrides an earlier one, so scripts can append.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // The method is a free positional text, which lets compare and batch share the place of a
    // method name; the parser does not test it against the list.
    app.add_option("METHOD", line.method, Methods_Help(methods))->required();
    app.add_option("FILE", line.file, "batch: the file of requests, - for standard input");

    // Sized before any option is registered, because CLI11 keeps a reference to each element and
    // writes to it while parsing. Resizing texts between here and the parse would break those
    // references.
    line.texts.assign(Table.size(), "");
    std::vector<CLI::Option *> options;
    for (std::size_t i = 0; i < Table.size(); ++i) {
      const Option_Entry &entry = Table[i];
      CLI::Option *o;
      if (entry.shape == Shape::Flag) {
        // No variable is bound to a flag: its presence is read from the occurrence count after the
        // parse.
        o = app.add_flag(entry.name)->description(Help_Text(entry));
      } else {
        o = app.add_option(entry.name, line.texts[i], Help_Text(entry))->type_name(entry.type);
        // Rejects a wrong choice during the parse. Read makes the same test again for text that
        // arrives by another way, such as a default.
        if (entry.shape == Shape::Choice)
          o->check(CLI::IsMember(std::vector<std::string>(entry.choices.begin(),
                                                          entry.choices.end())));
      }
      // Pushed for every row, flags included, so that options[i] belongs to Table[i] when the
      // counts are read.
      options.push_back(o);
    }

    try {
      app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
      // CLI11 reports a help request by throwing too, with exit code 0, so it has to be told apart
      // from real errors here.
      if (e.get_exit_code() == 0) {  // --help
        outcome.kind = Parse_Outcome::Help;
        outcome.text = app.help();
        return outcome;
      }
      // Thrown from inside the inner handler, so it leaves this try and reaches the outer one,
      // where all usage errors take the same path.
      throw Usage_Error(e.what());
    }
    line.given.resize(Table.size());
    // The count, not the text, decides whether an option was given, so an option set to its
    // default value still overrides the method's own default.
    for (std::size_t i = 0; i < Table.size(); ++i) line.given[i] = options[i]->count() > 0;

    if (line.method != Compare_Command && line.Given("--methods"))
      throw Usage_Error("--methods: only with compare");
    Check_Batch_Line(line);
    // A single method's request is checked here; compare builds one per
    // method before it runs any.
    outcome.request = Build_Request(line, line.method);
    // Set last: the outcome starts as Error and becomes Run only when every check has passed and
    // the request is built.
    outcome.kind = Parse_Outcome::Run;
  } catch (const std::bad_alloc &) {
    // This handler must stand before the one for std::exception, from which bad_alloc derives;
    // otherwise running out of memory would be reported as a bad command line.
    throw;
  } catch (const std::exception &e) {
    outcome.kind = Parse_Outcome::Error;
    outcome.text = One_Line(e.what());
  } catch (...) {
    outcome.kind = Parse_Outcome::Error;
    outcome.text = "unexpected failure while reading the options";
  }
  return outcome;
}

}  // namespace vudeviva::cli
