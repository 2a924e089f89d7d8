// Run_Interval: the pricing, keeping its policy, then the two bounds.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/message.hpp"
#include "frame/policy.hpp"
#include "interval/bounds.hpp"
#include "vudeviva.h"

using namespace vudeviva;

namespace {

// Marks a bound that was not computed, since 0 could pass for a real one.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Replaces a seed of 0, so seeds 0 and 1 give the same paths.
constexpr std::uint64_t Default_Seed = 1;

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Overwrites the earlier message and cuts a text too long for the field.
void Say(PriceInterval &I, const char *Text) {
  std::snprintf(I.Message, sizeof I.Message, "%s", Text);
}

// The bounds of a kept policy into I; the reason in I.Message when none.
void Bound(const frame::Policy &Policy, const BlackScholesParameters &Model,
           const OptionParameters &Option, std::uint64_t Seed, PriceInterval &I) {
  // Must start empty: Make appends to it and tests it for failure.
  char error[VUDEVIVA_LENGTH_MAX] = "";
  // Owns the arrays and compiled formula that problem refers to, until this function returns.
  interval::Selected_Problem selected;
  if (!selected.Make(error, Model, Option)) {
    Say(I, error);
    return;
  }
  const interval::Problem &problem = selected.problem;

  const auto start = std::chrono::steady_clock::now();
  interval::Estimate lower;
  if (!interval::Lower_Bound(problem, Policy, I.Lower_Paths, Seed, lower)) {
    Say(I, "#Error : Memory allocation failure (Lower_Bound,Run_Interval)");
    return;
  }
  I.Lower_Seconds = Since(start);
  const auto middle = std::chrono::steady_clock::now();
  interval::Gap_Estimate gap;
  // Needs the lower mean, so it runs second. Sharing Seed is fine: the streams also differ by
  // purpose.
  if (!interval::Duality_Gap(problem, Policy, lower.Mean, I.Outer, I.Inner, Seed, gap)) {
    Say(I, "#Error : Memory allocation failure (Duality_Gap,Run_Interval)");
    return;
  }
  I.Upper_Seconds = Since(middle);
  I.Seconds = I.Lower_Seconds + I.Upper_Seconds;

  // Reached only when both bounds succeeded; a failure in either leaves all the bounds NaN.
  I.Lower = lower.Mean;
  I.Lower_SE = lower.SE;
  I.Upper = lower.Mean + gap.Mean;
  // Combined as independent errors: 0.03 and 0.04 give 0.05.
  I.Upper_SE = std::sqrt(lower.SE * lower.SE + gap.SE * gap.SE);
  I.CI95[0] = I.Lower - 1.96 * I.Lower_SE;
  I.CI95[1] = I.Upper + 1.96 * I.Upper_SE;
  I.Inner_Estimates = gap.Estimates;
  I.Inner_Skipped = gap.Skipped;
}

}  // namespace

extern "C" {

// The pricing result is returned unchanged even when the bounds fail; that failure shows only in
// Interval's Message and NaN bounds.
PricingResult Run_Interval(const PricingMethod *Method, const MethodParameters *Method_Parameters,
                           const BlackScholesParameters *Model, const OptionParameters *Option,
                           const IntervalSettings *Settings, PriceInterval *Interval,
                           ProgressSink Progress, void *Progress_Context) {
  PriceInterval I{};
  I.Lower = I.Lower_SE = I.Upper = I.Upper_SE = I.CI95[0] = I.CI95[1] = NaN;
  I.Lower_Seconds = I.Upper_Seconds = I.Seconds = 0.0;
  if (Settings != nullptr) {
    I.Lower_Paths = Settings->Lower_Paths;
    I.Outer = Settings->Outer;
    I.Inner = Settings->Inner;
  }
  // Has to come before the pricing, whose policy is collected right after it.
  frame::Start_Keeping();
  PricingResult result =
      Run_Repetitions(Method, Method_Parameters, Model, Option, Progress, Progress_Context);
  // Taken before the settings are checked, so the delete below covers every branch. May be null.
  frame::Policy *policy = frame::Take_Policy();

  // Tested first, so bad settings are reported even if the pricing failed too.
  if (Settings == nullptr || Settings->Lower_Paths < 1 || Settings->Outer < 1 ||
      Settings->Inner < 1)
    Say(I, "#Error : Interval paths (lower, outer, inner) must be >0.");
  else if (policy == nullptr || Model == nullptr || Option == nullptr)
    Say(I, Model == nullptr || Option == nullptr || interval::Pricing_Failed(result)
               ? "#Error : No exercise policy to bound: the pricing failed."
               : "#Error : No exercise policy to bound: the method keeps none for this request.");
  else
    Bound(*policy, *Model, *Option, Settings->Seed != 0 ? Settings->Seed : Default_Seed, I);
  delete policy;
  if (Interval != nullptr) *Interval = I;
  return result;
}

}  // extern "C"
