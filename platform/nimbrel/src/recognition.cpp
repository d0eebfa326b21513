// Recognition of analytic shapes in NURBS geometry, by samples: a kind is
// accepted when every sample lies within the point tolerance of it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "analytic_internal.h"
#include "nimbrel/analytic.h"

using namespace nimbrel;

static std::vector<Vec3> curve_samples(const NbcCurve& c) {
  std::vector<Vec3> pts;
  pts.reserve(8 * static_cast<size_t>(c.count - c.order + 1) + 1);  // one allocation
  for (int i = c.order - 1; i < c.count; ++i) {
    const double a = c.knots()[i], b = c.knots()[i + 1];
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
  c.analytic->kind = kAcLine;
  store(a, c.analytic->o);
  store(d, c.analytic->x);
  c.analytic->p[0] = 0;
  c.analytic->p[1] = dist(a, b);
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
  c.analytic->kind = kAcCircle;
  store(centre, c.analytic->o);
  store(x, c.analytic->x);
  store(y, c.analytic->y);
  store(z, c.analytic->z);
  c.analytic->p[0] = r;
  c.analytic->p[1] = 0;
  c.analytic->p[2] = std::min(angle, 2 * kPi);
  return true;
}

// Largest angle between a curve's end tangent and that of the arc taking its
// place. Two edges meeting tangentially at a cusp part by their curvature
// alone, so an arc fitted within the point tolerance that turns an end by
// more makes them cross. Arcs written exactly, even rounded to six decimals,
// turn far less; cubic approximations of arcs turn more and stay free form.
constexpr double kArcEndTangent_rad = 1e-5;

// True when the recognised circle or ellipse leaves and reaches the ends
// along the curve's own tangents (other kinds are not checked).
static bool keeps_end_tangents(const NbcCurve& c) {
  const AcGeom& g = c.analytic;
  double rx = 0, ry = 0, q[2] = {0, 0};
  if (g.kind == kAcCircle) {
    rx = ry = g.p[0];
    q[0] = g.p[1];
    q[1] = g.p[2];
  } else if (g.kind == kAcEllipse) {
    rx = g.p[0];
    ry = g.p[1];
    q[0] = g.p[2];
    q[1] = g.p[3];
  } else {
    return true;
  }
  const Vec3 X = load(g.x), Y = load(g.y);
  for (int end = 0; end < 2; ++end) {
    Vec3 d[3];
    curve_derivs(c, end ? c.end() : c.start(), end == 1, 1, d);
    Vec3 curve_dir, arc_dir;
    if (!unit(d[1], curve_dir) || !unit((-rx * std::sin(q[end])) * X + (ry * std::cos(q[end])) * Y, arc_dir))
      return false;
    if (dot(curve_dir, arc_dir) <= 0 || norm(cross(curve_dir, arc_dir)) > kArcEndTangent_rad) return false;
  }
  return true;
}

int gm_AttachAnalyticCurve(const double* tol, NbcHandle h) {
  if (!h) return 1;
  if (h->has_analytic) return 0;
  const double ptol = tolerances(tol)[0];
  const std::vector<Vec3> pts = curve_samples(*h);
  if (recognise_line(*h, pts, ptol) || (recognise_circle(*h, pts, ptol) && keeps_end_tangents(*h)) ||
      (recognise_conic(*h, pts, ptol) && keeps_end_tangents(*h))) {
    h->has_analytic = true;
    h->tag = curve_tag_of(h->analytic->kind);
    return 0;
  }
  h->analytic = AcGeom{};
  return 2;
}

static bool recognise_plane(NbfSurface& s, double ptol) {
  std::vector<Vec3> pts;
  const int nu = s.count[0], nv = s.count[1];
  pts.reserve(static_cast<size_t>(nu) * static_cast<size_t>(nv));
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
  s.analytic->kind = kAcPlane;
  store(o, s.analytic->o);
  store(x, s.analytic->x);
  store(y, s.analytic->y);
  store(z, s.analytic->z);
  s.analytic->p[0] = lo[0];
  s.analytic->p[1] = hi[0];
  s.analytic->p[2] = lo[1];
  s.analytic->p[3] = hi[1];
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
    if (i == 0)
      shift = d;
    else if (dist(d, shift) > ptol)
      return false;
  }
  Vec3 dir;
  if (!unit(shift, dir, ptol)) return false;
  s.analytic = AcGeom{};
  s.analytic->kind = kAcTabCyl;
  store(dir, s.analytic->x);
  s.analytic->p[0] = 0;
  s.analytic->p[1] = norm(shift);
  s.analytic->p[2] = s.start(0);
  s.analytic->p[3] = s.end(0);
  // u runs along the directrix and v along the sweep, whatever a transposition
  // made of the net before: Su x Sv is then the extrusion's own normal.
  s.rotation_param = 1;
  s.normal_direction = 1;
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
  out.reserve(cap + per_span + 1);
  const std::vector<double>& k = s.knots[d];
  for (int i = s.order[d] - 1; i < s.count[d] && out.size() < cap; ++i) {
    if (!(k[i + 1] > k[i])) continue;
    for (int m = 0; m < per_span; ++m) out.push_back(k[i] + (k[i + 1] - k[i]) * m / per_span);
  }
  out.push_back(s.end(d));
  return out;
}

namespace {

// The axis found from coaxial circular isocurves in direction d.
struct Axis {
  Vec3 o, a, x;  // a point on it, its direction (d turns counterclockwise), angle 0
  double sweep = 0;
  std::vector<double> height, radius;  // the meridian: one sample per isocurve
};

bool find_axis(const NbfSurface& s, int d, double ptol, Axis& axis) {
  const int other = 1 - d;
  const std::vector<double> ts = params_of(s, d, 4, 32), ws = params_of(s, other, 4, 24);
  if (ts.size() < 3) return false;
  // Each parameter's basis once; the points are those surface_point gives.
  std::vector<SurfaceBasis> along(ts.size());
  for (size_t i = 0; i < ts.size(); ++i) surface_basis(s, d, ts[i], false, 0, along[i]);
  SurfaceBasis across;
  auto at = [&](size_t i) { return d == 0 ? surface_point(s, along[i], across) : surface_point(s, across, along[i]); };
  bool have = false;
  std::vector<Vec3> meridian, pts;
  meridian.reserve(ws.size());
  pts.reserve(ts.size());
  for (double w : ws) {
    surface_basis(s, other, w, false, 0, across);
    pts.clear();
    for (size_t i = 0; i < ts.size(); ++i) pts.push_back(at(i));
    meridian.push_back(pts.front());
    double spread = 0;
    for (const Vec3& p : pts) spread = std::max(spread, dist(p, pts.front()));
    if (spread <= ptol) continue;  // a pole on the axis
    Vec3 c, n;
    double r;
    const size_t k = pts.size();
    if (!circle_through(pts[0], pts[k / 3], pts[2 * k / 3], c, n, r)) return false;
    for (const Vec3& p : pts)
      if (std::fabs(dist(p, c) - r) > ptol || std::fabs(dot(p - c, n)) > ptol) return false;
    if (have) {
      const Vec3 off = c - axis.o;
      if (norm(cross(n, axis.a)) > 1e-7 || norm(off - dot(off, axis.a) * axis.a) > ptol) return false;
      continue;
    }
    have = true;
    axis.a = dot(cross(pts[0] - c, pts[1] - c), n) >= 0 ? n : -n;
    axis.o = c;
    if (!unit(pts[0] - c, axis.x)) return false;
    const Vec3 y = cross(axis.a, axis.x);
    double prev = 0;
    for (const Vec3& p : pts) {
      const double q = std::atan2(dot(p - c, y), dot(p - c, axis.x));
      double dq = q - prev;
      if (dq > kPi) dq -= 2 * kPi;
      if (dq < -kPi) dq += 2 * kPi;
      if (dq < -1e-9) return false;  // the circle must turn one way
      axis.sweep += dq;
      prev = q;
    }
  }
  if (!have || axis.sweep > 2 * kPi + 1e-6) return false;
  axis.height.reserve(meridian.size());
  axis.radius.reserve(meridian.size());
  for (const Vec3& p : meridian) {
    const double h = dot(p - axis.o, axis.a);
    axis.height.push_back(h);
    axis.radius.push_back(norm(p - axis.o - h * axis.a));
  }
  return true;
}

void span_of(const std::vector<double>& v, double& lo, double& hi) {
  lo = *std::min_element(v.begin(), v.end());
  hi = *std::max_element(v.begin(), v.end());
}

// The meridian as a cylinder, cone, sphere or torus; false otherwise.
bool classify(const Axis& ax, double ptol, AcGeom& g) {
  const std::vector<double>&hs = ax.height, &rs = ax.radius;
  const size_t m = hs.size();
  Vec3 o = ax.o, z = ax.a, x = ax.x;
  double u0 = 0, u1 = ax.sweep, lo, hi;
  span_of(hs, lo, hi);
  const double hspan = hi - lo;
  double mean = 0;
  for (double r : rs) mean += r / m;
  bool cylinder = hspan > ptol;
  for (double r : rs) cylinder = cylinder && std::fabs(r - mean) <= ptol;
  const double slope = (rs[m - 1] - rs[0]) / (hs[m - 1] - hs[0]);
  bool cone = !cylinder && std::isfinite(slope) && std::fabs(slope) > 1e-9;
  for (size_t i = 0; i < m && cone; ++i) cone = std::fabs(rs[0] + slope * (hs[i] - hs[0]) - rs[i]) <= ptol;
  g = AcGeom{};
  if (cylinder) {
    g.kind = kAcCylinder;
    g.p[4] = mean;
    span_of(hs, g.p[2], g.p[3]);
  } else if (cone) {
    const double h_apex = hs[0] - rs[0] / slope;
    if (slope < 0) {
      // v grows with the radius: z runs down the axis, so the angle turns
      // the other way.
      z = -z;
      u0 = -ax.sweep;
      u1 = 0;
    }
    g.kind = kAcCone;
    o = o + h_apex * ax.a;
    g.p[4] = std::atan(std::fabs(slope));
    std::vector<double> vs;
    for (double h : hs) vs.push_back((h - h_apex) * dot(z, ax.a));
    span_of(vs, g.p[2], g.p[3]);
  } else {
    Vec3 cc, cn;
    double cr;
    if (m < 3 || !circle_through(Vec3{hs[0], rs[0], 0}, Vec3{hs[m / 3], rs[m / 3], 0},
                                 Vec3{hs[2 * m / 3], rs[2 * m / 3], 0}, cc, cn, cr))
      return false;
    for (size_t i = 0; i < m; ++i)
      if (std::fabs(std::hypot(hs[i] - cc.x, rs[i] - cc.y) - cr) > ptol) return false;
    const double h0 = cc.x, rho0 = cc.y;
    o = o + h0 * ax.a;
    std::vector<double> vs;
    if (std::fabs(rho0) <= ptol) {
      g.kind = kAcSphere;
      g.p[4] = cr;
      for (double h : hs) vs.push_back(std::acos(std::clamp(-(h - h0) / cr, -1.0, 1.0)));
    } else {
      g.kind = kAcTorus;
      // A tube centre across the axis (negative distance) is the inner,
      // lemon part: its points lie half a turn from their analytic angle.
      const bool lemon = rho0 < 0;
      const double R = std::fabs(rho0);
      g.p[4] = R;
      g.p[5] = cr;
      if (lemon) x = -x;
      double prev = 0;
      for (size_t i = 0; i < m; ++i) {
        double q = lemon ? std::atan2(hs[i] - h0, -rs[i] - R) : std::atan2(hs[i] - h0, rs[i] - R);
        if (lemon && q < 0) q += 2 * kPi;
        if (i > 0) q += 2 * kPi * std::round((prev - q) / (2 * kPi));
        vs.push_back(q);
        prev = q;
      }
    }
    span_of(vs, g.p[2], g.p[3]);
  }
  g.p[0] = u0;
  g.p[1] = u1;
  store(o, g.o);
  store(x, g.x);
  store(cross(z, x), g.y);
  store(z, g.z);
  return true;
}

// The normal of the analytic parameterisation at p.
Vec3 natural_normal(const AcGeom& g, Vec3 p) {
  const Vec3 z = load(g.z), q = p - load(g.o);
  const double h = dot(q, z);
  Vec3 ru;
  if (!unit(q - h * z, ru)) ru = load(g.x);
  switch (g.kind) {
    case kAcCone: return (h >= 0 ? 1.0 : -1.0) * (ru - std::tan(g.p[4]) * z);
    case kAcSphere: return q;
    case kAcTorus: {
      // Lemon points sit across the axis from their analytic radial direction.
      const bool lemon = g.p[4] < g.p[5] && std::cos(0.5 * (g.p[2] + g.p[3])) * g.p[5] + g.p[4] < 0;
      const Vec3 radial = lemon ? -ru : ru;
      const double signed_radius = lemon ? -1.0 : 1.0;
      return signed_radius * (q - g.p[4] * radial);
    }
    default: return ru;
  }
}

}  // namespace

// Surfaces whose isocurves in one direction are coaxial circles: cylinder,
// cone, sphere, torus (lemon and apple included), else a general revolution.
static bool recognise_revolved(NbfSurface& s, double ptol) {
  for (int d = 0; d < 2; ++d) {
    Axis ax;
    if (!find_axis(s, d, ptol, ax)) continue;
    const int other = 1 - d;
    AcGeom g;
    if (classify(ax, ptol, g)) {
      s.analytic = g;
      s.rotation_param = d == 0 ? 1 : 0;
      const double tm = 0.5 * (s.start(d) + s.end(d)), wm = 0.5 * (s.start(other) + s.end(other));
      Vec3 dd[3][3];
      surface_derivs(s, d == 0 ? tm : wm, d == 0 ? wm : tm, false, 1, dd);
      const Vec3 n = cross(dd[1][0], dd[0][1]);
      s.normal_direction = dot(n, natural_normal(g, dd[0][0])) >= 0 ? 1 : 0;
    } else {
      g = AcGeom{};
      g.kind = kAcRevolution;
      store(ax.o, g.o);
      store(ax.a, g.z);
      store(ax.x, g.x);
      store(cross(ax.a, ax.x), g.y);
      g.p[1] = ax.sweep;
      g.p[2] = s.start(other);
      g.p[3] = s.end(other);
      s.analytic = g;
      s.rotation_param = d == 1 ? 1 : 0;
      s.normal_direction = 1;
    }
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
    h->tag = surface_tag_of(h->analytic->kind);
    return 0;
  }
  return 2;
}
