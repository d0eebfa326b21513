// Approximation by C1 cubic (bicubic) Hermite pieces, refined until the
// approximation tolerance holds: curves on surfaces, offset surfaces and
// non-rational copies of surfaces.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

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
using SurfaceFn = std::function<bool(double, double, SurfaceSample&)>;

// Distinct knots of a range, as the first breaks of a fit.
std::vector<double> breaks_of(const std::vector<double>& knots, int order, int count) {
  std::vector<double> out;
  for (int i = order - 1; i <= count; ++i)
    if (out.empty() || knots[i] > out.back()) out.push_back(knots[i]);
  return out;
}

// Control points of a C1 cubic Hermite spline in B-spline form: nodes t_i
// with values p_i and derivatives d_i; inner knots are double.
void hermite_layout(const std::vector<double>& t, std::vector<double>& knots,
                    std::vector<int>& node, std::vector<double>& coef) {
  const int m = static_cast<int>(t.size()) - 1;
  knots.assign(4, t.front());
  for (int i = 1; i < m; ++i) knots.insert(knots.end(), 2, t[i]);
  knots.insert(knots.end(), 4, t.back());
  node.clear();
  coef.clear();
  node.push_back(0);
  coef.push_back(0);
  for (int i = 0; i < m; ++i) {
    const double h = t[i + 1] - t[i];
    node.push_back(i);
    coef.push_back(h / 3);
    node.push_back(i + 1);
    coef.push_back(-h / 3);
  }
  node.push_back(m);
  coef.push_back(0);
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

NbfSurface* fit_surface(const SurfaceFn& f, std::vector<double> tu, std::vector<double> tv,
                        double tol) {
  for (int round = 0; round < kMaxRounds; ++round) {
    const size_t mu = tu.size(), mv = tv.size();
    std::vector<SurfaceSample> grid(mu * mv);
    for (size_t i = 0; i < mu; ++i)
      for (size_t j = 0; j < mv; ++j)
        if (!f(tu[i], tv[j], grid[i * mv + j])) return nullptr;
    std::vector<double> ku, kv, cu, cv;
    std::vector<int> nu, nv;
    hermite_layout(tu, ku, nu, cu);
    hermite_layout(tv, kv, nv, cv);
    std::vector<double> hom;
    hom.reserve(4 * nu.size() * nv.size());
    for (size_t a = 0; a < nu.size(); ++a)
      for (size_t b = 0; b < nv.size(); ++b) {
        const SurfaceSample& s = grid[nu[a] * mv + nv[b]];
        const Vec3 q = s.p + cu[a] * s.du + cv[b] * s.dv + (cu[a] * cv[b]) * s.twist;
        hom.insert(hom.end(), {q.x, q.y, q.z, 1});
      }
    std::unique_ptr<NbfSurface> fit(make_surface(4, 4, static_cast<int>(nu.size()),
                                                 static_cast<int>(nv.size()), std::move(hom),
                                                 std::move(ku), std::move(kv)));
    if (!fit) return nullptr;
    std::vector<char> split_u(mu, 0), split_v(mv, 0);
    bool refined = false, capped = false;
    for (size_t i = 0; i + 1 < mu; ++i)
      for (size_t j = 0; j + 1 < mv; ++j) {
        const double um = 0.5 * (tu[i] + tu[i + 1]), vm = 0.5 * (tv[j] + tv[j + 1]);
        auto err = [&](double a, double b) {
          SurfaceSample s;
          if (!f(a, b, s)) return 1e300;
          return dist(s.p, surface_point(*fit, a, b));
        };
        // Midpoints of the edges tell the direction that needs refining.
        if (err(um, tv[j]) > tol || err(um, vm) > tol) split_u[i] = 1;
        if (err(tu[i], vm) > tol || err(um, vm) > tol) split_v[j] = 1;
      }
    auto refine = [&](std::vector<double>& t, const std::vector<char>& flag) {
      std::vector<double> next{t.front()};
      for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (flag[i] && t.size() < kMaxIntervals) {
          next.push_back(0.5 * (t[i] + t[i + 1]));
          refined = true;
        } else if (flag[i]) {
          capped = true;
        }
        next.push_back(t[i + 1]);
      }
      t = std::move(next);
    };
    refine(tu, split_u);
    refine(tv, split_v);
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
      const double a = uv.knots[i], b = uv.knots[i + 1];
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
  const bool analytic = s->has_analytic && s->rotation_param == 1 && s->analytic.kind != kAcRevolution &&
                        s->analytic.kind != kAcTabCyl;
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
  std::vector<double> t = breaks_of(uv->knots, uv->order, uv->count);
  if (!analytic) {
    const double eps = 1e-12 * std::max(1.0, uv->end() - uv->start());
    for (double x : knot_crossings(*s, *uv))
      if (x > uv->start() + eps && x < uv->end() - eps) t.push_back(x);
    std::sort(t.begin(), t.end());
    t.erase(std::unique(t.begin(), t.end(), [](double a, double b) {
              return b - a <= 1e-12 * std::max(1.0, std::fabs(a));
            }),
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
// derivatives (exact twists of offsets would need third derivatives).
static bool sample_with_twist(const std::function<bool(double, double, Vec3&, Vec3&, Vec3&)>& g,
                              const NbfSurface& s, double u, double v, SurfaceSample& out) {
  if (!g(u, v, out.p, out.du, out.dv)) return false;
  const double h = 1e-5 * (s.end(1) - s.start(1));
  const double va = std::max(s.start(1), v - h), vb = std::min(s.end(1), v + h);
  Vec3 p, du_a, du_b, dv;
  if (!g(u, va, p, du_a, dv) || !g(u, vb, p, du_b, dv)) return false;
  out.twist = (1.0 / (vb - va)) * (du_b - du_a);
  return finite(out.p) && finite(out.twist);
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
  SurfaceFn f = [&](double u, double v, SurfaceSample& s) { return sample_with_twist(g, *h, u, v, s); };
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
  SurfaceFn f = [&](double u, double v, SurfaceSample& s) { return sample_with_twist(g, *h, u, v, s); };
  NbfSurface* r = fit_surface(f, surface_breaks(*h, 0), surface_breaks(*h, 1), tolerances(record)[2]);
  if (!r) return 2;
  r->tag = h->tag;
  r->closed[0] = h->closed[0];
  r->closed[1] = h->closed[1];
  *out = r;
  return 0;
}
