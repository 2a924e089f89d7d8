/* A C caller of Run_Interval: every method of the table prices as
 * Run_Repetitions does and gets an interval of finite bounds that holds the
 * max-call's value of 13.90; bad settings get the error and NaN bounds. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "vudeviva.h"

static int failures = 0;
/* The name is printed with the condition because the same checks run for each method in the loop,
   and the line alone would not tell which one failed. */
#define CHECK(cond, name)                                                              \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      fprintf(stderr, "%s:%d: %s: check failed: %s\n", __FILE__, __LINE__, name, #cond); \
      ++failures;                                                                      \
    }                                                                                  \
  } while (0)

int main(void) {
  double spot[2] = {100, 100}, dividend[2] = {0.1, 0.1}, vol[2] = {0.2, 0.2};
  double basket[2] = {0.5, 0.5}, strike[2] = {100, 100}, corr[4] = {1, 0, 0, 1};
  MethodParameters m;
  memset(&m, 0, sizeof m);
  m.Number_Repetitions = 1;
  m.Number_Paths = 2000;
  m.Generator_Name = "MRGK5";
  m.Number_Cells = 100;
  m.Number_Batches = 10;
  m.Number_Mesh_Points = 50;
  m.Basis_Name = "CanD2";
  m.Basis_Dimension = 6;
  m.Tesselation_Directory = VUDEVIVA_TESSELATION_DIR;
  m.Tesselation_Name = "default";
  /* These initialisers are positional, so reordering the fields of the structs would silently
     change what is priced. */
  BlackScholesParameters bs = {2, spot, 0.05, dividend, vol, corr};
  OptionParameters op = {"CallMax", 3.0, 10, basket, strike};
  IntervalSettings s = {5000, 50, 50, 0};

  for (int n = 1; n <= VUDEVIVA_NUMBER_OF_METHODS; ++n) {
    const PricingMethod *method = Pricing_Method_Number(n);
    /* A number without a method gives null and is skipped, so gaps in the numbering are not
       failures. */
    if (method == NULL) continue;
    PriceInterval iv;
    /* The plain run with the same settings is the reference: the interval run must reproduce its
       message and its first prices exactly, not within a tolerance. */
    PricingResult alone = Run_Repetitions(method, &m, &bs, &op, NULL, NULL);
    PricingResult r = Run_Interval(method, &m, &bs, &op, &s, &iv, NULL, NULL);
    CHECK(strcmp(r.Message, alone.Message) == 0, method->Name);
    /* A method may leave one of the price arrays null, so each is compared only when it is
       present. */
    if (r.FPrice != NULL) CHECK(r.FPrice[0] == alone.FPrice[0], method->Name);
    if (r.BPrice != NULL) CHECK(r.BPrice[0] == alone.BPrice[0], method->Name);
    CHECK(iv.Message[0] == '\0', method->Name);
    CHECK(isfinite(iv.Lower) && isfinite(iv.Upper), method->Name);
    /* The confidence interval is tested rather than Lower and Upper themselves, since these are
       simulation estimates and may land on the wrong side of 13.90. */
    CHECK(iv.CI95[0] <= 13.90 && 13.90 <= iv.CI95[1], method->Name);
    CHECK(iv.Lower_Paths == 5000 && iv.Outer == 50 && iv.Inner == 50, method->Name);
    Free_PricingResult(&alone);
    Free_PricingResult(&r);
  }

  /* The second entry, 50 in the settings above, is 0 here. */
  IntervalSettings bad = {10, 0, 10, 0};
  PriceInterval iv;
  PricingResult r = Run_Interval(Find_Pricing_Method("loscb"), &m, &bs, &op, &bad, &iv, NULL, NULL);
  /* Comparing the strstr result with the start of the buffer requires the message to begin with
     the error; a message without it gives null and fails too. */
  CHECK(strstr(iv.Message, "#Error") == iv.Message, "bad settings");
  CHECK(isnan(iv.Lower) && isnan(iv.CI95[1]), "bad settings");
  /* The rejected interval settings do not cancel the pricing: the one repetition asked for is
     still reported. */
  CHECK(r.Number_Prices == 1, "bad settings");
  Free_PricingResult(&r);
  return failures == 0 ? 0 : 1;
}
