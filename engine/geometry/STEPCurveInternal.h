#pragma once

// Helpers shared by the STEPCurve source files.

#include <cmath>

#include "core/STEPUtilUnits.h"
#include "dravon/dravon.h"
#include "nimbrel/nimbrel.h"

namespace stepcurve {

inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTiny = 1e-12;

// The file's tolerance record: point tolerance, 1e-12, approximation tolerance.
struct Tolerances {
  double record[3] = {0.0, 0.0, 0.0};
  Tolerances() { STEPUtil::GetDefaultTolerances(record); }
  dv_Tolerance Kernel() const { return dv_Tolerance{record[0], record[1], record[2]}; }
};

inline double Distance(const double a[3], const double b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}
inline double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void Cross(const double a[3], const double b[3], double out[3]) {
  const double x = a[1] * b[2] - a[2] * b[1];
  const double y = a[2] * b[0] - a[0] * b[2];
  const double z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// Replaces *curve by next (when next is not null), freeing the old one.
inline void Replace(NbcHandle* curve, NbcHandle next) {
  if (next == nullptr) return;
  nwFreNbs(curve);
  *curve = next;
}

inline void Reverse(NbcHandle* curve) {
  if (*curve != nullptr) Replace(curve, nwRevNbs(*curve));
}

}  // namespace stepcurve
