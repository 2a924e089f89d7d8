/*
 * vudeviva: the regression methods LoScB, LoScBN, LoScBH and TsRoB.
 */
#ifndef VUDEVIVA_REGRESSION_H
#define VUDEVIVA_REGRESSION_H

#include "frame.h"

/* Declares four regression pricers, each with its own pair of routines to allocate and free
   working storage. The prices come back through the leading pointers, and the shared tail keeps
   the model and option arguments in one order across the methods. */
VUDEVIVA_BEGIN_DECLARATIONS

/* ------------------------------------------------------------------ */
/* Regression methods                                                  */
/* ------------------------------------------------------------------ */
/* Each routine: its price(s), its own parameters, then the common tail
 * (VUDEVIVA_METHOD_TAIL). */

VUDEVIVA_API void LoScB(double *FPrice, int Number_Paths, const char *Basis_Name,
                        int Basis_Dimension, int PayOff_Regressor_Start, int Antithetic,
                        VUDEVIVA_METHOD_TAIL);
/* N, D and d are all int, so the compiler does not catch a wrong order. The matching Liberation
   takes no argument: the library itself keeps track of the storage. */
VUDEVIVA_API void LoScB_Allocation(char *Error, int N, int D, int d);
VUDEVIVA_API void LoScB_Liberation(void);

VUDEVIVA_API void LoScBN(double *FPrice, int Number_Paths, const char *Basis_Name,
                         int Basis_Dimension, int PayOff_Regressor_Start, int Antithetic,
                         VUDEVIVA_METHOD_TAIL);
VUDEVIVA_API void LoScBN_Allocation(char *Error, int N, int D, int d);
VUDEVIVA_API void LoScBN_Liberation(void);

/* Takes no basis name or regressor start, so its argument list cannot stand in for that of LoScB
   or LoScBN. */
VUDEVIVA_API void LoScBH(double *FPrice, int Number_Paths, int Basis_Dimension,
                         int Antithetic, VUDEVIVA_METHOD_TAIL);
VUDEVIVA_API void LoScBH_Allocation(char *Error, int N, int D, int d);
VUDEVIVA_API void LoScBH_Liberation(void);

/* Returns two prices, BPrice before FPrice, and has no Antithetic switch. */
VUDEVIVA_API void TsRoB(double *BPrice, double *FPrice, int Number_Paths,
                        const char *Basis_Name, int Basis_Dimension,
                        int PayOff_Regressor_Start, VUDEVIVA_METHOD_TAIL);
VUDEVIVA_API void TsRoB_Allocation(char *Error, int N, int D, int d);
VUDEVIVA_API void TsRoB_Liberation(void);

VUDEVIVA_END_DECLARATIONS

#endif /* VUDEVIVA_REGRESSION_H */
