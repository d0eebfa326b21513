/*
 * Implements length and closest-point queries for line, polyline and arc curves, with TangentAt
 * derived from each curve's DerivativeAt. Each query checks the curve, then passes its domain and
 * optional sub_domain through QueryRange to get a range [a, b]. Line and polyline searches project
 * onto segments with ClosestOnSegment, while the arc tests its ends and the angles of the
 * projection. Each closest-point result is filtered by WithinDistance before it is written to *t.
 * Outputs are left untouched whenever a query returns false.
 */
#include "opennurbs/Curve.h"

#include <algorithm>
#include <cmath>

#include "CurveSupport.h"

namespace opennurbs_detail {

bool QueryRange(const ON_Interval& domain, const ON_Interval* sub_domain, double* a, double* b) {
  if (!domain.IsValid()) return false;
  if (sub_domain == nullptr) {
    *a = domain.Min();
    *b = domain.Max();
    return true;
  }
  if (!sub_domain->IsValid()) return false;
  // A sub_domain may overrun the domain only by a slack of 1e-12 relative to the domain's size,
  // and is then clamped inside it. Example: domain [0, 10] gives slack 1e-11, so [-1e-12, 4] is
  // accepted as [0, 4] and [-1, 4] is rejected.
  const double slack = 1e-12 * std::max({1.0, std::fabs(domain[0]), std::fabs(domain[1])});
  const double lo = domain.Min() - slack, hi = domain.Max() + slack;
  const double s = sub_domain->Min(), e = sub_domain->Max();
  if (s < lo || e > hi) return false;
  *a = std::clamp(s, domain.Min(), domain.Max());
  *b = std::clamp(e, domain.Min(), domain.Max());
  return true;
}

double LengthTolerance(double fractional_tolerance) {
  // Zero, negative or NaN tolerances fall back to 1e-8; others are held within [1e-14, 1e-3], so
  // 0.5 becomes 1e-3.
  if (!(fractional_tolerance > 0)) return 1.0e-8;
  return std::clamp(fractional_tolerance, 1.0e-14, 1.0e-3);
}

bool ClosestOnSegment(const ON_3dPoint& p0, double t0, const ON_3dPoint& p1, double t1, double a, double b,
                      const ON_3dPoint& point, double* t, double* distance) {
  // lo..hi is the part of the segment's parameter span that also lies in [a, b]. A segment of zero
  // parameter length cannot be mapped, so it is rejected.
  const double lo = std::max(std::min(t0, t1), a), hi = std::min(std::max(t0, t1), b);
  if (lo > hi || t0 == t1) return false;
  const ON_Line line(p0, p1);
  double s = 0;
  // s is the unclamped fraction of the way from p0 to p1; if the line cannot project, the search
  // falls back to p0.
  if (!line.ClosestPointTo(point, &s)) s = 0;
  // Example: p0 (0,0,0) at t0 0, p1 (10,0,0) at t1 2 and point (5,3,0) give s 0.5, tt 1 and
  // distance 3. With [a, b] = [0, 0.5], tt clamps to 0.5 and the distance is measured from
  // (2.5,0,0), about 3.9.
  double tt = std::clamp(t0 + s * (t1 - t0), lo, hi);
  *t = tt;
  *distance = line.PointAt((tt - t0) / (t1 - t0)).DistanceTo(point);
  return true;
}

}  // namespace opennurbs_detail

using opennurbs_detail::ClosestOnSegment;
using opennurbs_detail::QueryRange;

const ON_Curve* ON_Curve::Cast(const ON_Geometry* geometry) { return dynamic_cast<const ON_Curve*>(geometry); }
ON_Curve* ON_Curve::Cast(ON_Geometry* geometry) { return dynamic_cast<ON_Curve*>(geometry); }

ON_3dVector ON_Curve::TangentAt(double t) const {
  // Non-finite parameters give the zero vector; UnitVector also yields zero where the derivative
  // is too short to normalize.
  if (!std::isfinite(t)) return ON_3dVector::ZeroVector;
  return DerivativeAt(t).UnitVector();
}

namespace {

bool WithinDistance(double distance, double maximum_distance) {
  // A maximum_distance that is zero, negative or NaN disables the limit.
  return !(maximum_distance > 0) || distance <= maximum_distance;
}

}  // namespace

// Line.

ON_LineCurve::ON_LineCurve(const ON_Line& line) : m_line(line), m_t(0, line.Length()) {}
ON_LineCurve::ON_LineCurve(const ON_Line& line, double t0, double t1) : m_line(line), m_t(t0, t1) {}

bool ON_LineCurve::IsValid() const { return m_line.IsValid() && m_t.IsValid() && m_t.IsIncreasing(); }

// The domain maps linearly onto the line, so with the one-argument constructor, whose domain is
// [0, length], t equals the distance from the start.
ON_3dPoint ON_LineCurve::PointAt(double t) const { return m_line.PointAt((t - m_t[0]) / m_t.Length()); }

ON_3dVector ON_LineCurve::DerivativeAt(double) const { return m_line.Direction() / m_t.Length(); }

bool ON_LineCurve::GetLength(double* length, double, const ON_Interval* sub_domain) const {
  double a = 0, b = 0;
  if (length == nullptr || !IsValid() || !QueryRange(m_t, sub_domain, &a, &b)) return false;
  *length = m_line.Length() * (b - a) / m_t.Length();
  return true;
}

bool ON_LineCurve::GetClosestPoint(const ON_3dPoint& point, double* t, double maximum_distance,
                                   const ON_Interval* sub_domain) const {
  double a = 0, b = 0, tt = 0, distance = 0;
  if (t == nullptr || !IsValid() || !QueryRange(m_t, sub_domain, &a, &b)) return false;
  if (!ClosestOnSegment(m_line.from, m_t[0], m_line.to, m_t[1], a, b, point, &tt, &distance)) return false;
  if (!WithinDistance(distance, maximum_distance)) return false;
  *t = tt;
  return true;
}

// Polyline.

ON_PolylineCurve::ON_PolylineCurve(const std::vector<ON_3dPoint>& points) : m_pline(points) {
  // Default parameters are the vertex indices 0, 1, 2, ..., so each segment spans one unit of
  // parameter.
  for (std::size_t i = 0; i < points.size(); ++i) m_t.push_back(static_cast<double>(i));
}

ON_PolylineCurve::ON_PolylineCurve(const std::vector<ON_3dPoint>& points, const std::vector<double>& parameters)
    : m_pline(points), m_t(parameters) {}

bool ON_PolylineCurve::IsValid() const {
  if (m_pline.size() < 2 || m_t.size() != m_pline.size()) return false;
  double length = 0;
  for (std::size_t i = 0; i < m_pline.size(); ++i) {
    if (!m_pline[i].IsValid() || !ON_IsValid(m_t[i])) return false;
    // Parameters must strictly increase, which keeps each segment's parameter span positive for
    // the divisions in PointAt, DerivativeAt and GetLength.
    if (i > 0 && !(m_t[i] > m_t[i - 1])) return false;
    if (i > 0) length += m_pline[i].DistanceTo(m_pline[i - 1]);
  }
  return length > ON_ZERO_TOLERANCE;
}

ON_Interval ON_PolylineCurve::Domain() const {
  return m_t.empty() ? ON_Interval() : ON_Interval(m_t.front(), m_t.back());
}

int ON_PolylineCurve::SegmentIndex(double t) const {
  const auto last_segment = static_cast<int>(m_t.size()) - 2;
  // upper_bound finds the first parameter above t, so segment i holds m_t[i] <= t < m_t[i + 1].
  // The clamp sends parameters outside the domain to the end segments, which then extend the
  // curve. Example: m_t {0, 1, 2} gives segment 1 for t 1 and t 2, and segment 0 for t -0.5.
  // Callers check for at least two points first.
  const auto it = std::upper_bound(m_t.begin(), m_t.end(), t);
  const int i = static_cast<int>(it - m_t.begin()) - 1;
  return std::clamp(i, 0, last_segment);
}

ON_3dPoint ON_PolylineCurve::PointAt(double t) const {
  if (m_pline.size() < 2 || m_t.size() != m_pline.size()) return ON_3dPoint::UnsetPoint;
  const int i = SegmentIndex(t);
  const double s = (t - m_t[i]) / (m_t[i + 1] - m_t[i]);
  return ON_Line(m_pline[i], m_pline[i + 1]).PointAt(s);
}

ON_3dVector ON_PolylineCurve::DerivativeAt(double t) const {
  if (m_pline.size() < 2 || m_t.size() != m_pline.size()) return ON_3dVector::ZeroVector;
  const int i = SegmentIndex(t);
  return (m_pline[i + 1] - m_pline[i]) / (m_t[i + 1] - m_t[i]);
}

bool ON_PolylineCurve::GetLength(double* length, double, const ON_Interval* sub_domain) const {
  double a = 0, b = 0;
  if (length == nullptr || !IsValid() || !QueryRange(Domain(), sub_domain, &a, &b)) return false;
  double sum = 0;
  for (std::size_t i = 0; i + 1 < m_pline.size(); ++i) {
    const double lo = std::max(a, m_t[i]), hi = std::min(b, m_t[i + 1]);
    // Only the part of segment i that overlaps [a, b] counts, in proportion to its share of the
    // segment's parameter span.
    if (hi > lo) sum += m_pline[i].DistanceTo(m_pline[i + 1]) * (hi - lo) / (m_t[i + 1] - m_t[i]);
  }
  *length = sum;
  return true;
}

bool ON_PolylineCurve::GetClosestPoint(const ON_3dPoint& point, double* t, double maximum_distance,
                                       const ON_Interval* sub_domain) const {
  double a = 0, b = 0;
  if (t == nullptr || !IsValid() || !QueryRange(Domain(), sub_domain, &a, &b)) return false;
  // Seeding with the point at a, and keeping only strictly smaller distances, sends ties to the
  // earlier parameter.
  double best_t = a, best = PointAt(a).DistanceTo(point);
  for (std::size_t i = 0; i + 1 < m_pline.size(); ++i) {
    double tt = 0, distance = 0;
    if (ClosestOnSegment(m_pline[i], m_t[i], m_pline[i + 1], m_t[i + 1], a, b, point, &tt, &distance) &&
        distance < best) {
      best = distance;
      best_t = tt;
    }
  }
  if (!WithinDistance(best, maximum_distance)) return false;
  *t = best_t;
  return true;
}

// Arc.

bool ON_Arc::IsValid() const {
  const double sweep = angle.Length();
  // The sweep must be positive and at most a full turn, with 1e-12 relative slack for rounding in
  // 2 * pi.
  return plane.IsValid() && radius > ON_ZERO_TOLERANCE && std::isfinite(radius) && angle.IsValid() && sweep > 0 &&
         sweep <= 2 * ON_PI * (1 + 1e-12);
}

double ON_Arc::Length() const { return radius * std::fabs(angle.Length()); }

ON_3dPoint ON_Arc::PointAt(double angle_rad) const {
  // Angles are measured in the plane from xaxis toward yaxis, and the arc curve passes its
  // parameter straight in, so t is an angle in radians.
  return plane.origin + plane.xaxis * (radius * std::cos(angle_rad)) + plane.yaxis * (radius * std::sin(angle_rad));
}

bool ON_ArcCurve::IsValid() const { return m_arc.IsValid(); }

ON_3dPoint ON_ArcCurve::PointAt(double t) const { return m_arc.PointAt(t); }

ON_3dVector ON_ArcCurve::DerivativeAt(double t) const {
  return m_arc.plane.xaxis * (-m_arc.radius * std::sin(t)) + m_arc.plane.yaxis * (m_arc.radius * std::cos(t));
}

bool ON_ArcCurve::GetLength(double* length, double, const ON_Interval* sub_domain) const {
  double a = 0, b = 0;
  if (length == nullptr || !IsValid() || !QueryRange(Domain(), sub_domain, &a, &b)) return false;
  *length = m_arc.radius * (b - a);
  return true;
}

bool ON_ArcCurve::GetClosestPoint(const ON_3dPoint& point, double* t, double maximum_distance,
                                  const ON_Interval* sub_domain) const {
  double a = 0, b = 0;
  if (t == nullptr || !IsValid() || !QueryRange(Domain(), sub_domain, &a, &b)) return false;
  // Candidates: the ends, and the angle of the point's projection in every
  // turn that falls inside [a, b].
  double candidates[5] = {a, b, a, a, a};
  int count = 2;
  double u = 0, v = 0;
  m_arc.plane.ClosestPointTo(point, &u, &v);
  // A point on the normal through the plane's origin has no direction in the plane. Every angle is
  // then equally close, so only the ends are tried.
  if (std::hypot(u, v) > 0) {
    const double theta = std::atan2(v, u);
    // first is the smallest angle at or above a that equals theta modulo a full turn. Example: a
    // 3, b 10 and theta -pi/2 give ceil(0.73) = 1 and first about 4.71; the next turn, about 11.0,
    // lies beyond b.
    const double first = theta + 2 * ON_PI * std::ceil((a - theta) / (2 * ON_PI));
    // The array leaves room for three projection candidates after the two ends.
    for (double c = first; c <= b && count < 5; c += 2 * ON_PI) candidates[count++] = c;
  }
  double best_t = a, best = PointAt(a).DistanceTo(point);
  for (int i = 1; i < count; ++i) {
    const double distance = PointAt(candidates[i]).DistanceTo(point);
    if (distance < best) best = distance, best_t = candidates[i];
  }
  if (!WithinDistance(best, maximum_distance)) return false;
  *t = best_t;
  return true;
}
