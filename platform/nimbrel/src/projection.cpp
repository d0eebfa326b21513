// Nearest points on curves and surfaces, and plane/curve intersections.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "nimbrel/projection.h"
#include "shapes.h"

using namespace nimbrel;

namespace {

// g(t) = C'(t) . (C(t) - P): zero at a foot point, rising through a minimum.
struct CurveDistance {
  // The curve is held by reference, so it must outlive the object; p is the point being projected
  // onto it.
  const NbcCurve& c;
  Vec3 p;
  // g is zero where C - P is square to the tangent; left picks the derivatives of the span below
  // t, which differ from those above at a break.
  double g(double t, double* dg = nullptr, bool left = false) const {
    Vec3 d[3];
    curve_derivs(c, t, left, 2, d);
    const Vec3 r = d[0] - p;
    // The derivative of C'.(C - P) by the product rule: C''.(C - P) + C'.C'.
    if (dg) *dg = dot(d[2], r) + dot(d[1], d[1]);
    return dot(d[1], r);
  }
  // Squared distance, so candidates compare without a square root and against the squared box gap
  // below.
  double dist2(double t, bool left = false) const {
    Vec3 q[1];
    curve_derivs(c, t, left, 0, q);
    const Vec3 r = q[0] - p;
    return dot(r, r);
  }
};

// Root of g in [a, b] with g(a) <= 0 <= g(b): Newton kept inside the bracket,
// bisection when a step leaves it.
double polish(const CurveDistance& f, double a, double b) {
  // Each pass narrows the bracket by the sign of g at t, so g(a) <= 0 <= g(b) stays true. Example:
  // a = 0, b = 1, t = 0.5, g = 0.2, dg = 1 moves b to 0.5 and takes the Newton point 0.3, which
  // lies inside (0, 0.5).
  double t = 0.5 * (a + b);
  for (int it = 0; it < 100; ++it) {
    double dg = 0;
    const double g = f.g(t, &dg);
    if (g == 0) return t;
    if (g < 0)
      a = t;
    else
      b = t;
    double next = dg > 0 ? t - g / dg : 0.5 * (a + b);
    if (!(next > a && next < b)) next = 0.5 * (a + b);
    // A step below 1e-15 relative to t ends the search.
    if (std::fabs(next - t) <= 1e-15 * std::max(1.0, std::fabs(t))) return next;
    t = next;
    if (b - a <= 1e-15 * std::max(1.0, std::fabs(t))) break;
  }
  return t;
}

// Also rejects a null pointer before reading the three coordinates.
bool ok_point(const double* p) { return p && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// Each output is written only when its pointer is non-null; the distance is measured from the
// evaluated foot point.
void report_curve(const NbcCurve& c, Vec3 p, double t, double* tp, double* foot, double* distance, bool left = false) {
  Vec3 d[1];
  curve_derivs(c, t, left, 0, d);
  const Vec3 q = d[0];
  if (tp) *tp = t;
  if (foot) store(q, foot);
  if (distance) *distance = dist(q, p);
}

}  // namespace

// Returns 1 on a null curve or a bad point, else 0. The search starts from both ends and the
// knots, then looks for minima inside spans not ruled out by their box.
int nwPrjPnt(const double*, double, NbcHandle h, const double point[3], double* t, double foot[3], double* distance) {
  if (!h || !ok_point(point)) return 1;
  const CurveDistance f{*h, load(point)};
  double best_t = h->start();
  double best = f.dist2(best_t);
  bool best_left = false;
  // left: the limit from below, for the end of a piece before a break.
  auto consider = [&](double s, bool left = false) {
    const double d = f.dist2(s, left);
    if (d < best) {
      best = d;
      best_t = s;
      best_left = left;
    }
  };
  consider(h->end());
  // Example: order 4 gives 12 samples per span; low orders still get 8.
  const int samples = std::max(8, 3 * h->order);
  // Knots may be corners or breaks, where g jumps over zero: their points
  // are candidates, and they give a first bound for pruning spans.
  for (int i = h->order - 1; i < h->count; ++i) {
    if (!(h->knots()[i + 1] > h->knots()[i])) continue;
    consider(h->knots()[i]);
    // The span's end taken from below, the value this span gives there.
    consider(h->knots()[i + 1], true);
  }
  for (int i = h->order - 1; i < h->count; ++i) {
    const double a = h->knots()[i], b = h->knots()[i + 1];
    if (!(b > a)) continue;
    // A span lies in the box of its control points (weights are positive):
    // one farther away than the best point so far cannot hold a nearer one.
    double gap2 = 0;
    {
      Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
      // Span i depends on control points i - order + 1 through i.
      for (int j = i - h->order + 1; j <= i; ++j) {
        const double* c = &h->hom()[4 * static_cast<size_t>(j)];
        // The fourth entry is the weight; dividing it out gives the Euclidean control point.
        const Vec3 q = (1.0 / c[3]) * Vec3{c[0], c[1], c[2]};
        lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
        hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
      }
      // Zero along an axis where the point lies inside the box's extent.
      const double gx = std::max({lo.x - f.p.x, 0.0, f.p.x - hi.x});
      const double gy = std::max({lo.y - f.p.y, 0.0, f.p.y - hi.y});
      const double gz = std::max({lo.z - f.p.z, 0.0, f.p.z - hi.z});
      gap2 = gx * gx + gy * gy + gz * gz;
    }
    if (gap2 > best) continue;
    double prev_t = a, prev_g = f.g(a);
    for (int s = 1; s <= samples; ++s) {
      // The last sample is b itself, evaluated from below so the span's own derivative is used at
      // a break.
      const double x = s == samples ? b : a + (b - a) * s / samples;
      const double g = f.g(x, nullptr, s == samples);
      // Only a rise of g from negative to positive is a local minimum of distance; falling
      // crossings are maxima and are skipped.
      if (prev_g <= 0 && g >= 0) consider(polish(f, prev_t, x));
      prev_t = x;
      prev_g = g;
    }
  }
  report_curve(*h, f.p, best_t, t, foot, distance, best_left);
  return 0;
}

// Local version: returns the foot of the first minimum found downhill from t0, clamped into the
// curve's range.
int nwPrjPntFrom(const double*, double, NbcHandle h, const double point[3], double t0, double* t, double foot[3],
                 double* distance) {
  if (!h || !ok_point(point) || !std::isfinite(t0)) return 1;
  const CurveDistance f{*h, load(point)};
  const double lo = h->start(), hi = h->end();
  double x = std::clamp(t0, lo, hi);
  double g = f.g(x);
  // Walk downhill with growing steps until g changes sign or an end is hit.
  double step = (hi - lo) / (4.0 * std::max(1, h->count));
  // g > 0 means distance grows with t, so the walk heads toward smaller t.
  const double dir = g > 0 ? -1.0 : 1.0;
  double result = x;
  if (g != 0) {
    // Kept when no sign change turns up: the end reached, or the last end in that direction after
    // 200 steps.
    result = dir > 0 ? hi : lo;
    for (int it = 0; it < 200; ++it) {
      const double next = std::clamp(x + dir * step, lo, hi);
      const double gn = f.g(next);
      if ((dir > 0 && gn >= 0) || (dir < 0 && gn <= 0)) {
        // polish needs its negative side first; walking down, next holds g <= 0 and x holds g > 0.
        result = dir > 0 ? polish(f, x, next) : polish(f, next, x);
        break;
      }
      if (next == (dir > 0 ? hi : lo)) break;
      x = next;
      step *= 1.5;
    }
  }
  report_curve(*h, f.p, result, t, foot, distance);
  return 0;
}

// ---------------------------------------------------------------------------

namespace {

// A parameter pair and its squared distance, used for seeds and results alike.
struct SurfaceFoot {
  double u, v, d2;
};

// Damped Newton on |S - P|^2 / 2, clamped to the parameter box.
SurfaceFoot descend(const NbfSurface& s, Vec3 p, double u, double v) {
  const double u0 = s.start(0), u1 = s.end(0), v0 = s.start(1), v1 = s.end(1);
  auto value = [&](double a, double b) {
    const Vec3 r = surface_point(s, a, b) - p;
    return dot(r, r);
  };
  double f = value(u, v);
  for (int it = 0; it < 50; ++it) {
    Vec3 d[3][3];
    surface_derivs(s, u, v, false, 2, d);
    const Vec3 r = d[0][0] - p;
    const double gu = dot(d[1][0], r), gv = dot(d[0][1], r);
    double a = dot(d[1][0], d[1][0]) + dot(d[2][0], r);
    double b = dot(d[1][0], d[0][1]) + dot(d[1][1], r);
    double c = dot(d[0][1], d[0][1]) + dot(d[0][2], r);
    double det = a * c - b * b;
    if (!(a > 0 && det > 0)) {
      // Not convex here: the Gauss-Newton matrix is.
      a = dot(d[1][0], d[1][0]);
      b = dot(d[1][0], d[0][1]);
      c = dot(d[0][1], d[0][1]);
      det = a * c - b * b;
    }
    double du, dv;
    if (det > 1e-300) {
      // Cramer's rule on [a b; b c] (du, dv) = -(gu, gv).
      du = -(c * gu - b * gv) / det;
      dv = -(a * gv - b * gu) / det;
    } else {
      // Degenerate point (a pole): move along the gradient.
      const double scale = 1e-3 * std::max(u1 - u0, v1 - v0) / std::max(1e-300, std::hypot(gu, gv));
      du = -gu * scale;
      dv = -gv * scale;
    }
    double step = 1.0;
    bool moved = false;
    for (int k = 0; k < 30; ++k, step *= 0.5) {
      const double nu = std::clamp(u + step * du, u0, u1), nv = std::clamp(v + step * dv, v0, v1);
      const double nf = value(nu, nv);
      if (nf < f) {
        // A move below 1e-15 relative counts as none and ends the loop; so do thirty halvings
        // without a decrease.
        moved = std::fabs(nu - u) > 1e-15 * std::max(1.0, std::fabs(u)) ||
                std::fabs(nv - v) > 1e-15 * std::max(1.0, std::fabs(v));
        u = nu;
        v = nv;
        f = nf;
        break;
      }
    }
    if (!moved) break;
  }
  return {u, v, f};
}

// Like report_curve, writes only the outputs whose pointers are non-null.
void report_surface(const NbfSurface& s, Vec3 p, SurfaceFoot r, double* u, double* v, double* foot, double* distance) {
  const Vec3 q = surface_point(s, r.u, r.v);
  if (u) *u = r.u;
  if (v) *v = r.v;
  if (foot) store(q, foot);
  if (distance) *distance = dist(q, p);
}

// Sample parameters of one direction: every span, at least order + 1 each,
// at most about 64 overall.
std::vector<double> sample_params(const NbfSurface& s, int d) {
  std::vector<double> out;
  const std::vector<double>& k = s.knots[d];
  int spans = 0;
  for (int i = s.order[d] - 1; i < s.count[d]; ++i) spans += k[i + 1] > k[i];
  const int per = std::max(2, std::min(s.order[d] + 1, 64 / std::max(1, spans)));
  for (int i = s.order[d] - 1; i < s.count[d]; ++i) {
    if (!(k[i + 1] > k[i])) continue;
    for (int m = 0; m < per; ++m) out.push_back(k[i] + (k[i + 1] - k[i]) * m / per);
  }
  out.push_back(s.end(d));
  return out;
}

}  // namespace

// Samples a grid, descends from its six nearest points and keeps the nearest result; returns 1 on
// bad input, else 0.
int nfPrjPnt(const double*, NbfHandle h, const double point[3], double* u, double* v, double foot[3],
             double* distance) {
  if (!h || !ok_point(point)) return 1;
  const Vec3 p = load(point);
  const std::vector<double> us = sample_params(*h, 0), vs = sample_params(*h, 1);
  std::vector<SurfaceFoot> seeds;
  for (double a : us)
    for (double b : vs) {
      const Vec3 r = surface_point(*h, a, b) - p;
      seeds.push_back({a, b, dot(r, r)});
    }
  const size_t keep = std::min<size_t>(6, seeds.size());
  std::partial_sort(seeds.begin(), seeds.begin() + keep, seeds.end(),
                    [](const SurfaceFoot& x, const SurfaceFoot& y) { return x.d2 < y.d2; });
  // After the partial sort this is the nearest sample, so the result is never farther than the
  // best grid point.
  SurfaceFoot best = seeds.front();
  for (size_t i = 0; i < keep; ++i) {
    const SurfaceFoot r = descend(*h, p, seeds[i].u, seeds[i].v);
    if (r.d2 < best.d2) best = r;
  }
  report_surface(*h, p, best, u, v, foot, distance);
  return 0;
}

// One descent from the given start clamped into the parameter box, so it finds a local foot only.
int nfPrjPntFrom(const double*, NbfHandle h, const double point[3], double u0, double v0, double* u, double* v,
                 double* foot, double* distance) {
  if (!h || !ok_point(point) || !std::isfinite(u0) || !std::isfinite(v0)) return 1;
  const Vec3 p = load(point);
  const SurfaceFoot r = descend(*h, p, std::clamp(u0, h->start(0), h->end(0)), std::clamp(v0, h->start(1), h->end(1)));
  report_surface(*h, p, r, u, v, foot, distance);
  return 0;
}

// ---------------------------------------------------------------------------

int itPlnCrv(AcHandle plane, NbcHandle curve, const double* tol, int* count, double** records) {
  // Each hit is six doubles: x, y, z, u, v along the plane axes, and t. Returns 2 for a non-plane
  // and 9 if allocation fails.
  if (!plane || !curve || !count || !records) return 1;
  if (plane->kind != kAcPlane && plane->kind != kAcInfinitePlane) return 2;
  const double ptol = tolerances(tol)[0];
  const Vec3 o = load(plane->o), x = load(plane->x), y = load(plane->y), z = load(plane->z);
  auto height = [&](double t) { return dot(curve_point(*curve, t) - o, z); };
  std::vector<double> found;
  auto add = [&](double t) {
    const Vec3 q = curve_point(*curve, t);
    const double u = dot(q - o, x), v = dot(q - o, y);
    // A bounded plane keeps only hits whose u, v lie in its limits widened by the point tolerance;
    // an infinite plane keeps all.
    if (plane->kind == kAcPlane &&
        (u < plane->p[0] - ptol || u > plane->p[1] + ptol || v < plane->p[2] - ptol || v > plane->p[3] + ptol))
      return;
    // A root on a sample shared by two intervals is reported once.
    if (!found.empty() && std::fabs(found[found.size() - 1] - t) <= 1e-12 * std::max(1.0, std::fabs(t))) return;
    found.insert(found.end(), {q.x, q.y, q.z, u, v, t});
  };
  const int samples = 3 * curve->order;
  for (int i = curve->order - 1; i < curve->count; ++i) {
    const double a = curve->knots()[i], b = curve->knots()[i + 1];
    if (!(b > a)) continue;
    double ta = a, ha = height(a);
    for (int s = 1; s <= samples; ++s) {
      const double tb = a + (b - a) * s / samples, hb = height(tb);
      // A sample lying exactly on the plane is a root itself; a sign change is bisected.
      if (ha == 0)
        add(ta);
      else if (ha * hb < 0) {
        double l = ta, r = tb, hl = ha;
        for (int it = 0; it < 100 && r - l > 1e-15 * std::max(1.0, std::fabs(r)); ++it) {
          const double m = 0.5 * (l + r), hm = height(m);
          // hl keeps the sign of the lower end, so the root stays between l and r.
          if ((hm < 0) == (hl < 0)) {
            l = m;
            hl = hm;
          } else {
            r = m;
          }
        }
        add(0.5 * (l + r));
      }
      ta = tb;
      ha = hb;
    }
    // The loop tests each sample only as an interval start, so the curve's final point needs this
    // check.
    if (i + 1 == curve->count && ha == 0) add(ta);
  }
  *count = static_cast<int>(found.size() / 6);
  *records = nullptr;
  // No hits: count 0 and records null, still success.
  if (found.empty()) return 0;
  // The returned array comes from std::malloc.
  auto* mem = static_cast<double*>(std::malloc(found.size() * sizeof(double)));
  if (!mem) return 9;
  std::copy(found.begin(), found.end(), mem);
  *records = mem;
  return 0;
}
