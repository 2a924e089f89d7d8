#include "options.hpp"

#include "paths.hpp"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace vudeviva::cli {

namespace {

std::string Trim(const std::string &s) {
  const char *blanks = " \t";
  std::size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

// Texts of the options as given; numbers are converted afterwards so that
// every bad value gets the same kind of message.
struct Texts {
  std::string spot = "100,100", rate = "0.05", dividend = "0.10", vol = "0.20", corr = "0";
  std::string payoff = "CallMax", strike = "100", basket, maturity = "3", dates = "10";
  std::string reps = "10", paths = "50000", generator = "MRGK5", basis, basis_dim = "10";
  std::string regressor_start = "0", antithetic = "0";
  std::string cells = "100", batches = "10", mesh_points = "100";
  std::string tess_dir = Default_Tesselation_Directory(), tess_name = "default";
  std::string format = "text";
};

const char *Footer =
    "Vectors (--spot, --dividend, --vol, --strike, --basket) are comma-separated;\n"
    "one value applies to every asset, and the number of spots sets the dimension d.\n"
    "--corr takes one value for every pair, the d(d-1)/2 pairs (0,1),(0,2),...,(d-2,d-1),\n"
    "or the d*d matrix row by row (only its upper triangle is read).\n"
    "\n"
    "Exit status: 0 the pricing ran and its message holds no error; 1 the pricing ran\n"
    "but its message holds an \"#Error\" (the results are still printed); 2 bad command\n"
    "line (unknown option or method, unparsable number, vector of the wrong length).\n"
    "\n"
    "Example: vudeviva-price loscb --spot 100,100 --payoff CallMax --reps 5 --format json";

Request Build(const Texts &t, const std::string &method, bool basis_given, bool basket_given) {
  Request r;
  r.method = method;
  r.spot = Parse_List("--spot", t.spot);
  const int d = r.dimension();
  r.rate = Parse_Number("--rate", t.rate);
  r.dividend = Per_Asset("--dividend", Parse_List("--dividend", t.dividend), d);
  r.volatility = Per_Asset("--vol", Parse_List("--vol", t.vol), d);
  r.correlation_input = Parse_List("--corr", t.corr);
  r.correlation = Expand(r.correlation_input, d);

  r.payoff = t.payoff;
  r.strike = Per_Asset("--strike", Parse_List("--strike", t.strike), d);
  r.basket = basket_given ? Per_Asset("--basket", Parse_List("--basket", t.basket), d)
                          : std::vector<double>(static_cast<std::size_t>(d), 1.0 / d);
  r.maturity = Parse_Number("--maturity", t.maturity);
  r.dates = Parse_Integer("--dates", t.dates);

  r.repetitions = Parse_Integer("--reps", t.reps);
  r.paths = Parse_Integer("--paths", t.paths);
  r.generator = t.generator;
  // The regressions work on the d coordinates of the state: by default the
  // canonical basis of that dimension (CanD2 for the two-asset example).
  r.basis = basis_given ? t.basis : "CanD" + std::to_string(d <= 10 ? d : 10);
  r.basis_dimension = Parse_Integer("--basis-dim", t.basis_dim);
  r.regressor_start = Parse_Integer("--regressor-start", t.regressor_start);
  r.antithetic = Parse_Integer("--antithetic", t.antithetic);
  r.cells = Parse_Integer("--cells", t.cells);
  r.batches = Parse_Integer("--batches", t.batches);
  r.mesh_points = Parse_Integer("--mesh-points", t.mesh_points);
  r.tesselation_directory = t.tess_dir;
  r.tesselation_name = t.tess_name;
  r.format = t.format == "json" ? Output_Format::Json : Output_Format::Text;
  return r;
}

std::string One_Line(std::string s) {
  for (char &c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

}  // namespace

double Parse_Number(const std::string &option, const std::string &text) {
  const std::string s = Trim(text);
  if (s.empty()) throw Usage_Error(option + ": missing number");
  const char *begin = s.c_str();
  char *end = nullptr;
  errno = 0;
  // Out-of-range values become inf or a denormal: the library judges them.
  double v = std::strtod(begin, &end);
  if (end == begin || *end != '\0')
    throw Usage_Error(option + ": '" + text + "' is not a number");
  return v;
}

int Parse_Integer(const std::string &option, const std::string &text) {
  const std::string s = Trim(text);
  if (s.empty()) throw Usage_Error(option + ": missing integer");
  const char *begin = s.c_str();
  char *end = nullptr;
  errno = 0;
  long long v = std::strtoll(begin, &end, 10);
  if (end == begin || *end != '\0')
    throw Usage_Error(option + ": '" + text + "' is not an integer");
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
    throw Usage_Error(option + ": '" + text + "' is out of range");
  return static_cast<int>(v);
}

std::vector<double> Parse_List(const std::string &option, const std::string &text) {
  std::vector<double> values;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos
                                                                      : comma - start);
    if (Trim(item).empty())
      throw Usage_Error(option + ": empty value in '" + text + "'");
    values.push_back(Parse_Number(option, item));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return values;
}

std::vector<double> Per_Asset(const std::string &option, std::vector<double> values, int d) {
  if (values.size() == 1) return std::vector<double>(static_cast<std::size_t>(d), values[0]);
  if (values.size() == static_cast<std::size_t>(d)) return values;
  throw Usage_Error(option + ": " + std::to_string(values.size()) + " values for " +
                    std::to_string(d) + " assets (give 1 or " + std::to_string(d) + ")");
}

std::vector<double> Expand(const std::vector<double> &input, int d) {
  const std::size_t pairs = static_cast<std::size_t>(d) * (d - 1) / 2;
  const std::size_t square = static_cast<std::size_t>(d) * d;
  int m = 0, n = 0;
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
  std::vector<double> out(square, 0.0);
  if (Expand_Correlation(d, input.data(), m, n, out.data()) != 0)
    throw Usage_Error("--corr: bad correlation format");
  return out;
}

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

  rec.model.BS_Dimension = r.dimension();
  rec.model.Spot = r.spot.data();
  rec.model.Rate = r.rate;
  rec.model.Dividend = r.dividend.data();
  rec.model.Volatility = r.volatility.data();
  rec.model.Correlation = r.correlation.data();

  rec.option.PayOff = r.payoff.c_str();
  rec.option.Maturity = r.maturity;
  rec.option.Number_Dates = r.dates;
  rec.option.Basket = r.basket.data();
  rec.option.Strike = r.strike.data();
  return rec;
}

Parse_Outcome Parse_Arguments(int argc, const char *const *argv) {
  Parse_Outcome outcome;
  try {
    Texts t;
    std::string method;
    bool quiet = false;
    CLI::App app{"Prices a Bermudan basket option under a multi-dimensional Black-Scholes model "
                 "by a Monte Carlo method, repeated to show the spread of the estimates.",
                 "vudeviva-price"};
    app.footer(Footer);
    // A later occurrence overrides an earlier one, so scripts can append.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("METHOD", method,
                   "Pricing method: bama, brgl, loscb, loscbn, loscbh, raq, tsrob or qopt")
        ->required();
    auto option = [&app](const char *name, std::string &text, const char *type,
                         const char *help) {
      return app.add_option(name, text, help)->type_name(type);
    };
    option("--spot", t.spot, "LIST", "Spot prices; their number is d [100,100]");
    option("--rate", t.rate, "NUM", "Riskless rate, continuously compounded [0.05]");
    option("--dividend", t.dividend, "LIST", "Dividend yields [0.10]");
    option("--vol", t.vol, "LIST", "Volatilities [0.20]");
    option("--corr", t.corr, "LIST", "Correlations: 1, d(d-1)/2 or d*d values [0]");
    option("--payoff", t.payoff, "TEXT",
           "Payoff name (CallBasket, PutBasket, CallMax, PutMin, CallGeom, PutGeom, "
           "BestOfCall, MinOfPut) or formula [CallMax]");
    option("--strike", t.strike, "LIST", "Strike, or one per asset [100]");
    CLI::Option *basket = option("--basket", t.basket, "LIST", "Basket weights [1/d each]");
    option("--maturity", t.maturity, "NUM", "Maturity, the last exercise date [3]");
    option("--dates", t.dates, "INT", "Exercise dates including today and maturity [10]");
    option("--reps", t.reps, "INT", "Repetitions of the pricing [10]");
    option("--paths", t.paths, "INT", "Simulated paths per repetition [50000]");
    option("--generator", t.generator, "NAME",
           "Generator: KNUTH, MRGK3, MRGK5, SHUFL, LECUYER, TAUS [MRGK5]");
    CLI::Option *basis = option("--basis", t.basis, "NAME",
                                "Regression basis HerD1..HerD10, CanD1..CanD10 [CanD<d>]");
    option("--basis-dim", t.basis_dim, "INT", "Number of basis functions [10]");
    option("--regressor-start", t.regressor_start, "INT",
           "First date whose regression uses the payoff as a regressor [0]");
    option("--antithetic", t.antithetic, "INT", "0: plain Brownian bridge, else antithetic [0]");
    option("--cells", t.cells, "INT", "Cells or quantization points per date [100]");
    option("--batches", t.batches, "INT", "Batches of the cell bounds [10]");
    option("--mesh-points", t.mesh_points, "INT", "Mesh points per date [100]");
    const std::string tess_help =
        "Tesselation directory, a prefix [the shipped grids, " + t.tess_dir + "]";
    option("--tess-dir", t.tess_dir, "PATH", tess_help.c_str());
    option("--tess-name", t.tess_name, "NAME",
           "Tesselation file; a name starting with d reads the default file [default]");
    option("--format", t.format, "FORMAT", "Output: text or json [text]")
        ->check(CLI::IsMember({"text", "json"}));
    app.add_flag("-q,--quiet", quiet, "No progress text on stderr");

    try {
      app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
      if (e.get_exit_code() == 0) {  // --help
        outcome.kind = Parse_Outcome::Help;
        outcome.text = app.help();
        return outcome;
      }
      throw Usage_Error(e.what());
    }
    outcome.request = Build(t, method, basis->count() > 0, basket->count() > 0);
    outcome.request.quiet = quiet;
    outcome.kind = Parse_Outcome::Run;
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
