// Whether a curve swept without end along a direction, or turned a full turn
// about an axis, passes over itself.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "geometry/STEPSurfaceInternal.h"

namespace surface_detail {

namespace {

// Samples per knot span: a span of a high degree curve can turn a full circle.
constexpr int kSamplesPerSpan = 32;

struct Point2 {
  double x = 0.0, y = 0.0;
};

double Distance2(Point2 a, Point2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

double PointToSegment(Point2 p, Point2 a, Point2 b) {
  const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
  double t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return Distance2(p, {a.x + t * dx, a.y + t * dy});
}

double Side(Point2 a, Point2 b, Point2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

double SegmentToSegment(Point2 a, Point2 b, Point2 c, Point2 d) {
  const double s1 = Side(a, b, c), s2 = Side(a, b, d), s3 = Side(c, d, a), s4 = Side(c, d, b);
  if (((s1 > 0.0 && s2 < 0.0) || (s1 < 0.0 && s2 > 0.0)) && ((s3 > 0.0 && s4 < 0.0) || (s3 < 0.0 && s4 > 0.0)))
    return 0.0;
  return std::min({PointToSegment(a, c, d), PointToSegment(b, c, d), PointToSegment(c, a, b), PointToSegment(d, a, b)});
}

struct Segment {
  Point2 a, b;
  double sag = 0.0;  // how far the curve's shadow strays from the chord (mm)
  double min_x = 0.0, max_x = 0.0;
};

// A curve's shadow: chords between samples (32 per knot span), each with its
// sag, and the shadow's length from the start to each sample.
struct Shadow {
  std::vector<Segment> segments;
  std::vector<double> arc;
  bool closed = false;  // the curve ends where it starts: that seam is no overlap
  bool failed = false;  // the curve could not be evaluated
};

template <class Project>
Shadow Trace(NbcHandle curve, double t0, double t1, double tolerance_mm, Project project) {
  Shadow shadow;
  const auto at = [&](double t, double point[3]) {
    if (nwGtPtVc(nullptr, 0, t, curve, point, nullptr, nullptr) != 0) shadow.failed = true;
  };
  int order = 0, count = 0;
  ac_GetNbcOrder(curve, &order);
  ac_GetNbcNumCpt(curve, &count);
  std::vector<double> parameters;
  for (int i = 0; i + 1 < order + count; ++i) {
    double a = 0.0, b = 0.0;
    ac_GetNbcKnot(curve, i, &a);
    ac_GetNbcKnot(curve, i + 1, &b);
    a = std::max(a, t0);
    b = std::min(b, t1);
    if (!(b > a)) continue;
    for (int s = 0; s < kSamplesPerSpan; ++s) parameters.push_back(a + (b - a) * s / kSamplesPerSpan);
  }
  parameters.push_back(t1);
  if (parameters.size() < 2) {
    shadow.failed = true;
    return shadow;
  }

  double first[3], last[3];
  at(t0, first);
  at(t1, last);
  shadow.closed = vector3::Distance(first, last) <= tolerance_mm;
  shadow.arc.push_back(0.0);
  Point2 previous = project(first);
  for (std::size_t i = 1; i < parameters.size(); ++i) {
    double point[3], middle[3];
    at(parameters[i], point);
    at(0.5 * (parameters[i - 1] + parameters[i]), middle);
    Segment segment;
    segment.a = previous;
    segment.b = project(point);
    segment.sag = PointToSegment(project(middle), segment.a, segment.b);
    segment.min_x = std::min(segment.a.x, segment.b.x);
    segment.max_x = std::max(segment.a.x, segment.b.x);
    shadow.arc.push_back(shadow.arc.back() + Distance2(segment.a, segment.b));
    shadow.segments.push_back(segment);
    previous = segment.b;
  }
  return shadow;
}

// Whether the shadow comes back within the tolerance of an earlier stretch of it.
bool ComesBackOverItself(const Shadow& shadow, double tolerance_mm) {
  const std::vector<Segment>& segments = shadow.segments;
  const std::vector<double>& arc = shadow.arc;
  const bool closed = shadow.closed;
  const std::size_t n = segments.size();
  double widest_sag = 0.0;
  for (const Segment& segment : segments) widest_sag = std::max(widest_sag, segment.sag);
  std::vector<std::size_t> order_by_x(n);
  for (std::size_t i = 0; i < n; ++i) order_by_x[i] = i;
  std::sort(order_by_x.begin(), order_by_x.end(),
            [&](std::size_t a, std::size_t b) { return segments[a].min_x < segments[b].min_x; });
  for (std::size_t p = 0; p < n; ++p) {
    const std::size_t i = order_by_x[p];
    const double reach = segments[i].max_x + tolerance_mm + segments[i].sag + widest_sag;
    for (std::size_t q = p + 1; q < n && segments[order_by_x[q]].min_x <= reach; ++q) {
      const std::size_t lo = std::min(i, order_by_x[q]), hi = std::max(i, order_by_x[q]);
      if (hi == lo + 1 || (closed && lo == 0 && hi == n - 1)) continue;
      const double near = tolerance_mm + segments[lo].sag + segments[hi].sag;
      // Along the curve between the two: a shadow that comes within `near`
      // of itself over no more than that length is the same stretch.
      double between = arc[hi] - arc[lo + 1];
      if (closed) between = std::min(between, arc[n] - arc[hi + 1] + arc[lo]);
      if (between <= 2.0 * near) continue;
      if (SegmentToSegment(segments[lo].a, segments[lo].b, segments[hi].a, segments[hi].b) <= near) return true;
    }
  }
  return false;
}

}  // namespace

bool SweepCoversItself(NbcHandle curve, double t0, double t1, const double direction[3], double tolerance_mm) {
  double d[3] = {direction[0], direction[1], direction[2]};
  const double length = std::sqrt(Dot(d, d));
  if (curve == nullptr || !(length > 0.0) || !(t1 > t0)) return true;
  for (double& c : d) c /= length;
  // A frame across the sweep: the shadow of a point is its two coordinates.
  const double pick[3] = {std::fabs(d[0]) < 0.6 ? 1.0 : 0.0, std::fabs(d[0]) < 0.6 ? 0.0 : 1.0, 0.0};
  double e1[3], e2[3];
  Cross(d, pick, e1);
  const double e1_length = std::sqrt(Dot(e1, e1));
  for (double& c : e1) c /= e1_length;
  Cross(d, e1, e2);
  const Shadow shadow = Trace(curve, t0, t1, tolerance_mm, [&](const double point[3]) {
    return Point2{Dot(point, e1), Dot(point, e2)};
  });
  return shadow.failed || ComesBackOverItself(shadow, tolerance_mm);
}

bool TurnCoversItself(NbcHandle curve, double t0, double t1, const double origin[3], const double axis[3],
                      double tolerance_mm) {
  double z[3] = {axis[0], axis[1], axis[2]};
  const double length = std::sqrt(Dot(z, z));
  if (curve == nullptr || !(length > 0.0) || !(t1 > t0)) return true;
  for (double& c : z) c /= length;
  const auto radial = [&](const double point[3], double out[3]) {
    const double offset[3] = {point[0] - origin[0], point[1] - origin[1], point[2] - origin[2]};
    const double height = Dot(offset, z);
    for (int k = 0; k < 3; ++k) out[k] = offset[k] - height * z[k];
    return height;
  };
  // The side of the axis the curve starts on, from the farthest of three of its points.
  double side[3] = {0.0, 0.0, 0.0};
  for (const double t : {t0, 0.5 * (t0 + t1), t1}) {
    double point[3], out[3];
    if (nwGtPtVc(nullptr, 0, t, curve, point, nullptr, nullptr) != 0) return true;
    radial(point, out);
    if (Dot(out, out) > Dot(side, side)) std::copy(out, out + 3, side);
  }
  const double side_length = std::sqrt(Dot(side, side));
  if (!(side_length > tolerance_mm)) return true;
  for (double& c : side) c /= side_length;

  // Across the axis: the curve's shadow on the plane through the axis and
  // that side, the distance from the axis signed. A point on the axis is met by
  // every turn of the curve: allowed only at the curve's ends (a dome's top).
  const Shadow across = Trace(curve, t0, t1, tolerance_mm, [&](const double point[3]) {
    double out[3];
    const double height = radial(point, out);
    return Point2{Dot(out, side), height};
  });
  if (across.failed) return true;
  const std::vector<Segment>& segments = across.segments;
  const auto on_axis = [&](const Segment& segment) {
    return segment.min_x - segment.sag <= tolerance_mm && segment.max_x + segment.sag >= -tolerance_mm;
  };
  std::size_t first = 0, last = segments.size();
  while (first < last && on_axis(segments[first])) ++first;
  while (last > first && on_axis(segments[last - 1])) --last;
  if (first == last) return true;  // all of it on the axis
  for (std::size_t i = first; i < last; ++i)
    if (on_axis(segments[i])) return true;

  // Turned: the shadow on a half-plane through the axis, distance from the
  // axis and height along it, coming back over itself.
  const Shadow turned = Trace(curve, t0, t1, tolerance_mm, [&](const double point[3]) {
    double out[3];
    const double height = radial(point, out);
    return Point2{std::sqrt(Dot(out, out)), height};
  });
  return turned.failed || ComesBackOverItself(turned, tolerance_mm);
}

}  // namespace surface_detail
