// The formula compiler and its evaluator: messages of every failure, values
// of the grammar and the built-in functions, the single-precision literals,
// node values kept across evaluations, allocation failures and capacities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <limits>
#include <string>
#include <vector>

#include "base/memory.hpp"
#include "payoff/payoff.hpp"
#include "vudeviva.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (its header does not come with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void *, std::size_t),
    void (*free_hook)(const volatile void *));
#endif

namespace {

// Compiles payoff formulas given as text and checks the status, the exact message and the
// evaluated values. Compilation keeps its result as global state, which ComputePayOff then reads
// with a price vector and KillFormulae releases, so tests compile before they evaluate and
// fixtures clean up afterwards. Tables of failures and evaluations cover the grammar, while
// separate tests follow state that lasts over several calls: kept node values, injected allocation
// failures and added constants.
struct Outcome {
  int status;
  std::string message;
};

// The buffer starts empty on each call because text already in it makes a compilation fail. The
// message is copied out before the buffer goes out of scope.
Outcome Compile(const std::string &formula, int d) {
  char error[VUDEVIVA_LENGTH_MAX] = "";
  int status = Compilation(formula.c_str(), error, d);
  return {status, error};
}

// Each test leaves no tree behind.
class Formula : public ::testing::Test {
 protected:
  // Fault injection is switched off here as well as in the tests, since an assertion that ends a
  // test early would otherwise leave later allocations failing.
  void TearDown() override {
    vudeviva::testing::Fail_Allocations_After(-1);
    KillFormulae();
  }
  // Compiles (expecting success) and evaluates once.
  double Value(const std::string &formula, std::vector<double> prices) {
    // The dimension is the number of prices, so formulas without prices still pass {0} to have d =
    // 1. The checks are the non-fatal kind because fatal ones need a function returning void. The
    // formula stays compiled after the return.
    Outcome o = Compile(formula, static_cast<int>(prices.size()));
    EXPECT_EQ(o.status, 1) << formula;
    EXPECT_EQ(o.message, "") << formula;
    return ComputePayOff(prices.data());
  }
};

// These prefixes are matched character for character. This one ends with the opening parenthesis,
// so a test adds the name and the closing one.
const std::string Unknown =
    "#PayOff compilation error : unknown identifier or out of Black&Scholes dimension stock (";
const std::string Id = "#Identifier compilation error : ";
const std::string Cp = "#Compilation payoff error : ";

std::string Repeat(const std::string &piece, int count, const std::string &glue = "") {
  std::string s;
  for (int i = 0; i < count; ++i) s += (i > 0 ? glue : "") + piece;
  return s;
}

// s1+s2+...+sn
std::string Price_Sum(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += (i > 1 ? "+s" : "s") + std::to_string(i);
  return s;
}

// Distinct alphabetic names that are neither functions nor constants.
std::string Name(int i) {
  // The index is written in base 26, lowest digit first, after a leading q: 0 gives "q", 3 gives
  // "qd", 26 gives "qab" and 99 gives "qvd". Different indices give different names, so long
  // declaration lists do not trip the duplicate check, and no digit appears because declared names
  // must be alphabetic.
  std::string s = "q";
  for (; i > 0; i /= 26) s += static_cast<char>('a' + i % 26);
  return s;
}

// d is the number of prices the formula may name, s1 to sd, and message is the whole expected
// text, not a part of it.
struct Failure {
  std::string formula;
  int d;
  std::string message;
};

class Failures : public ::testing::TestWithParam<Failure> {
 protected:
  void TearDown() override { KillFormulae(); }
};

// A failure must give status 0 and nothing in the buffer beyond the one message, so a second
// message appended by a later stage would fail here.
TEST_P(Failures, ReportTheirMessage) {
  const Failure &f = GetParam();
  Outcome o = Compile(f.formula, f.d);
  EXPECT_EQ(o.status, 0) << f.formula;
  EXPECT_EQ(o.message, f.message) << f.formula;
}

// With d = 2 only the exact spellings s1 and s2 are prices: the letter is case sensitive,
// numbering starts at 1 and leading zeros are refused. In the last case K is found among the
// declarations, so L is the one reported.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, Failures,
    ::testing::Values(Failure{"s3", 2, Unknown + "s3)"}, Failure{"S1", 2, Unknown + "S1)"},
                      Failure{"s01", 2, Unknown + "s01)"}, Failure{"s0", 2, Unknown + "s0)"},
                      // The first unknown name in order of appearance.
                      Failure{"s1+x+y", 2, Unknown + "x)"},
                      Failure{"K=1@K+L", 1, Unknown + "L)"}));

// Declarations stand before the @ as name=value items separated by semicolons. Spaces are not
// trimmed, so "K " fails as a name and " 1" as a number, and values take digits and points only,
// with no sign, exponent or comma. The last two cases fix an order: a name of 20 characters ending
// in a digit is reported as not alphabetic, not as too long.
INSTANTIATE_TEST_SUITE_P(
    Declarations, Failures,
    ::testing::Values(
        Failure{"", 1, Id + "arity error for symbol @ "},
        Failure{"@@@", 1, Id + "arity error for symbol @ "},
        Failure{"==@s1", 1, Id + "arity error for symbol = "},
        Failure{"K@s1", 1, Id + "arity error for symbol = (K)"},
        Failure{"K=@s1", 1, Id + "arity error for symbol = (K)"},
        Failure{"K1=2@s1", 1, Id + "identifier K1 is not alphabetic."},
        Failure{"K =2@s1", 1, Id + "identifier K  is not alphabetic."},
        Failure{"K=-1@s1", 1, Id + "bad number format (-1)"},
        Failure{"K= 1@s1", 1, Id + "bad number format ( 1)"},
        Failure{"K=1e3@s1", 1, Id + "bad number format (1e3)"},
        Failure{"K=1,5@s1", 1, Id + "bad number format (1,5)"},
        Failure{"K=+2@s1", 1, Id + "bad number format (+2)"},
        Failure{"K=..@s1", 1, Id + "bad number format (..)"},
        Failure{"K=1.x@s1", 1, Id + "bad number format (1.x)"},
        Failure{"K=123456789012345678901@s1", 1,
                Id + "identifier 123456789012345678901is too long."},
        Failure{"sin=1@s1", 1, Id + "identifier sin is a reserved function identifier."},
        Failure{"E=1@s1", 1, Id + "identifier E is a reserved function identifier."},
        Failure{"pi=1@s1", 1, Id + "identifier pi is a reserved constant identifier."},
        Failure{"K=1;L=2;K=3@s1", 1, Id + "duplicate identifier (K)"},
        // The first failing item wins, whatever follows.
        Failure{"K=1;L;M1=2@s1", 1, Id + "arity error for symbol = (L)"},
        // The single letter s would name a price.
        Failure{"s=1@s1", 1, Id + "declaring stock s is not permitted"},
        // ... but the value is checked first.
        Failure{"s=x@s1", 1, Id + "bad number format (x)"},
        Failure{"abcdefghijklmnopqrst=1@s1", 1, Cp + "too long variable name"},
        Failure{"abcdefghijklmnopqrs1=1@s1", 1,
                Id + "identifier abcdefghijklmnopqrs1 is not alphabetic."}));

// A sign is accepted only where an expression starts, so "2*-3" is illegal while "2*(-3)" is not.
// Text left over after a complete expression is a syntax error, and an expression that stops after
// an operator is incomplete. The same mistakes inside parentheses lose their own message, which is
// why "2+" and "(2+" differ.
INSTANTIATE_TEST_SUITE_P(
    Syntax, Failures,
    ::testing::Values(
        Failure{"2#3", 1, Cp + "Illegal char"}, Failure{"2*-3", 1, Cp + "Illegal char"},
        Failure{"2+-3", 1, Cp + "Illegal char"}, Failure{"--2", 1, Cp + "Illegal char"},
        Failure{"2^-1", 1, Cp + "Illegal char"}, Failure{"2\t+1", 1, Cp + "Illegal char"},
        Failure{".5", 1, Cp + "Illegal char"}, Failure{"1.2.3", 1, Cp + "Illegal char"},
        // A UTF-8 lead byte is the square only before the square's byte.
        Failure{"2\xc2", 1, Cp + "Illegal char"}, Failure{"2\xc2\xb3", 1, Cp + "Illegal char"},
        Failure{"2\xc2\xc2\xb2", 1, Cp + "Illegal char"},
        Failure{"\xc2\xb2", 1, Cp + "Illegal char"},
        Failure{"abcdefghijklmnopqrst", 1, Cp + "too long variable name"},
        Failure{"sin 2", 1, Cp + "waiting for opening parenthesis"},
        Failure{"sin", 1, Cp + "waiting for opening parenthesis"},
        Failure{"(2+3", 1, Cp + "waiting for closing parenthesis"},
        Failure{"max(1,2", 1, Cp + "waiting for closing parenthesis"},
        // Errors inside parentheses or arguments come out as error 4.
        Failure{"(2+", 1, Cp + "waiting for closing parenthesis"},
        Failure{"max(2*-3,1)", 1, Cp + "waiting for closing parenthesis"},
        Failure{"max()", 1, Cp + "waiting for closing parenthesis"},
        Failure{"(sin 2)", 1, Cp + "waiting for closing parenthesis"},
        Failure{"max(sin(1,2))", 1, Cp + "waiting for closing parenthesis"},
        Failure{"sin(1,2)", 1, Cp + "arity error"},
        Failure{"max(1,2,3,4,5,6,7,8,9,10,11)", 1, Cp + "arity error"},
        Failure{"2+", 1, Cp + "incomplete expression"},
        Failure{"   ", 1, Cp + "incomplete expression"},
        Failure{"2 3", 1, Cp + "syntax error"}, Failure{"(1))", 1, Cp + "syntax error"},
        Failure{"s1 s2", 2, Cp + "syntax error"}));

// Capacities: refused with a message, never past a buffer.
INSTANTIATE_TEST_SUITE_P(
    Capacities, Failures,
    ::testing::Values(
        Failure{"s1" + std::string(253, ' '), 1, Cp + "formula too long"},
        Failure{"K=1" + std::string(995, ';') + "@K", 1, Cp + "formula too long"},
        Failure{Price_Sum(21), 20, Cp + "too many variables"},
        Failure{[] {
                  // Builds 101 declarations, one more than the accepted 100. The expression uses
                  // none of them, so the refusal comes from the declared count alone.
                  std::string s;
                  for (int i = 0; i < 101; ++i) s += Name(i) + "=1;";
                  return s + "@s1";
                }(),
                1, Cp + "too many variables"},
        // d plus the declared names the expression uses.
        Failure{"K=1;L=2@s1+K+L", 19, Cp + "too many variables"},
        Failure{"s1", 21, Cp + "too many variables"}));

// Each line is the largest accepted neighbour of a refused case: an expression of 254 characters
// against 255, a whole formula of 999 against 1000, 20 variables against 21, ten arguments against
// eleven, a name of 19 letters against 20 and a number of 20 digits against 21.
TEST_F(Formula, CapacitiesJustWithinAreAccepted) {
  EXPECT_EQ(Value("s1" + std::string(252, ' '), {7}), 7);
  EXPECT_EQ(Value("K=1" + std::string(994, ';') + "@K", {7}), 1);
  EXPECT_EQ(Value(Price_Sum(20), std::vector<double>(20, 1.0)), 20);
  std::string declarations;
  // Each name holds its own index, so the difference below is 99 - 3 = 96 only if both lookups
  // find the right entry in a full table.
  for (int i = 0; i < 100; ++i) declarations += Name(i) + "=" + std::to_string(i) + ";";
  EXPECT_EQ(Value(declarations + "@" + Name(99) + "-" + Name(3), {0}), 96);
  // An unused declared name takes no slot.
  EXPECT_EQ(Value("K=1;L=2@s1+K", std::vector<double>(19, 1.0)), 2);
  EXPECT_EQ(Value("max(1,2,3,4,5,6,7,8,9,10)", {0}), 10);
  EXPECT_EQ(Value("abcdefghijklmnopqrs=2@abcdefghijklmnopqrs*s1", {3}), 6);
  EXPECT_EQ(Value("K=12345678901234567890@K", {0}), 12345678901234567890.0);
}

// The lengths stay below the expression limit, 242 and 251 characters, so what is tried is the
// depth of nesting and not the length check. The unclosed run of 250 reports a missing parenthesis
// because the incomplete expression lies inside one.
TEST_F(Formula, DeepNestingNeitherCrashesNorOverflows) {
  EXPECT_EQ(Value(Repeat("(", 120) + "s1" + Repeat(")", 120), {3}), 3);
  EXPECT_EQ(Value(Repeat("sin(", 50) + "0" + Repeat(")", 50), {0}), 0);
  Outcome o = Compile(Repeat("(", 250), 1);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.message, Cp + "waiting for closing parenthesis");
}

// A failed compilation leaves nothing to evaluate, so the payoff is 0, and its error must not
// carry over into the next compilation.
TEST_F(Formula, CorrectFormulaAfterAFailingOneReportsNothing) {
  EXPECT_EQ(Compile("max(2*-3,1)", 1).status, 0);
  // The temporary vector lives until the end of the full expression, so its data is still valid
  // during the call.
  EXPECT_EQ(ComputePayOff(std::vector<double>{1}.data()), 0.0);  // no formula
  Outcome o = Compile("max(s1-100,0)", 1);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.message, "");
  EXPECT_EQ(ComputePayOff(std::vector<double>{130}.data()), 30);
}

// Even a correct formula is refused when the buffer already holds text, and that text is left as
// it was. A caller must empty the buffer before compiling.
TEST_F(Formula, EarlierMessageInTheBufferFailsTheFirstPass) {
  char error[VUDEVIVA_LENGTH_MAX] = "#Error : earlier";
  EXPECT_EQ(Compilation("s1", error, 1), 0);
  EXPECT_STREQ(error, "#Error : earlier");
}

// A null formula gives the same message as an empty one, and a null buffer does not stop a correct
// formula from compiling. A negative dimension acts as zero prices, so s1 is unknown and the
// evaluation can take a null price pointer: K*3 gives 6 from the declared value alone.
TEST_F(Formula, MissingArgumentsAndNegativeDimensionAreSafe) {
  char error[VUDEVIVA_LENGTH_MAX] = "";
  EXPECT_EQ(Compilation(nullptr, error, 1), 0);
  EXPECT_EQ(std::string(error), Id + "arity error for symbol @ ");
  EXPECT_EQ(Compilation("s1", nullptr, 1), 1);
  // No prices: the declared values come first.
  EXPECT_EQ(Compile("K=2@K*3", -3).status, 1);
  EXPECT_EQ(ComputePayOff(nullptr), 6);
  EXPECT_EQ(Compile("s1", -3).message, Unknown + "s1)");
}

// The length of prices sets the dimension, and expected is compared exactly unless it is NaN.
struct Evaluation {
  std::string formula;
  std::vector<double> prices;
  double expected;
};

class Values : public ::testing::TestWithParam<Evaluation> {
 protected:
  void TearDown() override { KillFormulae(); }
};

// Compilation is checked with fatal assertions, so a refused formula stops here and its message is
// shown instead of a misleading value.
TEST_P(Values, Evaluate) {
  const Evaluation &e = GetParam();
  Outcome o = Compile(e.formula, static_cast<int>(e.prices.size()));
  ASSERT_EQ(o.status, 1) << e.formula << " " << o.message;
  ASSERT_EQ(o.message, "");
  double v = ComputePayOff(e.prices.data());
  // NaN is unequal to itself, so an equality check could not accept it.
  if (std::isnan(e.expected))
    EXPECT_TRUE(std::isnan(v)) << e.formula << " gives " << v;
  else
    EXPECT_EQ(v, e.expected) << e.formula;
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

// Operators of equal rank group from the left: 2-3-4 is -5, 8/4/2 is 1 and 2^3^2 is 8^2 = 64. The
// square sign ranks with ^, so it applies to 3 alone in 2*3\xb2 (18) but to the whole power in
// 2^3\xb2 (64). Repeated separators count as one, and pieces beyond those needed are ignored, as
// in K=1=2. Number conversion stops at the first character it cannot use, so 1.2.3 is read as 1.2.
INSTANTIATE_TEST_SUITE_P(
    Grammar, Values,
    ::testing::Values(
        Evaluation{"max(s1-s2,0)", {5, 3}, 2}, Evaluation{"s2", {1, 0.1}, 0.1},
        Evaluation{" 1 + 2 ", {0}, 3}, Evaluation{"+2", {0}, 2},
        Evaluation{"2-3-4", {0}, -5}, Evaluation{"8/4/2", {0}, 1},
        Evaluation{"1+2*3", {0}, 7}, Evaluation{"2^3^2", {0}, 64},
        Evaluation{"2*3\xb2", {0}, 18}, Evaluation{"2^3\xb2", {0}, 64},
        // A leading minus negates the first term only.
        Evaluation{"-2^2", {0}, -4}, Evaluation{"-2*3+10", {0}, 4},
        Evaluation{"-s1+s2", {1, 5}, 4}, Evaluation{"2*(-3)", {0}, -6},
        Evaluation{"max(-1;-2)", {0}, -1}, Evaluation{"2.", {0}, 2},
        Evaluation{"K=100;L=2@max(s1-K;0)*L", {130}, 60},
        Evaluation{"K==100@s1-K", {130}, 30}, Evaluation{"K=1=2@K", {0}, 1},
        Evaluation{"@@K=5@@K@ignored", {0}, 5},
        Evaluation{";;K=5;;@K", {0}, 5},
        // Declared values by declaration order, whatever the expression's.
        Evaluation{"B=2;A=3;C=7@A-B+s1", {10}, 11},
        Evaluation{"=K=1@K", {0}, 1},
        Evaluation{"K=1.2.3@K", {0}, 1.2}, Evaluation{"K=.5@K", {0}, 0.5},
        Evaluation{"K=5.@K", {0}, 5},
        // Passes the digit check, but the conversion finds no number.
        Evaluation{"K=..5@K", {0}, 0}));

// ind gives 1 when its arguments strictly increase, so 1, 3, 3 gives 0 and a single argument gives
// 1. trc and E round down, not toward zero: -1.5 becomes -2, and dec(-1.25) is -1.25 + 2 = 0.75.
// log is the decimal logarithm. Arguments outside a function's domain give NaN or infinity as a
// value, not an error.
INSTANTIATE_TEST_SUITE_P(
    Functions, Values,
    ::testing::Values(
        Evaluation{"max(s1,s2,s3)", {3, 7, 5}, 7}, Evaluation{"min(s1,s2,s3)", {3, 7, 5}, 3},
        Evaluation{"ind(s1,s2,s3)", {1, 3, 3}, 0}, Evaluation{"ind(s1,s2,s3)", {1, 2, 3}, 1},
        Evaluation{"ind(s1)", {5}, 1}, Evaluation{"ind(s1,s2)", {NaN, 1}, 0},
        Evaluation{"max(s1,s2)", {1, NaN}, 1}, Evaluation{"min(s1,s2)", {1, NaN}, 1},
        Evaluation{"trc(-1.5)", {0}, -2}, Evaluation{"E(-1.5)", {0}, -2},
        Evaluation{"dec(-1.25)", {0}, 0.75}, Evaluation{"log(100)", {0}, 2},
        Evaluation{"Abs(-3)", {0}, 3}, Evaluation{"sqrt(16)+rac(9)", {0}, 7},
        Evaluation{"exp(0)+ln(1)", {0}, 1}, Evaluation{"sin(0)+tg(0)+th(0)+sh(0)", {0}, 0},
        Evaluation{"cos(0)*ch(0)", {0}, 1}, Evaluation{"argch(1)", {0}, 0},
        Evaluation{"argsh(0)+argth(0)+asin(0)+arctan(0)", {0}, 0},
        Evaluation{"acosh(0.5)", {0}, NaN}, Evaluation{"atanh(2)", {0}, NaN},
        Evaluation{"atanh(1)", {0}, std::numeric_limits<double>::infinity()}));

// A negative base works with a whole exponent and gives NaN with a fractional one. A zero base
// gives 0 whatever the exponent here, even 0 or -1. Both encodings of the square can be mixed in
// one formula: 2 squared twice is 16, less 1, gives 15.
INSTANTIATE_TEST_SUITE_P(
    Power, Values,
    ::testing::Values(Evaluation{"2^3", {0}, 8}, Evaluation{"(-2)^3", {0}, -8},
                      Evaluation{"2^(-2)", {0}, 0.25}, Evaluation{"(-8)^(1/3)", {0}, NaN},
                      Evaluation{"0^(-1)", {0}, 0}, Evaluation{"0^0", {0}, 0},
                      Evaluation{"s1^0", {3}, 1}, Evaluation{"0\xb2", {0}, 0},
                      Evaluation{"(-3)\xb2", {0}, 9},
                      // The square in UTF-8 too, as Scilab's strings hold it.
                      Evaluation{"(-3)\xc2\xb2", {0}, 9}, Evaluation{"2^3\xc2\xb2", {0}, 64},
                      Evaluation{"s1\xc2\xb2\xb2-s2\xb2\xc2\xb2", {2, 1}, 15},
                      Evaluation{"K=3@K\xc2\xb2*s1", {2}, 18}));

// The first two checks allow a few units in the last place, since the evaluator need not round
// exactly as sqrt and pow do.
TEST_F(Formula, PowerOfANonIntegerExponent) {
  EXPECT_DOUBLE_EQ(Value("2^0.5", {0}), std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(Value("s1^s2", {10, 2.5}), std::pow(10.0, 2.5));
  // Exponents beyond the 64-bit range are integral and even.
  EXPECT_EQ(Value("s1^s2", {-1, 1e19}), 1);
  EXPECT_TRUE(std::isnan(Value("s1^s2", {2, NaN})));
}

// Comparing with the float constants widened to double is exact, so a literal parsed in double
// precision would fail. The float nearest 0.1 lies slightly above it, and the one used for e lies
// below the true value, hence a logarithm under 1.
TEST_F(Formula, LiteralsAndConstantsAreSinglePrecision) {
  EXPECT_EQ(Value("0.1", {0}), static_cast<double>(0.1f));
  EXPECT_GT(Value("0.1", {0}), 0.1);
  EXPECT_EQ(Value("a=0.1@a", {0}), 0.1);  // a declared value keeps the double
  EXPECT_EQ(Value("pi", {0}), static_cast<double>(3.141592f));
  EXPECT_EQ(Value("e", {0}), static_cast<double>(2.718281828f));
  EXPECT_LT(Value("ln(e)", {0}), 1.0);
  // Integer digits are rounded to single precision at every step.
  EXPECT_EQ(Value("16777217", {0}), 16777216.0);
  EXPECT_EQ(Value("2.5", {0}), 2.5);
}

// The order of the evaluations is the test. A division by zero writes nothing to its node, so
// 1/(s1-s2) first gives the initial 0, then 1/10 = 0.1 at (100, 90), and the same 0.1 again back
// at (5, 5). Each new compilation starts from fresh nodes.
TEST_F(Formula, LeftUnchangedNodesKeepTheirLastValue) {
  ASSERT_EQ(Compile("1/(s1-s2)", 2).status, 1);
  EXPECT_EQ(ComputePayOff(std::vector<double>{5, 5}.data()), 0.0);
  EXPECT_EQ(ComputePayOff(std::vector<double>{100, 90}.data()), 0.1);
  EXPECT_EQ(ComputePayOff(std::vector<double>{5, 5}.data()), 0.1);

  EXPECT_EQ(Value("(-2)^0", {0}), 0.0);  // never computed

  // A zero exponent is computed for the base 3 but not for -2, so the second call returns the 1
  // left by the first.
  ASSERT_EQ(Compile("s1^0", 1).status, 1);
  EXPECT_EQ(ComputePayOff(std::vector<double>{3}.data()), 1);
  EXPECT_EQ(ComputePayOff(std::vector<double>{-2}.data()), 1);

  // An undefined argument leaves the function undefined, and its parent
  // unchanged.
  ASSERT_EQ(Compile("10+sin(1/(s1-s2))", 2).status, 1);
  EXPECT_EQ(ComputePayOff(std::vector<double>{5, 5}.data()), 0.0);
  EXPECT_EQ(ComputePayOff(std::vector<double>{1, 1}.data()), 0.0);
  EXPECT_DOUBLE_EQ(ComputePayOff(std::vector<double>{2, 1}.data()), 10 + std::sin(1.0));
  EXPECT_DOUBLE_EQ(ComputePayOff(std::vector<double>{1, 1}.data()), 10 + std::sin(1.0));
}

// A formula none of whose nodes can keep a value from one evaluation to the
// next gets a concurrent form, which gives the bits of ComputePayOff on
// every price vector (zeros and negatives included); any other formula gets
// none and is evaluated in the callers' order.
TEST_F(Formula, ConcurrentFormOnlyWithoutKeptValues) {
  // Each of these writes all its nodes whatever the prices: divisors are nonzero constants, and
  // powers have a positive constant exponent or a constant base that is not negative.
  const char *concurrent[] = {"max(s1-s2,0)", "s1/2", "max(s1-100;0)/2", "s1^2", "2^s1",
                              "0^s1", "(s1-s2)\xb2", "-s1*s2", "sin(s1)+max(s1,s2,s3)",
                              "K=100;L=2@max(s1-K;0)*L", "ind(s1,s2)+min(s1;s3)",
                              "trc(s1/3)^3+dec(s2)", "Abs(s1)^0.5"};
  // Here some price, or the formula itself, can leave a node unwritten: a divisor that may be
  // zero, or an exponent that is zero, negative or variable. The tiny literal is on the list
  // because literals are single precision, whose range does not reach that far down.
  const char *in_order[] = {"1/(s1-s2)", "s1/0", "s1^s2", "(-2)^0", "s1^0",
                            "10+sin(1/(s1-s2))", "s1/trc(s1)", "1/0.000000000000000000000000000000000000000000000000001", "s1^(-1)",
                            "max(s1/s2;0)"};
  std::mt19937_64 engine(11);
  std::uniform_int_distribution<int> kind(0, 4);
  std::normal_distribution<double> normal(0.0, 50.0);
  for (const char *f : concurrent) {
    ASSERT_EQ(Compile(f, 3).status, 1) << f;
    const PayoffFunction alone = vudeviva::Concurrent_Formula();
    ASSERT_NE(alone, nullptr) << f;
    EXPECT_EQ(vudeviva::Concurrent_Payoff(ComputePayOff), alone) << f;
    for (int trial = 0; trial < 2000; ++trial) {
      double x[3];
      for (double &v : x) {
        // One coordinate in five is exactly zero and one in five is negative, so the branches for
        // those values are taken often.
        const int k = kind(engine);
        v = k == 0 ? 0.0 : k == 1 ? -std::abs(normal(engine)) : std::abs(normal(engine));
      }
      const double a = ComputePayOff(x), b = alone(x);
      // Comparing bytes also tells -0.0 from +0.0. Two NaNs are accepted whatever their bits.
      ASSERT_TRUE(std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)))
          << f << " at " << x[0] << ", " << x[1] << ", " << x[2] << ": " << a << " and " << b;
    }
  }
  for (const char *f : in_order) {
    ASSERT_EQ(Compile(f, 3).status, 1) << f;
    EXPECT_EQ(vudeviva::Concurrent_Formula(), nullptr) << f;
    EXPECT_EQ(vudeviva::Concurrent_Payoff(ComputePayOff), nullptr) << f;
  }
  KillFormulae();
  EXPECT_EQ(vudeviva::Concurrent_Formula(), nullptr) << "no formula";
  // A payoff other than the formula evaluator comes back unchanged, even with no formula compiled.
  EXPECT_EQ(vudeviva::Concurrent_Payoff(CallMax), CallMax);
}

// With no tree the price pointer is not read, so null is accepted and the result is 0.
TEST_F(Formula, NoFormulaEvaluatesToZero) {
  KillFormulae();
  KillFormulae();  // harmless twice
  EXPECT_EQ(ComputePayOff(nullptr), 0.0);
}

TEST_F(Formula, NodeAllocationFailureFailsTheCompilation) {
  const std::string memory = std::string(Memory_Error) + "(node,Compilation)";
  // First node of the first pass, a node of the second pass (the first pass
  // of s1+s2 takes three), and a failure inside parentheses, which must not
  // turn into a parenthesis error.
  for (long after : {0L, 3L}) {
    // The argument is the number of allocations that still succeed: 0 fails the first one, 3 the
    // fourth.
    vudeviva::testing::Fail_Allocations_After(after);
    Outcome o = Compile("s1+s2", 2);
    // Allocation is restored before the checks, so that neither they nor the evaluation run with
    // the failure still armed.
    vudeviva::testing::Fail_Allocations_After(-1);
    EXPECT_EQ(o.status, 0) << after;
    EXPECT_EQ(o.message, memory) << after;
    // A tree that was only partly built must not be evaluated, so the result is 0 and not a
    // partial sum.
    EXPECT_EQ(ComputePayOff(std::vector<double>{1, 2}.data()), 0.0);
    KillFormulae();
  }
  vudeviva::testing::Fail_Allocations_After(2);
  Outcome o = Compile("max((s1+(s2*3)),1)", 2);
  vudeviva::testing::Fail_Allocations_After(-1);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.message, memory);
  // A compilation that ran out of memory halfway must not hinder the next one.
  EXPECT_EQ(Value("s1+s2", {1, 2}), 3);
}

// The statements depend on their order, since each added constant uses up one of three free
// entries: Zeta, Omega and Phi fill them, then Rho is refused. The empty name succeeds only while
// an entry is free, and a name of 20 letters is refused whatever the room.
TEST(AjouterConstante, FillsTheFreeEntriesThenRefuses) {
  EXPECT_EQ(AjouterConstante("abcdefghijklmnopqrst", 1), 0);  // would not fit
  // An empty name takes the first free entry, which stays free.
  EXPECT_EQ(AjouterConstante("", 1), 1);
  EXPECT_EQ(AjouterConstante("Zeta", 0.1), 1);
  EXPECT_EQ(AjouterConstante("Omega", 2), 1);
  EXPECT_EQ(AjouterConstante("Phi", 3), 1);
  EXPECT_EQ(AjouterConstante("Rho", 4), 0);
  EXPECT_EQ(AjouterConstante("", 1), 0);

  Outcome o = Compile("Zeta*Omega+Phi", 1);
  ASSERT_EQ(o.status, 1) << o.message;
  // Read like a literal, in single precision.
  EXPECT_EQ(ComputePayOff(std::vector<double>{0}.data()),
            static_cast<double>(0.1f) * 2.0 + 3.0);
  // An added constant is reserved like a built-in one and can no longer be declared in a formula.
  EXPECT_EQ(Compile("Omega=1@s1", 1).message,
            Id + "identifier Omega is a reserved constant identifier.");
  KillFormulae();
}

#if defined(__SANITIZE_ADDRESS__)
// Raised by the hook on each allocation in the process, not only those of the library, so the
// counted stretch below holds nothing but evaluations.
long Mallocs = 0;
void Count_Malloc(const volatile void *, std::size_t) { ++Mallocs; }
void Ignore_Free(const volatile void *) {}

TEST_F(Formula, EvaluationAllocatesNothing) {
  // The hooks stay in place once installed, so the static flag keeps a repeated run from
  // installing them again.
  static bool installed = false;
  if (!installed) installed = __sanitizer_install_malloc_and_free_hooks(Count_Malloc, Ignore_Free);
  ASSERT_TRUE(installed);
  long at_start = Mallocs;
  ASSERT_EQ(Compile("K=2@max(s1-K*s2,0)+ind(s1,s2)+sin(s1)^2.5/(s2-1)+s1\xb2", 2).status, 1);
  // Without this check a hook that was never called would make the zero count below pass for the
  // wrong reason.
  ASSERT_GT(Mallocs, at_start);  // the hook sees the compiler's nodes
  double prices[2] = {3, 1};
  long before = Mallocs;
  double sum = 0;
  for (int i = 0; i < 1000; ++i) {
    // s2 runs through 0, 1 and 2. At 1 the divisor s2-1 is zero, so the path that keeps a node's
    // last value is covered too.
    prices[1] = i % 3;
    sum += ComputePayOff(prices);
  }
  EXPECT_EQ(Mallocs, before);
  // The sum is used here so that the evaluations have a visible result, and a kept value in place
  // of a division by zero keeps it finite.
  EXPECT_TRUE(std::isfinite(sum));
}
#endif

}  // namespace
