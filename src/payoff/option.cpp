// Payoff selection and the eight named basket payoffs. The weights and
// strikes are the caller's vectors, kept by reference for the whole run.
#include <climits>
#include <cmath>
#include <cstring>

#include "payoff/option.hpp"

#include "base/message.hpp"
#include "payoff/payoff.hpp"
#include "vudeviva.h"

namespace vudeviva {
namespace {

const double *Basket = nullptr;
const double *Strike = nullptr;
int BS_Dimension = 0;

// The dimension arrives as a double; truncate it without letting a NaN or an
// out-of-range value reach the conversion.
int Truncate_Dimension(double d) {
  if (std::isnan(d)) return 0;
  if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(d);
}

// Sums, products and differences are carried in long double and rounded
// once, when they reach Max or Min.
long double Basket_Sum(const double *Prices) {
  long double s = 0.0L;
  for (int j = 0; j < BS_Dimension; ++j)
    s += static_cast<long double>(Basket[j]) * static_cast<long double>(Prices[j]);
  return s;
}

double Geometric_Mean(const double *Prices) {
  long double p = 1.0L;
  for (int j = 0; j < BS_Dimension; ++j) p *= static_cast<long double>(Prices[j]);
  // ln(0) = -inf gives 0; a negative product gives a NaN.
  return static_cast<double>(std::exp(std::log(p) / static_cast<long double>(BS_Dimension)));
}

struct Named_Payoff {
  const char *Name;
  PayoffFunction Function;
  bool Strike_Per_Asset;  // reads Strike[0 .. d-1], the others Strike[0] only
};

}  // namespace
}  // namespace vudeviva

using vudeviva::Basket;
using vudeviva::Strike;

extern "C" {

double CallBasket(const double *Prices) {
  return vudeviva::Larger(static_cast<double>(vudeviva::Basket_Sum(Prices) - Strike[0]), 0.0);
}

double PutBasket(const double *Prices) {
  return vudeviva::Larger(static_cast<double>(Strike[0] - vudeviva::Basket_Sum(Prices)), 0.0);
}

double CallMax(const double *Prices) {
  double m = Prices[0];
  for (int j = 1; j < vudeviva::BS_Dimension; ++j) m = vudeviva::Larger(m, Prices[j]);
  return vudeviva::Larger(static_cast<double>(static_cast<long double>(m) - Strike[0]), 0.0);
}

double PutMin(const double *Prices) {
  double m = Prices[0];
  for (int j = 1; j < vudeviva::BS_Dimension; ++j) m = vudeviva::Smaller(m, Prices[j]);
  return vudeviva::Larger(static_cast<double>(static_cast<long double>(Strike[0]) - m), 0.0);
}

double CallGeom(const double *Prices) {
  long double g = vudeviva::Geometric_Mean(Prices);  // rounded to double first
  return vudeviva::Larger(static_cast<double>(g - Strike[0]), 0.0);
}

double PutGeom(const double *Prices) {
  long double g = vudeviva::Geometric_Mean(Prices);  // rounded to double first
  return vudeviva::Larger(static_cast<double>(Strike[0] - g), 0.0);
}

double BestOfCall(const double *Prices) {
  double b = static_cast<double>(static_cast<long double>(Prices[0]) - Strike[0]);
  for (int j = 1; j < vudeviva::BS_Dimension; ++j)
    b = vudeviva::Larger(b, static_cast<double>(static_cast<long double>(Prices[j]) - Strike[j]));
  return vudeviva::Larger(b, 0.0);
}

double MinOfPut(const double *Prices) {
  double p = static_cast<double>(static_cast<long double>(Strike[0]) - Prices[0]);
  for (int j = 1; j < vudeviva::BS_Dimension; ++j)
    p = vudeviva::Smaller(p, static_cast<double>(static_cast<long double>(Strike[j]) - Prices[j]));
  return vudeviva::Larger(p, 0.0);
}

}  // extern "C"

namespace vudeviva {
namespace {
const Named_Payoff Payoffs[] = {
    {"CallBasket", CallBasket, false}, {"PutBasket", PutBasket, false},
    {"CallMax", CallMax, false},       {"PutMin", PutMin, false},
    {"CallGeom", CallGeom, false},     {"PutGeom", PutGeom, false},
    {"BestOfCall", BestOfCall, true},  {"MinOfPut", MinOfPut, true},
};
}  // namespace

int Strikes_Needed(const char *PayOff_Name, int d) {
  for (const auto &named : Payoffs)
    if (PayOff_Name != nullptr && std::strcmp(PayOff_Name, named.Name) == 0)
      return named.Strike_Per_Asset && d > 1 ? d : 1;
  return 1;
}
}  // namespace vudeviva

extern "C" {

void Name_To_Option(char *Error, const char *PayOff_Name, PayoffFunction *PayOff) {
  const char *name = PayOff_Name != nullptr ? PayOff_Name : "";
  for (const auto &named : vudeviva::Payoffs) {
    if (std::strcmp(name, named.Name) == 0) {
      if (PayOff != nullptr) *PayOff = named.Function;
      return;
    }
  }
  if (Compilation(name, Error, vudeviva::BS_Dimension)) {
    if (PayOff != nullptr) *PayOff = ComputePayOff;
    return;
  }
  vudeviva::Append_Named(Error, Option_Error, name);
}

}  // extern "C"

PayoffFunction vudeviva::Concurrent_Payoff(PayoffFunction Option) {
  const PayoffFunction named[] = {CallBasket, PutBasket, CallMax,    PutMin,
                                  CallGeom,   PutGeom,   BestOfCall, MinOfPut};
  for (PayoffFunction f : named)
    if (Option == f) return Option;
  return Option == ComputePayOff ? Concurrent_Formula() : nullptr;
}

extern "C" {

void CheckParameterOP(char *Error, const double *Basket, const double *Strike,
                      double BS_Dimension, const char *PayOff_Name, PayoffFunction *PayOff) {
  vudeviva::Basket = Basket;
  vudeviva::Strike = Strike;
  vudeviva::BS_Dimension = vudeviva::Truncate_Dimension(BS_Dimension);
  Name_To_Option(Error, PayOff_Name, PayOff);
  // After the selection, so that a formula is not refused for them: its
  // compilation is judged by an empty buffer.
  const int d = vudeviva::BS_Dimension;
  if (Basket != nullptr)
    for (int j = 0; j < d; ++j)
      if (!std::isfinite(Basket[j]))
        vudeviva::Append(Error, "#Error : Option basket weights must be finite.");
  const int strikes = vudeviva::Strikes_Needed(PayOff_Name, d);
  if (Strike != nullptr)
    for (int j = 0; j < strikes; ++j)
      if (!std::isfinite(Strike[j])) vudeviva::Append(Error, "#Error : Option strikes must be finite.");
}

}  // extern "C"
