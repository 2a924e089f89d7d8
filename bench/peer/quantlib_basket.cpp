// The peer of the comparison: QuantLib's least-squares Monte Carlo basket
// engine (Longstaff-Schwartz, pseudo-random paths, monomials of total
// degree <= 2 plus the payoff as regressors) on the five-asset Bermudan
// max-call: spots 100, strike 100, rate 0.05, dividend yields 0.10,
// volatilities 0.20, no correlation, maturity 3, exercise at 9 equally
// spaced dates after today, the last at maturity.
//
//   vudeviva-peer-quantlib [--paths N] [--calibration N] [--seed S]
//
// Prints "key value" lines: the price, its standard error, the wall time of
// the pricing (calibration included) and what the engine was given.
#include <ql/exercise.hpp>
#include <ql/instruments/basketoption.hpp>
#include <ql/math/matrix.hpp>
#include <ql/methods/montecarlo/lsmbasissystem.hpp>
#include <ql/pricingengines/basket/mcamericanbasketengine.hpp>
#include <ql/processes/blackscholesprocess.hpp>
#include <ql/processes/stochasticprocessarray.hpp>
#include <ql/quotes/simplequote.hpp>
#include <ql/settings.hpp>
#include <ql/termstructures/volatility/equityfx/blackconstantvol.hpp>
#include <ql/termstructures/yield/flatforward.hpp>
#include <ql/time/calendars/nullcalendar.hpp>
#include <ql/time/daycounters/thirty360.hpp>
#include <ql/timegrid.hpp>
#include <ql/version.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

using namespace QuantLib;

namespace {

constexpr Size Assets = 5, Exercise_Dates = 9, Polynomial_Order = 2;
constexpr Real Spot = 100, Strike = 100, Rate = 0.05, Dividend = 0.10, Volatility = 0.20;

struct Settings_ {
  Size paths = 100000, calibration = 100000;
  BigNatural seed = 42;
};

bool Read(int argc, char **argv, Settings_ &s) {
  for (int i = 1; i < argc; ++i) {
    if (i + 1 >= argc) return false;
    const unsigned long v = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--paths") == 0 && v > 0)
      s.paths = v;
    else if (std::strcmp(argv[i], "--calibration") == 0 && v > 0)
      s.calibration = v;
    else if (std::strcmp(argv[i], "--seed") == 0)
      s.seed = v;
    else
      return false;
    ++i;
  }
  return true;
}

int Run(const Settings_ &s) {
  // 30/360 makes each four-month step exactly 1/3 of a year: the engine's
  // grid is then today and the nine exercise times k/3, as on our side.
  const DayCounter dc = Thirty360(Thirty360::BondBasis);
  const Date today(15, January, 2020);
  Settings::instance().evaluationDate() = today;

  std::vector<Date> dates;
  for (Size k = 1; k <= Exercise_Dates; ++k) dates.push_back(today + Period(Integer(4 * k), Months));

  const Handle<YieldTermStructure> rate(ext::make_shared<FlatForward>(today, Rate, dc));
  const Handle<YieldTermStructure> dividend(ext::make_shared<FlatForward>(today, Dividend, dc));
  const Handle<BlackVolTermStructure> vol(
      ext::make_shared<BlackConstantVol>(today, NullCalendar(), Volatility, dc));
  std::vector<ext::shared_ptr<StochasticProcess1D>> processes;
  for (Size j = 0; j < Assets; ++j)
    processes.push_back(ext::make_shared<GeneralizedBlackScholesProcess>(
        Handle<Quote>(ext::make_shared<SimpleQuote>(Spot)), dividend, rate, vol));
  Matrix correlation(Assets, Assets, 0.0);
  for (Size j = 0; j < Assets; ++j) correlation[j][j] = 1.0;
  const auto process = ext::make_shared<StochasticProcessArray>(processes, correlation);

  std::vector<Time> times;
  for (const Date &d : dates) times.push_back(process->time(d));
  const TimeGrid grid(times.begin(), times.end(), Exercise_Dates);

  BasketOption option(
      ext::make_shared<MaxBasketPayoff>(ext::make_shared<PlainVanillaPayoff>(Option::Call, Strike)),
      ext::make_shared<BermudanExercise>(dates));
  option.setPricingEngine(MakeMCAmericanBasketEngine<PseudoRandom>(process)
                              .withSteps(Exercise_Dates)
                              .withSamples(s.paths)
                              .withCalibrationSamples(s.calibration)
                              .withPolynomialOrder(Polynomial_Order)
                              .withBasisSystem(LsmBasisSystem::Monomial)
                              .withSeed(s.seed));

  const auto start = std::chrono::steady_clock::now();
  const Real price = option.NPV();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

  std::printf("engine MCAmericanBasketEngine<PseudoRandom> (QuantLib %s)\n", QL_VERSION);
  std::printf("price %.6f\n", price);
  std::printf("error %.6f\n", option.errorEstimate());
  std::printf("seconds %.6f\n", elapsed.count());
  std::printf("paths %zu\n", static_cast<size_t>(s.paths));
  std::printf("calibration_paths %zu\n", static_cast<size_t>(s.calibration));
  std::printf("grid_times %zu (last %.12g)\n", static_cast<size_t>(grid.size()), grid.back());
  std::printf("regressors %zu\n",
              static_cast<size_t>(
                  LsmBasisSystem::multiPathBasisSystem(Assets, Polynomial_Order,
                                                       LsmBasisSystem::Monomial)
                      .size() +
                  1));
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  Settings_ s;
  if (!Read(argc, argv, s)) {
    std::fprintf(stderr, "usage: %s [--paths N] [--calibration N] [--seed S]\n", argv[0]);
    return 2;
  }
  try {
    return Run(s);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "QuantLib: %s\n", e.what());
    return 1;
  }
}
