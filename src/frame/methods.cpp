// The method table: the built-in methods by host function number, each with
// its adapter from the three parameter records to the method routine's own
// argument list. A new method is one adapter and one row in its place.
#include <cstring>

#include "vudeviva.h"

namespace {

// The method routines take zero-terminated texts; a missing one reads as empty.
const char *Text(const char *s) { return s != nullptr ? s : ""; }

// The parameters of every adapter (a MethodRoutine) and the common tail of
// the method routine it calls, read from the records.
#define ADAPTER_PARAMETERS                                                           \
  char *Error, int Last, const MethodParameters *m, const BlackScholesParameters *b, \
      const OptionParameters *o
#define TAIL_FROM_RECORDS                                                                    \
  Error, Last, Text(o->PayOff), o->Basket, o->Strike, o->Maturity, o->Number_Dates, b->Spot, \
      b->Rate, b->Dividend, b->BS_Dimension, b->Volatility, b->Correlation

void Run_BaMa(double *BPrice, double *, ADAPTER_PARAMETERS) {
  BaMa(BPrice, m->Number_Paths, m->Number_Cells, m->Number_Batches, TAIL_FROM_RECORDS);
}

void Run_BrGl(double *BPrice, double *FPrice, ADAPTER_PARAMETERS) {
  BrGl(BPrice, FPrice, m->Number_Paths, m->Number_Mesh_Points, TAIL_FROM_RECORDS);
}

void Run_LoScB(double *, double *FPrice, ADAPTER_PARAMETERS) {
  LoScB(FPrice, m->Number_Paths, Text(m->Basis_Name), m->Basis_Dimension, m->PayOff_Regressor_Start,
        m->Antithetic, TAIL_FROM_RECORDS);
}

void Run_LoScBN(double *, double *FPrice, ADAPTER_PARAMETERS) {
  LoScBN(FPrice, m->Number_Paths, Text(m->Basis_Name), m->Basis_Dimension,
         m->PayOff_Regressor_Start, m->Antithetic, TAIL_FROM_RECORDS);
}

void Run_LoScBH(double *, double *FPrice, ADAPTER_PARAMETERS) {
  LoScBH(FPrice, m->Number_Paths, m->Basis_Dimension, m->Antithetic, TAIL_FROM_RECORDS);
}

void Run_TsRoB(double *BPrice, double *FPrice, ADAPTER_PARAMETERS) {
  TsRoB(BPrice, FPrice, m->Number_Paths, Text(m->Basis_Name), m->Basis_Dimension,
        m->PayOff_Regressor_Start, TAIL_FROM_RECORDS);
}

void Run_RaQ(double *BPrice, double *FPrice, ADAPTER_PARAMETERS) {
  RaQ(BPrice, FPrice, m->Number_Paths, m->Number_Cells, TAIL_FROM_RECORDS);
}

void Run_QOpt(double *BPrice, double *FPrice, ADAPTER_PARAMETERS) {
  QOpt(BPrice, FPrice, m->Number_Paths, m->Number_Cells, Text(m->Tesselation_Directory),
       Text(m->Tesselation_Name), TAIL_FROM_RECORDS);
}

struct Method_Row {
  int Function_Number;
  PricingMethod Method;
};

// In the order of the host's function numbers: 1 bama, 2 brgl, 3 loscb,
// 4 loscbn, 5 loscbh, 6 raq, 7 tsrob, 8 qopt.
const Method_Row Methods[] = {
    // number, {host name, type name, BPrice, FPrice, adapter}
    {1, {"bama", "BaMa_Price", 1, 0, Run_BaMa}},
    {2, {"brgl", "BrGl_Price", 1, 1, Run_BrGl}},
    {3, {"loscb", "LoScB_Price", 0, 1, Run_LoScB}},
    {4, {"loscbn", "LoScBN_Price", 0, 1, Run_LoScBN}},
    {5, {"loscbh", "LoScBH_Price", 0, 1, Run_LoScBH}},
    {6, {"raq", "RaQ_Price", 1, 1, Run_RaQ}},
    {7, {"tsrob", "TsRoB_Price", 1, 1, Run_TsRoB}},
    {8, {"qopt", "QOpt_Price", 1, 1, Run_QOpt}},
};

}  // namespace

extern "C" {

const PricingMethod *Pricing_Method_Number(int Function_Number) {
  for (const Method_Row &row : Methods)
    if (row.Function_Number == Function_Number) return &row.Method;
  return nullptr;
}

const PricingMethod *Find_Pricing_Method(const char *Name) {
  if (Name == nullptr) return nullptr;
  for (const Method_Row &row : Methods)
    if (std::strcmp(row.Method.Name, Name) == 0) return &row.Method;
  return nullptr;
}

}  // extern "C"
