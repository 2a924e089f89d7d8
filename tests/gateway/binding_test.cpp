// The host binding driven as Scilab drives it: the three lists placed on
// the host stack, a function number and the argument and result counts
// set, then vudeviva_; the result list read back from the stack.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gateway/host.hpp"
#include "support/request.hpp"
#include "vudeviva.h"

namespace {

// A host value that owns what it points to.
struct Value {
  char type = 'd';
  int rows = 1, columns = 1;
  std::vector<double> doubles;
  std::vector<int> integers;
  std::string text;

  HostValue View() const {
    const void *values = type == 'd'   ? static_cast<const void *>(doubles.data())
                         : type == 'i' ? static_cast<const void *>(integers.data())
                                       : static_cast<const void *>(text.c_str());
    return {type, rows, columns, values};
  }
};

Value D(std::vector<double> v, int rows = -1, int columns = 1) {
  Value x;
  x.rows = rows < 0 ? static_cast<int>(v.size()) : rows;
  x.columns = columns;
  x.doubles = std::move(v);
  return x;
}
Value D(double v) { return D(std::vector<double>{v}); }
Value I(int v) {
  Value x;
  x.type = 'i';
  x.integers = {v};
  return x;
}
Value C(std::string s) {
  Value x;
  x.type = 'c';
  x.text = std::move(s);
  return x;
}
// The first element of a typed list built by Scilab: the type name and the
// field names, a 1 x n matrix of strings.
Value S(const std::vector<std::string> &names) {
  Value x;
  x.type = 'S';
  x.columns = static_cast<int>(names.size());
  for (const std::string &n : names) x.text += n + '\0';
  return x;
}

std::vector<std::string> console;
void Record(void *, const char *Text) { console.emplace_back(Text); }

struct Result {
  int position = 0;
  std::string error;
  std::vector<std::string> names;
  std::vector<std::vector<double>> prices;
  std::string message;
};

using List = std::vector<Value>;

// A request of one host function, as a user builds it: integers typed as
// plain numbers, vectors as columns.
struct Request {
  List method = {C("LoScB"), D(2), D(2000), C("MRGK5"), C("CanD2"), D(6), D(0), D(0)};
  List model = {C("BS"), D(2), D({100, 100}), D(0.05), D({0.1, 0.1}), D({0.2, 0.2}), D(0.0)};
  List option = {C("OP"), C("CallMax"), D(3.0), D(10), D({0.5, 0.5}), D(100)};
  int arguments = 3;
  int results = 1;

  static bool Put(int p, const List &list) {
    std::vector<HostValue> views;
    for (const Value &v : list) views.push_back(v.View());
    return Host_Put_List(p, static_cast<int>(views.size()), views.data()) == 1;
  }

  Result Call(int function) const {
    Host_Reset();
    console.clear();
    Host_Set_Console(Record, nullptr);
    EXPECT_TRUE(Put(1, method));
    EXPECT_TRUE(Put(2, model));
    EXPECT_TRUE(Put(3, option));
    Result r;
    r.position = Host_Call(function, arguments, results);
    r.error = Host_Error();
    Host_Set_Console(nullptr, nullptr);
    HostValue list;
    if (r.position == 0 || !Host_Get_Element(r.position, 0, &list)) return r;
    EXPECT_EQ(list.Type, 't');
    for (int e = 1; e <= list.Rows; ++e) {
      HostValue v;
      EXPECT_TRUE(Host_Get_Element(r.position, e, &v));
      if (v.Type == 'S') {
        const char *s = static_cast<const char *>(v.Values);
        for (int k = 0; k < v.Rows * v.Columns; ++k, s += std::strlen(s) + 1) r.names.push_back(s);
      } else if (v.Type == 'd') {
        EXPECT_EQ(v.Columns, 1);
        const double *x = static_cast<const double *>(v.Values);
        r.prices.emplace_back(x, x + v.Rows);
      } else if (v.Type == 'c') {
        EXPECT_EQ(v.Columns, 1);
        r.message.assign(static_cast<const char *>(v.Values), v.Rows);
      }
    }
    return r;
  }
};

// The default request through the repetition loop, without the host.
support::Frame_Run Reference(const char *name) {
  support::Request q = support::Built_In_Example();
  q.paths = 2000;
  q.basis_dim = 6;
  q.regressor_start = 0;
  q.cells = 20;
  q.batches = 10;
  return support::Through_The_Frame(name, q, 2);
}

TEST(Binding, FunctionThreeRunsLoScB) {
  Request r;
  Result res = r.Call(3);
  EXPECT_EQ(res.error, "");
  EXPECT_EQ(res.position, 7);
  EXPECT_EQ(intersci_[vudeviva::host::Intersci_Output], 7);
  EXPECT_EQ(res.names, (std::vector<std::string>{"LoScB_Price", "FPrice", "Message"}));
  ASSERT_EQ(res.prices.size(), 1u);
  ASSERT_EQ(res.prices[0].size(), 2u);
  EXPECT_EQ(res.message, "#All right.#End(2)");

  EXPECT_EQ(res.prices[0], Reference("loscb").f);
  EXPECT_NE(res.prices[0][0], res.prices[0][1]);

  EXPECT_EQ(console,
            (std::vector<std::string>{"computing 1...", "done\r\n", "computing 2...", "done\r\n"}));
}

TEST(Binding, EveryRowRunsItsEntryPointUnderItsName) {
  const char *names[] = {"bama", "brgl", "loscb", "loscbn", "loscbh", "raq", "tsrob", "qopt"};
  Request r;
  r.arguments = 2;
  for (int f = 1; f <= 8; ++f) {
    Result res = r.Call(f);
    EXPECT_EQ(res.error,
              std::string(names[f - 1]) + ": Wrong number of input arguments: 3 expected.");
  }
}

TEST(Binding, WrongCountsAreRefusedBeforeAnyComputation) {
  struct Case {
    int arguments, results;
    const char *error;
  };
  const Case cases[] = {
      {2, 1, "loscb: Wrong number of input arguments: 3 expected."},
      {4, 1, "loscb: Wrong number of input arguments: 3 expected."},
      {3, 2, "loscb: Wrong number of output arguments: 1 expected."},
      {3, 0, "loscb: Wrong number of output arguments: 1 expected."},
  };
  for (const Case &c : cases) {
    Request r;
    r.arguments = c.arguments;
    r.results = c.results;
    Result res = r.Call(3);
    EXPECT_EQ(res.position, 0);
    EXPECT_EQ(res.error, c.error);
    EXPECT_TRUE(console.empty());
    HostValue v;
    EXPECT_EQ(Host_Get_Element(4, 0, &v), 0) << "nothing created";
  }
}

TEST(Binding, FunctionNumbersOutsideTheTableCallNothing) {
  for (int f : {0, 9, -1, INT_MAX, INT_MIN}) {
    Request r;
    Result res = r.Call(f);
    EXPECT_EQ(res.position, 0);
    EXPECT_EQ(res.error, "");
    EXPECT_TRUE(console.empty());
  }
}

TEST(Binding, NegativeArgumentCountReadsAsNone) {
  Host_Reset();
  com_[vudeviva::host::Com_Function] = 3;
  com_[vudeviva::host::Com_Arguments] = -2;
  com_[vudeviva::host::Com_Results] = 1;
  EXPECT_EQ(vudeviva_(), 0);
  EXPECT_EQ(com_[vudeviva::host::Com_Arguments], 0);
  EXPECT_STREQ(Host_Error(), "loscb: Wrong number of input arguments: 3 expected.");
}

TEST(Binding, TwoPriceMethodsLeaveFourElementsAtPositionEight) {
  Request r;
  r.method = {C("TsRoB"), D(2), D(2000), C("MRGK5"), C("CanD2"), D(6), D(0)};
  Result res = r.Call(7);
  EXPECT_EQ(res.error, "");
  EXPECT_EQ(res.position, 8);
  EXPECT_EQ(res.names, (std::vector<std::string>{"TsRoB_Price", "BPrice", "FPrice", "Message"}));
  ASSERT_EQ(res.prices.size(), 2u);
  const support::Frame_Run ref = Reference("tsrob");
  EXPECT_EQ(res.prices[0], ref.b);
  EXPECT_EQ(res.prices[1], ref.f);

  r.method = {C("QOpt"), D(2), D(100), C("MRGK5"), D(10), C("./"), C("default")};
  res = r.Call(8);
  EXPECT_EQ(res.error, "");
  EXPECT_EQ(res.position, 8);
  EXPECT_EQ(res.names, (std::vector<std::string>{"QOpt_Price", "BPrice", "FPrice", "Message"}));
  ASSERT_EQ(res.prices.size(), 2u);
  EXPECT_EQ(res.prices[0].size(), 2u);
}

// BaMa's one price is a BPrice, at position 6 and in element 2.
TEST(Binding, BaMaLeavesItsBPriceAtPositionSeven) {
  Request r;
  r.method = {C("BaMa"), D(2), D(2000), C("MRGK5"), D(20), D(10)};
  Result res = r.Call(1);
  EXPECT_EQ(res.error, "");
  EXPECT_EQ(res.position, 7);
  EXPECT_EQ(res.names, (std::vector<std::string>{"BaMa_Price", "BPrice", "Message"}));
  ASSERT_EQ(res.prices.size(), 1u);
  const support::Frame_Run ref = Reference("bama");
  EXPECT_EQ(res.prices[0], ref.b);
  EXPECT_EQ(res.message, ref.message);
  EXPECT_GT(res.prices[0][0], 0.0);
}

TEST(Binding, CorrelationShapes) {
  struct Case {
    int d;
    Value input;
    std::vector<double> pairs;  // (0,1), (0,2), (1,2); empty: rejected
  };
  // Column-major, as the host stores it; symmetric, its diagonal not read.
  const std::vector<double> matrix = {1, 0.4, 0.2, 0.4, 7, 0.5, 0.2, 0.5, 1};
  const Case cases[] = {
      {3, D(0.3), {0.3, 0.3, 0.3}},
      {3, D({0.1, 0.2, 0.3}), {0.1, 0.2, 0.3}},
      {3, D(matrix, 3, 3), {0.4, 0.2, 0.5}},
      {3, D({0.1, 0.2, 0.3}, 1, 3), {}},
      {3, D({0, 0, 0, 0, 0, 0}, 2, 3), {}},
      {3, D({0.1, 0.2}), {}},
      {1, D(0.9), {}},
  };
  for (const Case &c : cases) {
    Request r;
    r.method[2] = D(10);  // few paths: the expansion is what counts
    r.model[1] = D(c.d);
    r.model[2] = D(std::vector<double>(c.d, 100));
    r.model[4] = D(std::vector<double>(c.d, 0.1));
    r.model[5] = D(std::vector<double>(c.d, 0.2));
    r.model[6] = c.input;
    r.option[4] = D(std::vector<double>(c.d, 1.0 / c.d));
    Result res = r.Call(3);
    if (c.pairs.empty() && c.d > 1) {
      EXPECT_EQ(res.error, "Bad correlation format.");
      EXPECT_EQ(res.position, 0);
      continue;
    }
    ASSERT_EQ(res.error, "");
    HostValue out;
    ASSERT_TRUE(Host_Get_Element(4, 0, &out));
    ASSERT_EQ(out.Type, 'd');
    ASSERT_EQ(out.Rows, c.d * c.d);
    const double *x = static_cast<const double *>(out.Values);
    std::size_t p = 0;
    for (int j = 0; j < c.d; ++j) {
      EXPECT_EQ(x[j * c.d + j], 1.0);
      for (int k = j + 1; k < c.d; ++k) EXPECT_EQ(x[j * c.d + k], c.pairs[p++]);
    }
  }
}

TEST(Binding, MatrixCorrelationPricesAsItsPairs) {
  Request r;
  r.method = {C("LoScB"), D(1), D(1000), C("MRGK5"), C("CanD3"), D(4), D(0), D(0)};
  r.model = {C("BS"), D(3), D({100, 100, 100}), D(0.05), D({0.1, 0.1, 0.1}), D({0.2, 0.2, 0.2}),
             D({1, 0.4, 0.2, 0.4, 1, 0.5, 0.2, 0.5, 1}, 3, 3)};
  r.option[4] = D({0.3, 0.3, 0.4});
  Result matrix = r.Call(3);
  ASSERT_EQ(matrix.error, "");
  r.model[6] = D({0.4, 0.2, 0.5});
  Result column = r.Call(3);
  ASSERT_EQ(column.prices.size(), 1u);
  EXPECT_EQ(matrix.prices, column.prices);
  EXPECT_GT(column.prices[0][0], 0.0);
}

TEST(Binding, ElementsOfTheWrongKindOrSizeAreRefused) {
  struct Case {
    const char *error;
    std::function<void(Request &)> change;
  };
  const Case cases[] = {
      {"loscb: method list (argument 1), element 3 (Number_Paths): integer values are expected.",
       [](Request &r) { r.method[2] = D(2.5); }},
      {"loscb: method list (argument 1), element 3 (Number_Paths): integer values are expected.",
       [](Request &r) { r.method[2] = D(3e9); }},
      {"loscb: method list (argument 1), element 2 (Number_Repetitions): integer values are "
       "expected.",
       [](Request &r) { r.method[1] = D(NAN); }},
      {"loscb: method list (argument 1), element 3 (Number_Paths): an integer is expected.",
       [](Request &r) { r.method[2] = C("many"); }},
      {"loscb: method list (argument 1), element 4 (Generator_Name): a string is expected.",
       [](Request &r) { r.method[3] = D(5); }},
      {"loscb: method list (argument 1), element 8 (Antithetic): missing.",
       [](Request &r) { r.method.pop_back(); }},
      {"loscb: method list (argument 1), element 1 (type name): a string is expected.",
       [](Request &r) { r.method[0] = D(1); }},
      {"loscb: method list (argument 1), element 2 (Number_Repetitions): a 1 x 1 matrix is "
       "expected, not 0 x 0.",
       [](Request &r) { r.method[1] = D({}, 0, 0); }},
      {"loscb: method list (argument 1), element 6 (Basis_Dimension): a 1 x 1 matrix is expected, "
       "not 1 x 2.",
       [](Request &r) { r.method[5] = D({6, 6}, 1, 2); }},
      {"loscb: Black-Scholes list (argument 2), element 3 (Spot): 1 value, at least 2 expected "
       "(one per asset).",
       [](Request &r) { r.model[2] = D(100); }},
      {"loscb: Black-Scholes list (argument 2), element 5 (Dividend): 1 value, at least 2 "
       "expected (one per asset).",
       [](Request &r) { r.model[4] = D(0.1); }},
      {"loscb: Black-Scholes list (argument 2), element 6 (Volatility): 1 value, at least 2 "
       "expected (one per asset).",
       [](Request &r) { r.model[5] = D(0.2); }},
      {"loscb: Black-Scholes list (argument 2), element 4 (Rate): a 1 x 1 matrix is expected, not "
       "2 x 1.",
       [](Request &r) { r.model[3] = D({0.05, 0.05}); }},
      {"loscb: Black-Scholes list (argument 2), element 7 (Correlation): an empty matrix is not "
       "accepted.",
       [](Request &r) { r.model[6] = D({}, 0, 0); }},
      {"loscb: Black-Scholes list (argument 2), element 7 (Correlation): missing.",
       [](Request &r) { r.model.pop_back(); }},
      {"loscb: option list (argument 3), element 2 (PayOff): a string is expected.",
       [](Request &r) { r.option[1] = D(1); }},
      {"loscb: option list (argument 3), element 5 (Basket): 1 value, at least 2 expected (one "
       "per asset).",
       [](Request &r) { r.option[4] = D(1); }},
      {"loscb: option list (argument 3), element 6 (Strike): an empty matrix is not accepted.",
       [](Request &r) { r.option[5] = D({}, 0, 0); }},
      {"loscb: option list (argument 3), element 6 (Strike): 1 value, at least 2 expected (one "
       "strike per asset for this payoff).",
       [](Request &r) { r.option[1] = C("BestOfCall"); }},
      {"loscb: option list (argument 3), element 4 (Number_Dates): an integer is expected.",
       [](Request &r) { r.option[3] = C("ten"); }},
      {"loscb: option list (argument 3), element 3 (Maturity): a real matrix is expected.",
       [](Request &r) { r.option[2] = C("3"); }},
  };
  for (const Case &c : cases) {
    Request r;
    c.change(r);
    Result res = r.Call(3);
    EXPECT_EQ(res.error, c.error);
    EXPECT_EQ(res.position, 0);
    EXPECT_TRUE(console.empty()) << c.error;
  }
}

TEST(Binding, AnArgumentThatIsNotAListIsRefused) {
  Request r;
  Host_Reset();
  Request::Put(1, r.method);
  const double rate = 0.05;
  HostValue plain = {'d', 1, 1, &rate};
  ASSERT_EQ(Host_Put_Value(2, &plain), 1);
  Request::Put(3, r.option);
  EXPECT_EQ(Host_Call(3, 3, 1), 0);
  EXPECT_STREQ(Host_Error(), "loscb: Black-Scholes list (argument 2): a typed list is expected.");
  HostValue v;
  EXPECT_EQ(Host_Get_Element(4, 0, &v), 0);
}

TEST(Binding, ExtraElementsAndAStrikePerAssetAreAccepted) {
  Request r;
  r.option[5] = D({100, 100});  // CallMax reads the first strike only
  r.method.push_back(C("unused"));
  r.model.push_back(D(1));
  Result res = r.Call(3);
  EXPECT_EQ(res.error, "");
  ASSERT_EQ(res.prices.size(), 1u);
  EXPECT_EQ(res.prices[0], Reference("loscb").f);
}

TEST(Binding, Int32ElementsReadLikeWholeNumbers) {
  Request a, b;
  b.method = {C("LoScB"), I(2), I(2000), C("MRGK5"), C("CanD2"), I(6), I(0), I(0)};
  b.model[1] = I(2);
  b.option[3] = I(10);
  Result x = a.Call(3), y = b.Call(3);
  EXPECT_EQ(y.error, "");
  EXPECT_EQ(x.prices, y.prices);
}

TEST(Binding, LibraryErrorsComeBackInTheMessage) {
  Request r;
  r.model[2] = D({100, -1});
  Result res = r.Call(3);
  EXPECT_EQ(res.error, "");
  EXPECT_EQ(res.prices, (std::vector<std::vector<double>>{{0, 0}}));
  EXPECT_EQ(res.message, "#Error : Black&Scholes spots must be >0.#End(2)");

  for (double d : {0.0, -3.0}) {
    Request z;
    z.model[1] = D(d);
    res = z.Call(3);
    EXPECT_EQ(res.error, "");
    EXPECT_EQ(res.message.rfind("#Error : Black&Scholes dimension must be >0.", 0), 0u)
        << res.message;
    EXPECT_EQ(res.prices, (std::vector<std::vector<double>>{{0, 0}}));
  }
}

// Lists whose first element names their fields are read by name, in any
// order and with extra fields; any other list by position. Vectors hold
// exactly one value per asset (the strike: one, or one per asset), a d x d
// correlation is symmetric, and at least one repetition is asked for.
TEST(Binding, ListsAreReadByNameOrPositionAndCheckedWhole) {
  const std::vector<std::string> method_names = {
      "LoScB",           "Number_Repetitions", "Number_Paths",           "Generator_Name",
      "Basis_Name",      "Basis_Dimension",    "PayOff_Regressor_Start", "Antithetic"};
  const std::vector<std::string> model_names = {"BS",       "BS_Dimension", "Spot",
                                                "Rate",     "Dividend",     "Volatility",
                                                "Correlation"};
  const std::vector<std::string> option_names = {"OP",       "PayOff", "Maturity",
                                                 "Number_Dates", "Basket", "Strike"};
  // A list whose elements 2 and 3 change places, names and values alike.
  auto swapped = [](List list, std::vector<std::string> names, int a, int b) {
    std::swap(list[a - 1], list[b - 1]);
    std::swap(names[a - 1], names[b - 1]);
    list[0] = S(names);
    return list;
  };
  struct Case {
    const char *what;
    std::function<void(Request &)> change;
    const char *error;  // "": priced as the plain request
  };
  const Case cases[] = {
      {"names in order",
       [&](Request &r) {
         r.method[0] = S(method_names);
         r.model[0] = S(model_names);
         r.option[0] = S(option_names);
       },
       ""},
      {"Number_Repetitions and Number_Paths swapped",
       [&](Request &r) { r.method = swapped(r.method, method_names, 2, 3); }, ""},
      {"Maturity and Number_Dates swapped",
       [&](Request &r) { r.option = swapped(r.option, option_names, 3, 4); }, ""},
      {"Spot and Correlation swapped",
       [&](Request &r) { r.model = swapped(r.model, model_names, 3, 7); }, ""},
      {"extra fields first and last",
       [&](Request &r) {
         std::vector<std::string> names = option_names;
         names.insert(names.begin() + 1, "Comment");
         names.push_back("Seed");
         r.option.insert(r.option.begin() + 1, C("a note"));
         r.option.push_back(D(7));
         r.option[0] = S(names);
       },
       ""},
      {"a field without its name: by position",
       [&](Request &r) {
         std::vector<std::string> names = method_names;
         names[2] = "Paths";
         r.method[0] = S(names);
       },
       ""},
      {"other names: by position",
       [&](Request &r) { r.model[0] = S({"BS", "d", "S0", "r", "q", "sigma", "rho"}); }, ""},
      {"an error names the element found by name",
       [&](Request &r) {
         r.method = swapped(r.method, method_names, 2, 3);
         r.method[1] = D(2.5);
       },
       "loscb: method list (argument 1), element 2 (Number_Paths): integer values are expected."},
      {"a long vector found by name",
       [&](Request &r) {
         r.model = swapped(r.model, model_names, 3, 7);
         r.model[6] = D({100, 100, 100});
       },
       "loscb: Black-Scholes list (argument 2), element 7 (Spot): 3 values, at most 2 expected "
       "(one per asset)."},
      {"no repetition",
       [](Request &r) { r.method[1] = D(0); },
       "loscb: method list (argument 1), element 2 (Number_Repetitions): at least 1 is "
       "expected, not 0."},
      {"a negative number of repetitions",
       [](Request &r) { r.method[1] = D(-1); },
       "loscb: method list (argument 1), element 2 (Number_Repetitions): at least 1 is "
       "expected, not -1."},
      {"three spots for two assets",
       [](Request &r) { r.model[2] = D({100, 100, 7}); },
       "loscb: Black-Scholes list (argument 2), element 3 (Spot): 3 values, at most 2 expected "
       "(one per asset)."},
      {"two spots for one asset",
       [](Request &r) {
         r.model[1] = D(1);
         r.option[4] = D(1);
       },
       "loscb: Black-Scholes list (argument 2), element 3 (Spot): 2 values, at most 1 expected "
       "(one per asset)."},
      {"three dividend yields",
       [](Request &r) { r.model[4] = D({0.1, 0.1, 0.1}); },
       "loscb: Black-Scholes list (argument 2), element 5 (Dividend): 3 values, at most 2 "
       "expected (one per asset)."},
      {"a volatility matrix",
       [](Request &r) { r.model[5] = D({0.2, 0.2, 0.2, 0.2}, 2, 2); },
       "loscb: Black-Scholes list (argument 2), element 6 (Volatility): 4 values, at most 2 "
       "expected (one per asset)."},
      {"three basket weights",
       [](Request &r) { r.option[4] = D({0.5, 0.5, 0.5}); },
       "loscb: option list (argument 3), element 5 (Basket): 3 values, at most 2 expected (one "
       "per asset)."},
      {"three strikes for a one-strike payoff",
       [](Request &r) { r.option[5] = D({100, 100, 100}); },
       "loscb: option list (argument 3), element 6 (Strike): 3 values, 1 or 2 expected (the "
       "strike, or one per asset)."},
      {"three strikes for a strike per asset",
       [](Request &r) {
         r.option[1] = C("BestOfCall");
         r.option[5] = D({100, 100, 100});
       },
       "loscb: option list (argument 3), element 6 (Strike): 3 values, at most 2 expected (one "
       "strike per asset for this payoff)."},
      {"two strikes for one asset",
       [](Request &r) {
         r.model = {C("BS"), D(1), D(100), D(0.05), D(0.1), D(0.2), D(0.0)};
         r.option[4] = D(1);
         r.option[5] = D({100, 100});
       },
       "loscb: option list (argument 3), element 6 (Strike): 2 values, at most 1 expected (the "
       "strike)."},
      {"a correlation matrix that is not symmetric",
       [](Request &r) { r.model[6] = D({1, 0.3, 0, 1}, 2, 2); },
       "loscb: Black-Scholes list (argument 2), element 7 (Correlation): the 2 x 2 matrix is not "
       "symmetric: row 2, column 1 holds 0.3 and row 1, column 2 holds 0."},
      {"a 3 x 3 correlation by name, not symmetric in the last pair",
       [&](Request &r) {
         r.model = swapped(r.model, model_names, 2, 7);
         r.model[6] = D(3);
         r.model[1] = D({1, 0.3, 0.3, 0.3, 1, 0.1, 0.3, 0.30000000000000004, 1}, 3, 3);
         r.model[2] = D({100, 100, 100});
         r.model[4] = D({0.1, 0.1, 0.1});
         r.model[5] = D({0.2, 0.2, 0.2});
         r.option[4] = D({0.3, 0.3, 0.4});
       },
       "loscb: Black-Scholes list (argument 2), element 2 (Correlation): the 3 x 3 matrix is not "
       "symmetric: row 3, column 2 holds 0.1 and row 2, column 3 holds 0.30000000000000004."},
  };
  const std::vector<double> plain = Reference("loscb").f;
  for (const Case &c : cases) {
    Request r;
    c.change(r);
    Result res = r.Call(3);
    EXPECT_EQ(res.error, c.error) << c.what;
    if (c.error[0] == '\0') {
      ASSERT_EQ(res.prices.size(), 1u) << c.what;
      EXPECT_EQ(res.prices[0], plain) << c.what;
      EXPECT_EQ(res.message, "#All right.#End(2)") << c.what;
    } else {
      EXPECT_EQ(res.position, 0) << c.what;
      EXPECT_TRUE(console.empty()) << c.what;
    }
  }
}

TEST(Binding, RequestsBeyondTheStackAreRefused) {
  Request r;
  r.method = {C("TsRoB"), D(600000), D(10), C("MRGK5"), C("CanD2"), D(6), D(0)};
  Result res = r.Call(7);
  EXPECT_EQ(res.position, 0);
  EXPECT_EQ(res.error.rfind("tsrob: stack size exceeded: position 8 needs 600000 cells", 0), 0u)
      << res.error;
  EXPECT_TRUE(console.empty());

  Host_Reset();
  std::vector<double> big(vudeviva::host::Stack_Cells + 1, 1.0);
  HostValue v = {'d', static_cast<int>(big.size()), 1, big.data()};
  EXPECT_EQ(Host_Put_Value(1, &v), 0);
  HostValue bad = {'d', -1, 1, big.data()};
  EXPECT_EQ(Host_Put_Value(1, &bad), 0);
  EXPECT_EQ(Host_Put_List(0, 0, nullptr), 0);
  EXPECT_EQ(Host_Put_List(vudeviva::host::Max_Positions + 1, 0, nullptr), 0);
}

}  // namespace
