// Command-line options of vudeviva-price and the records they fill. Every
// option's name, type, default, help text and place in the JSON inputs comes
// from one table (Option_Table); a method whose defaults differ has one entry
// in Method_Defaults_Table.
#ifndef VUDEVIVA_CLI_OPTIONS_HPP
#define VUDEVIVA_CLI_OPTIONS_HPP

#include <climits>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "vudeviva.h"

namespace vudeviva::cli {

// A bad option, number or vector shape: reported on one line, exit status 2.
struct Usage_Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Output_Format { Text, Json, Csv };

// The methods the tool offers, in the order of the library's method table.
using Method_List = std::vector<const PricingMethod *>;

// The method name that prices with several methods instead of one.
inline constexpr const char *Compare_Command = "compare";
// The method name that prices the requests of a file, one per line.
inline constexpr const char *Batch_Command = "batch";

// Everything one pricing needs, with the storage the records point into.
// The values come from Option_Table; nothing here is a default.
struct Request {
  std::string method;

  // Model; the dimension d is the number of spots.
  std::vector<double> spot;
  double rate = 0;
  std::vector<double> dividend;           // d values
  std::vector<double> volatility;         // d values
  std::vector<double> correlation_input;  // as given: 1, d(d-1)/2 or d*d values
  std::vector<double> correlation;        // expanded, d*d

  // Option.
  std::string payoff;
  double maturity = 0;
  int dates = 0;
  std::vector<double> basket;  // d values
  std::vector<double> strike;  // d values (one strike is repeated)

  // Method.
  int repetitions = 0;
  int paths = 0;
  std::string generator;
  std::string basis;
  int basis_dimension = 0;
  int regressor_start = 0;
  int antithetic = 0;
  int cells = 0;
  int batches = 0;
  int mesh_points = 0;
  std::string tesselation_directory;
  std::string tesselation_name;

  // Sensitivities: central differences of repricings on the same draws.
  bool greeks = false;
  double bump_spot = 0;  // relative
  double bump_vol = 0;   // absolute
  double bump_rate = 0;  // absolute
  // Or valued under the pricing's exercise policy on fresh paths, every
  // bumped state on the same ones (implies greeks).
  bool greeks_policy = false;
  int greeks_paths = 0;

  // The command.
  int threads = 0;      // 0: the library's default
  int jobs = 0;         // worker processes of a batch or of the greeks; 0: every core
  std::string methods;  // compare: the methods to run, as given
  Output_Format format = Output_Format::Text;
  bool quiet = false;

  // The price interval of the policy of the last repetition.
  bool interval = false;
  int lower_paths = 0;  // fresh paths of the lower bound
  int outer = 0;        // outer paths of the upper bound
  int inner = 0;        // inner paths of each continuation value

  int dimension() const { return static_cast<int>(spot.size()); }
};

// ---------------------------------------------------------------------------
// The option table.

// How the text of an option becomes its value.
enum class Shape {
  Scalar,       // one number, integer or text
  List,         // comma-separated numbers
  Per_Asset,    // a list of 1 or d numbers, stored as d
  Correlation,  // a list of 1, d(d-1)/2 or d*d numbers, expanded to d*d
  Choice,       // one of the texts in `choices`
  Flag,         // present or not
};

using Target = std::variant<double Request::*, int Request::*, std::vector<double> Request::*,
                            std::string Request::*, Output_Format Request::*, bool Request::*>;

struct Option_Entry {
  const char *name;      // "--spot", or "-q,--quiet" for a flag with a short form
  const char *type;      // as the help shows it: LIST, NUM, INT, NAME, ...
  const char *fallback;  // the default as text; nullptr when `derive` supplies it
  const char *shown = nullptr;  // the default as the help shows it (nullptr: fallback)
  const char *help;
  Target target;
  Shape shape = Shape::Scalar;
  const char *section = nullptr;  // "model", "option" or "method" in the JSON inputs
  const char *key = nullptr;      // its key there
  int minimum = INT_MIN;          // integers: the smallest value that is not a bad command line
  void (*derive)(Request &) = nullptr;  // sets the value from the rest of the request
  std::vector<const char *> choices = {};
};

const std::vector<Option_Entry> &Option_Table();

// The long name of a row ("--quiet" of "-q,--quiet").
std::string Long_Name(const Option_Entry &entry);

// A method whose defaults differ from the table's: the options it sets, as
// if given before the command line's own.
struct Method_Defaults {
  const char *method;
  std::vector<std::pair<const char *, const char *>> settings;  // option name, text
};

const std::vector<Method_Defaults> &Method_Defaults_Table();

// ---------------------------------------------------------------------------
// Parsing.

// The command line as given: the method (or "compare") and the text of each
// option of the table that it names, the last occurrence winning.
struct Command_Line {
  std::string method;
  std::string file;                // batch: the requests, "-" for standard input
  std::vector<std::string> texts;  // one per row of Option_Table
  std::vector<bool> given;

  // Was the option ("--paths") on the command line?
  bool Given(const std::string &option) const;
};

// The request of `method` from the command line: the option's text when
// given, else the method's own default, else the table's. Throws Usage_Error.
Request Build_Request(const Command_Line &line, const std::string &method);

// The three records of a request; they point into the Request, which must
// outlive them.
struct Records {
  MethodParameters method{};
  BlackScholesParameters model{};
  OptionParameters option{};
};
Records Make_Records(const Request &request);

struct Parse_Outcome {
  enum Kind { Run, Help, Error } kind = Error;
  Command_Line line;
  Request request;   // the request of line.method when it is one method
  std::string text;  // the help text, or the one-line error
};

// Parses argv (argv[0] the program name); `methods` is what the help lists.
// A bad command line is an Error outcome; only std::bad_alloc escapes.
Parse_Outcome Parse_Arguments(int argc, const char *const *argv, const Method_List &methods);

// Number parsing: the whole text (blanks around allowed) must be a finite
// decimal number. Throw Usage_Error naming the option and the text.
double Parse_Number(const std::string &option, const std::string &text);
int Parse_Integer(const std::string &option, const std::string &text);
// Comma-separated numbers, at least one.
std::vector<double> Parse_List(const std::string &option, const std::string &text);
// One value repeated to d entries, or exactly d values.
std::vector<double> Per_Asset(const std::string &option, std::vector<double> values, int d);
// One value, the d(d-1)/2 pairs (0,1),(0,2),...,(d-2,d-1), or the d*d matrix
// row-major (only its upper triangle is read): the expanded d*d array.
std::vector<double> Expand(const std::vector<double> &input, int d);

}  // namespace vudeviva::cli

#endif
