// Command-line options of vudeviva-price and the records they fill.
#ifndef VUDEVIVA_CLI_OPTIONS_HPP
#define VUDEVIVA_CLI_OPTIONS_HPP

#include <stdexcept>
#include <string>
#include <vector>

#include "vudeviva.h"

namespace vudeviva::cli {

// A bad option, number or vector shape: reported on one line, exit status 2.
struct Usage_Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Output_Format { Text, Json };

// Everything one pricing needs, with the storage the records point into.
struct Request {
  std::string method;

  // Model; the dimension d is the number of spots.
  std::vector<double> spot{100, 100};
  double rate = 0.05;
  std::vector<double> dividend;           // d values
  std::vector<double> volatility;         // d values
  std::vector<double> correlation_input;  // as given: 1, d(d-1)/2 or d*d values
  std::vector<double> correlation;        // expanded, d*d

  // Option.
  std::string payoff = "CallMax";
  double maturity = 3;
  int dates = 10;
  std::vector<double> basket;  // d values
  std::vector<double> strike;  // d values (one strike is repeated)

  // Method.
  int repetitions = 10;
  int paths = 50000;
  std::string generator = "MRGK5";
  std::string basis;  // CanD<d> unless given
  int basis_dimension = 10;
  int regressor_start = 0;
  int antithetic = 0;
  int cells = 100;
  int batches = 10;
  int mesh_points = 100;
  std::string tesselation_directory;  // the shipped grids unless given
  std::string tesselation_name = "default";

  Output_Format format = Output_Format::Text;
  bool quiet = false;

  int dimension() const { return static_cast<int>(spot.size()); }
};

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
  Request request;
  std::string text;  // the help text, or the one-line error
};

// Parses argv (argv[0] the program name). Never throws.
Parse_Outcome Parse_Arguments(int argc, const char *const *argv);

// Number parsing: the whole text (blanks around allowed) must be the number.
// Throw Usage_Error naming the option.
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
