// Helpers shared by the analytic constructors, conversions and shape
// operations.
#pragma once

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <vector>

#include "shapes.h"

namespace nimbrel {

// Rational quadratic arc of C + rx cos(q) X + ry sin(q) Y over [a0, a1]
// (a0 < a1, span <= 2 pi): pieces of at most a quarter turn, knots at the
// angles of the piece ends.
NbcCurve* make_arc(Vec3 C, Vec3 X, Vec3 Y, double rx, double ry, double a0, double a1);
// Straight segment from P(s) to P(e), knots [s, e].
NbcCurve* make_segment(Vec3 ps, Vec3 pe, double s, double e);
// The profile turned about the axis (o, unit a) from angle u0 to u1 (radians,
// u0 < u1): u along the turn, v along the profile.
NbfSurface* revolve(const NbcCurve& profile, Vec3 o, Vec3 a, double u0, double u1);

// Descriptions under shape operations.
// The same analytic curve traversed the other way.
void mirror_curve_description(AcGeom& g);
// Analytic parameter of a point on the described curve; `near` picks the
// turn for periodic curves.
double curve_description_param(const AcGeom& g, Vec3 p, double near);
// Applies an affine map (rows of 16 doubles); false when the description no
// longer holds (the map is not a similarity for a conic or a surface).
bool transform_description(AcGeom& g, const double M[16]);

// An ellipse, parabola or hyperbola through the curve's samples (all within
// ptol); sets the description, true when found.
bool recognise_conic(NbcCurve& c, const std::vector<Vec3>& pts, double ptol);

// Uniform scale of an affine map (rows of 16 doubles) that is a similarity,
// 0 when it is not one.
double similarity_scale(const double* M);

// Frames: unit vectors; false when degenerate or not finite.
bool curve_frame(const double* X, const double* Y, Vec3& x, Vec3& y);
bool surface_frame(const double* x, const double* z, Vec3& ux, Vec3& uy, Vec3& uz);

// Tags that go with a description kind.
inline int curve_tag_of(int kind) {
  switch (kind) {
    case kAcLine: return kNbcLine;
    case kAcCircle: return kNbcCircle;
    case kAcEllipse: return kNbcEllipse;
    case kAcParabola: return kNbcParabola;
    case kAcHyperbola: return kNbcHyperbola;
    default: return kNbcFreeForm;
  }
}

inline int surface_tag_of(int kind) {
  switch (kind) {
    case kAcPlane: return kNbfPlane;
    case kAcInfinitePlane: return kNbfInfinitePlane;
    case kAcCylinder: return kNbfCylinder;
    case kAcCone: return kNbfCone;
    case kAcSphere: return kNbfSphere;
    case kAcTorus: return kNbfTorus;
    case kAcRevolution: return kNbfRevolution;
    case kAcTabCyl: return kNbfTabCyl;
    default: return kNbfNone;
  }
}

// A fresh description of the given kind. Plain malloc: the kernel's dv_free
// releases these objects with free().
inline AcGeom* new_geom(int kind) {
  void* mem = std::malloc(sizeof(AcGeom));
  if (!mem) return nullptr;
  AcGeom* g = new (mem) AcGeom;
  g->kind = kind;
  return g;
}

inline bool finite_all(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace nimbrel
