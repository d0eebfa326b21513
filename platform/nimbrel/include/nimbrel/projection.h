// Projection of a point on a curve or a surface, and curves on surfaces.
#pragma once

#include "nimbrel/geometry_types.h"

// The nearest point of the whole curve: parameter, foot point and distance.
// Every local minimum of the distance found by sampling each knot span is
// polished by safeguarded Newton steps (bounded); the ends count as
// candidates. apprTol is accepted for the caller's convention.
int nwPrjPnt(const double* tol, double apprTol, NbcHandle h, const double point[3], double* t, double foot[3],
             double* distance);
// The local minimum reached from the start parameter t0.
int nwPrjPntFrom(const double* tol, double apprTol, NbcHandle h, const double point[3], double t0, double* t,
                 double foot[3], double* distance);
// The nearest point of the whole surface (grid samples, then damped Newton
// from the best of them, clamped to the parameter box).
int nfPrjPnt(const double* tol, NbfHandle h, const double point[3], double* u, double* v, double foot[3],
             double* distance);
// The local minimum reached from (u0, v0).
int nfPrjPntFrom(const double* tol, NbfHandle h, const double point[3], double u0, double v0, double* u, double* v,
                 double* foot, double* distance);

// The 3D curve S(u(t), v(t)) of a curve in the surface's parameter space (its
// x and y are u and v; z is ignored): a cubic within the approximation
// tolerance over the uv curve's range, C1 except for corners at the uv
// curve's knots and where it crosses the surface's knot lines. On a plane, cylinder, cone, sphere
// or torus description u and v are the analytic parameters.
int nfCvUvTo3d(const double* tol, NbfHandle surface, NbcHandle uvCurve, NbcHandle* out);

// Intersections of a curve with an analytic plane (bounded planes count only
// inside their u, v ranges). Each record is six doubles: x, y, z, the plane's
// u and v, the curve parameter. *records is malloc'd (release with free or
// the kernel's dv_free); none found gives count 0 and a null array.
int itPlnCrv(AcHandle plane, NbcHandle curve, const double* tol, int* count, double** records);
