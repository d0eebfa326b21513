// Operations on NURBS curves. Those that change a curve's form (reverse,
// split, join, copy, repair) return new curves and leave the input as it was;
// nwStdKnt, nwLenKnt and nwMtxNbs change the curve in place. `tol` is a tolerance record
// (point, parameter, approximation); null means the record of nfSetTol.
#pragma once

#include "nimbrel/geometry_types.h"

// The same curve running the other way over the same parameter range; the
// analytic description is mirrored to match. Null on a null input.
NbcHandle nwRevNbs(NbcHandle h);
// Pieces before and after t; t must lie inside the range by more than the
// parameter tolerance. Both pieces keep the tag and description.
int nwBrkNb3(const double* tol, NbcHandle h, double t, NbcHandle* before, NbcHandle* after);
// a followed by b; b's end must lie within the point tolerance of a's end.
// b's parameters continue from a's end; the lower order is raised; the joint
// becomes C0 at the midpoint of the two ends. The description survives when
// both are pieces of one line, circle or ellipse; otherwise the tag is -1
// (undetermined) unless both were free form.
int nwConNbs(const double* tol, NbcHandle a, NbcHandle b, NbcHandle* out);
// Arc length between t0 and t1 (clamped to the range); negative on failure.
double nwLenNbs(const double* tol, NbcHandle h, double t0, double t1);
// Merges knots closer than the parameter tolerance (scaled by the range)
// where the merged run stays within the order. In place.
int nwStdKnt(const double* tol, NbcHandle h);
// Free-form curves only: each piece between C0 joints (knots repeated order - 1
// times) gets a span equal to its arc length, from the same start. Exact;
// readers that search by parameter then see short pieces beside long ones.
// Curves of one piece or with an analytic description are left as they are.
// In place.
int nwLenKnt(const double* tol, NbcHandle h);
// Clamps the ends: end knots repeated exactly `order` times, dead points
// dropped. *changed = 1 and *out a new curve when anything changed, else
// *changed = 0 and *out = null.
int nwMltTermKnt(NbcHandle h, int* changed, NbcHandle* out);
// In place by a 4x4 affine matrix (rows; translation in the fourth column).
// The description is kept when the map preserves it (any affine map for a
// line, similarities for conics); otherwise the curve becomes free form.
int nwMtxNbs(const double* tol, const double M[16], NbcHandle h);
// Tight axis-parallel box: min x, y, z then max x, y, z.
int nwBoxNbs(const double* tol, NbcHandle h, double box[6]);
// Offset of a curve lying in the plane square to the unit `planeNormal`, by D
// towards planeNormal x tangent: a cubic non-rational curve over the same
// parameters, within the approximation tolerance of `tol` of the exact
// offset. Refused where the tangent vanishes, where the offset reaches a
// centre of curvature (it would fold back on itself), or where the tolerance
// cannot be met.
int nwOffNbs(const double* tol, NbcHandle h, const double planeNormal[3], double D, NbcHandle* out);
// A straight line from a to b (tag 1); refused when a and b coincide.
int nwCvLnNb(const double* tol, int reserved, const double a[3], const double b[3], NbcHandle* out);

// Closed when the end points lie within ptol: 1 closed, 0 open, -1 on a null
// curve. Stores the flag in the curve.
int gm_CheckNbcOpnCls(const double* tol, double ptol, NbcHandle h);
// *rational = 1 when the weights differ by more than tol (relative); equal
// weights are set to 1 in place.
int gm_CheckNbcRational(double tol, NbcHandle h, int* rational);
int gm_GetNbcTerminals(NbcHandle h, double S[3], double E[3]);
// Periodic: closed within ptol and the unit tangents at the two ends agree
// (within 1e-6): 1 periodic, 0 not, -1 on a null curve.
int gm_CheckNbcPeriodic(const double* tol, double ptol, NbcHandle h);
// Joints where the curve breaks (an inner knot repeated `order` times) but the
// two sides meet within the point tolerance become C0 joints.
int gm_MakeNbcC0Con(NbcHandle h, int* changed, NbcHandle* out);
