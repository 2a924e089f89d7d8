/*
 * vudeviva: the methods that value the option on cells, meshes or grids, and
 * the tesselations the quantization methods read and search.
 */
#ifndef VUDEVIVA_MESH_H
#define VUDEVIVA_MESH_H

#include "frame.h"

VUDEVIVA_BEGIN_DECLARATIONS

/* Each routine: its price(s), its own parameters, then the common tail
 * (VUDEVIVA_METHOD_TAIL). */

/* ------------------------------------------------------------------ */
/* BaMa and BrGl: cells of payoff values, stochastic mesh               */
/* ------------------------------------------------------------------ */

/* Barraquand-Martineau: the payoff values of each date cut into
 * Number_Cells cells, whose bounds come from Number_Batches batches of
 * Number_Cells simulated payoffs; a Markov chain on the cells estimated from
 * Number_Paths forward paths; the price by dynamic programming on it. */
VUDEVIVA_API void BaMa(double *BPrice, int Number_Paths, int Number_Cells, int Number_Batches,
                       VUDEVIVA_METHOD_TAIL);
VUDEVIVA_API void BaMa_Allocation(char *Error, int K, int d, int L);
VUDEVIVA_API void BaMa_Liberation(void);
/* The steps of BaMa, on the arrays of the current request (they do nothing,
 * or give cell 0, without them). */
VUDEVIVA_API void InitQ(char *Error, int K, int Number_Batches, int d, int L, const double *Spot,
                        double h, double Sqrt_h);
VUDEVIVA_API void Init_Cells(int d, int L, int Number_Paths, int K, const double *Spot, double h,
                             double Sqrt_h);
VUDEVIVA_API int Number_Cell(double Value, int t, int K);

/* Broadie-Glasserman stochastic mesh of Number_Mesh_Points nodes per date:
 * BPrice the mesh estimate, FPrice the estimate of Number_Paths paths
 * stopped by the mesh's rule. */
VUDEVIVA_API void BrGl(double *BPrice, double *FPrice, int Number_Paths, int Number_Mesh_Points,
                       VUDEVIVA_METHOD_TAIL);
VUDEVIVA_API void BrGl_Allocation(char *Error, int b, int L, int d);
VUDEVIVA_API void Brod_Liberation(void);
/* The steps of BrGl, on the arrays of the current request (they do nothing,
 * or give 0.0, without them). */
VUDEVIVA_API void InitMesh(int b, int d, const double *Spot, int L, double h, double Sqrt_h);
VUDEVIVA_API double MeshDensity(int t, const double *y, int L, int b, int d, const double *Spot,
                                double h);
VUDEVIVA_API double Weight(int t, const double *x, const double *y, int j, int d, double h,
                           int b);

/* ------------------------------------------------------------------ */
/* RaQ and QOpt: quantization grids and their tesselations             */
/* ------------------------------------------------------------------ */
/* Both write the grid estimate to BPrice and the path estimate to FPrice.
 * QOpt reads its grid from Tesselation_Directory followed by
 * Tesselation_Name or, when the name starts with the letter d, from the
 * default file "<Tesselation_Directory>d<d>n<K>.tes": four header words,
 * then K records of d coordinates and a radius. */

VUDEVIVA_API void RaQ(double *BPrice, double *FPrice, int Number_Paths, int Number_Cells,
                      VUDEVIVA_METHOD_TAIL);
VUDEVIVA_API void RaQ_Allocation(char *Error, int K, int d, int L, int M);
VUDEVIVA_API void RaQ_Liberation(void);

VUDEVIVA_API void QOpt(double *BPrice, double *FPrice, int Number_Paths, int Number_Cells,
                       const char *Tesselation_Directory, const char *Tesselation_Name,
                       VUDEVIVA_METHOD_TAIL);
VUDEVIVA_API void QOpt_Allocation(char *Error, int K, int d, int L, int M);
VUDEVIVA_API void QOpt_Liberation(void);

VUDEVIVA_END_DECLARATIONS

#endif /* VUDEVIVA_MESH_H */
