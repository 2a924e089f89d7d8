// Pseudo-random generators, checked against reference generators written
// here with 64-bit arithmetic (true residues instead of Schrage steps and
// double-valued MRG steps), and against first values computed separately
// with Python big integers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "numerics/random.hpp"
#include "vudeviva.h"

namespace {

using i64 = std::int64_t;

i64 Mod(i64 v, i64 m) {
  const i64 r = v % m;
  return r < 0 ? r + m : r;
}

// ---------------------------------------------------------------------------
// Reference generators
// ---------------------------------------------------------------------------

struct Reference {
  virtual ~Reference() = default;
  virtual double Next() = 0;
};

struct RefKnuth : Reference {
  static constexpr i64 M = 1000000000;
  i64 table[56] = {};
  int i1 = 0, i2 = 31;
  RefKnuth() {
    i64 j = Mod(161803398 - 1, M), k = 1;
    table[55] = j;
    for (int i = 1; i < 55; ++i) {
      const int slot = 21 * i % 55;
      table[slot] = k;
      k = Mod(j - k, M);
      j = table[slot];
    }
    for (int pass = 0; pass < 4; ++pass)
      for (int i = 1; i < 56; ++i) table[i] = Mod(table[i] - table[1 + (i + 30) % 55], M);
  }
  double Next() override {
    i1 = i1 % 55 + 1;
    i2 = i2 % 55 + 1;
    table[i1] = Mod(table[i1] - table[i2], M);
    return static_cast<double>(table[i1]) * (1.0 / 1e9);
  }
};

// Combined MRG with components of order `order`: x_n = sum a_i x_{n-i} mod m.
// Coefficients are indexed by lag (1 = newest).
template <int order>
struct RefMrg : Reference {
  i64 m1, m2;
  i64 a1[order + 1], a2[order + 1];
  i64 s1[order], s2[order];  // s[0] oldest
  double norm;
  bool equal_is_low;  // whether p1 == p2 takes the "+ m1" branch
  double Next() override {
    i64 p1 = 0, p2 = 0;
    for (int lag = 1; lag <= order; ++lag) {
      p1 += a1[lag] * s1[order - lag];
      p2 += a2[lag] * s2[order - lag];
    }
    p1 = Mod(p1, m1);
    p2 = Mod(p2, m2);
    for (int i = 0; i + 1 < order; ++i) {
      s1[i] = s1[i + 1];
      s2[i] = s2[i + 1];
    }
    s1[order - 1] = p1;
    s2[order - 1] = p2;
    const bool low = equal_is_low ? p1 <= p2 : p1 < p2;
    return static_cast<double>(low ? p1 - p2 + m1 : p1 - p2) * norm;
  }
};

RefMrg<3> *New_Mrgk3() {
  auto *g = new RefMrg<3>{};
  g->m1 = 4294967087;
  g->m2 = 4294944443;
  const i64 a1[4] = {0, 0, 1403580, -810728}, a2[4] = {0, 527612, 0, -1370589};
  const i64 s1[3] = {231458761, 34125679, 45678213}, s2[3] = {57964412, 12365487, 77221456};
  std::memcpy(g->a1, a1, sizeof a1);
  std::memcpy(g->a2, a2, sizeof a2);
  std::memcpy(g->s1, s1, sizeof s1);
  std::memcpy(g->s2, s2, sizeof s2);
  g->norm = 2.328306549295728e-10;
  g->equal_is_low = false;
  return g;
}

RefMrg<5> *New_Mrgk5() {
  auto *g = new RefMrg<5>{};
  g->m1 = 4294949027;
  g->m2 = 4294934327;
  const i64 a1[6] = {0, 0, 1154721, 0, 1739991, -1108499};
  const i64 a2[6] = {0, 1776413, 0, 865203, 0, -1641052};
  const i64 s1[5] = {231458761, 34125679, 45678213, 7438902, 957345};
  const i64 s2[5] = {57964412, 12365487, 77221456, 816403, 8488912};
  std::memcpy(g->a1, a1, sizeof a1);
  std::memcpy(g->a2, a2, sizeof a2);
  std::memcpy(g->s1, s1, sizeof s1);
  std::memcpy(g->s2, s2, sizeof s2);
  g->norm = 2.3283163396834614e-10;
  g->equal_is_low = true;
  return g;
}

i64 Shuffle_Index(i64 v) { return v / 67108863 > 31 ? 31 : v / 67108863; }

struct RefShufl : Reference {
  static constexpr i64 M = 2147483647;
  i64 table[32] = {}, x = 1043618065, y = 0;
  RefShufl() {
    for (int j = 39; j >= 0; --j) {
      x = 16807 * x % M;
      if (j < 32) table[j] = x;
    }
    y = table[0];
  }
  double Next() override {
    x = 16807 * x % M;
    const i64 j = Shuffle_Index(y);
    y = table[j];
    table[j] = x;
    return static_cast<double>(y) * (1.0 / static_cast<double>(M));
  }
};

struct RefLecuyer : Reference {
  static constexpr i64 M1 = 2147483647, M2 = 2147483399;
  i64 table[32] = {}, x = 437651926, y = 437651926, z = 0;
  // Not a true multiplication mod M1 (40014*53668 + 12221 != M1): the step
  // is the decomposition itself.
  static i64 First(i64 v) {
    const i64 r = 40014 * (v % 53668) - 12221 * (v / 53668);
    return r < 0 ? r + M1 : r;
  }
  RefLecuyer() {
    for (int j = 39; j >= 0; --j) {
      x = First(x);
      if (j < 32) table[j] = x;
    }
    z = table[0];
  }
  double Next() override {
    x = First(x);
    y = 40692 * y % M2;  // exact: 40692*52774 + 3791 == M2
    const i64 j = Shuffle_Index(z);
    z = table[j] - y;
    table[j] = x;
    if (z < 1) z += M1 - 1;
    return static_cast<double>(z) * (1.0 / static_cast<double>(M1));
  }
};

// irbit1: x^18 + x^5 + x^2 + x + 1 on an 18-bit register.
struct RefBits {
  std::uint32_t reg = 176355;
  int Bit() {
    const std::uint32_t b = ((reg >> 17) ^ (reg >> 4) ^ (reg >> 1) ^ reg) & 1;
    reg = ((reg << 1) | b) & 0x3FFFF;
    return static_cast<int>(b);
  }
  std::uint32_t Word(int n) {
    std::uint32_t w = 0;
    for (int i = 0; i < n; ++i) w = w * 2 + static_cast<std::uint32_t>(Bit());
    return w;
  }
};

struct RefTaus : Reference {
  static constexpr int k[3] = {31, 29, 28}, q[3] = {13, 2, 3}, s[3] = {12, 4, 17};
  std::uint32_t u[3];
  explicit RefTaus(RefBits &bits) {
    for (int j = 0; j < 3; ++j) {
      std::uint32_t v = bits.Word(k[j]) << (32 - k[j]);
      u[j] = v ^ (((v << q[j]) ^ v) >> k[j]);
    }
  }
  double Next() override {
    std::uint32_t a = 0;
    for (int j = 0; j < 3; ++j) {
      const std::uint32_t mask = 0xFFFFFFFFu << (32 - k[j]);
      const std::uint32_t b = ((u[j] << q[j]) ^ u[j]) >> (k[j] - s[j]);
      u[j] = ((u[j] & mask) << s[j]) ^ b;
      a ^= u[j];
    }
    return static_cast<double>(a) * 2.3283064365e-10;
  }
};

std::unique_ptr<Reference> New_Reference(const std::string &name, RefBits &bits) {
  if (name == "KNUTH") return std::make_unique<RefKnuth>();
  if (name == "MRGK3") return std::unique_ptr<Reference>(New_Mrgk3());
  if (name == "MRGK5") return std::unique_ptr<Reference>(New_Mrgk5());
  if (name == "SHUFL") return std::make_unique<RefShufl>();
  if (name == "LECUYER") return std::make_unique<RefLecuyer>();
  return std::make_unique<RefTaus>(bits);
}

double Box_Muller(double u1, double u2) {
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(DeuxPi * u2);
}

const char *const Names[] = {"KNUTH", "MRGK3", "MRGK5", "SHUFL", "LECUYER", "TAUS"};

// Every test starts from the state of a freshly loaded library.
class Random : public ::testing::Test {
 protected:
  void SetUp() override {
    vudeviva::testing::Reset_Generators();
    Error[0] = '\0';
  }
  void Select(const char *name) {
    InitGenerator(Error, name);
    ASSERT_STREQ(Error, "") << name;
  }
  char Error[VUDEVIVA_LENGTH_MAX];
};

// ---------------------------------------------------------------------------
// Streams
// ---------------------------------------------------------------------------

// First values from the seeds, computed separately (Python big integers).
TEST_F(Random, FirstValuesFromTheSeeds) {
  struct Case {
    const char *name;
    double first[3];
  };
  const Case cases[] = {
      {"KNUTH", {0.298227348, 0.7151191680000001, 0.033021107}},
      {"MRGK3", {0.6124538368057456, 0.235026849639971, 0.05094291330224974}},
      {"MRGK5", {0.6262469858117254, 0.857591764416162, 0.921532530467088}},
      {"SHUFL", {0.8282958566342927, 0.09163544377853881, 0.6943317487343827}},
      {"LECUYER", {0.7777956192278282, 0.9230869002282093, 0.7829370600091932}},
      // The first seeds the bit source gives after loading.
      {"TAUS", {0.50808935006236, 0.08576343720636284, 0.0}},
  };
  for (const Case &c : cases) {
    Select(c.name);
    const int n = std::strcmp(c.name, "TAUS") == 0 ? 2 : 3;
    for (int i = 0; i < n; ++i) EXPECT_EQ(Generator(), c.first[i]) << c.name << " draw " << i;
  }
}

// The integer 715119168 times 1/M is not 715119168/M: the scaling is a
// product by the reciprocal.
TEST_F(Random, ScalingMultipliesByTheReciprocal) {
  Select("KNUTH");
  Generator();
  const double second = Generator();
  EXPECT_EQ(second, 715119168 * (1.0 / 1000000000));
  EXPECT_NE(second, 715119168 / 1000000000.0);
}

TEST_F(Random, StreamsMatchTheReferences) {
  RefBits bits;
  for (const char *name : Names) {
    Select(name);
    auto ref = New_Reference(name, bits);
    for (int i = 0; i < 200000; ++i) {
      const double expected = ref->Next();
      const double got = Generator();
      ASSERT_EQ(got, expected) << name << " draw " << i;
      ASSERT_GE(got, 0.0);
      ASSERT_LT(got, 1.0);
    }
  }
}

TEST_F(Random, InitGeneratorRestartsTheStream) {
  for (const char *name : {"KNUTH", "MRGK3", "MRGK5", "SHUFL", "LECUYER"}) {
    Select(name);
    const double first = Generator();
    Generator();
    Gauss();
    Uniform(10);
    Select(name);
    EXPECT_EQ(Generator(), first) << name;
  }
}

// "TAUS" takes new seeds from the bit source at each restart; the sequence
// of streams after loading is itself fixed.
TEST_F(Random, TausContinuesTheBitSource) {
  RefBits bits;
  Select("TAUS");
  const double first = Generator();
  EXPECT_EQ(first, RefTaus(bits).Next());
  Select("TAUS");
  const double second = Generator();
  EXPECT_NE(second, first);
  EXPECT_EQ(second, RefTaus(bits).Next());
  EXPECT_EQ(second, 0.308632903028738);  // Python
  // Other generators do not touch the bit source.
  Select("MRGK5");
  Generator();
  Select("TAUS");
  RefTaus third(bits);
  EXPECT_EQ(Generator(), third.Next());
}

TEST_F(Random, SwitchingGeneratorsRestartsTheOneSwitchedTo) {
  Select("MRGK5");
  const double first = Generator();
  Generator();
  Generator();
  Select("KNUTH");
  EXPECT_EQ(Generator(), 0.298227348);
  Select("MRGK5");
  EXPECT_EQ(Generator(), first);
}

// ---------------------------------------------------------------------------
// Selection by name
// ---------------------------------------------------------------------------

TEST_F(Random, UnknownNameKeepsTheGeneratorAndRestartsIt) {
  const char *const unknown[] = {"mrgk5", "MRGK5 ", " MRGK5", "MRGK", "TAUS88", "", "Knuth"};
  for (const char *name : unknown) {
    Error[0] = '\0';
    Select("MRGK5");
    const double first = Generator();
    Generator();
    std::strcpy(Error, "before:");
    InitGenerator(Error, name);
    EXPECT_EQ(std::string(Error),
              std::string("before:") + Generator_Error + "(" + name + ")");
    EXPECT_EQ(Generator(), first) << '"' << name << '"';
  }
}

TEST_F(Random, NullNameIsUnknown) {
  Select("SHUFL");
  const double first = Generator();
  InitGenerator(Error, nullptr);
  EXPECT_EQ(std::string(Error), std::string(Generator_Error) + "()");
  EXPECT_EQ(Generator(), first);
}

// No generator was ever selected (unknown name right after loading): every
// draw gives 0 and nothing crashes.
TEST_F(Random, NoGeneratorDrawsZero) {
  InitGenerator(Error, "NONE");
  EXPECT_EQ(std::string(Error), std::string(Generator_Error) + "(NONE)");
  EXPECT_EQ(Generator(), 0.0);
  EXPECT_EQ(Uniform(10), 0);
  const double g = Gauss();
  EXPECT_TRUE(std::isfinite(g));
  EXPECT_EQ(g, Box_Muller(DBL_MIN, 0.0));
}

// ---------------------------------------------------------------------------
// Draws
// ---------------------------------------------------------------------------

TEST_F(Random, UniformTruncatesNTimesU) {
  RefBits bits;
  for (const char *name : Names) {
    Select(name);
    auto ref = New_Reference(name, bits);
    for (int i = 0; i < 20000; ++i) {
      const int n = 1 + i % 97;
      ASSERT_EQ(Uniform(n), static_cast<int>(n * ref->Next())) << name << " draw " << i;
    }
  }
}

TEST_F(Random, UniformStaysBelowN) {
  for (const char *name : Names) {
    Select(name);
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(Uniform(1), 0) << name;
    for (int i = 0; i < 20000; ++i) {
      const int v = Uniform(INT_MAX);
      ASSERT_GE(v, 0) << name;
      ASSERT_LT(v, INT_MAX) << name;
    }
  }
}

// Two uniforms per call, the first under the logarithm, nothing cached.
TEST_F(Random, GaussUsesTwoUniformsInOrder) {
  RefBits bits;
  for (const char *name : Names) {
    Select(name);
    auto ref = New_Reference(name, bits);
    for (int i = 0; i < 5000; ++i) {
      const double u1 = ref->Next();
      const double u2 = ref->Next();
      ASSERT_EQ(Gauss(), Box_Muller(u1, u2)) << name << " call " << i;
    }
    EXPECT_EQ(Generator(), ref->Next()) << name;
  }
}

TEST_F(Random, DeuxPiIsTheTruncatedConstant) {
  EXPECT_EQ(DeuxPi, 6.283185306);
  EXPECT_NE(DeuxPi, 2.0 * std::numbers::pi);
}

// ---------------------------------------------------------------------------
// Bit source
// ---------------------------------------------------------------------------

TEST_F(Random, BitSourceAfterLoading) {
  // From a = 176355, the first bits (Python).
  const int expected[20] = {1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(bit_random(), expected[i]) << "bit " << i;
}

TEST_F(Random, RandomWordPacksFirstBitMostSignificant) {
  EXPECT_EQ(random_word(8), 0b10011011);
  EXPECT_EQ(random_word(4), 0b1110);
  EXPECT_EQ(random_word(0), 0);
  RefBits bits;
  bits.Word(12);
  for (int n = 1; n <= 31; ++n)
    EXPECT_EQ(random_word(n), static_cast<int>(bits.Word(n))) << "n = " << n;
}

// A maximal-length 18-bit register repeats after 2^18 - 1 bits, and the
// register's higher bits never leak into the output.
TEST_F(Random, BitSourceHasPeriodTwoToTheEighteenMinusOne) {
  const int period = (1 << 18) - 1;
  std::vector<int> first(200);
  for (int &b : first) b = bit_random();
  for (int i = 200; i < period; ++i) bit_random();
  for (int i = 0; i < 200; ++i) ASSERT_EQ(bit_random(), first[i]) << "bit " << i;
}

// ---------------------------------------------------------------------------
// States reached only after very long runs, set through the test hooks
// ---------------------------------------------------------------------------

TEST_F(Random, KnuthGivesZeroWhenTheTermsAreEqual) {
  RefKnuth ref;
  ref.table[1] = ref.table[32] = 123456789;
  int table[56];
  for (int i = 0; i < 56; ++i) table[i] = static_cast<int>(ref.table[i]);
  vudeviva::testing::Set_KNUTH(table, 0, 31);
  EXPECT_EQ(Generator(), 0.0);
  ref.Next();
  for (int i = 0; i < 100; ++i) ASSERT_EQ(Generator(), ref.Next());
}

// A first uniform of exactly 0 is replaced by DBL_MIN: finite, and the
// second uniform is still the next draw.
TEST_F(Random, GaussIsFiniteWhenTheFirstUniformIsZero) {
  RefKnuth ref;
  ref.table[1] = ref.table[32];
  int table[56];
  for (int i = 0; i < 56; ++i) table[i] = static_cast<int>(ref.table[i]);
  vudeviva::testing::Set_KNUTH(table, 0, 31);
  ASSERT_EQ(ref.Next(), 0.0);
  const double u2 = ref.Next();
  const double g = Gauss();
  EXPECT_TRUE(std::isfinite(g));
  EXPECT_EQ(g, Box_Muller(DBL_MIN, u2));
  EXPECT_EQ(Generator(), ref.Next());
}

// p1 == p2: "MRGK3" gives exactly 0, "MRGK5" gives M1*NORM (its test is <=).
TEST_F(Random, MrgEqualComponents) {
  // p1 = 1403580 * 1; p2 = 527612 * 1226359468 mod M2 = 1403580 (Python).
  const double k3_1[3] = {0, 1, 5}, k3_2[3] = {0, 9, 1226359468};
  vudeviva::testing::Set_MRGK3(k3_1, k3_2);
  EXPECT_EQ(Generator(), 0.0);

  // p1 = 1154721 * 1; p2 = 1776413 * 138846929 mod M2 = 1154721 (Python).
  const double k5_1[5] = {0, 0, 3, 1, 7}, k5_2[5] = {0, 4, 0, 8, 138846929};
  vudeviva::testing::Set_MRGK5(k5_1, k5_2);
  const double v = Generator();
  EXPECT_EQ(v, 4294949027.0 * 2.3283163396834614e-10);
  EXPECT_GT(v, 0.0);
  EXPECT_LT(v, 1.0);
}

// Extreme states drive the products to both ends of their range, where the
// floor-based reduction needs its correction.
TEST_F(Random, MrgReductionAtTheExtremes) {
  const i64 m1_3 = 4294967087, m2_3 = 4294944443, m1_5 = 4294949027, m2_5 = 4294934327;
  for (int pattern = 0; pattern < 8; ++pattern) {
    auto pick = [&](int bit, i64 m) { return (pattern >> bit & 1) ? m - 1 : i64{0}; };
    std::unique_ptr<RefMrg<3>> r3(New_Mrgk3());
    double x1[5], x2[5];
    for (int i = 0; i < 3; ++i) {
      r3->s1[i] = pick(i, m1_3);
      r3->s2[i] = pick(2 - i, m2_3);
      x1[i] = static_cast<double>(r3->s1[i]);
      x2[i] = static_cast<double>(r3->s2[i]);
    }
    vudeviva::testing::Set_MRGK3(x1, x2);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(Generator(), r3->Next()) << pattern << ' ' << i;

    std::unique_ptr<RefMrg<5>> r5(New_Mrgk5());
    for (int i = 0; i < 5; ++i) {
      r5->s1[i] = pick(i % 3, m1_5);
      r5->s2[i] = pick((i + 1) % 3, m2_5);
      x1[i] = static_cast<double>(r5->s1[i]);
      x2[i] = static_cast<double>(r5->s2[i]);
    }
    vudeviva::testing::Set_MRGK5(x1, x2);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(Generator(), r5->Next()) << pattern << ' ' << i;
  }
}

// The MRG recurrences in their floating-point form: every value an integer
// held in a double, reduction by p - floor(p/m).m plus m if still negative,
// and for MRG32k5a the subtraction of A14.M1 (A23.M2) when the first two
// terms are positive. The generators run on 64-bit integers instead; the
// variates must be the same bits, along the seeded streams and from
// arbitrary states (extremes, small values, anything below the modulus).
struct FloatMrgk3 {
  double x1[3], x2[3];
  double Next() {
    const double M1 = 4294967087.0, M2 = 4294944443.0, NORM = 2.328306549295728e-10;
    double p1 = 1403580.0 * x1[1] - 810728.0 * x1[0];
    p1 -= std::floor(p1 / M1) * M1;
    if (p1 < 0.0) p1 += M1;
    x1[0] = x1[1], x1[1] = x1[2], x1[2] = p1;
    double p2 = 527612.0 * x2[2] - 1370589.0 * x2[0];
    p2 -= std::floor(p2 / M2) * M2;
    if (p2 < 0.0) p2 += M2;
    x2[0] = x2[1], x2[1] = x2[2], x2[2] = p2;
    return p1 < p2 ? (p1 - p2 + M1) * NORM : (p1 - p2) * NORM;
  }
};

struct FloatMrgk5 {
  double x1[5], x2[5];
  double Next() {
    const double M1 = 4294949027.0, M2 = 4294934327.0, NORM = 2.3283163396834614e-10;
    double p1 = 1154721.0 * x1[3] - 1108499.0 * x1[0];
    if (p1 > 0.0) p1 -= 1739991.0 * M1;
    p1 += 1739991.0 * x1[1];
    p1 -= std::floor(p1 / M1) * M1;
    if (p1 < 0.0) p1 += M1;
    for (int i = 0; i < 4; ++i) x1[i] = x1[i + 1];
    x1[4] = p1;
    double p2 = 1776413.0 * x2[4] - 1641052.0 * x2[0];
    if (p2 > 0.0) p2 -= 865203.0 * M2;
    p2 += 865203.0 * x2[2];
    p2 -= std::floor(p2 / M2) * M2;
    if (p2 < 0.0) p2 += M2;
    for (int i = 0; i < 4; ++i) x2[i] = x2[i + 1];
    x2[4] = p2;
    return p1 <= p2 ? (p1 - p2 + M1) * NORM : (p1 - p2) * NORM;
  }
};

bool Same_Bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(Random, MrgMatchTheirFloatingPointForm) {
  Select("MRGK3");
  FloatMrgk3 k3{{231458761, 34125679, 45678213}, {57964412, 12365487, 77221456}};
  for (int i = 0; i < 1000000; ++i) ASSERT_TRUE(Same_Bits(Generator(), k3.Next())) << i;
  Select("MRGK5");
  FloatMrgk5 k5{{231458761, 34125679, 45678213, 7438902, 957345},
                {57964412, 12365487, 77221456, 816403, 8488912}};
  for (int i = 0; i < 1000000; ++i) ASSERT_TRUE(Same_Bits(Generator(), k5.Next())) << i;

  std::mt19937_64 engine(2024);
  auto state = [&](double m) {
    const auto mod = static_cast<std::uint64_t>(m);
    switch (engine() % 6) {
      case 0: return 0.0;
      case 1: return m - 1;
      case 2: return static_cast<double>(engine() % 16);
      case 3: return m - 1 - static_cast<double>(engine() % 16);
      default: return static_cast<double>(engine() % mod);
    }
  };
  for (int trial = 0; trial < 50000; ++trial) {
    FloatMrgk3 f3;
    for (int i = 0; i < 3; ++i) f3.x1[i] = state(4294967087.0), f3.x2[i] = state(4294944443.0);
    vudeviva::testing::Set_MRGK3(f3.x1, f3.x2);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Same_Bits(Generator(), f3.Next())) << trial;
    FloatMrgk5 f5;
    for (int i = 0; i < 5; ++i) f5.x1[i] = state(4294949027.0), f5.x2[i] = state(4294934327.0);
    vudeviva::testing::Set_MRGK5(f5.x1, f5.x2);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(Same_Bits(Generator(), f5.Next())) << trial;
  }
}

// The table index is value div 67108863; the top 31 values, which would give
// 32, take entry 31.
TEST_F(Random, ShuffleIndexAtTheTop) {
  struct Case {
    int value;
    int index;
  };
  const Case cases[] = {{1, 0},           {67108862, 0},   {67108863, 1},
                        {2147483615, 31}, {2147483616, 31}, {2147483646, 31}};
  int table[32];
  for (int i = 0; i < 32; ++i) table[i] = 1000 * (i + 1);
  for (const Case &c : cases) {
    RefShufl shufl;
    std::copy(table, table + 32, shufl.table);
    shufl.x = 1;
    shufl.y = c.value;
    vudeviva::testing::Set_SHUFL(table, 1, c.value);
    EXPECT_EQ(Generator(), table[c.index] * (1.0 / 2147483647)) << "SHUFL " << c.value;
    shufl.Next();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Generator(), shufl.Next()) << c.value;

    RefLecuyer lecuyer;
    std::copy(table, table + 32, lecuyer.table);
    lecuyer.x = 1;
    lecuyer.y = 1;
    lecuyer.z = c.value;
    vudeviva::testing::Set_LECUYER(table, 1, 1, c.value);
    // z = t[j] - y with y stepped once from 1 to 40692: <= 0 here, so M1 - 1 is added.
    EXPECT_EQ(Generator(), (table[c.index] - 40692 + 2147483646) * (1.0 / 2147483647))
        << "LECUYER " << c.value;
    lecuyer.Next();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Generator(), lecuyer.Next()) << c.value;
  }
}

// "LECUYER": a table value equal to the second component gives z = 0,
// which wraps to M1 - 1 like a negative difference.
TEST_F(Random, LecuyerZeroDifferenceWraps) {
  int table[32] = {};
  table[0] = 40692;  // the second component stepped once from 1
  vudeviva::testing::Set_LECUYER(table, 1, 1, 1);
  EXPECT_EQ(Generator(), 2147483646 * (1.0 / 2147483647));
}

}  // namespace
