// Operations on NURBS surfaces. Those that change a surface's form return new
// surfaces and leave the input as it was; nfStdKnt and nfMtxNbf work in
// place. `tol` is a tolerance record; null means the record of nfSetTol.
#pragma once

#include "nimbrel/geometry_types.h"

// u and v exchanged, which reverses the normal: the normal direction and the
// rotation parameter flags are toggled. Null on a null input.
NbfHandle nfTrpNbf(NbfHandle h);
// Clamps the end knots in both directions (see nwMltTermKnt).
int nfMltTermKnt(NbfHandle h, int* changed, NbfHandle* out);
// Pieces below and above `value` in direction dir (0 u, 1 v); the value must
// lie inside the range by more than the parameter tolerance.
int nfBrkNb2(const double* tol, int dir, double value, NbfHandle h, NbfHandle* lower, NbfHandle* upper);
// The degrees in u and v; the other four pointers are reserved and may be null.
int nfGetInt(NbfHandle h, int* uDegree, int* vDegree, int* r1, int* r2, int* r3, int* r4);
// Knot standardisation (see nwStdKnt) in u (dir 0), v (1) or both (2).
int nfStdKnt(const double* tol, int dir, NbfHandle h);
// In place by a 4x4 affine matrix; the description is kept under similarities.
int nfMtxNbf(const double* tol, const double M[16], NbfHandle h);

// Closure flags from the geometry (opposite boundaries within ptol), stored
// in the surface and returned.
int gm_CheckNbfOpnCls(const double* tol, double ptol, NbfHandle h, int* uClosed, int* vClosed);
// Rational flags per direction; weights that are all equal are set to 1.
int gm_CheckNbfRational(const double* tol, NbfHandle h, int* uRational, int* vRational);
// Periodic in a direction: closed there and the derivatives across the two
// boundaries agree in direction (within 1e-6) at the sampled points.
int gm_CheckNbfPeriodic(const double* tol, double ptol, NbfHandle h, int* uPeriodic, int* vPeriodic);
// The checks above together, run on a freshly made surface.
int gm_CheckNbfFlagAll(const double* tol, double ptol, NbfHandle h);

// Offset by D along the unit normal times side (+1 or -1): a bicubic
// non-rational surface within the approximation tolerance of the exact
// offset. Refused where the normal is undefined at a sample.
int sfOffSrf2(NbfHandle h, int side, double D, int reserved, NbfHandle* out);
// Non-rational bicubic approximation within the approximation tolerance of
// `record` (point, parameter, approximation); the angle tolerance and the
// third argument are accepted for the caller's convention and unused.
int mkApNb40(const double* record, double angleTol, int reserved, NbfHandle h, NbfHandle* out);
