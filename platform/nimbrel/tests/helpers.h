// Small helpers shared by the library's tests.
#pragma once

#include <array>
#include <cmath>

#include "nimbrel/nimbrel.h"

namespace nimbrel_test {

using P3 = std::array<double, 3>;

// Wraps the library's out-parameter accessors into value-returning helpers and adds small 3-vector
// arithmetic, so tests can write At(h, t) or Start(h) inline. The wrappers ignore the status
// codes: a call that writes nothing yields a zero point or parameter. Tests that need the status
// call the library directly.
inline constexpr double kPi = 3.14159265358979323846;

inline P3 Sub(const P3& a, const P3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double Dot(const P3& a, const P3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double Len(const P3& a) { return std::sqrt(Dot(a, a)); }
inline double Dist(const P3& a, const P3& b) { return Len(Sub(a, b)); }
inline P3 Cross(const P3& a, const P3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline P3 At(NbcHandle h, double t) {
  P3 p{};
  nwGtPtVc(nullptr, 0, t, h, p.data(), nullptr, nullptr);
  return p;
}

inline P3 At(NbfHandle h, double u, double v) {
  P3 p{};
  nfGtPtVc(nullptr, 0, u, v, h, p.data(), nullptr, nullptr);
  return p;
}

// The cross product of the two partial derivatives, not normalised; it is zero where they are
// parallel.
inline P3 Normal(NbfHandle h, double u, double v) {
  P3 p{}, du{}, dv{};
  nfGtPtVc(nullptr, 0, u, v, h, p.data(), du.data(), dv.data());
  return Cross(du, dv);
}

inline double Start(NbcHandle h) {
  double t = 0;
  ac_GetNbcStartParam(h, &t);
  return t;
}

inline double End(NbcHandle h) {
  double t = 0;
  ac_GetNbcEndParam(h, &t);
  return t;
}

inline double Start(NbfHandle h, int dir) {
  double t = 0;
  ac_GetNbfStartParam(h, dir, &t);
  return t;
}

inline double End(NbfHandle h, int dir) {
  double t = 0;
  ac_GetNbfEndParam(h, dir, &t);
  return t;
}

// Largest distance between two curves at matching parameters over [s, e].
inline double CurveGap(NbcHandle a, NbcHandle b, double s, double e, int n = 97) {
  double worst = 0;
  for (int i = 0; i <= n; ++i) {
    const double t = s + (e - s) * i / n;
    worst = std::fmax(worst, Dist(At(a, t), At(b, t)));
  }
  return worst;
}

}  // namespace nimbrel_test
