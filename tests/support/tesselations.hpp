// Tesselation files the tests write for themselves, and small quantizers of
// the normal law to put in them.
#ifndef VUDEVIVA_TESTS_SUPPORT_TESSELATIONS_HPP
#define VUDEVIVA_TESTS_SUPPORT_TESSELATIONS_HPP

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace support {

// The grids shipped in data/tesselations: d = 1 to 10 with 100, 200 and 500
// cells, and 1000 cells up to d = 5.
struct Grid_Name {
  int d, K;
};
inline std::vector<Grid_Name> Shipped_Grids() {
  std::vector<Grid_Name> grids;
  for (int d = 1; d <= 10; ++d)
    for (int K : {100, 200, 500, 1000})
      if (K < 1000 || d <= 5) grids.push_back({d, K});
  return grids;
}

// A directory of its own for each test process (the tests run in parallel),
// removed with everything in it.
class Temp_Dir {
 public:
  Temp_Dir() {
    path_ = std::filesystem::temp_directory_path() /
            ("vudeviva-mesh-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::create_directories(path_);
  }
  ~Temp_Dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Temp_Dir(const Temp_Dir &) = delete;
  Temp_Dir &operator=(const Temp_Dir &) = delete;
  // The directory as a prefix, with its separator.
  std::string Prefix() const { return path_.string() + "/"; }

 private:
  std::filesystem::path path_;
  static inline int counter_ = 0;
};

inline void Write_Text(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// K records of d coordinates and a radius, one per line, after four words.
inline std::string Tesselation_Text(const std::vector<double> &points,
                                    const std::vector<double> &radius, int d,
                                    const std::string &header = "vudeviva test grid file") {
  std::string s = header + "\n";
  char number[40];
  for (std::size_t i = 0; i < radius.size(); ++i) {
    for (int k = 0; k < d; ++k) {
      std::snprintf(number, sizeof number, "%.17g ", points[i * d + k]);
      s += number;
    }
    std::snprintf(number, sizeof number, "%.17g\n", radius[i]);
    s += number;
  }
  return s;
}

inline double Phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }
inline double phi(double x) { return std::exp(-0.5 * x * x) / std::sqrt(2.0 * M_PI); }

// Lloyd's iteration with the exact cell integrals of the normal law: close
// to the optimal quantizer of K points, increasing.
inline std::vector<double> Quantizer_1D(int K, int iterations = 3000) {
  std::vector<double> x(K);
  for (int i = 0; i < K; ++i) x[i] = 3.0 * (2.0 * (i + 0.5) / K - 1.0);
  for (int n = 0; n < iterations; ++n) {
    std::vector<double> y(K);
    for (int i = 0; i < K; ++i) {
      const double a = i == 0 ? -INFINITY : 0.5 * (x[i - 1] + x[i]);
      const double b = i == K - 1 ? INFINITY : 0.5 * (x[i] + x[i + 1]);
      const double mass = Phi(b) - Phi(a);
      y[i] = mass > 0 ? ((std::isinf(a) ? 0 : phi(a)) - (std::isinf(b) ? 0 : phi(b))) / mass
                      : x[i];
    }
    x.swap(y);
  }
  return x;
}

// The points of the product of a one-dimensional quantizer with itself, d
// times (m^d points).
inline std::vector<double> Product_Grid(const std::vector<double> &x, int d) {
  std::size_t K = 1;
  for (int k = 0; k < d; ++k) K *= x.size();
  std::vector<double> points(K * d);
  for (std::size_t i = 0; i < K; ++i) {
    std::size_t r = i;
    for (int k = d - 1; k >= 0; --k) {
      points[i * d + k] = x[r % x.size()];
      r /= x.size();
    }
  }
  return points;
}

inline std::vector<double> Normal_Sample(std::size_t n, int d, unsigned seed) {
  std::mt19937_64 engine(seed);
  std::normal_distribution<double> normal;
  std::vector<double> s(n * d);
  for (double &v : s) v = normal(engine);
  return s;
}

inline double Squared(const double *a, const double *b, int d) {
  double s = 0;
  for (int k = 0; k < d; ++k) s += (a[k] - b[k]) * (a[k] - b[k]);
  return s;
}

// The nearest point by full squared distances, the lowest index on ties;
// -1 when none is below the largest double.
inline int Brute_Nearest(const double *x, const std::vector<double> &points, int d) {
  const int K = static_cast<int>(points.size() / d);
  double best = 1.7976931348623157e308;
  int result = -1;
  for (int i = 0; i < K; ++i) {
    double s = 0.0;
    for (int k = 0; k < d; ++k) {
      const double e = x[k] - points[std::size_t(i) * d + k];
      s += e * e;
    }
    if (s < best) {
      best = s;
      result = i;
    }
  }
  return result;
}

// Radius of each cell: the largest distance from its point to the sample
// points nearest to it.
inline std::vector<double> Radii(const std::vector<double> &points, int d,
                                 const std::vector<double> &sample) {
  std::vector<double> r(points.size() / d, 0.0);
  for (std::size_t p = 0; p < sample.size() / d; ++p) {
    const double *x = &sample[p * d];
    const int c = Brute_Nearest(x, points, d);
    r[c] = std::max(r[c], std::sqrt(Squared(x, &points[std::size_t(c) * d], d)));
  }
  return r;
}

// A quantizer file for d and K = m^d in `directory`: the product of a
// one-dimensional quantizer, radii from a sample. Named as the default file
// of d and K unless `name` is given.
struct Grid_File {
  std::vector<double> points, radius;
};
inline Grid_File Write_Grid(const std::string &directory, int d, int m,
                            const char *name = nullptr) {
  Grid_File g;
  g.points = Product_Grid(Quantizer_1D(m, 1000), d);
  g.radius = Radii(g.points, d, Normal_Sample(20000, d, 5));
  const int K = static_cast<int>(g.radius.size());
  const std::string file =
      name != nullptr ? name : "d" + std::to_string(d) + "n" + std::to_string(K) + ".tes";
  Write_Text(directory + file, Tesselation_Text(g.points, g.radius, d));
  return g;
}

}  // namespace support

#endif
