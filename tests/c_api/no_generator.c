/* A C caller that never calls InitGenerator: every method routine of the
 * table reports the missing generator, prices 0.0 and keeps nothing it
 * allocated (the heap in use is the same before and after the call). Its
 * own process, so that no generator was ever selected in it. Without the
 * sanitizers the heap is read from mallinfo2, which counts the chunks of
 * glibc's thread cache as in use: run with the cache off
 * (GLIBC_TUNABLES=glibc.malloc.tcache_count=0). */
#include <malloc.h>
#include <stdio.h>
#include <string.h>

#include "vudeviva.h"

#if defined(__SANITIZE_ADDRESS__)
/* From the sanitizer runtime (sanitizer/allocator_interface.h, which not
 * every compiler installs). */
size_t __sanitizer_get_current_allocated_bytes(void);
static size_t heap_in_use(void) { return __sanitizer_get_current_allocated_bytes(); }
#else
static size_t heap_in_use(void) { return mallinfo2().uordblks; }
#endif

static int failures = 0;
#define CHECK(cond, name)                                                              \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      fprintf(stderr, "%s:%d: %s: check failed: %s\n", __FILE__, __LINE__, name, #cond); \
      ++failures;                                                                      \
    }                                                                                  \
  } while (0)

static const char *const No_Generator = "#Error : No pseudo-random generator selected.";

int main(void) {
  double spot[2] = {100, 100}, dividend[2] = {0.1, 0.1}, vol[2] = {0.2, 0.2};
  double basket[2] = {0.5, 0.5}, strike[2] = {100, 100}, corr[4] = {1, 0, 0, 1};
  const char *payoffs[2] = {"CallMax", "K=100@max(s1-K;0)"};
  static char error[VUDEVIVA_LENGTH_MAX];
  MethodParameters method;
  BlackScholesParameters model;
  OptionParameters option;
  int n, p, methods = 0;

  memset(&method, 0, sizeof method);
  method.Number_Repetitions = 1;
  method.Number_Paths = 1000;
  method.Generator_Name = "MRGK5";
  method.Number_Cells = 20;
  method.Number_Batches = 2;
  method.Number_Mesh_Points = 20;
  method.Basis_Name = "CanD2";
  method.Basis_Dimension = 6;
  method.Tesselation_Directory = "./";
  method.Tesselation_Name = "default";
  model.BS_Dimension = 2;
  model.Spot = spot;
  model.Rate = 0.05;
  model.Dividend = dividend;
  model.Volatility = vol;
  model.Correlation = corr;
  option.Maturity = 1;
  option.Number_Dates = 5;
  option.Basket = basket;
  option.Strike = strike;

  for (n = 1; n <= VUDEVIVA_NUMBER_OF_METHODS; ++n) {
    const PricingMethod *m = Pricing_Method_Number(n);
    if (m == NULL) continue;
    ++methods;
    for (p = 0; p < 2; ++p) {
      double bprice = -1, fprice = -1;
      size_t before, after;
      option.PayOff = payoffs[p];
      before = heap_in_use();
      /* Not the last repetition: a method that went on would keep its
       * arrays for the next one. */
      m->Run(m->Has_BPrice ? &bprice : NULL, m->Has_FPrice ? &fprice : NULL, error, 0, &method,
             &model, &option);
      after = heap_in_use();
      /* After it a formula is reported too: the compiler judges its first
       * pass by the whole buffer. */
      CHECK(p == 0 ? strcmp(error, No_Generator) == 0
                   : strncmp(error, No_Generator, strlen(No_Generator)) == 0,
            m->Name);
      CHECK(!m->Has_BPrice || bprice == 0.0, m->Name);
      CHECK(!m->Has_FPrice || fprice == 0.0, m->Name);
      CHECK(after == before, m->Name);
    }
  }
  CHECK(methods > 0, "table");

  if (failures == 0) printf("%d methods, 0 failed\n", methods);
  return failures == 0 ? 0 : 1;
}
