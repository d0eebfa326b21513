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

// Circle through three points; false when they are (nearly) collinear.
static bool circle_through(Vec3 p0, Vec3 p1, Vec3 p2, Vec3& centre, Vec3& normal, double& r) {
  const Vec3 a = p1 - p0, b = p2 - p0;
  const Vec3 n = cross(a, b);
  const double nn = dot(n, n);
  const double scale = std::max(dot(a, a), dot(b, b));
  if (!(nn > 1e-20 * scale * scale)) return false;
  centre = p0 + (1.0 / (2 * nn)) * (dot(b, b) * cross(n, a) + dot(a, a) * cross(b, n));
  r = dist(centre, p0);
  return unit(n, normal);
}

static std::vector<double> params_of(const NbfSurface& s, int d, int per_span, size_t cap) {
  std::vector<double> out;
  const std::vector<double>& k = s.knots[d];
  for (int i = s.order[d] - 1; i < s.count[d] && out.size() < cap; ++i) {
    if (!(k[i + 1] > k[i])) continue;
    for (int m = 0; m < per_span; ++m) out.push_back(k[i] + (k[i + 1] - k[i]) * m / per_span);
  }
  out.push_back(s.end(d));
  return out;
}

// Surfaces whose isocurves in one direction are coaxial circles: cylinder,
// cone, sphere, torus (lemon and apple included), else a general revolution.
static bool recognise_revolved(NbfSurface& s, double ptol) {
  for (int d = 0; d < 2; ++d) {
    const int other = 1 - d;
    auto at = [&](double t, double w) { return d == 0 ? surface_point(s, t, w) : surface_point(s, w, t); };
    const std::vector<double> ts = params_of(s, d, 4, 32), ws = params_of(s, other, 4, 24);
    if (ts.size() < 3) continue;
    bool ok = true, have_axis = false;
    Vec3 o, a, x;
    double sweep = 0;
    std::vector<Vec3> meridian;  // point at the start of d, for each w
    for (double w : ws) {
      std::vector<Vec3> pts;
      for (double t : ts) pts.push_back(at(t, w));
      meridian.push_back(pts.front());
      double spread = 0;
      for (const Vec3& p : pts) spread = std::max(spread, dist(p, pts.front()));
      if (spread <= ptol) continue;  // a pole on the axis
      Vec3 c, n;
      double r;
      const size_t k = pts.size();
      if (!circle_through(pts[0], pts[k / 3], pts[2 * k / 3], c, n, r)) { ok = false; break; }
      for (const Vec3& p : pts)
        if (std::fabs(dist(p, c) - r) > ptol || std::fabs(dot(p - c, n)) > ptol) { ok = false; break; }
      if (!ok) break;
      if (!have_axis) {
        // Orient the axis so that d turns counterclockwise about it.
        a = dot(cross(pts[0] - c, pts[1] - c), n) >= 0 ? n : -n;
        o = c;
        if (!unit(pts[0] - c, x)) { ok = false; break; }
        const Vec3 y = cross(a, x);
        double prev = 0;
        for (const Vec3& p : pts) {
          const double q = std::atan2(dot(p - c, y), dot(p - c, x));
          double dq = q - prev;
          if (dq > kPi) dq -= 2 * kPi;
          if (dq < -kPi) dq += 2 * kPi;
          if (dq < -1e-9) { ok = false; break; }
          sweep += dq;
          prev = q;
        }
        have_axis = true;
      } else {
        const Vec3 off = c - o;
        if (norm(cross(n, a)) > 1e-7 || norm(off - dot(off, a) * a) > ptol) { ok = false; break; }
      }
      if (!ok) break;
    }
    if (!ok || !have_axis || sweep > 2 * kPi + 1e-6) continue;

    // The meridian in (height, distance from the axis).
    std::vector<double> hs, rs;
    for (const Vec3& p : meridian) {
      const double h = dot(p - o, a);
      hs.push_back(h);
      rs.push_back(norm(p - o - h * a));
    }
    const size_t m = hs.size();
    AcGeom g;
    Vec3 z = a;
    double mean = 0;
    for (double r : rs) mean += r / m;
    bool cylinder = true;
    for (double r : rs) cylinder = cylinder && std::fabs(r - mean) <= ptol;
    const double hspan = *std::max_element(hs.begin(), hs.end()) - *std::min_element(hs.begin(), hs.end());
    auto range_of = [](const std::vector<double>& v, double& lo, double& hi) {
      lo = *std::min_element(v.begin(), v.end());
      hi = *std::max_element(v.begin(), v.end());
    };
    double u0 = 0, u1 = sweep;
    bool lemon = false;
    if (cylinder && hspan > ptol) {
      g.kind = kAcCylinder;
      g.p[4] = mean;
      range_of(hs, g.p[2], g.p[3]);
    } else {
      // Cone: distance linear in height, through the first and last samples.
      const double slope = (rs[m - 1] - rs[0]) / (hs[m - 1] - hs[0]);
      bool cone = std::isfinite(slope) && std::fabs(slope) > 1e-9;
      for (size_t i = 0; i < m && cone; ++i) cone = std::fabs(rs[0] + slope * (hs[i] - hs[0]) - rs[i]) <= ptol;
      Vec3 cc, cn;
      double cr;
      if (cone) {
        const double h_apex = hs[0] - rs[0] / slope;
        if (slope < 0) {
          // v grows with the radius: z along falling height, which turns
          // the angle the other way.
          z = -a;
          u0 = -sweep;
          u1 = 0;
        }
        g.kind = kAcCone;
        o = o + h_apex * a;
        g.p[4] = std::atan(std::fabs(slope));
        std::vector<double> vs;
        for (double h : hs) vs.push_back((h - h_apex) * dot(z, a));
        range_of(vs, g.p[2], g.p[3]);
      } else if (m >= 3 && circle_through(Vec3{hs[0], rs[0], 0}, Vec3{hs[m / 3], rs[m / 3], 0},
                                          Vec3{hs[2 * m / 3], rs[2 * m / 3], 0}, cc, cn, cr)) {
        bool round = true;
        for (size_t i = 0; i < m && round; ++i)
          round = std::fabs(std::hypot(hs[i] - cc.x, rs[i] - cc.y) - cr) <= ptol;
        if (!round) goto revolution;
        const double h0 = cc.x, rho0 = cc.y;
        o = o + h0 * a;
        std::vector<double> vs;
        if (std::fabs(rho0) <= ptol) {
          g.kind = kAcSphere;
          g.p[4] = cr;
          for (double h : hs) vs.push_back(std::acos(std::clamp(-(h - h0) / cr, -1.0, 1.0)));
        } else {
          g.kind = kAcTorus;
          lemon = rho0 < 0;
          g.p[4] = std::fabs(rho0);
          g.p[5] = cr;
          if (lemon) {
            // Points of the inner part sit across the axis from their tube
            // centre: the analytic angle is half a turn away.
            x = -x;
          }
          double prev = 0;
          for (size_t i = 0; i < m; ++i) {
            double q = lemon ? std::atan2(hs[i] - h0, -rs[i] - g.p[4]) : std::atan2(hs[i] - h0, rs[i] - g.p[4]);
            if (lemon && q < 0) q += 2 * kPi;
            if (i > 0) q += 2 * kPi * std::round((prev - q) / (2 * kPi));
            vs.push_back(q);
            prev = q;
          }
        }
        range_of(vs, g.p[2], g.p[3]);
      } else {
        goto revolution;
      }
    }
    {
      g.p[0] = u0;
      g.p[1] = u1;
      store(o, g.o);
      store(x, g.x);
      store(cross(z, x), g.y);
      store(z, g.z);
      s.analytic = g;
      s.rotation_param = d == 0 ? 1 : 0;
      // normal_direction: does Su x Sv agree with the analytic
      // parameterisation's own normal at a middle point?
      const double tm = 0.5 * (s.start(d) + s.end(d)), wm = 0.5 * (s.start(other) + s.end(other));
      Vec3 dd[3][3];
      surface_derivs(s, d == 0 ? tm : wm, d == 0 ? wm : tm, false, 1, dd);
      const Vec3 q = dd[0][0] - o;
      const double h = dot(q, z);
      Vec3 ru;
      if (!unit(q - h * z, ru)) ru = x;
      Vec3 natural = ru;
      if (g.kind == kAcCone) natural = (h >= 0 ? 1.0 : -1.0) * (ru - std::tan(g.p[4]) * z);
      if (g.kind == kAcSphere) natural = q;
      if (g.kind == kAcTorus) {
        const double R = g.p[4];
        // Inner-part points sit across the axis from their tube centre.
        const Vec3 radial_an = lemon ? -ru : ru;
        const Vec3 tube = q - R * radial_an;
        const double signed_radius = dot(q - h * z, radial_an);
        natural = (signed_radius >= 0 ? 1.0 : -1.0) * tube;
      }
      const Vec3 n = cross(dd[1][0], dd[0][1]);
      s.normal_direction = dot(n, natural) >= 0 ? 1 : 0;
      return true;
    }
  revolution:
    g = AcGeom{};
    g.kind = kAcRevolution;
    store(o, g.o);
    store(a, g.z);
    store(x, g.x);
    store(cross(a, x), g.y);
    g.p[0] = 0;
    g.p[1] = sweep;
    g.p[2] = s.start(other);
    g.p[3] = s.end(other);
    s.analytic = g;
    s.rotation_param = d == 1 ? 1 : 0;
    s.normal_direction = 1;
    return true;
  }
  return false;
}

int gm_AttachAnalyticSurface(const double* tol, NbfHandle h) {
  if (!h) return 1;
  if (h->has_analytic) return 0;
  const double ptol = tolerances(tol)[0];
  if (recognise_plane(*h, ptol) || recognise_revolved(*h, ptol) || recognise_tabcyl(*h, ptol)) {
    h->has_analytic = true;
    h->tag = surface_tag(h->analytic.kind);
    return 0;
  }
  return 2;
}
