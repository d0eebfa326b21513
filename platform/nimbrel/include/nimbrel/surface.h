// NURBS surfaces: creation, data access, evaluation and the shape operations.
//
// Layout: orders ku, kv (degree + 1); nu * nv homogeneous control points
// (w*x, w*y, w*z, w), row by row with the first index along u: point (i, j)
// is at 4 * (i * nv + j). Knot vectors are expanded: nu + ku and nv + kv
// values. A direction argument is 0 for u and 1 for v.
#pragma once

#include <span>

#include "nimbrel/geometry_types.h"

// --- Creation and lifetime -------------------------------------------------

// Refused as nwStNURB refuses a curve, in each direction, and when
// nu * nv exceeds kNbMaxControlPoints.
int nfStNURB(int ku, int kv, int nu, int nv, const double* hompts, const double* uKnots, const double* vKnots,
             NbfHandle* out);
// The same with the lengths checked (4*nu*nv points, nu+ku and nv+kv knots).
int nfStNURB(int ku, int kv, int nu, int nv, std::span<const double> hompts, std::span<const double> uKnots,
             std::span<const double> vKnots, NbfHandle* out);
int nfFreNbf(NbfHandle* h);
NbfHandle nfCpyNbf(NbfHandle h);

// --- Data access ------------------------------------------------------------

int ac_GetNbfOrder(NbfHandle h, int* ku, int* kv);
int ac_GetNbfNumCpt(NbfHandle h, int* nu, int* nv);
int ac_GetNbfKnot(NbfHandle h, int dir, int i, double* knot);
// Control point (i, j), i along u: (w*x, w*y, w*z, w).
int ac_GetNbfCntrolPoint(NbfHandle h, int i, int j, double xyzw[4]);
// 1 when the weights vary along direction dir, else 0.
int ac_GetNbfRational(NbfHandle h, int dir, int* rational);
int ac_GetNbfStartParam(NbfHandle h, int dir, double* value);
int ac_GetNbfEndParam(NbfHandle h, int dir, double* value);
// Analytic tag: 1 plane, 2 cylinder, 3 cone, 4 sphere, 5 torus,
// 6 revolution, 7 tabulated cylinder, 8 infinite plane, -1 none.
int ac_GetNbfType(NbfHandle h, int* tag);
int ac_SetNbfType(NbfHandle h, int tag);
int ac_GetNbfOpnCls(NbfHandle h, int* uClosed, int* vClosed);
int ac_SetNbfOpnCls(NbfHandle h, int uClosed, int vClosed);

// --- Evaluation -------------------------------------------------------------

// Point at (u, v) and, when du / dv are not null, the partial derivatives.
// side 0 takes limits from above at knots, 1 from below. Clamped to the range.
int nfGtPtVc(const double* tol, int side, double u, double v, NbfHandle h, double pt[3], double du[3], double dv[3]);
