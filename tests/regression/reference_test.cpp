// The regression methods against references written the long way: the full
// normal-equation matrix with both triangles, every regressor vector stored,
// every entry divided, sums in the order the algorithms state. Only the
// building blocks (paths, payoff, basis, factorisation) come from the
// library, so any saving the methods make (one triangle of M, the fitted
// value without storing the vector) must leave the results bit-identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/references.hpp"
#include "support/request.hpp"
#include "vudeviva.h"

namespace {

using support::Request;

// The paths, payoff and basis of a request, drawn as the methods draw them.
class Sweep {
 public:
  Sweep(const Request &q, const std::string &basis)
      : q_(q), N_(q.paths), d_(q.d), D_(q.basis_dim),
        h_(q.maturity / (q.dates - 1)), disc_(std::exp(-q.rate * h_)),
        B_(std::size_t(N_) * d_), S_(B_.size()), Z_(B_.size()) {
    CheckParameterOP(error_, q.basket.data(), q.strike.data(), double(d_), q.payoff.c_str(),
                     &option_);
    Name_To_Basis(error_, basis.c_str(), &basis_, D_);
    Cholesky_Allocation(error_, std::max(d_, D_));
    Init_BS(error_, d_, q.vol.data(), q.corr.data(), q.rate, q.dividend.data());
  }
  ~Sweep() {
    End_BS();
    Cholesky_Liberation();
    KillFormulae();
  }
  bool Ready() const { return error_[0] == '\0'; }

  void Start(bool antithetic) {
    if (antithetic)
      Init_Brownian_Bridge_A(B_.data(), N_, d_, q_.maturity);
    else
      Init_Brownian_Bridge(B_.data(), N_, d_, q_.maturity);
    Backward_Path(S_.data(), B_.data(), q_.spot.data(), q_.maturity, N_, d_);
  }
  void Step(int k, bool antithetic) {
    const double t = k * h_;
    if (antithetic)
      Compute_Brownian_Bridge_A(B_.data(), t, h_, d_, N_);
    else
      Compute_Brownian_Bridge(B_.data(), t, h_, d_, N_);
    Backward_Path(S_.data(), B_.data(), q_.spot.data(), t, N_, d_);
  }
  void Normalise(int k) {
    Compute_Inv_Sqrt_BS_Dispersion(k * h_, d_, q_.spot.data(), q_.rate, q_.dividend.data());
    NormalisedPaths(S_.data(), Z_.data(), N_, d_);
  }

  // The payoff at maturity, discounted one date when positive.
  std::vector<double> Maturity_Cash_Flows() const {
    std::vector<double> FP(N_);
    for (int i = 0; i < N_; ++i) {
      FP[i] = Payoff(Prices(i));
      if (FP[i] > 0) FP[i] = FP[i] * disc_;
    }
    return FP;
  }
  // The mean of the values, floored by the payoff at the spot prices.
  double Floored_Mean(const std::vector<double> &values) const {
    double sum = 0.0;
    for (int i = 0; i < N_; ++i) sum += values[i];
    return Max(Payoff(q_.spot.data()), sum / N_);
  }

  const double *Prices(int i) const { return &S_[std::size_t(i) * d_]; }
  const double *Normalised(int i) const { return &Z_[std::size_t(i) * d_]; }
  const double *Brownian(int i) const { return &B_[std::size_t(i) * d_]; }
  double Payoff(const double *x) const { return option_(x); }
  double Basis(const double *x, int l) const { return basis_(x, l); }

  // v_l = Basis(x, l); or v_0 = p and v_l = Basis(x, l-1) once the payoff
  // is a regressor.
  std::vector<double> Regressors(const double *x, double p, int k) const {
    std::vector<double> v(D_);
    if (k < q_.regressor_start) {
      for (int l = 0; l < D_; ++l) v[l] = Basis(x, l);
    } else {
      v[0] = p;
      for (int l = 1; l < D_; ++l) v[l] = Basis(x, l - 1);
    }
    return v;
  }

  // Solves the normal equations (M full, both triangles) or warns.
  std::vector<double> Solve(std::vector<double> M, const std::vector<double> &R, int k,
                            std::string &message) const {
    std::vector<double> c(D_, 0.0);
    if (Cholesky(M.data(), D_) == 0) {
      Resolution(R.data(), c.data(), M.data(), D_);
    } else {
      message += Cholesky_Warning + std::to_string(k);
    }
    return c;
  }

  int N() const { return N_; }
  int D() const { return D_; }
  int L() const { return q_.dates; }
  double h() const { return h_; }
  double Disc() const { return disc_; }

 private:
  const Request &q_;
  int N_, d_, D_;
  double h_, disc_;
  std::vector<double> B_, S_, Z_;
  char error_[VUDEVIVA_LENGTH_MAX] = "";
  PayoffFunction option_ = nullptr;
  BasisFunction basis_ = nullptr;
};

struct Outcome {
  double b = 0, f = 0;
  std::string message;
};

double Dot(const std::vector<double> &v, const std::vector<double> &c) {
  double s = 0.0;
  for (std::size_t l = 0; l < v.size(); ++l) s += v[l] * c[l];
  return s;
}

// LoScB, or LoScBN when `normalised`; `strict` false exercises on a tie too,
// to show that a request's ties matter.
Outcome Least_Squares(const Request &q, bool normalised, bool strict = true) {
  Sweep s(q, q.basis);
  Outcome out;
  if (!s.Ready()) return {0, 0, "set-up failed"};
  const int N = s.N(), D = s.D();
  s.Start(q.antithetic != 0);
  std::vector<double> FP = s.Maturity_Cash_Flows();
  for (int k = s.L() - 2; k >= 1; --k) {
    s.Step(k, q.antithetic != 0);
    if (normalised) s.Normalise(k);
    auto point = [&](int i) { return normalised ? s.Normalised(i) : s.Prices(i); };
    std::vector<double> M(std::size_t(D) * D, 0.0), R(D, 0.0);
    long count = 0;
    for (int i = 0; i < N; ++i) {
      const double p = s.Payoff(s.Prices(i));
      if (!(p > 0)) continue;
      ++count;
      const auto v = s.Regressors(point(i), p, k);
      for (int l = 0; l < D; ++l)
        for (int m = 0; m < D; ++m) M[l * D + m] += v[l] * v[m];
      for (int l = 0; l < D; ++l) R[l] += FP[i] * v[l];
    }
    std::vector<double> c(D, 0.0);
    if (count == 0) {
      out.message += ZeroInTheMonney_Warning + std::to_string(k);
    } else {
      if (count < N / 3) {
        char text[200];
        std::snprintf(text, sizeof text, "%s%d (%ld out of %ld)", FewInTheMonney_Warning, k,
                      count, long(N));
        out.message += text;
      }
      for (double &x : M) x /= count;
      for (double &x : R) x /= count;
      c = s.Solve(M, R, k, out.message);
    }
    for (int i = 0; i < N; ++i) {
      const double p = s.Payoff(s.Prices(i));
      if (p > 0) {
        const double continuation = Dot(s.Regressors(point(i), p, k), c);
        if (strict ? p > continuation : p >= continuation) FP[i] = p;
      }
      FP[i] = s.Disc() * FP[i];
    }
  }
  out.f = s.Floored_Mean(FP);
  if (out.message.empty()) out.message = "#All right.";
  return out;
}

Outcome Hermite(const Request &q) {
  Sweep s(q, "HerD" + std::to_string(q.d));
  Outcome out;
  if (!s.Ready()) return {0, 0, "set-up failed"};
  const int N = s.N(), D = s.D();
  std::vector<double> x(q.d);
  s.Start(q.antithetic != 0);
  std::vector<double> FP = s.Maturity_Cash_Flows();
  for (int k = s.L() - 2; k >= 1; --k) {
    s.Step(k, q.antithetic != 0);
    const double t = k * s.h(), scale = 1.0 / std::sqrt(t + t);
    auto scaled = [&](int i) {
      for (int j = 0; j < q.d; ++j) x[j] = scale * s.Brownian(i)[j];
      return x.data();
    };
    std::vector<double> c(D, 0.0);
    for (int i = 0; i < N; ++i) {
      const double *z = scaled(i);
      for (int l = 0; l < D; ++l) c[l] += s.Basis(z, l) * FP[i];
    }
    for (int l = 0; l < D; ++l) c[l] /= N;
    for (int i = 0; i < N; ++i) {
      const double p = s.Payoff(s.Prices(i));
      if (p > 0) {
        const double *z = scaled(i);
        double continuation = 0.0;
        for (int l = 0; l < D; ++l) continuation += s.Basis(z, l) * c[l];
        if (p > continuation) FP[i] = p;
      }
      FP[i] = s.Disc() * FP[i];
    }
  }
  out.f = s.Floored_Mean(FP);
  out.message = "#All right.";
  return out;
}

Outcome Tsitsiklis_Van_Roy(const Request &q) {
  Sweep s(q, q.basis);
  Outcome out;
  if (!s.Ready()) return {0, 0, "set-up failed"};
  const int N = s.N(), D = s.D();
  std::vector<double> FP(N), V(N);
  s.Start(false);
  for (int i = 0; i < N; ++i) V[i] = FP[i] = s.Disc() * s.Payoff(s.Prices(i));
  for (int k = s.L() - 2; k >= 1; --k) {
    s.Step(k, false);
    std::vector<double> M(std::size_t(D) * D, 0.0), R(D, 0.0);
    for (int i = 0; i < N; ++i) {
      // The payoff is evaluated only where it is a regressor: a formula's
      // values can depend on the evaluations before.
      const double p = k < q.regressor_start ? 0.0 : s.Payoff(s.Prices(i));
      const auto v = s.Regressors(s.Prices(i), p, k);
      for (int l = 0; l < D; ++l)
        for (int m = 0; m < D; ++m) M[l * D + m] += v[l] * v[m];
      for (int l = 0; l < D; ++l) R[l] += V[i] * v[l];
    }
    const auto c = s.Solve(M, R, k, out.message);
    for (int i = 0; i < N; ++i) {
      const double p = s.Payoff(s.Prices(i)), x = s.Disc() * p;
      const auto v = s.Regressors(s.Prices(i), p, k);
      double continuation = 0.0;
      for (int l = 0; l < D; ++l) continuation += c[l] * v[l];
      V[i] = Max(x, s.Disc() * continuation);
      FP[i] = V[i] == x ? x : s.Disc() * FP[i];
    }
  }
  out.b = s.Floored_Mean(V);
  out.f = s.Floored_Mean(FP);
  if (out.message.empty()) out.message = "#All right.";
  return out;
}

// Requests that reach every branch: the payoff as a regressor from a middle
// date on, dates with few or no paths in the money, negative payoffs, a
// singular system, several assets, antithetic draws.
struct Case {
  const char *what;
  void (*set)(Request &);
};
const Case Cases[] = {
    {"put, payoff regressor from date 4",
     [](Request &q) {
       // A put is affine in the price where it is in the money: next to 1
       // and x it would make the system singular.
       q.dates = 9;
       q.basis_dim = 2;
       q.regressor_start = 4;
     }},
    {"put far out of the money: few paths", [](Request &q) { q.strike = {27}; }},
    {"put out of the money at every date",
     [](Request &q) {
       q.strike = {1};
       q.dates = 4;
     }},
    {"a payoff that is negative on some paths",
     [](Request &q) {
       q.payoff = "s1-36";
       q.dates = 5;
     }},
    {"constant payoff next to the constant: singular",
     [](Request &q) {
       q.payoff = "0*s1+1";
       q.basis_dim = 2;
       q.regressor_start = 0;
       q.dates = 4;
     }},
    {"call on the max of two assets, antithetic",
     [](Request &q) {
       q.Assets(2, 100, 0.1, 0.2, 0.3);
       q.vol = {0.2, 0.35};
       q.strike = {100, 100};
       q.payoff = "CallMax";
       q.basis = "CanD2";
       q.basis_dim = 6;
       q.regressor_start = 5;
       q.antithetic = 1;
     }},
    {"a formula whose divisor is sometimes 0: each value depends on those before",
     [](Request &q) {
       q.payoff = "max(36-s1;0)/trc(s1/31)";
       q.regressor_start = 5;
     }},
    {"put on the min of three, Hermite basis",
     [](Request &q) {
       q.Assets(3, 40, 0.02, 0.25, -0.2);
       q.payoff = "PutMin";
       q.basis = "HerD3";
       q.basis_dim = 7;
       q.regressor_start = 1;
     }},
};

Request Base() {
  Request q;
  q.paths = 1500;
  return q;
}

TEST(Reference, LoScBAndLoScBNAreBitIdentical) {
  bool warned = false;
  for (const Case &c : Cases) {
    for (bool normalised : {false, true}) {
      Request q = Base();
      c.set(q);
      char error[VUDEVIVA_LENGTH_MAX] = "";
      InitGenerator(error, q.generator.c_str());
      const Outcome expected = Least_Squares(q, normalised);
      InitGenerator(error, q.generator.c_str());
      const double price = normalised ? support::LoScBN_Price(q) : support::LoScB_Price(q);
      EXPECT_EQ(price, expected.f) << c.what << (normalised ? " (LoScBN)" : "");
      EXPECT_EQ(q.error, expected.message) << c.what << (normalised ? " (LoScBN)" : "");
      warned = warned || expected.message != "#All right.";
    }
  }
  EXPECT_TRUE(warned);
}

TEST(Reference, LoScBHIsBitIdentical) {
  for (const Case &c : Cases) {
    Request q = Base();
    c.set(q);
    q.basis_dim = std::min(q.basis_dim + 2, 6);
    char error[VUDEVIVA_LENGTH_MAX] = "";
    InitGenerator(error, q.generator.c_str());
    const Outcome expected = Hermite(q);
    InitGenerator(error, q.generator.c_str());
    EXPECT_EQ(support::LoScBH_Price(q), expected.f) << c.what;
    EXPECT_EQ(q.error, expected.message) << c.what;
  }
}

TEST(Reference, TsRoBIsBitIdentical) {
  for (const Case &c : Cases) {
    Request q = Base();
    c.set(q);
    char error[VUDEVIVA_LENGTH_MAX] = "";
    InitGenerator(error, q.generator.c_str());
    const Outcome expected = Tsitsiklis_Van_Roy(q);
    InitGenerator(error, q.generator.c_str());
    const support::Prices p = support::TsRoB_Prices(q);
    EXPECT_EQ(p.b, expected.b) << c.what;
    EXPECT_EQ(p.f, expected.f) << c.what;
    EXPECT_EQ(q.error, expected.message) << c.what;
  }
}

TEST(Reference, LoScBPayoffEqualToTheContinuationValueDoesNotExercise) {
  // No discounting and the constant alone: the continuation value of date 1
  // is exactly the mean of small integers over the paths in the money. The
  // thresholds are chosen on the drawn prices until a tie decides the price.
  Request q;
  q.paths = 6;
  q.dates = 3;
  q.rate = 0;
  q.basis_dim = 1;
  const bool found = support::Search_Step_Payoffs(q, [&q](const auto &, double, double) {
    char error[VUDEVIVA_LENGTH_MAX] = "";
    InitGenerator(error, q.generator.c_str());
    const Outcome strict = Least_Squares(q, false, true);
    InitGenerator(error, q.generator.c_str());
    const Outcome loose = Least_Squares(q, false, false);
    if (strict.f == loose.f) return false;
    InitGenerator(error, q.generator.c_str());
    EXPECT_EQ(support::LoScB_Price(q), strict.f) << q.payoff;
    EXPECT_STREQ(q.error, "#All right.");
    return true;
  });
  EXPECT_TRUE(found) << "no generator gave six paths with a tie";
}

}  // namespace
