// vudeviva-price batch and --greeks: a book of requests in worker processes
// gives, line for line, what each request gives priced alone; bad lines are
// their own error results; the greeks of a European-like case meet the
// Black-Scholes closed form.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/message.hpp"
#include "command.hpp"
#include "pricing.hpp"
#include "support/references.hpp"
#include "workers.hpp"
#include "vudeviva.h"

namespace {

using Json = nlohmann::ordered_json;
using vudeviva::cli::Method_List;

// What a run leaves behind, whether made in this process by Command or in a process of its own by
// Tool: the exit status and the two output texts.
struct Outcome {
  int status;
  std::string out, err;
};

// Collects the methods from the library's own numbered table, so these tests price with the real
// routines.
Method_List Library_Methods() { return vudeviva::cli::Methods_Of(Pricing_Method_Number); }

// Runs the command inside the test process, with strings in place of the standard streams; input
// is what a batch file named "-" reads. The caller gives the arguments without the program name.
Outcome Command(std::vector<std::string> args, const std::string &input = "",
                const Method_List &methods = Library_Methods()) {
  args.insert(args.begin(), "vudeviva-price");
  std::vector<const char *> argv;
  // The pointers lead into args, a copy owned by this call, which must not change from here on:
  // another insertion could move the strings.
  for (const std::string &a : args) argv.push_back(a.c_str());
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = vudeviva::cli::Run_Command(int(argv.size()), argv.data(), methods, in, out,
                                                err);
  return {status, out.str(), err.str()};
}

// The tool itself in a process of its own: a request priced alone.
Outcome Tool(const std::vector<std::string> &args) {
  // The command goes through a shell, so each argument is put in single quotes. A quote inside one
  // closes the text, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
  std::string command = VUDEVIVA_PRICE;
  for (const std::string &a : args) {
    command += " '";
    for (char c : a) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += "'";
  }
  // Only standard output comes back through the pipe; the error text is thrown away, which is why
  // err is empty in the result.
  FILE *pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return {-1, "", "popen failed"};
  std::string out;
  char buffer[4096];
  // Reads by blocks until fread gives 0, so an output longer than the buffer is put together
  // whole.
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  // A tool ended by a signal has no exit status and gives -1, which matches neither 0 nor 1 in the
  // tests.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, ""};
}

// Reads one document per line. A line that is not valid JSON makes parse throw, which fails the
// calling test.
std::vector<Json> Json_Lines(const std::string &text) {
  std::vector<Json> docs;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) docs.push_back(Json::parse(line));
  return docs;
}

// The document without what depends on the clock.
Json Timeless(Json doc) {
  // The document came by value, so the caller's own keeps its times. Erasing a key that is absent
  // does nothing.
  doc.erase("seconds");
  doc.erase("ns_per_path_date");
  return doc;
}

// The command line of a request object: "--key value" for each key.
std::vector<std::string> Arguments(const Json &object) {
  // The method goes first because the command line takes it by position, not as an option.
  std::vector<std::string> args = {object["method"].get<std::string>()};
  for (auto it = object.begin(); it != object.end(); ++it) {
    // The id only labels a line of a batch, so it is not passed to the tool.
    if (it.key() == "method" || it.key() == "id") continue;
    const Json &v = it.value();
    std::string option = "--" + it.key(), text;
    // Requests may spell a key with underscores, options have dashes: "greeks_paths" becomes
    // "--greeks-paths".
    for (char &c : option)
      if (c == '_') c = '-';
    // A flag has no value on the command line: true gives the bare option, false gives nothing.
    if (v.is_boolean()) {
      if (v.get<bool>()) args.push_back(option);
      continue;
    }
    // An array becomes one text with commas: [100, 95.25] gives "100,95.25". A string is taken
    // without its JSON quotes, which dump would add.
    if (v.is_array())
      for (const Json &x : v) {
        if (!text.empty()) text += ',';
        text += x.dump();
      }
    else
      text = v.is_string() ? v.get<std::string>() : v.dump();
    args.push_back(option);
    args.push_back(text);
  }
  return args;
}

// Small pricings of every method, a few with their greeks, and errors of
// every kind among them: the library's (a negative spot), unknown keys and
// methods, text that is not JSON.
std::vector<std::string> Mixed_Book(std::vector<Json> &objects) {
  // Fills objects in step with the returned lines: entry k of one belongs to entry k of the other,
  // and a null object marks a line that cannot be turned into a command line.
  const auto &methods = support::Method_Names;
  std::vector<std::string> lines;
  for (int i = 0; i < 50; ++i) {
    std::string text;
    // Takes i = 4, 13, 22, 31, 40 and 49, where i / 9 runs from 0 to 5, so each of the six bad
    // texts appears once.
    if (i % 9 == 4) {
      const char *bad[] = {"{\"method\": \"loscb\", \"paths\": ", "[1, 2]",
                           "{\"method\": \"loscb\", \"speed\": 3}",
                           "{\"method\": \"nosuch\", \"reps\": 2}", "{\"reps\": 2}",
                           "{\"method\": \"loscb\", \"threads\": 2}"};
      text = bad[(i / 9) % 6];
      objects.push_back(nullptr);
    } else {
      // The id is the loop's number as text, and i % 8 walks through the methods, so neighbouring
      // lines are priced by different ones.
      Json o = {{"id", std::to_string(i)}, {"method", methods[i % 8]}, {"reps", 2}};
      o["paths"] = i % 8 == 1 ? 200 : 400;
      if (i % 8 == 1) o[i % 16 == 1 ? "mesh-points" : "mesh_points"] = 20;  // both spellings
      if (i % 8 == 0 || i % 8 == 5) o["cells"] = 20;
      // Every third number is a request on one asset, given by plain numbers; the others have two
      // assets, so spots such as [99, 95.25] for i = 1 and a correlation.
      if (i % 3 == 0) {
        o["spot"] = 90.5 + i;
        o["strike"] = 95;
        o["payoff"] = i % 2 ? "PutBasket" : "CallBasket";
      } else {
        o["spot"] = {100 - i % 5, 95.25};
        o["corr"] = 0.3;
      }
      // Replaces the spots chosen above. The request is well formed, so it gets past the reading
      // of the line and fails in the pricing; its object is kept and it is also priced alone.
      if (i == 10) o["spot"] = {-1, 100};  // the library's error
      // Neither 20 nor 27 is a bad line (they leave 2 and 0 when divided by 9), so both intervals
      // are really computed.
      if (i == 20 || i == 27) {  // an interval, with greeks for the second
        o["interval"] = true;
        o["lower-paths"] = 1000;
        o["outer"] = 20;
        o["inner"] = 20;
        if (i == 27) o["greeks"] = true;
      }
      if (i % 11 == 3) o["greeks"] = true;
      // Greeks under the policy, in the worker that prices the line; the
      // second without "greeks", which it implies.
      if (i == 35) {
        o["greeks_policy"] = true;
        o["greeks-paths"] = 2000;
      }
      if (i == 38) {
        o["greeks-policy"] = true;
        o["greeks_paths"] = 1000;
      }
      // These lines change the generator, so the book also checks that a worker seeds a request as
      // a fresh process would, whatever it priced before.
      if (i % 4 == 2) o["generator"] = "TAUS";
      text = o.dump();
      objects.push_back(o);
    }
    lines.push_back(text);
  }
  return lines;
}

// Alone means in a fresh process: TAUS seeds each request from a bit source
// that runs on through the life of the process.
TEST(Batch, EveryLineIsItsRequestPricedAlone) {
  // Prices each good line with the tool first, then runs the whole book as a batch and compares
  // document by document.
  std::vector<Json> objects;
  const std::vector<std::string> lines = Mixed_Book(objects);
  std::string input;
  for (const std::string &l : lines) input += l + "\n";

  std::vector<Json> alone(objects.size());
  for (std::size_t k = 0; k < objects.size(); ++k) {
    if (objects[k].is_null()) continue;
    std::vector<std::string> args = Arguments(objects[k]);
    // JSON lets the two results be compared as whole documents instead of as text.
    args.insert(args.end(), {"--format", "json", "-q", "--threads", "1"});
    const Outcome o = Tool(args);
    alone[k] = Timeless(Json::parse(o.out));
    // Holds for the failing request too: the exit status has to agree with the error flag of the
    // document.
    EXPECT_EQ(o.status, alone[k]["error"].get<bool>() ? 1 : 0) << o.err;
  }
  // The same expectations for one worker and for four: neither the values nor the order of the
  // lines may depend on how the work is shared out.
  for (const char *jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const Outcome o = Command({"batch", "-", "--jobs", jobs, "-q"}, input);
    EXPECT_EQ(o.status, 1) << o.err;  // errors among the lines
    EXPECT_EQ(o.err, "");
    const std::vector<Json> docs = Json_Lines(o.out);
    // An assertion, since the loop below reads objects and alone by the index of the document.
    ASSERT_EQ(docs.size(), lines.size());
    for (std::size_t k = 0; k < docs.size(); ++k) {
      SCOPED_TRACE(lines[k]);
      Json doc = docs[k];
      // Results come in the order of the input, numbered from 1; this book has no blank lines, so
      // document k is line k + 1.
      EXPECT_EQ(doc["line"], k + 1);
      // A bad line has no counterpart priced alone, so only its error flag and a message that is
      // not empty are checked.
      if (objects[k].is_null()) {
        EXPECT_EQ(doc["error"], true);
        EXPECT_FALSE(doc["message"].get<std::string>().empty());
        continue;
      }
      EXPECT_EQ(doc["id"], objects[k]["id"]);
      // A request priced alone has neither an id nor a line number, so both go before the
      // documents are compared.
      doc.erase("id");
      doc.erase("line");
      if (doc.contains("interval")) {
        // Its parts are timed too.
        for (const char *key : {"seconds", "lower_seconds", "upper_seconds"}) {
          // Erased on both sides. The second round of the loop over jobs finds them already gone
          // from alone, which does no harm.
          doc["interval"].erase(key);
          alone[k]["interval"].erase(key);
        }
        EXPECT_TRUE(doc["interval"]["lower"].is_number()) << doc["interval"];
      }
      // Greeks under the policy carry a time of their own. The gamma is checked to be a number
      // because two nulls would also compare equal.
      if (doc.contains("greeks") && doc["greeks"]["policy"] == true) {
        doc["greeks"].erase("seconds");
        alone[k]["greeks"].erase("seconds");
        EXPECT_TRUE(doc["greeks"]["gamma"][0].is_number()) << doc["greeks"];
      }
      EXPECT_EQ(Timeless(doc), alone[k]);
    }
  }
}

// Puts sixteen bad lines between two copies of a good one, and checks that each error stays on its
// own line and the good ones are priced as usual.
TEST(Batch, EachBadLineIsItsOwnErrorResult) {
  struct Case {
    const char *line;
    const char *message;  // a part of the line's error
  } cases[] = {
      {"{\"method\": \"loscb\"", "not valid JSON"},
      {"42", "a request is a JSON object"},
      {"{\"method\": \"loscb\", \"colour\": \"red\"}", "unknown key 'colour'"},
      {"{\"method\": \"loscb\", \"format\": \"csv\"}", "unknown key 'format' (an option of the whole batch)"},
      {"{\"method\": \"loscb\", \"jobs\": 2}", "unknown key 'jobs'"},
      {"{\"paths\": 100}", "no 'method'"},
      {"{\"method\": 3}", "'method' takes a text"},
      {"{\"method\": \"compare\"}", "unknown or unavailable method 'compare'"},
      {"{\"method\": \"loscb\", \"reps\": 2.5}", "--reps: '2.5' is not an integer"},
      {"{\"method\": \"loscb\", \"reps\": 0}", "--reps: '0' must be at least 1"},
      {"{\"method\": \"loscb\", \"spot\": [100, \"a\"]}", "'spot': \"a\" is not a number"},
      {"{\"method\": \"loscb\", \"spot\": []}", "'spot': empty array"},
      {"{\"method\": \"loscb\", \"rate\": [1, 2]}", "'rate' takes one value"},
      {"{\"method\": \"loscb\", \"rate\": {\"a\": 1}}", "'rate' takes a number"},
      {"{\"method\": \"loscb\", \"greeks\": 1}", "'greeks' takes true or false"},
      {"{\"method\": \"loscb\", \"vol\": [0.1, 0.2, 0.3]}", "--vol: 3 values for 2 assets"},
  };
  // The id is an object, to show that it comes back as it was given. A false flag and a null value
  // count as not given: no greeks, and the default rate of 0.05.
  const std::string good = "{\"id\": {\"book\": 7}, \"method\": \"loscb\", \"reps\": 1, "
                           "\"paths\": 300, \"greeks\": false, \"rate\": null}";
  std::string input = good + "\r\n\n   \n";
  for (const Case &c : cases) input += std::string(c.line) + "\n";
  input += good;  // no line break at the end
  const Outcome o = Command({"batch", "-", "-q", "--jobs", "2"}, input);
  EXPECT_EQ(o.status, 1);
  const std::vector<Json> docs = Json_Lines(o.out);
  // Sixteen cases and the two good lines give 18 documents; the two blank lines give none.
  ASSERT_EQ(docs.size(), std::size(cases) + 2);
  // Blank lines give no result, but count in the line numbers.
  EXPECT_EQ(docs[0]["line"], 1);
  EXPECT_EQ(docs[1]["line"], 4);
  EXPECT_EQ(docs.back()["line"], 4 + std::size(cases));
  for (const Json &d : {docs.front(), docs.back()}) {
    EXPECT_EQ(d["error"], false) << d.dump();
    EXPECT_EQ(d["id"], Json({{"book", 7}}));
    EXPECT_EQ(d["inputs"]["model"]["rate"], 0.05);
    EXPECT_FALSE(d.contains("greeks"));
  }
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Json &d = docs[k + 1];
    EXPECT_EQ(d["error"], true) << cases[k].line;
    // Looks for a part of the message, so its other words may change without breaking the test.
    EXPECT_NE(d["message"].get<std::string>().find(cases[k].message), std::string::npos)
        << cases[k].line << " gave " << d["message"];
    // A line that failed before pricing must not show prices at all, not even an empty list.
    EXPECT_FALSE(d.contains("prices"));
  }
}

// Three sources meet here: the line itself, then the options of the batch, then the built-in
// defaults; the first one that gives a value wins.
TEST(Batch, CommandLineOptionsAreTheLinesDefaults) {
  const std::string input =
      "{\"method\": \"loscb\", \"reps\": 1}\n"
      "{\"method\": \"loscb\", \"reps\": 1, \"paths\": 400, \"spot\": \"90,110\"}\n"
      "{\"method\": \"raq\"}\n";
  const Outcome o = Command({"batch", "-", "-q", "--paths", "300", "--spot", "100", "--cells",
                             "10", "--reps", "2"},
                            input);
  ASSERT_EQ(o.status, 0) << o.out;
  const std::vector<Json> docs = Json_Lines(o.out);
  ASSERT_EQ(docs.size(), 3u);
  // The first line gives only its repetitions, so 1 replaces the 2 of the command line, while
  // paths and spot come from there.
  EXPECT_EQ(docs[0]["inputs"]["method"]["paths"], 300);
  EXPECT_EQ(docs[0]["inputs"]["model"]["spot"], Json({100.0}));
  EXPECT_EQ(docs[0]["repetitions"], 1);
  EXPECT_EQ(docs[1]["inputs"]["method"]["paths"], 400);
  EXPECT_EQ(docs[1]["inputs"]["model"]["spot"], Json({90.0, 110.0}));
  // The default basis follows the number of assets of the line, two here, and not the single spot
  // of the command line.
  EXPECT_EQ(docs[1]["inputs"]["method"]["basis"], "CanD2");
  // The command line's value beats the method's own default.
  EXPECT_EQ(docs[2]["inputs"]["method"]["paths"], 300);
  EXPECT_EQ(docs[2]["repetitions"], 2);
}

TEST(Batch, CsvIsOneRowPerLine) {
  const std::string input =
      "{\"id\": \"a,b\", \"method\": \"tsrob\", \"reps\": 2, \"paths\": 300}\n"
      "{\"method\": \"bama\", \"reps\": 2, \"paths\": 300, \"spot\": 100, \"greeks\": true}\n"
      "nope\n";
  // Three kinds of row under one header: a plain pricing whose id holds a comma, one with greeks,
  // and a line that is no JSON.
  const Outcome o = Command({"batch", "-", "-q", "--format", "csv"}, input);
  EXPECT_EQ(o.status, 1);
  std::istringstream in(o.out);
  std::vector<std::string> rows;
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), 4u) << o.out;
  // rfind with position 0 can match only at the start, so this checks the beginning of the header.
  // The delta columns are there because one line of the batch asks for greeks.
  EXPECT_EQ(rows[0].rfind("line,id,method,error,repetitions,paths,BPrice_mean,BPrice_se,"
                          "FPrice_mean,FPrice_se,seconds,message,delta_1,delta_se_1,",
                          0),
            0u)
      << rows[0];
  // The text ",rho,rho_se" is 11 characters long, so this is the very end of the header.
  EXPECT_EQ(rows[0].substr(rows[0].size() - 11), ",rho,rho_se");
  // Splits a row at the commas outside quotes and drops the quotes: 1,"a,b",tsrob gives the cells
  // 1 and a,b and tsrob. It starts with one cell, so even an empty row has one.
  auto cells = [](const std::string &row) {
    std::vector<std::string> c(1);
    bool quoted = false;
    for (char ch : row) {
      if (ch == '"') quoted = !quoted;
      else if (ch == ',' && !quoted) c.emplace_back();
      else c.back() += ch;
    }
    return c;
  };
  const std::size_t columns = cells(rows[0]).size();
  // Rows without greeks and the failed row must be filled up with empty cells, or their columns
  // would shift against the header.
  for (const std::string &row : rows) EXPECT_EQ(cells(row).size(), columns) << row;
  EXPECT_EQ(rows[1].rfind("1,\"a,b\",tsrob,false,2,300,", 0), 0u) << rows[1];
  const std::vector<std::string> bama = cells(rows[2]);
  EXPECT_EQ(bama[2], "bama");
  // Counted from 0 in the header: 2 is the method, 3 the error, 8 FPrice_mean and 12 delta_1.
  EXPECT_EQ(bama[8], "");                           // no FPrice
  EXPECT_FALSE(bama[12].empty());                   // delta_1
  EXPECT_EQ(cells(rows[3])[3], "true");
  // The CSV form belongs to batch; for a single pricing it is a usage error.
  EXPECT_EQ(Command({"loscb", "--format", "csv"}).status, 2);
}

// A missing file argument, a file that cannot be opened, a file given to a single method and a
// negative number of jobs. Each must stop before anything is printed as a result.
TEST(Batch, UsageErrorsExitTwo) {
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"batch"}, {"batch", "/no/such/file.jsonl"},
        {"loscb", "requests.jsonl"}, {"batch", "-", "--jobs", "-1"}}) {
    const Outcome o = Command(args);
    EXPECT_EQ(o.status, 2) << args.back() << ": " << o.err;
    EXPECT_EQ(o.out, "");
  }
  // Nothing to price is not an error.
  const Outcome empty = Command({"batch", "-", "-q"}, "\n\n");
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");
}

// ---------------------------------------------------------------------------
// The pool itself.

void Dies(double *, double *, char *, int, const MethodParameters *,
          const BlackScholesParameters *, const OptionParameters *) {
  // SIGKILL cannot be caught, so the worker ends without a chance to send back any result.
  raise(SIGKILL);
}
// The library does not know this method; the pool gets it by its address. The two numbers say that
// it has an FPrice and no BPrice.
const PricingMethod Dying_Method = {"dying", "Dying_Price", 0, 1, Dies};

// Places a task that kills its worker between two good ones, and expects both good prices and one
// error result from two workers.
TEST(Workers, AWorkerThatDiesFailsItsTaskOnly) {
  const Method_List methods = Library_Methods();
  const Outcome single = Command({"loscb", "--reps", "1", "--paths", "200", "--format", "json",
                                  "-q"});
  vudeviva::cli::Parse_Outcome p;
  {
    // Parses a real command line to get a complete request with its defaults filled in; 6 is the
    // number of entries in argv.
    const char *argv[] = {"vudeviva-price", "loscb", "--reps", "1", "--paths", "200"};
    p = vudeviva::cli::Parse_Arguments(6, argv, methods);
  }
  ASSERT_EQ(p.kind, vudeviva::cli::Parse_Outcome::Run);
  const PricingMethod *loscb = Find_Pricing_Method("loscb");
  // The tasks hold pointers to the method and to p.request, so p has to stay alive until the
  // workers are done.
  std::vector<vudeviva::cli::Pricing_Task> tasks = {
      {loscb, &p.request}, {&Dying_Method, &p.request}, {loscb, &p.request}};
  std::vector<vudeviva::cli::Priced> got(tasks.size());
  // Counts how often each task reports. The check below wants exactly one report per task, the
  // dead one included: none lost and none given twice.
  std::vector<int> calls(tasks.size(), 0);
  // True is expected although a worker died: that is the failure of one task, not of the pool.
  EXPECT_TRUE(vudeviva::cli::Price_In_Workers(tasks, 2, [&](std::size_t i,
                                                            vudeviva::cli::Priced &&r) {
    ++calls[i];
    got[i] = std::move(r);
  }));
  EXPECT_EQ(calls, (std::vector<int>{1, 1, 1}));
  const double alone = Json::parse(single.out)["prices"]["FPrice"][0].get<double>();
  // Compared exactly, not within a tolerance: the third task, too, gives the very price of a run
  // alone.
  for (std::size_t i : {0u, 2u}) {
    ASSERT_EQ(got[i].fprice.size(), 1u);
    EXPECT_EQ(got[i].fprice[0], alone);
  }
  EXPECT_EQ(got[1].count, 0);
  EXPECT_EQ(got[1].message.rfind("#Error : the worker process ended", 0), 0u) << got[1].message;
}

// Checks how cores are divided between worker processes and the threads within each, for requests
// few and many. The return value of Set_Number_Threads(0) serves as the number of cores.
TEST(Workers, ShapeFillsTheCoresOnce) {
  vudeviva::cli::Request command;
  const int cores = Set_Number_Threads(0);
  vudeviva::cli::Worker_Shape s = vudeviva::cli::Shape_For(command, 1000);
  EXPECT_EQ(s.jobs, cores);
  EXPECT_EQ(s.threads, 1);
  // A single request has no use for a second worker, so its one worker gets every core as a
  // thread.
  s = vudeviva::cli::Shape_For(command, 1);
  EXPECT_EQ(s.jobs, 1);
  EXPECT_EQ(s.threads, cores);
  command.jobs = 3;
  command.threads = 0;
  // Three jobs are asked for but there are only two requests, so two workers start. With 8 cores
  // each has 4 threads; with a single core, 1 / 2 gives 0 and the count is raised to 1.
  s = vudeviva::cli::Shape_For(command, 2);
  EXPECT_EQ(s.jobs, 2);
  EXPECT_EQ(s.threads, cores / 2 > 0 ? cores / 2 : 1);
  command.threads = 5;
  // A number of threads given by the user is kept, whatever the number of requests.
  EXPECT_EQ(vudeviva::cli::Shape_For(command, 10).threads, 5);
}

// Sends a result through its byte form and back, with values that a careless encoding would lose:
// a negative zero, NaN, a number below the normal range and a zero byte inside the message.
TEST(Workers, PricesSurviveTheirBytes) {
  vudeviva::cli::Priced p;
  p.count = 2;
  p.has_bprice = p.has_fprice = true;
  p.bprice = {1.5, -0.0};
  p.fprice = {std::nan(""), 1e-310};
  // The length is given because the text holds a zero byte, where a plain C string would end: 11
  // characters, the zero and 7 more make 19.
  p.message = std::string("#All right.\0#End(2)", 19);
  p.seconds = 0.25;
  p.interval.emplace();
  p.interval->Upper = 3.5;
  std::snprintf(p.interval->Message, sizeof p.interval->Message, "#Error : none");
  p.greeks.emplace();
  p.greeks->policy = true;
  p.greeks->field = "policy";
  p.greeks->delta = {0.25, -0.5};
  p.greeks->gamma_se = {0.0, std::nan("")};
  p.greeks->value = 12.5;
  p.greeks->paths = 300;
  p.greeks->error = "#Error : later";
  vudeviva::cli::Priced back;
  const std::string bytes = vudeviva::cli::Serialise(p);
  ASSERT_TRUE(vudeviva::cli::Deserialise(bytes, back));
  EXPECT_EQ(back.count, 2);
  EXPECT_EQ(back.message, p.message);
  // -0.0 == 0.0 is true, so only the sign bit shows whether the sign survived. NaN likewise needs
  // isnan, as it is not equal to itself.
  EXPECT_EQ(std::signbit(back.bprice[1]), true);
  EXPECT_TRUE(std::isnan(back.fprice[0]));
  EXPECT_EQ(back.fprice[1], 1e-310);
  ASSERT_TRUE(back.interval.has_value());
  EXPECT_EQ(back.interval->Upper, 3.5);
  EXPECT_STREQ(back.interval->Message, "#Error : none");
  ASSERT_TRUE(back.greeks.has_value());
  EXPECT_EQ(back.greeks->delta, p.greeks->delta);
  EXPECT_TRUE(std::isnan(back.greeks->gamma_se[1]));
  EXPECT_EQ(back.greeks->value, 12.5);
  EXPECT_EQ(back.greeks->paths, 300);
  EXPECT_EQ(back.greeks->error, "#Error : later");
  EXPECT_TRUE(back.greeks->policy);
  EXPECT_STREQ(back.greeks->field, "policy");
  // Reads into the same object again, which still holds an interval and greeks from the first
  // round: the absent parts have to be cleared, not left as they were.
  p.interval.reset();
  p.greeks.reset();
  ASSERT_TRUE(vudeviva::cli::Deserialise(vudeviva::cli::Serialise(p), back));
  EXPECT_FALSE(back.interval.has_value());
  EXPECT_FALSE(back.greeks.has_value());
  // Input cut short is refused at any of these lengths, down to a single missing byte, and so is
  // one byte too many below.
  for (std::size_t cut : {std::size_t(0), std::size_t(5), bytes.size() - 1})
    EXPECT_FALSE(vudeviva::cli::Deserialise(bytes.substr(0, cut), back)) << cut;
  EXPECT_FALSE(vudeviva::cli::Deserialise(bytes + "x", back));
}

// ---------------------------------------------------------------------------
// Greeks.

// A call on one asset exercisable today (out of the money) and at maturity
// only: the European call, whose greeks have a closed form. By repricings,
// or under the policy (the same call whatever the policy).
struct Greeks_Way {
  // The way decides only which option asks for the greeks and how wide the checks of the document
  // are; the contract is the same for all.
  const char *method;
  bool policy;
};

// Has no state of its own; it only carries the parameter to the test.
class EuropeanLikeGreeks : public testing::TestWithParam<Greeks_Way> {};

TEST_P(EuropeanLikeGreeks, MeetTheClosedFormWithinTheirErrors) {
  // The arguments are those of the command below: spot 100, strike 100, rate 0.05, dividend 0.02,
  // volatility 0.25 and one year. A change to one has to be made in both places.
  const support::Call_Greeks bs = support::Black_Scholes_Call(100, 100, 0.05, 0.02, 0.25, 1);
  const Greeks_Way way = GetParam();
  std::vector<std::string> args = {
      way.method, "--spot", "100",   "--strike", "100",    "--rate",   "0.05",  "--dividend",
      "0.02",     "--vol",  "0.25",  "--maturity", "1",    "--dates",  "2",     "--payoff",
      "CallBasket", "--reps", "10", "--paths", "20000", "--basis", "CanD1", "--basis-dim",
      "3",        "--format", "json", "-q"};
  // The two requests exclude each other here, and the policy also gets its own number of fresh
  // paths.
  if (way.policy)
    args.insert(args.end(), {"--greeks-policy", "--greeks-paths", "100000"});
  else
    args.push_back("--greeks");
  const Outcome o = Command(args);
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  const Json g = Json::parse(o.out)["greeks"];
  ASSERT_EQ(g["error"], false) << g.dump();
  EXPECT_EQ(g["policy"], way.policy);
  // The value under the policy is an estimate from random paths, so it is held to four of its
  // standard errors.
  if (way.policy) {
    EXPECT_EQ(g["paths"], 100000);
    EXPECT_NEAR(g["value"].get<double>(), bs.price, 4 * g["value_se"].get<double>());
  }
  // The tolerance is four standard errors plus the slack: a vega with an error of 0.01 may be off
  // by 0.04 + 0.05 = 0.09.
  struct Expected {
    const char *name;
    double value;
    double slack;  // the finite difference's own bias, and the rounding of a tiny se
  } expected[] = {
      {"delta", bs.delta, 1e-3},
      {"gamma", bs.gamma, 2e-4},
      {"vega", bs.vega, 0.05},
      {"rho", bs.rho, 0.05},
  };
  for (const Expected &e : expected) {
    const Json &v = g[e.name], &se = g[std::string(e.name) + "_se"];
    // Delta, gamma and vega come as one entry per asset, rho as a single number; with one asset
    // the first entry is the one wanted.
    const double value = v.is_array() ? v[0].get<double>() : v.get<double>();
    const double error = se.is_array() ? se[0].get<double>() : se.get<double>();
    // Without an error above zero the reported uncertainty would say nothing, and the next check
    // would rest on the slack alone.
    EXPECT_GT(error, 0) << e.name;
    EXPECT_NEAR(value, e.value, 4 * error + e.slack) << e.name << " se " << error;
  }
}

INSTANTIATE_TEST_SUITE_P(Greeks, EuropeanLikeGreeks,
                         testing::Values(Greeks_Way{"loscb", false}, Greeks_Way{"loscbh", false},
                                         Greeks_Way{"loscb", true}, Greeks_Way{"raq", true}),
                         [](const auto &info) {
                           // Test names must differ within the suite, and loscb appears both ways,
                           // so the way is added: loscb_policy and loscb_repricings.
                           return std::string(info.param.method) +
                                  (info.param.policy ? "_policy" : "_repricings");
                         });

TEST(Greeks, ABumpThatFailsIsAnError) {
  // A volatility below its bump: the state bumped down has a negative one.
  const Outcome o = Command({"loscb", "--spot", "100", "--vol", "0.005", "--reps", "2",
                             "--paths", "300", "--greeks", "--format", "json", "-q"});
  // The default bump is 0.01, so the lower state would have a volatility of 0.005 - 0.01 = -0.005.
  // The failure of that state makes the whole run exit with 1.
  EXPECT_EQ(o.status, 1);
  const Json doc = Json::parse(o.out);
  EXPECT_EQ(doc["error"], true);
  EXPECT_EQ(doc["greeks"]["error"], true);
  EXPECT_NE(doc["greeks"]["message"].get<std::string>().find("volatility down of asset 1"),
            std::string::npos)
      << doc["greeks"];
  // The missing greek is null, not zero, so it cannot be mistaken for a value.
  EXPECT_TRUE(doc["greeks"]["vega"][0].is_null());
  // The base price is there all the same.
  EXPECT_EQ(doc["prices"]["FPrice"].size(), 2u);
}

TEST(Greeks, TextAndCompare) {
  // bama has no FPrice, so its greeks are those of BPrice. The bump given for the spot has to show
  // in the heading beside the two defaults.
  Outcome o = Command({"bama", "--reps", "2", "--paths", "300", "--cells", "10", "--greeks",
                       "-q", "--bump-spot", "0.02"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("Greeks   of BPrice; bumps: spot 0.02 relative, volatility 0.01, "
                       "rate 0.0001\n"),
            std::string::npos)
      << o.out;
  // With no spot given there are two assets, so the table needs a row for asset 2 as well as the
  // row for rho.
  EXPECT_NE(o.out.find("         2      "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("         rho    "), std::string::npos) << o.out;

  o = Command({"compare", "--methods", "loscb,raq", "--reps", "2", "--paths", "300", "--cells",
               "10", "--greeks", "--format", "json", "-q"});
  const Json doc = Json::parse(o.out);
  ASSERT_EQ(doc["methods"].size(), 2u);
  for (const Json &m : doc["methods"]) {
    EXPECT_EQ(m["greeks"]["price"], "FPrice");
    EXPECT_EQ(m["greeks"]["delta"].size(), 2u);
  }
  // Each the same as the method priced alone with its greeks.
  const Outcome alone = Command({"raq", "--reps", "2", "--paths", "300", "--cells", "10",
                                 "--greeks", "--format", "json", "-q"});
  // raq comes second in the list, after loscb has been priced, and must still give the same greeks
  // as alone.
  EXPECT_EQ(Json::parse(alone.out)["greeks"], doc["methods"][1]["greeks"]);
}

TEST(Greeks, UnderThePolicyOneProcessPricesAndValuesTheStates) {
  // The pricing's own prices and message; the greeks in the same document,
  // with the policy's value and its paths; the text says what they are of.
  const std::vector<std::string> base = {"loscb", "--reps", "2", "--paths", "400", "-q"};
  // Adds options to a fresh copy of the base, so the runs differ only in what they name.
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    return Command(args);
  };
  const Outcome plain = with({"--format", "json"});
  const Outcome o = with({"--greeks-policy", "--greeks-paths", "3000", "--format", "json"});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  const Json doc = Json::parse(o.out), alone = Json::parse(plain.out);
  // Asking for the greeks must not disturb the random numbers of the pricing, so the prices match
  // those of the plain run exactly.
  EXPECT_EQ(doc["prices"], alone["prices"]);
  EXPECT_EQ(doc["message"], alone["message"]);
  const Json &g = doc["greeks"];
  EXPECT_EQ(g["price"], "policy");
  EXPECT_EQ(g["policy"], true);
  EXPECT_EQ(g["paths"], 3000);
  EXPECT_EQ(g["delta"].size(), 2u);
  EXPECT_GT(g["value_se"].get<double>(), 0);
  EXPECT_TRUE(g["seconds"].is_number());
  // A message appears in the greeks only with an error, as the test of the failures shows.
  EXPECT_FALSE(g.contains("message"));

  // With an interval too: each keeps its own policy, the prices still the
  // pricing's, the interval's lower bound the policy's value.
  const Outcome both = with({"--greeks-policy", "--greeks-paths", "3000", "--interval",
                             "--lower-paths", "3000", "--outer", "10", "--inner", "10",
                             "--format", "json"});
  ASSERT_EQ(both.status, 0) << both.out;
  const Json b = Json::parse(both.out);
  EXPECT_EQ(b["prices"], alone["prices"]);
  // Both are the value of the policy over 3000 fresh paths; they can agree exactly because
  // --lower-paths and --greeks-paths are equal.
  EXPECT_EQ(b["greeks"]["value"], b["interval"]["lower"]);
  EXPECT_EQ(b["greeks"]["delta"], g["delta"]);

  const Outcome text = with({"--greeks-policy", "--greeks-paths", "3000"});
  EXPECT_NE(text.out.find("Greeks   under the policy, 3000 paths: value "), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("         rho    "), std::string::npos) << text.out;

  // The repricings' greeks say they are not.
  const Outcome repriced = with({"--greeks", "--format", "json"});
  EXPECT_EQ(Json::parse(repriced.out)["greeks"]["policy"], false);
}

// Two refused bumps and one failed pricing. In each, the greeks carry their own message while the
// document still lists a price per repetition.
TEST(Greeks, UnderThePolicyFailuresAreReportedWithThePrice) {
  struct Case {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"loscb", "--spot", "100", "--vol", "0.005"},
       "#Error : Greeks volatility bump must be below every volatility."},
      {{"loscb", "--bump-spot", "0"}, "#Error : Greeks bumps must be finite and >0."},
      {{"loscb", "--spot", "-1"},
       "#Error : No exercise policy for the greeks: the pricing failed."},
  };
  for (const Case &c : cases) {
    // A copy, since the cases are constant and the common options have to be added.
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--reps", "2", "--paths", "300", "--greeks-policy",
                             "--greeks-paths", "100", "--format", "json", "-q"});
    const Outcome o = Command(args);
    EXPECT_EQ(o.status, 1) << c.message;
    const Json doc = Json::parse(o.out);
    EXPECT_EQ(doc["error"], true);
    EXPECT_EQ(doc["greeks"]["error"], true);
    EXPECT_EQ(doc["greeks"]["message"], c.message);
    EXPECT_TRUE(doc["greeks"]["gamma"][0].is_null());
    EXPECT_EQ(doc["prices"]["FPrice"].size(), 2u);
  }
  // No fresh path is a bad command line.
  EXPECT_EQ(Command({"loscb", "--greeks-policy", "--greeks-paths", "0"}).status, 2);
}

// Compares raq, second in the list, with raq alone. Unlike the greeks by repricings, these carry a
// time, which is erased from both before the comparison.
TEST(Greeks, UnderThePolicyInACompareEachMethodAsAlone) {
  const std::vector<std::string> common = {"--reps", "2", "--paths", "300", "--cells", "10",
                                           "--greeks-policy", "--greeks-paths", "2000",
                                           "--format", "json", "-q"};
  std::vector<std::string> args = {"compare", "--methods", "loscb,raq"};
  args.insert(args.end(), common.begin(), common.end());
  const Json doc = Json::parse(Command(args).out);
  ASSERT_EQ(doc["methods"].size(), 2u);
  args = {"raq"};
  args.insert(args.end(), common.begin(), common.end());
  Json alone = Json::parse(Command(args).out)["greeks"], compared = doc["methods"][1]["greeks"];
  EXPECT_EQ(compared["policy"], true);
  alone.erase("seconds");
  compared.erase("seconds");
  EXPECT_EQ(alone, compared);
}

}  // namespace
