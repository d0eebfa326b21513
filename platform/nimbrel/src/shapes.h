// Internal representation of curves, surfaces and analytic objects.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "nimbrel/geometry_types.h"
#include "vec3.h"

// Analytic kinds of AcGeom.
enum AcKind : int {
  kAcNone = 0,
  kAcLine,
  kAcCircle,
  kAcEllipse,
  kAcParabola,
  kAcHyperbola,
  kAcPlane,
  kAcInfinitePlane,
  kAcCylinder,
  kAcCone,
  kAcSphere,
  kAcTorus,
  kAcRevolution,
  kAcTabCyl,
};

// Plain data so that free() releases objects made by ac_Create...; only a
// revolution / tabulated cylinder made by a constructor owns `curve`.
//   line       o, x = unit direction, p0 s, p1 e
//   circle     o, x, y, p0 r, p1 a0, p2 a1
//   ellipse    o, x, y, p0 a, p1 b, p2 a0, p3 a1
//   parabola   o = vertex, x = tangent axis, y = symmetry axis, p0 k, p1 s, p2 e
//   hyperbola  o, x, y, p0 a, p1 b, p2 s, p3 e
//   surfaces   o, x, y, z, ranges p0..p3 = umin umax vmin vmax, then
//              cylinder p4 R; cone p4 semi-angle; sphere p4 R; torus p4 R, p5 r
//   revolution o = axis point, z = axis, x, y; ranges; curve = profile
//   tabcyl     x = extrusion direction; p0 s0, p1 s1, p2 t0, p3 t1; curve = directrix
struct AcGeom {
  int kind = kAcNone;
  double o[3] = {0, 0, 0}, x[3] = {0, 0, 0}, y[3] = {0, 0, 0}, z[3] = {0, 0, 0};
  double p[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  NbcCurve* curve = nullptr;
  // Set by the ac_GetNbf... queries: the surface the description belongs to,
  // from which the profile or directrix is taken.
  const NbfSurface* owner = nullptr;
};

// A curve's or surface's analytic description, held apart from the shape:
// most curves (polylines, free-form b-splines) have none, and the description
// is larger than the rest of their record. Reading an absent one gives the
// empty description; writing through it makes one.
class AnalyticSlot {
 public:
  AnalyticSlot() = default;
  AnalyticSlot(const AnalyticSlot& other) : geom_(other.geom_ ? std::make_unique<AcGeom>(*other.geom_) : nullptr) {}
  AnalyticSlot& operator=(const AnalyticSlot& other) {
    if (this != &other) *this = static_cast<const AcGeom&>(other);
    return *this;
  }
  AnalyticSlot(AnalyticSlot&&) noexcept = default;
  AnalyticSlot& operator=(AnalyticSlot&&) noexcept = default;
  // The empty description frees the slot.
  AnalyticSlot& operator=(const AcGeom& geom) {
    if (IsEmpty(geom)) {
      geom_.reset();
    } else if (geom_ != nullptr) {
      *geom_ = geom;
    } else {
      geom_ = std::make_unique<AcGeom>(geom);
    }
    return *this;
  }

  operator const AcGeom&() const { return geom_ != nullptr ? *geom_ : Empty(); }
  const AcGeom* operator->() const { return &static_cast<const AcGeom&>(*this); }
  AcGeom* operator->() { return &get(); }
  AcGeom& get() {
    if (geom_ == nullptr) geom_ = std::make_unique<AcGeom>();
    return *geom_;
  }

 private:
  static const AcGeom& Empty() {
    static const AcGeom empty{};
    return empty;
  }
  static bool IsEmpty(const AcGeom& g) {
    const AcGeom& e = Empty();
    return g.kind == e.kind && g.curve == nullptr && g.owner == nullptr && std::equal(g.o, g.o + 3, e.o) &&
           std::equal(g.x, g.x + 3, e.x) && std::equal(g.y, g.y + 3, e.y) && std::equal(g.z, g.z + 3, e.z) &&
           std::equal(g.p, g.p + 8, e.p);
  }

  std::unique_ptr<AcGeom> geom_;
};

struct NbcCurve {
  int order = 0;
  int count = 0;
  std::vector<double> hom;    // 4 * count
  std::vector<double> knots;  // count + order
  int tag = kNbcFreeForm;
  int closed = 0;
  bool has_analytic = false;
  AnalyticSlot analytic;  // curve member unused

  double start() const { return knots[order - 1]; }
  double end() const { return knots[count]; }
};

struct NbfSurface {
  int order[2] = {0, 0};
  int count[2] = {0, 0};
  std::vector<double> hom;       // 4 * count[0] * count[1], u rows
  std::vector<double> knots[2];  // count + order each
  int tag = kNbfNone;
  int closed[2] = {0, 0};
  int normal_direction = 1;  // 1: NURBS normal agrees with the analytic one
  int rotation_param = 1;    // 1: u runs with the analytic surface's own parameter
  bool has_analytic = false;
  AnalyticSlot analytic;

  double start(int d) const { return knots[d][order[d] - 1]; }
  double end(int d) const { return knots[d][count[d]]; }
  double* cp(int i, int j) { return &hom[4 * (static_cast<size_t>(i) * count[1] + j)]; }
  const double* cp(int i, int j) const { return &hom[4 * (static_cast<size_t>(i) * count[1] + j)]; }
};

namespace nimbrel {

// Process-wide tolerance record (nfSetTol).
const double* tolerances(const double* given);

// Checks of creation input; true when acceptable.
bool valid_knots(int order, int count, const double* knots);
bool valid_points(long count, const double* hom);

// Builders that validate and take ownership of the vectors; null when refused.
NbcCurve* make_curve(int order, int count, std::vector<double> hom, std::vector<double> knots);
NbfSurface* make_surface(int ku, int kv, int nu, int nv, std::vector<double> hom, std::vector<double> uk,
                         std::vector<double> vk);

// Span index i with knots[i] <= t < knots[i+1] inside the range; `left`
// picks knots[i] < t <= knots[i+1] instead.
int find_span(int order, int count, const double* knots, double t, bool left);
// Basis functions and their derivatives up to nd at t in span i:
// ders[d * order + r] is the d-th derivative of N_{i-order+1+r}.
void basis_derivs(int order, const double* knots, int span, double t, int nd, double* ders);

// Homogeneous curve derivatives up to nd (<= 2): out[d] = (wx, wy, wz, w).
void curve_hom_derivs(const NbcCurve& c, double t, bool left, int nd, double out[][4]);
// Cartesian point and derivatives up to nd (<= 2).
void curve_derivs(const NbcCurve& c, double t, bool left, int nd, Vec3* out);
Vec3 curve_point(const NbcCurve& c, double t);
// Cartesian surface derivatives S^(a,b) for a + b <= nd (nd <= 2):
// out[a][b].
void surface_derivs(const NbfSurface& s, double u, double v, bool left, int nd, Vec3 out[3][3]);
Vec3 surface_point(const NbfSurface& s, double u, double v);

}  // namespace nimbrel
