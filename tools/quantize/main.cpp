// vudeviva-quantize: writes a tesselation file for the d-dimensional
// standard normal law with K points.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "quantize.hpp"

namespace q = vudeviva::quantize;

namespace {

struct Options {
  int dim = 0, points = 0;
  std::size_t sample = 0, refine_sample = 0, radius_sample = 0, check_sample = 1000000;
  int restarts = 3, iterations = 1000, threads = 0;
  double tolerance = 1e-5;
  std::uint64_t seed = 1;
  std::string output;
  bool quiet = false;
};

double Seconds_Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  CLI::App app{"Writes a tesselation file: K points quantizing the d-dimensional standard "
               "normal law, each with the radius of its cell."};
  app.add_option("--dim,-d", o.dim, "dimension d")->required()->check(CLI::Range(1, 100));
  app.add_option("--points,-K", o.points, "number of points K")
      ->required()
      ->check(CLI::Range(1, 100000));
  app.add_option("--output,-o", o.output, "tesselation file to write")->required();
  app.add_option("--sample", o.sample,
                 "training sample of Lloyd's iteration, d >= 2 (default max(1e6, 4000 K))")
      ->check(CLI::PositiveNumber);
  app.add_option("--refine-sample", o.refine_sample,
                 "larger sample the best restart is refined on, d >= 2 "
                 "(default max(4e6, 10000 K); none when not above --sample, e.g. 0)");
  app.add_option("--radius-sample", o.radius_sample,
                 "sample the radii are taken from (default max(1e7, 20000 K))")
      ->check(CLI::PositiveNumber);
  app.add_option("--check-sample", o.check_sample,
                 "fresh sample for the distortion and the share outside the radii")
      ->check(CLI::PositiveNumber);
  app.add_option("--restarts", o.restarts, "seedings of Lloyd's iteration, the best is kept")
      ->check(CLI::Range(1, 1000));
  app.add_option("--iterations", o.iterations, "most Lloyd iterations per restart")
      ->check(CLI::Range(1, 1000000));
  app.add_option("--tolerance", o.tolerance,
                 "Lloyd stops when the relative improvement of the distortion is below it")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--seed", o.seed, "seed of every sample");
  app.add_option("--threads", o.threads, "worker threads (default min(8, cores))")
      ->check(CLI::Range(1, 1024));
  app.add_flag("--quiet,-q", o.quiet, "print only the summary");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    int rc = app.exit(e);
    return rc == 0 ? 0 : 2;
  }

  const std::size_t K = static_cast<std::size_t>(o.points);
  if (!app.count("--sample")) o.sample = std::max<std::size_t>(1000000, 4000 * K);
  if (!app.count("--refine-sample"))
    o.refine_sample = std::max<std::size_t>(4000000, 10000 * K);
  if (!app.count("--radius-sample")) o.radius_sample = std::max<std::size_t>(10000000, 20000 * K);
  if (o.threads == 0)
    o.threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  const int d = o.dim;
  if (d > 1 && o.sample < K) {
    std::fprintf(stderr, "vudeviva-quantize: --sample must hold at least K points\n");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  auto log = [&](const char *fmt, auto... args) {
    if (!o.quiet) {
      std::fprintf(stderr, fmt, args...);
      std::fflush(stderr);
    }
  };

  std::vector<double> points;
  double exact = -1.0;
  try {
    if (d == 1) {
      q::Optimal_1D best = q::Optimal_Quantizer_1D(o.points);
      points = best.points;
      exact = best.distortion;
      std::printf("optimal quantizer: distortion %.12e, largest |x - E[X | cell]| %.3g, "
                  "%d Newton steps\n",
                  best.distortion, best.residual, best.iterations);
    } else {
      std::vector<double> sample(o.sample * static_cast<std::size_t>(d));
      q::Normal_Points(o.seed, q::kTrainStream, d, 0, o.sample, sample.data());
      log("training sample of %zu points (%.1f s)\n", o.sample, Seconds_Since(start));
      q::Lloyd_Options lo;
      lo.max_iterations = o.iterations;
      lo.tolerance = o.tolerance;
      lo.threads = o.threads;
      const std::size_t seeding = std::min(o.sample, std::max<std::size_t>(100000, 100 * K));
      int best_restart = -1;
      q::Lloyd_Result best;
      for (int r = 0; r < o.restarts; ++r) {
        std::vector<double> init = q::Seed_Centres(
            sample, d, o.points, seeding, q::Stream_Seed(o.seed, q::kInitStream, r), o.threads);
        q::Lloyd_Result res = q::Lloyd(sample, d, std::move(init), lo);
        log("restart %d: distortion %.10g after %d iterations (%.1f s)\n", r + 1,
            res.distortion, res.iterations, Seconds_Since(start));
        if (best_restart < 0 || res.distortion < best.distortion) {
          best = std::move(res);
          best_restart = r;
        }
      }
      std::printf("Lloyd: best of %d restarts on %zu points: distortion %.10g (restart %d, "
                  "%d iterations)\n",
                  o.restarts, o.sample, best.distortion, best_restart + 1, best.iterations);
      if (o.refine_sample > o.sample) {
        // The training sample is the start of the larger one.
        sample.assign(o.refine_sample * static_cast<std::size_t>(d), 0.0);
        q::Normal_Points(o.seed, q::kTrainStream, d, 0, o.refine_sample, sample.data());
        best = q::Lloyd(sample, d, std::move(best.centres), lo);
        std::printf("refined on %zu points: distortion %.10g after %d iterations\n",
                    o.refine_sample, best.distortion, best.iterations);
      }
      points = std::move(best.centres);
      q::Sort_Points(points, d);
    }
    q::Radius_Result radii = q::Radii(points, d, o.seed, o.radius_sample, o.threads);
    const std::vector<double> &radius = radii.radius;
    double largest = *std::max_element(radius.begin(), radius.end());
    log("radii from %zu points (%.1f s)\n", o.radius_sample, Seconds_Since(start));
    q::Check_Result check = q::Check(points, radius, d, o.seed, o.check_sample, o.threads);
    double distortion = exact >= 0.0 ? exact : radii.distortion;
    std::printf("radii: from %zu points, largest %.6g; distortion on them %.10g\n",
                o.radius_sample, largest, radii.distortion);
    std::printf("fresh sample of %zu points: distortion %.10g, outside the radii %zu (%.4f%%)\n",
                check.n, check.distortion, check.outside,
                100.0 * static_cast<double>(check.outside) / static_cast<double>(check.n));
    std::string error;
    if (!q::Write_Tesselation(o.output, d, o.points, distortion, points, radius, &error)) {
      std::fprintf(stderr, "vudeviva-quantize: %s\n", error.c_str());
      return 1;
    }
    std::printf("wrote %s: d=%d K=%d distortion %.10g (%.1f s)\n", o.output.c_str(), d,
                o.points, distortion, Seconds_Since(start));
  } catch (const std::exception &e) {  // a sample too large for the memory
    std::fprintf(stderr, "vudeviva-quantize: %s\n", e.what());
    return 1;
  }
  return 0;
}
