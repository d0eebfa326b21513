// Approximation by C1 cubic (bicubic) Hermite pieces, refined until the
// approximation tolerance holds: curves on surfaces, offsets of planar curves,
// offset surfaces and non-rational copies of surfaces.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "nimbrel/curve_ops.h"
#include "nimbrel/projection.h"
#include "nimbrel/surface_ops.h"
#include "shapes.h"

using namespace nimbrel;

namespace {

constexpr int kMaxIntervals = 256;
constexpr int kMaxRounds = 10;

// Value and first derivative of the function being approximated; side -1
// or +1 asks for the derivative just below or above t (they differ at a
// corner), 0 for the derivative at t.
using CurveFn = std::function<bool(double, int, Vec3&, Vec3&)>;
struct SurfaceSample {
  Vec3 p, du, dv, twist;
};
// Point at (u, v); derivatives and twist taken just beside it on the sides
// given (-1 below, +1 above, 0 at the point) so that corner lines get the
// tangents of the cell being built.
using SurfaceFn = std::function<bool(double, double, int, int, SurfaceSample&)>;

// Distinct knots of a range, as the first breaks of a fit.
std::vector<double> breaks_of(std::span<const double> knots, int order, int count) {
  std::vector<double> out;
  for (int i = order - 1; i <= count; ++i)
    if (out.empty() || knots[i] > out.back()) out.push_back(knots[i]);
  return out;
}

// One direction of a bicubic Hermite net in B-spline form. Smooth nodes
// give two points (p -/+ h/3 d, double knot), corner nodes three (with p
// itself, triple knot) whose tangents are one-sided. For each control point:
// its node, the coefficient of the derivative and the side it is taken on.
struct Layout {
  std::vector<double> knots;
  std::vector<int> node, side;
  std::vector<double> coef;
  void add(int n, double c, int sd) {
    node.push_back(n);
    coef.push_back(c);
    side.push_back(sd);
  }
};

Layout hermite_layout(const std::vector<double>& t, const std::vector<char>& corner) {
  const int m = static_cast<int>(t.size()) - 1;
  Layout l;
  l.knots.assign(4, t.front());
  l.add(0, 0, 0);
  for (int i = 0; i < m; ++i) {
    const double h = t[i + 1] - t[i];
    l.add(i, h / 3, corner[i] ? 1 : 0);
    l.add(i + 1, -h / 3, corner[i + 1] ? -1 : 0);
    if (i + 1 < m) {
      l.knots.insert(l.knots.end(), corner[i + 1] ? 3 : 2, t[i + 1]);
      if (corner[i + 1]) l.add(i + 1, 0, 0);
    }
  }
  l.add(m, 0, 0);
  l.knots.insert(l.knots.end(), 4, t.back());
  return l;
}

// Cubic Hermite pieces between nodes t (C1 joints, double knots), except at
// the given breaks, which are corners (triple knots, one-sided derivatives).
NbcCurve* fit_curve(const CurveFn& f, std::vector<double> t, double tol) {
  std::vector<char> corner(t.size(), 1);
  for (int round = 0; round < kMaxRounds; ++round) {
    const size_t m = t.size() - 1;
    std::vector<Vec3> p(m + 1), dl(m + 1), dr(m + 1);
    for (size_t i = 0; i <= m; ++i) {
      if (!f(t[i], corner[i] && i < m ? 1 : 0, p[i], dr[i])) return nullptr;
      dl[i] = dr[i];
      if (corner[i] && i > 0 && !f(t[i], -1, p[i], dl[i])) return nullptr;
    }
    std::vector<double> knots(4, t.front()), hom;
    auto push = [&](Vec3 q) { hom.insert(hom.end(), {q.x, q.y, q.z, 1}); };
    push(p[0]);
    for (size_t i = 0; i < m; ++i) {
      const double h = t[i + 1] - t[i];
      push(p[i] + (h / 3) * dr[i]);
      push(p[i + 1] - (h / 3) * dl[i + 1]);
      if (i + 1 < m) {
        knots.insert(knots.end(), corner[i + 1] ? 3 : 2, t[i + 1]);
        if (corner[i + 1]) push(p[i + 1]);
      }
    }
    push(p[m]);
    knots.insert(knots.end(), 4, t.back());
    const int n = static_cast<int>(hom.size() / 4);
    std::unique_ptr<NbcCurve> c(make_curve(4, n, std::move(hom), std::move(knots)));
    if (!c) return nullptr;
    // Check each interval at its quarter points; split where it fails.
    std::vector<double> next{t.front()};
    std::vector<char> next_corner{corner.front()};
    bool refined = false, capped = false;
    for (size_t i = 0; i < m; ++i) {
      bool fails = false;
      for (double s : {0.25, 0.5, 0.75}) {
        const double x = t[i] + s * (t[i + 1] - t[i]);
        Vec3 q, dq;
        if (!f(x, 0, q, dq)) return nullptr;
        if (dist(q, curve_point(*c, x)) > tol) fails = true;
      }
      if (fails && t.size() < kMaxIntervals) {
        next.push_back(0.5 * (t[i] + t[i + 1]));
        next_corner.push_back(0);
        refined = true;
      } else if (fails) {
        capped = true;
      }
      next.push_back(t[i + 1]);
      next_corner.push_back(corner[i + 1]);
    }
    // Out of tolerance with no room left to refine: no result.
    if (capped) return nullptr;
    if (!refined) return c.release();
    t = std::move(next);
    corner = std::move(next_corner);
  }
  return nullptr;
}

// Bicubic Hermite patches on a grid refined until the tolerance holds; the
// first grid lines are corners.
NbfSurface* fit_surface(const SurfaceFn& f, std::vector<double> tu, std::vector<double> tv, double tol) {
  std::vector<char> cu(tu.size(), 1), cv(tv.size(), 1);
  for (int round = 0; round < kMaxRounds; ++round) {
    const Layout lu = hermite_layout(tu, cu), lv = hermite_layout(tv, cv);
    const size_t nu = lu.node.size(), nv = lv.node.size();
    std::vector<double> hom;
    hom.reserve(4 * nu * nv);
    for (size_t a = 0; a < nu; ++a)
      for (size_t b = 0; b < nv; ++b) {
        SurfaceSample s;
        if (!f(tu[lu.node[a]], tv[lv.node[b]], lu.side[a], lv.side[b], s)) return nullptr;
        const Vec3 q = s.p + lu.coef[a] * s.du + lv.coef[b] * s.dv + (lu.coef[a] * lv.coef[b]) * s.twist;
        hom.insert(hom.end(), {q.x, q.y, q.z, 1});
      }
    std::unique_ptr<NbfSurface> fit(
        make_surface(4, 4, static_cast<int>(nu), static_cast<int>(nv), std::move(hom), lu.knots, lv.knots));
    if (!fit) return nullptr;
    const size_t mu = tu.size(), mv = tv.size();
    std::vector<char> split_u(mu, 0), split_v(mv, 0);
    bool refined = false, capped = false;
    auto err = [&](double a, double b) {
      SurfaceSample s;
      if (!f(a, b, 0, 0, s)) return 1e300;
      return dist(s.p, surface_point(*fit, a, b));
    };
    for (size_t i = 0; i + 1 < mu; ++i)
      for (size_t j = 0; j + 1 < mv; ++j) {
        const double um = 0.5 * (tu[i] + tu[i + 1]), vm = 0.5 * (tv[j] + tv[j + 1]);
        // Midpoints of the edges tell the direction that needs refining.
        const double centre = err(um, vm);
        if (err(um, tv[j]) > tol || centre > tol) split_u[i] = 1;
        if (err(tu[i], vm) > tol || centre > tol) split_v[j] = 1;
      }
    auto refine = [&](std::vector<double>& t, std::vector<char>& corner, const std::vector<char>& flag) {
      std::vector<double> next{t.front()};
      std::vector<char> next_corner{corner.front()};
      for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (flag[i] && t.size() < kMaxIntervals) {
          next.push_back(0.5 * (t[i] + t[i + 1]));
          next_corner.push_back(0);
          refined = true;
        } else if (flag[i]) {
          capped = true;
        }
        next.push_back(t[i + 1]);
        next_corner.push_back(corner[i + 1]);
      }
      t = std::move(next);
      corner = std::move(next_corner);
    };
    refine(tu, cu, split_u);
    refine(tv, cv, split_v);
    if (capped) return nullptr;
    if (!refined) return fit.release();
  }
  return nullptr;
}

// Point and first derivatives on the analytic shape itself, in its own
// parameters; false when the surface carries no usable description.
bool analytic_point(const AcGeom& g, double u, double v, Vec3& p, Vec3& su, Vec3& sv) {
  const Vec3 o = load(g.o), x = load(g.x), y = load(g.y), z = load(g.z);
  const Vec3 radial = std::cos(u) * x + std::sin(u) * y, turn = -std::sin(u) * x + std::cos(u) * y;
  switch (g.kind) {
    case kAcPlane:
    case kAcInfinitePlane:
      p = o + u * x + v * y;
      su = x;
      sv = y;
      return true;
    case kAcCylinder:
      p = o + g.p[4] * radial + v * z;
      su = g.p[4] * turn;
      sv = z;
      return true;
    case kAcCone: {
      const double t = std::tan(g.p[4]);
      p = o + v * (t * radial + z);
      su = (v * t) * turn;
      sv = t * radial + z;
      return true;
    }
    case kAcSphere: {
      const double R = g.p[4];
      p = o + (R * std::sin(v)) * radial - (R * std::cos(v)) * z;
      su = (R * std::sin(v)) * turn;
      sv = (R * std::cos(v)) * radial + (R * std::sin(v)) * z;
      return true;
    }
    case kAcTorus: {
      const double R = g.p[4], r = g.p[5];
      p = o + (R + r * std::cos(v)) * radial + (r * std::sin(v)) * z;
      su = (R + r * std::cos(v)) * turn;
      sv = (-r * std::sin(v)) * radial + (r * std::cos(v)) * z;
      return true;
    }
    default: return false;
  }
}

}  // namespace

// Parameters where the uv curve crosses an inner knot line of the surface:
// the 3D curve may have a corner there.
static std::vector<double> knot_crossings(const NbfSurface& s, const NbcCurve& uv) {
  std::vector<double> out;
  const std::vector<double> ts = [&] {
    std::vector<double> v;
    for (int i = uv.order - 1; i < uv.count; ++i) {
      const double a = uv.knots()[i], b = uv.knots()[i + 1];
      if (!(b > a)) continue;
      for (int m = 0; m < 16; ++m) v.push_back(a + (b - a) * m / 16);
    }
    v.push_back(uv.end());
    return v;
  }();
  for (int d = 0; d < 2; ++d) {
    auto coord = [&](double t) {
      const Vec3 p = curve_point(uv, t);
      return d == 0 ? p.x : p.y;
    };
    const std::vector<double>& k = s.knots[d];
    for (int i = s.order[d]; i < s.count[d] && out.size() < 4096; ++i) {
      if (k[i] == k[i - 1]) continue;
      const double K = k[i];
      for (size_t j = 0; j + 1 < ts.size(); ++j) {
        double lo = ts[j], hi = ts[j + 1];
        double flo = coord(lo) - K;
        if (flo == 0) {  // a sample right on the knot line
          out.push_back(lo);
          continue;
        }
        if (!(flo * (coord(hi) - K) < 0)) continue;
        for (int it = 0; it < 100 && hi - lo > 1e-15 * std::max(1.0, std::fabs(hi)); ++it) {
          const double mid = 0.5 * (lo + hi), fm = coord(mid) - K;
          if ((fm < 0) == (flo < 0)) {
            lo = mid;
            flo = fm;
          } else {
            hi = mid;
          }
        }
        out.push_back(0.5 * (lo + hi));
      }
    }
  }
  return out;
}

int nfCvUvTo3d(const double* tol, NbfHandle s, NbcHandle uv, NbcHandle* out) {
  if (!s || !uv || !out) return 1;
  const double approx = tolerances(tol)[2];
  const bool analytic =
      s->has_analytic && s->rotation_param == 1 && s->analytic->kind != kAcRevolution && s->analytic->kind != kAcTabCyl;
  auto eval = [&](double t, Vec3& p, Vec3& d) {
    Vec3 c[2];
    curve_derivs(*uv, t, false, 1, c);
    Vec3 su, sv;
    if (analytic) {
      analytic_point(s->analytic, c[0].x, c[0].y, p, su, sv);
    } else {
      Vec3 sd[3][3];
      surface_derivs(*s, c[0].x, c[0].y, false, 1, sd);
      p = sd[0][0];
      su = sd[1][0];
      sv = sd[0][1];
    }
    d = c[1].x * su + c[1].y * sv;
    return finite(p) && finite(d);
  };
  // One-sided derivatives a hair away from the corner: at the corner itself
  // rounding decides which side a knot line falls on.
  const double hair = 1e-9 * (uv->end() - uv->start());
  CurveFn f = [&](double t, int side, Vec3& p, Vec3& d) {
    if (!eval(t, p, d)) return false;
    if (side == 0) return true;
    Vec3 q;
    return eval(std::clamp(t + side * hair, uv->start(), uv->end()), q, d);
  };
  // Corners are possible at the uv curve's knots and, on a NURBS surface,
  // where the curve crosses the surface's knot lines.
  std::vector<double> t = breaks_of(uv->knots(), uv->order, uv->count);
  if (!analytic) {
    const double eps = 1e-12 * std::max(1.0, uv->end() - uv->start());
    for (double x : knot_crossings(*s, *uv))
      if (x > uv->start() + eps && x < uv->end() - eps) t.push_back(x);
    std::sort(t.begin(), t.end());
    t.erase(std::unique(t.begin(), t.end(),
                        [](double a, double b) { return b - a <= 1e-12 * std::max(1.0, std::fabs(a)); }),
            t.end());
  }
  if (t.size() < 2) return 2;
  NbcCurve* c = fit_curve(f, std::move(t), approx);
  if (!c) return 2;
  *out = c;
  return 0;
}

static std::vector<double> surface_breaks(const NbfSurface& s, int d) {
  return breaks_of(s.knots[d], s.order[d], s.count[d]);
}

// Value, first derivatives and a twist by central differences of the first
// derivatives (exact twists of offsets would need third derivatives), taken
// on the sides asked for.
static bool sample_with_twist(const std::function<bool(double, double, Vec3&, Vec3&, Vec3&)>& g, const NbfSurface& s,
                              double u, double v, int su, int sv, SurfaceSample& out) {
  Vec3 pu, pv;
  if (!g(u, v, out.p, pu, pv)) return false;
  const double hu = 1e-5 * (s.end(0) - s.start(0)), hv = 1e-5 * (s.end(1) - s.start(1));
  const double uc = std::clamp(u + su * 2 * hu, s.start(0), s.end(0));
  const double vc = std::clamp(v + sv * 2 * hv, s.start(1), s.end(1));
  Vec3 p;
  if (su != 0 || sv != 0) {
    // Tangents a hair inside the cell.
    const double ua = std::clamp(u + su * 1e-9 * (s.end(0) - s.start(0)), s.start(0), s.end(0));
    const double va = std::clamp(v + sv * 1e-9 * (s.end(1) - s.start(1)), s.start(1), s.end(1));
    if (!g(ua, va, p, pu, pv)) return false;
  }
  out.du = pu;
  out.dv = pv;
  const double va = std::clamp(vc - hv, s.start(1), s.end(1)), vb = std::clamp(vc + hv, s.start(1), s.end(1));
  Vec3 du_a, du_b, dv;
  if (!g(uc, va, p, du_a, dv) || !g(uc, vb, p, du_b, dv)) return false;
  out.twist = (1.0 / (vb - va)) * (du_b - du_a);
  return finite(out.p) && finite(out.du) && finite(out.dv) && finite(out.twist);
}

int sfOffSrf2(NbfHandle h, int side, double D, int, NbfHandle* out) {
  if (!h || !out || (side != 1 && side != -1) || !std::isfinite(D)) return 1;
  const double offset = side * D;
  auto g = [&](double u, double v, Vec3& p, Vec3& pu, Vec3& pv) {
    Vec3 d[3][3];
    surface_derivs(*h, u, v, false, 2, d);
    const Vec3 n = cross(d[1][0], d[0][1]);
    const double len = norm(n);
    if (!(len > 1e-12 * std::max(1.0, dot(d[1][0], d[1][0]) + dot(d[0][1], d[0][1])))) return false;
    const Vec3 N = (1.0 / len) * n;
    // Derivatives of the unit normal from those of n.
    const Vec3 nu = cross(d[2][0], d[0][1]) + cross(d[1][0], d[1][1]);
    const Vec3 nv = cross(d[1][1], d[0][1]) + cross(d[1][0], d[0][2]);
    const Vec3 Nu = (1.0 / len) * (nu - dot(N, nu) * N);
    const Vec3 Nv = (1.0 / len) * (nv - dot(N, nv) * N);
    p = d[0][0] + offset * N;
    pu = d[1][0] + offset * Nu;
    pv = d[0][1] + offset * Nv;
    return true;
  };
  SurfaceFn f = [&](double u, double v, int su, int sv, SurfaceSample& s) {
    return sample_with_twist(g, *h, u, v, su, sv, s);
  };
  NbfSurface* r = fit_surface(f, surface_breaks(*h, 0), surface_breaks(*h, 1), tolerances(nullptr)[2]);
  if (!r) return 2;
  *out = r;
  return 0;
}

int mkApNb40(const double* record, double, int, NbfHandle h, NbfHandle* out) {
  if (!h || !out) return 1;
  auto g = [&](double u, double v, Vec3& p, Vec3& pu, Vec3& pv) {
    Vec3 d[3][3];
    surface_derivs(*h, u, v, false, 1, d);
    p = d[0][0];
    pu = d[1][0];
    pv = d[0][1];
    return true;
  };
  SurfaceFn f = [&](double u, double v, int su, int sv, SurfaceSample& s) {
    return sample_with_twist(g, *h, u, v, su, sv, s);
  };
  NbfSurface* r = fit_surface(f, surface_breaks(*h, 0), surface_breaks(*h, 1), tolerances(record)[2]);
  if (!r) return 2;
  r->tag = h->tag;
  r->closed[0] = h->closed[0];
  r->closed[1] = h->closed[1];
  *out = r;
  return 0;
}

int nwOffNbs(const double* tol, NbcHandle h, const double planeNormal[3], double D, NbcHandle* out) {
  if (!h || !out || !planeNormal || !std::isfinite(D)) return 1;
  const Vec3 axis = load(planeNormal);
  if (!(std::fabs(norm(axis) - 1.0) < 1e-9)) return 1;
  // Q = P + D n with n = unit(axis x P'); P' lies in the plane, so |axis x P'|
  // = |P'|, and n' is the part of axis x P'' across n, over |P'|.
  auto eval = [&](double t, bool left, Vec3& q, Vec3& dq) {
    Vec3 c[3];
    curve_derivs(*h, t, left, 2, c);
    const double speed = norm(c[1]);
    if (!(speed > 1e-12 * std::max(1.0, norm(c[0])))) return false;
    const Vec3 n = (1.0 / speed) * cross(axis, c[1]);
    const Vec3 turn = cross(axis, c[2]);
    // The offset folds where D reaches the radius of curvature on n's side.
    if (D * dot(c[2], n) / (speed * speed) >= 1.0 - 1e-9) return false;
    q = c[0] + D * n;
    dq = c[1] + (D / speed) * (turn - dot(n, turn) * n);
    return finite(q) && finite(dq);
  };
  CurveFn f = [&](double t, int side, Vec3& q, Vec3& dq) { return eval(t, side < 0, q, dq); };
  std::vector<double> t = breaks_of(h->knots(), h->order, h->count);
  if (t.size() < 2) return 2;
  NbcCurve* c = fit_curve(f, std::move(t), tolerances(tol)[2]);
  if (!c) return 2;
  *out = c;
  return 0;
}
