/*
 * vudeviva: the polynomial regression bases and their degree tables.
 */
#ifndef VUDEVIVA_BASIS_H
#define VUDEVIVA_BASIS_H

#include "base.h"

/* Maps a basis name and size to a function pointer, through which a caller can evaluate basis
   function n at a point without knowing which polynomials lie behind it. The integer tables
   describe polynomials by their degree in each coordinate. */
VUDEVIVA_BEGIN_DECLARATIONS

/* ------------------------------------------------------------------ */
/* Regression bases                                                    */
/* ------------------------------------------------------------------ */

/* Value of basis function n (0 <= n < D) at the point x. */
typedef double (*BasisFunction)(const double *x, int n);

/* The choice comes back through *Basis and a failure as text appended to Error, so check Error
   before calling the pointer. The pointer does not carry Basis_Dimension; the caller must keep n
   below it. */
VUDEVIVA_API void Name_To_Basis(char *Error, const char *Name, BasisFunction *Basis,
                                int Basis_Dimension);
VUDEVIVA_API int CheckBasisDimension(char *Error, const char *Name, int Basis_Dimension);
VUDEVIVA_API int TestBasisDimension(char *Error, const char *Name,
                                    const char *Basis_Name, int Basis_Dimension,
                                    int Limit);

/* This and the routines below match BasisFunction, so each can be stored in that pointer. Neither
   the length of x nor D is passed, so the caller must get both right. */
VUDEVIVA_API double CanoniqueD1(const double *x, int n);
VUDEVIVA_API double CanoniqueD2(const double *x, int n);
VUDEVIVA_API double CanoniqueD3(const double *x, int n);
VUDEVIVA_API double CanoniqueD4(const double *x, int n);
VUDEVIVA_API double CanoniqueD5(const double *x, int n);
VUDEVIVA_API double CanoniqueD6(const double *x, int n);
VUDEVIVA_API double CanoniqueD7(const double *x, int n);
VUDEVIVA_API double CanoniqueD8(const double *x, int n);
VUDEVIVA_API double CanoniqueD9(const double *x, int n);
VUDEVIVA_API double CanoniqueD10(const double *x, int n);
VUDEVIVA_API double HermiteD1(const double *x, int n);
VUDEVIVA_API double HermiteD2(const double *x, int n);
VUDEVIVA_API double HermiteD3(const double *x, int n);
VUDEVIVA_API double HermiteD4(const double *x, int n);
VUDEVIVA_API double HermiteD5(const double *x, int n);
VUDEVIVA_API double HermiteD6(const double *x, int n);
VUDEVIVA_API double HermiteD7(const double *x, int n);
VUDEVIVA_API double HermiteD8(const double *x, int n);
VUDEVIVA_API double HermiteD9(const double *x, int n);
VUDEVIVA_API double HermiteD10(const double *x, int n);

/* Degree tables: row n holds the degree of each of the m coordinates. */
VUDEVIVA_API extern const int TensorBasisD2[21 * 2];
/* Stored flat: the degree of coordinate j in row n is at n*3 + j, so row 4 takes indexes 12 to 14
   and the last row, 19, ends at 59. */
VUDEVIVA_API extern const int TensorBasisD3[20 * 3];
VUDEVIVA_API extern const int TensorBasisD4[21 * 4];
VUDEVIVA_API extern const int TensorBasisD5[20 * 5];
VUDEVIVA_API extern const int TensorBasisD6[19 * 6];
VUDEVIVA_API extern const int TensorBasisD7[20 * 7];
VUDEVIVA_API extern const int TensorBasisD8[23 * 8];
VUDEVIVA_API extern const int TensorBasisD9[26 * 9];
/* Row counts differ between tables: n = 19 is a valid row here (29 rows) but lies past the end of
   TensorBasisD6 (19 rows). */
VUDEVIVA_API extern const int TensorBasisD10[29 * 10];

VUDEVIVA_END_DECLARATIONS

#endif /* VUDEVIVA_BASIS_H */
