// Descriptions under affine maps, their flat records, and recognition of
// analytic shapes in NURBS geometry.
#include <algorithm>
#include <cmath>
#include <memory>

#include "analytic_internal.h"
#include "nimbrel/analytic.h"
#include "nimbrel/curve.h"
#include "spline.h"

using namespace nimbrel;

namespace nimbrel {

static Vec3 apply_linear(const double* M, Vec3 v) {
  return {M[0] * v.x + M[1] * v.y + M[2] * v.z, M[4] * v.x + M[5] * v.y + M[6] * v.z,
          M[8] * v.x + M[9] * v.y + M[10] * v.z};
}

static Vec3 apply_point(const double* M, Vec3 p) {
  return apply_linear(M, p) + Vec3{M[3], M[7], M[11]};
}

// Uniform scale of a similarity, 0 when the map is not one.
static double similarity_scale(const double* M) {
  const Vec3 c0{M[0], M[4], M[8]}, c1{M[1], M[5], M[9]}, c2{M[2], M[6], M[10]};
  const double s0 = norm(c0), s1 = norm(c1), s2 = norm(c2);
  if (!(s0 > 0)) return 0;
  const double eps = 1e-9 * s0;
  if (std::fabs(s1 - s0) > eps || std::fabs(s2 - s0) > eps) return 0;
  if (std::fabs(dot(c0, c1)) > eps * s0 || std::fabs(dot(c0, c2)) > eps * s0 ||
      std::fabs(dot(c1, c2)) > eps * s0)
    return 0;
  return s0;
}

bool transform_description(AcGeom& g, const double* M) {
  const Vec3 o = apply_point(M, load(g.o));
  if (g.kind == kAcLine) {
    // Any affine map keeps a line; lengths along it scale by |L D|.
    const Vec3 d = apply_linear(M, load(g.x));
    const double f = norm(d);
    if (!(f > 1e-300)) return false;
    store(o, g.o);
    store((1.0 / f) * d, g.x);
    g.p[0] *= f;
    g.p[1] *= f;
    return true;
  }
  const double s = similarity_scale(M);
  if (s == 0) return false;
  const Vec3 x = (1.0 / s) * apply_linear(M, load(g.x));
  const Vec3 y = (1.0 / s) * apply_linear(M, load(g.y));
  Vec3 z = (1.0 / s) * apply_linear(M, load(g.z));
  store(o, g.o);
  store(x, g.x);
  store(y, g.y);
  switch (g.kind) {
    case kAcCircle: g.p[0] *= s; break;
    case kAcEllipse:
    case kAcHyperbola:
      g.p[0] *= s;
      g.p[1] *= s;
      break;
    case kAcParabola:
      g.p[0] /= s;
      g.p[1] *= s;
      g.p[2] *= s;
      break;
    case kAcPlane:
    case kAcInfinitePlane:
      for (int i = 0; i < 4; ++i) g.p[i] *= s;
      break;
    case kAcCylinder:
    case kAcSphere:
      g.p[4] *= s;
      if (g.kind == kAcCylinder) {
        g.p[2] *= s;
        g.p[3] *= s;
      }
      break;
    case kAcCone:
      g.p[2] *= s;
      g.p[3] *= s;
      break;
    case kAcTorus:
      g.p[4] *= s;
      g.p[5] *= s;
      break;
    case kAcTabCyl:
      g.p[0] *= s;
      g.p[1] *= s;
      break;
    default: break;
  }
  store(z, g.z);
  return true;
}

}  // namespace nimbrel

// ---------------------------------------------------------------------------

static void to_record(const AcGeom* g, bool has, double* rec) {
  std::fill_n(rec, kNbAnalyticRecordSize, 0.0);
  if (!has) return;
  rec[0] = g->kind;
  std::copy_n(g->o, 3, rec + 1);
  std::copy_n(g->x, 3, rec + 4);
  std::copy_n(g->y, 3, rec + 7);
  std::copy_n(g->z, 3, rec + 10);
  std::copy_n(g->p, 8, rec + 13);
}

static bool from_record(const double* rec, bool surface, AcGeom& g) {
  for (int i = 0; i < kNbAnalyticRecordSize; ++i)
    if (!std::isfinite(rec[i])) return false;
  const int kind = static_cast<int>(rec[0]);
  if (kind != rec[0]) return false;
  const bool curve_kind = kind >= kAcLine && kind <= kAcHyperbola;
  const bool surface_kind = kind >= kAcPlane && kind <= kAcTabCyl;
  if (kind != kAcNone && (surface ? !surface_kind : !curve_kind)) return false;
  g = AcGeom{};
  g.kind = kind;
  std::copy_n(rec + 1, 3, g.o);
  std::copy_n(rec + 4, 3, g.x);
  std::copy_n(rec + 7, 3, g.y);
  std::copy_n(rec + 10, 3, g.z);
  std::copy_n(rec + 13, 8, g.p);
  return true;
}

static int curve_tag(int kind) {
  switch (kind) {
    case kAcLine: return kNbcLine;
    case kAcCircle: return kNbcCircle;
    case kAcEllipse: return kNbcEllipse;
    case kAcParabola: return kNbcParabola;
    case kAcHyperbola: return kNbcHyperbola;
    default: return kNbcFreeForm;
  }
}

static int surface_tag(int kind) {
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

int nwGetAnalyticRecord(NbcHandle h, double record[kNbAnalyticRecordSize]) {
  if (!h || !record) return 1;
  to_record(&h->analytic, h->has_analytic, record);
  return 0;
}

int nwSetAnalyticRecord(NbcHandle h, const double record[kNbAnalyticRecordSize]) {
  AcGeom g;
  if (!h || !record || !from_record(record, false, g)) return 1;
  h->has_analytic = g.kind != kAcNone;
  h->analytic = g;
  if (h->has_analytic) h->tag = curve_tag(g.kind);
  return 0;
}

int nfGetAnalyticRecord(NbfHandle h, double record[kNbAnalyticRecordSize]) {
  if (!h || !record) return 1;
  to_record(&h->analytic, h->has_analytic, record);
  record[21] = h->normal_direction;
  record[22] = h->rotation_param;
  return 0;
}

int nfSetAnalyticRecord(NbfHandle h, const double record[kNbAnalyticRecordSize]) {
  AcGeom g;
  if (!h || !record || !from_record(record, true, g)) return 1;
  h->has_analytic = g.kind != kAcNone;
  h->analytic = g;
  if (h->has_analytic) h->tag = surface_tag(g.kind);
  h->normal_direction = record[21] != 0 ? 1 : 0;
  h->rotation_param = record[22] != 0 ? 1 : 0;
  return 0;
}

// ---------------------------------------------------------------------------
// Recognition from the geometry, by samples: a shape is accepted when every
// sample lies within the point tolerance of it.

static std::vector<Vec3> curve_samples(const NbcCurve& c) {
  std::vector<Vec3> pts;
  for (int i = c.order - 1; i < c.count; ++i) {
    const double a = c.knots[i], b = c.knots[i + 1];
    if (!(b > a)) continue;
    for (int s = 0; s < 8; ++s) pts.push_back(curve_point(c, a + (b - a) * s / 8));
  }
  pts.push_back(curve_point(c, c.end()));
  return pts;
}

static bool recognise_line(NbcCurve& c, const std::vector<Vec3>& pts, double ptol) {
  const Vec3 a = pts.front(), b = pts.back();
  Vec3 d;
  if (!unit(b - a, d, ptol)) return false;
  for (const Vec3& p : pts) {
    const Vec3 q = p - a;
    if (norm(q - dot(q, d) * d) > ptol) return false;
  }
  // Must also run monotonically from a to b.
  double last = -ptol;
  for (const Vec3& p : pts) {
    const double t = dot(p - a, d);
    if (t < last - ptol) return false;
    last = std::max(last, t);
  }
  c.analytic = AcGeom{};
  c.analytic.kind = kAcLine;
  store(a, c.analytic.o);
  store(d, c.analytic.x);
  c.analytic.p[0] = 0;
  c.analytic.p[1] = dist(a, b);
  return true;
}

static bool recognise_circle(NbcCurve& c, const std::vector<Vec3>& pts, double ptol) {
  if (pts.size() < 4) return false;
  // Circle through three spread samples, then every sample checked.
  const Vec3 p0 = pts.front(), p1 = pts[pts.size() / 3], p2 = pts[2 * pts.size() / 3];
  const Vec3 a = p1 - p0, b = p2 - p0;
  const Vec3 n = cross(a, b);
  const double nn = dot(n, n);
  if (!(nn > 1e-24)) return false;
  const Vec3 centre = p0 + (1.0 / (2 * nn)) * (dot(b, b) * cross(n, a) + dot(a, a) * cross(b, n));
  const double r = dist(centre, p0);
  Vec3 z, x;
  if (!unit(n, z) || !unit(p0 - centre, x)) return false;
  for (const Vec3& p : pts)
    if (std::fabs(dist(p, centre) - r) > ptol || std::fabs(dot(p - centre, z)) > ptol) return false;
  const Vec3 y = cross(z, x);
  // Sweep angle, unwrapped sample by sample.
  double angle = 0, prev = 0;
  for (const Vec3& p : pts) {
    const double q = std::atan2(dot(p - centre, y), dot(p - centre, x));
    double dq = q - prev;
    if (dq > kPi) dq -= 2 * kPi;
    if (dq < -kPi) dq += 2 * kPi;
    if (dq < -1e-9) return false;
    angle += dq;
    prev = q;
  }
  if (angle > 2 * kPi + 1e-6) return false;
  c.analytic = AcGeom{};
  c.analytic.kind = kAcCircle;
  store(centre, c.analytic.o);
  store(x, c.analytic.x);
  store(y, c.analytic.y);
  store(z, c.analytic.z);
  c.analytic.p[0] = r;
  c.analytic.p[1] = 0;
  c.analytic.p[2] = std::min(angle, 2 * kPi);
  return true;
}

int gm_AttachAnalyticCurve(const double* tol, NbcHandle h) {
  if (!h) return 1;
  if (h->has_analytic) return 0;
  const double ptol = tolerances(tol)[0];
  const std::vector<Vec3> pts = curve_samples(*h);
  if (recognise_line(*h, pts, ptol) || recognise_circle(*h, pts, ptol)) {
    h->has_analytic = true;
    h->tag = curve_tag(h->analytic.kind);
    return 0;
  }
  return 2;
}

static bool recognise_plane(NbfSurface& s, double ptol) {
  std::vector<Vec3> pts;
  const int nu = s.count[0], nv = s.count[1];
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      const double* c = s.cp(i, j);
      pts.push_back((1.0 / c[3]) * Vec3{c[0], c[1], c[2]});
    }
  // Normal from the surface itself, at the middle of the range.
  Vec3 d[3][3];
  surface_derivs(s, 0.5 * (s.start(0) + s.end(0)), 0.5 * (s.start(1) + s.end(1)), false, 1, d);
  Vec3 z, x;
  if (!unit(cross(d[1][0], d[0][1]), z) || !unit(d[1][0], x)) return false;
  const Vec3 o = d[0][0];
  // Control points of positive weight span the surface: all on the plane
  // means the surface is on it.
  for (const Vec3& p : pts)
    if (std::fabs(dot(p - o, z)) > ptol) return false;
  const Vec3 y = cross(z, x);
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  for (const Vec3& p : pts) {
    const double c[2] = {dot(p - o, x), dot(p - o, y)};
    for (int m = 0; m < 2; ++m) {
      lo[m] = std::min(lo[m], c[m]);
      hi[m] = std::max(hi[m], c[m]);
    }
  }
  s.analytic = AcGeom{};
  s.analytic.kind = kAcPlane;
  store(o, s.analytic.o);
  store(x, s.analytic.x);
  store(y, s.analytic.y);
  store(z, s.analytic.z);
  s.analytic.p[0] = lo[0];
  s.analytic.p[1] = hi[0];
  s.analytic.p[2] = lo[1];
  s.analytic.p[3] = hi[1];
  s.normal_direction = 1;
  return true;
}

// Straight, parallel lines of one length along v: order 2 with two columns
// that are translates of each other.
static bool recognise_tabcyl(NbfSurface& s, double ptol) {
  if (s.count[1] != 2 || s.order[1] != 2) return false;
  Vec3 shift{};
  for (int i = 0; i < s.count[0]; ++i) {
    const double *a = s.cp(i, 0), *b = s.cp(i, 1);
    if (std::fabs(a[3] - b[3]) > 1e-12 * a[3]) return false;
    const Vec3 d = (1.0 / b[3]) * Vec3{b[0], b[1], b[2]} - (1.0 / a[3]) * Vec3{a[0], a[1], a[2]};
    if (i == 0) shift = d;
    else if (dist(d, shift) > ptol) return false;
  }
  Vec3 dir;
  if (!unit(shift, dir, ptol)) return false;
  s.analytic = AcGeom{};
  s.analytic.kind = kAcTabCyl;
  store(dir, s.analytic.x);
  s.analytic.p[0] = 0;
  s.analytic.p[1] = norm(shift);
  s.analytic.p[2] = s.start(0);
  s.analytic.p[3] = s.end(0);
  return true;
}

int gm_AttachAnalyticSurface(const double* tol, NbfHandle h) {
  if (!h) return 1;
  if (h->has_analytic) return 0;
  const double ptol = tolerances(tol)[0];
  if (recognise_plane(*h, ptol) || recognise_tabcyl(*h, ptol)) {
    h->has_analytic = true;
    h->tag = surface_tag(h->analytic.kind);
    return 0;
  }
  return 2;
}
