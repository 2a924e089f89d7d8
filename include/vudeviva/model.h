/*
 * vudeviva: the multi-dimensional Black-Scholes model: parameter check and
 * set-up, paths forwards and backwards, transition densities.
 */
#ifndef VUDEVIVA_MODEL_H
#define VUDEVIVA_MODEL_H

#include "base.h"

/* Declares the model side of a pricing: parameters are checked and loaded once, then the path and
   density routines work on arrays the caller passes in. BS_TD and BlackScholes_Transformation take
   no volatility or correlation, so these have to come from the state Init_BS sets up. Init_BS
   therefore precedes them, and End_BS comes last. */
VUDEVIVA_BEGIN_DECLARATIONS

/* ------------------------------------------------------------------ */
/* Black-Scholes model                                                 */
/* ------------------------------------------------------------------ */

VUDEVIVA_API extern const double pi; /* 3.14159265358979 */

/* Dividend and Volatility hold BS_Dimension values and Correlation the full square, so 3 assets
   need 3, 3 and 9. */
VUDEVIVA_API void CheckParameterBS(char *Error, const double *Spot, double Rate,
                                   const double *Dividend, double Maturity,
                                   int BS_Dimension, const double *Volatility,
                                   const double *Correlation);
VUDEVIVA_API void Init_BS(char *Error, int BS_Dimension, const double *Volatility,
                          const double *Correlation, double Rate,
                          const double *Dividend);
VUDEVIVA_API void End_BS(void);
VUDEVIVA_API double Discount(double t, double Rate);
/* The pointers are const and nothing is returned, so the result stays inside the library. */
VUDEVIVA_API void Compute_Inv_Sqrt_BS_Dispersion(double t, int d, const double *Spot,
                                                 double Rate, const double *Dividend);

/* Paths */
VUDEVIVA_API void Init_Brownian_Bridge(double *Brownian_Bridge, int N, int d, double T);
/* Takes d before N, while Init_Brownian_Bridge takes N before d; both are int, so a swap still
   compiles. */
VUDEVIVA_API void Compute_Brownian_Bridge(double *Brownian_Bridge, double t, double h,
                                          int d, int N);
VUDEVIVA_API void Init_Brownian_Bridge_A(double *Brownian_Bridge, int N, int d, double T);
VUDEVIVA_API void Compute_Brownian_Bridge_A(double *Brownian_Bridge, double t, double h,
                                            int d, int N);
VUDEVIVA_API void Backward_Path(double *Paths, const double *Brownian_Bridge,
                                const double *Spot, double t, int N, int d);
VUDEVIVA_API void NormalisedPaths(const double *Paths, double *PathsN, int N, int d);
/* Sqrt_h must match h, as both are passed: h = 0.25 goes with 0.5. */
VUDEVIVA_API void ForwardPath(double *Path, const double *Start, int Start_Index,
                              int Count, int d, double h, double Sqrt_h);
VUDEVIVA_API void BlackScholes_Transformation(double t, double *Prices,
                                              const double *Brownian, int d,
                                              const double *Spot);

/* Transition densities */
VUDEVIVA_API void BS_Transition_Allocation(char *Error, int d, double h);
VUDEVIVA_API void BS_Transition_Liberation(void);
VUDEVIVA_API double BS_TD(const double *x, const double *y, int d, double h);
VUDEVIVA_API void BS_Forward_Step(double *Out, const double *In, int d, double h,
                                  double Sqrt_h);

VUDEVIVA_END_DECLARATIONS

#endif /* VUDEVIVA_MODEL_H */
