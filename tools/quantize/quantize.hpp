// vudeviva-quantize: optimal quantizers of the d-dimensional standard normal
// law, written as tesselation files (four header words, then K records of d
// coordinates and a radius).
//
// Every random sample is cut into chunks of kChunk points, each drawn from its
// own generator seeded from (seed, stream, chunk), and every sum over a sample
// is made chunk by chunk and then in chunk order: the results depend on the
// seed and the sizes only, never on the number of threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vudeviva::quantize {

constexpr std::size_t kChunk = 65536;

// Independent sample streams of one run.
enum Stream : std::uint64_t {
  kTrainStream = 1,   // the sample Lloyd's iteration runs on
  kInitStream = 2,    // seeding choices, one generator per restart
  kRadiusStream = 3,  // the sample the radii are taken from
  kCheckStream = 4,   // the fresh sample of the report
};

// xoshiro256** with a Marsaglia polar normal transform.
class Rng {
 public:
  explicit Rng(std::uint64_t seed);
  std::uint64_t Next();
  double Uniform();  // [0, 1)
  double Normal();

 private:
  std::uint64_t s_[4];
  double spare_ = 0.0;
  bool has_spare_ = false;
};

std::uint64_t Stream_Seed(std::uint64_t seed, std::uint64_t stream, std::uint64_t index);

// Points [first, first + count) of a normal sample of dimension d, as whole
// chunks: first must be a multiple of kChunk.
void Normal_Points(std::uint64_t seed, std::uint64_t stream, int d, std::size_t first,
                   std::size_t count, double *out);

std::size_t Chunk_Count(std::size_t n);

// Runs f(chunk, thread) for chunk = 0 … chunks-1 on up to `threads` threads;
// thread is 0 … threads-1.
template <class F>
void For_Chunks(std::size_t chunks, int threads, F &&f) {
  std::atomic<std::size_t> next{0};
  auto work = [&](int thread) {
    for (;;) {
      std::size_t c = next.fetch_add(1);
      if (c >= chunks) return;
      f(c, thread);
    }
  };
  int extra = threads > 1 ? threads - 1 : 0;
  if (static_cast<std::size_t>(extra) + 1 > chunks)
    extra = chunks > 0 ? static_cast<int>(chunks) - 1 : 0;
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(extra));
  for (int t = 1; t <= extra; ++t) pool.emplace_back(work, t);
  work(0);
  for (std::thread &t : pool) t.join();
}

// Centres in the layout of the nearest-centre kernel: coordinate k of centre
// c at k * padded + c, the padding far away so that it never wins.
class Centres {
 public:
  Centres(const std::vector<double> &points, int d);
  int Nearest(const double *x, double *distance2) const;
  // Nearest centres of m points stored one after the other; with `second`,
  // also the squared distances to the second nearest centres.
  void Assign(const double *x, std::size_t m, int *label, double *distance2,
              double *second = nullptr) const;
  int K() const { return k_; }
  int D() const { return d_; }

 private:
  int d_, k_, padded_;
  std::vector<double> soa_;
  // Dimension 1 with increasing points: the nearest by bisection, the same
  // centre and distance as the full search in a logarithmic time.
  std::vector<double> line_;
  int Nearest_On_Line(double x, double *distance2) const;
};

// Called after each iteration with its number and the figure it drives
// down (the largest |x - E[X | cell]| in dimension 1, the distortion in
// Lloyd's iteration).
using Progress = std::function<void(int iteration, double figure)>;

// Dimension 1: the optimal quantizer by Newton's method on the exact cell
// integrals of the normal law, computed in extended precision.
struct Cell_Moments {
  double mass;     // P(cell)
  double first;    // E[(X - x) ; cell]
  double second;   // E[(X - x)^2 ; cell]
};
// Moments of the cell of point i of the increasing points x (K of them).
Cell_Moments Moments_1D(const std::vector<double> &x, int i);
double Distortion_1D(const std::vector<double> &x);

struct Optimal_1D {
  std::vector<double> points;
  double distortion = 0.0;
  double residual = 0.0;  // max |x_i - E[X | cell i]|
  int iterations = 0;
};
// The cell integrals of an iterate are computed on `threads` threads, the
// same numbers whatever their count.
Optimal_1D Optimal_Quantizer_1D(int K, int threads = 1, const Progress &progress = {});

// Dimension 2 and more: Lloyd's iteration on a stored sample.
struct Lloyd_Options {
  int max_iterations = 1000;
  double tolerance = 1e-5;  // stop when the relative improvement is below it
  int threads = 1;
  Progress progress;
};
struct Lloyd_Result {
  std::vector<double> centres;
  double distortion = 0.0;  // of `centres` on the sample
  int iterations = 0;
};
// k-means++ seeding from the first `n` points of the sample.
std::vector<double> Seed_Centres(const std::vector<double> &sample, int d, int K,
                                 std::size_t n, std::uint64_t seed, int threads);
Lloyd_Result Lloyd(const std::vector<double> &sample, int d, std::vector<double> centres,
                   const Lloyd_Options &options);

// Points by increasing norm (ties by coordinates), so every run writes one
// order.
void Sort_Points(std::vector<double> &points, int d);

// Radius of each cell: the largest distance from its point to the n points
// of the radius stream that fall in it; and the mean squared distance of
// those points to their nearest point.
struct Radius_Result {
  std::vector<double> radius;
  double distortion = 0.0;
};
// progress, if any, is called (on one thread at a time) with the number of
// chunks done.
Radius_Result Radii(const std::vector<double> &points, int d, std::uint64_t seed,
                    std::size_t n, int threads, const Progress &progress = {});

struct Check_Result {
  double distortion = 0.0;   // mean squared distance to the nearest point
  std::size_t outside = 0;   // points farther from their point than its radius
  std::size_t n = 0;
};
Check_Result Check(const std::vector<double> &points, const std::vector<double> &radius,
                   int d, std::uint64_t seed, std::size_t n, int threads);

// The tesselation file: four header words, then one record per line.
bool Write_Tesselation(const std::string &path, int d, int K, double distortion,
                       const std::vector<double> &points, const std::vector<double> &radius,
                       std::string *error);

}  // namespace vudeviva::quantize
