// The tesselation reader with its messages, the grids of RaQ and QOpt, and
// the nearest-cell searches against a search written the long way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <utility>
#include <limits>
#include <string>
#include <vector>

#include "mesh/tesselation.hpp"
#include "support/tesselations.hpp"
#include "vudeviva.h"

namespace {

using namespace vudeviva::mesh;
using support::Brute_Nearest;
using support::Temp_Dir;
using support::Tesselation_Text;
using support::Write_Text;

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct Read {
  std::string message;
  std::vector<double> points, radius;
};
Read Read_File(const std::string &directory, const std::string &name, int d, int K) {
  Read r{"", std::vector<double>(std::size_t(K) * d, -7.0), std::vector<double>(K, -7.0)};
  char error[VUDEVIVA_LENGTH_MAX] = "";
  Read_Tesselation(error, directory.c_str(), name.c_str(), d, K, r.points.data(),
                   r.radius.data());
  r.message = error;
  return r;
}

TEST(Reader, DefaultAndNamedFiles) {
  Temp_Dir dir;
  const std::vector<double> points{-1.5, 0.25, 1e-3, 2.0}, radius{0.5, 1.25};
  Write_Text(dir.Prefix() + "d2n2.tes", Tesselation_Text(points, radius, 2));
  Write_Text(dir.Prefix() + "mine", Tesselation_Text(points, radius, 2));
  // Any name that starts with the letter d reads the default file.
  for (const char *name : {"default", "d", "dummy.tes", "mine"}) {
    const Read r = Read_File(dir.Prefix(), name, 2, 2);
    EXPECT_EQ(r.message, "") << name;
    EXPECT_EQ(r.points, points) << name;
    EXPECT_EQ(r.radius, radius) << name;
  }
  // The default file is that of d and K.
  EXPECT_EQ(Read_File(dir.Prefix(), "default", 1, 2).message,
            "#Error : Default tesselation " + dir.Prefix() + "d1n2.tes unknown.");
}

TEST(Reader, UnknownFiles) {
  EXPECT_EQ(Read_File("tess/", "default", 2, 100).message,
            "#Error : Default tesselation tess/d2n100.tes unknown.");
  EXPECT_EQ(Read_File("tess/", "grid.tes", 2, 100).message,
            "#Error : Tesselation tess/grid.tes unknown.");
  // No separator is added: the directory is a prefix.
  EXPECT_EQ(Read_File("tess", "Grid", 3, 7).message, "#Error : Tesselation tessGrid unknown.");
  EXPECT_EQ(Read_File("", "Dd", 3, 7).message, "#Error : Tesselation Dd unknown.");
  // A name longer than any file name the system accepts is reported whole.
  const std::string long_name(5000, 'x');
  EXPECT_EQ(Read_File("dir/", long_name, 1, 1).message,
            "#Error : Tesselation dir/" + long_name + " unknown.");
}

TEST(Reader, LongNamesAndWordsAreReadWhole) {
  Temp_Dir dir;
  // A path of more than 199 characters, and header words longer than that.
  const std::string sub = dir.Prefix() + std::string(150, 'a') + "/" + std::string(150, 'b') + "/";
  std::filesystem::create_directories(sub);
  const std::string word(5000, 'w');
  Write_Text(sub + "d1n2.tes", word + " " + word + "\n\t" + word + "  " + word + "\n1 2\n3 4\n");
  const Read r = Read_File(sub, "default", 1, 2);
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(r.points, (std::vector<double>{1, 3}));
  EXPECT_EQ(r.radius, (std::vector<double>{2, 4}));
}

TEST(Reader, TokensAndFormatErrors) {
  Temp_Dir dir;
  struct Case {
    const char *text;
    int d, K;
    const char *message;  // after the file is read
    std::vector<double> points, radius;
  };
  const double u = -7.0;  // untouched
  const Case cases[] = {
      // Line structure does not matter; whatever follows record K is not read.
      {"a b c d 1 2 3\n4 5 6 garbage 7", 2, 2, "", {1, 2, 4, 5}, {3, 6}},
      {"a\nb\nc\nd\n-0.5e1\t+.25 7 1e-300", 1, 2, "", {-5, 7}, {0.25, 1e-300}},
      // A number that is not finite is no coordinate or radius.
      {"a\nb\nc\nd\n-0.5e1\t+.25 inf nan", 1, 2, "#Error : Bad tesselation format.mine",
       {-5, INFINITY}, {0.25, u}},
      {"a b c d 1 nan 3", 2, 1, "#Error : Bad tesselation format.mine", {1, NAN}, {u}},
      {"a b c d 1 2 -inf", 2, 1, "#Error : Bad tesselation format.mine", {1, 2}, {-INFINITY}},
      {"a b c d 1 1e999 3", 2, 1, "#Error : Bad tesselation format.mine", {1, INFINITY}, {u}},
      // Fewer than K records: the records read before stay.
      {"a b c d 1 2 3 4 5", 2, 2, "#Error : Bad tesselation format.mine", {1, 2, 4, 5}, {3, u}},
      {"a b c d", 1, 1, "#Error : Bad tesselation format.mine", {u}, {u}},
      {"", 1, 1, "#Error : Bad tesselation format.mine", {u}, {u}},
      // A token that is not a number.
      {"a b c d 1 x 3", 2, 1, "#Error : Bad tesselation format.mine", {1, u}, {u}},
      {"a b c d 1 2 ; 3", 2, 1, "#Error : Bad tesselation format.mine", {1, 2}, {u}},
  };
  for (const Case &c : cases) {
    Write_Text(dir.Prefix() + "mine", c.text);
    const Read r = Read_File(dir.Prefix(), "mine", c.d, c.K);
    EXPECT_EQ(r.message, c.message) << c.text;
    ASSERT_EQ(r.points.size(), c.points.size());
    for (std::size_t i = 0; i < c.points.size(); ++i)
      EXPECT_TRUE(r.points[i] == c.points[i] || (std::isnan(r.points[i]) && std::isnan(c.points[i])))
          << c.text << " point " << i;
    for (std::size_t i = 0; i < c.radius.size(); ++i)
      EXPECT_TRUE(r.radius[i] == c.radius[i] || (std::isnan(r.radius[i]) && std::isnan(c.radius[i])))
          << c.text << " radius " << i;
  }
  // The format message names the tesselation as passed, not the file.
  Write_Text(dir.Prefix() + "d3n4.tes", "a b c d 1 2 3 4");
  EXPECT_EQ(Read_File(dir.Prefix(), "default", 3, 4).message,
            "#Error : Bad tesselation format.default");
  // A directory opens but gives no number.
  EXPECT_EQ(Read_File(dir.Prefix(), "", 1, 1).message, "#Error : Bad tesselation format.");
}

// The plain decimal numbers are read at once, the rest one by one from the
// first that is not plain: the same records and messages as reading every
// number one by one, whatever follows where they meet.
TEST(Reader, ReadAtOnceAsOneByOne) {
  Temp_Dir dir;
  const std::string head = "w x y z\n";
  const std::string texts[] = {
      "1 2 3\n4 5 6\n",
      "1 2 3\r\n4 5 6\r\n",
      "-1.5e-3 +.25 7.\t.5E+2\v1e300 2\f",
      "1 2 0x1p-2 4 5 6",
      "1 2 3 0x 5 6",
      "1 2 3 4 1e 6",
      "1 2 3 4 1e+ 6",
      "1 2 3 4 1.5abc 6",
      "1 2 3 4 5 6abc",
      "1 2 3 inf 5 6",
      "1 2 3 infinity 5 6",
      "1 2 3 nan(1) 5 6",
      "1 2 3 4 1e999 6",
      "1 2 3 - 5 6",
      "1 2 3 . 5 6",
      "1 2 3 +-4 5 6",
      "1 2 3 4,5 6 7",
      "1 2 3 4\xa0""5 6",
      "1 2 3 4",
      std::string("1 2 3 4\0 5 6", 13),
      "00001 2.000000000000000000000000000001 3e0000 4 5 6",
      "1 2 3 4 5 6 7 8 9 and more",
  };
  for (const std::string &text : texts) {
    Write_Text(dir.Prefix() + "mine", head + text);
    const Read at_once = Read_File(dir.Prefix(), "mine", 2, 2);
    vudeviva::mesh::testing::Read_One_By_One(true);
    const Read one_by_one = Read_File(dir.Prefix(), "mine", 2, 2);
    vudeviva::mesh::testing::Read_One_By_One(false);
    EXPECT_EQ(at_once.message, one_by_one.message) << text;
    EXPECT_EQ(std::memcmp(at_once.points.data(), one_by_one.points.data(), 4 * sizeof(double)), 0)
        << text;
    EXPECT_EQ(std::memcmp(at_once.radius.data(), one_by_one.radius.data(), 2 * sizeof(double)), 0)
        << text;
  }
}

// Anything but a regular file is refused at once: it could be endless (a
// device) or wait for a writer for ever (a FIFO).
TEST(Reader, OnlyRegularFiles) {
  Temp_Dir dir;
  const std::vector<double> points{-1.5, 0.25}, radius{0.5, 1.25};
  Write_Text(dir.Prefix() + "grid", Tesselation_Text(points, radius, 1));
  ASSERT_EQ(::mkfifo((dir.Prefix() + "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.Prefix() + "sub");
  std::filesystem::create_symlink(dir.Prefix() + "grid", dir.Prefix() + "link");
  std::filesystem::create_symlink("/dev/zero", dir.Prefix() + "zero");
  struct Case {
    std::string directory, name, message;
  };
  const std::string bad = "#Error : Bad tesselation format.";
  const Case cases[] = {
      {"/dev/", "zero", bad + "zero"},
      {"/dev/", "null", bad + "null"},
      {dir.Prefix(), "fifo", bad + "fifo"},
      {dir.Prefix(), "sub", bad + "sub"},
      {dir.Prefix(), "zero", bad + "zero"},
      // A link to a regular file is read.
      {dir.Prefix(), "link", ""},
      {dir.Prefix(), "grid", ""},
  };
  for (const Case &c : cases) {
    const Read r = Read_File(c.directory, c.name, 1, 2);
    EXPECT_EQ(r.message, c.message) << c.directory << c.name;
    if (c.message.empty()) {
      EXPECT_EQ(r.points, points);
      EXPECT_EQ(r.radius, radius);
    }
  }
}

// Header words are read up to a bound: a file of a gigabyte with no blank
// (sparse, so it costs nothing) is refused after that bound.
TEST(Reader, HeaderWordsAreBounded) {
  Temp_Dir dir;
  const std::string records = " b c d\n1 2\n";
  for (const auto &[length, message] : std::vector<std::pair<std::size_t, std::string>>{
           {65536, ""}, {65537, "#Error : Bad tesselation format.mine"}}) {
    Write_Text(dir.Prefix() + "mine", std::string(length, 'w') + records);
    const Read r = Read_File(dir.Prefix(), "mine", 1, 1);
    EXPECT_EQ(r.message, message) << length;
  }
  Write_Text(dir.Prefix() + "mine", "");
  std::filesystem::resize_file(dir.Prefix() + "mine", std::uintmax_t(1) << 30);
  EXPECT_EQ(Read_File(dir.Prefix(), "mine", 1, 1).message, "#Error : Bad tesselation format.mine");
}

// Header words "d=<d>" and "K=<K>", as the project's files and the quantizer
// write them, must match the request: the same dimension, at least K
// records. Other words say nothing.
TEST(Reader, DeclaredDimensionAndSize) {
  Temp_Dir dir;
  const std::string bad = "#Error : Bad tesselation format.mine";
  const std::string records = "\n1 2 3\n4 5 6\n7 8 9\n";
  struct Case {
    const char *header;
    int d, K;
    std::string message;
  };
  const Case cases[] = {
      {"vudeviva-quantize d=2 K=3 distortion=0.5", 2, 3, ""},
      {"vudeviva-quantize d=2 K=3 distortion=0.5", 2, 2, ""},  // the first records
      {"vudeviva-quantize d=2 K=3 distortion=0.5", 2, 4, bad},
      {"vudeviva-quantize d=2 K=3 distortion=0.5", 1, 3, bad},
      {"vudeviva-quantize d=2 K=3 distortion=0.5", 3, 2, bad},
      {"K=2 a b c", 2, 3, bad},
      {"a b c d=5", 2, 1, bad},
      {"d=02 K=0003 a b", 2, 3, ""},
      // Not the words: read as any header.
      {"D=3 k=1 d= K=x", 2, 3, ""},
      {"d=2.0 K=-1 d=3a K=1e9", 2, 3, ""},
      {"dimension=7 d:3 size=1 K:1", 2, 3, ""},
      // Up to 24 characters a word is read as a declaration.
      {"d=0000000000000000000003 K=1 a b", 2, 1, bad},
      {"d=0000000000000000000000003 K=1 a b", 2, 1, ""},
  };
  for (const Case &c : cases) {
    Write_Text(dir.Prefix() + "mine", c.header + records);
    EXPECT_EQ(Read_File(dir.Prefix(), "mine", c.d, c.K).message, c.message)
        << c.header << " d=" << c.d << " K=" << c.K;
  }
}

// ---------------------------------------------------------------------------
// Searches
// ---------------------------------------------------------------------------

Cells All(const std::vector<double> &points, int d) {
  return {points.data(), std::size_t(d), int(points.size() / d), d};
}

struct Pruned {
  std::vector<double> up, down, dist;
  Pruned(const std::vector<double> &points, const std::vector<double> &radius, int d)
      : up(points.size()), down(points.size()), dist(d) {
    Landmark_Bounds(All(points, d), radius.data(), up.data(), down.data());
  }
  int operator()(const double *x, const std::vector<double> &points, int d, int none) {
    return Pruned_Nearest(x, All(points, d), up.data(), down.data(), dist.data(), none);
  }
};

TEST(Search, TiesGoToTheLowestIndex) {
  // Cells 1 and 3 are at the same distance from the point, as are 0 and 2
  // (duplicates); cell 1 is first.
  const std::vector<double> points{5, 5, 1, 0, 5, 5, -1, 0, 0, 2};
  const std::vector<double> radius(5, 3.0);
  const double x[2] = {0, 0};
  EXPECT_EQ(Nearest(x, All(points, 2), 0), 1);
  EXPECT_EQ(Pruned(points, radius, 2)(x, points, 2, 0), 1);
  // Dimension 1 compares the first coordinate only: cells 1 and 3 tie.
  const std::vector<double> line{5, 1, 5, -1, 1};
  EXPECT_EQ(Nearest_D1(x, All(line, 1), 0), 1);
  // The grid of one date inside the layout of all dates.
  const std::vector<double> grid{9, 9, 1, 1, 9, 9, -1, -1};  // 2 cells, 2 dates, d = 2
  EXPECT_EQ(Nearest(x, Date_Cells(grid.data(), 1, 2, 4, 2), 7), 0);
  const double y[2] = {-0.9, -0.9};
  EXPECT_EQ(Nearest(y, Date_Cells(grid.data(), 1, 2, 4, 2), 7), 1);
}

TEST(Search, PointsNotANumberOrInfiniteGoToNone) {
  const std::vector<double> points{0, 0, 1, 1, 2, 2};
  const std::vector<double> radius(3, 1.0);
  Pruned pruned(points, radius, 2);
  for (const auto &x : std::vector<std::vector<double>>{
           {NaN, 0}, {0, NaN}, {Inf, 1}, {1, -Inf}, {NaN, Inf}, {1e200, 1e200}}) {
    EXPECT_EQ(Nearest(x.data(), All(points, 2), 0), 0);
    EXPECT_EQ(Nearest(x.data(), All(points, 2), -1), -1);
    EXPECT_EQ(pruned(x.data(), points, 2, 0), 0);
  }
  for (double v : {NaN, Inf, -Inf}) EXPECT_EQ(Nearest_D1(&v, All(points, 1), 0), 0);
  // Points that are not numbers are never the nearest.
  const std::vector<double> holes{NaN, 0, 3, 3, 0, NaN};
  const double x[2] = {0, 0};
  EXPECT_EQ(Nearest(x, All(holes, 2), -1), 1);
}

// Exhaustive and pruned searches against full distances, on random grids
// with repeated points (ties) and on points inside and outside the radii.
TEST(Search, AgreeWithTheLongWay) {
  std::mt19937_64 engine(7);
  std::normal_distribution<double> normal;
  for (int d : {1, 2, 3, 5}) {
    const int K = 60;
    std::vector<double> points(std::size_t(K) * d);
    for (double &v : points) v = std::round(normal(engine) * 4) / 4;  // many ties
    const auto sample = support::Normal_Sample(20000, d, 11 + d);
    const auto radius = support::Radii(points, d, sample);
    Pruned pruned(points, radius, d);
    int inside = 0;
    for (std::size_t p = 0; p < sample.size() / d; ++p) {
      const double *x = &sample[p * d];
      const int expected = Brute_Nearest(x, points, d);
      EXPECT_EQ(Nearest(x, All(points, d), 0), expected);
      if (d == 1) {
        EXPECT_EQ(Nearest_D1(x, All(points, 1), 0), expected);
      }
      // Every sample point lies within the radius of its nearest cell.
      EXPECT_EQ(pruned(x, points, d, 0), expected) << "d " << d << " point " << p;
      ++inside;
    }
    // Points on the lattice of the grid tie more often still.
    for (int p = 0; p < 2000; ++p) {
      std::vector<double> x(d);
      for (double &v : x) v = std::round(normal(engine) * 8) / 8;
      const int expected = Brute_Nearest(x.data(), points, d);
      EXPECT_EQ(Nearest(x.data(), All(points, d), 0), expected);
      const int c = expected;
      if (std::sqrt(support::Squared(x.data(), &points[std::size_t(c) * d], d)) <=
          radius[c]) {
        EXPECT_EQ(pruned(x.data(), points, d, 0), expected);
      }
    }
    EXPECT_GT(inside, 0);
  }
}

// The pruned search written the long way: the candidates are the cells
// whose bounds hold the point for every landmark; the nearest of them by
// full distances, the lowest index on ties; with none, the exhaustive
// search. Small radii leave many points outside them, where the candidates
// decide the result.
TEST(Search, PrunedAgreesWithTheLongWay) {
  std::mt19937_64 engine(19);
  std::normal_distribution<double> normal;
  for (int d : {2, 3, 4, 7}) {
    const int K = 80;
    std::vector<double> points(std::size_t(K) * d), radius(K);
    for (double &v : points) v = std::round(normal(engine) * 4) / 4;
    for (double &r : radius) r = std::fabs(normal(engine)) * 0.6;
    Pruned pruned(points, radius, d);
    for (int p = 0; p < 4000; ++p) {
      std::vector<double> x(d);
      for (double &v : x) v = std::round(normal(engine) * 16) / 8;
      std::vector<double> dist(d, 0.0);
      for (int j = 0; j < d; ++j)
        for (int k = 0; k < d; ++k) {
          const double e = x[k] - (k == j ? 30.0 : 0.0);
          dist[j] += e * e;
        }
      double best = 1.7976931348623157e308;
      int expected = -1;
      for (int i = 0; i < K; ++i) {
        bool candidate = true;
        for (int j = 0; j < d; ++j)
          candidate = candidate && pruned.down[j * K + i] <= dist[j] &&
                      dist[j] <= pruned.up[j * K + i];
        const double s = support::Squared(x.data(), &points[std::size_t(i) * d], d);
        if (candidate && s < best) {
          best = s;
          expected = i;
        }
      }
      if (expected < 0) expected = Brute_Nearest(x.data(), points, d);
      ASSERT_EQ(pruned(x.data(), points, d, 0), expected) << "d " << d << " point " << p;
    }
  }
}

TEST(Search, FallbackFindsFarTailPoints) {
  const auto line = support::Quantizer_1D(5, 200);
  const auto points = support::Product_Grid(line, 2);
  const auto radius = support::Radii(points, 2, support::Normal_Sample(20000, 2, 3));
  Pruned pruned(points, radius, 2);
  for (const auto &x : std::vector<std::vector<double>>{
           {40, -40}, {-12, 0.1}, {0, 25}, {1e6, 3}, {-300, -300}}) {
    const int expected = Brute_Nearest(x.data(), points, 2);
    ASSERT_GE(expected, 0);
    EXPECT_EQ(pruned(x.data(), points, 2, 0), expected) << x[0] << "," << x[1];
  }
}

TEST(Search, RadiusLargerThanTheLandmarkDistance) {
  // Cell 1 reaches past landmark 0 (30, 0): a point inside its radius and
  // close to the landmark is still found there, not in cell 0, which also
  // holds it within its radius but is farther.
  const std::vector<double> points{30, 10, 25, 0};
  const std::vector<double> radius{10.5, 40};
  Pruned pruned(points, radius, 2);
  const double x[2] = {29.5, 0.5};
  EXPECT_EQ(pruned(x, points, 2, 0), 1);
}

TEST(Search, LandmarkBounds) {
  const std::vector<double> points{0, 0, 3, 4};
  const std::vector<double> radius{1, 2};
  Pruned p(points, radius, 2);
  // Landmark 0 at (30, 0), landmark 1 at (0, 30); entry j*K + i.
  const double d10 = std::sqrt(27.0 * 27 + 16), d11 = std::sqrt(9.0 + 26 * 26);
  EXPECT_EQ(p.up, (std::vector<double>{31 * 31, (d10 + 2) * (d10 + 2), 31 * 31,
                                       (d11 + 2) * (d11 + 2)}));
  EXPECT_EQ(p.down, (std::vector<double>{29 * 29, (d10 - 2) * (d10 - 2), 29 * 29,
                                         (d11 - 2) * (d11 - 2)}));
}

// ---------------------------------------------------------------------------
// Grids
// ---------------------------------------------------------------------------

class Grid : public ::testing::Test {
 protected:
  void SetUp() override {
    Cholesky_Allocation(error_, d_);
    Init_BS(error_, d_, vol_, corr_, 0.05, div_);
    ASSERT_STREQ(error_, "");
  }
  void TearDown() override {
    End_BS();
    Cholesky_Liberation();
  }
  static constexpr int d_ = 2, K_ = 3, L_ = 4;
  const double vol_[2] = {0.2, 0.3}, corr_[4] = {1, 0.5, 0.5, 1}, div_[2] = {0.1, 0};
  const double spot_[2] = {100, 90};
  char error_[VUDEVIVA_LENGTH_MAX] = "";

  static std::size_t At(int i, int t) { return (std::size_t(i) * L_ + t) * d_; }
  std::vector<double> Prices(double t, const double *w) {
    std::vector<double> s(d_);
    BlackScholes_Transformation(t, s.data(), w, d_, spot_);
    return s;
  }
};

TEST_F(Grid, RandomGridFollowsBrownianPaths) {
  const double h = 0.25, sqrt_h = 0.5;
  std::vector<double> Q(K_ * L_ * d_, -1), BSQ(Q.size(), -1);
  InitGenerator(error_, "MRGK3");
  Random_Grid(Q.data(), BSQ.data(), d_, K_, L_, h, spot_, sqrt_h);
  InitGenerator(error_, "MRGK3");
  std::vector<double> expected(Q.size(), 0.0);
  for (int t = 1; t < L_; ++t)
    for (int i = 0; i < K_; ++i)
      for (int k = 0; k < d_; ++k)
        expected[At(i, t) + k] = expected[At(i, t - 1) + k] + sqrt_h * Gauss();
  EXPECT_EQ(Q, expected);
  for (int i = 0; i < K_; ++i) {
    EXPECT_EQ(BSQ[At(i, 0)], -1);  // date 0 is not written
    for (int t = 1; t < L_; ++t) {
      const auto s = Prices(t * h, &Q[At(i, t)]);
      EXPECT_EQ(std::vector<double>(&BSQ[At(i, t)], &BSQ[At(i, t)] + d_), s);
    }
  }
}

TEST_F(Grid, ScaledGrid) {
  const double h = 0.3;
  const std::vector<double> tess{1, -1, 0.5, 2, 0, 0};
  std::vector<double> Q(K_ * L_ * d_, -1), BSQ(Q.size(), -1);
  Scale_Grid(Q.data(), BSQ.data(), tess.data(), K_, L_, d_, h, spot_);
  for (int i = 0; i < K_; ++i) {
    EXPECT_EQ(Q[At(i, 0)], -1);
    EXPECT_EQ(BSQ[At(i, 0)], -1);
    for (int t = 1; t < L_; ++t) {
      for (int k = 0; k < d_; ++k) EXPECT_EQ(Q[At(i, t) + k], std::sqrt(t * h) * tess[i * d_ + k]);
      const auto s = Prices(t * h, &Q[At(i, t)]);
      EXPECT_EQ(std::vector<double>(&BSQ[At(i, t)], &BSQ[At(i, t)] + d_), s);
    }
  }
}

}  // namespace
