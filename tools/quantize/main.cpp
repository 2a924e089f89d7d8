// vudeviva-quantize: writes a tesselation file for the d-dimensional
// standard normal law with K points.
#include <CLI/CLI.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "quantize.hpp"

namespace q = vudeviva::quantize;

namespace {

// A size of 0 stands for not given: main fills in sample, refine_sample and radius_sample once K
// is known, and threads once the machine is asked. Since 0 is also a valid --refine-sample, main
// tells the cases apart by app.count and not by the value.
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

// Whole numbers in decimal digits from low to high: no sign, no exponent,
// so that -1 or 1e23 are refused rather than wrapped or rounded.
CLI::Validator Whole(std::uint64_t low, std::uint64_t high) {
  // CLI11 takes an empty returned string as acceptance and any other as the error message to
  // print.
  return CLI::Validator(
      [low, high](std::string &text) -> std::string {
        // The largest 64-bit number, 18446744073709551615, has 20 digits, so longer texts are
        // refused unread. A 20-digit text above it, such as 99999999999999999999, passes here and
        // is caught by errno below.
        bool digits = !text.empty() && text.size() <= 20;
        for (char c : text) digits = digits && c >= '0' && c <= '9';
        errno = 0;
        const unsigned long long v = digits ? std::strtoull(text.c_str(), nullptr, 10) : 0;
        if (digits && errno == 0 && v >= low && v <= high) return "";
        return "'" + text + "' is not a whole number from " + std::to_string(low) + " to " +
               std::to_string(high);
      },
      "INT in [" + std::to_string(low) + " - " + std::to_string(high) + "]");
}

// A finite number of at least 0 (NaN would never end an iteration).
CLI::Validator Finite_Non_Negative() {
  return CLI::Validator(
      [](std::string &text) -> std::string {
        // strtod also reads "inf" and "nan" and stops at the first character it cannot use. Hence
        // the test that the whole text was consumed ("1e-5x" is refused), the one on errno for
        // values out of range, and isfinite.
        char *end = nullptr;
        errno = 0;
        const double v = std::strtod(text.c_str(), &end);
        if (!text.empty() && *end == '\0' && errno == 0 && std::isfinite(v) && v >= 0) return "";
        return "'" + text + "' is not a finite number of at least 0";
      },
      "NUM >= 0");
}

// The file can be written: an existing one that is not a directory and is
// writable, or a new one in a writable directory. Checked before the
// computation, which the write would otherwise end by failing.
bool Writable(const std::string &path, std::string *error) {
  struct stat st;
  // The errno value that explains the refusal; 0 to the end means the path can be written.
  int cause = 0;
  // An empty path must be caught first: stat would report ENOENT, the search for a slash would
  // find none, and the current directory would be judged in its place.
  if (path.empty()) {
    cause = ENOENT;
  } else if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode))
      cause = EISDIR;
    else if (access(path.c_str(), W_OK) != 0)
      cause = errno;
  } else if (errno != ENOENT) {
    // The path cannot even be looked up, for instance because a directory on the way may not be
    // searched; it is not a new file.
    cause = errno;
  } else {
    // The directory of a new file: "a.txt" gives ".", "/a.txt" gives "/" and "out/a.txt" gives
    // "out". Creating an entry there needs both write and search permission on it.
    const std::size_t slash = path.find_last_of('/');
    const std::string directory =
        slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (stat(directory.c_str(), &st) != 0)
      cause = errno;
    else if (!S_ISDIR(st.st_mode))
      cause = ENOTDIR;
    else if (access(directory.c_str(), W_OK | X_OK) != 0)
      cause = errno;
  }
  if (cause == 0) return true;
  *error = "cannot write " + path + ": " + std::strerror(cause);
  return false;
}

// n values of d doubles, or an allocation failure when that overflows.
std::size_t Doubles(std::size_t n, int d) {
  // Dividing the limit instead of multiplying n keeps the test itself from overflowing; d must be
  // at least 1, which --dim ensures. The result counts doubles, not bytes. The exception ends in
  // main's out of memory message.
  if (n > std::numeric_limits<std::size_t>::max() / sizeof(double) / static_cast<std::size_t>(d))
    throw std::bad_alloc();
  return n * static_cast<std::size_t>(d);
}

}  // namespace

// Exits 0 on success, 1 when the work or the writing fails and 2 on unusable arguments. Results go
// to standard output and progress to standard error, so --quiet silences the second only.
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
      ->check(Whole(1, std::numeric_limits<std::uint64_t>::max()));
  app.add_option("--refine-sample", o.refine_sample,
                 "larger sample the best restart is refined on, d >= 2 "
                 "(default max(4e6, 10000 K); none when not above --sample, e.g. 0)")
      ->check(Whole(0, std::numeric_limits<std::uint64_t>::max()));
  app.add_option("--radius-sample", o.radius_sample,
                 "sample the radii are taken from (default max(1e7, 20000 K))")
      ->check(Whole(1, std::numeric_limits<std::uint64_t>::max()));
  app.add_option("--check-sample", o.check_sample,
                 "fresh sample for the distortion and the share outside the radii")
      ->check(Whole(1, std::numeric_limits<std::uint64_t>::max()));
  app.add_option("--restarts", o.restarts, "seedings of Lloyd's iteration, the best is kept")
      ->check(CLI::Range(1, 1000));
  app.add_option("--iterations", o.iterations, "most Lloyd iterations per restart")
      ->check(CLI::Range(1, 1000000));
  app.add_option("--tolerance", o.tolerance,
                 "Lloyd stops when the relative improvement of the distortion is below it")
      ->check(Finite_Non_Negative());
  app.add_option("--seed", o.seed, "seed of every sample")
      ->check(Whole(0, std::numeric_limits<std::uint64_t>::max()));
  app.add_option("--threads", o.threads, "worker threads (default min(8, cores))")
      ->check(CLI::Range(1, 1024));
  app.add_flag("--quiet,-q", o.quiet, "print only the summary");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    // exit() prints the help or the error and returns 0 for --help, which is no failure; other
    // codes become 2.
    int rc = app.exit(e);
    return rc == 0 ? 0 : 2;
  }

  // These defaults grow with K, so they can only be set after parsing. K = 1000 gives a training
  // sample of 4e6, a refinement sample of 1e7 and a radius sample of 2e7 points.
  const std::size_t K = static_cast<std::size_t>(o.points);
  if (!app.count("--sample")) o.sample = std::max<std::size_t>(1000000, 4000 * K);
  if (!app.count("--refine-sample"))
    o.refine_sample = std::max<std::size_t>(4000000, 10000 * K);
  if (!app.count("--radius-sample")) o.radius_sample = std::max<std::size_t>(10000000, 20000 * K);
  // hardware_concurrency() may return 0 when the count is unknown; the clamp then yields one
  // thread. An explicit --threads is at least 1, so 0 here means not given.
  if (o.threads == 0)
    o.threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  const int d = o.dim;
  // Only a --sample given by hand can be this small. Dimension 1 uses no training sample, so it is
  // not tested there.
  if (d > 1 && o.sample < K) {
    std::fprintf(stderr, "vudeviva-quantize: --sample must hold at least K points\n");
    return 2;
  }
  std::string error;
  if (!Writable(o.output, &error)) {
    std::fprintf(stderr, "vudeviva-quantize: %s\n", error.c_str());
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  auto log = [&](const char *fmt, auto... args) {
    if (!o.quiet) {
      std::fprintf(stderr, fmt, args...);
      std::fflush(stderr);
    }
  };
  // A run past its first seconds tells where it is: each stage, and its
  // iterations at most once a second.
  double shown = 0.0;
  // Appends the elapsed seconds as the last argument, so each format passed here must end with a
  // conversion for a double that the caller does not supply. The same holds for stage, but not for
  // log, whose callers pass the time themselves.
  auto progress = [&](const char *fmt, auto... args) {
    const double now = Seconds_Since(start);
    if (now < 2.0 || now - shown < 1.0) return;
    shown = now;
    log(fmt, args..., now);
  };
  // Ignores the one-second spacing, but resets it, so the next progress line comes at least a
  // second after the stage's.
  auto stage = [&](const char *fmt, auto... args) {
    const double now = Seconds_Since(start);
    if (now < 2.0) return;
    shown = now;
    log(fmt, args..., now);
  };

  std::vector<double> points;
  // Negative means that no exact distortion is known; only dimension 1 sets it.
  double exact = -1.0;
  try {
    if (d == 1) {
      q::Optimal_1D best =
          q::Optimal_Quantizer_1D(o.points, o.threads, [&](int step, double residual) {
            progress("Newton step %d: largest |x - E[X | cell]| %.3g (%.1f s)\n", step, residual);
          });
      points = best.points;
      exact = best.distortion;
      std::printf("optimal quantizer: distortion %.12e, largest |x - E[X | cell]| %.3g, "
                  "%d Newton steps\n",
                  best.distortion, best.residual, best.iterations);
    } else {
      std::vector<double> sample(Doubles(o.sample, d));
      q::Normal_Points(o.seed, q::kTrainStream, d, 0, o.sample, sample.data());
      log("training sample of %zu points (%.1f s)\n", o.sample, Seconds_Since(start));
      q::Lloyd_Options lo;
      lo.max_iterations = o.iterations;
      lo.tolerance = o.tolerance;
      lo.threads = o.threads;
      // Captured by reference in the callback below and updated before each run of Lloyd, so that
      // the messages name the current restart.
      int restart = 0;
      lo.progress = [&](int iteration, double distortion) {
        progress("restart %d, iteration %d: distortion %.10g (%.1f s)\n", restart + 1, iteration,
                 distortion);
      };
      // Seeding passes over its points once per centre, so it uses only part of a large sample:
      // 100000 points for K = 100, 500000 for K = 5000, never more than the sample holds.
      const std::size_t seeding = std::min(o.sample, std::max<std::size_t>(100000, 100 * K));
      int best_restart = -1;
      q::Lloyd_Result best;
      for (int r = 0; r < o.restarts; ++r) {
        restart = r;
        std::vector<double> init = q::Seed_Centres(
            sample, d, o.points, seeding, q::Stream_Seed(o.seed, q::kInitStream, r), o.threads);
        q::Lloyd_Result res = q::Lloyd(sample, d, std::move(init), lo);
        log("restart %d: distortion %.10g after %d iterations (%.1f s)\n", r + 1,
            res.distortion, res.iterations, Seconds_Since(start));
        // The first restart is always taken; after it the strict comparison keeps the earliest of
        // equal results.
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
        sample.assign(Doubles(o.refine_sample, d), 0.0);
        lo.progress = [&](int iteration, double distortion) {
          progress("refinement, iteration %d: distortion %.10g (%.1f s)\n", iteration,
                   distortion);
        };
        // Same seed, stream and start as before: each chunk's draws depend only on its index, so
        // the earlier points come out again, followed by new ones.
        q::Normal_Points(o.seed, q::kTrainStream, d, 0, o.refine_sample, sample.data());
        // The refinement starts from the best centres found so far, not from a new seeding.
        best = q::Lloyd(sample, d, std::move(best.centres), lo);
        std::printf("refined on %zu points: distortion %.10g after %d iterations\n",
                    o.refine_sample, best.distortion, best.iterations);
      }
      points = std::move(best.centres);
      // Must come before Radii, as radius i belongs to point i. Points of dimension 1 are not
      // sorted by norm: they are already increasing, which the line search of Centres relies on.
      q::Sort_Points(points, d);
    }
    stage("radii from %zu points (%.1f s)\n", o.radius_sample);
    const std::size_t chunks = q::Chunk_Count(o.radius_sample);
    q::Radius_Result radii =
        q::Radii(points, d, o.seed, o.radius_sample, o.threads, [&](int done, double) {
          progress("radii: %d of %zu chunks (%.1f s)\n", done, chunks);
        });
    const std::vector<double> &radius = radii.radius;
    double largest = *std::max_element(radius.begin(), radius.end());
    log("radii from %zu points (%.1f s)\n", o.radius_sample, Seconds_Since(start));
    // Draws from another stream than the radii, so that the share outside is measured on points
    // that did not set them.
    q::Check_Result check = q::Check(points, radius, d, o.seed, o.check_sample, o.threads);
    // Outside dimension 1 the distortion comes from the radius sample, not from training: centres
    // fitted to a sample give too low a value on that same sample.
    double distortion = exact >= 0.0 ? exact : radii.distortion;
    std::printf("radii: from %zu points, largest %.6g; distortion on them %.10g\n",
                o.radius_sample, largest, radii.distortion);
    std::printf("fresh sample of %zu points: distortion %.10g, outside the radii %zu (%.4f%%)\n",
                check.n, check.distortion, check.outside,
                100.0 * static_cast<double>(check.outside) / static_cast<double>(check.n));
    if (!q::Write_Tesselation(o.output, d, o.points, distortion, points, radius, &error)) {
      std::fprintf(stderr, "vudeviva-quantize: %s\n", error.c_str());
      return 1;
    }
    std::printf("wrote %s: d=%d K=%d distortion %.10g (%.1f s)\n", o.output.c_str(), d,
                o.points, distortion, Seconds_Since(start));
  } catch (const std::bad_alloc &) {  // a sample too large for the memory
    // Both allocation handlers must stand before the one for std::exception, from which the two
    // types derive.
    std::fprintf(stderr, "vudeviva-quantize: out of memory\n");
    return 1;
  } catch (const std::length_error &) {  // larger than a vector can be
    std::fprintf(stderr, "vudeviva-quantize: out of memory\n");
    return 1;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "vudeviva-quantize: %s\n", e.what());
    return 1;
  }
  return 0;
}
