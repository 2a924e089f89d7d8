// Pseudo-random generators: six uniform generators behind one current
// routine, and the uniform, index and Gaussian draws built on it.
//
// Every constant, seed and scaling here decides the prices the library
// returns, so the arithmetic is kept exactly as the generators define it:
// 32-bit Schrage steps, MRG steps in doubles (every value an exact integer
// below 2^53), outputs as integer times the reciprocal of the modulus.
#include "numerics/random.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/message.hpp"
#include "vudeviva.h"

namespace {

// A generator routine stores the next uniform variate at the given address.
using Routine = void (*)(double *);

// Shared by all generators: set by InitGenerator, it makes the next draw of
// whichever generator is current restart it from its seeds.
int FirstUse = 0;

// Receives the draw of Generator().
double aux = 0.0;

// Stands for "no generator selected yet": a draw then gives 0.0 rather than
// a jump through a null pointer.
void No_Generator(double *u) { *u = 0.0; }

Routine CurrentGenerator = No_Generator;

// Bit source: 18-bit shift register of x^18 + x^5 + x^2 + x + 1. Never reset,
// so each restart of "TAUS" gets new seeds. `a` is unsigned so its left
// shift never overflows; only its low 18 bits are read. `compt` is 64-bit so
// it cannot wrap back to 1 and restart the register.
namespace bits {
std::uint32_t a = 0;
std::uint64_t compt = 1;
}  // namespace bits

// "KNUTH": Knuth's subtractive generator (ran3).
namespace knuth {
constexpr int M = 1000000000;
constexpr int SEED = 161803398;
constexpr int alea = 1;
constexpr double Scale = 1.0 / M;

int t_alea[56];  // entries 1..55; entry 0 is never touched
int inc1 = 0;
int inc2 = 0;

void Init() {
  int mj = (SEED - alea) % M;
  t_alea[55] = mj;
  int mk = 1;
  for (int i = 1; i <= 54; ++i) {
    const int ii = (21 * i) % 55;
    t_alea[ii] = mk;
    mk = mj - mk;
    if (mk < 0) mk += M;
    mj = t_alea[ii];
  }
  for (int round = 0; round < 4; ++round)
    for (int i = 1; i <= 55; ++i) {
      t_alea[i] -= t_alea[1 + (i + 30) % 55];
      if (t_alea[i] < 0) t_alea[i] += M;
    }
  inc1 = 0;
  inc2 = 31;
  FirstUse = 0;
}

void Draw(double *u) {
  if (FirstUse) Init();
  if (++inc1 == 56) inc1 = 1;
  if (++inc2 == 56) inc2 = 1;
  int mj = t_alea[inc1] - t_alea[inc2];
  if (mj < 0) mj += M;
  t_alea[inc1] = mj;
  *u = mj * Scale;
}
}  // namespace knuth

// The two MRG generators run on 64-bit integers: every product and sum of
// their recurrences is below 2^63, so the residues, and hence the variates,
// are exactly those of the floating-point recurrence (whose values all stay
// exact integers below 2^53), without a division, a call to floor or a
// data-dependent branch on every draw.
template <std::int64_t Modulus>
inline std::int64_t Residue(std::int64_t p) {
  const std::int64_t r = p % Modulus;
  return r + (Modulus & (r >> 63));  // branch-free: the sign is random
}

// "MRGK3": L'Ecuyer's MRG32k3a.
namespace mrgk3 {
constexpr std::int64_t M1 = 4294967087;
constexpr std::int64_t M2 = 4294944443;
constexpr std::int64_t A12 = 1403580;
constexpr std::int64_t A13N = 810728;
constexpr std::int64_t A21 = 527612;
constexpr std::int64_t A23N = 1370589;
constexpr double NORM = 2.328306549295728e-10;

std::int64_t x10, x11, x12, x20, x21, x22;

void Init() {
  x10 = 231458761;
  x11 = 34125679;
  x12 = 45678213;
  x20 = 57964412;
  x21 = 12365487;
  x22 = 77221456;
  FirstUse = 0;
}

void Draw(double *u) {
  if (FirstUse) Init();
  const std::int64_t p1 = Residue<M1>(A12 * x11 - A13N * x10);
  x10 = x11;
  x11 = x12;
  x12 = p1;
  const std::int64_t p2 = Residue<M2>(A21 * x22 - A23N * x20);
  x20 = x21;
  x21 = x22;
  x22 = p2;
  const std::int64_t diff = p1 - p2;
  *u = static_cast<double>(diff + (M1 & -static_cast<std::int64_t>(p1 < p2))) * NORM;
}
}  // namespace mrgk3

// "MRGK5": L'Ecuyer's MRG32k5a.
namespace mrgk5 {
constexpr std::int64_t M1 = 4294949027;
constexpr std::int64_t M2 = 4294934327;
constexpr std::int64_t A12 = 1154721;
constexpr std::int64_t A14 = 1739991;
constexpr std::int64_t A15N = 1108499;
constexpr std::int64_t A21 = 1776413;
constexpr std::int64_t A23 = 865203;
constexpr std::int64_t A25N = 1641052;
constexpr double NORM = 2.3283163396834614e-10;

std::int64_t x10, x11, x12, x13, x14, x20, x21, x22, x23, x24;

void Init() {
  x10 = 231458761;
  x11 = 34125679;
  x12 = 45678213;
  x13 = 7438902;
  x14 = 957345;
  x20 = 57964412;
  x21 = 12365487;
  x22 = 77221456;
  x23 = 816403;
  x24 = 8488912;
  FirstUse = 0;
}

void Draw(double *u) {
  if (FirstUse) Init();
  // The floating-point form subtracts A14*M1 (A23*M2) when the first two
  // terms are positive, only to stay below 2^53; a multiple of the modulus
  // does not change the residue, and 64-bit integers need no such step.
  const std::int64_t p1 = Residue<M1>(A12 * x13 - A15N * x10 + A14 * x11);
  x10 = x11;
  x11 = x12;
  x12 = x13;
  x13 = x14;
  x14 = p1;
  const std::int64_t p2 = Residue<M2>(A21 * x24 - A25N * x20 + A23 * x22);
  x20 = x21;
  x21 = x22;
  x22 = x23;
  x23 = x24;
  x24 = p2;
  // <= (not <): equal components give M1*NORM, so 0 never comes out.
  const std::int64_t diff = p1 - p2;
  *u = static_cast<double>(diff + (M1 & -static_cast<std::int64_t>(p1 <= p2))) * NORM;
}
}  // namespace mrgk5

// Index into a 32-entry shuffle table: value div 67108863. The top 31 values
// would give 32; they take the last entry. Unsigned, so no state can index
// outside the table.
inline unsigned Table_Index(int value) {
  const unsigned j = static_cast<unsigned>(value) / 67108863u;
  return j < 32u ? j : 31u;
}

// One step x -> A*(x mod Q) - R*(x div Q), plus M when negative: Schrage's
// decomposition, exact in 32-bit arithmetic.
template <int A, int M, int Q, int R>
inline int Schrage(int x) {
  const int k = x / Q;
  x = A * (x - k * Q) - R * k;
  return x < 0 ? x + M : x;
}

// Eight warm-up steps of x, then the shuffle table filled from index 31 down
// to 0.
template <int (*Step)(int)>
void Fill_Table(int (&t)[32], int &x) {
  for (int j = 39; j >= 0; --j) {
    x = Step(x);
    if (j <= 31) t[j] = x;
  }
}

// "SHUFL": Park-Miller minimal standard with a Bays-Durham shuffle (ran1).
namespace shufl {
constexpr int A = 16807;
constexpr int M = 2147483647;
constexpr int Q = 127773;
constexpr int R = 2836;
constexpr double Scale = 1.0 / M;

int t[32];
int x = 0;
int y = 0;

constexpr auto Step = Schrage<A, M, Q, R>;

void Init() {
  x = 1043618065;
  Fill_Table<Step>(t, x);
  y = t[0];
  FirstUse = 0;
}

void Draw(double *u) {
  if (FirstUse) Init();
  x = Step(x);
  const unsigned j = Table_Index(y);
  y = t[j];
  t[j] = x;
  *u = y * Scale;
}
}  // namespace shufl

// "LECUYER": two multiplicative generators combined through a Bays-Durham
// shuffle (the structure of ran2), with this library's own M1 and R1.
namespace lecuyer {
constexpr int A1 = 40014;
constexpr int M1 = 2147483647;
constexpr int Q1 = 53668;
constexpr int R1 = 12221;
constexpr int A2 = 40692;
constexpr int M2 = 2147483399;
constexpr int Q2 = 52774;
constexpr int R2 = 3791;
constexpr double Scale = 1.0 / M1;

int t[32];
int x = 0;
int y = 0;
int z = 0;

constexpr auto Step_X = Schrage<A1, M1, Q1, R1>;
constexpr auto Step_Y = Schrage<A2, M2, Q2, R2>;

void Init() {
  x = 437651926;
  y = 437651926;
  Fill_Table<Step_X>(t, x);
  z = t[0];
  FirstUse = 0;
}

void Draw(double *u) {
  if (FirstUse) Init();
  x = Step_X(x);
  y = Step_Y(y);
  const unsigned j = Table_Index(z);
  z = t[j] - y;
  t[j] = x;
  if (z <= 0) z += M1 - 1;
  *u = z * Scale;
}
}  // namespace lecuyer

// "TAUS": L'Ecuyer's combined Tausworthe generator taus88.
namespace taus {
constexpr int k[3] = {31, 29, 28};
constexpr int q[3] = {13, 2, 3};
constexpr double Scale = 2.3283064365e-10;

std::uint32_t u[3];

void Init() {
  for (int j = 0; j < 3; ++j) {
    std::uint32_t w = static_cast<std::uint32_t>(random_word(k[j]));
    w <<= 32 - k[j];
    u[j] = w ^ (((w << q[j]) ^ w) >> k[j]);
  }
  FirstUse = 0;
}

void Draw(double *out) {
  if (FirstUse) Init();
  // Shifts s = 12, 4, 17; right shifts k - s = 19, 25, 11.
  std::uint32_t b = ((u[0] << 13) ^ u[0]) >> 19;
  u[0] = ((u[0] & 0xFFFFFFFEu) << 12) ^ b;
  b = ((u[1] << 2) ^ u[1]) >> 25;
  u[1] = ((u[1] & 0xFFFFFFF8u) << 4) ^ b;
  b = ((u[2] << 3) ^ u[2]) >> 11;
  u[2] = ((u[2] & 0xFFFFFFF0u) << 17) ^ b;
  const std::uint32_t a = u[0] ^ u[1] ^ u[2];
  *out = a * Scale;
}
}  // namespace taus

struct Entry {
  const char *Name;
  Routine Draw;
};

// Tried in this order; names match whole text, case-sensitive.
constexpr Entry Generators[] = {
    {"KNUTH", knuth::Draw},  {"MRGK3", mrgk3::Draw},     {"MRGK5", mrgk5::Draw},
    {"SHUFL", shufl::Draw},  {"LECUYER", lecuyer::Draw}, {"TAUS", taus::Draw},
};

}  // namespace

extern "C" {

const double DeuxPi = 6.283185306;

void InitGenerator(char *Error, const char *GeneratorName) {
  FirstUse = 1;
  if (GeneratorName != nullptr)
    for (const Entry &g : Generators)
      if (std::strcmp(GeneratorName, g.Name) == 0) {
        CurrentGenerator = g.Draw;
        return;
      }
  vudeviva::Append_Named(Error, Generator_Error, GeneratorName);
}

double Generator(void) {
  CurrentGenerator(&aux);
  return aux;
}

int Uniform(int n) {
  double u;
  CurrentGenerator(&u);
  return static_cast<int>(n * u);
}

double Gauss(void) {
  double u1, u2;
  CurrentGenerator(&u1);
  CurrentGenerator(&u2);
  // An exact 0 (possible with "KNUTH", "MRGK3", "TAUS") would give an
  // infinite logarithm; the smallest normal double stands in for it. No
  // generator yields a positive value below it, so nothing else changes.
  u1 = u1 > DBL_MIN ? u1 : DBL_MIN;
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(DeuxPi * u2);
}

int bit_random(void) {
  using bits::a;
  if (bits::compt == 1) a = 176355u;
  ++bits::compt;
  const std::uint32_t newbit = ((a >> 17) ^ (a >> 4) ^ (a >> 1) ^ a) & 1u;
  a = (a << 1) | newbit;
  return static_cast<int>(newbit);
}

int random_word(int n) {
  std::uint32_t w = 0;
  for (int i = 0; i < n; ++i) w = (w << 1) ^ static_cast<std::uint32_t>(bit_random());
  return static_cast<int>(w);
}

}  // extern "C"

bool vudeviva::Generator_Selected() { return CurrentGenerator != No_Generator; }

namespace vudeviva::testing {

void Reset_Generators() {
  CurrentGenerator = No_Generator;
  FirstUse = 0;
  bits::a = 0;
  bits::compt = 1;
}

void Set_KNUTH(const int t_alea[56], int inc1, int inc2) {
  std::memcpy(knuth::t_alea, t_alea, sizeof knuth::t_alea);
  knuth::inc1 = inc1;
  knuth::inc2 = inc2;
  CurrentGenerator = knuth::Draw;
  FirstUse = 0;
}

void Set_MRGK3(const double x1[3], const double x2[3]) {
  mrgk3::x10 = static_cast<std::int64_t>(x1[0]);
  mrgk3::x11 = static_cast<std::int64_t>(x1[1]);
  mrgk3::x12 = static_cast<std::int64_t>(x1[2]);
  mrgk3::x20 = static_cast<std::int64_t>(x2[0]);
  mrgk3::x21 = static_cast<std::int64_t>(x2[1]);
  mrgk3::x22 = static_cast<std::int64_t>(x2[2]);
  CurrentGenerator = mrgk3::Draw;
  FirstUse = 0;
}

void Set_MRGK5(const double x1[5], const double x2[5]) {
  mrgk5::x10 = static_cast<std::int64_t>(x1[0]);
  mrgk5::x11 = static_cast<std::int64_t>(x1[1]);
  mrgk5::x12 = static_cast<std::int64_t>(x1[2]);
  mrgk5::x13 = static_cast<std::int64_t>(x1[3]);
  mrgk5::x14 = static_cast<std::int64_t>(x1[4]);
  mrgk5::x20 = static_cast<std::int64_t>(x2[0]);
  mrgk5::x21 = static_cast<std::int64_t>(x2[1]);
  mrgk5::x22 = static_cast<std::int64_t>(x2[2]);
  mrgk5::x23 = static_cast<std::int64_t>(x2[3]);
  mrgk5::x24 = static_cast<std::int64_t>(x2[4]);
  CurrentGenerator = mrgk5::Draw;
  FirstUse = 0;
}

void Set_SHUFL(const int t[32], int x, int y) {
  std::memcpy(shufl::t, t, sizeof shufl::t);
  shufl::x = x;
  shufl::y = y;
  CurrentGenerator = shufl::Draw;
  FirstUse = 0;
}

void Set_LECUYER(const int t[32], int x, int y, int z) {
  std::memcpy(lecuyer::t, t, sizeof lecuyer::t);
  lecuyer::x = x;
  lecuyer::y = y;
  lecuyer::z = z;
  CurrentGenerator = lecuyer::Draw;
  FirstUse = 0;
}

}  // namespace vudeviva::testing
