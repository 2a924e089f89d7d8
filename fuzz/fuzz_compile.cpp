// Fuzzes the payoff formula compiler. The first byte picks the dimension d
// (its decimal digit, '0' meaning 10, other bytes folded into 1..10), the
// rest is the formula. Whatever compiles is evaluated on a few price
// vectors. Besides the sanitizers, it checks that
//  - a formula is accepted exactly when no message was written,
//  - evaluation allocates nothing,
//  - compiling the same text again gives the same message and, on the same
//    sequence of prices, bit-identical values (no state leaks between
//    compilations),
//  - the text with every square byte 0xB2 written in UTF-8 (0xC2 0xB2)
//    compiles the same way to the same values,
//  - priced by one of the methods (by the text's length) on a few paths, a
//    formula that compiles gives a price that is not finite exactly when
//    the message holds the warning, and then no "#All right.".
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "vudeviva.h"

#ifndef VUDEVIVA_DATA_DIR
#define VUDEVIVA_DATA_DIR "data"
#endif

extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void *, std::size_t),
    void (*free_hook)(const volatile void *));

namespace {

long Mallocs = 0;
void Count_Malloc(const volatile void *, std::size_t) { ++Mallocs; }
void Ignore_Free(const volatile void *) {}

constexpr int Max_Dimension = 10;
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

const double Prices[][Max_Dimension] = {
    {100, 90, 110, 95, 105, 80, 120, 100, 99, 101},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
    {-1, 2, -3, 4, -5, 6, -7, 8, -9, 10},
    {1e308, -1e308, 1e-308, 4.9e-324, 1, -1, 0.5, 2, 3, 7},
    {NaN, Inf, -Inf, 0, 1, NaN, -0.0, 1e10, -1e10, 3},
    {100, 90, 110, 95, 105, 80, 120, 100, 99, 101},
};
constexpr int Vectors = sizeof Prices / sizeof Prices[0];

struct Run {
  int status;
  char message[VUDEVIVA_LENGTH_MAX];
  double values[Vectors];
};

void Check(bool condition) {
  if (!condition) std::abort();
}

void Compile_And_Evaluate(const char *formula, int d, Run &run) {
  run.message[0] = '\0';
  run.status = Compilation(formula, run.message, d);
  Check(run.status == 0 || run.status == 1);
  Check(strnlen(run.message, VUDEVIVA_LENGTH_MAX) < VUDEVIVA_LENGTH_MAX);
  Check((run.status == 1) == (run.message[0] == '\0'));
  long before = Mallocs;
  for (int v = 0; v < Vectors; ++v) run.values[v] = ComputePayOff(Prices[v]);
  Check(Mallocs == before);
  if (run.status == 0)
    for (double value : run.values) Check(value == 0.0);  // nothing compiled
  KillFormulae();
}

bool Same_Bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

Run First, Second, Utf8;

// The text with each square byte not already after a UTF-8 lead byte
// preceded by one.
std::vector<char> In_UTF8(const std::vector<char> &formula) {
  std::vector<char> out;
  for (std::size_t i = 0; i < formula.size(); ++i) {
    const bool square = static_cast<unsigned char>(formula[i]) == 0xB2;
    if (square && (i == 0 || static_cast<unsigned char>(formula[i - 1]) != 0xC2))
      out.push_back(static_cast<char>(0xC2));
    out.push_back(formula[i]);
  }
  return out;
}

const char *const Methods[] = {"bama", "brgl", "loscb", "loscbn", "loscbh", "raq", "tsrob", "qopt"};

// The formula priced on d assets at 100 by one method, with few paths.
void Price_With_A_Method(const char *formula, int d, std::size_t choice) {
  const PricingMethod *method = Find_Pricing_Method(Methods[choice % 8]);
  Check(method != nullptr);
  const std::size_t n = static_cast<std::size_t>(d);
  std::vector<double> spot(n, 100.0), dividend(n, 0.05), vol(n, 0.2), basket(n, 1.0 / d),
      strike(n, 100.0), corr(n * n, 0.0);
  for (std::size_t j = 0; j < n; ++j) corr[j * n + j] = 1.0;
  static const std::string directory = std::string(VUDEVIVA_DATA_DIR) + "/tesselations/";
  MethodParameters m{};
  m.Number_Repetitions = 1;
  m.Number_Paths = 16;
  m.Generator_Name = "MRGK5";
  m.Number_Cells = 100;  // a shipped grid of every dimension for qopt
  m.Number_Batches = 1;
  m.Number_Mesh_Points = 4;
  m.Basis_Name = "CanD1";
  m.Basis_Dimension = 1;
  m.PayOff_Regressor_Start = 1;
  m.Tesselation_Directory = directory.c_str();
  m.Tesselation_Name = "default";
  const BlackScholesParameters model{d, spot.data(), 0.05, dividend.data(), vol.data(),
                                     corr.data()};
  const OptionParameters option{formula, 1.0, 3, basket.data(), strike.data()};
  PricingResult r = Run_Repetitions(method, &m, &model, &option, nullptr, nullptr);
  const std::string message = r.Message;
  bool finite = true;
  if (r.BPrice != nullptr) finite = finite && std::isfinite(r.BPrice[0]);
  if (r.FPrice != nullptr) finite = finite && std::isfinite(r.FPrice[0]);
  Free_PricingResult(&r);
  if (message.find("#Error") != std::string::npos) return;  // a basis too small, ...
  const bool warned = message.find(NonFinitePrice_Warning) != std::string::npos;
  Check(warned != finite);
  Check(!warned || message.find("#All right.") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  __sanitizer_install_malloc_and_free_hooks(Count_Malloc, Ignore_Free);
  Set_Number_Threads(1);  // the hooks count on the one thread
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  int d = (data[0] + 2) % 10;  // '1' .. '9' give 1 .. 9
  if (d == 0) d = 10;
  std::vector<char> formula(data + 1, data + size);
  formula.push_back('\0');

  Compile_And_Evaluate(formula.data(), d, First);
  Compile_And_Evaluate(formula.data(), d, Second);
  Check(First.status == Second.status);
  Check(std::strcmp(First.message, Second.message) == 0);
  for (int v = 0; v < Vectors; ++v) Check(Same_Bits(First.values[v], Second.values[v]));

  const std::vector<char> utf8 = In_UTF8(formula);
  if (utf8.size() == formula.size()) {
    // No square byte: nothing to compare.
  } else if (utf8.size() <= 255) {  // within the expression's capacity either way
    Compile_And_Evaluate(utf8.data(), d, Utf8);
    // Capacities count bytes, and a two-byte square takes two: a text just
    // under one in Latin-1 may be over it in UTF-8.
    const bool over = Utf8.status == 0 && First.status == 1 &&
                      std::strstr(Utf8.message, "too long") != nullptr;
    if (!over) {
      Check(Utf8.status == First.status);
      for (int v = 0; v < Vectors; ++v)
        Check(Same_Bits(First.values[v], Utf8.values[v]) ||
              (std::isnan(First.values[v]) && std::isnan(Utf8.values[v])));
    }
  }
  if (First.status == 1) Price_With_A_Method(formula.data(), d, size);
  return 0;
}
