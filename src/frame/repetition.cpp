// The repetition loop: one generator selection, then N runs of the method
// continuing the same random stream.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/message.hpp"
#include "vudeviva.h"

using vudeviva::Append;
using vudeviva::Failed;

namespace {

struct Progress_Report {
  ProgressSink Sink;
  void *Context;
  void operator()(const char *Text) const {
    if (Sink != nullptr) Sink(Context, Text);
  }
};

// Zero-filled vector of n prices, or null (and a message) when it cannot be had.
double *Price_Vector(char *Error, int n, const char *Detail) {
  auto *v = static_cast<double *>(std::calloc(n > 0 ? static_cast<std::size_t>(n) : 1,
                                              sizeof(double)));
  if (v == nullptr) {
    Append(Error, Memory_Error);
    Append(Error, Detail);
  }
  return v;
}

// A price that is not a number looks like success to a caller who reads
// only the message: the repetition that gives one says so. The method's
// success mark goes, as any warning keeps it out.
void Flag_Non_Finite(char *Error, const double *BPrice, const double *FPrice) {
  const bool finite =
      (BPrice == nullptr || std::isfinite(*BPrice)) && (FPrice == nullptr || std::isfinite(*FPrice));
  if (finite) return;
  if (std::strcmp(Error, "#All right.") == 0) vudeviva::Clear(Error);
  Append(Error, NonFinitePrice_Warning);
}

}  // namespace

extern "C" {

PricingResult Run_Repetitions(const PricingMethod *Method,
                              const MethodParameters *Method_Parameters,
                              const BlackScholesParameters *Model,
                              const OptionParameters *Option, ProgressSink Progress,
                              void *Progress_Context) {
  const Progress_Report Report{Progress, Progress_Context};
  PricingResult result{};
  result.Message[0] = '\0';
  char *Error = result.Message;
  if (Method == nullptr || Method->Run == nullptr || Method_Parameters == nullptr ||
      Model == nullptr || Option == nullptr) {
    Append(Error, "#Error : Unknown pricing method");
    return result;
  }
  result.Type_Name = Method->Type_Name;
  const int n = Method_Parameters->Number_Repetitions > 0
                    ? Method_Parameters->Number_Repetitions
                    : 0;

  if (n > 0) {
    if (Method->Has_BPrice) result.BPrice = Price_Vector(Error, n, "(BPrice,Run_Repetitions)");
    if (Method->Has_FPrice && !Failed(Error))
      result.FPrice = Price_Vector(Error, n, "(FPrice,Run_Repetitions)");
    if (Failed(Error)) {
      Free_PricingResult(&result);
      return result;
    }
    result.Number_Prices = n;
  }

  const char *name = Method_Parameters->Generator_Name;
  InitGenerator(Error, name != nullptr ? name : "");
  // A request whose generator is unknown must not draw from whatever
  // generator happens to be selected: it keeps zero prices and the error.
  if (Failed(Error)) return result;

  char line[64];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "computing %i...", i + 1);
    Report(line);
    double bprice = 0.0;
    double fprice = 0.0;
    double *b = Method->Has_BPrice ? &bprice : nullptr;
    double *f = Method->Has_FPrice ? &fprice : nullptr;
    Method->Run(b, f, Error, i == n - 1 ? 1 : 0, Method_Parameters, Model, Option);
    Flag_Non_Finite(Error, b, f);
    if (result.BPrice != nullptr) result.BPrice[i] = bprice;
    if (result.FPrice != nullptr) result.FPrice[i] = fprice;
    vudeviva::Append_Format(Error, "#End(%d)", i + 1);
    Report("done\r\n");
  }
  return result;
}

void Free_PricingResult(PricingResult *Result) {
  if (Result == nullptr) return;
  std::free(Result->BPrice);
  std::free(Result->FPrice);
  Result->BPrice = nullptr;
  Result->FPrice = nullptr;
  Result->Number_Prices = 0;
}

}  // extern "C"
