/* Prices the built-in example on a small scale from plain C, through the
 * shared library only. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "vudeviva.h"

/* Failed checks are counted instead of ending the run, so one run can report several; main turns a
   nonzero count into exit status 1. */
static int failures = 0;
#define CHECK(cond)                                            \
  do {                                                         \
    if (!(cond)) {                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                              \
    }                                                          \
  } while (0)

int main(void) {
  double spot[2] = {100, 100}, dividend[2] = {0.1, 0.1}, vol[2] = {0.2, 0.2};
  double basket[2] = {0.5, 0.5}, strike[2] = {100, 100}, input = 0.0, corr[4];
  MethodParameters method;
  BlackScholesParameters model;
  OptionParameters option;
  const PricingMethod *loscb = Find_Pricing_Method("loscb");
  PricingResult result;

  /* This call fills corr, which has no value before it and which model.Correlation later points
     to. */
  CHECK(Expand_Correlation(2, &input, 1, 1, corr) == 0);
  CHECK(Find_Pricing_Method("nothing") == NULL);
  CHECK(Pricing_Method_Number(3) == loscb);
  CHECK(loscb != NULL);
  /* Without the method there is nothing to price, so the test stops here with the failing status. */
  if (loscb == NULL) return 1;

  /* Clearing method leaves the fields not set below at zero or null. model and option are not
     cleared, so a field added to either struct must be assigned here too. */
  memset(&method, 0, sizeof method);
  method.Number_Repetitions = 2;
  method.Number_Paths = 2000;
  method.Generator_Name = "MRGK5";
  method.Basis_Name = "CanD2";
  method.Basis_Dimension = 6;
  model.BS_Dimension = 2;
  model.Spot = spot;
  model.Rate = 0.05;
  model.Dividend = dividend;
  model.Volatility = vol;
  model.Correlation = corr;
  option.PayOff = "CallMax";
  option.Maturity = 3;
  option.Number_Dates = 10;
  option.Basket = basket;
  option.Strike = strike;

  result = Run_Repetitions(loscb, &method, &model, &option, NULL, NULL);
  CHECK(strcmp(result.Type_Name, "LoScB_Price") == 0);
  CHECK(result.Number_Prices == 2);
  CHECK(result.BPrice == NULL);
  /* The null test comes first so that a missing array is reported as a failed check instead of
     being dereferenced. */
  CHECK(result.FPrice != NULL && result.FPrice[0] > 10 && result.FPrice[0] < 17);
  CHECK(strcmp(result.Message, "#All right.#End(2)") == 0);
  Free_PricingResult(&result);

  CHECK(Length_Max == VUDEVIVA_LENGTH_MAX);
  CHECK(strcmp(Memory_Error, "#Error : Memory allocation failure ") == 0);
  /* The comparison is exact: a fuller value of two pi, such as 6.28318530718, would fail it. */
  CHECK(DeuxPi == 6.283185306);
  CHECK(pi == 3.14159265358979);
  CHECK(Max(NAN, 0.0) == 0.0);

  if (failures == 0) printf("1 passed, 0 failed\n");
  return failures == 0 ? 0 : 1;
}
