// Cosines, exponentials and logarithms by blocks, equal to the C library's
// bit for bit.
//
// Each kernel gives a double-double value hi + lo whose error is below
// Error_Bound relative (measured against quadruple precision: 2^-61.6 for
// the cosine, 2^-64.2 for the exponential, 2^-66.0 for the logarithm).
// R = fl(hi + lo) is then the correctly rounded value unless the exact value
// may lie near a midpoint between R and a neighbour. The kernel keeps R only
// when |hi + lo - R| + error stays below Keep_Below ulp of R: the exact value
// then lies within 0.44 ulp of R and at least 0.56 ulp from any other double,
// so R is the only double a library result within 0.55 ulp can be (glibc's
// cos, exp and log stay within 0.52). vudeviva-check-cosine compares the
// cosine with the library on every argument the generators can give it, and
// the exponential and the logarithm on as many random arguments as asked;
// the tests compare all three on samples.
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
std::atomic<unsigned long long> Cos_Calls{0}, Cos_Fallbacks{0}, Exp_Calls{0}, Exp_Fallbacks{0}, Log_Calls{0},
    Log_Fallbacks{0};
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

// x = 2^e m with m in [0x1.6bp-1, 0x1.6bp+0), by the bits of x less those of
// the bottom of that range; m falls into one of 128 slices of the bits, the
// one holding 1 centred on it. Slice i has an 8-bit Log_Inverse[i] near 1/m,
// so that r = m Log_Inverse[i] - 1 is exact (|r| <= 2^-7.4), and
// -ln Log_Inverse[i] to 107 bits in two parts (tools/log-table.py computes
// them); log x = e ln 2 - ln Log_Inverse[i] + log1p r.
constexpr long long Log_Offset = 0x3fe6b00000000000LL;
constexpr long long Exponent_Mask = static_cast<long long>(0xfff0000000000000ULL);
constexpr double Log_Inverse[128] = {
    0x1.6800000000000p+0, 0x1.6600000000000p+0, 0x1.6400000000000p+0, 0x1.6200000000000p+0,
    0x1.6000000000000p+0, 0x1.5e00000000000p+0, 0x1.5c00000000000p+0, 0x1.5a00000000000p+0,
    0x1.5800000000000p+0, 0x1.5800000000000p+0, 0x1.5600000000000p+0, 0x1.5400000000000p+0,
    0x1.5200000000000p+0, 0x1.5000000000000p+0, 0x1.4e00000000000p+0, 0x1.4c00000000000p+0,
    0x1.4a00000000000p+0, 0x1.4a00000000000p+0, 0x1.4800000000000p+0, 0x1.4600000000000p+0,
    0x1.4400000000000p+0, 0x1.4200000000000p+0, 0x1.4200000000000p+0, 0x1.4000000000000p+0,
    0x1.3e00000000000p+0, 0x1.3c00000000000p+0, 0x1.3c00000000000p+0, 0x1.3a00000000000p+0,
    0x1.3800000000000p+0, 0x1.3600000000000p+0, 0x1.3600000000000p+0, 0x1.3400000000000p+0,
    0x1.3200000000000p+0, 0x1.3000000000000p+0, 0x1.3000000000000p+0, 0x1.2e00000000000p+0,
    0x1.2c00000000000p+0, 0x1.2c00000000000p+0, 0x1.2a00000000000p+0, 0x1.2800000000000p+0,
    0x1.2800000000000p+0, 0x1.2600000000000p+0, 0x1.2400000000000p+0, 0x1.2400000000000p+0,
    0x1.2200000000000p+0, 0x1.2000000000000p+0, 0x1.2000000000000p+0, 0x1.1e00000000000p+0,
    0x1.1c00000000000p+0, 0x1.1c00000000000p+0, 0x1.1a00000000000p+0, 0x1.1a00000000000p+0,
    0x1.1800000000000p+0, 0x1.1600000000000p+0, 0x1.1600000000000p+0, 0x1.1400000000000p+0,
    0x1.1400000000000p+0, 0x1.1200000000000p+0, 0x1.1200000000000p+0, 0x1.1000000000000p+0,
    0x1.0e00000000000p+0, 0x1.0e00000000000p+0, 0x1.0c00000000000p+0, 0x1.0c00000000000p+0,
    0x1.0a00000000000p+0, 0x1.0a00000000000p+0, 0x1.0800000000000p+0, 0x1.0800000000000p+0,
    0x1.0600000000000p+0, 0x1.0600000000000p+0, 0x1.0400000000000p+0, 0x1.0400000000000p+0,
    0x1.0200000000000p+0, 0x1.0200000000000p+0, 0x1.0000000000000p+0, 0x1.fc00000000000p-1,
    0x1.f800000000000p-1, 0x1.f400000000000p-1, 0x1.f000000000000p-1, 0x1.ec00000000000p-1,
    0x1.ea00000000000p-1, 0x1.e600000000000p-1, 0x1.e200000000000p-1, 0x1.de00000000000p-1,
    0x1.da00000000000p-1, 0x1.d800000000000p-1, 0x1.d400000000000p-1, 0x1.d000000000000p-1,
    0x1.ce00000000000p-1, 0x1.ca00000000000p-1, 0x1.c800000000000p-1, 0x1.c400000000000p-1,
    0x1.c000000000000p-1, 0x1.be00000000000p-1, 0x1.ba00000000000p-1, 0x1.b800000000000p-1,
    0x1.b400000000000p-1, 0x1.b200000000000p-1, 0x1.b000000000000p-1, 0x1.ac00000000000p-1,
    0x1.aa00000000000p-1, 0x1.a600000000000p-1, 0x1.a400000000000p-1, 0x1.a200000000000p-1,
    0x1.9e00000000000p-1, 0x1.9c00000000000p-1, 0x1.9a00000000000p-1, 0x1.9800000000000p-1,
    0x1.9400000000000p-1, 0x1.9200000000000p-1, 0x1.9000000000000p-1, 0x1.8e00000000000p-1,
    0x1.8a00000000000p-1, 0x1.8800000000000p-1, 0x1.8600000000000p-1, 0x1.8400000000000p-1,
    0x1.8200000000000p-1, 0x1.8000000000000p-1, 0x1.7e00000000000p-1, 0x1.7a00000000000p-1,
    0x1.7800000000000p-1, 0x1.7600000000000p-1, 0x1.7400000000000p-1, 0x1.7200000000000p-1,
    0x1.7000000000000p-1, 0x1.6e00000000000p-1, 0x1.6c00000000000p-1, 0x1.6a00000000000p-1,
};
constexpr double Log_Minus_Hi[128] = {
    -0x1.5d1bdbf5809cap-2, -0x1.5767717455a6cp-2, -0x1.51aad872df82dp-2, -0x1.4be5f957778a1p-2,
    -0x1.4618bc21c5ec2p-2, -0x1.404308686a7e4p-2, -0x1.3a64c556945eap-2, -0x1.347dd9a987d55p-2,
    -0x1.2e8e2bae11d31p-2, -0x1.2e8e2bae11d31p-2, -0x1.2895a13de86a3p-2, -0x1.22941fbcf7966p-2,
    -0x1.1c898c16999fbp-2, -0x1.1675cababa60ep-2, -0x1.1058bf9ae4ad5p-2, -0x1.0a324e27390e3p-2,
    -0x1.0402594b4d041p-2, -0x1.0402594b4d041p-2, -0x1.fb9186d5e3e2bp-3, -0x1.ef0adcbdc5936p-3,
    -0x1.e27076e2af2e6p-3, -0x1.d5c216b4fbb91p-3, -0x1.d5c216b4fbb91p-3, -0x1.c8ff7c79a9a22p-3,
    -0x1.bc286742d8cd6p-3, -0x1.af3c94e80bff3p-3, -0x1.af3c94e80bff3p-3, -0x1.a23bc1fe2b563p-3,
    -0x1.9525a9cf456b4p-3, -0x1.87fa06520c911p-3, -0x1.87fa06520c911p-3, -0x1.7ab890210d909p-3,
    -0x1.6d60fe719d21dp-3, -0x1.5ff3070a793d4p-3, -0x1.5ff3070a793d4p-3, -0x1.526e5e3a1b438p-3,
    -0x1.44d2b6ccb7d1ep-3, -0x1.44d2b6ccb7d1ep-3, -0x1.371fc201e8f74p-3, -0x1.29552f81ff523p-3,
    -0x1.29552f81ff523p-3, -0x1.1b72ad52f67a0p-3, -0x1.0d77e7cd08e59p-3, -0x1.0d77e7cd08e59p-3,
    -0x1.fec9131dbeabbp-4, -0x1.e27076e2af2e6p-4, -0x1.e27076e2af2e6p-4, -0x1.c5e548f5bc743p-4,
    -0x1.a926d3a4ad563p-4, -0x1.a926d3a4ad563p-4, -0x1.8c345d6319b21p-4, -0x1.8c345d6319b21p-4,
    -0x1.6f0d28ae56b4cp-4, -0x1.51b073f06183fp-4, -0x1.51b073f06183fp-4, -0x1.341d7961bd1d1p-4,
    -0x1.341d7961bd1d1p-4, -0x1.16536eea37ae1p-4, -0x1.16536eea37ae1p-4, -0x1.f0a30c01162a6p-5,
    -0x1.b42dd711971bfp-5, -0x1.b42dd711971bfp-5, -0x1.77458f632dcfcp-5, -0x1.77458f632dcfcp-5,
    -0x1.39e87b9febd60p-5, -0x1.39e87b9febd60p-5, -0x1.f829b0e783300p-6, -0x1.f829b0e783300p-6,
    -0x1.7b91b07d5b11bp-6, -0x1.7b91b07d5b11bp-6, -0x1.fc0a8b0fc03e4p-7, -0x1.fc0a8b0fc03e4p-7,
    -0x1.fe02a6b106789p-8, -0x1.fe02a6b106789p-8, 0.0, 0x1.010157588de71p-7,
    0x1.0205658935847p-6, 0x1.8492528c8cabfp-6, 0x1.0415d89e74444p-5, 0x1.466aed42de3eap-5,
    0x1.67c94f2d4bb58p-5, 0x1.aaef2d0fb10fcp-5, 0x1.eea31c006b87cp-5, 0x1.1973bd1465567p-4,
    0x1.3bdf5a7d1ee64p-4, 0x1.4d3115d207eacp-4, 0x1.700d30aeac0e1p-4, 0x1.9335e5d594989p-4,
    0x1.a4e7640b1bc38p-4, 0x1.c885801bc4b23p-4, 0x1.da727638446a2p-4, 0x1.fe89139dbd566p-4,
    0x1.1178e8227e47cp-3, 0x1.1aa2b7e23f72ap-3, 0x1.2d1610c86813ap-3, 0x1.365fcb0159016p-3,
    0x1.4913d8333b561p-3, 0x1.527e5e4a1b58dp-3, 0x1.5bf406b543db2p-3, 0x1.6f0128b756abcp-3,
    0x1.7898d85444c73p-3, 0x1.8beafeb38fe8cp-3, 0x1.95a5adcf7017fp-3, 0x1.9f6c407089664p-3,
    0x1.b31d8575bce3dp-3, 0x1.bd087383bd8adp-3, 0x1.c6ffbc6f00f71p-3, 0x1.d1037f2655e7bp-3,
    0x1.e530effe71012p-3, 0x1.ef5ade4dcffe6p-3, 0x1.f991c6cb3b379p-3, 0x1.01eae5626c691p-2,
    0x1.0c42d676162e3p-2, 0x1.1178e8227e47cp-2, 0x1.16b5ccbacfb73p-2, 0x1.1bf99635a6b95p-2,
    0x1.214456d0eb8d4p-2, 0x1.269621134db92p-2, 0x1.2bef07cdc9354p-2, 0x1.36b6776be1117p-2,
    0x1.3c25277333184p-2, 0x1.419b423d5e8c7p-2, 0x1.4718dc271c41bp-2, 0x1.4c9e09e172c3cp-2,
    0x1.522ae0738a3d8p-2, 0x1.57bf753c8d1fbp-2, 0x1.5d5bddf595f30p-2, 0x1.630030b3aac49p-2,
};
constexpr double Log_Minus_Lo[128] = {
    -0x1.4236383dc7fe1p-56, -0x1.526adb283660cp-56, -0x1.3927ac19f55e3p-59, 0x1.259b35b04813dp-57,
    -0x1.f42decdeccf1dp-56, 0x1.0bcfb6082ce6dp-56, 0x1.c68651945f97cp-57, 0x1.4dd4c580919f8p-57,
    0x1.8f4cdb95ebdf9p-56, 0x1.8f4cdb95ebdf9p-56, -0x1.7ad24c13f040ep-56, 0x1.76f5eb09628afp-56,
    0x1.0e5c62aff1c44p-60, -0x1.ce63eab883717p-61, -0x1.89fa0ab4cb31dp-58, -0x1.7dcfde8061c03p-56,
    0x1.28ec217a5022dp-57, 0x1.28ec217a5022dp-57, 0x1.caaae64f21acbp-57, -0x1.48637950dc20dp-57,
    0x1.61578001e0162p-59, -0x1.6e443597e4d40p-57, -0x1.6e443597e4d40p-57, 0x1.4f689f8434012p-57,
    -0x1.4fce744870f55p-58, 0x1.398cff3641985p-58, 0x1.398cff3641985p-58, -0x1.93711b07a998cp-59,
    -0x1.d904c1d4e2e26p-57, 0x1.bf7fdbfa08d9ap-57, 0x1.bf7fdbfa08d9ap-57, -0x1.be36b2d6a0608p-59,
    0x1.caae268ecd179p-57, 0x1.bc60efafc6f6ep-58, 0x1.bc60efafc6f6ep-58, 0x1.746ff8a470d3ap-57,
    -0x1.9f4f6543e1f88p-57, -0x1.9f4f6543e1f88p-57, -0x1.de6cb62af18a0p-58, -0x1.301771c407dbfp-57,
    -0x1.301771c407dbfp-57, -0x1.483023472cd74p-58, -0x1.9a5dc5e9030acp-57, -0x1.9a5dc5e9030acp-57,
    0x1.5746b9981b36cp-58, 0x1.61578001e0162p-60, 0x1.61578001e0162p-60, -0x1.5d617ef8161b1p-60,
    -0x1.942f48aa70ea9p-58, -0x1.942f48aa70ea9p-58, 0x1.4a697ab3424a9p-61, 0x1.4a697ab3424a9p-61,
    0x1.906d99184b992p-58, -0x1.a49e39a1a8be4p-58, -0x1.a49e39a1a8be4p-58, 0x1.b599f227becbbp-58,
    0x1.b599f227becbbp-58, 0x1.79da3e8c22cdap-60, 0x1.79da3e8c22cdap-60, -0x1.85f325c5bbacdp-59,
    0x1.eb9759c130499p-60, 0x1.eb9759c130499p-60, -0x1.18d3ca87b9296p-59, -0x1.18d3ca87b9296p-59,
    0x1.5bfa937f551bbp-59, 0x1.5bfa937f551bbp-59, -0x1.33e3f04f1ef23p-60, -0x1.33e3f04f1ef23p-60,
    0x1.5b602ace3a510p-60, 0x1.5b602ace3a510p-60, 0x1.83092c59642a1p-62, 0x1.83092c59642a1p-62,
    0x1.e44b7e3711ebfp-67, 0x1.e44b7e3711ebfp-67, 0.0, 0x1.46662d417ced0p-62,
    0x1.27c8e8416e71fp-60, -0x1.d192d0619fa67p-60, 0x1.c05cf1d753622p-59, -0x1.cdd6f7f4a137ep-59,
    0x1.0413e6505e603p-59, 0x1.a353bb42e0addp-61, -0x1.3e4fc93b7b66cp-59, -0x1.7558367a6acf6p-59,
    0x1.7a976d3b5b45fp-59, 0x1.769f42c7842ccp-58, -0x1.72566212cdd05p-61, -0x1.478a85704ccb7p-58,
    -0x1.5b5ca203e4259p-58, 0x1.a38cb559a6706p-58, 0x1.401fa71733019p-58, -0x1.ac9f4215f9393p-58,
    -0x1.0e63a5f01c691p-58, -0x1.c6ef1d9b2ef7ep-59, -0x1.499a3f25af95fp-58, 0x1.7d411a5b944adp-58,
    -0x1.0d5604930f135p-58, -0x1.71a9682395bfdp-61, -0x1.1f5b44c0df7e7p-61, -0x1.8de59c21e166cp-57,
    0x1.ef8f6ebcfb201p-58, 0x1.55aa8b6997a40p-58, 0x1.142c507fb7a3dp-58, 0x1.35a19605e67efp-59,
    -0x1.6353ab386a94dp-57, 0x1.dd355f6a516d7p-60, -0x1.8e58b2c57a4a5p-57, 0x1.60629242471a2p-57,
    0x1.2276041f43042p-59, -0x1.08ab2ddc708a0p-58, 0x1.f665066f980a2p-57, -0x1.18290bd2932e2p-59,
    0x1.162c79d5d11eep-58, -0x1.0e63a5f01c691p-57, 0x1.66fbd28b40935p-56, -0x1.12aeb84249223p-57,
    0x1.f7ae91aeba60ap-57, 0x1.e0efadd9db02bp-56, -0x1.82dad7fd86088p-56, -0x1.324f0e883858ep-58,
    -0x1.2ad27e50a8ec6p-56, 0x1.0dbb243827392p-57, 0x1.8fb4c14c56eefp-60, -0x1.123615b147a5dp-58,
    -0x1.8f7e9b38a6979p-57, -0x1.0908d15f88b63p-57, -0x1.6541148cbb8a2p-56, 0x1.dc18ce51fff99p-57,
};
// log1p r = r - r^2/2 + r^3 Q(r), Q(r) = 1/3 - r/4 + ... - r^7/10: the terms
// left out are below 2^-77 on |r| <= 2^-7.4.
constexpr double Log_Q[8] = {0x1.5555555555555p-2, -0x1p-2, 0x1.999999999999ap-3, -0x1.5555555555555p-3,
                             0x1.2492492492492p-3, -0x1p-3,  0x1.c71c71c71c71cp-4, -0x1.999999999999ap-4};

double Library_Cos(double x) { return std::cos(x); }
double Library_Log(double x) { return std::log(x); }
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
// x = 2^e m as Log_Offset cuts it: e as a double, m, and the table entries
// of m's slice.
struct Log_Parts {
  V e, m, inverse, minus_hi, minus_lo;
};
inline Log_Parts Split_Log(V x) {
  const __m256i bits = _mm256_castpd_si256(x);
  const __m256i t = _mm256_sub_epi64(bits, _mm256_set1_epi64x(Log_Offset));
  const V m = _mm256_castsi256_pd(_mm256_sub_epi64(bits, _mm256_and_si256(t, _mm256_set1_epi64x(Exponent_Mask))));
  // e + 1024 in the low bits of 2^52 + e + 1024.
  const __m256i biased = _mm256_srli_epi64(_mm256_add_epi64(t, _mm256_set1_epi64x(1LL << 62)), 52);
  const V e = Sub(_mm256_castsi256_pd(_mm256_or_si256(biased, _mm256_set1_epi64x(0x4330000000000000LL))),
                  Set(0x1p52 + 1024.0));
  const __m256i i = _mm256_and_si256(_mm256_srli_epi64(t, 45), _mm256_set1_epi64x(127));
  return {e, m, _mm256_i64gather_pd(Log_Inverse, i, 8), _mm256_i64gather_pd(Log_Minus_Hi, i, 8),
          _mm256_i64gather_pd(Log_Minus_Lo, i, 8)};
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
struct Log_Parts {
  V e, m, inverse, minus_hi, minus_lo;
};
inline Log_Parts Split_Log(V x) {
  const __m512i bits = _mm512_castpd_si512(x);
  const __m512i t = _mm512_sub_epi64(bits, _mm512_set1_epi64(Log_Offset));
  const V m = _mm512_castsi512_pd(_mm512_sub_epi64(bits, _mm512_and_si512(t, _mm512_set1_epi64(Exponent_Mask))));
  const V e = _mm512_maskz_cvtepi64_pd(0xff, _mm512_maskz_srai_epi64(0xff, t, 52));
  const __m512i i = _mm512_and_si512(_mm512_maskz_srli_epi64(0xff, t, 45), _mm512_set1_epi64(127));
  const V none = _mm512_setzero_pd();
  return {e, m, _mm512_mask_i64gather_pd(none, 0xff, i, Log_Inverse, 8),
          _mm512_mask_i64gather_pd(none, 0xff, i, Log_Minus_Hi, 8),
          _mm512_mask_i64gather_pd(none, 0xff, i, Log_Minus_Lo, 8)};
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

void Log_Block(const double *x, std::size_t n, double *out) {
#if defined(VUDEVIVA_ELEMENTARY_KERNELS)
  if (By_Lanes<lanes_4::Log_Lanes, lanes_8::Log_Lanes, Library_Log>(x, n, out, Log_Calls, Log_Fallbacks))
    return;
#endif
  for (std::size_t i = 0; i < n; ++i) out[i] = std::log(x[i]);
}

namespace testing {
void Count_Elementary(bool on) { Counting = on; }
Elementary_Counts Elementary_Statistics() {
  return {Cos_Calls.load(), Cos_Fallbacks.load(), Exp_Calls.load(), Exp_Fallbacks.load(),
          Log_Calls.load(),  Log_Fallbacks.load()};
}
void Use_Kernel_Width(int width) { Width_Wanted = width; }
int Kernel_Width() { return Width(); }
}  // namespace testing

}  // namespace vudeviva
