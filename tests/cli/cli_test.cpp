// vudeviva-price: options to records, shape and number errors, and the
// text and JSON reports of a run with a stand-in method.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "command.hpp"
#include "base/message.hpp"
#include "options.hpp"
#include "report.hpp"
#include "vudeviva.h"

namespace {

using vudeviva::cli::Parse_Outcome;
using vudeviva::cli::Request;

// Stops after the parsing, so nothing is priced. The list of methods is empty and "loscb" still
// parses: looking the name up is left to the command.
Parse_Outcome Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "vudeviva-price");
  std::vector<const char *> argv;
  for (const std::string &a : args) argv.push_back(a.c_str());
  return vudeviva::cli::Parse_Arguments(static_cast<int>(argv.size()), argv.data(), {});
}

// Copies n entries out of a record's bare pointer, so that they compare as a vector; n must not be
// more than the record holds.
std::vector<double> Vec(const double *p, int n) { return std::vector<double>(p, p + n); }

// Fixes the defaults by giving only a method. Two assets follow from the default spots, and the
// basket, the strikes and the correlation are filled to that size.
TEST(CliOptions, DefaultsAreTheBuiltInExample) {
  Parse_Outcome p = Parse({"loscb"});
  ASSERT_EQ(p.kind, Parse_Outcome::Run) << p.text;
  const Request &q = p.request;
  vudeviva::cli::Records r = vudeviva::cli::Make_Records(q);
  EXPECT_EQ(q.method, "loscb");
  EXPECT_EQ(r.model.BS_Dimension, 2);
  EXPECT_EQ(Vec(r.model.Spot, 2), (std::vector<double>{100, 100}));
  EXPECT_EQ(r.model.Rate, 0.05);
  EXPECT_EQ(Vec(r.model.Dividend, 2), (std::vector<double>{0.10, 0.10}));
  EXPECT_EQ(Vec(r.model.Volatility, 2), (std::vector<double>{0.20, 0.20}));
  EXPECT_EQ(Vec(r.model.Correlation, 4), (std::vector<double>{1, 0, 0, 1}));
  EXPECT_STREQ(r.option.PayOff, "CallMax");
  EXPECT_EQ(r.option.Maturity, 3.0);
  EXPECT_EQ(r.option.Number_Dates, 10);
  EXPECT_EQ(Vec(r.option.Basket, 2), (std::vector<double>{0.5, 0.5}));
  EXPECT_EQ(Vec(r.option.Strike, 2), (std::vector<double>{100, 100}));
  EXPECT_EQ(r.method.Number_Repetitions, 10);
  EXPECT_EQ(r.method.Number_Paths, 50000);
  EXPECT_STREQ(r.method.Generator_Name, "MRGK5");
  EXPECT_STREQ(r.method.Basis_Name, "CanD2");
  EXPECT_EQ(r.method.Basis_Dimension, 10);
  EXPECT_EQ(r.method.PayOff_Regressor_Start, 0);
  EXPECT_EQ(r.method.Antithetic, 0);
  // The shipped grids, wherever the tool runs from.
  const std::string tess = r.method.Tesselation_Directory;
  // The front of the path depends on where the tool is installed, so only its ending and its
  // leading slash, which makes it absolute, are checked.
  EXPECT_EQ(tess.substr(tess.size() - std::strlen("data/tesselations/")), "data/tesselations/");
  EXPECT_EQ(tess[0], '/');
  EXPECT_STREQ(r.method.Tesselation_Name, "default");
  EXPECT_FALSE(q.quiet);
  EXPECT_EQ(q.format, vudeviva::cli::Output_Format::Text);
  EXPECT_EQ(q.methods, "");
}

// Gives each option a value unlike its default, so a field left unset or filled from the wrong
// option shows. It also covers a blank after a comma and the form with an equals sign, which suits
// a negative number.
TEST(CliOptions, EveryOptionReachesItsField) {
  Parse_Outcome p = Parse({"tsrob", "--spot", "90, 100,110", "--rate=-0.01", "--dividend",
                           "0,0.02,0.04", "--vol", "0.3", "--corr", "0.1,0.2,0.3", "--payoff",
                           "K=100@max(s1-K;0)", "--strike", "95,100,105", "--basket",
                           "0.2,0.3,0.5", "--maturity", "1.5", "--dates", "5", "--reps", "3",
                           "--paths", "1000", "--generator", "TAUS", "--basis", "HerD3",
                           "--basis-dim", "7", "--regressor-start", "2", "--antithetic", "1",
                           "--cells", "50", "--batches", "4", "--mesh-points", "60",
                           "--tess-dir", "/tmp/", "--tess-name", "d", "--format", "json", "-q"});
  ASSERT_EQ(p.kind, Parse_Outcome::Run) << p.text;
  vudeviva::cli::Records r = vudeviva::cli::Make_Records(p.request);
  EXPECT_EQ(r.model.BS_Dimension, 3);
  EXPECT_EQ(Vec(r.model.Spot, 3), (std::vector<double>{90, 100, 110}));
  EXPECT_EQ(r.model.Rate, -0.01);
  EXPECT_EQ(Vec(r.model.Dividend, 3), (std::vector<double>{0, 0.02, 0.04}));
  // The single volatility is repeated for the three assets.
  EXPECT_EQ(Vec(r.model.Volatility, 3), (std::vector<double>{0.3, 0.3, 0.3}));
  // The three correlations are read as the pairs above the diagonal, row by row: 0.1 for assets 1
  // and 2, 0.2 for 1 and 3, 0.3 for 2 and 3. Entry (i, j) lies at i * 3 + j.
  EXPECT_EQ(r.model.Correlation[0 * 3 + 1], 0.1);
  EXPECT_EQ(r.model.Correlation[0 * 3 + 2], 0.2);
  EXPECT_EQ(r.model.Correlation[1 * 3 + 2], 0.3);
  EXPECT_EQ(r.model.Correlation[1 * 3 + 1], 1.0);
  EXPECT_STREQ(r.option.PayOff, "K=100@max(s1-K;0)");
  EXPECT_EQ(Vec(r.option.Strike, 3), (std::vector<double>{95, 100, 105}));
  EXPECT_EQ(Vec(r.option.Basket, 3), (std::vector<double>{0.2, 0.3, 0.5}));
  EXPECT_EQ(r.option.Maturity, 1.5);
  EXPECT_EQ(r.option.Number_Dates, 5);
  EXPECT_EQ(r.method.Number_Repetitions, 3);
  EXPECT_EQ(r.method.Number_Paths, 1000);
  EXPECT_STREQ(r.method.Generator_Name, "TAUS");
  EXPECT_STREQ(r.method.Basis_Name, "HerD3");
  EXPECT_EQ(r.method.Basis_Dimension, 7);
  EXPECT_EQ(r.method.PayOff_Regressor_Start, 2);
  EXPECT_EQ(r.method.Antithetic, 1);
  EXPECT_EQ(r.method.Number_Cells, 50);
  EXPECT_EQ(r.method.Number_Batches, 4);
  EXPECT_EQ(r.method.Number_Mesh_Points, 60);
  EXPECT_STREQ(r.method.Tesselation_Directory, "/tmp/");
  EXPECT_STREQ(r.method.Tesselation_Name, "d");
  EXPECT_TRUE(p.request.quiet);
  EXPECT_EQ(p.request.format, vudeviva::cli::Output_Format::Json);
}

// The option between the two rates must not be lost when the second one replaces the first.
TEST(CliOptions, LaterOccurrenceWins) {
  Parse_Outcome p = Parse({"loscb", "--rate", "1", "--reps", "4", "--rate", "2"});
  ASSERT_EQ(p.kind, Parse_Outcome::Run) << p.text;
  EXPECT_EQ(p.request.rate, 2.0);
  EXPECT_EQ(p.request.repetitions, 4);
}

// The number of spots is the number of assets. Four of them give the basis CanD4, weights of 1 / 4
// and a 4 x 4 correlation matrix.
TEST(CliOptions, DimensionSetsTheDefaultsThatDependOnIt) {
  Parse_Outcome p = Parse({"loscb", "--spot", "80,90,100,110"});
  ASSERT_EQ(p.kind, Parse_Outcome::Run) << p.text;
  EXPECT_EQ(p.request.basis, "CanD4");
  EXPECT_EQ(p.request.basket, (std::vector<double>(4, 0.25)));
  // A single strike is repeated so payoffs that read d strikes stay inside.
  EXPECT_EQ(p.request.strike, (std::vector<double>(4, 100.0)));
  EXPECT_EQ(p.request.correlation.size(), 16u);
  // The basis follows downwards too, below the two assets of the default.
  EXPECT_EQ(Parse({"loscb", "--spot", "100"}).request.basis, "CanD1");
}

// For three assets the number of values tells the form: one for every pair, three for the pairs
// above the diagonal, nine for the full matrix.
TEST(CliOptions, CorrelationShapes) {
  struct Case {
    const char *corr;
    double c01, c02, c12;
  } cases[] = {
      {"0.3", 0.3, 0.3, 0.3},
      {"0.1,0.2,0.3", 0.1, 0.2, 0.3},
      // A full symmetric matrix; its diagonal is not read.
      {"1,0.1,0.2, 0.1,7,0.3, 0.2,0.3,1", 0.1, 0.2, 0.3},
  };
  for (const Case &c : cases) {
    Parse_Outcome p = Parse({"loscb", "--spot", "1,2,3", "--corr", c.corr});
    ASSERT_EQ(p.kind, Parse_Outcome::Run) << c.corr << ": " << p.text;
    // In the 3 x 3 matrix stored by rows, entries 1, 2 and 5 are the pairs, and 0, 4 and 8 the
    // diagonal. A sum of 3 shows that the 7 given on the diagonal in the last case was replaced by
    // 1.
    const std::vector<double> &e = p.request.correlation;
    EXPECT_EQ(e[1], c.c01) << c.corr;
    EXPECT_EQ(e[2], c.c02) << c.corr;
    EXPECT_EQ(e[5], c.c12) << c.corr;
    EXPECT_EQ(e[0] + e[4] + e[8], 3.0) << c.corr;
  }
  // One asset has no pairs, so the 0.5 has no place to go and the matrix is just its diagonal.
  Parse_Outcome one = Parse({"loscb", "--spot", "100", "--corr", "0.5"});
  ASSERT_EQ(one.kind, Parse_Outcome::Run) << one.text;
  EXPECT_EQ(one.request.correlation, (std::vector<double>{1.0}));
}

// Each error names its option and, where there is one, the text it could not take. An empty
// message_part marks a command line that must be accepted.
TEST(CliOptions, BadCommandLinesGiveOneLineErrors) {
  struct Case {
    std::vector<std::string> args;
    const char *message_part;
  } cases[] = {
      {{}, "METHOD is required"},
      {{"loscb", "--bogus", "3"}, "--bogus"},
      {{"loscb", "extra"}, "extra"},
      {{"loscb", "--spot", "100,abc"}, "--spot: 'abc' is not a decimal number"},
      {{"loscb", "--spot", ""}, "--spot: empty value"},
      {{"loscb", "--spot", "100,,100"}, "--spot: empty value"},
      {{"loscb", "--rate", "5%"}, "--rate: '5%' is not a decimal number"},
      {{"loscb", "--vol", "0.2,0.3,0.4"}, "--vol: 3 values for 2 assets"},
      {{"loscb", "--dividend", "0,0"}, ""},  // two values for two assets: fine
      {{"loscb", "--strike", "1,2,3"}, "--strike: 3 values for 2 assets"},
      {{"loscb", "--basket", "1,2,3"}, "--basket: 3 values for 2 assets"},
      {{"loscb", "--spot", "1,2,3", "--corr", "0.1,0.2"}, "--corr: 2 values for 3 assets"},
      // Read by rows here and by columns in Scilab: only a symmetric matrix
      // means the same pairs in both.
      {{"loscb", "--spot", "1,2,3", "--corr", "1,0.1,0.2, 0.9,1,0.3, 0.8,0.7,1"},
       "--corr: the 3 x 3 matrix is not symmetric (row 1, column 2 is 0.1, row 2, column 1 is "
       "0.9)"},
      {{"loscb", "--spot", "1,2", "--corr", "1,0.3,0.30000000000000004,1"},
       "--corr: the 2 x 2 matrix is not symmetric (row 1, column 2 is 0.3, row 2, column 1 is "
       "0.30000000000000004)"},
      {{"loscb", "--reps", "1.5"}, "--reps: '1.5' is not an integer"},
      {{"loscb", "--paths", "99999999999"}, "--paths: '99999999999' is out of range"},
      {{"loscb", "--dates", ""}, "--dates: missing integer"},
      {{"loscb", "--maturity"}, "--maturity"},
      {{"loscb", "--format", "xml"}, "--format"},
  };
  for (const Case &c : cases) {
    Parse_Outcome p = Parse(c.args);
    std::string joined;
    // Only a label, to tell in a failure which command line it was.
    for (const std::string &a : c.args) joined += a + " ";
    if (std::strlen(c.message_part) == 0) {
      EXPECT_EQ(p.kind, Parse_Outcome::Run) << joined << p.text;
      continue;
    }
    // An assertion, because p.text holds the error message only when the parse ended in an error.
    ASSERT_EQ(p.kind, Parse_Outcome::Error) << joined;
    EXPECT_NE(p.text.find(c.message_part), std::string::npos) << joined << "-> " << p.text;
    // The caller prints the message as one line, so the text itself must not hold a line break.
    EXPECT_EQ(p.text.find('\n'), std::string::npos) << joined;
  }
}

// Finite values the library judges for itself are passed through unchanged.
TEST(CliOptions, OutOfDomainValuesPassThrough) {
  // The parser checks the form of a number and the shape of a list, not the meaning: a negative
  // volatility, a correlation of 7 and no cells at all arrive as they were typed.
  Parse_Outcome p = Parse({"loscb", "--rate", "-3", "--vol", "1e300,-0.2", "--maturity", "-1",
                           "--spot", "0,+1.5E-3", "--paths", "-5", "--dates", "1", "--cells",
                           "0", "--basis-dim", "-2", "--corr", "7"});
  ASSERT_EQ(p.kind, Parse_Outcome::Run) << p.text;
  EXPECT_EQ(p.request.rate, -3);
  EXPECT_EQ(p.request.volatility, (std::vector<double>{1e300, -0.2}));
  EXPECT_EQ(p.request.maturity, -1);
  EXPECT_EQ(p.request.spot, (std::vector<double>{0, 1.5e-3}));
  EXPECT_EQ(p.request.paths, -5);
  EXPECT_EQ(p.request.dates, 1);
  EXPECT_EQ(p.request.cells, 0);
  EXPECT_EQ(p.request.basis_dimension, -2);
  // The single correlation fills the pairs even outside [-1, 1]; entry 1 is the pair of the two
  // assets.
  EXPECT_EQ(p.request.correlation[1], 7);
  // Decimals too small for a double round like any other.
  EXPECT_EQ(Parse({"loscb", "--rate", "1e-400"}).request.rate, 0.0);
}

TEST(CliReport, SummaryStatistics) {
  // The squared distances from the mean 2.5 add up to 2.25 + 0.25 + 0.25 + 2.25 = 5. Divided by n
  // - 1 = 3 this gives the variance, and the standard error is its root over sqrt(4) = 2.
  const double v[] = {1, 2, 3, 4};
  vudeviva::cli::Statistics s = vudeviva::cli::Summarise(v, 4);
  EXPECT_EQ(s.count, 4);
  EXPECT_DOUBLE_EQ(s.mean, 2.5);
  EXPECT_DOUBLE_EQ(s.standard_deviation, std::sqrt(5.0 / 3.0));
  EXPECT_DOUBLE_EQ(s.standard_error, std::sqrt(5.0 / 3.0) / 2);
  // The interval is the mean plus and minus 1.96 standard errors, about 1.235 to 3.765 here.
  EXPECT_DOUBLE_EQ(s.low, 2.5 - 1.96 * s.standard_error);
  EXPECT_DOUBLE_EQ(s.high, 2.5 + 1.96 * s.standard_error);

  // One value has a mean but no spread: n - 1 is 0, so the deviation and the bounds are NaN and
  // not 0.
  s = vudeviva::cli::Summarise(v, 1);
  EXPECT_EQ(s.mean, 1.0);
  EXPECT_TRUE(std::isnan(s.standard_deviation));
  EXPECT_TRUE(std::isnan(s.low));
  // With a count of zero there is nothing to read, so a null array is fine, and even the mean is
  // NaN.
  s = vudeviva::cli::Summarise(nullptr, 0);
  EXPECT_EQ(s.count, 0);
  EXPECT_TRUE(std::isnan(s.mean));
}

// ---------------------------------------------------------------------------
// Whole command, with stand-in methods in place of the library's.

struct Seen {
  // Filled by Stand_In and set back by Command before each run, so calls counts the repetitions of
  // the last run only.
  int calls = 0;
  int d = 0;
  double last_strike = 0;
  double last_basket = 0;
  // A string of its own, not the pointer from the record, so that it can be read after the run has
  // ended.
  std::string basis;
} seen;

// Reads every per-asset vector up to entry d-1 (ASan catches a short one)
// and prices from the random stream like a real method.
void Stand_In(double *BPrice, double *FPrice, char *Error, int, const MethodParameters *m,
              const BlackScholesParameters *b, const OptionParameters *o) {
  vudeviva::Clear(Error);
  ++seen.calls;
  const int d = b->BS_Dimension;
  seen.d = d;
  // The last entry of each vector is the one a list left too short would lack, so the tests look
  // at that one.
  seen.last_strike = o->Strike[d - 1];
  seen.last_basket = o->Basket[d - 1];
  seen.basis = m->Basis_Name;
  double sum = 0;
  // The index k * d + k walks down the diagonal of the correlation matrix and ends at its very
  // last entry.
  for (int k = 0; k < d; ++k)
    sum += b->Spot[k] + b->Dividend[k] + b->Volatility[k] + b->Correlation[k * d + k];
  // Draws one number per path, so FPrice changes from one repetition to the next while BPrice is
  // the same each time. The tests use both: a mean over differing values, and a deviation of
  // exactly 0.
  double noise = 0;
  for (int i = 0; i < m->Number_Paths; ++i) noise += Gauss();
  // Either pointer may be null, for a price that is not wanted, and must then be left alone.
  if (FPrice) *FPrice = sum + noise / m->Number_Paths;
  if (BPrice) *BPrice = sum;
  vudeviva::Append(Error, "#All right.");
}

void Failing(double *, double *FPrice, char *Error, int, const MethodParameters *,
             const BlackScholesParameters *, const OptionParameters *) {
  // Gives a price of 0, which is finite, so the run can count as failed only because of the
  // message.
  vudeviva::Clear(Error);
  if (FPrice) *FPrice = 0;
  vudeviva::Append(Error, "#Error : Black&Scholes spots must be >0.");
}

// Prices from the repetitions' own numbers: 1, 2, ... for FPrice, and what
// Odd_Prices lists (by repetition, counted from 1) for BPrice.
std::vector<double> Odd_Prices;
// The number of the next repetition from 0. It runs on over the whole command, so Command sets it
// back to 0 first.
int Odd_Call = 0;
void Odd(double *BPrice, double *FPrice, char *Error, int, const MethodParameters *,
         const BlackScholesParameters *, const OptionParameters *) {
  vudeviva::Clear(Error);
  const int i = Odd_Call++;
  if (FPrice) *FPrice = i + 1;
  // Repetitions beyond the end of Odd_Prices get 0, so a short or empty list is no error.
  if (BPrice) *BPrice = i < int(Odd_Prices.size()) ? Odd_Prices[i] : 0.0;
  vudeviva::Append(Error, "#All right.");
}

// The two numbers say whether the method gives a BPrice and an FPrice. Stand_In_F and Stand_In_BF
// share one routine and differ in this, so the reports must go by the table and not by the
// routine.
const PricingMethod Stand_In_F = {"standin", "StandIn_Price", 0, 1, Stand_In};
const PricingMethod Stand_In_BF = {"standin2", "StandIn2_Price", 1, 1, Stand_In};
const PricingMethod Failing_Method = {"failing", "Failing_Price", 0, 1, Failing};
const PricingMethod Odd_Method = {"odd", "Odd_Price", 1, 1, Odd};

// The order matters: the help and the error for an unknown method list the names in this order.
const vudeviva::cli::Method_List Stand_Ins = {&Stand_In_F, &Stand_In_BF, &Failing_Method,
                                              &Odd_Method};

// The exit status and the two streams of one run, kept apart because results and messages must not
// mix.
struct Outcome {
  int status;
  std::string out, err;
};

Outcome Command(std::vector<std::string> args,
                const vudeviva::cli::Method_List &methods = Stand_Ins) {
  args.insert(args.begin(), "vudeviva-price");
  std::vector<const char *> argv;
  for (const std::string &a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  // Set back here, not in the tests, so that a count of 0 after a run that should not price means
  // something.
  seen = Seen{};
  Odd_Call = 0;
  int status = vudeviva::cli::Run_Command(static_cast<int>(argv.size()), argv.data(), methods,
                                          out, err);
  return {status, out.str(), err.str()};
}

// Counts line breaks, so a last line without one is not counted.
int Lines(const std::string &s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

TEST(CliCommand, UsageErrorsExitTwoWithOneLine) {
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"nosuch"}, {"loscb"}, {"standin", "--vol", "1,2,3"},
        {"standin", "--spot", "x"}, {}, {"standin", "--what"}}) {
    Outcome o = Command(args);
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(Lines(o.err), 1) << o.err;
    EXPECT_EQ(o.err.rfind("vudeviva-price: ", 0), 0u) << o.err;
    // The error must come before any pricing, not after it.
    EXPECT_EQ(seen.calls, 0);
  }
  Outcome o = Command({"nosuch"});
  EXPECT_NE(o.err.find("unknown or unavailable method 'nosuch'"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("available: standin, standin2, failing, odd"), std::string::npos) << o.err;
  // With an empty table the message has no names to offer and says so.
  o = Command({"loscb"}, {});
  EXPECT_NE(o.err.find("available: none yet"), std::string::npos) << o.err;
}

// A method table with gaps, like the library's until every method is built.
const PricingMethod *Stand_In_Table(int number) {
  // Only the numbers 2, 5 and 8 have a method; the others give null, also between them.
  switch (number) {
    case 2: return &Stand_In_F;
    case 5: return &Stand_In_BF;
    case 8: return &Failing_Method;
    default: return nullptr;
  }
}

TEST(CliCommand, MethodsInTheOrderOfTheirNumbers) {
  // The collection has to step over the gaps instead of stopping at the first null, or it would
  // find nothing here: number 1 is already empty.
  EXPECT_EQ(vudeviva::cli::Methods_Of(Stand_In_Table),
            (vudeviva::cli::Method_List{&Stand_In_F, &Stand_In_BF, &Failing_Method}));
  EXPECT_TRUE(vudeviva::cli::Methods_Of(nullptr).empty());
  // The library's own table: every method it holds, none twice.
  const vudeviva::cli::Method_List library = vudeviva::cli::Methods_Of(Pricing_Method_Number);
  EXPECT_FALSE(library.empty());
  for (std::size_t i = 0; i < library.size(); ++i) {
    // Compares addresses: looking a method up by its name has to lead to the very entry found by
    // its number.
    EXPECT_EQ(Find_Pricing_Method(library[i]->Name), library[i]);
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(library[i], library[j]);
  }
}

TEST(CliCommand, HelpExitsZero) {
  Outcome o = Command({"--help"});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("--spot"), std::string::npos);
  EXPECT_NE(o.out.find("--tess-name"), std::string::npos);
  EXPECT_NE(o.out.find("Exit status"), std::string::npos);
  // The methods are those of the table it is given, in its order.
  EXPECT_NE(o.out.find("Pricing method: standin, standin2, failing or odd; or compare"),
            std::string::npos)
      << o.out;
  // The same call with a table of one method must not name the others, so the list in the help is
  // not a fixed text.
  EXPECT_EQ(Command({"--help"}, {&Odd_Method}).out.find("standin"), std::string::npos);
}

TEST(CliCommand, TextReportAndProgress) {
  // Three spots and one strike, so the run goes through the filling of the defaults before it
  // reaches the method.
  Outcome o = Command({"standin", "--reps", "3", "--paths", "10", "--spot", "100,100,100",
                   "--strike", "90"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(seen.calls, 3);
  EXPECT_EQ(seen.d, 3);
  EXPECT_EQ(seen.last_strike, 90);
  // Three assets get equal weights. The comparison allows for rounding, since 1 / 3 is not exact.
  EXPECT_DOUBLE_EQ(seen.last_basket, 1.0 / 3);
  EXPECT_EQ(seen.basis, "CanD3");
  // Progress goes to the error stream, so the report on the output stays clean for a reader or a
  // pipe.
  EXPECT_EQ(o.err, "computing 1...done\r\ncomputing 2...done\r\ncomputing 3...done\r\n");
  EXPECT_NE(o.out.find("standin (StandIn_Price), 3 repetitions of 10 paths"), std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("FPrice   mean "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("95% CI ["), std::string::npos) << o.out;
  // The method has no BPrice, so its row is left out rather than shown as 0.
  EXPECT_EQ(o.out.find("BPrice"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("Message  #All right.#End(3)\n"), std::string::npos) << o.out;

  Outcome quiet = Command({"standin", "--reps", "2", "--paths", "10", "-q"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

TEST(CliCommand, JsonReportParses) {
  Outcome o = Command({"standin2", "--reps", "4", "--paths", "50", "--format", "json", "--quiet",
                   "--payoff", "K=100@max(s1-K;0)", "--rate", "-0.25"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  // Parsing throws if anything but one JSON document was printed, so this also checks that no
  // progress text got in between.
  nlohmann::json j = nlohmann::json::parse(o.out);
  EXPECT_EQ(j["method"], "standin2");
  EXPECT_EQ(j["type"], "StandIn2_Price");
  EXPECT_EQ(j["repetitions"], 4);
  EXPECT_EQ(j["message"], "#All right.#End(4)");
  EXPECT_EQ(j["error"], false);
  ASSERT_EQ(j["prices"]["FPrice"].size(), 4u);
  ASSERT_EQ(j["prices"]["BPrice"].size(), 4u);
  // Adds the prices up again from the document. The mean may differ in its last digits by the way
  // it is summed, hence the comparison with a tolerance.
  double sum = 0;
  for (const auto &v : j["prices"]["FPrice"]) sum += v.get<double>();
  EXPECT_DOUBLE_EQ(j["statistics"]["FPrice"]["mean"].get<double>(), sum / 4);
  EXPECT_EQ(j["statistics"]["BPrice"]["stddev"].get<double>(), 0.0);
  EXPECT_EQ(j["statistics"]["FPrice"]["ci95"].size(), 2u);
  EXPECT_TRUE(j["seconds"].is_number());
  EXPECT_EQ(j["inputs"]["option"]["payoff"], "K=100@max(s1-K;0)");
  EXPECT_EQ(j["inputs"]["model"]["spot"], (std::vector<double>{100, 100}));
  EXPECT_EQ(j["inputs"]["model"]["rate"], -0.25);
  EXPECT_EQ(j["inputs"]["method"]["basis"], "CanD2");
  // The keys of the document and of its inputs, in their order.
  auto keys = [](const nlohmann::ordered_json &o) {
    std::string k;
    for (auto it = o.begin(); it != o.end(); ++it) k += it.key() + " ";
    return k;
  };
  // Parsed a second time as ordered_json, since the plain type sorts its keys by name and would
  // hide the order in the text.
  nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(o.out);
  EXPECT_EQ(keys(ordered),
            "method type repetitions prices statistics seconds ns_per_path_date message error "
            "inputs ");
  EXPECT_EQ(keys(ordered["inputs"]), "method model option ");
  EXPECT_EQ(keys(ordered["inputs"]["method"]),
            "repetitions paths generator basis basis_dimension regressor_start antithetic cells "
            "batches mesh_points tesselation_directory tesselation_name ");
  EXPECT_EQ(keys(ordered["inputs"]["model"]),
            "dimension spot rate dividend volatility correlation ");
  EXPECT_EQ(keys(ordered["inputs"]["option"]), "payoff maturity dates basket strike ");
}

TEST(CliCommand, LibraryErrorIsPrintedAndExitsOne) {
  // The library's message is printed in full with the number of repetitions, and the word #Error
  // in it turns the exit status to 1. The report still goes to the output.
  Outcome o = Command({"failing", "--reps", "2", "-q"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("Message  #Error : Black&Scholes spots must be >0.#End(2)"),
            std::string::npos)
      << o.out;
  Outcome j = Command({"failing", "--reps", "2", "-q", "--format", "json"});
  EXPECT_EQ(j.status, 1);
  EXPECT_EQ(nlohmann::json::parse(j.out)["error"], true);
  // An unknown generator stops the run before any repetition.
  Outcome g = Command({"standin", "--generator", "NOPE", "-q", "--format", "json"});
  EXPECT_EQ(g.status, 1);
  // The count was set back by the last Command, so this 0 belongs to the run with the unknown
  // generator.
  EXPECT_EQ(seen.calls, 0);
  EXPECT_EQ(nlohmann::json::parse(g.out)["message"],
            "#Error : Unknown pseudo-random generator (NOPE)");
}

TEST(CliCommand, OneRepetition) {
  // A single price has no spread; "n/a" is shown where the statistics hold NaN, so no figure
  // suggests a precision that was not measured.
  Outcome one = Command({"standin", "--reps", "1", "--paths", "5", "-q"});
  EXPECT_EQ(one.status, 0);
  EXPECT_NE(one.out.find("sd n/a  se n/a  95% CI [n/a, n/a]"), std::string::npos) << one.out;
}

// Every number is a finite decimal and every count an integer in range;
// anything else stops the command before it prices, naming the option and
// the text.
TEST(CliCommand, BadNumbersAndCountsExitTwoNamingTheOption) {
  // A list quotes only the entry at fault: for "100,nan" the message names 'nan'. Where named is
  // left out, the whole text is expected.
  struct Case {
    const char *option, *text;
    const char *named = nullptr;  // the text the message quotes, if not all of it
  } cases[] = {
      {"--spot", "0x10"},          {"--spot", "100,nan", "nan"},
      {"--rate", "inf"},           {"--rate", "-Infinity"},
      {"--vol", "1e400"},          {"--vol", "0.2,-1e309", "-1e309"},
      {"--maturity", "0x1p3"},     {"--strike", "1e"},
      {"--basket", "."},           {"--corr", "1e+"},
      {"--dividend", "0,1_000", "1_000"},
      {"--rate", "5 5"},           {"--paths", "0x10"},
      {"--dates", "1e3"},          {"--reps", "0"},
      {"--reps", "-3"},            {"--cells", "2147483648"},
      {"--basis-dim", "3.0"},      {"--batches", "--1"},
      {"--mesh-points", "nan"},    {"--antithetic", "+"},
      {"--regressor-start", "1 0"},
  };
  // Both ways into the command, a single method and a comparison, must refuse the same texts.
  for (const Case &c : cases)
    for (const char *method : {"standin", "compare"}) {
      const std::string label = std::string(method) + " " + c.option + " " + c.text;
      // The value is joined to its option by an equals sign, so that one such as "-3" or "--1"
      // cannot be taken for another option.
      Outcome o = Command({method, std::string(c.option) + "=" + c.text, "-q"});
      EXPECT_EQ(o.status, 2) << label;
      EXPECT_EQ(o.out, "") << label;
      EXPECT_EQ(seen.calls, 0) << label;
      EXPECT_EQ(Lines(o.err), 1) << label << ": " << o.err;
      EXPECT_NE(o.err.find(std::string("vudeviva-price: ") + c.option + ": "), std::string::npos)
          << label << ": " << o.err;
      // The text is looked for with its quotes, so a longer text that merely contains it does not
      // pass.
      EXPECT_NE(o.err.find(std::string("'") + (c.named ? c.named : c.text) + "'"),
                std::string::npos)
          << label << ": " << o.err;
    }
  // Some of the accepted forms, and the smallest count of repetitions.
  for (const char *number : {"1", "-1", "+2.5", ".5", "5.", "1e-3", "1E+2", " 7 "})
    EXPECT_EQ(Command({"standin", "--rate", number, "--reps", "1", "--paths", "1", "-q"}).status,
              0)
        << number;
}

// A price that is not a finite number reaches the user as an error, whose
// message carries the library's warning (the last repetition's price is not
// finite).
TEST(CliCommand, NonFinitePricesAreAnError) {
  const double inf = INFINITY, nan = NAN;
  // Repetitions 2, 3 and 5 are not finite. Neighbours are joined in the message, which gives "2-3,
  // 5".
  Odd_Prices = {1, inf, nan, 4, -inf};
  Outcome text = Command({"odd", "--reps", "5", "-q"});
  EXPECT_EQ(text.status, 1) << text.err;
  EXPECT_NE(text.out.find("Message  #Warning : Price is not a finite number.#End(5)\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("Error    BPrice is not a finite number in repetitions 2-3, 5\n"),
            std::string::npos)
      << text.out;
  // FPrice is 1 to 5 in the same run, so the error must name the one price that is at fault.
  EXPECT_EQ(text.out.find("FPrice is not"), std::string::npos) << text.out;

  Outcome json = Command({"odd", "--reps", "5", "-q", "--format", "json"});
  EXPECT_EQ(json.status, 1);
  nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["error"], true);
  EXPECT_EQ(j["message"], "#Warning : Price is not a finite number.#End(5)");
  // JSON has no way to write infinity or NaN, so these become null and the finite prices keep
  // their places.
  EXPECT_EQ(j["prices"]["BPrice"].dump(), "[1.0,null,null,4.0,null]");
  EXPECT_EQ(j["prices"]["FPrice"].dump(), "[1.0,2.0,3.0,4.0,5.0]");
  // One value that is not finite spoils the mean, which is then null as well.
  EXPECT_TRUE(j["statistics"]["BPrice"]["mean"].is_null());

  // A single bad repetition takes the singular form. The list is set before each Command, which
  // sets back the call count but not the prices.
  Odd_Prices = {inf, 1};
  Outcome one = Command({"odd", "--reps", "2", "-q"});
  EXPECT_EQ(one.status, 1);
  EXPECT_NE(one.out.find("BPrice is not a finite number in repetition 1\n"), std::string::npos)
      << one.out;
  // Finite prices again, to show that the status 1 above came from the values and not from the
  // method.
  Odd_Prices = {1, 2};
  EXPECT_EQ(Command({"odd", "--reps", "2", "-q"}).status, 0);
}

// Every price, mean and bound is printed as its value at any magnitude:
// six decimals for ordinary ones (the text as it always was), the exponent
// form beyond, in the report and the compare table alike.
TEST(CliReport, NumbersOfEveryMagnitude) {
  struct Case {
    double price;
    const char *text;
  };
  // The pairs lie on both sides of the change of form: 1e-4 and 9999999999.5 still have plain
  // decimals, -9.99e-5 and 1e10 have an exponent. Zero counts as ordinary.
  const Case cases[] = {
      {13.9018105, "13.901810"},
      {0, "0.000000"},
      {-4.25, "-4.250000"},
      {1e-4, "0.000100"},
      {9999999999.5, "9999999999.500000"},
      {1e10, "1.000000e+10"},
      {2.2098e65, "2.209800e+65"},
      {-2.2098e65, "-2.209800e+65"},
      {1.7976931348623157e308, "1.797693e+308"},
      {3.125e-7, "3.125000e-07"},
      {-9.99e-5, "-9.990000e-05"},
      {4.9e-324, "4.940656e-324"},
  };
  for (const Case &c : cases) {
    // Two equal prices make the mean and both bounds the same number and the spread 0, so one text
    // fits the whole line. For the largest double this also needs a mean that does not overflow.
    Odd_Prices = {c.price, c.price};
    Outcome text = Command({"odd", "--reps", "2", "-q"});
    EXPECT_EQ(text.status, 0) << c.text;
    const std::string line = std::string("BPrice   mean ") + c.text + "  sd 0  se 0  95% CI [" +
                             c.text + ", " + c.text + "]\n";
    EXPECT_NE(text.out.find(line), std::string::npos) << c.text << "\n" << text.out;

    Odd_Prices = {c.price, c.price};
    Outcome compare = Command({"compare", "--methods", "odd", "--reps", "2", "-q"});
    EXPECT_EQ(compare.status, 0) << c.text;
    EXPECT_NE(compare.out.find(std::string(c.text) + " ± 0.000000"), std::string::npos)
        << c.text << "\n" << compare.out;

    Odd_Prices = {c.price, c.price};
    Outcome json = Command({"odd", "--reps", "2", "-q", "--format", "json"});
    // The text form rounds to a few digits; JSON must give back the very same double, down to the
    // smallest one.
    EXPECT_EQ(nlohmann::json::parse(json.out)["prices"]["BPrice"][0].get<double>(), c.price);
  }
  // The spread and the standard error keep their six significant digits.
  // Sums and squares beyond the range of a double do not spoil them.
  Odd_Prices = {1.7e308, 1.5e308};
  // The sum, 3.2e308, is beyond the largest double, about 1.8e308, yet the mean is 1.6e308. The
  // deviation is 0.2e308 / sqrt(2) = 1.41421e307, and the standard error 1e307.
  Outcome top = Command({"odd", "--reps", "2", "-q"});
  EXPECT_NE(top.out.find("BPrice   mean 1.600000e+308  sd 1.41421e+307  se 1e+307"),
            std::string::npos)
      << top.out;
  Odd_Prices = {1e70, 3e70};
  Outcome wide = Command({"odd", "--reps", "2", "-q"});
  // The mean is 2e70 with a standard error of 1e70, so the bounds are 2e70 - 1.96e70 = 4e68 and
  // 2e70 + 1.96e70 = 3.96e70.
  EXPECT_NE(wide.out.find("BPrice   mean 2.000000e+70  sd 1.41421e+70  se 1e+70  95% CI "
                          "[4.000000e+68, 3.960000e+70]\n"),
            std::string::npos)
      << wide.out;
}

// An output whose every write fails, as a full disk or a closed descriptor.
struct Refusing_Buffer : std::streambuf {
  // A stream writes single characters through overflow and blocks through xsputn, so both have to
  // refuse. The stream then marks itself as failed without throwing.
  int overflow(int) override { return traits_type::eof(); }
  std::streamsize xsputn(const char *, std::streamsize) override { return 0; }
};

TEST(CliCommand, AFailedWriteExitsOneWithAMessage) {
  const std::vector<std::vector<std::string>> commands = {
      {"standin", "--reps", "2", "--paths", "10", "-q"},
      {"standin", "--reps", "2", "--paths", "10", "-q", "--format", "json"},
      {"compare", "--methods", "standin,standin2", "--reps", "2", "--paths", "10", "-q"},
      {"compare", "--methods", "standin", "--reps", "1", "--paths", "10", "-q", "--format", "json"},
      {"--help"},
  };
  // Builds the call by hand, since Command always writes to a string, which does not fail. Each
  // kind of output is covered: text, JSON, both comparisons and the help.
  for (std::vector<std::string> args : commands) {
    args.insert(args.begin(), "vudeviva-price");
    std::vector<const char *> argv;
    for (const std::string &a : args) argv.push_back(a.c_str());
    Refusing_Buffer refusing;
    std::ostream out(&refusing);
    std::ostringstream err;
    const int status =
        vudeviva::cli::Run_Command(static_cast<int>(argv.size()), argv.data(), Stand_Ins, out, err);
    // After the program name was put in front, args[1] is the method or the option that labels the
    // case.
    EXPECT_EQ(status, 1) << args[1];
    EXPECT_EQ(err.str().rfind("vudeviva-price: the output could not be written", 0), 0u)
        << args[1] << ": " << err.str();
    EXPECT_EQ(Lines(err.str()), 1) << err.str();
  }
}

// The help and the JSON inputs name every option of the table, with its
// default.
TEST(CliOptions, HelpAndInputsComeFromTheTable) {
  const std::string help = Command({"--help"}).out;
  Outcome run = Command({"standin", "--reps", "1", "--paths", "1", "-q", "--format", "json"});
  ASSERT_EQ(run.status, 0) << run.err;
  // A run with as few options as possible; paths is the one of them checked below, against its
  // given 1.
  const nlohmann::json inputs = nlohmann::json::parse(run.out)["inputs"];
  const Request defaults = Parse({"standin"}).request;
  for (const vudeviva::cli::Option_Entry &entry : vudeviva::cli::Option_Table()) {
    std::string name = entry.name;
    // If the name holds several forms with commas between them, the last one is kept. Without a
    // comma rfind gives npos, and npos + 1 is 0, so the whole name stays.
    name = name.substr(name.rfind(',') + 1);
    EXPECT_NE(help.find(name), std::string::npos) << name;
    // Where a row has a text of its own for the default, the help shows that instead of the value.
    // A flag has no default to show, so it is left out of this check.
    const char *shown = entry.shown ? entry.shown : entry.fallback;
    if (shown != nullptr && entry.shape != vudeviva::cli::Shape::Flag) {
      EXPECT_NE(help.find(std::string(entry.help) + " [" + shown + "]"), std::string::npos)
          << name;
    }
    // Rows without a section have no place in the inputs of the document.
    if (entry.section != nullptr) {
      EXPECT_TRUE(inputs[entry.section].contains(entry.key)) << name;
    }
  }
  // The dimension is not an option but follows from the spots, so the loop over the table does not
  // cover it.
  EXPECT_EQ(inputs["model"]["dimension"], 2);
  EXPECT_EQ(inputs["method"]["paths"], 1);
  EXPECT_EQ(inputs["method"]["tesselation_name"], defaults.tesselation_name);
}

// Compares the field a row fills in two requests.
bool Same_Value(const Request &a, const Request &b, const vudeviva::cli::Option_Entry &entry) {
  // The target holds a pointer to one of several members of different types; visit picks the one
  // in use, and the lambda compares that member in both requests.
  return std::visit([&](auto member) { return a.*member == b.*member; }, entry.target);
}

// Finds a row by its exact name. A missing row throws, which fails the test that asked for it and
// names the row.
const vudeviva::cli::Option_Entry &Row(const std::string &name) {
  for (const vudeviva::cli::Option_Entry &entry : vudeviva::cli::Option_Table())
    if (name == entry.name) return entry;
  throw std::runtime_error("no row " + name);
}

// A method's own defaults stand in for the table's, and the command line
// overrides both.
TEST(CliOptions, MethodDefaultsApplyUnlessGiven) {
  // Keeps only what was given on the command line, before defaults, so that Build_Request can fill
  // the same line for several methods.
  const vudeviva::cli::Command_Line bare = Parse({"compare"}).line;
  // The name standin serves here as a method without defaults of its own, so this request holds
  // the values of the option table.
  const Request table = vudeviva::cli::Build_Request(bare, "standin");
  for (const vudeviva::cli::Method_Defaults &defaults : vudeviva::cli::Method_Defaults_Table()) {
    const Request own = vudeviva::cli::Build_Request(bare, defaults.method);
    for (const auto &[option, value] : defaults.settings) {
      const vudeviva::cli::Option_Entry &row = Row(option);
      // Giving the method's default by hand has to lead to the same field as leaving it out; going
      // through the parser compares values, not texts.
      Parse_Outcome as_given = Parse({"standin", option, value});
      ASSERT_EQ(as_given.kind, Parse_Outcome::Run) << defaults.method << " " << option;
      EXPECT_TRUE(Same_Value(own, as_given.request, row)) << defaults.method << " " << option;
      ASSERT_NE(row.fallback, nullptr) << option;
      // Now the table's own default is given explicitly to a method that has another. It must win,
      // although it is the value the table would have supplied anyway.
      Parse_Outcome overridden = Parse({defaults.method, option, row.fallback});
      EXPECT_TRUE(Same_Value(overridden.request, table, row)) << defaults.method << " " << option;
    }
  }
}

TEST(CliCompare, EveryMethodOfTheTableInItsOrder) {
  // The reverse of their order in Stand_Ins, so a comparison that sorted its methods or used
  // another list would show.
  const vudeviva::cli::Method_List two = {&Stand_In_BF, &Stand_In_F};
  Outcome o = Command({"compare", "--reps", "3", "--paths", "20", "-q"}, two);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  // Two methods with three repetitions each, both through Stand_In.
  EXPECT_EQ(seen.calls, 6);
  // One line of headings and one per method, with nothing added when no method fails.
  EXPECT_EQ(Lines(o.out), 3) << o.out;
  // The line break in front and the blank behind keep "standin " from matching inside the row of
  // standin2.
  const std::size_t header = o.out.find("Method "), b = o.out.find("\nstandin2 "),
                    f = o.out.find("\nstandin ");
  EXPECT_EQ(header, 0u) << o.out;
  ASSERT_NE(b, std::string::npos) << o.out;
  ASSERT_NE(f, std::string::npos) << o.out;
  EXPECT_LT(b, f) << o.out;
  EXPECT_NE(o.out.find("BPrice mean ± se"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("ns/path-date"), std::string::npos) << o.out;
  // The single-price method shows no BPrice; both end with their status.
  const std::string standin_line = o.out.substr(f + 1, o.out.find('\n', f + 1) - f - 1);
  // A lone dash stands in the place of the price the method does not have.
  EXPECT_NE(standin_line.find(" - "), std::string::npos) << standin_line;
  EXPECT_EQ(standin_line.substr(standin_line.size() - 2), "ok") << standin_line;

  // With several methods the progress names the one at work, which a single pricing does not do.
  Outcome progress = Command({"compare", "--reps", "1", "--paths", "1"}, two);
  EXPECT_EQ(progress.err, "standin2: computing 1...done\r\nstandin: computing 1...done\r\n");
}

TEST(CliCompare, MethodsOptionAndErrors) {
  // The blank after the comma is allowed, and the methods are priced in the order given, which
  // need not be that of the table.
  Outcome chosen = Command({"compare", "--methods", "standin, standin2", "--reps", "2", "--paths",
                            "10", "-q", "--format", "json"});
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  nlohmann::json j = nlohmann::json::parse(chosen.out);
  EXPECT_EQ(j["error"], false);
  ASSERT_EQ(j["methods"].size(), 2u);
  EXPECT_EQ(j["methods"][0]["method"], "standin");
  EXPECT_EQ(j["methods"][1]["method"], "standin2");
  // Each entry is a full document of its own with inputs and statistics, as for a method priced
  // alone.
  for (const auto &m : j["methods"]) {
    EXPECT_EQ(m["repetitions"], 2);
    EXPECT_TRUE(m["ns_per_path_date"].is_number());
    EXPECT_EQ(m["inputs"]["method"]["paths"], 10);
    EXPECT_EQ(m["statistics"]["FPrice"]["count"], 2);
  }
  EXPECT_TRUE(j["methods"][1]["statistics"].contains("BPrice"));

  // An error or a non-finite price in one method: exit 1, the others priced.
  Odd_Prices = {NAN};
  Outcome failing = Command({"compare", "--methods", "failing,odd,standin", "--reps", "1", "-q"});
  EXPECT_EQ(failing.status, 1);
  // Only Stand_In counts its calls, so 1 means that standin was still priced after the two methods
  // before it had failed.
  EXPECT_EQ(seen.calls, 1);
  EXPECT_NE(failing.out.find("failing: #Error : Black&Scholes spots must be >0.#End(1)\n"),
            std::string::npos)
      << failing.out;
  EXPECT_NE(failing.out.find("odd: BPrice is not a finite number in repetition 1\n"),
            std::string::npos)
      << failing.out;
  // One method in error sets the flag of the whole document, while the flag of the method that
  // succeeded stays false.
  Outcome failing_json = Command(
      {"compare", "--methods", "standin,failing", "--reps", "1", "-q", "--format", "json"});
  EXPECT_EQ(failing_json.status, 1);
  j = nlohmann::json::parse(failing_json.out);
  EXPECT_EQ(j["error"], true);
  EXPECT_EQ(j["methods"][0]["error"], false);
  EXPECT_EQ(j["methods"][1]["error"], true);

  // An unknown name, an empty entry in the middle, an empty list and the word compare itself: each
  // is refused before the first pricing, in one line that names the option.
  for (const char *methods : {"standin,nosuch", "standin,,standin2", "", "compare"}) {
    Outcome bad = Command({"compare", "--methods", methods, "-q"});
    EXPECT_EQ(bad.status, 2) << methods;
    EXPECT_EQ(seen.calls, 0) << methods;
    EXPECT_EQ(Lines(bad.err), 1) << bad.err;
    EXPECT_NE(bad.err.find("--methods: "), std::string::npos) << bad.err;
  }
  // Without --methods the whole table is compared; an empty one leaves nothing to do, which is a
  // usage error.
  EXPECT_EQ(Command({"compare", "-q"}, {}).status, 2);
}

// A method with its own defaults is priced with them in a comparison.
TEST(CliCompare, EachMethodWithItsOwnDefaults) {
  // Takes whatever method comes first in the table of defaults, so the test does not depend on one
  // name. With no such method there is nothing to check and it is skipped.
  const auto &table = vudeviva::cli::Method_Defaults_Table();
  if (table.empty()) GTEST_SKIP() << "no method has defaults of its own";
  const char *name = table.front().method;
  const PricingMethod named = {name, "Named_Price", 0, 1, Stand_In};
  Outcome o = Command({"compare", "--reps", "1", "-q", "--format", "json", "--paths", "3"},
                      {&named, &Stand_In_F});
  ASSERT_EQ(o.status, 0) << o.err;
  // Given on the command line, an option holds for every method.
  nlohmann::json j = nlohmann::json::parse(o.out);
  EXPECT_EQ(j["methods"][0]["inputs"]["method"]["paths"], 3);

  o = Command({"compare", "--reps", "1", "-q", "--format", "json", "--basis-dim", "4"},
              {&named, &Stand_In_F});
  ASSERT_EQ(o.status, 0) << o.err;
  j = nlohmann::json::parse(o.out);
  const vudeviva::cli::Command_Line line = Parse({"compare", "--basis-dim", "4"}).line;
  // Builds the expected request for each method from the same command line. The paths may differ
  // between the two by their defaults, while the basis dimension, being given, has to be 4 in
  // both.
  for (int i = 0; i < 2; ++i) {
    const Request expected = vudeviva::cli::Build_Request(line, j["methods"][i]["method"]);
    EXPECT_EQ(j["methods"][i]["inputs"]["method"]["paths"], expected.paths);
    EXPECT_EQ(j["methods"][i]["inputs"]["method"]["basis_dimension"], 4);
  }
}

}  // namespace
