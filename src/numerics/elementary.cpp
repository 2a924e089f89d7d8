// Cosines by blocks, equal to the C library's bit for bit.
//
// The kernel gives a double-double value hi + lo whose error is below
// Error_Bound relative (2^-61.6 measured against quadruple precision).
// R = fl(hi + lo) is then the correctly rounded value unless the exact
// value may lie near a midpoint between R and a neighbour. The kernel keeps
// R only when |hi + lo - R| + error stays below Keep_Below ulp of R: the
// exact value then lies within 0.44 ulp of R and at least 0.56 ulp from any
// other double, so R is the only double a library result within 0.55 ulp
// can be (glibc's cos stays within 0.52). The test suite compares the
// kernel with the library on samples of every generator's outputs;
// tools/check-cosine compares them on all of them.
#include "numerics/elementary.hpp"

#include <atomic>
#include <cmath>
#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define VUDEVIVA_ELEMENTARY_KERNELS 1
#endif

namespace {

std::atomic<unsigned long long> Cos_Calls{0}, Cos_Fallbacks{0};
bool Kernels_Off = false;

#if defined(VUDEVIVA_ELEMENTARY_KERNELS)

constexpr double Keep_Below = 0.44;           // ulp of the result
constexpr double Error_Bound = 0x1p-60;       // relative, of hi + lo

bool Have_Kernels() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }();
  return have;
}

#define KERNEL __attribute__((target("avx2,fma"))) inline

using V = __m256d;

KERNEL V Set(double a) { return _mm256_set1_pd(a); }
KERNEL V Add(V a, V b) { return _mm256_add_pd(a, b); }
KERNEL V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
KERNEL V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
KERNEL V Fma(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }   // a*b + c
KERNEL V Fms(V a, V b, V c) { return _mm256_fmsub_pd(a, b, c); }   // a*b - c
KERNEL V Fnma(V a, V b, V c) { return _mm256_fnmadd_pd(a, b, c); } // c - a*b
KERNEL V Abs(V a) { return _mm256_andnot_pd(Set(-0.0), a); }

// Keeps fl(hi + lo) where the rounding test passes; returns the lanes kept
// as bits 0..3.
KERNEL int Round_And_Test(V hi, V lo, V valid, double *out) {
  const V r = Add(hi, lo);
  const V d = Add(Sub(hi, r), lo);  // exact: |hi| >= |lo|
  const __m256i exponent = _mm256_and_si256(_mm256_castpd_si256(r),
                                            _mm256_set1_epi64x(0x7ff0000000000000LL));
  V ulp = _mm256_castsi256_pd(_mm256_sub_epi64(exponent, _mm256_set1_epi64x(52LL << 52)));
  // At a power of two the ulp below is half the one above.
  const __m256i mantissa = _mm256_and_si256(_mm256_castpd_si256(r),
                                            _mm256_set1_epi64x(0x000fffffffffffffLL));
  const V power_of_two = _mm256_castsi256_pd(_mm256_cmpeq_epi64(mantissa, _mm256_setzero_si256()));
  ulp = _mm256_blendv_pd(ulp, Mul(ulp, Set(0.5)), power_of_two);
  // Results too small for the ulp formula (never met here) are not kept.
  const V large = _mm256_cmp_pd(Abs(r), Set(0x1p-960), _CMP_GE_OQ);
  const V margin = Fma(Abs(r), Set(Error_Bound), Abs(d));
  const V keep = _mm256_and_pd(_mm256_and_pd(valid, large),
                               _mm256_cmp_pd(margin, Mul(ulp, Set(Keep_Below)), _CMP_LT_OQ));
  _mm256_storeu_pd(out, r);
  return _mm256_movemask_pd(keep);
}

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

KERNEL V Pick(double if_cos, double if_sin, V odd) { return _mm256_blendv_pd(Set(if_cos), Set(if_sin), odd); }

// Four cosines; the lanes kept as bits.
KERNEL int Cos_4(const double *in, double *out) {
  const V x = _mm256_loadu_pd(in);
  const V valid = _mm256_and_pd(_mm256_cmp_pd(x, Set(0.0), _CMP_GE_OQ),
                                _mm256_cmp_pd(x, Set(7.0), _CMP_LE_OQ));
  const V q = _mm256_round_pd(Mul(x, Set(Two_Over_Pi)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  // r = x - q pi/2 = rh + rl.
  const V r1 = Fnma(q, Set(P1), x);
  const V p2 = Mul(q, Set(P2));
  const V p2_error = Fms(q, Set(P2), p2);
  V rh = Sub(r1, p2);
  const V b = Sub(rh, r1);
  V rl = Add(Sub(r1, Sub(rh, b)), Sub(Set(0.0), Add(p2, b)));  // two-sum error of r1 - p2
  rl = Fnma(q, Set(P3), Sub(rl, p2_error));
  {
    const V h = Add(rh, rl);
    rl = Sub(rl, Sub(h, rh));
    rh = h;
  }
  // cos(q pi/2 + r) by q mod 4: cos r, -sin r, -cos r, sin r.
  const V q4 = Fnma(_mm256_floor_pd(Mul(q, Set(0.25))), Set(4.0), q);
  const V odd = _mm256_or_pd(_mm256_cmp_pd(q4, Set(1.0), _CMP_EQ_OQ), _mm256_cmp_pd(q4, Set(3.0), _CMP_EQ_OQ));
  const V negative = _mm256_or_pd(_mm256_cmp_pd(q4, Set(1.0), _CMP_EQ_OQ),
                                  _mm256_cmp_pd(q4, Set(2.0), _CMP_EQ_OQ));

  // Z = r^2 = z + z_lo, Z^2 = w + w_lo.
  const V z = Mul(rh, rh);
  const V z_lo = Fma(Add(rh, rh), rl, Fms(rh, rh, z));
  const V w = Mul(z, z);
  const V w_lo = Fma(Add(z, z), z_lo, Fms(z, z, w));
  // c1 Z and c2 Z^2 in double-double, Z^3 Q(Z) in doubles.
  const V c1 = Pick(Cos_C1, Sin_C1_Hi, odd), c1_lo = Pick(0.0, Sin_C1_Lo, odd);
  const V c2 = Pick(Cos_C2_Hi, Sin_C2_Hi, odd), c2_lo = Pick(Cos_C2_Lo, Sin_C2_Lo, odd);
  const V t1 = Mul(c1, z);
  const V t1_lo = Fma(c1, z_lo, Fma(c1_lo, z, Fms(c1, z, t1)));
  const V t2 = Mul(c2, w);
  const V t2_lo = Fma(c2, w_lo, Fma(c2_lo, w, Fms(c2, w, t2)));
  // Q by Estrin's scheme: a short chain of dependent steps.
  V pair[4];
  for (int i = 0; i < 4; ++i)
    pair[i] = Fma(Pick(Cos_Q[2 * i + 1], Sin_Q[2 * i + 1], odd), z, Pick(Cos_Q[2 * i], Sin_Q[2 * i], odd));
  const V Q = Fma(Fma(pair[3], w, pair[2]), Mul(w, w), Fma(pair[1], w, pair[0]));
  const V p1 = Add(Set(1.0), t1);
  const V e1 = Add(Sub(Set(1.0), p1), t1);
  const V ph = Add(p1, t2);
  const V e2 = Add(Sub(p1, ph), t2);
  const V pl = Add(Add(e1, e2), Fma(Mul(w, z), Q, Add(t1_lo, t2_lo)));
  // y = b P, b = r or 1.
  const V bh = _mm256_blendv_pd(Set(1.0), rh, odd);
  const V bl = _mm256_and_pd(rl, odd);
  const V yh = Mul(bh, ph);
  const V yl = Fma(bl, ph, Fma(bh, pl, Fms(bh, ph, yh)));
  const V sign = _mm256_and_pd(negative, Set(-0.0));
  return Round_And_Test(_mm256_xor_pd(yh, sign), _mm256_xor_pd(yl, sign), valid, out);
}

using Kernel = int (*)(const double *, double *);

// The kernel over the block in one pass (its groups of four are
// independent, so they overlap in the processor), the padded last group,
// then the library wherever the kernel did not keep its result.
template <Kernel Four, double (*Library)(double)>
__attribute__((target("avx2,fma"))) unsigned long long By_Kernel(const double *x, std::size_t n,
                                                                 double *out) {
  constexpr std::size_t Chunk = 256;
  unsigned long long fallbacks = 0;
  unsigned char kept[Chunk / 4];
  double res[Chunk];  // not out itself, which may be x
  for (std::size_t first = 0; first < n; first += Chunk) {
    const std::size_t count = n - first < Chunk ? n - first : Chunk;
    const double *in = x + first;
    const std::size_t whole = count / 4 * 4;
    std::size_t i = 0;
    for (; i + 8 <= whole; i += 8) {  // two groups at a time, interleaved
      kept[i / 4] = static_cast<unsigned char>(Four(in + i, res + i));
      kept[i / 4 + 1] = static_cast<unsigned char>(Four(in + i + 4, res + i + 4));
    }
    for (; i < whole; i += 4) kept[i / 4] = static_cast<unsigned char>(Four(in + i, res + i));
    if (whole < count) {
      double arg[4] = {1.0, 1.0, 1.0, 1.0}, tail[4];
      for (std::size_t j = whole; j < count; ++j) arg[j - whole] = in[j];
      kept[whole / 4] = static_cast<unsigned char>(Four(arg, tail));
      for (std::size_t j = whole; j < count; ++j) res[j] = tail[j - whole];
    }
    for (std::size_t i = 0; i < count; i += 4) {
      if (kept[i / 4] == 0xf) continue;
      for (std::size_t j = i; j < i + 4 && j < count; ++j)
        if (!(kept[i / 4] >> (j - i) & 1)) {
          res[j] = Library(in[j]);
          ++fallbacks;
        }
    }
    for (std::size_t j = 0; j < count; ++j) out[first + j] = res[j];
  }
  return fallbacks;
}

#undef KERNEL

#endif  // VUDEVIVA_ELEMENTARY_KERNELS

double Library_Cos(double x) { return std::cos(x); }

bool Kernels_On() {
#if defined(VUDEVIVA_ELEMENTARY_KERNELS)
  return !Kernels_Off && Have_Kernels();
#else
  return false;
#endif
}

}  // namespace

namespace vudeviva {

void Cos_Block(const double *x, std::size_t n, double *out) {
#if defined(VUDEVIVA_ELEMENTARY_KERNELS)
  if (Kernels_On()) {
    Cos_Fallbacks.fetch_add(By_Kernel<Cos_4, Library_Cos>(x, n, out), std::memory_order_relaxed);
    Cos_Calls.fetch_add(n, std::memory_order_relaxed);
    return;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) out[i] = Library_Cos(x[i]);
}

namespace testing {
Elementary_Counts Elementary_Statistics() {
  return {Cos_Calls.load(), Cos_Fallbacks.load()};
}
void Use_Elementary_Kernels(bool on) { Kernels_Off = !on; }
bool Elementary_Kernels_Available() {
#if defined(VUDEVIVA_ELEMENTARY_KERNELS)
  return Have_Kernels();
#else
  return false;
#endif
}
}  // namespace testing

}  // namespace vudeviva
