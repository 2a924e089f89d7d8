/*
 * vudeviva: Monte Carlo pricing of Bermudan basket options under a
 * multi-dimensional Black-Scholes model.
 *
 * Public C interface of vudeviva.so. Every routine has C linkage.
 *
 * Conventions shared by every routine:
 *  - `Error` is the caller's message buffer of Length_Max (10000) chars,
 *    always holding a zero-terminated text; routines only append to it
 *    (text that does not fit is cut) and an empty buffer means all is well.
 *    The method routines (LoScB, ...) empty it when they start.
 *  - Matrices are row-major; d x d correlations are "expanded": 1.0 on the
 *    diagonal and rho_jk at index j*d + k for j < k (see Expand_Correlation).
 *  - Path arrays are path-major: path p, asset k at index p*d + k.
 *  - Nothing is reentrant: one pricing request at a time per process.
 */
#ifndef VUDEVIVA_H
#define VUDEVIVA_H

#if defined(_WIN32)
#define VUDEVIVA_API __declspec(dllexport)
#else
#define VUDEVIVA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ */
/* Message buffer and shared texts                                     */
/* ------------------------------------------------------------------ */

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
VUDEVIVA_API extern const char *const Dispersion_Error;

/* ------------------------------------------------------------------ */
/* Parameter records, result record and the repetition loop            */
/* ------------------------------------------------------------------ */

/* The method's parameters; each method reads only its own fields. */
typedef struct MethodParameters {
  int Number_Repetitions;
  int Number_Paths;
  const char *Generator_Name;
  int Number_Cells;            /* bama, raq, qopt */
  int Number_Batches;          /* bama */
  int Number_Mesh_Points;      /* brgl */
  const char *Basis_Name;      /* loscb, loscbn, tsrob */
  int Basis_Dimension;         /* loscb, loscbn, loscbh, tsrob */
  int PayOff_Regressor_Start;  /* loscb, loscbn, tsrob */
  int Antithetic;              /* loscb, loscbn, loscbh */
  const char *Tesselation_Directory; /* qopt */
  const char *Tesselation_Name;      /* qopt */
} MethodParameters;

typedef struct BlackScholesParameters {
  int BS_Dimension;            /* d */
  const double *Spot;          /* d values */
  double Rate;
  const double *Dividend;      /* d values */
  const double *Volatility;    /* d values */
  const double *Correlation;   /* expanded d*d values */
} BlackScholesParameters;

typedef struct OptionParameters {
  const char *PayOff;          /* a payoff name or a formula */
  double Maturity;
  int Number_Dates;            /* L, dates t_0 = 0 ... t_(L-1) = Maturity */
  const double *Basket;        /* d weights */
  const double *Strike;        /* 1 or d strikes */
} OptionParameters;

/* One run of a method: the adapter between the records and the method
 * routine. BPrice / FPrice point to one double each (NULL when the method
 * has no such price). */
typedef void (*MethodRoutine)(double *BPrice, double *FPrice, char *Error,
                              int Last_Repetition,
                              const MethodParameters *Method,
                              const BlackScholesParameters *Model,
                              const OptionParameters *Option);

typedef struct PricingMethod {
  const char *Name;       /* "loscb" */
  const char *Type_Name;  /* "LoScB_Price" */
  int Has_BPrice;
  int Has_FPrice;
  MethodRoutine Run;
} PricingMethod;

/* The built-in methods by host name ("loscb", "tsrob", ...); NULL when
 * unknown. */
VUDEVIVA_API const PricingMethod *Find_Pricing_Method(const char *Name);

/* Receives the progress text of the repetition loop; NULL means silent. */
typedef void (*ProgressSink)(const char *Text);

typedef struct PricingResult {
  const char *Type_Name;       /* "LoScB_Price", ... */
  int Number_Prices;           /* entries of BPrice and FPrice */
  double *BPrice;              /* NULL when the method has no BPrice */
  double *FPrice;              /* NULL when the method has no FPrice */
  char Message[VUDEVIVA_LENGTH_MAX];
} PricingResult;

/* Selects the generator and runs the method Number_Repetitions times.
 * Release the price vectors with Free_PricingResult. */
VUDEVIVA_API PricingResult Run_Repetitions(const PricingMethod *Method,
                                           const MethodParameters *Method_Parameters,
                                           const BlackScholesParameters *Model,
                                           const OptionParameters *Option,
                                           ProgressSink Progress);
VUDEVIVA_API void Free_PricingResult(PricingResult *Result);

/* Expands a correlation input of m x n values (stored row-major for the
 * d x d shape, Input[j*d + k] giving the pair j < k) into the d*d array the
 * methods take: a 1 x 1 value for every pair, a d x d matrix, or a column
 * of d(d-1)/2 values in the order (0,1), (0,2), ..., (d-2,d-1).
 * Returns 0 when expanded, 1 when the shape is none of these. */
VUDEVIVA_API int Expand_Correlation(int d, const double *Input, int m, int n,
                                    double *Output);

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

/* ------------------------------------------------------------------ */
/* Black-Scholes model                                                 */
/* ------------------------------------------------------------------ */

VUDEVIVA_API extern const double pi; /* 3.14159265358979 */

VUDEVIVA_API void CheckParameterBS(char *Error, const double *Spot, double Rate,
                                   const double *Dividend, double Maturity,
                                   int BS_Dimension, const double *Volatility,
                                   const double *Correlation);
VUDEVIVA_API void Init_BS(char *Error, int BS_Dimension, const double *Volatility,
                          const double *Correlation, double Rate,
                          const double *Dividend);
VUDEVIVA_API void End_BS(void);
VUDEVIVA_API double Discount(double t, double Rate);
VUDEVIVA_API void Compute_Inv_Sqrt_BS_Dispersion(double t, int d, const double *Spot,
                                                 double Rate, const double *Dividend);

/* Paths */
VUDEVIVA_API void Init_Brownian_Bridge(double *Brownian_Bridge, int N, int d, double T);
VUDEVIVA_API void Compute_Brownian_Bridge(double *Brownian_Bridge, double t, double h,
                                          int d, int N);
VUDEVIVA_API void Init_Brownian_Bridge_A(double *Brownian_Bridge, int N, int d, double T);
VUDEVIVA_API void Compute_Brownian_Bridge_A(double *Brownian_Bridge, double t, double h,
                                            int d, int N);
VUDEVIVA_API void Backward_Path(double *Paths, const double *Brownian_Bridge,
                                const double *Spot, double t, int N, int d);
VUDEVIVA_API void NormalisedPaths(const double *Paths, double *PathsN, int N, int d);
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

/* ------------------------------------------------------------------ */
/* Payoffs                                                             */
/* ------------------------------------------------------------------ */

/* Undiscounted payoff of the d prices of one date. */
typedef double (*PayoffFunction)(const double *Prices);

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
VUDEVIVA_API double ComputePayOff(const double *Prices);
VUDEVIVA_API int AjouterConstante(const char *Name, double Value);

/* ------------------------------------------------------------------ */
/* Regression bases                                                    */
/* ------------------------------------------------------------------ */

/* Value of basis function n (0 <= n < D) at the point x. */
typedef double (*BasisFunction)(const double *x, int n);

VUDEVIVA_API void Name_To_Basis(char *Error, const char *Name, BasisFunction *Basis,
                                int Basis_Dimension);
VUDEVIVA_API int CheckBasisDimension(char *Error, const char *Name, int Basis_Dimension);
VUDEVIVA_API int TestBasisDimension(char *Error, const char *Name,
                                    const char *Basis_Name, int Basis_Dimension,
                                    int Limit);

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
VUDEVIVA_API extern const int TensorBasisD3[20 * 3];
VUDEVIVA_API extern const int TensorBasisD4[21 * 4];
VUDEVIVA_API extern const int TensorBasisD5[20 * 5];
VUDEVIVA_API extern const int TensorBasisD6[19 * 6];
VUDEVIVA_API extern const int TensorBasisD7[20 * 7];
VUDEVIVA_API extern const int TensorBasisD8[23 * 8];
VUDEVIVA_API extern const int TensorBasisD9[26 * 9];
VUDEVIVA_API extern const int TensorBasisD10[29 * 10];

/* ------------------------------------------------------------------ */
/* Regression methods                                                  */
/* ------------------------------------------------------------------ */
/* Common tail of every method routine: Error, Last_Repetition, PayOff,
 * Basket, Strike, Maturity, Number_Dates, Spot, Rate, Dividend,
 * BS_Dimension, Volatility, Correlation. */

VUDEVIVA_API void LoScB(double *FPrice, int Number_Paths, const char *Basis_Name,
                        int Basis_Dimension, int PayOff_Regressor_Start, int Antithetic,
                        char *Error, int Last_Repetition, const char *PayOff,
                        const double *Basket, const double *Strike, double Maturity,
                        int Number_Dates, const double *Spot, double Rate,
                        const double *Dividend, int BS_Dimension,
                        const double *Volatility, const double *Correlation);
VUDEVIVA_API void LoScB_Allocation(char *Error, int N, int D, int d);
VUDEVIVA_API void LoScB_Liberation(void);

VUDEVIVA_API void LoScBN(double *FPrice, int Number_Paths, const char *Basis_Name,
                         int Basis_Dimension, int PayOff_Regressor_Start, int Antithetic,
                         char *Error, int Last_Repetition, const char *PayOff,
                         const double *Basket, const double *Strike, double Maturity,
                         int Number_Dates, const double *Spot, double Rate,
                         const double *Dividend, int BS_Dimension,
                         const double *Volatility, const double *Correlation);
VUDEVIVA_API void LoScBN_Allocation(char *Error, int N, int D, int d);
VUDEVIVA_API void LoScBN_Liberation(void);

VUDEVIVA_API void LoScBH(double *FPrice, int Number_Paths, int Basis_Dimension,
                         int Antithetic, char *Error, int Last_Repetition,
                         const char *PayOff, const double *Basket, const double *Strike,
                         double Maturity, int Number_Dates, const double *Spot,
                         double Rate, const double *Dividend, int BS_Dimension,
                         const double *Volatility, const double *Correlation);
VUDEVIVA_API void LoScBH_Allocation(char *Error, int N, int D, int d);
VUDEVIVA_API void LoScBH_Liberation(void);

VUDEVIVA_API void TsRoB(double *BPrice, double *FPrice, int Number_Paths,
                        const char *Basis_Name, int Basis_Dimension,
                        int PayOff_Regressor_Start, char *Error, int Last_Repetition,
                        const char *PayOff, const double *Basket, const double *Strike,
                        double Maturity, int Number_Dates, const double *Spot,
                        double Rate, const double *Dividend, int BS_Dimension,
                        const double *Volatility, const double *Correlation);
VUDEVIVA_API void TsRoB_Allocation(char *Error, int N, int D, int d);
VUDEVIVA_API void TsRoB_Liberation(void);

#ifdef __cplusplus
}
#endif

#endif /* VUDEVIVA_H */
