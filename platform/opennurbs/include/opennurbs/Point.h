#pragma once
// Value types: integer screen points, 3-D points and vectors, lines and
// parameter intervals.

#include "opennurbs/Defines.h"

struct ON_2iPoint {
  int x = 0;
  int y = 0;
  ON_2iPoint() = default;
  ON_2iPoint(int x_, int y_) : x(x_), y(y_) {}
  friend bool operator==(const ON_2iPoint&, const ON_2iPoint&) = default;
};

class ON_3dVector;

class ON_3dPoint {
 public:
  double x = 0, y = 0, z = 0;
  ON_3dPoint() = default;
  ON_3dPoint(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  explicit ON_3dPoint(const double* xyz) : x(xyz[0]), y(xyz[1]), z(xyz[2]) {}
  explicit ON_3dPoint(const ON_3dVector& v);

  static const ON_3dPoint Origin;
  static const ON_3dPoint UnsetPoint;

  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  bool IsValid() const { return ON_IsValid(x) && ON_IsValid(y) && ON_IsValid(z); }
  double DistanceTo(const ON_3dPoint& p) const;

  ON_3dPoint operator+(const ON_3dVector& v) const;
  ON_3dPoint operator-(const ON_3dVector& v) const;
  ON_3dVector operator-(const ON_3dPoint& p) const;
  ON_3dPoint operator+(const ON_3dPoint& p) const { return {x + p.x, y + p.y, z + p.z}; }
  ON_3dPoint operator*(double s) const { return {x * s, y * s, z * s}; }
  ON_3dPoint operator/(double s) const { return {x / s, y / s, z / s}; }
  ON_3dPoint& operator+=(const ON_3dVector& v);
  ON_3dPoint& operator*=(double s) {
    x *= s, y *= s, z *= s;
    return *this;
  }
  friend bool operator==(const ON_3dPoint&, const ON_3dPoint&) = default;
};

class ON_3dVector {
 public:
  double x = 0, y = 0, z = 0;
  ON_3dVector() = default;
  ON_3dVector(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  explicit ON_3dVector(const double* xyz) : x(xyz[0]), y(xyz[1]), z(xyz[2]) {}
  explicit ON_3dVector(const ON_3dPoint& p) : x(p.x), y(p.y), z(p.z) {}

  static const ON_3dVector ZeroVector;
  static const ON_3dVector XAxis;
  static const ON_3dVector YAxis;
  static const ON_3dVector ZAxis;

  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  double Length() const;
  // Scales to length 1; false (vector unchanged) when the length is not above
  // ON_ZERO_TOLERANCE or not finite.
  bool Unitize();
  ON_3dVector UnitVector() const;
  bool IsZero() const { return x == 0 && y == 0 && z == 0; }
  bool IsValid() const { return ON_IsValid(x) && ON_IsValid(y) && ON_IsValid(z); }
  // Sets this to a unit vector perpendicular to v; false when v is zero.
  bool PerpendicularTo(const ON_3dVector& v);

  ON_3dVector operator+(const ON_3dVector& v) const { return {x + v.x, y + v.y, z + v.z}; }
  ON_3dVector operator-(const ON_3dVector& v) const { return {x - v.x, y - v.y, z - v.z}; }
  ON_3dVector operator-() const { return {-x, -y, -z}; }
  ON_3dVector operator*(double s) const { return {x * s, y * s, z * s}; }
  ON_3dVector operator/(double s) const { return {x / s, y / s, z / s}; }
  double operator*(const ON_3dVector& v) const { return x * v.x + y * v.y + z * v.z; }  // dot product
  ON_3dVector& operator+=(const ON_3dVector& v) {
    x += v.x, y += v.y, z += v.z;
    return *this;
  }
  ON_3dVector& operator*=(double s) {
    x *= s, y *= s, z *= s;
    return *this;
  }
  friend bool operator==(const ON_3dVector&, const ON_3dVector&) = default;
};

inline ON_3dVector operator*(double s, const ON_3dVector& v) { return v * s; }
double ON_DotProduct(const ON_3dVector& a, const ON_3dVector& b);
ON_3dVector ON_CrossProduct(const ON_3dVector& a, const ON_3dVector& b);

class ON_Line {
 public:
  ON_3dPoint from;
  ON_3dPoint to;
  ON_Line() = default;
  ON_Line(const ON_3dPoint& from_, const ON_3dPoint& to_) : from(from_), to(to_) {}

  // Valid when both ends are set and they lie further apart than
  // ON_ZERO_TOLERANCE.
  bool IsValid() const;
  double Length() const { return from.DistanceTo(to); }
  ON_3dVector Direction() const { return to - from; }
  ON_3dVector Tangent() const { return Direction().UnitVector(); }
  // The point at parameter t: from at 0, to at 1.
  ON_3dPoint PointAt(double t) const;
  // Parameter of the closest point of the infinite line; false for a line of
  // zero length.
  bool ClosestPointTo(const ON_3dPoint& point, double* t) const;
};

// A parameter interval [m_t[0], m_t[1]]; may be decreasing.
class ON_Interval {
 public:
  double m_t[2] = {0, 0};
  ON_Interval() = default;
  ON_Interval(double t0, double t1) : m_t{t0, t1} {}

  double operator[](int i) const { return m_t[i]; }
  double Min() const { return m_t[0] < m_t[1] ? m_t[0] : m_t[1]; }
  double Max() const { return m_t[0] < m_t[1] ? m_t[1] : m_t[0]; }
  double Length() const { return m_t[1] - m_t[0]; }
  bool IsIncreasing() const { return m_t[0] < m_t[1]; }
  bool IsValid() const { return ON_IsValid(m_t[0]) && ON_IsValid(m_t[1]); }
  // True when t lies in [Min, Max].
  bool Includes(double t) const { return t >= Min() && t <= Max(); }
  // m_t[0] + s (m_t[1] - m_t[0]).
  double ParameterAt(double s) const { return (1 - s) * m_t[0] + s * m_t[1]; }
  friend bool operator==(const ON_Interval&, const ON_Interval&) = default;
};
