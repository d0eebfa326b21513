// Analytic curves and surfaces: constructors, exact conversion to NURBS, the
// descriptions a NURBS shape carries, and their recognition.
//
// Frames: X and Y are unit vectors at right angles, Z = X x Y unless given.
// Angles in radians. A range whose start lies above its end is accepted and
// means the piece that runs from the start value to the end value: the object
// is stored mirrored (line: -D; conics: -Y; parabola: -A1) with the range
// negated, so every stored range increases.
#pragma once

#include "nimbrel/geometry_types.h"

// --- Curve constructors -----------------------------------------------------

// Point O + t D, t in [s, e]; D is normalised (refused when shorter than 1e-12).
int ac_CreateLine(const double origin[3], const double dir[3], double s, double e, AcHandle* out);
// C + r cos(q) X + r sin(q) Y, q in [a0, a1]; a span above 2 pi is cut to 2 pi.
int ac_CreateCircle(const double C[3], const double X[3], const double Y[3], double r, double a0, double a1,
                    AcHandle* out);
// C + A cos(q) X + B sin(q) Y, q in [a0, a1].
int ac_CreateEllipse(const double C[3], const double X[3], const double Y[3], double A, double B, double a0, double a1,
                     AcHandle* out);
// V + t A1 + k t^2 A2, t in [s, e]: A1 the tangent at the vertex, A2 the
// axis of symmetry, k = 1 / (4 focal distance).
int ac_CreateParabola(const double V[3], const double A1[3], const double A2[3], double k, double s, double e,
                      AcHandle* out);
// C + (a / cos q) X + b tan(q) Y, q in [s, e] inside (-pi/2, pi/2). The ends
// are kept within atan(100) of the asymptotes (|b tan q| <= 100 b) so that
// an untrimmed hyperbola stays finite.
int ac_CreateHyperbola(const double C[3], const double X[3], const double Y[3], double a, double b, double s, double e,
                       AcHandle* out);

// --- Surface constructors ---------------------------------------------------
// The frame is taken as x, z and y = z x x (right-handed); the y passed is
// not used. Reversed ranges are put in order (the covered part is the same).
// Parameterisations (u, v):
//   plane     o + u x + v y
//   cylinder  o + R (cos u x + sin u y) + v z
//   cone      apex + v (tan(a) (cos u x + sin u y) + z): v measured from the apex
//   sphere    c + R sin v (cos u x + sin u y) - R cos v z, v in [0, pi]
//   torus     c + (R + r cos v)(cos u x + sin u y) + r sin v z; R < r is a
//             self-intersecting torus: v within [-acos(-R/r), acos(-R/r)] is
//             the outer (apple) part, the rest the inner (lemon) part
//   revolution  the profile turned by u about the axis, v its parameter

int ac_CreatePlane(const double o[3], const double x[3], const double y[3], const double z[3], double umin, double umax,
                   double vmin, double vmax, AcHandle* out);
int ac_CreateInfinitePlane(const double o[3], const double x[3], const double y[3], const double z[3], AcHandle* out);
int ac_CreateCylinder(const double o[3], const double x[3], const double y[3], const double z[3], double R, double umin,
                      double umax, double vmin, double vmax, AcHandle* out);
int ac_CreateCone(const double apex[3], const double x[3], const double y[3], const double z[3], double semiAngle,
                  double umin, double umax, double vmin, double vmax, AcHandle* out);
int ac_CreateSphere(const double c[3], const double x[3], const double y[3], const double z[3], double R, double umin,
                    double umax, double vmin, double vmax, AcHandle* out);
int ac_CreateTorus(const double c[3], const double x[3], const double y[3], const double z[3], double R, double r,
                   double umin, double umax, double vmin, double vmax, AcHandle* out);
// Keeps its own copy of the profile; release the object with nfFreGeo.
int ac_CreateRevolution(const double loc[3], const double x[3], const double y[3], const double axis[3], double umin,
                        double umax, double t0, double t1, NbcHandle profile, AcHandle* out);
// Frees any analytic object made by a constructor and clears the handle.
int nfFreGeo(AcHandle* a);

// 0 ordinary torus, 1 inner (lemon) part, 2 outer (apple) part.
int ac_TorusIsLemon(AcHandle torus, int* kind);

// --- Exact conversion to NURBS ----------------------------------------------
// The result carries the analytic tag and description. Curves: lines are
// degree 1, parabolas one polynomial quadratic piece with the parameter of
// the analytic curve; circles, ellipses and hyperbolas are rational
// quadratic pieces of at most a quarter turn whose knots are the analytic
// parameters at the piece ends.

int gm_CnvLineToNURB(AcHandle a, NbcHandle* out);
int gm_CnvCircleToNURB(AcHandle a, NbcHandle* out);
int gm_CnvEllipseToNURB(AcHandle a, NbcHandle* out);
int gm_CnvParabolaToNURB(AcHandle a, NbcHandle* out);
int gm_CnvHyperbolaToNURB(AcHandle a, NbcHandle* out);

// Surfaces keep u and v of the analytic surface at knots and along straight
// directions. sense 1 keeps the natural normal; 0 reverses u, which reverses
// the normal (ac_GetNbfNormalDirection then gives 0). The first argument is
// reserved and ignored.
int gm_CnvPlaneToNURB(AcHandle a, NbfHandle* out);
// An infinite plane becomes the square [-1e6, 1e6]^2 of its frame.
int gm_CnvInfPlaneToNURB(AcHandle a, NbfHandle* out);
int gm_CnvCylinderToNURB(int reserved, int sense, AcHandle a, NbfHandle* out);
int gm_CnvConeToNURB(int reserved, int sense, AcHandle a, NbfHandle* out);
int gm_CnvSphereToNURB(int reserved, int sense, AcHandle a, NbfHandle* out);
int gm_CnvTorusToNURB(int reserved, int sense, AcHandle a, NbfHandle* out);
int gm_CnvRevolutionToNURB(int reserved, AcHandle a, NbfHandle* out);

// --- Descriptions carried by a curve (non-zero: none of that kind) ----------
// The object returned points into the curve: valid while the curve lives and
// is unchanged; never freed.

int ac_GetNbcLine(NbcHandle h, AcHandle* a);
int ac_GetNbcCircle(NbcHandle h, AcHandle* a);
int ac_GetNbcEllipse(NbcHandle h, AcHandle* a);
int ac_GetNbcParabora(NbcHandle h, AcHandle* a);
int ac_GetNbcHyperbola(NbcHandle h, AcHandle* a);
int ac_GetLineParam(AcHandle a, double O[3], double D[3], double* s, double* e);
int ac_GetCircleParam(AcHandle a, double C[3], double X[3], double Y[3], double* r);
int ac_GetEllipseParam(AcHandle a, double C[3], double X[3], double Y[3], double* A, double* B);
int ac_GetParaboraParam(AcHandle a, double V[3], double A1[3], double A2[3], double* k);
int ac_GetHyperbolaParam(AcHandle a, double C[3], double X[3], double Y[3], double* A, double* B);

// --- Descriptions carried by a surface ---------------------------------------

int ac_GetNbfPlane(NbfHandle h, AcHandle* a);
int ac_GetNbfInfinitePlane(NbfHandle h, AcHandle* a);
int ac_GetNbfCylinder(NbfHandle h, AcHandle* a);
int ac_GetNbfCone(NbfHandle h, AcHandle* a);
int ac_GetNbfSphere(NbfHandle h, AcHandle* a);
int ac_GetNbfTorus(NbfHandle h, AcHandle* a);
int ac_GetNbfRevolution(NbfHandle h, AcHandle* a);
int ac_GetNbfTabCyl(NbfHandle h, AcHandle* a);
int ac_GetPlaneAll(AcHandle a, double o[3], double x[3], double y[3], double z[3]);
int ac_GetInfinitePlaneAll(AcHandle a, double o[3], double x[3], double y[3], double z[3]);
int ac_GetCylinderAll(AcHandle a, double o[3], double x[3], double y[3], double z[3], double* R);
int ac_GetSphereAll(AcHandle a, double c[3], double x[3], double y[3], double z[3], double* R);
int ac_GetConeAll(AcHandle a, double apex[3], double x[3], double y[3], double z[3], double* semiAngle, double* vStart,
                  double* vEnd);
int ac_GetTorusAll(AcHandle a, double c[3], double x[3], double y[3], double z[3], double* R, double* r);
// The profile is a new curve (the surface's first u-isocurve), freed by the
// caller with nwFreNbs.
int ac_GetRevolutionAll(AcHandle a, double axisOrigin[3], double axisDir[3], NbcHandle* profile);
// d the unit extrusion direction, the directrix a new curve (freed by the
// caller), [s0, s1] the extrusion range along d, [t0, t1] the directrix range.
int ac_GetTabCylAll(AcHandle a, double d[3], NbcHandle* directrix, double* s0, double* s1, double* t0, double* t1);

// Normal direction: 1 when the NURBS normal (Su x Sv) agrees with the natural
// normal of its analytic surface, 0 when it is reversed.
int ac_GetNbfNormalDirection(NbfHandle h, int* direction);
int ac_SetNbfNormalDirection(NbfHandle h, int direction);
// Rotation parameter: 1 when u runs along the swept curve (profile of a
// revolution, directrix of an extrusion), 0 when u is the sweep itself.
// Surfaces made by gm_CnvRevolutionToNURB give 0; nfTrpNbf toggles it.
int ac_GetNbfRotationParam(NbfHandle h, int* value);

// --- Recognition --------------------------------------------------------------
// The tolerance record (point tolerance first) decides what counts as lying
// on the analytic shape. 0 = the shape carries (or now carries) a description.
// Curves: a kept description, else a line, a circular arc, or an ellipse,
// parabola or hyperbola (a least-squares conic through the samples) found in
// the geometry. Surfaces: a kept description, else, in this order, a plane; a
// net whose isocurves in one direction are coaxial circles (cylinder, cone,
// sphere, torus with its apple and lemon parts, else a surface of
// revolution, with the normal direction found from the geometry); a
// tabulated cylinder (straight, parallel lines of one length along v).
int gm_AttachAnalyticCurve(const double* tol, NbcHandle h);
int gm_AttachAnalyticSurface(const double* tol, NbfHandle h);

// --- Flat copy of a description, for storing shapes in files ------------------
// kind, o[3], x[3], y[3], z[3], p[8] as doubles; a surface record adds the
// normal direction and the rotation parameter. kind 0 means none.
inline constexpr int kNbAnalyticRecordSize = 23;
int nwGetAnalyticRecord(NbcHandle h, double record[kNbAnalyticRecordSize]);
int nwSetAnalyticRecord(NbcHandle h, const double record[kNbAnalyticRecordSize]);
int nfGetAnalyticRecord(NbfHandle h, double record[kNbAnalyticRecordSize]);
int nfSetAnalyticRecord(NbfHandle h, const double record[kNbAnalyticRecordSize]);
