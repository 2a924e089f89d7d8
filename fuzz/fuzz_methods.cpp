// Fuzzes the eight pricing methods through the repetition loop, the way a
// host calls them, with every parameter taken from the input: sensible
// values, edge values and nonsense (zero, negative and huge counts, NaN and
// infinite rates, spots and volatilities, unknown names, formulas that do
// not compile). The sizes stay small so that each input prices quickly.
// Besides the sanitizers, it checks that
//  - the message is a zero-terminated text inside its buffer,
//  - a message that reports an error comes with zero prices,
//  - a NaN or infinite value among the inputs a pricing reads is refused
//    with an "#Error",
//  - a pricing whose last repetition gives a price that is not finite says
//    so with the warning (and without "#All right."), and only then,
//  - a pricing of ordinary numbers without an error gives no NaN (values so
//    large or small that the prices overflow may: they are flagged above),
//  - the prices and the message are the same bits on 1 and on 3 threads
//    (but with "TAUS", whose every start takes a new stream).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "vudeviva.h"

#ifndef VUDEVIVA_DATA_DIR
#define VUDEVIVA_DATA_DIR "data"
#endif

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The next bytes of the input, 0 once it is spent.
struct Reader {
  const std::uint8_t *data;
  std::size_t size, at = 0;
  bool wild = false;  // a number beyond the first `ordinary` of its table was picked
  unsigned Byte() { return at < size ? data[at++] : 0u; }
  template <class T, std::size_t N>
  const T &Pick(const T (&table)[N]) {
    return table[Byte() % N];
  }
  template <class T>
  T Number(const T *table, std::size_t n, std::size_t ordinary) {
    const std::size_t i = Byte() % n;
    wild = wild || i >= ordinary;
    return table[i];
  }
};
#define NUMBER(in, table, ordinary) (in).Number(table, sizeof table / sizeof table[0], ordinary)

const char *const Methods[] = {"bama", "brgl", "loscb", "loscbn", "loscbh", "raq", "tsrob", "qopt"};
const int Dimensions[] = {1, 2, 3, 5, 2, 10, 11, 0, -1};
const int Paths[] = {16, 33, 64, 1, 2, 3, 7, 0, -5};
const int Repetitions[] = {1, 2, 3, 0, -1};
const int Dates[] = {3, 4, 6, 2, 1, 0, -1};
// Numbers: the ordinary ones first (their count follows each table), then
// the wild ones.
const double Maturities[] = {1, 3, 0.25, 0, -1, 50, 1e-9, NaN, Inf};
const double Rates[] = {0.05, 0, 0.3, -0.1, 2, NaN, Inf};
const double Spots[] = {100, 90, 110, 36, 0, -5, 1e-300, 1e300, NaN, Inf};
const double Dividends[] = {0.1, 0, 0.05, -0.5, NaN};
const double Volatilities[] = {0.2, 0.3, 0.05, 1, 0, 5, -0.2, NaN, Inf};
const double Correlations[] = {0, 0.3, -0.2, 0.9, 0.99, 1, -1, 1.5, NaN};
const double Strikes[] = {100, 40, 0, -10, 1e300, NaN};
const double Weights[] = {1, 0.5, 0, -1, NaN};
constexpr std::size_t Ordinary_Maturities = 5, Ordinary_Rates = 4, Ordinary_Spots = 6,
                      Ordinary_Dividends = 4, Ordinary_Volatilities = 7,
                      Ordinary_Correlations = 8, Ordinary_Strikes = 4, Ordinary_Weights = 4;
const char *const Payoffs[] = {
    "CallMax", "PutMin", "CallBasket", "PutBasket", "CallGeom", "PutGeom",
    "max(s1-100;0)", "max(s1-95;0)/trc(s1/95)", "max(100-s1*s2/100;0)", "s1/(s2-100)",
    "max(s11-1;0)", "", "callmax", "max(s1-;0)",
    // Payoffs that can overflow: ordinary prices give them infinities.
    "exp(s1)", "0^(s1-100)"};
constexpr std::size_t Ordinary_Payoffs = 14;
const char *const Generators[] = {"MRGK5", "MRGK3", "KNUTH", "LECUYER", "SHUFL",
                                  "TAUS",  "",      "mrgk5", "BOGUS"};
const char *const Bases[] = {"CanD1", "CanD2", "CanD3", "CanD5", "HerD2", "HerD5",
                             "CanD10", "HerD10", "CanD11", "", "Can", "Canonique"};
const int Basis_Dimensions[] = {3, 1, 6, 10, 12, 0, 20, 33, -1};
const int Regressor_Starts[] = {0, 1, 2, 100, -1};
const int Cells[] = {10, 5, 20, 100, 1, 2, 0, -3};
const int Batches[] = {2, 1, 4, 0, -1};
const int Mesh_Points[] = {5, 12, 2, 1, 0, -1};
const char *const Tesselation_Names[] = {"default", "", "missing", "../default", "default/.."};

// The same doubles bit for bit, any NaN matching any NaN: the sign and
// payload of a NaN depend on which operand the compiler put first, which
// is free to differ between the one-thread and the shared code.
bool Same_Bits(const std::vector<double> &a, const std::vector<double> &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::isnan(a[i]) ? !std::isnan(b[i]) : std::memcmp(&a[i], &b[i], sizeof a[i]) != 0)
      return false;
  return true;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Outcome {
  std::string message;
  std::vector<double> b, f;
  bool has_b = false, has_f = false;
};

Outcome Price(const PricingMethod *method, const MethodParameters &m,
              const BlackScholesParameters &model, const OptionParameters &option, int threads) {
  Set_Number_Threads(threads);
  PricingResult r = Run_Repetitions(method, &m, &model, &option, nullptr, nullptr);
  Check(r.Type_Name != nullptr && std::strcmp(r.Type_Name, method->Type_Name) == 0);
  Check(strnlen(r.Message, VUDEVIVA_LENGTH_MAX) < VUDEVIVA_LENGTH_MAX);
  Outcome o;
  o.message = r.Message;
  o.has_b = r.BPrice != nullptr;
  o.has_f = r.FPrice != nullptr;
  const int n = r.Number_Prices > 0 ? r.Number_Prices : 0;
  if (o.has_b) o.b.assign(r.BPrice, r.BPrice + n);
  if (o.has_f) o.f.assign(r.FPrice, r.FPrice + n);
  Free_PricingResult(&r);
  return o;
}

// The request in words, for the report of a failure.
std::string Describe(const MethodParameters &m, const BlackScholesParameters &model,
                     const OptionParameters &option) {
  std::string s;
  char line[256];
  const int n = model.BS_Dimension > 0 ? model.BS_Dimension : 1;
  std::snprintf(line, sizeof line,
                "reps %d paths %d generator \"%s\" cells %d batches %d mesh %d basis \"%s\" %d "
                "start %d antithetic %d tesselation \"%s\"\n",
                m.Number_Repetitions, m.Number_Paths, m.Generator_Name, m.Number_Cells,
                m.Number_Batches, m.Number_Mesh_Points, m.Basis_Name, m.Basis_Dimension,
                m.PayOff_Regressor_Start, m.Antithetic, m.Tesselation_Name);
  s += line;
  std::snprintf(line, sizeof line, "d %d rate %g payoff \"%s\" maturity %g dates %d\n",
                model.BS_Dimension, model.Rate, option.PayOff, option.Maturity,
                option.Number_Dates);
  s += line;
  for (int j = 0; j < n; ++j) {
    std::snprintf(line, sizeof line,
                  "asset %d: spot %g dividend %g vol %g basket %g strike %g corr(0,%d) %g\n", j,
                  model.Spot[j], model.Dividend[j], model.Volatility[j], option.Basket[j],
                  option.Strike[j], j, model.Correlation[j]);
    s += line;
  }
  return s;
}

std::string Request_Text;

void Fail(const char *name, const char *what, const Outcome &o) {
  std::fprintf(stderr, "%s: %s with the message \"%s\"\n%s", name, what, o.message.c_str(),
               Request_Text.c_str());
  std::abort();
}

// `non_finite_input`: a value the checks read is a NaN or an infinity.
void Check_Prices(const char *name, const Outcome &o, bool ordinary, bool non_finite_input) {
  const bool error = o.message.find("#Error") != std::string::npos;
  const bool warned = o.message.find(NonFinitePrice_Warning) != std::string::npos;
  for (const std::vector<double> *v : {&o.b, &o.f})
    for (double x : *v)
      if (error ? x != 0.0 : ordinary && std::isnan(x)) Fail(name, "a price", o);
  const std::size_t n = std::max(o.b.size(), o.f.size());
  if (n == 0) return;
  if (non_finite_input && !error) Fail(name, "a NaN or infinite input priced", o);
  bool last_finite = true;
  for (const std::vector<double> *v : {&o.b, &o.f})
    if (!v->empty()) last_finite = last_finite && std::isfinite(v->back());
  if (warned == last_finite) Fail(name, "a warning that does not match the last prices", o);
  if (warned && o.message.find("#All right.") != std::string::npos)
    Fail(name, "a warning and the success mark", o);
}

// The values the checks read: every spot, dividend, volatility and weight,
// the pairs j < k of the correlations, the first strike (the fuzzed payoffs
// read only that one), the rate and the maturity.
bool Non_Finite_Input(int d, const std::vector<double> &spot, const std::vector<double> &dividend,
                      const std::vector<double> &vol, const std::vector<double> &basket,
                      const std::vector<double> &strike, const std::vector<double> &corr,
                      double rate, double maturity) {
  if (d < 1) return false;  // refused for its dimension
  const std::size_t n = std::size_t(d);
  bool finite = std::isfinite(rate) && std::isfinite(maturity) && std::isfinite(strike[0]);
  for (std::size_t j = 0; j < n; ++j) {
    finite = finite && std::isfinite(spot[j]) && std::isfinite(dividend[j]) &&
             std::isfinite(vol[j]) && std::isfinite(basket[j]);
    for (std::size_t k = j + 1; k < n; ++k) finite = finite && std::isfinite(corr[j * n + k]);
  }
  return !finite;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Reader in{data, size};
  const PricingMethod *method = Find_Pricing_Method(in.Pick(Methods));
  Check(method != nullptr);

  const int d = in.Pick(Dimensions);
  const std::size_t n = d > 0 ? std::size_t(d) : 1;
  std::vector<double> spot(n, NUMBER(in, Spots, Ordinary_Spots)),
      dividend(n, NUMBER(in, Dividends, Ordinary_Dividends)),
      vol(n, NUMBER(in, Volatilities, Ordinary_Volatilities)), basket(n, 1.0 / double(n)),
      strike(n, NUMBER(in, Strikes, Ordinary_Strikes)),
      corr(n * n, NUMBER(in, Correlations, Ordinary_Correlations));
  // One asset of each its own, to reach checks that look at each value.
  const std::size_t one = in.Byte() % n;
  spot[one] = NUMBER(in, Spots, Ordinary_Spots);
  vol[one] = NUMBER(in, Volatilities, Ordinary_Volatilities);
  basket[one] = NUMBER(in, Weights, Ordinary_Weights);
  for (std::size_t j = 0; j < n; ++j) corr[j * n + j] = 1.0;
  if (n > 1) corr[1] = NUMBER(in, Correlations, Ordinary_Correlations);

  const std::string directory = std::string(VUDEVIVA_DATA_DIR) + "/tesselations";
  MethodParameters m{};
  m.Number_Repetitions = in.Pick(Repetitions);
  m.Number_Paths = in.Pick(Paths);
  m.Generator_Name = in.Pick(Generators);
  m.Number_Cells = in.Pick(Cells);
  m.Number_Batches = in.Pick(Batches);
  m.Number_Mesh_Points = in.Pick(Mesh_Points);
  m.Basis_Name = in.Pick(Bases);
  m.Basis_Dimension = in.Pick(Basis_Dimensions);
  m.PayOff_Regressor_Start = in.Pick(Regressor_Starts);
  m.Antithetic = int(in.Byte() % 3);
  m.Tesselation_Directory = directory.c_str();
  m.Tesselation_Name = in.Pick(Tesselation_Names);

  const double rate = NUMBER(in, Rates, Ordinary_Rates);
  const BlackScholesParameters model{d, spot.data(), rate, dividend.data(), vol.data(),
                                     corr.data()};
  const char *payoff = NUMBER(in, Payoffs, Ordinary_Payoffs);
  const double maturity = NUMBER(in, Maturities, Ordinary_Maturities);
  const OptionParameters option{payoff, maturity, in.Pick(Dates), basket.data(), strike.data()};

  Request_Text = Describe(m, model, option);
  const Outcome alone = Price(method, m, model, option, 1);
  Check_Prices(method->Name, alone, !in.wild,
               Non_Finite_Input(d, spot, dividend, vol, basket, strike, corr, rate, maturity));
  if (std::strcmp(m.Generator_Name, "TAUS") == 0) return 0;
  const Outcome shared = Price(method, m, model, option, 3);
  if (shared.message != alone.message || shared.has_b != alone.has_b ||
      shared.has_f != alone.has_f || !Same_Bits(shared.b, alone.b) ||
      !Same_Bits(shared.f, alone.f)) {
    std::fprintf(stderr, "%s: 1 thread \"%s\" %g %g, 3 threads \"%s\" %g %g\n%s", method->Name,
                 alone.message.c_str(), alone.b.empty() ? 0.0 : alone.b[0],
                 alone.f.empty() ? 0.0 : alone.f[0], shared.message.c_str(),
                 shared.b.empty() ? 0.0 : shared.b[0], shared.f.empty() ? 0.0 : shared.f[0],
                 Request_Text.c_str());
    std::abort();
  }
  return 0;
}
