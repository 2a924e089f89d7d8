/* The library leaves no thread behind: loaded with dlopen, it prices on
 * several threads, and dlclose ends them. Told to use one thread (by
 * VUDEVIVA_THREADS=1, the second argument "1"), it never starts one.
 *   test_unload <library> [1] */
#include <dirent.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vudeviva.h"

/* Counts the entries of /proc/self/task, where Linux keeps one directory per live thread, so a
   process with a single thread gives 1. Gives -1 if the directory cannot be opened. */
static int Threads_Of_Process(void) {
  DIR *dir = opendir("/proc/self/task");
  struct dirent *entry;
  int n = 0;
  if (dir == NULL) return -1;
  /* The entries "." and ".." are skipped by their first character; counted, they would put the
     result two too high. */
  while ((entry = readdir(dir)) != NULL)
    if (entry->d_name[0] != '.') ++n;
  closedir(dir);
  return n;
}

/* Declares the pointer under the symbol's own name and leaves the function with 1 if the symbol is
   missing, so it can stand only where 'library' is in scope and an int is returned. */
#define RESOLVE(type, name)                                      \
  type name = (type)dlsym(library, #name);                       \
  if (name == NULL) {                                            \
    fprintf(stderr, "%s not found: %s\n", #name, dlerror());     \
    return 1;                                                    \
  }

typedef int (*Count_Routine)(int);
typedef int (*Get_Routine)(void);
typedef const PricingMethod *(*Find_Routine)(const char *);
typedef PricingResult (*Run_Routine)(const PricingMethod *, const MethodParameters *,
                                     const BlackScholesParameters *, const OptionParameters *,
                                     ProgressSink, void *);
typedef void (*Free_Routine)(PricingResult *);

int main(int argc, char **argv) {
  const int one_thread = argc > 2 && strcmp(argv[2], "1") == 0;
  const int before = Threads_Of_Process();
  void *library;
  double spot[2] = {100, 100}, dividend[2] = {0.1, 0.1}, vol[2] = {0.2, 0.2};
  double basket[2] = {0.5, 0.5}, strike[2] = {100, 100}, corr[4] = {1, 0, 0, 1};
  MethodParameters method;
  BlackScholesParameters model = {2, spot, 0.05, dividend, vol, corr};
  OptionParameters option = {"CallMax", 3.0, 4, basket, strike};
  PricingResult *result = malloc(sizeof *result);
  int during, after, failed = 0;

  if (argc < 2 || result == NULL) return 2;
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  {
    RESOLVE(Count_Routine, Set_Number_Threads);
    RESOLVE(Get_Routine, Get_Number_Threads);
    RESOLVE(Find_Routine, Find_Pricing_Method);
    RESOLVE(Run_Routine, Run_Repetitions);
    RESOLVE(Free_Routine, Free_PricingResult);
    /* With one thread asked for, nothing is set here, so the count checked next is the one the
       library found for itself. */
    if (!one_thread) Set_Number_Threads(4);
    if (Get_Number_Threads() != (one_thread ? 1 : 4)) {
      fprintf(stderr, "thread count %d\n", Get_Number_Threads());
      failed = 1;
    }
    memset(&method, 0, sizeof method);
    method.Number_Repetitions = 2;
    method.Number_Paths = 40000; /* enough draws per date to be shared out */
    method.Generator_Name = "MRGK5";
    method.Basis_Name = "CanD2";
    method.Basis_Dimension = 6;
    *result = Run_Repetitions(Find_Pricing_Method("loscb"), &method, &model, &option, NULL, NULL);
    /* Two repetitions were asked for, hence End(2). */
    if (strcmp(result->Message, "#All right.#End(2)") != 0) {
      fprintf(stderr, "message %s\n", result->Message);
      failed = 1;
    }
    /* Has to come before dlclose, which may unmap the code this pointer leads to. */
    Free_PricingResult(result);
  }
  during = Threads_Of_Process();
  dlclose(library);
  after = Threads_Of_Process();
  printf("threads: %d before, %d after pricing, %d after dlclose\n", before, during, after);
  /* The calling thread is one of the four, so pricing adds three: 1 before, 4 during, 1 after.
     With one thread the count must stay at 1 throughout. */
  if (during != before + (one_thread ? 0 : 3) || after != before) failed = 1;
  free(result);
  return failed;
}
