/*
 * Makes sensitivities in two ways and formats both. By repricings, Bumped_Requests lays out the
 * states in a fixed order and Compute_Greeks reads the results back by index, so that order is
 * shared by both, by Bumped_Count and by the messages of What. Under the policy,
 * Price_With_Policy_Greeks lets the library fill the figures within one pricing, and
 * Serialise_Greeks and Deserialise_Greeks carry them between processes. Figures start as NaN and
 * an error text marks a failure, so both ways end in the same Greeks for the JSON and text output.
 */
#include "greeks.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "bytes.hpp"
#include "pricing.hpp"
#include "report.hpp"

namespace vudeviva::cli {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

const std::vector<double> &Prices(const Priced &p) {
  return p.has_fprice ? p.fprice : p.bprice;
}

// Mean and standard error of the per-repetition values.
std::pair<double, double> Mean_Se(const std::vector<double> &values) {
  Statistics s = Summarise(values.data(), int(values.size()));
  return {s.mean, s.standard_error};
}

// With two assets, k = 4 becomes 3 after the base is taken off: odd, so down, and 3 / 2 + 1 gives
// asset 2. k = 5 becomes 4, passes the four spot rows and is the volatility up of asset 1, and k =
// 9 is the rate up. The sign can be read before the rows are subtracted because their number is
// even.
std::string What(std::size_t k, int d) {
  const std::size_t asset_rows = 2 * std::size_t(d);
  if (k == 0) return "the base pricing";
  --k;
  const char *sign = k % 2 == 0 ? "up" : "down";
  if (k < asset_rows) return "spot " + std::string(sign) + " of asset " + std::to_string(k / 2 + 1);
  k -= asset_rows;
  if (k < asset_rows)
    return "volatility " + std::string(sign) + " of asset " + std::to_string(k / 2 + 1);
  return "rate " + std::string(sign);
}

std::string Cell(double v, double se) {
  char text[80];
  // A value that is not finite prints as n/a, and one whose standard error is not finite prints
  // alone.
  if (!std::isfinite(v)) return "n/a";
  if (std::isfinite(se))
    std::snprintf(text, sizeof text, "%.6g (se %.2g)", v, se);
  else
    std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// Text that already fills the width still gets one space, so columns never run together.
std::string Pad(std::string s, std::size_t width) {
  return s.size() < width ? s + std::string(width - s.size(), ' ') : s + " ";
}

// The shell of the greeks under the policy: its bumps and paths, every
// figure NaN.
Greeks Policy_Shell(const Request &r) {
  Greeks g;
  g.field = "policy";
  g.policy = true;
  g.bump_spot = r.bump_spot;
  g.bump_vol = r.bump_vol;
  g.bump_rate = r.bump_rate;
  g.paths = r.greeks_paths;
  const std::size_t d = std::size_t(r.dimension());
  for (auto *v : {&g.delta, &g.delta_se, &g.gamma, &g.gamma_se, &g.vega, &g.vega_se})
    v->assign(d, NaN);
  g.rho = g.rho_se = g.value = g.value_se = NaN;
  return g;
}

}  // namespace

PricingResult Price_With_Policy_Greeks(const PricingMethod *method, const Request &request,
                                       const Records &records, ProgressSink progress,
                                       void *context, Greeks &greeks) {
  // The shell gives each vector one entry per asset before its data pointer is passed on. The
  // library writes through those pointers, so the vectors must not be resized until the call
  // returns.
  greeks = Policy_Shell(request);
  PolicyGreeks g{};
  g.Delta = greeks.delta.data();
  g.Delta_SE = greeks.delta_se.data();
  g.Gamma = greeks.gamma.data();
  g.Gamma_SE = greeks.gamma_se.data();
  g.Vega = greeks.vega.data();
  g.Vega_SE = greeks.vega_se.data();
  const GreeksSettings settings{request.bump_spot, request.bump_vol, request.bump_rate,
                                request.greeks_paths, 0};
  PricingResult result = Run_Policy_Greeks(method, &records.method, &records.model,
                                           &records.option, &settings, &g, progress, context);
  // Only the vectors are filled in place. The single figures lie in the local record and have to
  // be copied out.
  greeks.value = g.Value;
  greeks.value_se = g.Value_SE;
  greeks.rho = g.Rho;
  greeks.rho_se = g.Rho_SE;
  greeks.paths = g.Paths;
  greeks.seconds = g.Seconds;
  // strnlen stops at the end of the array, so a message that fills it without a terminator is
  // still read within bounds.
  greeks.error.assign(g.Message, strnlen(g.Message, sizeof g.Message));
  return result;
}

Greeks Policy_Greeks_Of(const Request &request, const Priced &priced) {
  if (priced.greeks) return *priced.greeks;
  Greeks g = Policy_Shell(request);
  // The figures stay NaN, and the pricing's own message is kept as the reason.
  g.error = "the pricing gave no greeks (" + priced.message + ")";
  return g;
}

// Fields are written without tags, so their order and widths here must match Deserialise_Greeks
// exactly. A field added to one has to be added to the other at the same place.
void Serialise_Greeks(const Greeks &g, std::string &out) {
  Put(out, std::uint8_t(g.policy));
  for (double v : {g.bump_spot, g.bump_vol, g.bump_rate, g.rho, g.rho_se, g.value, g.value_se,
                   g.seconds})
    Put(out, v);
  Put(out, std::int64_t(g.paths));
  for (const std::vector<double> *v :
       {&g.delta, &g.delta_se, &g.gamma, &g.gamma_se, &g.vega, &g.vega_se})
    Put_Doubles(out, *v);
  Put_Text(out, g.error);
}

// On false, g may be partly filled and `at` may have moved on, so neither should be used further.
bool Deserialise_Greeks(const std::string &in, std::size_t &at, Greeks &g) {
  std::uint8_t policy = 0;
  std::int64_t paths = 0;
  if (!Take(in, at, policy)) return false;
  for (double *v : {&g.bump_spot, &g.bump_vol, &g.bump_rate, &g.rho, &g.rho_se, &g.value,
                    &g.value_se, &g.seconds})
    if (!Take(in, at, *v)) return false;
  // Paths travel as 64 bits and are checked against the 32-bit range before they are narrowed to
  // int.
  if (!Take(in, at, paths) || paths < INT32_MIN || paths > INT32_MAX) return false;
  g.policy = policy != 0;
  g.paths = int(paths);
  // Only the greeks under the policy travel from a worker.
  g.field = "policy";
  for (std::vector<double> *v :
       {&g.delta, &g.delta_se, &g.gamma, &g.gamma_se, &g.vega, &g.vega_se})
    if (!Take_Doubles(in, at, *v)) return false;
  return Take_Text(in, at, g.error);
}

// The base, an up and a down for the spot and the volatility of each asset, and two for the rate:
// two assets make 1 + 8 + 2 = 11.
std::size_t Bumped_Count(int d) { return 1 + 4 * std::size_t(d) + 2; }

std::vector<Request> Bumped_Requests(const Request &base) {
  std::vector<Request> all;
  const int d = base.dimension();
  all.reserve(Bumped_Count(d));
  all.push_back(base);
  // The interval is the base pricing's alone.
  Request bumped = base;
  bumped.interval = false;
  for (int j = 0; j < d; ++j)
    for (double sign : {1.0, -1.0}) {
      Request r = bumped;
      // The spot bump is relative: 100 with a bump of 0.01 gives 101 and 99.
      r.spot[j] = base.spot[j] * (1 + sign * base.bump_spot);
      all.push_back(r);
    }
  for (int j = 0; j < d; ++j)
    for (double sign : {1.0, -1.0}) {
      Request r = bumped;
      // The volatility bump is absolute: 0.2 with a bump of 0.01 gives 0.21 and 0.19. The rate
      // below is shifted in the same way.
      r.volatility[j] = base.volatility[j] + sign * base.bump_vol;
      all.push_back(r);
    }
  for (double sign : {1.0, -1.0}) {
    Request r = bumped;
    r.rate = base.rate + sign * base.bump_rate;
    all.push_back(r);
  }
  return all;
}

Greeks Compute_Greeks(const Request &base, const PricingMethod *method,
                      const std::vector<Priced> &priced) {
  Greeks g;
  g.field = method->Has_FPrice ? "FPrice" : "BPrice";
  g.bump_spot = base.bump_spot;
  g.bump_vol = base.bump_vol;
  g.bump_rate = base.bump_rate;
  const int d = base.dimension();
  const std::size_t n = priced.empty() ? 0 : Prices(priced[0]).size();
  for (std::size_t k = 0; k < priced.size() && g.error.empty(); ++k) {
    const std::vector<double> &p = Prices(priced[k]);
    // Differences are taken repetition by repetition, so each pricing needs as many prices as the
    // base, at least one, and all finite. The loop ends at the first pricing that fails, and that
    // one is named in the error.
    bool finite = p.size() == n && n > 0;
    for (double v : p) finite = finite && std::isfinite(v);
    if (priced[k].message.find("#Error") != std::string::npos || !finite)
      g.error = What(k, d) + ": " +
                (finite ? priced[k].message : "no finite price (" + priced[k].message + ")");
  }
  if (priced.size() != Bumped_Count(d) && g.error.empty()) g.error = "missing repricings";

  const double h_rate = base.bump_rate, h_vol = base.bump_vol;
  // `up` is the index of the upward state and its downward partner follows directly. Prices of
  // 10.6 and 10.0 with h = 1 give (10.6 - 10.0) / 2 = 0.3 for that repetition.
  auto central = [&](std::size_t up, double h) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
      v[i] = (Prices(priced[up])[i] - Prices(priced[up + 1])[i]) / (2 * h);
    return Mean_Se(v);
  };
  g.delta.assign(d, NaN);
  g.delta_se.assign(d, NaN);
  g.gamma.assign(d, NaN);
  g.gamma_se.assign(d, NaN);
  g.vega.assign(d, NaN);
  g.vega_se.assign(d, NaN);
  g.rho = g.rho_se = NaN;
  // Leaves only after the vectors are filled with NaN, so a failed result still has one entry per
  // asset. Past this point every index used below is known to exist.
  if (!g.error.empty()) return g;
  for (int j = 0; j < d; ++j) {
    const std::size_t up = 1 + 2 * std::size_t(j);
    const double h = base.spot[j] * base.bump_spot;
    std::tie(g.delta[j], g.delta_se[j]) = central(up, h);
    std::vector<double> second(n);
    // The second difference needs the base price too: 10.6, 10.2 and 10.0 with h = 1 give 10.6 -
    // 20.4 + 10.0 = 0.2.
    for (std::size_t i = 0; i < n; ++i)
      second[i] = (Prices(priced[up])[i] - 2 * Prices(priced[0])[i] + Prices(priced[up + 1])[i]) /
                  (h * h);
    std::tie(g.gamma[j], g.gamma_se[j]) = Mean_Se(second);
    // The volatility rows start after the base and the 2d spot rows. For the second of two assets
    // up is 3, so the index is 1 + 4 + 3 - 1 = 7, and the rate pair begins at 1 + 8 = 9.
    std::tie(g.vega[j], g.vega_se[j]) = central(1 + 2 * std::size_t(d) + up - 1, h_vol);
  }
  std::tie(g.rho, g.rho_se) = central(1 + 4 * std::size_t(d), h_rate);
  return g;
}

nlohmann::ordered_json Greeks_Json(const Greeks &g) {
  using Json = nlohmann::ordered_json;
  auto numbers = [](const std::vector<double> &v) {
    Json a = Json::array();
    for (double x : v) a.push_back(Json_Number(x));
    return a;
  };
  Json j = {{"price", g.field},
            {"policy", g.policy},
            {"delta", numbers(g.delta)},
            {"gamma", numbers(g.gamma)},
            {"vega", numbers(g.vega)},
            {"rho", Json_Number(g.rho)},
            {"delta_se", numbers(g.delta_se)},
            {"gamma_se", numbers(g.gamma_se)},
            {"vega_se", numbers(g.vega_se)},
            {"rho_se", Json_Number(g.rho_se)},
            {"bump_spot", Json_Number(g.bump_spot)},
            {"bump_vol", Json_Number(g.bump_vol)},
            {"bump_rate", Json_Number(g.bump_rate)},
            {"error", !g.error.empty()}};
  // These keys appear only for greeks under the policy, and "message" only on an error, so a
  // reader of the JSON must treat them as optional.
  if (g.policy) {
    j["paths"] = g.paths;
    j["value"] = Json_Number(g.value);
    j["value_se"] = Json_Number(g.value_se);
    j["seconds"] = Json_Number(g.seconds);
  }
  if (!g.error.empty()) j["message"] = g.error;
  return j;
}

std::string Greeks_Text(const Greeks &g) {
  char head[320];
  if (g.policy)
    std::snprintf(head, sizeof head,
                  "Greeks   under the policy, %d paths: value %s; bumps: spot %g relative, "
                  "volatility %g, rate %g; time %.3f s\n",
                  g.paths, Cell(g.value, g.value_se).c_str(), g.bump_spot, g.bump_vol,
                  g.bump_rate, g.seconds);
  else
    std::snprintf(head, sizeof head,
                  "Greeks   of %s; bumps: spot %g relative, volatility %g, rate %g\n", g.field,
                  g.bump_spot, g.bump_vol, g.bump_rate);
  std::string out = head;
  // After an error the table is left out, and the heading with the bumps is followed by the reason
  // alone.
  if (!g.error.empty()) return out + "Error    greeks: " + g.error + "\n";
  out += "         " + Pad("asset", 7) + Pad("delta", 26) + Pad("gamma", 26) + "vega\n";
  for (std::size_t j = 0; j < g.delta.size(); ++j)
    out += "         " + Pad(std::to_string(j + 1), 7) + Pad(Cell(g.delta[j], g.delta_se[j]), 26) +
           Pad(Cell(g.gamma[j], g.gamma_se[j]), 26) + Cell(g.vega[j], g.vega_se[j]) + "\n";
  out += "         rho    " + Cell(g.rho, g.rho_se) + "\n";
  return out;
}

}  // namespace vudeviva::cli
