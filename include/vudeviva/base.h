/*
 * vudeviva: export and linkage macros, the message buffer and the texts that
 * several modules append. Included by every other public header.
 */
#ifndef VUDEVIVA_BASE_H
#define VUDEVIVA_BASE_H

#if defined(_WIN32)
#define VUDEVIVA_API __declspec(dllexport)
#else
#define VUDEVIVA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define VUDEVIVA_BEGIN_DECLARATIONS extern "C" {
#define VUDEVIVA_END_DECLARATIONS }
#else
#define VUDEVIVA_BEGIN_DECLARATIONS
#define VUDEVIVA_END_DECLARATIONS
#endif

VUDEVIVA_BEGIN_DECLARATIONS

/* Capacity of a message buffer in characters, terminating zero included. */
#define VUDEVIVA_LENGTH_MAX 10000
VUDEVIVA_API extern const int Length_Max;

VUDEVIVA_API extern const char *const Memory_Error;
VUDEVIVA_API extern const char *const Option_Error;
VUDEVIVA_API extern const char *const Basis_Error;
VUDEVIVA_API extern const char *const BasisDimensionError;
VUDEVIVA_API extern const char *const Generator_Error;
VUDEVIVA_API extern const char *const Sort_Error;
VUDEVIVA_API extern const char *const Cholesky_Warning;
VUDEVIVA_API extern const char *const ZeroInTheMonney_Warning;
VUDEVIVA_API extern const char *const FewInTheMonney_Warning;
/* Appended by the repetition loop to a repetition whose price is an
 * infinity or not a number (the price is kept). */
VUDEVIVA_API extern const char *const NonFinitePrice_Warning;
VUDEVIVA_API extern const char *const Dispersion_Error;

/* Threads of a pricing. Every pricing runs on the caller's thread and
 * returns when it is done; it shares its work with up to n - 1 worker
 * threads of the library, with the same results whatever n is. n > 0 sets
 * the count for every later pricing; 0 goes back to the default: the
 * environment variable VUDEVIVA_THREADS when it holds a positive integer,
 * else every processor the process may run on. A negative n changes
 * nothing. Both return the count now in effect (at most 256). With one
 * thread the library starts no thread at all. Not to be called while a
 * pricing runs. */
VUDEVIVA_API int Set_Number_Threads(int n);
VUDEVIVA_API int Get_Number_Threads(void);

VUDEVIVA_END_DECLARATIONS

#endif /* VUDEVIVA_BASE_H */
