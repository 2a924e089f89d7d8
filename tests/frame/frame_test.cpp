// The repetition loop, driven by a small method that follows the same
// lifecycle as the real ones; the method table; the correlation shapes.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/message.hpp"
#include "support/request.hpp"
#include "vudeviva.h"

namespace {

struct Calls {
  std::vector<int> last_flags;
  std::vector<std::string> progress;
  // Progress texts and method runs in the order they happen; a run shows
  // the buffer as the loop hands it over.
  std::vector<std::string> events;
} calls;

// A method in the shape of the real ones: zero outputs, empty the buffer,
// check, compute from the random stream, report, note the last repetition.
void Toy_Method(double *BPrice, double *FPrice, char *Error, int Last_Repetition,
                const MethodParameters *Method, const BlackScholesParameters *Model,
                const OptionParameters *) {
  if (BPrice) *BPrice = 0.0;
  if (FPrice) *FPrice = 0.0;
  calls.events.push_back("run on [" + std::string(Error) + "]");
  vudeviva::Clear(Error);
  calls.last_flags.push_back(Last_Repetition);
  if (Model->Spot[0] <= 0) vudeviva::Append(Error, "#Error : Black&Scholes spots must be >0.");
  if (vudeviva::Failed(Error)) return;
  double sum = 0;
  for (int i = 0; i < Method->Number_Paths; ++i) sum += Gauss();
  if (FPrice) *FPrice = sum / Method->Number_Paths;
  if (BPrice) *BPrice = 1.0;
  if (Method->Number_Cells > 0)  // stands for a warning at each date
    for (int k = 0; k < Method->Number_Cells; ++k)
      vudeviva::Append_Format(Error, "%s%d", Cholesky_Warning, k);
  if (!vudeviva::Failed(Error)) vudeviva::Append(Error, "#All right.");
}

const PricingMethod Toy = {"toy", "Toy_Price", 1, 1, Toy_Method};
const PricingMethod ToyF = {"toyf", "ToyF_Price", 0, 1, Toy_Method};

// The progress of a run goes to the Calls record given as the context.
void Sink(void *Context, const char *Text) {
  Calls &c = *static_cast<Calls *>(Context);
  c.progress.emplace_back(Text);
  c.events.emplace_back(Text);
}

// A request of `repetitions` runs of a toy method, its progress noted in
// `calls`.
struct Toy_Request {
  support::Request q;
  int repetitions;
  Toy_Request(int reps, const char *generator = "MRGK5") : repetitions(reps) {
    q.spot = {100};
    q.paths = 100;
    q.cells = 0;
    q.generator = generator;
  }
  PricingResult Run(const PricingMethod &m = Toy) {
    calls = Calls{};
    const support::Records r = support::Make_Records(q, repetitions);
    return Run_Repetitions(&m, &r.method, &r.model, &r.option, Sink, &calls);
  }
};

TEST(Frame, ThreeRepetitionsContinueTheStream) {
  Toy_Request r(3);
  PricingResult res = r.Run();
  ASSERT_EQ(res.Number_Prices, 3);
  EXPECT_STREQ(res.Type_Name, "Toy_Price");
  EXPECT_STREQ(res.Message, "#All right.#End(3)");
  EXPECT_NE(res.FPrice[0], res.FPrice[1]);
  EXPECT_NE(res.FPrice[1], res.FPrice[2]);
  EXPECT_NE(res.FPrice[0], res.FPrice[2]);
  EXPECT_EQ(calls.last_flags, (std::vector<int>{0, 0, 1}));
  std::vector<std::string> expected = {"computing 1...", "done\r\n", "computing 2...",
                                       "done\r\n", "computing 3...", "done\r\n"};
  EXPECT_EQ(calls.progress, expected);
  // Each repetition is announced before its run and closed after it, and
  // its mark follows it in the buffer.
  const std::vector<std::string> events = {
      "computing 1...", "run on []",                   "done\r\n",
      "computing 2...", "run on [#All right.#End(1)]", "done\r\n",
      "computing 3...", "run on [#All right.#End(2)]", "done\r\n"};
  EXPECT_EQ(calls.events, events);
  Free_PricingResult(&res);
  EXPECT_EQ(res.FPrice, nullptr);
}

TEST(Frame, SameRequestTwiceGivesTheSamePrices) {
  Toy_Request r(2);
  PricingResult a = r.Run();
  PricingResult b = r.Run();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(a.FPrice[i], b.FPrice[i]);
  Free_PricingResult(&a);
  Free_PricingResult(&b);
}

TEST(Frame, SingleRepetitionIsTheLast) {
  Toy_Request r(1);
  PricingResult res = r.Run(ToyF);
  EXPECT_EQ(res.BPrice, nullptr);
  ASSERT_NE(res.FPrice, nullptr);
  EXPECT_STREQ(res.Message, "#All right.#End(1)");
  EXPECT_EQ(calls.last_flags, (std::vector<int>{1}));
  Free_PricingResult(&res);
}

TEST(Frame, FailedCheckGivesZeroPricesAndTheLastMessages) {
  Toy_Request r(2);
  r.q.spot[0] = -1;
  PricingResult res = r.Run();
  EXPECT_EQ(res.FPrice[0], 0.0);
  EXPECT_EQ(res.FPrice[1], 0.0);
  EXPECT_EQ(res.BPrice[1], 0.0);
  EXPECT_STREQ(res.Message, "#Error : Black&Scholes spots must be >0.#End(2)");
  Free_PricingResult(&res);
}

TEST(Frame, UnknownGeneratorRunsNothing) {
  Toy_Request r(3, "mrgk5");
  PricingResult res = r.Run();
  EXPECT_STREQ(res.Message, "#Error : Unknown pseudo-random generator (mrgk5)");
  ASSERT_EQ(res.Number_Prices, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(res.FPrice[i], 0.0);
  EXPECT_TRUE(calls.last_flags.empty());
  EXPECT_TRUE(calls.progress.empty());
  Free_PricingResult(&res);
}

TEST(Frame, NoRepetition) {
  for (int n : {0, -4}) {
    Toy_Request r(n);
    PricingResult res = r.Run();
    EXPECT_EQ(res.Number_Prices, 0);
    EXPECT_EQ(res.FPrice, nullptr);
    EXPECT_STREQ(res.Message, "");
    EXPECT_TRUE(calls.progress.empty());
    Free_PricingResult(&res);
  }
  Toy_Request bad(0, "NONE");
  PricingResult res = bad.Run();
  EXPECT_STREQ(res.Message, "#Error : Unknown pseudo-random generator (NONE)");
  Free_PricingResult(&res);
}

TEST(Frame, MissingMethodIsReported) {
  Toy_Request r(1);
  const support::Records records = support::Make_Records(r.q, 1);
  PricingResult res =
      Run_Repetitions(nullptr, &records.method, &records.model, &records.option, nullptr, nullptr);
  EXPECT_EQ(res.Number_Prices, 0);
  EXPECT_EQ(std::string(res.Message).rfind("#Error : ", 0), 0u);
}

TEST(Frame, ThousandsOfWarningsStayInsideTheBuffer) {
  Toy_Request r(2);
  r.q.cells = 5000;
  PricingResult res = r.Run();
  std::size_t length = strnlen(res.Message, sizeof res.Message);
  EXPECT_EQ(length, sizeof res.Message - 1);
  EXPECT_EQ(std::string(res.Message).rfind(Cholesky_Warning, 0), 0u);
  Free_PricingResult(&res);
}

// What a stand-in method gives at each repetition: its prices, a text of
// its own and whether it ends with the success mark, as all methods but
// bama do.
struct Outcome {
  double b, f;
  const char *text;
  bool mark;
};
std::vector<Outcome> Outcomes;
std::size_t Outcome_Run = 0;
void Given_Outcome(double *BPrice, double *FPrice, char *Error, int, const MethodParameters *,
                   const BlackScholesParameters *, const OptionParameters *) {
  const Outcome &o = Outcomes[Outcome_Run++ % Outcomes.size()];
  vudeviva::Clear(Error);
  if (BPrice) *BPrice = o.b;
  if (FPrice) *FPrice = o.f;
  vudeviva::Append(Error, o.text);
  if (o.mark && !vudeviva::Failed(Error)) vudeviva::Append(Error, "#All right.");
}
const PricingMethod Given = {"given", "Given_Price", 1, 1, Given_Outcome};
const PricingMethod Given_F = {"givenf", "GivenF_Price", 0, 1, Given_Outcome};

TEST(Frame, NonFinitePricesAreKeptWithAWarning) {
  const double inf = INFINITY, nan = NAN;
  const std::string W = NonFinitePrice_Warning;
  const std::string cholesky = std::string(Cholesky_Warning) + "3";
  struct Case {
    const char *name;
    const PricingMethod *method;
    std::vector<Outcome> outcomes;  // one per repetition
    std::string message;
  };
  const Case cases[] = {
      {"finite", &Given, {{1, 2, "", true}}, "#All right.#End(1)"},
      // The warning takes the place of the success mark.
      {"infinite_bprice", &Given, {{inf, 2, "", true}}, W + "#End(1)"},
      {"nan_fprice", &Given, {{1, nan, "", true}}, W + "#End(1)"},
      {"both_once", &Given, {{-inf, nan, "", true}}, W + "#End(1)"},
      {"after_other_warnings", &Given, {{1, nan, cholesky.c_str(), true}},
       cholesky + W + "#End(1)"},
      {"no_success_mark", &Given, {{nan, 0, "", false}}, W + "#End(1)"},
      // A price the method does not have is not looked at.
      {"fprice_only", &Given_F, {{nan, 2, "", true}}, "#All right.#End(1)"},
      // Each repetition says it for itself; the message is the last one's.
      {"first_of_two", &Given, {{inf, 1, "", true}, {1, 1, "", true}}, "#All right.#End(2)"},
      {"second_of_two", &Given, {{1, 1, "", true}, {inf, 1, "", true}}, W + "#End(2)"},
  };
  for (const Case &c : cases) {
    Outcomes = c.outcomes;
    Outcome_Run = 0;
    Toy_Request r(static_cast<int>(c.outcomes.size()));
    PricingResult res = r.Run(*c.method);
    EXPECT_EQ(std::string(res.Message), c.message) << c.name;
    ASSERT_EQ(res.Number_Prices, static_cast<int>(c.outcomes.size())) << c.name;
    for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
      const Outcome &o = c.outcomes[i];
      if (res.BPrice != nullptr) {
        EXPECT_TRUE(res.BPrice[i] == o.b || (std::isnan(o.b) && std::isnan(res.BPrice[i])))
            << c.name;
      }
      EXPECT_TRUE(res.FPrice[i] == o.f || (std::isnan(o.f) && std::isnan(res.FPrice[i])))
          << c.name;
    }
    Free_PricingResult(&res);
  }
}

TEST(MethodTable, ByFunctionNumberAndByName) {
  // The host's numbering; the methods not built in yet have no entry.
  const char *const names[] = {"bama", "brgl", "loscb", "loscbn", "loscbh", "raq", "tsrob", "qopt"};
  static_assert(sizeof names / sizeof names[0] == VUDEVIVA_NUMBER_OF_METHODS);
  int built = 0;
  for (int n = 1; n <= VUDEVIVA_NUMBER_OF_METHODS; ++n) {
    const PricingMethod *m = Pricing_Method_Number(n);
    EXPECT_EQ(m, Find_Pricing_Method(names[n - 1])) << n;
    if (m == nullptr) continue;
    ++built;
    EXPECT_STREQ(m->Name, names[n - 1]);
    ASSERT_NE(m->Run, nullptr) << n;
    EXPECT_TRUE(m->Has_BPrice || m->Has_FPrice) << n;
    // "LoScB_Price" for "loscb": the type name spells the host name.
    std::string type = m->Type_Name;
    for (char &c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(type, std::string(names[n - 1]) + "_price") << n;
  }
  EXPECT_GE(built, 4);
  for (int n : {-1, 0, VUDEVIVA_NUMBER_OF_METHODS + 1}) EXPECT_EQ(Pricing_Method_Number(n), nullptr);
  EXPECT_EQ(Find_Pricing_Method("LoScB"), nullptr);
  EXPECT_EQ(Find_Pricing_Method(nullptr), nullptr);
}

TEST(Correlation, Shapes) {
  struct Case {
    int d, m, n;
    std::vector<double> input;
    int status;
    std::vector<double> pairs;  // (0,1), (0,2), (1,2), ...
  };
  const std::vector<Case> cases = {
      {3, 1, 1, {0.3}, 0, {0.3, 0.3, 0.3}},
      {3, 3, 1, {0.1, 0.2, 0.3}, 0, {0.1, 0.2, 0.3}},
      {3, 3, 3, {1, 0.7, 0.2, 0.4, 1, 0.5, 0.6, 0.8, 1}, 0, {0.7, 0.2, 0.5}},
      {3, 2, 3, {0, 0, 0, 0, 0, 0}, 1, {}},
      {3, 1, 3, {0.1, 0.2, 0.3}, 1, {}},
      {1, 1, 1, {0.9}, 0, {}},
  };
  for (const Case &c : cases) {
    std::vector<double> out(c.d * c.d, -7);
    EXPECT_EQ(Expand_Correlation(c.d, c.input.data(), c.m, c.n, out.data()), c.status);
    if (c.status != 0) continue;
    std::size_t p = 0;
    for (int j = 0; j < c.d; ++j) {
      EXPECT_EQ(out[j * c.d + j], 1.0);
      for (int k = j + 1; k < c.d; ++k) EXPECT_EQ(out[j * c.d + k], c.pairs[p++]);
    }
  }
}

}  // namespace
