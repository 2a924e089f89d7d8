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

Parse_Outcome Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "vudeviva-price");
  std::vector<const char *> argv;
  for (const std::string &a : args) argv.push_back(a.c_str());
  return vudeviva::cli::Parse_Arguments(static_cast<int>(argv.size()), argv.data());
}

std::vector<double> Vec(const double *p, int n) { return std::vector<double>(p, p + n); }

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
  EXPECT_EQ(tess.substr(tess.size() - std::strlen("data/tesselations/")), "data/tesselations/");
  EXPECT_EQ(tess[0], '/');
  EXPECT_STREQ(r.method.Tesselation_Name, "default");
  EXPECT_FALSE(q.quiet);
  EXPECT_EQ(q.format, vudeviva::cli::Output_Format::Text);
}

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
  EXPECT_EQ(Vec(r.model.Volatility, 3), (std::vector<double>{0.3, 0.3, 0.3}));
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

TEST(CliOptions, LaterOccurrenceWins) {
  Parse_Outcome p = Parse({"loscb", "--rate", "1", "--reps", "4", "--rate", "2"});
  ASSERT_EQ(p.kind, Parse_Outcome::Run) << p.text;
  EXPECT_EQ(p.request.rate, 2.0);
  EXPECT_EQ(p.request.repetitions, 4);
}

TEST(CliOptions, DimensionSetsTheDefaultsThatDependOnIt) {
  Parse_Outcome p = Parse({"loscb", "--spot", "80,90,100,110"});
  ASSERT_EQ(p.kind, Parse_Outcome::Run) << p.text;
  EXPECT_EQ(p.request.basis, "CanD4");
  EXPECT_EQ(p.request.basket, (std::vector<double>(4, 0.25)));
  // A single strike is repeated so payoffs that read d strikes stay inside.
  EXPECT_EQ(p.request.strike, (std::vector<double>(4, 100.0)));
  EXPECT_EQ(p.request.correlation.size(), 16u);
  EXPECT_EQ(Parse({"loscb", "--spot", "100"}).request.basis, "CanD1");
}

TEST(CliOptions, CorrelationShapes) {
  struct Case {
    const char *corr;
    double c01, c02, c12;
  } cases[] = {
      {"0.3", 0.3, 0.3, 0.3},
      {"0.1,0.2,0.3", 0.1, 0.2, 0.3},
      // A full matrix: only the upper triangle counts.
      {"1,0.1,0.2, 0.9,1,0.3, 0.8,0.7,1", 0.1, 0.2, 0.3},
  };
  for (const Case &c : cases) {
    Parse_Outcome p = Parse({"loscb", "--spot", "1,2,3", "--corr", c.corr});
    ASSERT_EQ(p.kind, Parse_Outcome::Run) << c.corr << ": " << p.text;
    const std::vector<double> &e = p.request.correlation;
    EXPECT_EQ(e[1], c.c01) << c.corr;
    EXPECT_EQ(e[2], c.c02) << c.corr;
    EXPECT_EQ(e[5], c.c12) << c.corr;
    EXPECT_EQ(e[0] + e[4] + e[8], 3.0) << c.corr;
  }
  Parse_Outcome one = Parse({"loscb", "--spot", "100", "--corr", "0.5"});
  ASSERT_EQ(one.kind, Parse_Outcome::Run) << one.text;
  EXPECT_EQ(one.request.correlation, (std::vector<double>{1.0}));
}

TEST(CliOptions, BadCommandLinesGiveOneLineErrors) {
  struct Case {
    std::vector<std::string> args;
    const char *message_part;
  } cases[] = {
      {{}, "METHOD is required"},
      {{"loscb", "--bogus", "3"}, "--bogus"},
      {{"loscb", "extra"}, "extra"},
      {{"loscb", "--spot", "100,abc"}, "--spot: 'abc' is not a number"},
      {{"loscb", "--spot", ""}, "--spot: empty value"},
      {{"loscb", "--spot", "100,,100"}, "--spot: empty value"},
      {{"loscb", "--rate", "5%"}, "--rate: '5%' is not a number"},
      {{"loscb", "--vol", "0.2,0.3,0.4"}, "--vol: 3 values for 2 assets"},
      {{"loscb", "--dividend", "0,0"}, ""},  // two values for two assets: fine
      {{"loscb", "--strike", "1,2,3"}, "--strike: 3 values for 2 assets"},
      {{"loscb", "--basket", "1,2,3"}, "--basket: 3 values for 2 assets"},
      {{"loscb", "--spot", "1,2,3", "--corr", "0.1,0.2"}, "--corr: 2 values for 3 assets"},
      {{"loscb", "--reps", "1.5"}, "--reps: '1.5' is not an integer"},
      {{"loscb", "--paths", "99999999999"}, "--paths: '99999999999' is out of range"},
      {{"loscb", "--dates", ""}, "--dates: missing integer"},
      {{"loscb", "--maturity"}, "--maturity"},
      {{"loscb", "--format", "xml"}, "--format"},
  };
  for (const Case &c : cases) {
    Parse_Outcome p = Parse(c.args);
    std::string joined;
    for (const std::string &a : c.args) joined += a + " ";
    if (std::strlen(c.message_part) == 0) {
      EXPECT_EQ(p.kind, Parse_Outcome::Run) << joined << p.text;
      continue;
    }
    ASSERT_EQ(p.kind, Parse_Outcome::Error) << joined;
    EXPECT_NE(p.text.find(c.message_part), std::string::npos) << joined << "-> " << p.text;
    EXPECT_EQ(p.text.find('\n'), std::string::npos) << joined;
  }
}

// Values the library judges for itself are passed through unchanged.
TEST(CliOptions, NonFiniteAndOutOfDomainValuesPassThrough) {
  Parse_Outcome p = Parse({"loscb", "--rate", "nan", "--vol", "inf,-0.2", "--maturity", "-1",
                           "--spot", "0,1e999", "--paths", "-5", "--dates", "1"});
  ASSERT_EQ(p.kind, Parse_Outcome::Run) << p.text;
  EXPECT_TRUE(std::isnan(p.request.rate));
  EXPECT_TRUE(std::isinf(p.request.volatility[0]));
  EXPECT_EQ(p.request.volatility[1], -0.2);
  EXPECT_EQ(p.request.maturity, -1);
  EXPECT_TRUE(std::isinf(p.request.spot[1]));
  EXPECT_EQ(p.request.paths, -5);
  EXPECT_EQ(p.request.dates, 1);
}

TEST(CliReport, SummaryStatistics) {
  const double v[] = {1, 2, 3, 4};
  vudeviva::cli::Statistics s = vudeviva::cli::Summarise(v, 4);
  EXPECT_EQ(s.count, 4);
  EXPECT_DOUBLE_EQ(s.mean, 2.5);
  EXPECT_DOUBLE_EQ(s.standard_deviation, std::sqrt(5.0 / 3.0));
  EXPECT_DOUBLE_EQ(s.standard_error, std::sqrt(5.0 / 3.0) / 2);
  EXPECT_DOUBLE_EQ(s.low, 2.5 - 1.96 * s.standard_error);
  EXPECT_DOUBLE_EQ(s.high, 2.5 + 1.96 * s.standard_error);

  s = vudeviva::cli::Summarise(v, 1);
  EXPECT_EQ(s.mean, 1.0);
  EXPECT_TRUE(std::isnan(s.standard_deviation));
  EXPECT_TRUE(std::isnan(s.low));
  s = vudeviva::cli::Summarise(nullptr, 0);
  EXPECT_EQ(s.count, 0);
  EXPECT_TRUE(std::isnan(s.mean));
}

// ---------------------------------------------------------------------------
// Whole command, with stand-in methods in place of the library's.

struct Seen {
  int calls = 0;
  int d = 0;
  double last_strike = 0;
  double last_basket = 0;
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
  seen.last_strike = o->Strike[d - 1];
  seen.last_basket = o->Basket[d - 1];
  seen.basis = m->Basis_Name;
  double sum = 0;
  for (int k = 0; k < d; ++k)
    sum += b->Spot[k] + b->Dividend[k] + b->Volatility[k] + b->Correlation[k * d + k];
  double noise = 0;
  for (int i = 0; i < m->Number_Paths; ++i) noise += Gauss();
  if (FPrice) *FPrice = sum + noise / m->Number_Paths;
  if (BPrice) *BPrice = sum;
  vudeviva::Append(Error, "#All right.");
}

void Failing(double *, double *FPrice, char *Error, int, const MethodParameters *,
             const BlackScholesParameters *, const OptionParameters *) {
  vudeviva::Clear(Error);
  if (FPrice) *FPrice = 0;
  vudeviva::Append(Error, "#Error : Black&Scholes spots must be >0.");
}

const PricingMethod Stand_In_F = {"standin", "StandIn_Price", 0, 1, Stand_In};
const PricingMethod Stand_In_BF = {"standin2", "StandIn2_Price", 1, 1, Stand_In};
const PricingMethod Failing_Method = {"failing", "Failing_Price", 0, 1, Failing};

// A method table with gaps, like the library's until every method is built.
const PricingMethod *Stand_In_Table(int number) {
  switch (number) {
    case 2: return &Stand_In_F;
    case 5: return &Stand_In_BF;
    case 8: return &Failing_Method;
    default: return nullptr;
  }
}

struct Outcome {
  int status;
  std::string out, err;
};

Outcome Command(std::vector<std::string> args) {
  args.insert(args.begin(), "vudeviva-price");
  std::vector<const char *> argv;
  for (const std::string &a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  seen = Seen{};
  int status = vudeviva::cli::Run_Command(static_cast<int>(argv.size()), argv.data(), Stand_In_Table,
                                          out, err);
  return {status, out.str(), err.str()};
}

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
    EXPECT_EQ(seen.calls, 0);
  }
  Outcome o = Command({"nosuch"});
  EXPECT_NE(o.err.find("unknown or unavailable method 'nosuch'"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("(available: standin, standin2, failing)"), std::string::npos) << o.err;
}

TEST(CliCommand, HelpExitsZero) {
  Outcome o = Command({"--help"});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("--spot"), std::string::npos);
  EXPECT_NE(o.out.find("--tess-name"), std::string::npos);
  EXPECT_NE(o.out.find("Exit status"), std::string::npos);
}

TEST(CliCommand, TextReportAndProgress) {
  Outcome o = Command({"standin", "--reps", "3", "--paths", "10", "--spot", "100,100,100",
                   "--strike", "90"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(seen.calls, 3);
  EXPECT_EQ(seen.d, 3);
  EXPECT_EQ(seen.last_strike, 90);
  EXPECT_DOUBLE_EQ(seen.last_basket, 1.0 / 3);
  EXPECT_EQ(seen.basis, "CanD3");
  EXPECT_EQ(o.err, "computing 1...done\r\ncomputing 2...done\r\ncomputing 3...done\r\n");
  EXPECT_NE(o.out.find("standin (StandIn_Price), 3 repetitions of 10 paths"), std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("FPrice   mean "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("95% CI ["), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("BPrice"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("Message  #All right.#End(3)\n"), std::string::npos) << o.out;

  Outcome quiet = Command({"standin", "--reps", "2", "--paths", "10", "-q"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

TEST(CliCommand, JsonReportParses) {
  Outcome o = Command({"standin2", "--reps", "4", "--paths", "50", "--format", "json", "--quiet",
                   "--payoff", "K=100@max(s1-K;0)", "--rate", "nan"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  nlohmann::json j = nlohmann::json::parse(o.out);
  EXPECT_EQ(j["method"], "standin2");
  EXPECT_EQ(j["type"], "StandIn2_Price");
  EXPECT_EQ(j["repetitions"], 4);
  EXPECT_EQ(j["message"], "#All right.#End(4)");
  EXPECT_EQ(j["error"], false);
  ASSERT_EQ(j["prices"]["FPrice"].size(), 4u);
  ASSERT_EQ(j["prices"]["BPrice"].size(), 4u);
  double sum = 0;
  for (const auto &v : j["prices"]["FPrice"]) sum += v.get<double>();
  EXPECT_DOUBLE_EQ(j["statistics"]["FPrice"]["mean"].get<double>(), sum / 4);
  EXPECT_EQ(j["statistics"]["BPrice"]["stddev"].get<double>(), 0.0);
  EXPECT_EQ(j["statistics"]["FPrice"]["ci95"].size(), 2u);
  EXPECT_TRUE(j["seconds"].is_number());
  EXPECT_EQ(j["inputs"]["option"]["payoff"], "K=100@max(s1-K;0)");
  EXPECT_EQ(j["inputs"]["model"]["spot"], (std::vector<double>{100, 100}));
  EXPECT_TRUE(j["inputs"]["model"]["rate"].is_null());  // NaN has no JSON form
  EXPECT_EQ(j["inputs"]["method"]["basis"], "CanD2");
}

TEST(CliCommand, LibraryErrorIsPrintedAndExitsOne) {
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
  EXPECT_EQ(seen.calls, 0);
  EXPECT_EQ(nlohmann::json::parse(g.out)["message"],
            "#Error : Unknown pseudo-random generator (NOPE)");
}

TEST(CliCommand, NoOrOneRepetition) {
  Outcome none = Command({"standin", "--reps", "0", "-q", "--format", "json"});
  EXPECT_EQ(none.status, 0) << none.err;
  nlohmann::json j = nlohmann::json::parse(none.out);
  EXPECT_EQ(j["repetitions"], 0);
  EXPECT_TRUE(j["statistics"]["FPrice"]["mean"].is_null());
  EXPECT_EQ(j["prices"]["FPrice"].size(), 0u);

  Outcome one = Command({"standin", "--reps", "1", "--paths", "5", "-q"});
  EXPECT_EQ(one.status, 0);
  EXPECT_NE(one.out.find("sd n/a  se n/a  95% CI [n/a, n/a]"), std::string::npos) << one.out;
}

}  // namespace
