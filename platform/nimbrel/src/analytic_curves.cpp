// Analytic curves: constructors, exact NURBS conversion and the descriptions
// carried by curves.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "analytic_internal.h"
#include "nimbrel/analytic.h"

using namespace nimbrel;

namespace nimbrel {

// Returns x as the unit vector along X, and y as the unit part of Y at right angles to x. It gives
// false for null or non-finite input, or when either vector cannot be made unit, which includes Y
// parallel to X.
bool curve_frame(const double* X, const double* Y, Vec3& x, Vec3& y) {
  if (!X || !Y) return false;
  const Vec3 vx = load(X), vy = load(Y);
  if (!finite(vx) || !finite(vy) || !unit(vx, x)) return false;
  // Keep Y at right angles to X even when the caller's frame is slightly off.
  return unit(vy - dot(vy, x) * x, y, 1e-9);
}

// Non-rational linear piece: two control points of weight 1 and knots s, s, e, e, so the parameter
// runs linearly with P(s) = ps and P(e) = pe.
NbcCurve* make_segment(Vec3 ps, Vec3 pe, double s, double e) {
  std::vector<double> hom = {ps.x, ps.y, ps.z, 1, pe.x, pe.y, pe.z, 1};
  return make_curve(2, 2, std::move(hom), {s, s, e, e});
}

// Cuts the span into the fewest equal pieces of at most a quarter turn. Each piece has end points
// of weight 1 and a middle control point of weight cos(step/2). For a0 = 0 and a1 = pi: pieces =
// 2, step = pi/2, w ≈ 0.7071, five control points and knots 0,0,0,pi/2,pi/2,pi,pi,pi (5 + 3). Knot
// values equal the angle only at the piece ends.
NbcCurve* make_arc(Vec3 C, Vec3 X, Vec3 Y, double rx, double ry, double a0, double a1) {
  const double span = a1 - a0;
  // The 1e-9 stops an exact multiple of a quarter turn from gaining an extra piece through
  // rounding.
  const int pieces = std::max(1, static_cast<int>(std::ceil(span / (kPi / 2) - 1e-9)));
  const double step = span / pieces;
  const double w = std::cos(step / 2);
  auto at = [&](double q, double scale) { return C + (scale * rx * std::cos(q)) * X + (scale * ry * std::sin(q)) * Y; };
  std::vector<double> hom, knots;
  auto push = [&](Vec3 p, double wt) { hom.insert(hom.end(), {wt * p.x, wt * p.y, wt * p.z, wt}); };
  knots.insert(knots.end(), 3, a0);
  for (int i = 0; i < pieces; ++i) {
    const double q0 = a0 + i * step;
    if (i == 0) push(at(q0, 1), 1);
    // The corner point lies on the ray through the middle angle at 1/cos.
    const Vec3 corner = C + (1.0 / w) * ((at(q0 + step / 2, 1)) - C);
    push(corner, w);
    // The last end point is evaluated at a1 itself rather than at a0 + pieces * step, so rounding
    // cannot move the curve's end.
    push(at(i + 1 == pieces ? a1 : q0 + step, 1), 1);
    // Each interior piece end gets a double knot, which makes it a control point the curve passes
    // through.
    if (i + 1 < pieces) knots.insert(knots.end(), 2, q0 + step);
  }
  knots.insert(knots.end(), 3, a1);
  const int n = static_cast<int>(hom.size() / 4);
  return make_curve(3, n, std::move(hom), std::move(knots));
}

// Rewrites the description in place for the reversed curve. One frame axis and the parameter are
// negated, so each point stays put, and the range [s, e] becomes [-e, -s]. For a circle, the point
// at angle q with y negated is the old point at -q, so [0, pi/2] becomes [-pi/2, 0]. lo is where
// the range starts in p: 0 for lines, 1 for circles and parabolas, 2 for ellipses and hyperbolas.
// Other kinds are left unchanged.
void mirror_curve_description(AcGeom& g) {
  auto negate = [](double* v) {
    for (int i = 0; i < 3; ++i) v[i] = -v[i];
  };
  int lo = 0;
  switch (g.kind) {
    case kAcLine:
      negate(g.x);
      lo = 0;
      break;
    case kAcCircle:
      negate(g.y);
      lo = 1;
      break;
    case kAcEllipse:
      negate(g.y);
      lo = 2;
      break;
    case kAcParabola:
      negate(g.x);
      lo = 1;
      break;
    case kAcHyperbola:
      negate(g.y);
      lo = 2;
      break;
    default: return;
  }
  const double s = g.p[lo], e = g.p[lo + 1];
  g.p[lo] = -e;
  g.p[lo + 1] = -s;
}

// Projects p onto the frame's x and y axes and inverts the curve's map. Lines and parabolas take
// the x coordinate as the parameter, and unknown kinds return near.
double curve_description_param(const AcGeom& g, Vec3 p, double near) {
  const Vec3 d = p - load(g.o);
  const double px = dot(d, load(g.x)), py = dot(d, load(g.y));
  switch (g.kind) {
    case kAcLine:
    case kAcParabola: return px;
    case kAcCircle:
    case kAcEllipse: {
      const double rx = g.p[0];
      const double ry = g.kind == kAcCircle ? g.p[0] : g.p[1];
      // Dividing by the radii gives the ellipse's parameter angle, not the polar angle of the
      // point; atan2 returns it in (-pi, pi].
      double q = std::atan2(py / ry, px / rx);
      // The turn closest to `near`.
      q += 2 * kPi * std::round((near - q) / (2 * kPi));
      // For q = -pi/2 and near = 5 the shift is round(1.046) = 1 turn, giving about 4.712.
      return q;
    }
    case kAcHyperbola: {
      // px / A is sec q and py / B is tan q, so their ratio is sin q. asin returns q in [-pi/2,
      // pi/2], and the clamp keeps rounding from pushing the ratio past 1.
      const double sec = px / g.p[0], tan = py / g.p[1];
      return std::asin(std::clamp(tan / sec, -1.0, 1.0));
    }
    default: return near;
  }
}

}  // namespace nimbrel

// ---------------------------------------------------------------------------

using nimbrel::finite_all;
using nimbrel::new_geom;

// Orders a range; a reversed one mirrors the curve (see the header).
static bool order_range(double& s, double& e, bool& mirrored) {
  // Refuses non-finite ranges and those of length at most 1e-12.
  if (!finite_all({s, e}) || std::fabs(e - s) <= 1e-12) return false;
  // A reversed range has both ends negated: s = 3, e = 1 becomes s = -3, e = -1. Callers then
  // negate one frame axis so that each parameter value maps to the same point as before.
  mirrored = s > e;
  if (mirrored) {
    const double t = s;
    s = -t;
    e = -e;
  }
  return true;
}

// Code 9 signals a failed allocation. out is not tested here, so callers check it first.
static int emit(AcGeom* g, AcHandle* out) {
  if (!g) return 9;
  *out = g;
  return 0;
}

// Codes: 1 null input, 2 bad origin or direction, 3 bad range, 9 allocation failure. The direction
// is stored as a unit vector.
int ac_CreateLine(const double origin[3], const double dir[3], double s, double e, AcHandle* out) {
  if (!origin || !dir || !out) return 1;
  Vec3 d;
  const Vec3 o = load(origin);
  if (!finite(o) || !finite(load(dir)) || !unit(load(dir), d)) return 2;
  bool mirrored;
  if (!order_range(s, e, mirrored)) return 3;
  // With the range negated, o + (-t)(-d) = o + t d, so the line covers the same points and starts
  // at the caller's s.
  if (mirrored) d = -d;
  AcGeom* g = new_geom(kAcLine);
  if (!g) return 9;
  store(o, g->o);
  store(d, g->x);
  g->p[0] = s;
  g->p[1] = e;
  return emit(g, out);
}

// Shared by circles, ellipses and hyperbolas. Codes: 1 null centre or out, 2 bad centre or frame,
// 4 radius not finite or not above 1e-12, 3 bad range, 9 allocation failure. A reversed range
// negates y, which keeps the points because each kind's y term is odd in the parameter.
static int conic(int kind, const double* C, const double* X, const double* Y, double r1, double r2, double s, double e,
                 AcHandle* out) {
  if (!C || !out) return 1;
  Vec3 x, y;
  const Vec3 c = load(C);
  if (!finite(c) || !curve_frame(X, Y, x, y)) return 2;
  if (!finite_all({r1, r2}) || !(r1 > 1e-12) || !(r2 > 1e-12)) return 4;
  bool mirrored;
  if (!order_range(s, e, mirrored)) return 3;
  if (mirrored) y = -y;
  if (kind == kAcHyperbola) {
    // Stay clear of the asymptotes: beyond |tan q| = 100 the arc runs away.
    const double limit = std::atan(100.0);
    // A range [-2, 2] becomes about [-1.5608, 1.5608]; a range wholly beyond the limit collapses
    // and is refused with 3.
    s = std::max(s, -limit);
    e = std::min(e, limit);
    if (!(e - s > 1e-12)) return 3;
  } else if (kind != kAcParabola && e - s > 2 * kPi) {
    // Circles and ellipses keep at most one turn, counted from s.
    e = s + 2 * kPi;
  }
  AcGeom* g = new_geom(kind);
  if (!g) return 9;
  store(c, g->o);
  store(x, g->x);
  store(y, g->y);
  store(cross(x, y), g->z);
  // Layout of p: a circle holds r, s, e; an ellipse or hyperbola holds A, B, s, e.
  if (kind == kAcCircle) {
    g->p[0] = r1;
    g->p[1] = s;
    g->p[2] = e;
  } else {
    g->p[0] = r1;
    g->p[1] = r2;
    g->p[2] = s;
    g->p[3] = e;
  }
  return emit(g, out);
}

int ac_CreateCircle(const double C[3], const double X[3], const double Y[3], double r, double a0, double a1,
                    AcHandle* out) {
  return conic(kAcCircle, C, X, Y, r, r, a0, a1, out);
}

int ac_CreateEllipse(const double C[3], const double X[3], const double Y[3], double A, double B, double a0, double a1,
                     AcHandle* out) {
  return conic(kAcEllipse, C, X, Y, A, B, a0, a1, out);
}

int ac_CreateHyperbola(const double C[3], const double X[3], const double Y[3], double a, double b, double s, double e,
                       AcHandle* out) {
  return conic(kAcHyperbola, C, X, Y, a, b, s, e, out);
}

// Points are V + t x + k t^2 y, and k may be negative but not within 1e-300 of zero. A reversed
// range negates x, the only term odd in t.
int ac_CreateParabola(const double V[3], const double A1[3], const double A2[3], double k, double s, double e,
                      AcHandle* out) {
  if (!V || !out) return 1;
  Vec3 x, y;
  const Vec3 v = load(V);
  if (!finite(v) || !curve_frame(A1, A2, x, y)) return 2;
  if (!std::isfinite(k) || std::fabs(k) <= 1e-300) return 4;
  bool mirrored;
  if (!order_range(s, e, mirrored)) return 3;
  if (mirrored) x = -x;
  AcGeom* g = new_geom(kAcParabola);
  if (!g) return 9;
  store(v, g->o);
  store(x, g->x);
  store(y, g->y);
  store(cross(x, y), g->z);
  g->p[0] = k;
  g->p[1] = s;
  g->p[2] = e;
  return emit(g, out);
}

// ---------------------------------------------------------------------------

static int attach(NbcCurve* c, const AcGeom& g, int tag, NbcHandle* out) {
  // Code 5 means the NURBS construction failed.
  if (!c) return 5;
  // The curve holds its own copy of the description. The copy's curve field is cleared so the
  // NURBS never shares the source's pointer.
  c->analytic = g;
  c->analytic->curve = nullptr;
  c->has_analytic = true;
  c->tag = tag;
  *out = c;
  return 0;
}

// True only for a non-null description of the given kind.
static bool is(AcHandle a, int kind) { return a && a->kind == kind; }

int gm_CnvLineToNURB(AcHandle a, NbcHandle* out) {
  if (!is(a, kAcLine) || !out) return 1;
  const Vec3 o = load(a->o), d = load(a->x);
  const double s = a->p[0], e = a->p[1];
  // Control points are the line's points at s and e, and the knots are s and e, so the NURBS
  // parameter is the line's own.
  return attach(make_segment(o + s * d, o + e * d, s, e), *a, kNbcLine, out);
}

int gm_CnvCircleToNURB(AcHandle a, NbcHandle* out) {
  if (!is(a, kAcCircle) || !out) return 1;
  NbcCurve* c = make_arc(load(a->o), load(a->x), load(a->y), a->p[0], a->p[0], a->p[1], a->p[2]);
  // The curve is flagged closed when its range is a full turn, within 1e-12.
  if (c && a->p[2] - a->p[1] >= 2 * kPi - 1e-12) c->closed = 1;
  return attach(c, *a, kNbcCircle, out);
}

int gm_CnvEllipseToNURB(AcHandle a, NbcHandle* out) {
  if (!is(a, kAcEllipse) || !out) return 1;
  NbcCurve* c = make_arc(load(a->o), load(a->x), load(a->y), a->p[0], a->p[1], a->p[2], a->p[3]);
  if (c && a->p[3] - a->p[2] >= 2 * kPi - 1e-12) c->closed = 1;
  return attach(c, *a, kNbcEllipse, out);
}

int gm_CnvParabolaToNURB(AcHandle a, NbcHandle* out) {
  if (!is(a, kAcParabola) || !out) return 1;
  const Vec3 V = load(a->o), X = load(a->x), Y = load(a->y);
  const double k = a->p[0], s = a->p[1], e = a->p[2];
  // One polynomial Bezier piece whose parameter is the coordinate along X.
  const Vec3 p0 = V + s * X + (k * s * s) * Y;
  // k s e is the middle Bezier coefficient of k t^2 over [s, e]. For s = 0, e = 2, k = 1 the
  // controls are (0,0), (1,0), (2,4), and t = 1 evaluates to (0.25*0 + 0.5*1 + 0.25*2, 0.5*0 +
  // 0.25*4) = (1, 1), which is k*1^2.
  const Vec3 p1 = V + (0.5 * (s + e)) * X + (k * s * e) * Y;
  const Vec3 p2 = V + e * X + (k * e * e) * Y;
  std::vector<double> hom = {p0.x, p0.y, p0.z, 1, p1.x, p1.y, p1.z, 1, p2.x, p2.y, p2.z, 1};
  // Weights are 1 and the knots are s, s, s, e, e, e, so the knot parameter equals the coordinate
  // along x.
  return attach(make_curve(3, 3, std::move(hom), {s, s, s, e, e, e}), *a, kNbcParabola, out);
}

int gm_CnvHyperbolaToNURB(AcHandle a, NbcHandle* out) {
  if (!is(a, kAcHyperbola) || !out) return 1;
  const Vec3 C = load(a->o), X = load(a->x), Y = load(a->y);
  const double A = a->p[0], B = a->p[1], q0 = a->p[2], q1 = a->p[3];
  // In the hyperbolic parameter h (sec q = cosh h, tan q = sinh h) a piece
  // [h0, h1] has its corner at (cosh m, sinh m) / cosh d and weight cosh d,
  // m the middle and d the half span: the analogue of the circle.
  const double h0 = std::asinh(std::tan(q0)), h1 = std::asinh(std::tan(q1));
  // Pieces are at most 1 wide in h. For q0 = -pi/4, q1 = pi/4: h = ±0.8814, giving two pieces of
  // 0.8814 and w = cosh(0.4407) ≈ 1.0987.
  const int pieces = std::max(1, static_cast<int>(std::ceil((h1 - h0) / 1.0)));
  const double step = (h1 - h0) / pieces;
  const double w = std::cosh(step / 2);
  auto at = [&](double h, double scale) { return C + (scale * A * std::cosh(h)) * X + (scale * B * std::sinh(h)) * Y; };
  std::vector<double> hom, knots(3, q0);
  auto push = [&](Vec3 p, double wt) { hom.insert(hom.end(), {wt * p.x, wt * p.y, wt * p.z, wt}); };
  for (int i = 0; i < pieces; ++i) {
    const double ha = h0 + i * step;
    if (i == 0) push(at(ha, 1), 1);
    // The middle control point is the curve point at the piece's middle h, scaled by 1/w about C,
    // with weight w.
    push(at(ha + step / 2, 1.0 / w), w);
    push(at(ha + step, 1), 1);
    // Interior knots are kept in the angle parameter q = atan(sinh h) of each piece end, so the
    // knot vector runs from q0 to q1.
    if (i + 1 < pieces) knots.insert(knots.end(), 2, std::atan(std::sinh(ha + step)));
  }
  knots.insert(knots.end(), 3, q1);
  const int n = static_cast<int>(hom.size() / 4);
  return attach(make_curve(3, n, std::move(hom), std::move(knots)), *a, kNbcHyperbola, out);
}

// ---------------------------------------------------------------------------

static int described(NbcHandle h, int kind, AcHandle* a) {
  // Refuses when the curve carries no description or one of another kind.
  if (!h || !a || !h->has_analytic || h->analytic->kind != kind) return 1;
  *a = &h->analytic.get();
  return 0;
}

int ac_GetNbcLine(NbcHandle h, AcHandle* a) { return described(h, kAcLine, a); }
int ac_GetNbcCircle(NbcHandle h, AcHandle* a) { return described(h, kAcCircle, a); }
int ac_GetNbcEllipse(NbcHandle h, AcHandle* a) { return described(h, kAcEllipse, a); }
int ac_GetNbcParabora(NbcHandle h, AcHandle* a) { return described(h, kAcParabola, a); }
int ac_GetNbcHyperbola(NbcHandle h, AcHandle* a) { return described(h, kAcHyperbola, a); }

// Null destinations are skipped, so every output of the getters below is optional.
static void copy3(const double* from, double* to) {
  if (to) std::copy_n(from, 3, to);
}

int ac_GetLineParam(AcHandle a, double O[3], double D[3], double* s, double* e) {
  if (!is(a, kAcLine)) return 1;
  copy3(a->o, O);
  copy3(a->x, D);
  if (s) *s = a->p[0];
  if (e) *e = a->p[1];
  return 0;
}

int ac_GetCircleParam(AcHandle a, double C[3], double X[3], double Y[3], double* r) {
  if (!is(a, kAcCircle)) return 1;
  copy3(a->o, C);
  copy3(a->x, X);
  copy3(a->y, Y);
  if (r) *r = a->p[0];
  return 0;
}

// Ellipses and hyperbolas both keep their two radii in p[0] and p[1].
static int two_radii(AcHandle a, int kind, double* C, double* X, double* Y, double* A, double* B) {
  if (!is(a, kind)) return 1;
  copy3(a->o, C);
  copy3(a->x, X);
  copy3(a->y, Y);
  if (A) *A = a->p[0];
  if (B) *B = a->p[1];
  return 0;
}

int ac_GetEllipseParam(AcHandle a, double C[3], double X[3], double Y[3], double* A, double* B) {
  return two_radii(a, kAcEllipse, C, X, Y, A, B);
}

int ac_GetHyperbolaParam(AcHandle a, double C[3], double X[3], double Y[3], double* A, double* B) {
  return two_radii(a, kAcHyperbola, C, X, Y, A, B);
}

int ac_GetParaboraParam(AcHandle a, double V[3], double A1[3], double A2[3], double* k) {
  if (!is(a, kAcParabola)) return 1;
  copy3(a->o, V);
  copy3(a->x, A1);
  copy3(a->y, A2);
  if (k) *k = a->p[0];
  return 0;
}
