// The built-in pricing methods, by host name: adapters from the three
// parameter records to each method routine's own argument list.
#include <cstring>

#include "vudeviva.h"

namespace {

// The method routines take zero-terminated texts; a missing one reads as empty.
const char *Text(const char *s) { return s != nullptr ? s : ""; }

// Each adapter has this one signature so that it fits the table below. LoScB takes no first array,
// so nothing is written there. The three records are read unchecked and must not be null; only the
// texts inside them may be.
void Run_LoScB(double *, double *FPrice, char *Error, int Last, const MethodParameters *m,
               const BlackScholesParameters *b, const OptionParameters *o) {
  LoScB(FPrice, m->Number_Paths, Text(m->Basis_Name), m->Basis_Dimension,
        m->PayOff_Regressor_Start, m->Antithetic, Error, Last, Text(o->PayOff), o->Basket,
        o->Strike, o->Maturity, o->Number_Dates, b->Spot, b->Rate, b->Dividend, b->BS_Dimension,
        b->Volatility, b->Correlation);
}

void Run_LoScBN(double *, double *FPrice, char *Error, int Last, const MethodParameters *m,
                const BlackScholesParameters *b, const OptionParameters *o) {
  LoScBN(FPrice, m->Number_Paths, Text(m->Basis_Name), m->Basis_Dimension,
         m->PayOff_Regressor_Start, m->Antithetic, Error, Last, Text(o->PayOff), o->Basket,
         o->Strike, o->Maturity, o->Number_Dates, b->Spot, b->Rate, b->Dividend, b->BS_Dimension,
         b->Volatility, b->Correlation);
}

// LoScBH is passed neither Basis_Name nor PayOff_Regressor_Start, so setting them changes nothing
// here.
void Run_LoScBH(double *, double *FPrice, char *Error, int Last, const MethodParameters *m,
                const BlackScholesParameters *b, const OptionParameters *o) {
  LoScBH(FPrice, m->Number_Paths, m->Basis_Dimension, m->Antithetic, Error, Last, Text(o->PayOff),
         o->Basket, o->Strike, o->Maturity, o->Number_Dates, b->Spot, b->Rate, b->Dividend,
         b->BS_Dimension, b->Volatility, b->Correlation);
}

// The one adapter that hands on the first array, so BPrice must be valid as well as FPrice.
// Antithetic is not passed and has no effect.
void Run_TsRoB(double *BPrice, double *FPrice, char *Error, int Last, const MethodParameters *m,
               const BlackScholesParameters *b, const OptionParameters *o) {
  TsRoB(BPrice, FPrice, m->Number_Paths, Text(m->Basis_Name), m->Basis_Dimension,
        m->PayOff_Regressor_Start, Error, Last, Text(o->PayOff), o->Basket, o->Strike, o->Maturity,
        o->Number_Dates, b->Spot, b->Rate, b->Dividend, b->BS_Dimension, b->Volatility,
        b->Correlation);
}

const PricingMethod Methods[] = {
    {"loscb", "LoScB_Price", 0, 1, Run_LoScB},
    {"loscbn", "LoScBN_Price", 0, 1, Run_LoScBN},
    {"loscbh", "LoScBH_Price", 0, 1, Run_LoScBH},
    {"tsrob", "TsRoB_Price", 1, 1, Run_TsRoB},
};

}  // namespace

// The match is exact and case-sensitive: "loscb" finds the first row, "LoScB" gives null. The
// result points into the static table, so it stays valid for the whole run and must not be freed.
extern "C" const PricingMethod *Find_Pricing_Method(const char *Name) {
  if (Name == nullptr) return nullptr;
  // Bound by reference because the address is returned; a copy's would dangle.
  for (const PricingMethod &m : Methods)
    if (std::strcmp(m.Name, Name) == 0) return &m;
  return nullptr;
}
