/*
 * vudeviva: the frame every pricing method follows: the parameter records,
 * the method table, the repetition loop and the result record.
 */
#ifndef VUDEVIVA_FRAME_H
#define VUDEVIVA_FRAME_H

#include "base.h"

VUDEVIVA_BEGIN_DECLARATIONS

/* ------------------------------------------------------------------ */
/* Parameter records, result record and the repetition loop            */
/* ------------------------------------------------------------------ */

/* The method's parameters; each method reads only its own fields. */
typedef struct MethodParameters {
  int Number_Repetitions;
  int Number_Paths;
  const char *Generator_Name;
  int Number_Cells;            /* bama, raq, qopt */
  int Number_Batches;          /* bama */
  int Number_Mesh_Points;      /* brgl */
  const char *Basis_Name;      /* loscb, loscbn, tsrob */
  int Basis_Dimension;         /* loscb, loscbn, loscbh, tsrob */
  int PayOff_Regressor_Start;  /* loscb, loscbn, tsrob */
  int Antithetic;              /* loscb, loscbn, loscbh */
  const char *Tesselation_Directory; /* qopt */
  const char *Tesselation_Name;      /* qopt */
} MethodParameters;

typedef struct BlackScholesParameters {
  int BS_Dimension;            /* d */
  const double *Spot;          /* d values */
  double Rate;
  const double *Dividend;      /* d values */
  const double *Volatility;    /* d values */
  const double *Correlation;   /* expanded d*d values */
} BlackScholesParameters;

typedef struct OptionParameters {
  const char *PayOff;          /* a payoff name or a formula */
  double Maturity;
  int Number_Dates;            /* L, dates t_0 = 0 ... t_(L-1) = Maturity */
  const double *Basket;        /* d weights */
  const double *Strike;        /* 1 or d strikes */
} OptionParameters;

/* The common tail of every method routine's arguments, after its prices and
 * its own parameters: the message buffer, the last-repetition flag (1 in the
 * last repetition of a request, else 0), the option and the model. */
#define VUDEVIVA_METHOD_TAIL                                                    \
  char *Error, int Last_Repetition, const char *PayOff, const double *Basket, \
      const double *Strike, double Maturity, int Number_Dates,                \
      const double *Spot, double Rate, const double *Dividend,                \
      int BS_Dimension, const double *Volatility, const double *Correlation

/* One run of a method: the adapter between the records and the method
 * routine. BPrice / FPrice point to one double each (NULL when the method
 * has no such price). */
typedef void (*MethodRoutine)(double *BPrice, double *FPrice, char *Error,
                              int Last_Repetition,
                              const MethodParameters *Method,
                              const BlackScholesParameters *Model,
                              const OptionParameters *Option);

typedef struct PricingMethod {
  const char *Name;       /* "loscb" */
  const char *Type_Name;  /* "LoScB_Price" */
  int Has_BPrice;
  int Has_FPrice;
  MethodRoutine Run;
} PricingMethod;

/* The built-in methods, in the order of the host's function numbers:
 * 1 bama, 2 brgl, 3 loscb, 4 loscbn, 5 loscbh, 6 raq, 7 tsrob, 8 qopt. */
#define VUDEVIVA_NUMBER_OF_METHODS 8

/* The method of a host function number; NULL when the number is outside
 * 1 ... VUDEVIVA_NUMBER_OF_METHODS or its method is not built in. */
VUDEVIVA_API const PricingMethod *Pricing_Method_Number(int Function_Number);

/* The built-in methods by host name ("loscb", "tsrob", ...); NULL when
 * unknown. */
VUDEVIVA_API const PricingMethod *Find_Pricing_Method(const char *Name);

/* Receives the progress text of the repetition loop, with the context
 * pointer given to Run_Repetitions; NULL means silent. */
typedef void (*ProgressSink)(void *Context, const char *Text);

typedef struct PricingResult {
  const char *Type_Name;       /* "LoScB_Price", ... */
  int Number_Prices;           /* entries of BPrice and FPrice */
  double *BPrice;              /* NULL when the method has no BPrice */
  double *FPrice;              /* NULL when the method has no FPrice */
  char Message[VUDEVIVA_LENGTH_MAX];
} PricingResult;

/* Selects the generator and runs the method Number_Repetitions times.
 * Release the price vectors with Free_PricingResult. */
VUDEVIVA_API PricingResult Run_Repetitions(const PricingMethod *Method,
                                           const MethodParameters *Method_Parameters,
                                           const BlackScholesParameters *Model,
                                           const OptionParameters *Option,
                                           ProgressSink Progress, void *Progress_Context);
VUDEVIVA_API void Free_PricingResult(PricingResult *Result);

/* Expands a correlation input of m x n values (stored row-major for the
 * d x d shape, Input[j*d + k] giving the pair j < k) into the d*d array the
 * methods take: a 1 x 1 value for every pair, a d x d matrix, or a column
 * of d(d-1)/2 values in the order (0,1), (0,2), ..., (d-2,d-1).
 * Returns 0 when expanded, 1 when the shape is none of these. */
VUDEVIVA_API int Expand_Correlation(int d, const double *Input, int m, int n,
                                    double *Output);

VUDEVIVA_END_DECLARATIONS

#endif /* VUDEVIVA_FRAME_H */
