/*
 * Evaluates, measures and projects onto NURBS curves whose stored knot vector lacks one end knot
 * at each side, holding CVCount + order - 2 knots. Evaluate computes the point and first
 * derivative of the rational curve from homogeneous basis sums, and PointAt and DerivativeAt wrap
 * it. GetLength integrates the speed span by span through LengthIntegrator. GetClosestPoint
 * samples each span, then refines with damped Newton steps. Each query rejects a curve that
 * IsValid refuses, and empty weights mean a non-rational curve.
 */
#include <algorithm>
#include <cmath>

#include "CurveSupport.h"
#include "opennurbs/Curve.h"

namespace {

// Bounds the order so the basis tables in Evaluate fit in fixed stack arrays.
constexpr int kMaxOrder = 32;

// Gauss-Legendre nodes and weights on [-1, 1], 7 points.
constexpr double kNode[7] = {-0.9491079123427585, -0.7415311855993945, -0.4058451513773972, 0.0,
                             0.4058451513773972,  0.7415311855993945,  0.9491079123427585};
constexpr double kWeight[7] = {0.1294849661688697, 0.2797053914892766, 0.3818300505051189, 0.4179591836734694,
                               0.3818300505051189, 0.2797053914892766, 0.1294849661688697};

// Arc length of the curve over [a, b]: 7-point Gauss-Legendre, the interval
// halved until the halves agree with the whole. budget bounds the number of
// intervals over the whole integration.
class LengthIntegrator {
 public:
  LengthIntegrator(const ON_Curve& curve, double tolerance) : curve_(curve), tolerance_(tolerance) {}

  bool Integrate(double a, double b, double* length) {
    const double whole = Gauss(a, b);
    return Refine(a, b, whole, 0, length);
  }

 private:
  double Gauss(double a, double b) {
    // Maps the nodes from [-1, 1] onto [a, b]; half is the scale factor of that map.
    const double half = 0.5 * (b - a), mid = 0.5 * (a + b);
    double sum = 0;
    for (int i = 0; i < 7; ++i) sum += kWeight[i] * curve_.DerivativeAt(mid + half * kNode[i]).Length();
    return sum * half;
  }

  bool Refine(double a, double b, double whole, int depth, double* length) {
    // budget_ counts Refine calls across the whole integrator, 2^20 in all, so a speed that never
    // settles ends in false instead of running on. A non-finite estimate also fails.
    if (--budget_ < 0 || !std::isfinite(whole)) return false;
    const double mid = 0.5 * (a + b);
    const double left = Gauss(a, mid), right = Gauss(mid, b);
    const double both = left + right;
    // The split is accepted when it changes the sum by at most a tenth of the tolerance relative
    // to the sum, when depth reaches 40, or when mid no longer lies strictly between a and b in
    // floating point.
    if (std::fabs(both - whole) <= tolerance_ * std::fabs(both) * 0.1 || depth >= 40 || mid <= a || mid >= b) {
      *length = both;
      return std::isfinite(both);
    }
    double l = 0, r = 0;
    if (!Refine(a, mid, left, depth + 1, &l) || !Refine(mid, b, right, depth + 1, &r)) return false;
    *length = l + r;
    return true;
  }

  const ON_Curve& curve_;
  double tolerance_;
  long budget_ = 1 << 20;
};

}  // namespace

ON_NurbsCurve::ON_NurbsCurve(int order, const std::vector<ON_3dPoint>& cvs, const std::vector<double>& knots,
                             const std::vector<double>& weights)
    : m_order(order), m_cv(cvs), m_knot(knots), m_weight(weights) {}

bool ON_NurbsCurve::IsValid() const {
  const int cv_count = CVCount();
  if (m_order < 2 || m_order > kMaxOrder || cv_count < m_order) return false;
  // Example: order 4 with 4 CVs needs 6 knots, such as {0, 0, 0, 1, 1, 1}, whose domain runs from
  // knot 2 to knot 3, giving [0, 1].
  if (KnotCount() != cv_count + m_order - 2) return false;
  for (const ON_3dPoint& p : m_cv)
    if (!p.IsValid()) return false;
  for (int i = 0; i < KnotCount(); ++i) {
    if (!ON_IsValid(m_knot[i]) || !std::isfinite(m_knot[i])) return false;
    if (i > 0 && m_knot[i] < m_knot[i - 1]) return false;
  }
  // The domain must have positive length.
  if (!(m_knot[m_order - 2] < m_knot[cv_count - 1])) return false;
  if (!m_weight.empty()) {
    if (static_cast<int>(m_weight.size()) != cv_count) return false;
    for (double w : m_weight)
      if (!(w > 0) || !std::isfinite(w)) return false;
  }
  return true;
}

ON_Interval ON_NurbsCurve::Domain() const {
  if (m_order < 2 || CVCount() < m_order || KnotCount() != CVCount() + m_order - 2) return {};
  return {m_knot[m_order - 2], m_knot[CVCount() - 1]};
}

void ON_NurbsCurve::Evaluate(double t, ON_3dPoint* point, ON_3dVector* derivative) const {
  if (!IsValid() || !std::isfinite(t)) {
    if (point != nullptr) *point = ON_3dPoint::UnsetPoint;
    if (derivative != nullptr) *derivative = ON_3dVector::ZeroVector;
    return;
  }
  const int p = m_order - 1;
  const int n = CVCount() - 1;
  // Full knot vector: the stored knots with one end knot added at each side.
  auto U = [&](int i) { return m_knot[std::clamp(i - 1, 0, KnotCount() - 1)]; };
  // The span [U(span), U(span + 1)) of positive length holding t; outside
  // the domain the end span, whose polynomial then extends the curve.
  // Binary search over U(p)..U(n), which are knots p - 1 .. n - 1.
  const auto first = m_knot.begin() + (p - 1), last = m_knot.begin() + n;
  // upper_bound returns the index j of the first knot above t among knots p - 1 .. n - 1. Since
  // U(j) is knot j - 1, span j holds U(j) <= t < U(j + 1). The clamp keeps the span within p .. n,
  // and the loop below steps back past zero-length spans. Example: order 4, 4 CVs, knots {0, 0, 0,
  // 1, 1, 1} and t 0.5 give p = n = 3; the search covers knot 2 only and returns 3, with U(3) = 0
  // and U(4) = 1.
  int span = static_cast<int>(std::upper_bound(first, last, t) - m_knot.begin());  // index of U(span)
  span = std::clamp(span, p, n);
  while (span > p && !(U(span) < U(span + 1))) --span;
  // Basis functions and their first derivatives (triangular scheme).
  double ndu[kMaxOrder][kMaxOrder];
  double left[kMaxOrder], right[kMaxOrder];
  // The lower triangle of ndu holds knot differences, and the upper triangle and diagonal hold
  // basis values of rising degree. Column p ends as the p + 1 nonzero basis values on the span.
  ndu[0][0] = 1;
  for (int j = 1; j <= p; ++j) {
    left[j] = t - U(span + 1 - j);
    right[j] = U(span + j) - t;
    double saved = 0;
    for (int r = 0; r < j; ++r) {
      ndu[j][r] = right[r + 1] + left[j - r];
      const double temp = ndu[r][j - 1] / ndu[j][r];
      ndu[r][j] = saved + right[r + 1] * temp;
      saved = left[j - r] * temp;
    }
    ndu[j][j] = saved;
  }
  double a[4] = {0, 0, 0, 0}, da[4] = {0, 0, 0, 0};  // homogeneous point and derivative
  for (int r = 0; r <= p; ++r) {
    const double basis = ndu[r][p];
    double d = 0;
    // d is the first derivative of basis r: p times the difference of neighbouring degree p - 1
    // values, each divided by its knot span, with the missing neighbour dropped at each end.
    if (r >= 1) d = ndu[r - 1][p - 1] / ndu[p][r - 1];
    if (r <= p - 1) d -= ndu[r][p - 1] / ndu[p][r];
    d *= p;
    const int i = span - p + r;
    // Control points are weighted into homogeneous form, so one sum gives both the weighted point
    // and the total weight a[3].
    const double w = m_weight.empty() ? 1.0 : m_weight[i];
    const double h[4] = {m_cv[i].x * w, m_cv[i].y * w, m_cv[i].z * w, w};
    for (int k = 0; k < 4; ++k) {
      a[k] += basis * h[k];
      da[k] += d * h[k];
    }
  }
  // Dividing by the weight projects back to 3D. The derivative follows the quotient rule, C' = (A'
  // - w' C) / w.
  const ON_3dPoint c(a[0] / a[3], a[1] / a[3], a[2] / a[3]);
  if (point != nullptr) *point = c;
  if (derivative != nullptr) {
    *derivative = ON_3dVector((da[0] - da[3] * c.x) / a[3], (da[1] - da[3] * c.y) / a[3], (da[2] - da[3] * c.z) / a[3]);
  }
}

ON_3dPoint ON_NurbsCurve::PointAt(double t) const {
  ON_3dPoint p;
  Evaluate(t, &p, nullptr);
  return p;
}

ON_3dVector ON_NurbsCurve::DerivativeAt(double t) const {
  ON_3dVector d;
  Evaluate(t, nullptr, &d);
  return d;
}

bool ON_NurbsCurve::GetLength(double* length, double fractional_tolerance, const ON_Interval* sub_domain) const {
  double a = 0, b = 0;
  if (length == nullptr || !IsValid() || !opennurbs_detail::QueryRange(Domain(), sub_domain, &a, &b)) return false;
  // Integrate span by span: the speed is smooth inside a span only.
  LengthIntegrator integrator(*this, opennurbs_detail::LengthTolerance(fractional_tolerance));
  double sum = 0, start = a;
  auto add = [&](double end) {
    // When a equals b nothing is integrated and the length is 0.
    if (!(end > start)) return true;
    double piece = 0;
    if (!integrator.Integrate(start, end, &piece)) return false;
    sum += piece;
    start = end;
    return true;
  };
  // Each knot in (start, b) closes a piece and start moves to it, so repeated knots are passed
  // over. Example: knots {0, 0, 0, 1, 2, 2, 2} with [a, b] = [0.5, 2] integrate [0.5, 1] and [1,
  // 2].
  for (double knot : m_knot) {
    if (knot > start && knot < b && !add(knot)) return false;
  }
  if (!add(b)) return false;
  *length = sum;
  return true;
}

bool ON_NurbsCurve::GetClosestPoint(const ON_3dPoint& point, double* t, double maximum_distance,
                                    const ON_Interval* sub_domain) const {
  double a = 0, b = 0;
  if (t == nullptr || !IsValid() || !opennurbs_detail::QueryRange(Domain(), sub_domain, &a, &b)) return false;
  // Coarse samples per span, then Newton steps on (C(t) - P) . C'(t) = 0
  // from the best sample, each step kept only when it brings the curve closer.
  std::vector<double> breaks{a};
  // breaks holds, in order, the distinct knots strictly inside (a, b), framed by a and b.
  for (double knot : m_knot)
    if (knot > a && knot < b && knot > breaks.back()) breaks.push_back(knot);
  breaks.push_back(b);
  double best_t = a, best = PointAt(a).DistanceTo(point);
  constexpr int kSamples = 16;
  for (std::size_t s = 0; s + 1 < breaks.size(); ++s) {
    for (int i = 1; i <= kSamples; ++i) {
      // Samples start at i = 1 because each piece's start is already covered, either by the seed
      // at a or by the previous piece's last sample.
      const double tt = breaks[s] + (breaks[s + 1] - breaks[s]) * i / kSamples;
      const double distance = PointAt(tt).DistanceTo(point);
      if (distance < best) best = distance, best_t = tt;
    }
  }
  for (int iteration = 0; iteration < 64; ++iteration) {
    ON_3dPoint c;
    ON_3dVector d;
    Evaluate(best_t, &c, &d);
    const double speed2 = d * d;
    if (!(speed2 > 0)) break;
    // A Gauss-Newton step toward the foot of the perpendicular, leaving out the second derivative:
    // (C - P) . C' over |C'|^2.
    double step = ((c - point) * d) / speed2;
    bool improved = false;
    // The step is halved up to 20 times until the clamped parameter comes strictly closer; a step
    // that never does ends the iteration.
    for (int halving = 0; halving < 20 && !improved; ++halving, step *= 0.5) {
      const double tt = std::clamp(best_t - step, a, b);
      const double distance = PointAt(tt).DistanceTo(point);
      if (distance < best) best = distance, best_t = tt, improved = true;
    }
    if (!improved || std::fabs(step) <= 1e-15 * std::max(1.0, std::fabs(best_t))) break;
  }
  // As with the other curves, a limit that is zero, negative or NaN is ignored.
  if (maximum_distance > 0 && best > maximum_distance) return false;
  *t = best_t;
  return true;
}
