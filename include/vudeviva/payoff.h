/*
 * vudeviva: named basket payoffs, payoff selection and the formula compiler.
 */
#ifndef VUDEVIVA_PAYOFF_H
#define VUDEVIVA_PAYOFF_H

#include "base.h"

/* Turns a payoff name or a formula into a function of one date's prices. The selectors hand back a
   PayoffFunction through a pointer, and the named payoffs and ComputePayOff share that signature,
   so a pricing can call either kind alike. Only the prices are passed, so strikes and basket
   weights must be in place before the first call. */
VUDEVIVA_BEGIN_DECLARATIONS

/* ------------------------------------------------------------------ */
/* Payoffs                                                             */
/* ------------------------------------------------------------------ */

/* Undiscounted payoff of the d prices of one date. */
typedef double (*PayoffFunction)(const double *Prices);

/* BS_Dimension is a double here but an int in Compilation; an int argument converts silently. */
VUDEVIVA_API void CheckParameterOP(char *Error, const double *Basket,
                                   const double *Strike, double BS_Dimension,
                                   const char *PayOff_Name, PayoffFunction *PayOff);
VUDEVIVA_API void Name_To_Option(char *Error, const char *PayOff_Name,
                                 PayoffFunction *PayOff);
VUDEVIVA_API double Max(double a, double b);
VUDEVIVA_API double Min(double a, double b);

VUDEVIVA_API double CallBasket(const double *Prices);
VUDEVIVA_API double PutBasket(const double *Prices);
VUDEVIVA_API double CallMax(const double *Prices);
VUDEVIVA_API double PutMin(const double *Prices);
VUDEVIVA_API double CallGeom(const double *Prices);
VUDEVIVA_API double PutGeom(const double *Prices);
VUDEVIVA_API double BestOfCall(const double *Prices);
VUDEVIVA_API double MinOfPut(const double *Prices);

/* Formulas: "K=100;L=2@max(s1-K;0)*L" */
VUDEVIVA_API int Compilation(const char *Formula, char *Error, int BS_Dimension);
VUDEVIVA_API void KillFormulae(void);
/* With the formula above, s1 = 110 gives (110 - 100) * 2 = 20, and s1 = 90 gives 0. */
VUDEVIVA_API double ComputePayOff(const double *Prices);
VUDEVIVA_API int AjouterConstante(const char *Name, double Value);

VUDEVIVA_END_DECLARATIONS

#endif /* VUDEVIVA_PAYOFF_H */
