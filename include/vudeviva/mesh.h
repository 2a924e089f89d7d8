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

/* ------------------------------------------------------------------ */
/* RaQ and QOpt: quantization grids and their tesselations             */
/* ------------------------------------------------------------------ */

VUDEVIVA_END_DECLARATIONS

#endif /* VUDEVIVA_MESH_H */
