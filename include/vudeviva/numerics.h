/*
 * vudeviva: pseudo-random generators, Cholesky factorisation and solves,
 * sorting.
 */
#ifndef VUDEVIVA_NUMERICS_H
#define VUDEVIVA_NUMERICS_H

#include "base.h"

VUDEVIVA_BEGIN_DECLARATIONS

/* ------------------------------------------------------------------ */
/* Pseudo-random generators                                            */
/* ------------------------------------------------------------------ */

/* "KNUTH", "MRGK3", "MRGK5", "SHUFL", "LECUYER", "TAUS". */
VUDEVIVA_API void InitGenerator(char *Error, const char *GeneratorName);
VUDEVIVA_API double Generator(void);
VUDEVIVA_API int Uniform(int n);
VUDEVIVA_API double Gauss(void);
VUDEVIVA_API int bit_random(void);
VUDEVIVA_API int random_word(int n);
VUDEVIVA_API extern const double DeuxPi;

/* ------------------------------------------------------------------ */
/* Cholesky factorisation and solves (N x N, row-major)                */
/* ------------------------------------------------------------------ */

VUDEVIVA_API void Cholesky_Allocation(char *Error, int N);
VUDEVIVA_API void Cholesky_Liberation(void);
VUDEVIVA_API int Cholesky(double *A, int N);
VUDEVIVA_API void InverseCholesky(double *L, int N);
VUDEVIVA_API void Resolution(const double *B, double *X, const double *L, int N);

/* ------------------------------------------------------------------ */
/* Sorting: arr[1] .. arr[n] ascending, arr[0] untouched               */
/* ------------------------------------------------------------------ */

VUDEVIVA_API void Sort(char *Error, unsigned long n, double *arr);

VUDEVIVA_END_DECLARATIONS

#endif /* VUDEVIVA_NUMERICS_H */
