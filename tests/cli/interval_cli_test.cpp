// vudeviva-price METHOD --interval and compare --interval, on the library's
// own methods: the reports' interval parts, the prices untouched.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "command.hpp"
#include "vudeviva.h"

namespace {

// Runs the command line in-process and checks its exit status and captured text. Args builds an
// argument list from a method or compare head plus shared small sizes, Command runs it, and the
// tests read the returned Outcome. Runs with and without the interval options are compared to show
// that those options add output and leave prices alone.
struct Outcome {
  int status;
  std::string out, err;
};

// Takes the arguments without the program name, which it puts in front itself. Output goes to
// string streams, so the two channels can be checked apart.
Outcome Command(std::vector<std::string> args) {
  args.insert(args.begin(), "vudeviva-price");
  // These pointers borrow the strings in args, so the insert above must come first and args must
  // stay unchanged until the call returns.
  std::vector<const char *> argv;
  for (const std::string &a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int status = vudeviva::cli::Run_Command(
      static_cast<int>(argv.size()), argv.data(),
      vudeviva::cli::Methods_Of(Pricing_Method_Number), out, err);
  return {status, out.str(), err.str()};
}

const std::vector<std::string> Small = {"--reps", "2", "--paths", "2000", "-q", "--threads", "2"};
// 3000 lower paths differ from the 2000 pricing paths, so a report that mixed up the two counts
// would fail the checks.
const std::vector<std::string> Small_Interval = {"--interval", "--lower-paths", "3000",
                                                 "--outer", "30", "--inner", "20"};

// The head stays in front because it carries the method name or compare; the options follow it.
std::vector<std::string> Args(std::vector<std::string> head, bool interval, bool json) {
  head.insert(head.end(), Small.begin(), Small.end());
  if (interval) head.insert(head.end(), Small_Interval.begin(), Small_Interval.end());
  if (json) head.insert(head.end(), {"--format", "json"});
  return head;
}

TEST(CliInterval, JsonHasTheIntervalAndTheSamePrices) {
  const Outcome plain = Command(Args({"loscb"}, false, true));
  const Outcome with = Command(Args({"loscb"}, true, true));
  ASSERT_EQ(with.status, 0) << with.err << with.out;
  const nlohmann::ordered_json a = nlohmann::ordered_json::parse(plain.out);
  const nlohmann::ordered_json b = nlohmann::ordered_json::parse(with.out);
  EXPECT_EQ(a["prices"], b["prices"]);
  EXPECT_EQ(a["message"], b["message"]);
  EXPECT_FALSE(a.contains("interval"));
  const nlohmann::ordered_json &i = b["interval"];
  std::string keys;
  // ordered_json keeps the order of the parsed text, so this pins the order of the keys as well as
  // their names.
  for (auto it = i.begin(); it != i.end(); ++it) keys += it.key() + " ";
  EXPECT_EQ(keys,
            "lower lower_se upper upper_se ci95 lower_paths outer inner seconds lower_seconds "
            "upper_seconds inner_estimates inner_skipped message ");
  EXPECT_EQ(i["lower_paths"], 3000);
  EXPECT_EQ(i["outer"], 30);
  EXPECT_EQ(i["inner"], 20);
  EXPECT_EQ(i["message"], "");
  ASSERT_EQ(i["ci95"].size(), 2u);
  // The 95% interval must reach strictly beyond both estimates: below lower and above upper.
  EXPECT_LT(i["ci95"][0].get<double>(), i["lower"].get<double>());
  EXPECT_GT(i["ci95"][1].get<double>(), i["upper"].get<double>());
}

TEST(CliInterval, TextShowsBothBoundsTheIntervalAndTheirTimes) {
  const Outcome o = Command(Args({"tsrob"}, true, false));
  ASSERT_EQ(o.status, 0) << o.err << o.out;
  // The leading newline ties the label to the start of a line.
  EXPECT_NE(o.out.find("\nLower    "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("(3000 paths, "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\nUpper    "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("(30 outer x 20 inner paths, "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\nInterval 95% ["), std::string::npos) << o.out;
}

TEST(CliInterval, AnIntervalNotHadIsAnError) {
  // A pricing that fails leaves no policy to bound.
  const Outcome o = Command(Args({"loscb", "--spot", "-1"}, true, false));
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("Interval #Error : No exercise policy"), std::string::npos) << o.out;
  // A zero inner count gives status 2, even without --interval, whereas the failed pricing above
  // gives 1.
  EXPECT_EQ(Command(Args({"loscb", "--inner", "0"}, false, false)).status, 2);
}

TEST(CliInterval, CompareAddsTheIntervalColumns) {
  const Outcome o = Command(Args({"compare", "--methods", "loscb,loscbh"}, true, false));
  ASSERT_EQ(o.status, 0) << o.err << o.out;
  EXPECT_NE(o.out.find("Lower ± se"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("Interval 95%"), std::string::npos) << o.out;
  const Outcome plain = Command(Args({"compare", "--methods", "loscb"}, false, false));
  EXPECT_EQ(plain.out.find("Lower ± se"), std::string::npos) << plain.out;
  const Outcome json = Command(Args({"compare", "--methods", "loscb,loscbh"}, true, true));
  const nlohmann::json j = nlohmann::json::parse(json.out);
  // Checked before the loop, which would pass without testing anything on an empty list.
  ASSERT_EQ(j["methods"].size(), 2u);
  for (const auto &m : j["methods"]) EXPECT_TRUE(m["interval"]["upper"].is_number());
}

}  // namespace
