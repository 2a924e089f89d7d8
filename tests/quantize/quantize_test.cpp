// vudeviva-quantize: the optimal quantizer of dimension 1, the nearest-centre
// kernel, Lloyd's fixed point and its independence of the thread count,
// the radii, and the file through a strict reader of the format.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quantize.hpp"

namespace q = vudeviva::quantize;

namespace {

double Phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }
double phi(double x) { return std::exp(-0.5 * x * x) / std::sqrt(2.0 * M_PI); }

// E[X | a < X < b] from the closed form, tails taken on their own side.
double Cell_Mean(double a, double b) {
  double mass = (a >= 0.0) ? Phi(-a) - Phi(-b) : Phi(b) - Phi(a);
  double fa = std::isinf(a) ? 0.0 : phi(a), fb = std::isinf(b) ? 0.0 : phi(b);
  return (fa - fb) / mass;
}

TEST(Quantize1D, KnownOptimaAndFixedPoint) {
  q::Optimal_1D one = q::Optimal_Quantizer_1D(1);
  ASSERT_EQ(one.points.size(), 1u);
  EXPECT_EQ(one.points[0], 0.0);
  EXPECT_NEAR(one.distortion, 1.0, 1e-15);

  q::Optimal_1D two = q::Optimal_Quantizer_1D(2);
  EXPECT_NEAR(two.points[1], std::sqrt(2.0 / M_PI), 1e-14);
  EXPECT_NEAR(two.points[0], -std::sqrt(2.0 / M_PI), 1e-14);
  EXPECT_NEAR(two.distortion, 1.0 - 2.0 / M_PI, 1e-14);

  for (int K : {3, 10, 100, 1000}) {
    SCOPED_TRACE(K);
    q::Optimal_1D o = q::Optimal_Quantizer_1D(K);
    const std::vector<double> &x = o.points;
    ASSERT_EQ(x.size(), static_cast<std::size_t>(K));
    double mass = 0.0;
    for (int i = 0; i < K; ++i) {
      double a = i == 0 ? -INFINITY : 0.5 * (x[i - 1] + x[i]);
      double b = i == K - 1 ? INFINITY : 0.5 * (x[i] + x[i + 1]);
      EXPECT_NEAR(x[i], Cell_Mean(a, b), 1e-12) << "point " << i;
      EXPECT_NEAR(x[i], -x[K - 1 - i], 1e-12) << "point " << i;
      if (i > 0) {
        EXPECT_LT(x[i - 1], x[i]);
      }
      mass += q::Moments_1D(x, i).mass;
    }
    EXPECT_NEAR(mass, 1.0, 1e-13);
    // A local minimum: moving any point raises the distortion.
    for (int i : {0, K / 2, K - 1}) {
      std::vector<double> y(x);
      y[i] += 1e-4;
      EXPECT_GT(q::Distortion_1D(y), o.distortion);
    }
  }
  // Optimal distortion of 100 points for the standard normal law.
  EXPECT_NEAR(q::Optimal_Quantizer_1D(100).distortion, 2.66712e-4, 1e-9);
}

TEST(QuantizeKernel, NearestAndSecondNearestAsAPlainSearch) {
  const int d = 3, K = 19;  // not a multiple of the vector width
  std::vector<double> centres(static_cast<std::size_t>(K) * d);
  q::Normal_Points(7, q::kInitStream, d, 0, K, centres.data());
  // Centre 11 repeats centre 4: the lower index wins the tie.
  for (int k = 0; k < d; ++k) centres[11 * d + k] = centres[4 * d + k];
  const std::size_t n = 1003;
  std::vector<double> x(n * d);
  q::Normal_Points(7, q::kCheckStream, d, 0, n, x.data());
  for (int k = 0; k < d; ++k) x[5 * d + k] = centres[4 * d + k];  // on the tied centre
  q::Centres C(centres, d);
  std::vector<int> label(n);
  std::vector<double> d2(n), second(n);
  C.Assign(x.data(), n, label.data(), d2.data(), second.data());
  for (std::size_t p = 0; p < n; ++p) {
    double best = 1.7976931348623157e308, next = best;
    int arg = 0;
    for (int c = 0; c < K; ++c) {
      double s = 0.0;
      for (int k = 0; k < d; ++k) {
        double t = x[p * d + k] - centres[c * d + k];
        s += t * t;
      }
      if (s < best) {
        next = best;
        best = s;
        arg = c;
      } else if (s < next) {
        next = s;
      }
    }
    ASSERT_EQ(label[p], arg) << "point " << p;
    ASSERT_EQ(d2[p], best) << "point " << p;
    ASSERT_EQ(second[p], next) << "point " << p;
    double single;
    ASSERT_EQ(C.Nearest(&x[p * d], &single), arg);
    ASSERT_EQ(single, best);
  }
  EXPECT_EQ(label[5], 4);
  EXPECT_EQ(second[5], 0.0);
}

// Dimension 1 on increasing points searches by bisection: the same centre
// and distance as the plain search, ties to the lower index.
TEST(QuantizeKernel, NearestOnALineAsAPlainSearch) {
  std::vector<double> centres = {-3.5, -1.0, -0.25, 0.0, 0.25, 1.0, 2.0, 1e-300 + 2.0, 7.0};
  centres[7] = std::nextafter(2.0, 3.0);
  const std::size_t n = 2000;
  std::vector<double> x(n);
  q::Normal_Points(3, q::kCheckStream, 1, 0, n, x.data());
  // The points themselves, the midpoints (ties), and points beyond both ends.
  const double extra[] = {-3.5, 7.0, -0.125, 0.125, -2.25, 4.5, -1e300, 1e300, 0.0, -0.625};
  x.insert(x.end(), std::begin(extra), std::end(extra));
  q::Centres C(centres, 1);
  std::vector<int> label(x.size());
  std::vector<double> d2(x.size());
  C.Assign(x.data(), x.size(), label.data(), d2.data());
  for (std::size_t p = 0; p < x.size(); ++p) {
    double best = 1.7976931348623157e308;
    int arg = 0;
    for (int c = 0; c < static_cast<int>(centres.size()); ++c) {
      const double t = x[p] - centres[c];
      if (t * t < best) {
        best = t * t;
        arg = c;
      }
    }
    ASSERT_EQ(label[p], arg) << "x = " << x[p];
    ASSERT_EQ(d2[p], best) << "x = " << x[p];
    double single;
    ASSERT_EQ(C.Nearest(&x[p], &single), arg);
    ASSERT_EQ(single, best);
  }
  EXPECT_EQ(label[n + 2], 2);  // -0.125: halfway between -0.25 and 0
  EXPECT_EQ(label[n + 3], 3);  // 0.125: halfway between 0 and 0.25
}

// The cell integrals on several threads: the same iterates, bit for bit,
// and one progress call per Newton step.
TEST(Quantize1D, TheSameQuantizerOnEveryThreadCount) {
  const int K = 300;  // several blocks of cells
  int calls = 0;
  double last = -1.0;
  q::Optimal_1D one = q::Optimal_Quantizer_1D(K);
  q::Optimal_1D three = q::Optimal_Quantizer_1D(K, 3, [&](int step, double residual) {
    EXPECT_EQ(step, ++calls);
    last = residual;
  });
  EXPECT_EQ(one.points, three.points);
  EXPECT_EQ(one.distortion, three.distortion);
  EXPECT_EQ(one.iterations, three.iterations);
  EXPECT_EQ(calls, three.iterations);
  EXPECT_EQ(last, three.residual);
}

TEST(QuantizeLloyd, FixedPointWhateverTheThreads) {
  const int d = 2, K = 7;
  const std::size_t n = 3 * q::kChunk + 1234;
  std::vector<double> sample(n * d);
  q::Normal_Points(3, q::kTrainStream, d, 0, n, sample.data());
  q::Lloyd_Options lo;
  lo.tolerance = 0.0;  // to the fixed point
  q::Lloyd_Result ref;
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    lo.threads = threads;
    std::vector<double> init = q::Seed_Centres(sample, d, K, n, 11, threads);
    q::Lloyd_Result r = q::Lloyd(sample, d, init, lo);
    if (threads == 1) {
      ref = r;
      continue;
    }
    ASSERT_EQ(r.iterations, ref.iterations);
    ASSERT_EQ(r.distortion, ref.distortion);
    ASSERT_EQ(std::memcmp(r.centres.data(), ref.centres.data(), r.centres.size() * sizeof(double)), 0);
  }
  EXPECT_LT(ref.iterations, lo.max_iterations);
  // Each centre is the mean of its cell; the distortion is the mean squared
  // distance to the nearest centre.
  q::Centres C(ref.centres, d);
  std::vector<double> sum(K * d, 0.0), count(K, 0.0);
  double D = 0.0;
  for (std::size_t p = 0; p < n; ++p) {
    double d2;
    int c = C.Nearest(&sample[p * d], &d2);
    D += d2;
    count[c] += 1.0;
    for (int k = 0; k < d; ++k) sum[c * d + k] += sample[p * d + k];
  }
  EXPECT_NEAR(D / n, ref.distortion, 1e-12);
  for (int c = 0; c < K; ++c)
    for (int k = 0; k < d; ++k)
      EXPECT_NEAR(ref.centres[c * d + k], sum[c * d + k] / count[c], 1e-12);
  // Seven cells of the plane: well below the distortion 2 of one point.
  EXPECT_LT(ref.distortion, 0.5);
}

TEST(QuantizeSample, ChunksDependOnlyOnTheirIndex) {
  const int d = 3;
  std::vector<double> whole(2 * q::kChunk * d), second(q::kChunk * d);
  q::Normal_Points(5, q::kRadiusStream, d, 0, 2 * q::kChunk, whole.data());
  q::Normal_Points(5, q::kRadiusStream, d, q::kChunk, q::kChunk, second.data());
  EXPECT_EQ(std::memcmp(whole.data() + q::kChunk * d, second.data(), second.size() * sizeof(double)), 0);
  double m = 0.0, v = 0.0;
  for (double x : whole) {
    m += x;
    v += x * x;
  }
  double N = static_cast<double>(whole.size());
  EXPECT_NEAR(m / N, 0.0, 5.0 / std::sqrt(N));
  EXPECT_NEAR(v / N, 1.0, 5.0 * std::sqrt(2.0 / N));
}

TEST(QuantizeRadii, LargestDistanceInTheCell) {
  // One point at the origin: the radius is the largest norm of the sample.
  const int d = 2;
  const std::size_t n = 100000;
  std::vector<double> x(n * d);
  q::Normal_Points(9, q::kRadiusStream, d, 0, n, x.data());
  double largest = 0.0, sum = 0.0;
  for (std::size_t p = 0; p < n; ++p) {
    double s = x[2 * p] * x[2 * p] + x[2 * p + 1] * x[2 * p + 1];
    largest = std::max(largest, std::sqrt(s));
    sum += s;
  }
  q::Radius_Result r = q::Radii({0.0, 0.0}, d, 9, n, 3);
  ASSERT_EQ(r.radius.size(), 1u);
  EXPECT_EQ(r.radius[0], largest);
  EXPECT_NEAR(r.distortion, sum / n, 1e-12);
  // A fresh sample rarely leaves the radius: about one point in n does.
  q::Check_Result c = q::Check({0.0, 0.0}, r.radius, d, 9, n, 3);
  EXPECT_LE(c.outside, 10u);
  EXPECT_NEAR(c.distortion, 2.0, 0.05);
}

// Reads a tesselation file as the format states: four words, then K records
// of d + 1 numbers; every token must be a whole finite number.
bool Read_Strict(const std::string &path, int d, int K, std::vector<std::string> *header,
                 std::vector<double> *values) {
  std::ifstream in(path);
  std::string token;
  for (int w = 0; w < 4; ++w) {
    if (!(in >> token) || token.size() > 199) return false;
    header->push_back(token);
  }
  for (long i = 0; i < static_cast<long>(K) * (d + 1); ++i) {
    if (!(in >> token)) return false;
    char *end = nullptr;
    double v = std::strtod(token.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v)) return false;
    values->push_back(v);
  }
  return !(in >> token);  // nothing after the last record
}

TEST(QuantizeFile, RoundTripsThroughAStrictReader) {
  const int d = 3, K = 5;
  std::vector<double> points(K * d), radius(K);
  q::Normal_Points(1, q::kCheckStream, d, 0, K, points.data());
  for (int i = 0; i < K; ++i) radius[i] = std::ldexp(1.0 + i / 3.0, -i) + 1e-17;
  points[0] = 0.1;
  points[1] = -1.0 / 3.0;
  points[2] = 5e-324;
  std::string path = ::testing::TempDir() + "quantize_roundtrip.tes";
  std::string error;
  ASSERT_TRUE(q::Write_Tesselation(path, d, K, 0.123456789012345678, points, radius, &error))
      << error;
  std::vector<std::string> header;
  std::vector<double> values;
  ASSERT_TRUE(Read_Strict(path, d, K, &header, &values));
  EXPECT_EQ(header[0], "vudeviva-quantize");
  EXPECT_EQ(header[1], "d=3");
  EXPECT_EQ(header[2], "K=5");
  EXPECT_EQ(header[3].rfind("distortion=", 0), 0u);
  for (int i = 0; i < K; ++i) {
    for (int k = 0; k < d; ++k) EXPECT_EQ(values[i * (d + 1) + k], points[i * d + k]);
    EXPECT_EQ(values[i * (d + 1) + d], radius[i]);
  }
  std::remove(path.c_str());

  EXPECT_FALSE(q::Write_Tesselation(::testing::TempDir() + "no/such/dir/x.tes", d, K, 0.0,
                                    points, radius, &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
}

}  // namespace

namespace {

// The shipped grids: every file follows the format, and the d = 1, K = 100
// grid is the optimal quantizer.
TEST(QuantizeShipped, GridsFollowTheFormat) {
  for (int d = 1; d <= 10; ++d) {
    for (int K : {100, 200, 500, 1000}) {
      if (K == 1000 && d > 5) continue;
      char name[32];
      std::snprintf(name, sizeof name, "d%dn%d.tes", d, K);
      SCOPED_TRACE(name);
      std::vector<std::string> header;
      std::vector<double> values;
      ASSERT_TRUE(Read_Strict(std::string(VV_TESSELATION_DIR) + name, d, K, &header, &values));
      EXPECT_EQ(header[1], "d=" + std::to_string(d));
      EXPECT_EQ(header[2], "K=" + std::to_string(K));
      for (int i = 0; i < K; ++i) EXPECT_GT(values[i * (d + 1) + d], 0.0) << "cell " << i;
      if (d == 1 && K == 100) {
        q::Optimal_1D o = q::Optimal_Quantizer_1D(K);
        std::vector<double> x(K);
        for (int i = 0; i < K; ++i) {
          x[i] = values[2 * i];
          EXPECT_NEAR(x[i], o.points[i], 1e-15);
        }
        EXPECT_NEAR(q::Distortion_1D(x), 2.667e-4, 2.667e-7);
      }
    }
  }
}

}  // namespace
