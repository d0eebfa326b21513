// NURBS curves: creation, data access, evaluation and the shape operations.
//
// Layout: `order` = degree + 1; `n` control points in homogeneous form, four
// doubles each (w*x, w*y, w*z, w), w = 1 for a non-rational curve; the knot
// vector is expanded, n + order values. The parameter range is
// [knot[order-1], knot[n]]. End knots need not be clamped.
#pragma once

#include <span>

#include "nimbrel/geometry_types.h"

// --- Creation and lifetime -------------------------------------------------

// A new curve from `order`, `n`, 4*n homogeneous doubles and n + order knots.
// Refused (non-zero, *out untouched): order outside 2..kNbMaxOrder, n < order
// or beyond kNbMaxControlPoints, a weight that is not positive, a NaN or
// infinite value, decreasing knots, an empty range, an inner knot repeated
// more than `order` times.
int nwStNURB(int order, int n, const double* hompts, const double* knots, NbcHandle* out);
// The same with the lengths checked: fewer than 4*n doubles or fewer than
// n + order knots are refused; surplus knots are ignored.
int nwStNURB(int order, int n, std::span<const double> hompts, std::span<const double> knots, NbcHandle* out);
// What nwStNURB (the checked form) would answer, without making the curve.
int nwCheckNURB(int order, int n, std::span<const double> hompts, std::span<const double> knots);
// Frees the curve and clears the handle; a null handle is fine.
int nwFreNbs(NbcHandle* h);
// A deep copy (tag, closed flag and analytic description included), or null.
NbcHandle nwCpyNbs(NbcHandle h);

// --- Data access ------------------------------------------------------------

int ac_GetNbcOrder(NbcHandle h, int* order);
int ac_GetNbcNumCpt(NbcHandle h, int* n);
// Knot i of the expanded vector, 0 <= i < n + order.
int ac_GetNbcKnot(NbcHandle h, int i, double* knot);
// Control point i: (w*x, w*y, w*z) and w.
int ac_GetNbcCptHom(NbcHandle h, int i, double wxyz[3], double* w);
// 1 when the weights are not all equal, else 0.
int ac_GetNbcRational(NbcHandle h, int* rational);
int ac_GetNbcStartParam(NbcHandle h, double* t);
int ac_GetNbcEndParam(NbcHandle h, double* t);
// Analytic tag: 0 free form, 1 line, 3 circle, 4 ellipse, 5 parabola,
// 6 hyperbola, -1 undetermined. Setting a tag other than the one of the
// attached description drops the description.
int ac_GetNbcType(NbcHandle h, int* tag);
int ac_SetNbcType(NbcHandle h, int tag);
// Closed flag: 0 open, 1 closed; as set or as last found by gm_CheckNbcOpnCls.
int ac_GetNbcOpnCls(NbcHandle h, int* closed);
int ac_SetNbcOpnCls(NbcHandle h, int closed);

// --- Evaluation -------------------------------------------------------------

// Point at t, and when d1 / d2 are not null the first / second derivative.
// side 0 takes the limit from above at a knot, 1 the limit from below.
// t outside the range is clamped to it.
int nwGtPtVc(const double* tol, int side, double t, NbcHandle h, double pt[3], double d1[3], double d2[3]);
