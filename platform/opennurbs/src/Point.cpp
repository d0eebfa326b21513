/*
 * Supplies the point, vector and line arithmetic that the geometry classes build on, along with
 * shared constant points and axes. Vector normalization fails rather than divide by a length that
 * is tiny or not finite, and UnitVector and PerpendicularTo rely on that check.
 */
#include "opennurbs/Point.h"

#include <cmath>

const ON_3dPoint ON_3dPoint::Origin{0, 0, 0};
const ON_3dPoint ON_3dPoint::UnsetPoint{ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE};
const ON_3dVector ON_3dVector::ZeroVector{0, 0, 0};
const ON_3dVector ON_3dVector::XAxis{1, 0, 0};
const ON_3dVector ON_3dVector::YAxis{0, 1, 0};
const ON_3dVector ON_3dVector::ZAxis{0, 0, 1};

ON_3dPoint::ON_3dPoint(const ON_3dVector& v) : x(v.x), y(v.y), z(v.z) {}

double ON_3dPoint::DistanceTo(const ON_3dPoint& p) const { return (p - *this).Length(); }

ON_3dPoint ON_3dPoint::operator+(const ON_3dVector& v) const { return {x + v.x, y + v.y, z + v.z}; }
ON_3dPoint ON_3dPoint::operator-(const ON_3dVector& v) const { return {x - v.x, y - v.y, z - v.z}; }
ON_3dVector ON_3dPoint::operator-(const ON_3dPoint& p) const { return {x - p.x, y - p.y, z - p.z}; }
ON_3dPoint& ON_3dPoint::operator+=(const ON_3dVector& v) {
  x += v.x, y += v.y, z += v.z;
  return *this;
}

// Three-argument hypot avoids overflow and underflow when squaring the components.
double ON_3dVector::Length() const { return std::hypot(x, y, z); }

bool ON_3dVector::Unitize() {
  const double length = Length();
  // On failure the vector is left unchanged.
  if (!(length > ON_ZERO_TOLERANCE) || !std::isfinite(length)) return false;
  x /= length, y /= length, z /= length;
  return true;
}

ON_3dVector ON_3dVector::UnitVector() const {
  ON_3dVector v = *this;
  return v.Unitize() ? v : ZeroVector;
}

bool ON_3dVector::PerpendicularTo(const ON_3dVector& v) {
  // Cross with the axis least aligned with v: never near zero.
  const double ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
  // Example: v (0,0,1) has its smallest component in x, so XAxis is used and v cross XAxis gives
  // (0,1,0).
  const ON_3dVector axis = (ax <= ay && ax <= az) ? XAxis : (ay <= az ? YAxis : ZAxis);
  ON_3dVector p = ON_CrossProduct(v, axis);
  if (!p.Unitize()) return false;
  *this = p;
  return true;
}

double ON_DotProduct(const ON_3dVector& a, const ON_3dVector& b) { return a * b; }

ON_3dVector ON_CrossProduct(const ON_3dVector& a, const ON_3dVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

bool ON_Line::IsValid() const { return from.IsValid() && to.IsValid() && Length() > ON_ZERO_TOLERANCE; }

ON_3dPoint ON_Line::PointAt(double t) const {
  // Exact ends whatever rounding the blend would give.
  if (t == 0.0) return from;
  if (t == 1.0) return to;
  return {(1 - t) * from.x + t * to.x, (1 - t) * from.y + t * to.y, (1 - t) * from.z + t * to.z};
}

bool ON_Line::ClosestPointTo(const ON_3dPoint& point, double* t) const {
  const ON_3dVector d = Direction();
  const double dd = d * d;
  if (!(dd > 0.0)) return false;
  // t measures the projection of point - from onto Direction() in units of its length, unclamped,
  // so points past the line's ends can give values outside the segment. A direction of zero or NaN
  // length returns false.
  if (t != nullptr) *t = ((point - from) * d) / dd;
  return true;
}
