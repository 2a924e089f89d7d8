// Fuzzes the payoff formula compiler. The first byte picks the dimension d
// (its decimal digit, '0' meaning 10, other bytes folded into 1..10), the
// rest is the formula. Whatever compiles is evaluated on a few price
// vectors. Besides the sanitizers, it checks that
//  - a formula is accepted exactly when no message was written,
//  - evaluation allocates nothing,
//  - compiling the same text again gives the same message and, on the same
//    sequence of prices, bit-identical values (no state leaks between
//    compilations).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "vudeviva.h"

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

Run First, Second;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  __sanitizer_install_malloc_and_free_hooks(Count_Malloc, Ignore_Free);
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
  return 0;
}
