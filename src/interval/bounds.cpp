#include "interval/bounds.hpp"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/message.hpp"
#include "base/threads.hpp"
#include "payoff/payoff.hpp"
#include "interval/stream.hpp"

namespace vudeviva::interval {

namespace {

// Lower-bound paths summed together, in path order, by one thread.
constexpr std::size_t Chunk = 1024;

// Shares [0, n) out among the threads, or runs it on this one alone.
template <class Body>
void For_Items(const Problem &P, std::size_t n, std::size_t grain, const Body &body) {
  if (P.In_Order)
    body(std::size_t(0), n);
  else
    Parallel_For(n, grain, body);
}

// Scratch doubles of one thread's work, freed with it.
struct Scratch {
  double *data;
  explicit Scratch(std::size_t n) : data(static_cast<double *>(std::malloc(n * sizeof(double)))) {}
  ~Scratch() { std::free(data); }
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
};

// The discounted payoff of a path at the date it stops, leaving date k at
// w0 with the increments z (d per date, dates k+1 ... L-1) taken with the
// sign s; w and x: d doubles of scratch.
double Follow(const Problem &P, const frame::Policy &Policy, int k, const double *w0,
              const double *z, double s, double *w, double *x) {
  const int d = P.d;
  for (int j = 0; j < d; ++j) w[j] = w0[j];
  for (int m = k + 1; m < P.L; ++m, z += d) {
    for (int j = 0; j < d; ++j) w[j] += s * z[j];
    Prices(P, m, w, x);
    const double p = P.Option(x);
    if (Exercises(P, Policy, m, x, w, p)) return P.Disc[m] * p;
  }
  return 0.0;
}

// As Follow from today for a state the policy sees through another model:
// the state's own prices and payoff, and the Brownian value that model
// gives those prices, worked out only where the policy reads it.
double Follow_Seen(const State &S, const frame::Policy &Policy, const double *z, double *w,
                   double *x, double *seen) {
  const Problem &P = *S.Model;
  const int d = P.d;
  for (int j = 0; j < d; ++j) w[j] = 0.0;
  for (int m = 1; m < P.L; ++m, z += d) {
    for (int j = 0; j < d; ++j) w[j] += z[j];
    Prices(P, m, w, x);
    const double p = P.Option(x);
    if (!(p > 0)) continue;
    if (m == P.L - 1) return P.Disc[m] * p;
    Brownian_Of(*S.Seen, m, x, seen);
    if (p >= Policy.Continuation(m, x, seen, p)) return P.Disc[m] * p;
  }
  return 0.0;
}

// The increments of dates k+1 ... L-1 into z.
void Draw(const Problem &P, int k, Stream &stream, double *z) {
  const std::size_t n = Count(P.L - 1 - k) * Count(P.d);
  for (std::size_t i = 0; i < n; ++i) z[i] = P.Sqrt_h * stream.Gauss();
}

// The policy's value of going on from date k at w, discounted to date 0:
// the mean over Inner paths, in antithetic pairs (an odd last one alone).
// Scratch: (L + 2) * d doubles.
double Inner_Value(const Problem &P, const frame::Policy &Policy, int k, const double *w0,
                   int Inner, Stream &stream, double *scratch) {
  const int d = P.d;
  double *w = scratch, *x = scratch + d, *z = scratch + 2 * d;
  double sum = 0.0;
  for (int j = 0; j < Inner; j += 2) {
    Draw(P, k, stream, z);
    sum += Follow(P, Policy, k, w0, z, 1.0, w, x);
    if (j + 1 < Inner) sum += Follow(P, Policy, k, w0, z, -1.0, w, x);
  }
  return sum / Inner;
}

// A date where the policy goes on, in the money: its term of the maximum
// is Payoff - (value of going on) + Sum, at most Payoff + Sum.
struct Going_On {
  int k;
  double Payoff;  // discounted
  double Sum;     // of the martingale's corrections before it
  const double *w;
};

}  // namespace

Problem_Arrays::~Problem_Arrays() {
  Release(Sigma);
  Release(AuxBS);
  Release(Disc);
}

bool Make_Problem(char *Error, const BlackScholesParameters &Model, const OptionParameters &Option,
                  PayoffFunction Payoff, Problem &P, Problem_Arrays &A) {
  const int d = Model.BS_Dimension, L = Option.Number_Dates;
  if (d < 1 || L < 2 || Payoff == nullptr) {
    Append(Error, "#Error : No option to bound.");
    return false;
  }
  const std::size_t n = Count(d);
  if (!Reserve(Error, A.Sigma, n * n, "(Sigma,Make_Problem)") ||
      !Reserve(Error, A.AuxBS, n, "(AuxBS,Make_Problem)") ||
      !Reserve(Error, A.Disc, Count(L), "(Disc,Make_Problem)"))
    return false;
  // The factor and the drift as the model's set-up makes them.
  const double *v = Model.Volatility, *rho = Model.Correlation;
  for (std::size_t j = 0; j < n; ++j) {
    A.Sigma[j * n + j] = v[j] * v[j];
    for (std::size_t k = j + 1; k < n; ++k) A.Sigma[j * n + k] = v[j] * v[k] * rho[j * n + k];
  }
  if (Cholesky(A.Sigma.data, d)) {
    Append(Error, Dispersion_Error);
    return false;
  }
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t k = j + 1; k < n; ++k) A.Sigma[j * n + k] = 0.0;
    double s = 0.0;
    for (std::size_t k = 0; k <= j; ++k) s += A.Sigma[j * n + k] * A.Sigma[j * n + k];
    A.AuxBS[j] = (0.5 * s - Model.Rate) + Model.Dividend[j];
  }
  P.d = d;
  P.L = L;
  P.h = Option.Maturity / (L - 1);
  P.Sqrt_h = std::sqrt(P.h);
  for (int k = 0; k < L; ++k) A.Disc[std::size_t(k)] = Discount(static_cast<double>(k) * P.h, Model.Rate);
  P.Spot = Model.Spot;
  P.Sigma = A.Sigma.data;
  P.AuxBS = A.AuxBS.data;
  P.Disc = A.Disc.data;
  P.Option = Payoff;
  return true;
}

void Prices(const Problem &P, int k, const double *w, double *x) {
  const int d = P.d;
  const double t = static_cast<double>(k) * P.h;
  const double *row = P.Sigma;
  for (int j = 0; j < d; ++j, row += d) {
    double s = 0.0;
    for (int l = 0; l <= j; ++l) s += row[l] * w[l];
    x[j] = std::exp(s - t * P.AuxBS[j]) * P.Spot[j];
  }
}

void Brownian_Of(const Problem &P, int k, const double *x, double *w) {
  const int d = P.d;
  const double t = static_cast<double>(k) * P.h;
  const double *row = P.Sigma;
  for (int j = 0; j < d; ++j, row += d) {
    double s = std::log(x[j] / P.Spot[j]) + t * P.AuxBS[j];
    for (int l = 0; l < j; ++l) s -= row[l] * w[l];
    w[j] = s / row[j];
  }
}

bool Selected_Problem::Make(char *Error, const BlackScholesParameters &Model,
                            const OptionParameters &Option) {
  PayoffFunction payoff = nullptr;
  CheckParameterOP(Error, Option.Basket, Option.Strike, static_cast<double>(Model.BS_Dimension),
                   Option.PayOff != nullptr ? Option.PayOff : "", &payoff);
  if (Failed(Error) || !Make_Problem(Error, Model, Option, payoff, problem, arrays)) return false;
  if (PayoffFunction concurrent = Concurrent_Payoff(payoff); concurrent != nullptr)
    problem.Option = concurrent;
  else
    problem.In_Order = true;
  return true;
}

Selected_Problem::~Selected_Problem() { KillFormulae(); }

bool Pricing_Failed(const PricingResult &Result) {
  return Result.Number_Prices < 1 || std::strstr(Result.Message, "#Error") != nullptr;
}

bool Lower_Bound(const Problem &P, const frame::Policy &Policy, int Paths, std::uint64_t Seed,
                 Estimate &Lower) {
  const double today = P.Option(P.Spot);
  if (Exercises(P, Policy, 0, P.Spot, nullptr, today)) {
    Lower = {today, 0.0};
    return true;
  }
  const State state{&P, nullptr};
  return Follow_Lower_Paths(
      &state, 1, Policy, Paths, Seed, 1,
      [](const void *, const double *Values, double *Out) { Out[0] = Values[0]; }, nullptr,
      &Lower);
}

bool Follow_Lower_Paths(const State *States, int N, const frame::Policy &Policy, int Paths,
                        std::uint64_t Seed, int Count, Path_Statistics Statistics,
                        const void *Context, Estimate *Out) {
  const std::size_t n = vudeviva::Count(Paths), chunks = (n + Chunk - 1) / Chunk;
  const std::size_t m = vudeviva::Count(Count), states = vudeviva::Count(N);
  if (n == 0 || m == 0 || states == 0) return false;
  // Every state is of the same grid and option.
  const Problem &P = *States[0].Model;
  const std::size_t d = vudeviva::Count(P.d), L = vudeviva::Count(P.L);
  // The sums and the squares of chunk c at 2 m c ... 2 m c + 2 m - 1.
  Scratch sums(Product(2 * m, chunks));
  if (sums.data == nullptr) return false;
  std::atomic<bool> short_of_memory{false};
  For_Items(P, chunks, 1, [&](std::size_t begin, std::size_t end) {
    // w, x, the Brownian value the policy sees, the origin, the increments,
    // the path's values and statistics.
    Scratch scratch(4 * d + L * d + states + m);
    if (scratch.data == nullptr) {
      short_of_memory = true;
      return;
    }
    double *w = scratch.data, *x = w + d, *seen = x + d, *origin = seen + d, *z = origin + d;
    double *values = z + L * d, *numbers = values + states;
    for (std::size_t j = 0; j < d; ++j) origin[j] = 0.0;
    for (std::size_t c = begin; c < end; ++c) {
      double *sum = sums.data + 2 * m * c, *squares = sum + m;
      for (std::size_t a = 0; a < m; ++a) sum[a] = squares[a] = 0.0;
      for (std::size_t i = c * Chunk; i < n && i < (c + 1) * Chunk; ++i) {
        Stream stream(Seed, Purpose::Lower, i);
        Draw(P, 0, stream, z);
        for (std::size_t s = 0; s < states; ++s)
          values[s] = States[s].Seen == nullptr
                          ? Follow(*States[s].Model, Policy, 0, origin, z, 1.0, w, x)
                          : Follow_Seen(States[s], Policy, z, w, x, seen);
        Statistics(Context, values, numbers);
        for (std::size_t a = 0; a < m; ++a) {
          sum[a] += numbers[a];
          squares[a] += numbers[a] * numbers[a];
        }
      }
    }
  });
  if (short_of_memory) return false;
  const double count = static_cast<double>(n);
  for (std::size_t a = 0; a < m; ++a) {
    double sum = 0.0, squares = 0.0;
    for (std::size_t c = 0; c < chunks; ++c) {
      sum += sums.data[2 * m * c + a];
      squares += sums.data[2 * m * c + m + a];
    }
    const double mean = sum / count;
    const double variance = n > 1 ? (squares - count * mean * mean) / (count - 1) : 0.0;
    Out[a] = {mean, std::sqrt(variance > 0 ? variance / count : 0.0)};
  }
  return true;
}

bool Duality_Gap(const Problem &P, const frame::Policy &Policy, double Lower, int Outer, int Inner,
                 std::uint64_t Seed, Gap_Estimate &Gap) {
  const std::size_t n = Count(Outer), d = Count(P.d), L = Count(P.L);
  if (n == 0 || Inner < 1) return false;
  Scratch gaps(n);
  if (gaps.data == nullptr) return false;
  std::atomic<bool> short_of_memory{false};
  std::atomic<long long> estimates{0}, skipped{0};
  const double today = P.Option(P.Spot);
  const bool exercise_today = Exercises(P, Policy, 0, P.Spot, nullptr, today);
  For_Items(P, n, 1, [&](std::size_t begin, std::size_t end) {
    // The inner paths' room, the path's own w and x, the w of every date it
    // goes on at and those dates.
    const std::size_t inner_room = (L + 2) * d;
    Scratch scratch(inner_room + 2 * d + L * d);
    Going_On *going_on = static_cast<Going_On *>(std::malloc(L * sizeof(Going_On)));
    if (scratch.data == nullptr || going_on == nullptr) {
      std::free(going_on);
      short_of_memory = true;
      return;
    }
    double *inner = scratch.data, *w = inner + inner_room, *x = w + d, *kept = x + d;
    long long runs = 0, saved = 0;
    for (std::size_t i = begin; i < end; ++i) {
      Stream stream(Seed, Purpose::Outer, i), inner_stream(Seed, Purpose::Inner, i);
      for (std::size_t j = 0; j < d; ++j) w[j] = 0.0;
      // The terms are those of h_k - M_k less the value today, M the
      // martingale of the policy's values V: V_k - V_0 less the sum of
      // (value of going on - payoff) over the dates before k where the
      // policy exercises. At a date where it exercises V_k is the payoff.
      double sum = 0.0, largest;
      if (exercise_today) {
        largest = 0.0;
        sum = Inner_Value(P, Policy, 0, w, Inner, inner_stream, inner) - today;
        ++runs;
      } else {
        largest = today - Lower;
      }
      std::size_t dates = 0;
      for (int k = 1; k < P.L; ++k) {
        for (std::size_t j = 0; j < d; ++j) w[j] += P.Sqrt_h * stream.Gauss();
        Prices(P, k, w, x);
        const double p = P.Option(x);
        // Out of the money the policy goes on, and no policy that exercises
        // only in the money needs the date: its term is left out.
        if (!(p > 0) && k < P.L - 1) continue;
        if (k == P.L - 1 || Exercises(P, Policy, k, x, w, p)) {
          if (sum > largest) largest = sum;
          if (k == P.L - 1) break;
          sum += Inner_Value(P, Policy, k, w, Inner, inner_stream, inner) - P.Disc[k] * p;
          ++runs;
        } else {
          double *at = kept + dates * d;
          for (std::size_t j = 0; j < d; ++j) at[j] = w[j];
          going_on[dates++] = {k, P.Disc[k] * p, sum, at};
        }
      }
      // The dates where the policy goes on, the largest possible term
      // first: once a date's term cannot exceed the largest so far, no
      // later one can either.
      for (std::size_t a = 1; a < dates; ++a)
        for (std::size_t b = a; b > 0; --b) {
          const Going_On &u = going_on[b - 1], &v = going_on[b];
          if (v.Payoff + v.Sum > u.Payoff + u.Sum) {
            const Going_On t = going_on[b - 1];
            going_on[b - 1] = going_on[b];
            going_on[b] = t;
          } else {
            break;
          }
        }
      for (std::size_t a = 0; a < dates; ++a) {
        const Going_On &g = going_on[a];
        if (!(g.Payoff + g.Sum > largest)) {
          saved += static_cast<long long>(dates - a);
          break;
        }
        const double term = g.Payoff - Inner_Value(P, Policy, g.k, g.w, Inner, inner_stream, inner) + g.Sum;
        ++runs;
        if (term > largest) largest = term;
      }
      gaps.data[i] = largest;
    }
    std::free(going_on);
    estimates += runs;
    skipped += saved;
  });
  if (short_of_memory) return false;
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) sum += gaps.data[i];
  const double count = static_cast<double>(n), mean = sum / count;
  double squares = 0.0;
  for (std::size_t i = 0; i < n; ++i) squares += (gaps.data[i] - mean) * (gaps.data[i] - mean);
  Gap.Mean = mean;
  Gap.SE = n > 1 ? std::sqrt(squares / (count - 1) / count) : 0.0;
  Gap.Estimates = estimates;
  Gap.Skipped = skipped;
  return true;
}

}  // namespace vudeviva::interval
