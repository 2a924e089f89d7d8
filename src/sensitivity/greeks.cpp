// Run_Policy_Greeks: the pricing, keeping its policy, then the base state
// and every bumped state valued under that one policy on the same paths.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include "base/memory.hpp"
#include "base/message.hpp"
#include "frame/policy.hpp"
#include "interval/bounds.hpp"
#include "vudeviva.h"

using namespace vudeviva;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint64_t Default_Seed = 1;

void Say(PolicyGreeks &G, const char *Text) {
  std::snprintf(G.Message, sizeof G.Message, "%s", Text);
}

// The caller's array of d doubles, when there is one.
void Fill(double *a, std::size_t d, double v) {
  if (a != nullptr)
    for (std::size_t j = 0; j < d; ++j) a[j] = v;
}

// The states in their order: the base; for each asset its spot times 1 + b
// and times 1 - b; for each asset its volatility plus and minus b; the rate
// plus and minus b.
std::size_t Number_Of_States(std::size_t d) { return 1 + 4 * d + 2; }

// What a path's differences are taken over.
struct Steps {
  std::size_t d;
  const double *Spot_Step;  // d: each spot times its relative bump
  double Vol_Step, Rate_Step;
};

// A path's value in the base state, then for each asset its delta, its
// gamma and its vega, then its rho: 3 d + 2 numbers from its 4 d + 3 values.
void Differences(const void *Context, const double *v, double *out) {
  const Steps &s = *static_cast<const Steps *>(Context);
  const std::size_t d = s.d;
  out[0] = v[0];
  for (std::size_t j = 0; j < d; ++j) {
    const double up = v[1 + 2 * j], down = v[2 + 2 * j], h = s.Spot_Step[j];
    out[1 + j] = (up - down) / (2 * h);
    out[1 + d + j] = (up - 2 * v[0] + down) / (h * h);
    out[1 + 2 * d + j] = (v[1 + 2 * d + 2 * j] - v[2 + 2 * d + 2 * j]) / (2 * s.Vol_Step);
  }
  out[1 + 3 * d] = (v[1 + 4 * d] - v[2 + 4 * d]) / (2 * s.Rate_Step);
}

// The bumped states' models: their spots and volatilities, their records
// and their problems.
struct Bumped_Models {
  Array<double> Values;  // per state: d spots, then d volatilities
  BlackScholesParameters *Records = nullptr;
  interval::Problem *Problems = nullptr;
  interval::Problem_Arrays *Arrays = nullptr;
  ~Bumped_Models() {
    Release(Values);
    delete[] Records;
    delete[] Problems;
    delete[] Arrays;
  }
};

// The problems of every state into M, the base's first; false and the
// reason in Error when they cannot be had.
bool Make_States(char *Error, const interval::Problem &Base, const BlackScholesParameters &Model,
                 const OptionParameters &Option, const GreeksSettings &S, Bumped_Models &M) {
  const std::size_t d = Count(Model.BS_Dimension), n = Number_Of_States(d);
  M.Records = new (std::nothrow) BlackScholesParameters[n];
  M.Problems = new (std::nothrow) interval::Problem[n];
  M.Arrays = new (std::nothrow) interval::Problem_Arrays[n];
  if (M.Records == nullptr || M.Problems == nullptr || M.Arrays == nullptr) {
    Append(Error, Memory_Error);
    Append(Error, "(States,Run_Policy_Greeks)");
    return false;
  }
  if (!Reserve(Error, M.Values, Product(n, 2 * d), "(States,Run_Policy_Greeks)")) return false;
  M.Problems[0] = Base;
  for (std::size_t s = 1; s < n; ++s) {
    double *spot = M.Values.data + 2 * d * s, *vol = spot + d;
    BlackScholesParameters &r = M.Records[s];
    r = Model;
    for (std::size_t j = 0; j < d; ++j) {
      spot[j] = Model.Spot[j];
      vol[j] = Model.Volatility[j];
    }
    const std::size_t k = s - 1;
    const double sign = k % 2 == 0 ? 1.0 : -1.0;
    if (k < 2 * d)
      spot[k / 2] = Model.Spot[k / 2] * (1 + sign * S.Bump_Spot);
    else if (k < 4 * d)
      vol[(k - 2 * d) / 2] = Model.Volatility[(k - 2 * d) / 2] + sign * S.Bump_Vol;
    else
      r.Rate = Model.Rate + sign * S.Bump_Rate;
    r.Spot = spot;
    r.Volatility = vol;
    if (!interval::Make_Problem(Error, r, Option, Base.Option, M.Problems[s], M.Arrays[s]))
      return false;
    M.Problems[s].In_Order = Base.In_Order;
  }
  return true;
}

// The greeks of a kept policy into G; the reason in G.Message when none.
void Value(const frame::Policy &Policy, const BlackScholesParameters &Model,
           const OptionParameters &Option, const GreeksSettings &S, PolicyGreeks &G) {
  const auto start = std::chrono::steady_clock::now();
  char error[VUDEVIVA_LENGTH_MAX] = "";
  interval::Selected_Problem selected;
  Bumped_Models models;
  if (!selected.Make(error, Model, Option) ||
      !Make_States(error, selected.problem, Model, Option, S, models)) {
    Say(G, error);
    return;
  }
  const std::size_t d = Count(Model.BS_Dimension), n = Number_Of_States(d), m = 3 * d + 2;
  Array<double> work;
  // The spot steps, the states' values today, the numbers of the paths.
  if (!Reserve(error, work, d + n + m, "(Steps,Run_Policy_Greeks)")) {
    Say(G, error);
    return;
  }
  double *spot_step = work.data, *today = spot_step + d, *numbers = today + n;
  for (std::size_t j = 0; j < d; ++j) spot_step[j] = Model.Spot[j] * S.Bump_Spot;
  const Steps steps{d, spot_step, S.Bump_Vol, S.Bump_Rate};

  Array<interval::Estimate> estimates;
  if (!Reserve(error, estimates, m, "(Estimates,Run_Policy_Greeks)")) {
    Release(work);
    Say(G, error);
    return;
  }
  const interval::Problem &base = models.Problems[0];
  const double payoff = base.Option(base.Spot);
  bool valued = true;
  if (interval::Exercises(base, Policy, 0, base.Spot, nullptr, payoff)) {
    // Every state exercises today, at its own spots.
    for (std::size_t s = 0; s < n; ++s) today[s] = models.Problems[s].Option(models.Problems[s].Spot);
    Differences(&steps, today, numbers);
    for (std::size_t a = 0; a < m; ++a) estimates[a] = {numbers[a], 0.0};
  } else {
    Array<interval::State> states;
    valued = Reserve(error, states, n, "(States,Run_Policy_Greeks)");
    if (valued) {
      states[0] = {&base, nullptr};
      for (std::size_t s = 1; s < n; ++s) states[s] = {&models.Problems[s], &base};
      valued = interval::Follow_Lower_Paths(states.data, int(n), Policy, S.Paths,
                                            S.Seed != 0 ? S.Seed : Default_Seed, int(m),
                                            Differences, &steps, estimates.data);
      if (!valued) Say(G, "#Error : Memory allocation failure (Paths,Run_Policy_Greeks)");
    } else {
      Say(G, error);
    }
    Release(states);
  }
  if (valued) {
    G.Value = estimates[0].Mean;
    G.Value_SE = estimates[0].SE;
    for (std::size_t j = 0; j < d; ++j) {
      if (G.Delta != nullptr) G.Delta[j] = estimates[1 + j].Mean;
      if (G.Delta_SE != nullptr) G.Delta_SE[j] = estimates[1 + j].SE;
      if (G.Gamma != nullptr) G.Gamma[j] = estimates[1 + d + j].Mean;
      if (G.Gamma_SE != nullptr) G.Gamma_SE[j] = estimates[1 + d + j].SE;
      if (G.Vega != nullptr) G.Vega[j] = estimates[1 + 2 * d + j].Mean;
      if (G.Vega_SE != nullptr) G.Vega_SE[j] = estimates[1 + 2 * d + j].SE;
    }
    G.Rho = estimates[1 + 3 * d].Mean;
    G.Rho_SE = estimates[1 + 3 * d].SE;
  }
  Release(estimates);
  Release(work);
  G.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The settings' own fault, or null.
const char *Bad_Settings(const GreeksSettings *S) {
  if (S == nullptr || S->Paths < 1) return "#Error : Greeks paths must be >0.";
  for (double b : {S->Bump_Spot, S->Bump_Vol, S->Bump_Rate})
    if (!(std::isfinite(b) && b > 0)) return "#Error : Greeks bumps must be finite and >0.";
  if (!(S->Bump_Spot < 1)) return "#Error : Greeks spot bump must be <1 (spots bumped down >0).";
  return nullptr;
}

// A volatility bumped down to 0 or below: no model to value.
bool Vol_Bump_Too_Large(const GreeksSettings &S, const BlackScholesParameters &Model) {
  for (int j = 0; j < Model.BS_Dimension; ++j)
    if (!(Model.Volatility[j] - S.Bump_Vol > 0)) return true;
  return false;
}

}  // namespace

extern "C" {

PricingResult Run_Policy_Greeks(const PricingMethod *Method,
                                const MethodParameters *Method_Parameters,
                                const BlackScholesParameters *Model,
                                const OptionParameters *Option, const GreeksSettings *Settings,
                                PolicyGreeks *Greeks, ProgressSink Progress,
                                void *Progress_Context) {
  PolicyGreeks G{};
  if (Greeks != nullptr) {
    G.Delta = Greeks->Delta;
    G.Delta_SE = Greeks->Delta_SE;
    G.Gamma = Greeks->Gamma;
    G.Gamma_SE = Greeks->Gamma_SE;
    G.Vega = Greeks->Vega;
    G.Vega_SE = Greeks->Vega_SE;
  }
  G.Value = G.Value_SE = G.Rho = G.Rho_SE = NaN;
  G.Seconds = 0.0;
  if (Settings != nullptr) G.Paths = Settings->Paths;
  const std::size_t d =
      Model != nullptr && Model->BS_Dimension > 0 ? Count(Model->BS_Dimension) : 0;
  for (double *a : {G.Delta, G.Delta_SE, G.Gamma, G.Gamma_SE, G.Vega, G.Vega_SE}) Fill(a, d, NaN);

  frame::Start_Keeping();
  PricingResult result =
      Run_Repetitions(Method, Method_Parameters, Model, Option, Progress, Progress_Context);
  frame::Policy *policy = frame::Take_Policy();

  if (const char *fault = Bad_Settings(Settings); fault != nullptr)
    Say(G, fault);
  else if (policy == nullptr || Model == nullptr || Option == nullptr)
    Say(G, Model == nullptr || Option == nullptr || interval::Pricing_Failed(result)
               ? "#Error : No exercise policy for the greeks: the pricing failed."
               : "#Error : No exercise policy for the greeks: the method keeps none for this "
                 "request.");
  else if (Vol_Bump_Too_Large(*Settings, *Model))
    Say(G, "#Error : Greeks volatility bump must be below every volatility.");
  else
    Value(*policy, *Model, *Option, *Settings, G);
  delete policy;
  if (Greeks != nullptr) *Greeks = G;
  return result;
}

}  // extern "C"
