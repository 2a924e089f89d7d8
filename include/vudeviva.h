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

/* One header per layer, each including what it builds on. */
#include "vudeviva/base.h"
#include "vudeviva/numerics.h"
#include "vudeviva/model.h"
#include "vudeviva/payoff.h"
#include "vudeviva/basis.h"
#include "vudeviva/frame.h"
#include "vudeviva/regression.h"
#include "vudeviva/mesh.h"
#include "vudeviva/interval.h"
#include "vudeviva/greeks.h"
#include "vudeviva/gateway.h"

#endif /* VUDEVIVA_H */
