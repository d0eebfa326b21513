#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "geometry/GeometryReading.h"
#include "geometry/STEPSurface.h"

namespace surface_test {

using Vec = std::array<double, 3>;

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kDegree = kPi / 180.0;

// A read of a file in these length (mm) and angle (rad) units.
inline GeometryReading ReadingIn(double length, double angle) {
  GeometryReading reading;
  reading.Units.LengthUnitFactor = length;
  reading.Units.AngleUnitFactor = angle;
  return reading;
}

inline double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double Norm(const Vec& a) { return std::sqrt(Dot(a, a)); }
inline Vec Minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec Cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double Gap(const Vec& a, const Vec& b) { return Norm(Minus(a, b)); }

struct Range {
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
};

inline Range RangeOf(NbfHandle s) {
  Range r;
  ac_GetNbfStartParam(s, 0, &r.u0);
  ac_GetNbfEndParam(s, 0, &r.u1);
  ac_GetNbfStartParam(s, 1, &r.v0);
  ac_GetNbfEndParam(s, 1, &r.v1);
  return r;
}

inline Vec At(NbfHandle s, double u, double v, Vec* normal = nullptr) {
  Vec p{}, du{}, dv{};
  EXPECT_EQ(nfGtPtVc(nullptr, 0, u, v, s, p.data(), du.data(), dv.data()), 0);
  if (normal != nullptr) *normal = Cross(du, dv);
  return p;
}

// Calls visit(point, unnormalised normal) on an n x n grid over the range,
// ends included.
inline void Sample(NbfHandle s, int n, const std::function<void(const Vec&, const Vec&)>& visit) {
  const Range r = RangeOf(s);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      Vec normal{};
      const Vec p = At(s, r.u0 + (r.u1 - r.u0) * i / (n - 1), r.v0 + (r.v1 - r.v0) * j / (n - 1), &normal);
      visit(p, normal);
    }
}

// The four corner points of the surface's range.
inline std::array<Vec, 4> Corners(NbfHandle s) {
  const Range r = RangeOf(s);
  return {At(s, r.u0, r.v0), At(s, r.u1, r.v0), At(s, r.u0, r.v1), At(s, r.u1, r.v1)};
}

// True when every expected point is one of the corners.
inline bool HasCorners(NbfHandle s, const std::array<Vec, 4>& expected, double tolerance) {
  const std::array<Vec, 4> corners = Corners(s);
  for (const Vec& e : expected) {
    bool found = false;
    for (const Vec& c : corners) found = found || Gap(c, e) <= tolerance;
    if (!found) return false;
  }
  return true;
}

// The STEP data of a reading test, read while it lives.
inline std::string Placement() {
  // Origin (1, 2, 3), axis +y, x along +x: the local y axis is -z.
  return "#1=CARTESIAN_POINT('',(1.,2.,3.));#2=DIRECTION('',(0.,1.,0.));#3=DIRECTION('',(1.,0.,0.));"
         "#4=AXIS2_PLACEMENT_3D('',#1,#2,#3);\n";
}
inline const Vec kOrigin{1, 2, 3};
inline const Vec kX{1, 0, 0};
inline const Vec kY{0, 0, -1};
inline const Vec kZ{0, 1, 0};

// Coordinates of p in the frame of Placement().
inline Vec Local(const Vec& p) {
  const Vec d = Minus(p, kOrigin);
  return {Dot(d, kX), Dot(d, kY), Dot(d, kZ)};
}
inline Vec Global(double x, double y, double z) {
  Vec p{};
  for (int i = 0; i < 3; ++i) p[i] = kOrigin[i] + x * kX[i] + y * kY[i] + z * kZ[i];
  return p;
}

}  // namespace surface_test
