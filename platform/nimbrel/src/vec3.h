// Small 3D vector arithmetic for the library's own use.
#pragma once

#include <cmath>

namespace nimbrel {

// Plain aggregate whose components all default to zero, so Vec3{} is the origin and a brace list
// fills x, y, z in that order.
struct Vec3 {
  double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline Vec3 operator*(Vec3 a, double s) { return s * a; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed cross product: cross({1,0,0}, {0,1,0}) gives {0,0,1}, and swapping the arguments
// negates the result.
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double norm(Vec3 a) { return std::sqrt(dot(a, a)); }
inline double dist(Vec3 a, Vec3 b) { return norm(a - b); }
// Reads three consecutive doubles, so p must point at no fewer than three elements.
inline Vec3 load(const double* p) { return {p[0], p[1], p[2]}; }
inline void store(Vec3 a, double* p) {
  p[0] = a.x;
  p[1] = a.y;
  p[2] = a.z;
}
inline bool finite(Vec3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }
// Unit vector; false when shorter than tol.
inline bool unit(Vec3 a, Vec3& out, double tol = 1e-12) {
  double n = norm(a);
  // Written as !(n > tol) so that a NaN length, which fails every comparison, is refused along
  // with short vectors; out is left untouched on refusal.
  if (!(n > tol)) return false;
  out = (1.0 / n) * a;
  return true;
}

inline constexpr double kPi = 3.14159265358979323846;

}  // namespace nimbrel
