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

#include "base/cpu.hpp"
#include "base/message.hpp"
#include "base/threads.hpp"
#include "numerics/elementary.hpp"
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

// x1 = (x10, x11, x12), x2 = (x20, x21, x22), oldest first.
struct State {
  std::int64_t x1[3], x2[3];
};
State S;

void Init() {
  S = State{{231458761, 34125679, 45678213}, {57964412, 12365487, 77221456}};
  FirstUse = 0;
}

inline double Next(State &s) {
  const std::int64_t p1 = Residue<M1>(A12 * s.x1[1] - A13N * s.x1[0]);
  s.x1[0] = s.x1[1];
  s.x1[1] = s.x1[2];
  s.x1[2] = p1;
  const std::int64_t p2 = Residue<M2>(A21 * s.x2[2] - A23N * s.x2[0]);
  s.x2[0] = s.x2[1];
  s.x2[1] = s.x2[2];
  s.x2[2] = p2;
  const std::int64_t diff = p1 - p2;
  return static_cast<double>(diff + (M1 & -static_cast<std::int64_t>(p1 < p2))) * NORM;
}

void Draw(double *u) {
  if (FirstUse) Init();
  *u = Next(S);
}

// The new last component of each recurrence as a combination of the old
// ones, oldest first.
constexpr std::int64_t C1[3] = {-A13N, A12, 0};
constexpr std::int64_t C2[3] = {-A23N, 0, A21};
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

// x1 = (x10 ... x14), x2 = (x20 ... x24), oldest first.
struct State {
  std::int64_t x1[5], x2[5];
};
State S;

void Init() {
  S = State{{231458761, 34125679, 45678213, 7438902, 957345},
            {57964412, 12365487, 77221456, 816403, 8488912}};
  FirstUse = 0;
}

inline double Next(State &s) {
  // The floating-point form subtracts A14*M1 (A23*M2) when the first two
  // terms are positive, only to stay below 2^53; a multiple of the modulus
  // does not change the residue, and 64-bit integers need no such step.
  const std::int64_t p1 = Residue<M1>(A12 * s.x1[3] - A15N * s.x1[0] + A14 * s.x1[1]);
  s.x1[0] = s.x1[1];
  s.x1[1] = s.x1[2];
  s.x1[2] = s.x1[3];
  s.x1[3] = s.x1[4];
  s.x1[4] = p1;
  const std::int64_t p2 = Residue<M2>(A21 * s.x2[4] - A25N * s.x2[0] + A23 * s.x2[2]);
  s.x2[0] = s.x2[1];
  s.x2[1] = s.x2[2];
  s.x2[2] = s.x2[3];
  s.x2[3] = s.x2[4];
  s.x2[4] = p2;
  // <= (not <): equal components give M1*NORM, so 0 never comes out.
  const std::int64_t diff = p1 - p2;
  return static_cast<double>(diff + (M1 & -static_cast<std::int64_t>(p1 <= p2))) * NORM;
}

void Draw(double *u) {
  if (FirstUse) Init();
  *u = Next(S);
}

constexpr std::int64_t C1[5] = {-A15N, A14, 0, A12, 0};
constexpr std::int64_t C2[5] = {-A25N, 0, A23, 0, A21};
}  // namespace mrgk5

// Jumping ahead in a recurrence of order K modulo m: one step maps the state
// x (oldest first) to A.x, with A the companion matrix of the recurrence, so
// n steps are A^n.x, exactly. The powers A^(2^b) are formed by the
// compiler; a jump of n multiplies x by those of the bits of n. Every entry
// is a residue below 2^32, so each product fits 64 bits.
template <int K, std::uint64_t m>
struct Jumps {
  std::uint64_t power[64][K][K] = {};  // A^(2^b)

  constexpr explicit Jumps(const std::int64_t (&c)[K]) {
    auto &a = power[0];
    for (int i = 0; i < K; ++i)
      for (int j = 0; j < K; ++j) a[i][j] = (i + 1 < K && j == i + 1) ? 1 : 0;
    for (int j = 0; j < K; ++j)
      a[K - 1][j] = std::uint64_t(c[j] < 0 ? std::int64_t(m) + c[j] : c[j]);
    for (int b = 1; b < 64; ++b)
      for (int i = 0; i < K; ++i)
        for (int j = 0; j < K; ++j) {
          std::uint64_t sum = 0;
          for (int l = 0; l < K; ++l) sum += power[b - 1][i][l] * power[b - 1][l][j] % m;
          power[b][i][j] = sum % m;
        }
  }

  // x := A^(2^b).x
  void Apply(std::int64_t (&x)[K], int b) const {
    std::uint64_t y[K];
    for (int i = 0; i < K; ++i) {
      std::uint64_t sum = 0;
      for (int l = 0; l < K; ++l) sum += power[b][i][l] * std::uint64_t(x[l]) % m;
      y[i] = sum % m;
    }
    for (int i = 0; i < K; ++i) x[i] = std::int64_t(y[i]);
  }

  void Jump(std::int64_t (&x)[K], std::uint64_t n) const {
    for (int b = 0; n != 0; ++b, n >>= 1)
      if (n & 1) Apply(x, b);
  }
};

// Streams of one MRG drawn side by side, one per lane of vectors of
// doubles. The recurrences run in their floating-point form, every value an
// exact integer below 2^53 (as for MRG32k5a, the term A14.M1 is taken off a
// positive partial sum so that the whole sum stays below it); a residue is
// p - q.m with q the quotient rounded to the nearest integer by the usual
// 1.5 * 2^52 addition (m = 2^32 - c, so q.m is formed as q.2^32 - q.c, both
// exact), plus m when negative. Residues are unique, so the lanes give
// exactly the integers, and the uniforms, of the generators above. Each
// stream keeps its last K values in a ring: the new one replaces the oldest.
constexpr int Streams = 16;

template <int K>
struct Lane_States {
  double x1[K][Streams], x2[K][Streams];
  int oldest = 0;  // ring position of x10 (and x20)
};

constexpr double Two_32 = 4294967296.0;
constexpr double Round_Constant = 6755399441055744.0;  // 1.5 * 2^52

template <int W>
struct Vector_Of {
  typedef double Type __attribute__((vector_size(W * sizeof(double))));
};

// p := p mod m, for a vector p of exact integers below 2^53.
#define VUDEVIVA_RESIDUE(V, p, m)                                                          \
  do {                                                                                     \
    const V q_ = ((p) * (1.0 / double(m)) + Round_Constant) - Round_Constant;             \
    const V r_ = ((p)-q_ * Two_32) + q_ * (Two_32 - double(m));                            \
    (p) = r_ < 0.0 ? r_ + double(m) : r_;                                                  \
  } while (0)

// u[t * Streams + s] = uniform t of stream s, for t < steps; W doubles a
// vector, the processor's own width.
template <int W>
__attribute__((always_inline)) inline void MRGK3_Lanes(Lane_States<3> &st, double *u, std::size_t steps) {
  using namespace mrgk3;
  using V = typename Vector_Of<W>::Type;
  int o = st.oldest;
  for (std::size_t t = 0; t < steps; ++t, o = o == 2 ? 0 : o + 1) {
    const int o1 = o == 2 ? 0 : o + 1, o2 = o1 == 2 ? 0 : o1 + 1;
    for (int k = 0; k < Streams; k += W) {
      V x10, x11, x20, x22;
      std::memcpy(&x10, &st.x1[o][k], sizeof(V));
      std::memcpy(&x11, &st.x1[o1][k], sizeof(V));
      std::memcpy(&x20, &st.x2[o][k], sizeof(V));
      std::memcpy(&x22, &st.x2[o2][k], sizeof(V));
      V p1 = double(A12) * x11 - double(A13N) * x10;
      VUDEVIVA_RESIDUE(V, p1, M1);
      V p2 = double(A21) * x22 - double(A23N) * x20;
      VUDEVIVA_RESIDUE(V, p2, M2);
      std::memcpy(&st.x1[o][k], &p1, sizeof(V));
      std::memcpy(&st.x2[o][k], &p2, sizeof(V));
      const V d = p1 - p2;
      const V v = (p1 < p2 ? d + double(M1) : d) * NORM;
      std::memcpy(u + t * Streams + k, &v, sizeof(V));
    }
  }
  st.oldest = o;
}

template <int W>
__attribute__((always_inline)) inline void MRGK5_Lanes(Lane_States<5> &st, double *u, std::size_t steps) {
  using namespace mrgk5;
  using V = typename Vector_Of<W>::Type;
  constexpr double A14M1 = double(A14 * M1), A23M2 = double(A23 * M2);
  int o = st.oldest;
  for (std::size_t t = 0; t < steps; ++t, o = o == 4 ? 0 : o + 1) {
    const int o1 = (o + 1) % 5, o2 = (o + 2) % 5, o3 = (o + 3) % 5, o4 = (o + 4) % 5;
    for (int k = 0; k < Streams; k += W) {
      V x10, x11, x13, x20, x22, x24;
      std::memcpy(&x10, &st.x1[o][k], sizeof(V));
      std::memcpy(&x11, &st.x1[o1][k], sizeof(V));
      std::memcpy(&x13, &st.x1[o3][k], sizeof(V));
      std::memcpy(&x20, &st.x2[o][k], sizeof(V));
      std::memcpy(&x22, &st.x2[o2][k], sizeof(V));
      std::memcpy(&x24, &st.x2[o4][k], sizeof(V));
      V p1 = double(A12) * x13 - double(A15N) * x10;
      p1 = p1 > 0.0 ? p1 - A14M1 : p1;
      p1 = p1 + double(A14) * x11;
      VUDEVIVA_RESIDUE(V, p1, M1);
      V p2 = double(A21) * x24 - double(A25N) * x20;
      p2 = p2 > 0.0 ? p2 - A23M2 : p2;
      p2 = p2 + double(A23) * x22;
      VUDEVIVA_RESIDUE(V, p2, M2);
      std::memcpy(&st.x1[o][k], &p1, sizeof(V));
      std::memcpy(&st.x2[o][k], &p2, sizeof(V));
      const V d = p1 - p2;
      const V v = (p1 <= p2 ? d + double(M1) : d) * NORM;
      std::memcpy(u + t * Streams + k, &v, sizeof(V));
    }
  }
  st.oldest = o;
}

#undef VUDEVIVA_RESIDUE

// Each at the widest vectors the processor has; the same bits whichever.
#if defined(VUDEVIVA_VECTOR_VERSIONS)
__attribute__((target("avx512f"))) void MRGK3_Lanes_8(Lane_States<3> &s, double *u, std::size_t n) {
  MRGK3_Lanes<8>(s, u, n);
}
__attribute__((target("avx2"))) void MRGK3_Lanes_4(Lane_States<3> &s, double *u, std::size_t n) {
  MRGK3_Lanes<4>(s, u, n);
}
__attribute__((target("avx512f"))) void MRGK5_Lanes_8(Lane_States<5> &s, double *u, std::size_t n) {
  MRGK5_Lanes<8>(s, u, n);
}
__attribute__((target("avx2"))) void MRGK5_Lanes_4(Lane_States<5> &s, double *u, std::size_t n) {
  MRGK5_Lanes<4>(s, u, n);
}
#endif
void MRGK3_Lanes_2(Lane_States<3> &s, double *u, std::size_t n) { MRGK3_Lanes<2>(s, u, n); }
void MRGK5_Lanes_2(Lane_States<5> &s, double *u, std::size_t n) { MRGK5_Lanes<2>(s, u, n); }

void Lanes_MRGK3(Lane_States<3> &s, double *u, std::size_t n) {
#if defined(VUDEVIVA_VECTOR_VERSIONS)
  const int w = vudeviva::Vector_Width();
  if (w == 8) return MRGK3_Lanes_8(s, u, n);
  if (w == 4) return MRGK3_Lanes_4(s, u, n);
#endif
  MRGK3_Lanes_2(s, u, n);
}

void Lanes_MRGK5(Lane_States<5> &s, double *u, std::size_t n) {
#if defined(VUDEVIVA_VECTOR_VERSIONS)
  const int w = vudeviva::Vector_Width();
  if (w == 8) return MRGK5_Lanes_8(s, u, n);
  if (w == 4) return MRGK5_Lanes_4(s, u, n);
#endif
  MRGK5_Lanes_2(s, u, n);
}

// The two MRG generators behind one interface, for the block draws.
struct MRGK3 {
  static constexpr int K = 3;
  using State = mrgk3::State;
  static State &Current() { return mrgk3::S; }
  static void Init() { mrgk3::Init(); }
  static const Jumps<3, mrgk3::M1> &J1() {
    static constexpr Jumps<3, mrgk3::M1> j(mrgk3::C1);
    return j;
  }
  static const Jumps<3, mrgk3::M2> &J2() {
    static constexpr Jumps<3, mrgk3::M2> j(mrgk3::C2);
    return j;
  }
  static void Lanes(Lane_States<3> &s, double *u, std::size_t steps) { Lanes_MRGK3(s, u, steps); }
};

struct MRGK5 {
  static constexpr int K = 5;
  using State = mrgk5::State;
  static State &Current() { return mrgk5::S; }
  static void Init() { mrgk5::Init(); }
  static const Jumps<5, mrgk5::M1> &J1() {
    static constexpr Jumps<5, mrgk5::M1> j(mrgk5::C1);
    return j;
  }
  static const Jumps<5, mrgk5::M2> &J2() {
    static constexpr Jumps<5, mrgk5::M2> j(mrgk5::C2);
    return j;
  }
  static void Lanes(Lane_States<5> &s, double *u, std::size_t steps) { Lanes_MRGK5(s, u, steps); }
};

template <class G>
void Jump(typename G::State &s, std::uint64_t n) {
  G::J1().Jump(s.x1, n);
  G::J2().Jump(s.x2, n);
}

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

constexpr double Two_Pi = 6.283185306;  // DeuxPi
constexpr std::size_t Sub_Block_Max = 256;  // Box_Muller_Block's own blocks

// The normal variate of Gauss() from its two uniforms. An exact 0 (possible
// with "KNUTH", "MRGK3", "TAUS") would give an infinite logarithm; the
// smallest normal double stands in for it. No generator yields a positive
// value below it, so nothing else changes.
inline double Box_Muller(double u1, double u2) {
  u1 = u1 > DBL_MIN ? u1 : DBL_MIN;
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(Two_Pi * u2);
}

// g[j] = Box_Muller(u1, u2) with u1 = u[2j.stride], u2 = u[(2j+1).stride],
// for j < n, computed in three passes (the logarithms, the cosines, then the
// products), each value the same double Box_Muller gives: the logarithms and
// the cosines go by vectors (Log_Block, Cos_Block), the square roots and the
// products on the widest vectors the processor has (each correctly rounded,
// none contracted: the same doubles).
__attribute__((target_clones("avx512f", "avx2", "default")))
void Box_Muller_Block(const double *u, std::size_t n, double *g, std::size_t stride = 1) {
  double logs[Sub_Block_Max], cosines[Sub_Block_Max];
  for (std::size_t first = 0; first < n; first += Sub_Block_Max) {
    const std::size_t count = n - first < Sub_Block_Max ? n - first : Sub_Block_Max;
    const double *v = u + 2 * first * stride;
    for (std::size_t j = 0; j < count; ++j) {
      const double u1 = v[2 * j * stride];
      logs[j] = u1 > DBL_MIN ? u1 : DBL_MIN;
    }
    vudeviva::Log_Block(logs, count, logs);
    for (std::size_t j = 0; j < count; ++j) cosines[j] = Two_Pi * v[(2 * j + 1) * stride];
    vudeviva::Cos_Block(cosines, count, cosines);
    double *out = g + first;
    for (std::size_t j = 0; j < count; ++j) out[j] = std::sqrt(-2.0 * logs[j]) * cosines[j];
  }
}

// ---------------------------------------------------------------------------
// Block draws
// ---------------------------------------------------------------------------

using vudeviva::Gauss_Consumer;

// Draws handed to a consumer at a time.
constexpr std::size_t Sub_Block = 256;
// Draws of one range of an MRG jump: enough that the jumps cost nothing.
constexpr std::size_t Jump_Grain = 16384;
// Draws of each stream of a range in one round of the lanes.
constexpr std::size_t Round = 32;

// MRGK3 and MRGK5: each range of draws starts from the state jumped ahead
// to it, so the ranges run on any thread in any order; the current state
// ends where n draws in a row would leave it. A range is cut into Streams
// consecutive pieces of L draws (L a power of two, so that each piece's
// state is one jump A^(2L) from the one before), drawn side by side in the
// lanes.
template <class G>
void Jumped_Blocks(std::size_t n, Gauss_Consumer Consume, void *Context) {
  if (FirstUse) G::Init();
  // The ranges are of g draws; their first states, each 2g steps after the
  // one before, are formed here in turn (at most Max_Ranges of them).
  constexpr std::size_t Max_Ranges = 256;
  std::size_t g = vudeviva::Share(n, Jump_Grain, 1024);
  if (g < (n + Max_Ranges - 1) / Max_Ranges) g = (n + Max_Ranges - 1) / Max_Ranges;
  // A range fills its streams' pieces (Streams times a power of two), the
  // largest such below g unless that makes too many ranges: the lanes then
  // draw no uniform that is thrown away. Each range starts where it would
  // anyway, so the draws stay the same.
  {
    std::size_t whole = Streams;
    while (whole * 2 <= g) whole *= 2;
    if (whole < g && (n + whole - 1) / whole > Max_Ranges) whole *= 2;
    g = whole;
  }
  const std::size_t ranges = (n + g - 1) / g;
  typename G::State first[Max_Ranges];
  first[0] = G::Current();
  for (std::size_t r = 1; r < ranges; ++r) {
    first[r] = first[r - 1];
    Jump<G>(first[r], 2 * std::uint64_t(g));
  }
  vudeviva::Parallel_For(ranges, 1, [&](std::size_t r0, std::size_t r1) {
    for (std::size_t r = r0; r < r1; ++r) {
      const std::size_t begin = r * g, end = begin + g < n ? begin + g : n;
      std::size_t L = 1;
      int log2_2L = 1;  // 2L = 2^log2_2L
      while (L * Streams < end - begin) {
        L *= 2;
        ++log2_2L;
      }
      Lane_States<G::K> lanes;
      typename G::State s = first[r];
      for (int k = 0; k < Streams; ++k) {
        for (int i = 0; i < G::K; ++i) {
          lanes.x1[i][k] = double(s.x1[i]);
          lanes.x2[i][k] = double(s.x2[i]);
        }
        G::J1().Apply(s.x1, log2_2L);
        G::J2().Apply(s.x2, log2_2L);
      }
      double u[2 * Round * Streams], gauss[Round];
      for (std::size_t done = 0; done < L; done += Round) {
        const std::size_t round = L - done < Round ? L - done : Round;
        G::Lanes(lanes, u, 2 * round);
        for (int k = 0; k < Streams; ++k) {
          const std::size_t at = begin + std::size_t(k) * L + done;
          if (at >= end) break;
          const std::size_t count = end - at < round ? end - at : round;
          Box_Muller_Block(u + k, count, gauss, Streams);
          Consume(Context, at, count, gauss);
        }
      }
    }
  });
  G::Current() = first[ranges - 1];
  Jump<G>(G::Current(), 2 * std::uint64_t(n - (ranges - 1) * g));
}

// n uniforms of the current generator in a row, with direct calls.
template <Routine Draw>
void Fill(double *u, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) Draw(u + i);
}
void Uniforms(double *u, std::size_t n) {
  if (CurrentGenerator == knuth::Draw) return Fill<knuth::Draw>(u, n);
  if (CurrentGenerator == shufl::Draw) return Fill<shufl::Draw>(u, n);
  if (CurrentGenerator == lecuyer::Draw) return Fill<lecuyer::Draw>(u, n);
  if (CurrentGenerator == taus::Draw) return Fill<taus::Draw>(u, n);
  for (std::size_t i = 0; i < n; ++i) CurrentGenerator(u + i);
}

// The generators that cannot jump: the caller's thread draws blocks of
// uniforms in order into a ring of slots; every thread (the caller too, once
// it has drawn them all or while its next slot is still in use) transforms
// the blocks already drawn. A slot is drawn into again only once its block
// is consumed.
namespace ring {
constexpr std::size_t Block = 1024;  // Gaussians of a slot
constexpr std::size_t Slots = 32;
double U[Slots][2 * Block];
std::atomic<std::size_t> Drawn{0};              // blocks drawn so far
std::atomic<std::size_t> Claimed{0};            // blocks taken by a consumer
std::atomic<std::size_t> Finished[Slots] = {};  // blocks consumed in each slot

struct Job {
  std::size_t n, blocks;
  Gauss_Consumer Consume;
  void *Context;
};

// Consumes one drawn block if there is one to take.
bool Consume_One(const Job &job) {
  std::size_t b = Claimed.load(std::memory_order_acquire);
  do {
    if (b >= Drawn.load(std::memory_order_acquire)) return false;
  } while (!Claimed.compare_exchange_weak(b, b + 1, std::memory_order_acq_rel));
  const std::size_t slot = b % Slots, first = b * Block;
  const std::size_t count = job.n - first < Block ? job.n - first : Block;
  double g[Block];
  Box_Muller_Block(U[slot], count, g);
  job.Consume(job.Context, first, count, g);
  Finished[slot].store(b / Slots + 1, std::memory_order_release);
  return true;
}

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

void Run(void *context, int thread, int) {
  const Job &job = *static_cast<const Job *>(context);
  if (thread == 0) {
    for (std::size_t b = 0; b < job.blocks; ++b) {
      const std::size_t slot = b % Slots, first = b * Block;
      while (Finished[slot].load(std::memory_order_acquire) < b / Slots)
        if (!Consume_One(job)) Pause();
      const std::size_t count = job.n - first < Block ? job.n - first : Block;
      Uniforms(U[slot], 2 * count);
      Drawn.store(b + 1, std::memory_order_release);
    }
  }
  while (Claimed.load(std::memory_order_acquire) < job.blocks)
    if (!Consume_One(job)) Pause();
}

void Blocks(std::size_t n, Gauss_Consumer Consume, void *Context) {
  Job job{n, (n + Block - 1) / Block, Consume, Context};
  Drawn.store(0);
  Claimed.store(0);
  for (auto &f : Finished) f.store(0);
  const int threads = vudeviva::Thread_Count();
  const std::size_t want = job.blocks < std::size_t(threads) ? job.blocks : std::size_t(threads);
  vudeviva::Run_Threads(int(want), Run, &job);
}
}  // namespace ring

// One thread: uniforms and transforms a block at a time.
void Drawn_Blocks(std::size_t n, Gauss_Consumer Consume, void *Context) {
  double u[2 * Sub_Block], g[Sub_Block];
  for (std::size_t first = 0; first < n; first += Sub_Block) {
    const std::size_t count = n - first < Sub_Block ? n - first : Sub_Block;
    Uniforms(u, 2 * count);
    Box_Muller_Block(u, count, g);
    Consume(Context, first, count, g);
  }
}

}  // namespace

void vudeviva::Gauss_Blocks(std::size_t n, Gauss_Consumer Consume, void *Context) {
  if (n == 0) return;  // no draw: the generator is not even restarted
  if (CurrentGenerator == mrgk5::Draw) return Jumped_Blocks<MRGK5>(n, Consume, Context);
  if (CurrentGenerator == mrgk3::Draw) return Jumped_Blocks<MRGK3>(n, Consume, Context);
  if (vudeviva::Thread_Count() > 1 && n > ring::Block) return ring::Blocks(n, Consume, Context);
  Drawn_Blocks(n, Consume, Context);
}

namespace {
template <class G>
void Jumped_Skip(std::size_t n) {
  if (FirstUse) G::Init();
  Jump<G>(G::Current(), 2 * std::uint64_t(n));
}
}  // namespace

void vudeviva::Skip_Gauss(std::size_t n) {
  if (n == 0) return;  // as Gauss_Blocks: the generator is not even restarted
  if (CurrentGenerator == mrgk5::Draw) return Jumped_Skip<MRGK5>(n);
  if (CurrentGenerator == mrgk3::Draw) return Jumped_Skip<MRGK3>(n);
  Gauss_Blocks(n, [](void *, std::size_t, std::size_t, const double *) {}, nullptr);
}

extern "C" {

const double DeuxPi = Two_Pi;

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
  return Box_Muller(u1, u2);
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

// The integers each generator scales: KNUTH's residues; the MRGs' combined
// residues (MRGK3's can be 0, MRGK5's M1 stands for 0); the Park-Miller
// values of SHUFL and LECUYER; TAUS's 32 bits.
const vudeviva::Generator_Outputs vudeviva::Outputs_Of_Generators[6] = {
    {"KNUTH", knuth::Scale, 0, knuth::M - 1},
    {"MRGK3", mrgk3::NORM, 0, mrgk3::M1},
    {"MRGK5", mrgk5::NORM, 1, mrgk5::M1},
    {"SHUFL", shufl::Scale, 1, shufl::M - 1},
    {"LECUYER", lecuyer::Scale, 1, lecuyer::M1 - 1},
    {"TAUS", taus::Scale, 0, 0xffffffffULL},
};

namespace {
struct All_States {
  Routine current;
  int first_use;
  std::uint32_t bits_a;
  std::uint64_t bits_compt;
  int knuth_t[56], knuth_inc1, knuth_inc2;
  mrgk3::State k3;
  mrgk5::State k5;
  int shufl_t[32], shufl_x, shufl_y;
  int lecuyer_t[32], lecuyer_x, lecuyer_y, lecuyer_z;
  std::uint32_t taus_u[3];
};
static_assert(sizeof(All_States) <= sizeof(vudeviva::Generator_Snapshot::data));
}  // namespace

void vudeviva::Save_Generators(Generator_Snapshot &Snapshot) {
  All_States s;
  s.current = CurrentGenerator;
  s.first_use = FirstUse;
  s.bits_a = bits::a;
  s.bits_compt = bits::compt;
  std::memcpy(s.knuth_t, knuth::t_alea, sizeof s.knuth_t);
  s.knuth_inc1 = knuth::inc1;
  s.knuth_inc2 = knuth::inc2;
  s.k3 = mrgk3::S;
  s.k5 = mrgk5::S;
  std::memcpy(s.shufl_t, shufl::t, sizeof s.shufl_t);
  s.shufl_x = shufl::x;
  s.shufl_y = shufl::y;
  std::memcpy(s.lecuyer_t, lecuyer::t, sizeof s.lecuyer_t);
  s.lecuyer_x = lecuyer::x;
  s.lecuyer_y = lecuyer::y;
  s.lecuyer_z = lecuyer::z;
  std::memcpy(s.taus_u, taus::u, sizeof s.taus_u);
  std::memcpy(Snapshot.data, &s, sizeof s);
}

void vudeviva::Restore_Generators(const Generator_Snapshot &Snapshot) {
  All_States s;
  std::memcpy(&s, Snapshot.data, sizeof s);
  CurrentGenerator = s.current;
  FirstUse = s.first_use;
  bits::a = s.bits_a;
  bits::compt = s.bits_compt;
  std::memcpy(knuth::t_alea, s.knuth_t, sizeof s.knuth_t);
  knuth::inc1 = s.knuth_inc1;
  knuth::inc2 = s.knuth_inc2;
  mrgk3::S = s.k3;
  mrgk5::S = s.k5;
  std::memcpy(shufl::t, s.shufl_t, sizeof s.shufl_t);
  shufl::x = s.shufl_x;
  shufl::y = s.shufl_y;
  std::memcpy(lecuyer::t, s.lecuyer_t, sizeof s.lecuyer_t);
  lecuyer::x = s.lecuyer_x;
  lecuyer::y = s.lecuyer_y;
  lecuyer::z = s.lecuyer_z;
  std::memcpy(taus::u, s.taus_u, sizeof s.taus_u);
}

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
  for (int i = 0; i < 3; ++i) {
    mrgk3::S.x1[i] = static_cast<std::int64_t>(x1[i]);
    mrgk3::S.x2[i] = static_cast<std::int64_t>(x2[i]);
  }
  CurrentGenerator = mrgk3::Draw;
  FirstUse = 0;
}

void Set_MRGK5(const double x1[5], const double x2[5]) {
  for (int i = 0; i < 5; ++i) {
    mrgk5::S.x1[i] = static_cast<std::int64_t>(x1[i]);
    mrgk5::S.x2[i] = static_cast<std::int64_t>(x2[i]);
  }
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
