#pragma once
// Points and vectors as the kernel passes them: three doubles.

#include <cmath>

namespace vector3 {

inline double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// `out` may be `a` or `b`.
inline void Cross(const double a[3], const double b[3], double out[3]) {
  const double x = a[1] * b[2] - a[2] * b[1];
  const double y = a[2] * b[0] - a[0] * b[2];
  const double z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

inline double Distance(const double a[3], const double b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace vector3

// Euclidean length; 0 for a null pointer.
inline double VectorLength(const double vector[3]) {
  if (vector == nullptr) return 0.0;
  return std::sqrt(vector3::Dot(vector, vector));
}

// Euclidean distance; 0 when either point is missing, so that a missing point
// never counts as far from anything.
inline double PointDistance(const double a[3], const double b[3]) {
  if (a == nullptr || b == nullptr) return 0.0;
  return vector3::Distance(a, b);
}
