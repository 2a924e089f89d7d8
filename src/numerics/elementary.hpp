// The cosines, exponentials and logarithms of many arguments at once, each
// result the very double the C library's cos(), exp() or log() returns for
// it.
//
// A vector kernel evaluates each function to better than 2^-60 relative in
// double-double arithmetic and keeps its result only where the exact value
// lies well inside that result's rounding interval, away from the midpoints
// where a library result within 0.55 ulp could round the other way: there
// the correctly rounded result is the only double within 0.55 ulp, so it is
// the library's. Every other argument (about one in eight, and any outside
// the kernel's range) goes to the library itself. The kernel runs on 8
// lanes with AVX-512, on 4 with AVX2 and FMA; without them everything goes
// to the library.
//
// Not exported from the library.
#ifndef VUDEVIVA_NUMERICS_ELEMENTARY_HPP
#define VUDEVIVA_NUMERICS_ELEMENTARY_HPP

#include <cstddef>

namespace vudeviva {

// out[i] = std::cos(x[i]) for i < n; out may be x. The kernel takes
// 0 <= x <= 7.
void Cos_Block(const double *x, std::size_t n, double *out);

// out[i] = std::exp(x[i]) for i < n; out may be x. The kernel takes
// -700 <= x <= 700.
void Exp_Block(const double *x, std::size_t n, double *out);

// out[i] = std::log(x[i]) for i < n; out may be x. The kernel takes positive
// normal x.
void Log_Block(const double *x, std::size_t n, double *out);

namespace testing {
// How many arguments the kernel saw and how many it handed to the library
// while counting was on (off by default).
struct Elementary_Counts {
  unsigned long long cos_calls, cos_fallbacks, exp_calls, exp_fallbacks, log_calls, log_fallbacks;
};
void Count_Elementary(bool on);
Elementary_Counts Elementary_Statistics();
// The kernel's lanes: 8, 4, or 0 when every argument goes to the library.
// Use_Kernel_Width asks for 0, 4 or 8 (at most what the processor has), or
// for the widest again (-1).
int Kernel_Width();
void Use_Kernel_Width(int width);
}  // namespace testing

}  // namespace vudeviva

#endif
