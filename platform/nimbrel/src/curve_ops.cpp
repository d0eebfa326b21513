// Shape operations on curves.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "analytic_internal.h"
#include "nimbrel/curve.h"
#include "nimbrel/curve_ops.h"
#include "spline.h"

using namespace nimbrel;

// Copies every attribute of like, then replaces its spline. The caller owns the result.
static NbcCurve* with_spline(const NbcCurve& like, const Spline& sp) {
  auto* c = new NbcCurve(like);
  assign(*c, sp);
  return c;
}

// Description parameters [lo, hi] of a described curve.
static int range_index(int kind) {
  // The result lo indexes the start of the range in p, and lo + 1 its end.
  switch (kind) {
    case kAcLine: return 0;
    case kAcCircle: return 1;
    case kAcParabola: return 1;
    case kAcEllipse: return 2;
    case kAcHyperbola: return 2;
    default: return -1;
  }
}

NbcHandle nwRevNbs(NbcHandle h) {
  if (!h) return nullptr;
  NbcCurve* c = with_spline(*h, reversed(spline_of(*h)));
  // The copied description is passed to mirror_curve_description to match the reversed direction.
  if (c->has_analytic) mirror_curve_description(c->analytic.get());
  return c;
}

int nwBrkNb3(const double* tol, NbcHandle h, double t, NbcHandle* before, NbcHandle* after) {
  if (!h || !before || !after || !std::isfinite(t)) return 1;
  const double* e = tolerances(tol);
  const double s0 = h->start(), s1 = h->end();
  // t must lie more than the tolerance e[1] inside the domain, so neither piece is degenerate.
  if (!(t > s0 + e[1]) || !(t < s1 - e[1])) return 2;
  Spline a, b;
  split(spline_of(*h), t, a, b);
  // unique_ptr frees both pieces if anything throws before they are handed out.
  std::unique_ptr<NbcCurve> ca(with_spline(*h, a)), cb(with_spline(*h, b));
  // Both pieces are open, even when h is closed.
  ca->closed = cb->closed = 0;
  const int lo = h->has_analytic ? range_index(h->analytic->kind) : -1;
  if (lo >= 0) {
    const double d0 = h->analytic->p[lo], d1 = h->analytic->p[lo + 1];
    // First guess by proportion: domain [0, 2], range [0, pi] and t = 0.5 give pi / 4.
    // curve_description_param refines the guess from the point at t. The result ends the first
    // piece's range and starts the second's.
    const double near = d0 + (t - s0) / (s1 - s0) * (d1 - d0);
    const double dt = curve_description_param(h->analytic, curve_point(*h, t), near);
    ca->analytic->p[lo + 1] = dt;
    cb->analytic->p[lo] = dt;
  }
  *before = ca.release();
  *after = cb.release();
  return 0;
}

// The description of a followed by b when both describe one curve.
static bool joined_description(const NbcCurve& a, const NbcCurve& b, double ptol, AcGeom& out) {
  // Both curves need a description of the same kind. Only lines, circles and ellipses can join.
  if (!a.has_analytic || !b.has_analytic || a.analytic->kind != b.analytic->kind) return false;
  const AcGeom &ga = a.analytic, &gb = b.analytic;
  const int lo = range_index(ga.kind);
  const Vec3 xa = load(ga.x), xb = load(gb.x);
  out = ga;
  if (ga.kind == kAcLine) {
    // b's start, measured on a's line, must continue a.
    if (dist(xa, xb) > 1e-9) return false;
    const Vec3 bs = load(gb.o) + gb.p[0] * xb, be = load(gb.o) + gb.p[1] * xb;
    const double ts = dot(bs - load(ga.o), xa);
    // b's start must lie within ptol of a's line, and the new end is b's end projected onto a's
    // axis. That b starts where a ends is checked by the caller.
    if (dist(load(ga.o) + ts * xa, bs) > ptol) return false;
    out.p[1] = dot(be - load(ga.o), xa);
    return true;
  }
  if (ga.kind != kAcCircle && ga.kind != kAcEllipse) return false;
  // Circles and ellipses must share centre, normal and first radius. Ellipses must also share the
  // second radius and the major axis.
  if (dist(load(ga.o), load(gb.o)) > ptol || dist(load(ga.z), load(gb.z)) > 1e-9) return false;
  if (std::fabs(ga.p[0] - gb.p[0]) > ptol) return false;
  if (ga.kind == kAcEllipse && (std::fabs(ga.p[1] - gb.p[1]) > ptol || dist(xa, xb) > 1e-9)) return false;
  // b's start angle in a's frame continues a's end.
  const Vec3 bstart = curve_point(b, b.start());
  const double q = curve_description_param(ga, bstart, ga.p[lo + 1]);
  // The joined end is b's start angle in a's frame, searched near a's end, plus b's sweep.
  out.p[lo + 1] = q + (gb.p[lo + 1] - gb.p[lo]);
  if (out.p[lo + 1] - out.p[lo] > 2 * kPi + 1e-9) return false;
  return true;
}

int nwConNbs(const double* tol, NbcHandle a, NbcHandle b, NbcHandle* out) {
  if (!a || !b || !out) return 1;
  const double* e = tolerances(tol);
  // a's end and b's start must meet within the distance tolerance e[0].
  if (dist(curve_point(*a, a->end()), curve_point(*b, b->start())) > e[0]) return 2;
  Spline sa = spline_of(*a), sb = spline_of(*b);
  clamp_ends(sa);
  clamp_ends(sb);
  const int order = std::max(sa.order, sb.order);
  // Both pieces are clamped and raised to the higher order, so one knot vector can hold them.
  sa = elevated(sa, order);
  sb = elevated(sb, order);
  // Shifting b's knots makes its domain start where a's ends.
  const double shift = sa.end() - sb.start();
  for (double& k : sb.knots) k += shift;
  // Scaling all of b's homogeneous values by one factor leaves its points unchanged and makes its
  // first weight equal a's last.
  const double wscale = sa.cp(sa.count() - 1)[3] / sb.cp(0)[3];
  for (double& v : sb.cps) v *= wscale;
  Spline joined;
  joined.order = order;
  joined.knots = sa.knots;
  // b's first order knots repeat a's end knot, so they are skipped. The join keeps a's order
  // copies, and the knot count stays the control count plus order.
  joined.knots.insert(joined.knots.end(), sb.knots.begin() + order, sb.knots.end());
  joined.cps = sa.cps;
  joined.cps.insert(joined.cps.end(), sb.cps.begin(), sb.cps.end());
  // merge_joints is applied to the joined spline with the tolerance e[0].
  merge_joints(joined, e[0]);
  auto* c = new NbcCurve;
  assign(*c, joined);
  AcGeom g;
  if (joined_description(*a, *b, e[0], g)) {
    c->analytic = g;
    c->has_analytic = true;
    c->tag = a->tag;
  } else {
    // Two pieces of different analytic curves are no known kind.
    c->tag = a->tag == b->tag && a->tag <= kNbcFreeForm ? a->tag : kNbcUndetermined;
  }
  *out = c;
  return 0;
}

// Gauss-Legendre, 8 points on [-1, 1].
static const double kGaussX[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
static const double kGaussW[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};

static double speed(const NbcCurve& c, double t) {
  Vec3 d[2];
  curve_derivs(c, t, false, 1, d);
  return norm(d[1]);
}

static double gauss(const NbcCurve& c, double a, double b) {
  // Maps the nodes from [-1, 1] to [a, b] and pairs each symmetric node. h scales the sum to the
  // interval width.
  const double m = 0.5 * (a + b), h = 0.5 * (b - a);
  double sum = 0;
  for (int i = 0; i < 4; ++i) sum += kGaussW[i] * (speed(c, m - h * kGaussX[i]) + speed(c, m + h * kGaussX[i]));
  return sum * h;
}

static double adaptive_length(const NbcCurve& c, double a, double b, double whole, int depth) {
  const double m = 0.5 * (a + b);
  const double left = gauss(c, a, m), right = gauss(c, m, b);
  // Halves until both halves agree with the whole to 1e-12, relative to the larger of 1 and that
  // estimate, or until depth 12, at most 4096 pieces per span.
  if (depth >= 12 || std::fabs(left + right - whole) <= 1e-12 * std::max(1.0, whole)) return left + right;
  return adaptive_length(c, a, m, left, depth + 1) + adaptive_length(c, m, b, right, depth + 1);
}

double nwLenNbs(const double*, NbcHandle h, double t0, double t1) {
  // Returns -1 for a null handle or non-finite bounds. Reversed bounds are swapped, and both are
  // clamped to the domain.
  if (!h || !std::isfinite(t0) || !std::isfinite(t1)) return -1;
  if (t0 > t1) std::swap(t0, t1);
  t0 = std::clamp(t0, h->start(), h->end());
  t1 = std::clamp(t1, h->start(), h->end());
  double total = 0;
  // Integrate span by span: the speed is smooth inside a span only.
  for (int i = h->order - 1; i < h->count; ++i) {
    const double a = std::max(t0, h->knots()[i]), b = std::min(t1, h->knots()[i + 1]);
    if (b > a) total += adaptive_length(*h, a, b, gauss(*h, a, b), 0);
  }
  return total;
}

int nwStdKnt(const double* tol, NbcHandle h) {
  if (!h) return 1;
  // The snapping distance is the tolerance e[1], scaled by the domain length when that exceeds 1.
  const double eps = tolerances(tol)[1] * std::max(1.0, h->end() - h->start());
  std::vector<double> k(h->knots().begin(), h->knots().end());
  int run = 1;
  for (size_t i = 1; i < k.size(); ++i) {
    const double gap = k[i] - k[i - 1];
    // A knot within eps of the previous one is set equal to it while the run stays at most order
    // long. For example, 1.0 followed by 1.0 + eps / 2 becomes two copies of 1.0.
    if (gap > 0 && gap <= eps && run < h->order) k[i] = k[i - 1];
    // run counts the copies of the current value after snapping.
    run = k[i] == k[i - 1] ? run + 1 : 1;
  }
  // Knots are written back only when the result is valid. Otherwise the curve is untouched and 2
  // is returned.
  if (!valid_knots(h->order, h->count, k.data())) return 2;
  std::copy(k.begin(), k.end(), h->knots().begin());
  return 0;
}

int nwLenKnt(const double* tol, NbcHandle h) {
  // Curves tagged above kNbcFreeForm are left as they are, with code 0.
  if (!h || h->order < 2 || h->tag > kNbcFreeForm) return h ? 0 : 1;
  // Pieces end where a knot is repeated order - 1 times: there the two sides
  // are separate polynomials, so scaling each piece's span alone is exact.
  const std::span<const double> k = std::as_const(*h).knots();
  const int order = h->order;
  std::vector<double> breaks = {h->start()};
  for (int i = order; i < h->count;) {
    int j = i;
    while (j < h->count && k[j] == k[i]) ++j;
    // Interior knots repeated at least order - 1 times become breaks. Fewer than three breaks
    // means a single piece and nothing to do.
    if (j - i >= order - 1) breaks.push_back(k[i]);
    i = j;
  }
  breaks.push_back(h->end());
  if (breaks.size() < 3) return 0;
  std::vector<double> placed = {breaks[0]};
  for (size_t i = 1; i < breaks.size(); ++i) {
    const double length = nwLenNbs(tol, h, breaks[i - 1], breaks[i]);
    // If a piece's length is not positive and finite, or too small to change the running sum, the
    // knots stay unchanged.
    if (!(length > 0) || !std::isfinite(length) || !(placed.back() + length > placed.back())) return 0;
    placed.push_back(placed.back() + length);
  }
  std::vector<double> moved(k.begin(), k.end());
  for (double& t : moved) {
    // A knot equal to a break joins the piece starting there, except at the last break, which the
    // clamp assigns to the last piece. Knots outside the domain join the first or last piece and
    // are mapped along its line.
    const size_t piece = std::clamp<size_t>(
        static_cast<size_t>(std::upper_bound(breaks.begin(), breaks.end(), t) - breaks.begin()), 1, breaks.size() - 1);
    const double a = breaks[piece - 1], b = breaks[piece];
    // Each knot maps linearly from its piece's parameter range to its arc-length range. Breaks {0,
    // 1, 3} with lengths 2 and 5 give placed {0, 2, 7}, so knot 2 maps to 2 + 1 * 5 / 2 = 4.5. A
    // knot at the piece end takes the placed value exactly, with no rounding.
    t = t == b ? placed[piece] : placed[piece - 1] + (t - a) * (placed[piece] - placed[piece - 1]) / (b - a);
  }
  if (!valid_knots(h->order, h->count, moved.data())) return 2;
  std::copy(moved.begin(), moved.end(), h->knots().begin());
  return 0;
}

int nwMltTermKnt(NbcHandle h, int* changed, NbcHandle* out) {
  if (!h || !changed || !out) return 1;
  *changed = 0;
  *out = nullptr;
  // Most curves are clamped already: tell from the knots (as clamp_ends
  // does) before copying the whole spline.
  const std::span<const double> k = std::as_const(*h).knots();
  const std::size_t order = static_cast<std::size_t>(h->order);
  // Since knots never decrease, equal first and order-th knots mean the whole start run is equal,
  // and likewise at the end. A curve clamped at both ends returns 0 with *changed 0 and *out null.
  if (h->order > 0 && k.size() >= 2 * order && k.front() == k[order - 1] && k[order] != k[order - 1] &&
      k.back() == k[k.size() - order] && k[k.size() - 1 - order] != k[k.size() - order])
    return 0;
  Spline sp = spline_of(*h);
  // A new curve, owned by the caller, is made only when clamp_ends reports a change. h itself is
  // not modified here.
  if (!clamp_ends(sp)) return 0;
  *out = with_spline(*h, sp);
  *changed = 1;
  return 0;
}

static bool affine_ok(const double* M) {
  if (!M) return false;
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(M[i])) return false;
  // M is row-major, M[4 * r + c]. Its bottom row must be 0 0 0 1 and every entry finite.
  return M[12] == 0 && M[13] == 0 && M[14] == 0 && M[15] == 1;
}

int nwMtxNbs(const double*, const double M[16], NbcHandle h) {
  if (!h || !affine_ok(M)) return 1;
  for (int i = 0; i < h->count; ++i) {
    double* p = &h->hom()[4 * static_cast<size_t>(i)];
    double q[3];
    for (int r = 0; r < 3; ++r)
      q[r] = M[4 * r] * p[0] + M[4 * r + 1] * p[1] + M[4 * r + 2] * p[2] + M[4 * r + 3] * p[3];
    std::copy_n(q, 3, p);
  }
  // If transform_description fails, the description is dropped and the curve becomes free-form.
  if (h->has_analytic && !transform_description(h->analytic.get(), M)) {
    h->has_analytic = false;
    h->analytic = AcGeom{};
    h->tag = kNbcFreeForm;
  } else if (!h->has_analytic && h->tag > kNbcLine && similarity_scale(M) == 0) {
    // A conic tag without description only survives maps that keep its shape.
    h->tag = kNbcFreeForm;
  }
  return 0;
}

int nwBoxNbs(const double*, NbcHandle h, double box[6]) {
  if (!h || !box) return 1;
  double lo[3], hi[3];
  for (int m = 0; m < 3; ++m) {
    lo[m] = std::numeric_limits<double>::infinity();
    hi[m] = -lo[m];
  }
  auto take = [&](Vec3 p) {
    const double v[3] = {p.x, p.y, p.z};
    for (int m = 0; m < 3; ++m) {
      lo[m] = std::min(lo[m], v[m]);
      hi[m] = std::max(hi[m], v[m]);
    }
  };
  auto deriv = [&](double t, int m) {
    Vec3 d[2];
    curve_derivs(*h, t, false, 1, d);
    const double v[3] = {d[1].x, d[1].y, d[1].z};
    return v[m];
  };
  // Each span examined in the second pass gets 4 * order samples.
  const int samples = 4 * h->order;
  // The ends of every span first: a span whose control points (with positive
  // weights the span lies in their hull) stay inside that box adds nothing,
  // so the sampling and root finding below visit only the spans that can.
  // The box is the same as from sampling every span.
  for (int i = h->order - 1; i < h->count; ++i) {
    const double a = h->knots()[i], b = h->knots()[i + 1];
    if (!(b > a)) continue;
    Vec3 d[2];
    curve_derivs(*h, a, false, 1, d);
    take(d[0]);
    // The last sample's parameter, computed as the sampling below does.
    curve_derivs(*h, a + (b - a) * samples / samples, true, 1, d);
    take(d[0]);
  }
  // True when every control point of the span has a positive weight and its Cartesian position
  // already lies in the box.
  const auto hull_inside = [&](int span) {
    for (int j = span - h->order + 1; j <= span; ++j) {
      const double* p = &h->hom()[4 * static_cast<size_t>(j)];
      if (!(p[3] > 0)) return false;
      for (int m = 0; m < 3; ++m) {
        const double v = p[m] / p[3];
        if (!(v >= lo[m] && v <= hi[m])) return false;
      }
    }
    return true;
  };
  for (int i = h->order - 1; i < h->count; ++i) {
    const double a = h->knots()[i], b = h->knots()[i + 1];
    if (!(b > a) || hull_inside(i)) continue;
    double prev_t = a;
    Vec3 prev_d[2];
    curve_derivs(*h, a, false, 1, prev_d);
    take(prev_d[0]);
    for (int s = 1; s <= samples; ++s) {
      const double t = a + (b - a) * s / samples;
      Vec3 d[2];
      curve_derivs(*h, t, true, 1, d);
      take(d[0]);
      // A coordinate whose derivative changes sign has an extremum between.
      const double dp[3] = {prev_d[1].x, prev_d[1].y, prev_d[1].z};
      const double dc[3] = {d[1].x, d[1].y, d[1].z};
      for (int m = 0; m < 3; ++m) {
        // Only a strict sign change brackets an extremum. The bisection keeps the end whose
        // derivative has the left sample's sign.
        if (!(dp[m] * dc[m] < 0)) continue;
        double l = prev_t, r = t;
        const double sl = dp[m];
        // Stops after 60 halvings, or once the bracket is narrower than 1e-15 times the larger of
        // 1 and its right end.
        for (int it = 0; it < 60 && r - l > 1e-15 * std::max(1.0, std::fabs(r)); ++it) {
          const double mid = 0.5 * (l + r);
          if (deriv(mid, m) * sl > 0)
            l = mid;
          else
            r = mid;
        }
        take(curve_point(*h, 0.5 * (l + r)));
      }
      prev_t = t;
      prev_d[0] = d[0];
      prev_d[1] = d[1];
    }
  }
  // The output is the three minima followed by the three maxima.
  std::copy_n(lo, 3, box);
  std::copy_n(hi, 3, box + 3);
  return 0;
}

int nwCvLnNb(const double* tol, int, const double a[3], const double b[3], NbcHandle* out) {
  if (!a || !b || !out) return 1;
  const Vec3 pa = load(a), pb = load(b);
  Vec3 d;
  // Returns 2 for non-finite points, or when unit, given the tolerance e[1], rejects the
  // direction.
  if (!finite(pa) || !finite(pb) || !unit(pb - pa, d, tolerances(tol)[1])) return 2;
  const double len = dist(pa, pb);
  // The segment is parametrised by arc length from 0 to len, matching the description range stored
  // below.
  NbcCurve* c = make_segment(pa, pb, 0, len);
  if (!c) return 3;
  c->tag = kNbcLine;
  c->has_analytic = true;
  c->analytic->kind = kAcLine;
  store(pa, c->analytic->o);
  store(d, c->analytic->x);
  c->analytic->p[0] = 0;
  c->analytic->p[1] = len;
  *out = c;
  return 0;
}

int gm_CheckNbcOpnCls(const double*, double ptol, NbcHandle h) {
  if (!h) return -1;
  // Sets the closed flag from the end-point distance and returns it. A null handle gives -1.
  h->closed = dist(curve_point(*h, h->start()), curve_point(*h, h->end())) <= ptol ? 1 : 0;
  return h->closed;
}

int gm_CheckNbcRational(double tol, NbcHandle h, int* rational) {
  if (!h) return 1;
  const double w0 = h->hom()[3];
  bool varies = false;
  for (int i = 1; i < h->count && !varies; ++i)
    varies = std::fabs(h->hom()[4 * static_cast<size_t>(i) + 3] - w0) > tol * w0;
  // When every weight equals the first within tol times it, and that weight is not 1, each point
  // is divided through so all weights become 1. A common weight cancels, so the curve is
  // unchanged; for example, (2, 4, 6, 2) becomes (1, 2, 3, 1).
  if (!varies && w0 != 1.0)
    for (int i = 0; i < h->count; ++i) {
      double* p = &h->hom()[4 * static_cast<size_t>(i)];
      const double w = p[3];
      for (int m = 0; m < 3; ++m) p[m] /= w;
      p[3] = 1.0;
    }
  if (rational) *rational = varies ? 1 : 0;
  return 0;
}

int gm_GetNbcTerminals(NbcHandle h, double S[3], double E[3]) {
  if (!h) return 1;
  if (S) store(curve_point(*h, h->start()), S);
  if (E) store(curve_point(*h, h->end()), E);
  return 0;
}

int gm_CheckNbcPeriodic(const double* tol, double ptol, NbcHandle h) {
  if (!h) return -1;
  // Closure is tested first, which also updates the closed flag.
  if (gm_CheckNbcOpnCls(tol, ptol, h) != 1) return 0;
  Vec3 a[2], b[2], ta, tb;
  curve_derivs(*h, h->start(), false, 1, a);
  curve_derivs(*h, h->end(), true, 1, b);
  // The unit tangent from the right at the start and from the left at the end must agree within
  // 1e-6. A zero derivative at either end gives 0.
  if (!unit(a[1], ta) || !unit(b[1], tb)) return 0;
  return dist(ta, tb) <= 1e-6 ? 1 : 0;
}

int gm_MakeNbcC0Con(NbcHandle h, int* changed, NbcHandle* out) {
  if (!h || !changed || !out) return 1;
  Spline sp = spline_of(*h);
  *changed = 0;
  *out = nullptr;
  // A zero result from merge_joints at the default tolerance leaves *out null. Otherwise a new
  // curve owned by the caller carries the merged spline.
  if (merge_joints(sp, tolerances(nullptr)[0]) == 0) return 0;
  *out = with_spline(*h, sp);
  *changed = 1;
  return 0;
}
