// Cosines and exponentials by blocks, equal to the C library's bit for bit.
//
// Each kernel gives a double-double value hi + lo whose error is below
// Error_Bound relative (measured against quadruple precision: 2^-61.6 for
// the cosine, 2^-64.2 for the exponential). R = fl(hi + lo) is then the
// correctly rounded value unless the exact value may lie near a midpoint
// between R and a neighbour. The kernel keeps R only when |hi + lo - R| +
// error stays below Keep_Below ulp of R: the exact value then lies within
// 0.44 ulp of R and at least 0.56 ulp from any other double, so R is the
// only double a library result within 0.55 ulp can be (glibc's cos and exp
// stay within 0.52). vudeviva-check-cosine compares the cosine with the
// library on every argument the generators can give it; the tests compare
// both on samples.
#include "numerics/elementary.hpp"

#include <atomic>
#include <cmath>
#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define VUDEVIVA_ELEMENTARY_KERNELS 1
#endif

namespace {

// Counted only when a test or the check asks: shared counters updated on
// every block would move one cache line between all the threads.
bool Counting = false;
std::atomic<unsigned long long> Cos_Calls{0}, Cos_Fallbacks{0}, Exp_Calls{0}, Exp_Fallbacks{0};
int Width_Wanted = -1;  // -1: the widest the processor has

#if defined(VUDEVIVA_ELEMENTARY_KERNELS)

constexpr double Keep_Below = 0.44;      // ulp of the result
constexpr double Error_Bound = 0x1p-60;  // relative, of hi + lo

// pi/2 in three parts; the first two are consecutive bits of it, so that
// x - q P1 is exact for the small integers q met here.
constexpr double P1 = 0x1.921fb54442d18p+0, P2 = 0x1.1a62633145c07p-54,
                 P3 = -0x1.f1976b7ed8fbcp-110;
constexpr double Two_Over_Pi = 0x1.45f306dc9c883p-1;
// On |r| <= pi/4 both sin r and cos r are b P(r^2), P(Z) = 1 + c1 Z + c2 Z^2 +
// Z^3 Q(Z), with b = r for the sine and 1 for the cosine: one polynomial
// whose coefficients each lane picks, c1 and c2 in double-double. Taylor
// coefficients, enough for 2^-70.
constexpr double Sin_C1_Hi = -0x1.5555555555555p-3, Sin_C1_Lo = -0x1.5555555555555p-57;  // -1/6
constexpr double Sin_C2_Hi = 0x1.1111111111111p-7, Sin_C2_Lo = 0x1.1111111111111p-63;    // 1/120
constexpr double Cos_C1 = -0.5;
constexpr double Cos_C2_Hi = 0x1.5555555555555p-5, Cos_C2_Lo = 0x1.5555555555555p-59;     // 1/24
constexpr double Sin_Q[8] = {-0x1.a01a01a01a01ap-13, 0x1.71de3a556c734p-19, -0x1.ae64567f544e4p-26,
                             0x1.6124613a86d09p-33,  -0x1.ae7f3e733b81fp-41, 0x1.952c77030ad4ap-49,
                             -0x1.2f49b46814157p-57, 0x1.71b8ef6dcf572p-66};
constexpr double Cos_Q[8] = {-0x1.6c16c16c16c17p-10, 0x1.a01a01a01a01ap-16, -0x1.27e4fb7789f5cp-22,
                             0x1.1eed8eff8d898p-29,  -0x1.93974a8c07c9dp-37, 0x1.ae7f3e733b81fp-45,
                             -0x1.6827863b97d97p-53, 0x1.e542ba4020225p-62};

// x = k ln 2 + r: ln 2 with a 42-bit first part, so that k ln2_hi is exact.
constexpr double Log2_E = 0x1.71547652b82fep+0;
constexpr double Ln2_Hi = 0x1.62e42fefa3800p-1, Ln2_Lo = 0x1.ef35793c76730p-45;
constexpr double Sixth_Hi = 0x1.5555555555555p-3, Sixth_Lo = 0x1.5555555555555p-57;  // 1/6
constexpr double Over_24_Hi = 0x1.5555555555555p-5, Over_24_Lo = 0x1.5555555555555p-59;  // 1/24
// exp r = 1 + r + r^2/2 + r^3/6 + r^4/24 + r^5 Q(r) on |r| <= 0.347: 1/5! ...
// 1/16!, enough for 2^-70.
constexpr double Exp_Q[12] = {0x1.1111111111111p-7,  0x1.6c16c16c16c17p-10, 0x1.a01a01a01a01ap-13,
                              0x1.a01a01a01a01ap-16, 0x1.71de3a556c734p-19, 0x1.27e4fb7789f5cp-22,
                              0x1.ae64567f544e4p-26, 0x1.1eed8eff8d898p-29, 0x1.6124613a86d09p-33,
                              0x1.93974a8c07c9dp-37, 0x1.ae7f3e733b81fp-41, 0x1.ae7f3e733b81fp-45};

double Library_Cos(double x) { return std::cos(x); }
double Library_Exp(double x) { return std::exp(x); }

// 0, 4 (AVX2 and FMA) or 8 (AVX-512).
int Widest() {
  static const int width = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) return 8;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return 4;
    return 0;
  }();
  return width;
}

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif
namespace lanes_4 {
constexpr int Lanes = 4;
using V = __m256d;
using M = __m256d;  // all ones where true
inline V Set(double a) { return _mm256_set1_pd(a); }
inline V Load(const double *p) { return _mm256_loadu_pd(p); }
inline void Store(double *p, V a) { _mm256_storeu_pd(p, a); }
inline V Add(V a, V b) { return _mm256_add_pd(a, b); }
inline V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
inline V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
inline V Fma(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }   // a b + c
inline V Fms(V a, V b, V c) { return _mm256_fmsub_pd(a, b, c); }   // a b - c
inline V Fnma(V a, V b, V c) { return _mm256_fnmadd_pd(a, b, c); } // c - a b
inline V Abs(V a) { return _mm256_andnot_pd(Set(-0.0), a); }
inline V Round_Nearest(V a) { return _mm256_round_pd(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
inline V Floor(V a) { return _mm256_floor_pd(a); }
inline M Ge(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
inline M Le(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
inline M Less(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
inline M Eq(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
inline M And(M a, M b) { return _mm256_and_pd(a, b); }
inline M Or(M a, M b) { return _mm256_or_pd(a, b); }
inline V Select(M m, V if_not, V if_so) { return _mm256_blendv_pd(if_not, if_so, m); }
inline V Negate_If(M m, V a) { return _mm256_xor_pd(a, _mm256_and_pd(m, Set(-0.0))); }
inline int Bits(M m) { return _mm256_movemask_pd(m); }
// The ulp of r, the smaller one at a power of two (below it the spacing
// halves).
inline V Ulp(V r) {
  const __m256i bits = _mm256_castpd_si256(r);
  const __m256i exponent = _mm256_and_si256(bits, _mm256_set1_epi64x(0x7ff0000000000000LL));
  const V ulp = _mm256_castsi256_pd(_mm256_sub_epi64(exponent, _mm256_set1_epi64x(52LL << 52)));
  const __m256i mantissa = _mm256_and_si256(bits, _mm256_set1_epi64x(0x000fffffffffffffLL));
  const M power_of_two = _mm256_castsi256_pd(_mm256_cmpeq_epi64(mantissa, _mm256_setzero_si256()));
  return Select(power_of_two, ulp, Mul(ulp, Set(0.5)));
}
// 2^k for an integral k of [-1022, 1023], through k + 2^52 + 2^51.
inline V Pow2(V k) {
  const V magic = Set(0x1.8p52);
  const __m256i integer = _mm256_sub_epi64(_mm256_castpd_si256(Add(k, magic)), _mm256_castpd_si256(magic));
  return _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_add_epi64(integer, _mm256_set1_epi64x(1023)), 52));
}
#include "numerics/elementary_lanes.inc"
}  // namespace lanes_4
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq")
#endif
namespace lanes_8 {
constexpr int Lanes = 8;
using V = __m512d;
using M = __mmask8;
inline V Set(double a) { return _mm512_set1_pd(a); }
inline V Load(const double *p) { return _mm512_loadu_pd(p); }
inline void Store(double *p, V a) { _mm512_storeu_pd(p, a); }
inline V Add(V a, V b) { return _mm512_add_pd(a, b); }
inline V Sub(V a, V b) { return _mm512_sub_pd(a, b); }
inline V Mul(V a, V b) { return _mm512_mul_pd(a, b); }
inline V Fma(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
inline V Fms(V a, V b, V c) { return _mm512_fmsub_pd(a, b, c); }
inline V Fnma(V a, V b, V c) { return _mm512_fnmadd_pd(a, b, c); }
inline V Abs(V a) { return _mm512_abs_pd(a); }
inline V Round_Nearest(V a) { return _mm512_maskz_roundscale_pd(0xff, a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
inline V Floor(V a) { return _mm512_maskz_roundscale_pd(0xff, a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
inline M Ge(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
inline M Le(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
inline M Less(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
inline M Eq(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
inline M And(M a, M b) { return static_cast<M>(a & b); }
inline M Or(M a, M b) { return static_cast<M>(a | b); }
inline V Select(M m, V if_not, V if_so) { return _mm512_mask_blend_pd(m, if_not, if_so); }
inline V Negate_If(M m, V a) { return _mm512_mask_xor_pd(a, m, a, Set(-0.0)); }
inline int Bits(M m) { return m; }
inline V Ulp(V r) {
  const __m512i bits = _mm512_castpd_si512(r);
  const __m512i exponent = _mm512_and_si512(bits, _mm512_set1_epi64(0x7ff0000000000000LL));
  const V ulp = _mm512_castsi512_pd(_mm512_sub_epi64(exponent, _mm512_set1_epi64(52LL << 52)));
  const __m512i mantissa = _mm512_and_si512(bits, _mm512_set1_epi64(0x000fffffffffffffLL));
  return _mm512_mask_mul_pd(ulp, _mm512_testn_epi64_mask(mantissa, mantissa), ulp, Set(0.5));
}
inline V Pow2(V k) {
  const V magic = Set(0x1.8p52);
  const __m512i integer = _mm512_sub_epi64(_mm512_castpd_si512(Add(k, magic)), _mm512_castpd_si512(magic));
  return _mm512_castsi512_pd(_mm512_maskz_slli_epi64(0xff, _mm512_add_epi64(integer, _mm512_set1_epi64(1023)), 52));
}
#include "numerics/elementary_lanes.inc"
}  // namespace lanes_8
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // VUDEVIVA_ELEMENTARY_KERNELS

// The width in use: 0 (the library alone), 4 or 8.
int Width() {
#if defined(VUDEVIVA_ELEMENTARY_KERNELS)
  const int widest = Widest();
  const bool known = Width_Wanted == 0 || Width_Wanted == 4 || Width_Wanted == 8;
  return known && Width_Wanted <= widest ? Width_Wanted : widest;
#else
  return 0;
#endif
}

#if defined(VUDEVIVA_ELEMENTARY_KERNELS)
// The kernel of the width in use on x, the counters kept when asked;
// false without a kernel.
template <int (*Four)(const double *, double *), int (*Eight)(const double *, double *),
          double (*Library)(double)>
bool By_Lanes(const double *x, std::size_t n, double *out, std::atomic<unsigned long long> &calls,
              std::atomic<unsigned long long> &fallbacks) {
  const int width = Width();
  if (width == 0) return false;
  const unsigned long long library = width == 8 ? lanes_8::By_Kernel<Eight, Library>(x, n, out)
                                                : lanes_4::By_Kernel<Four, Library>(x, n, out);
  if (Counting) {
    fallbacks.fetch_add(library, std::memory_order_relaxed);
    calls.fetch_add(n, std::memory_order_relaxed);
  }
  return true;
}
#endif

}  // namespace

namespace vudeviva {

void Cos_Block(const double *x, std::size_t n, double *out) {
#if defined(VUDEVIVA_ELEMENTARY_KERNELS)
  if (By_Lanes<lanes_4::Cos_Lanes, lanes_8::Cos_Lanes, Library_Cos>(x, n, out, Cos_Calls, Cos_Fallbacks))
    return;
#endif
  for (std::size_t i = 0; i < n; ++i) out[i] = std::cos(x[i]);
}

void Exp_Block(const double *x, std::size_t n, double *out) {
#if defined(VUDEVIVA_ELEMENTARY_KERNELS)
  if (By_Lanes<lanes_4::Exp_Lanes, lanes_8::Exp_Lanes, Library_Exp>(x, n, out, Exp_Calls, Exp_Fallbacks))
    return;
#endif
  for (std::size_t i = 0; i < n; ++i) out[i] = std::exp(x[i]);
}

namespace testing {
void Count_Elementary(bool on) { Counting = on; }
Elementary_Counts Elementary_Statistics() {
  return {Cos_Calls.load(), Cos_Fallbacks.load(), Exp_Calls.load(), Exp_Fallbacks.load()};
}
void Use_Kernel_Width(int width) { Width_Wanted = width; }
int Kernel_Width() { return Width(); }
}  // namespace testing

}  // namespace vudeviva
