#pragma once

// Helpers shared by the STEPCurve source files.

#include <cmath>

#include "core/STEPUtilUnits.h"
#include "core/Vector3.h"
#include "dravon/dravon.h"
#include "nimbrel/nimbrel.h"

namespace stepcurve {

inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTiny = 1e-12;

// The file's tolerance record: point tolerance, 1e-12, approximation tolerance.
struct Tolerances {
  double record[3] = {0.0, 0.0, 0.0};
  explicit Tolerances(const FileUnits& units) { STEPUtil::GetDefaultTolerances(units, record); }
  dv_Tolerance Kernel() const { return dv_Tolerance{record[0], record[1], record[2]}; }
};

using vector3::Cross;
using vector3::Distance;
using vector3::Dot;

// Replaces *curve by next (when next is not null), freeing the old one.
inline void Replace(NbcHandle* curve, NbcHandle next) {
  if (next == nullptr) return;
  nwFreNbs(curve);
  *curve = next;
}

inline void Reverse(NbcHandle* curve) {
  if (*curve != nullptr) Replace(curve, nwRevNbs(*curve));
}

// The NURBS form of an analytic curve, which keeps the description; the
// analytic curve is freed either way.
inline NbcHandle ConvertAnalytic(AcHandle analytic, int (*convert)(AcHandle, NbcHandle*)) {
  if (analytic == nullptr) return nullptr;
  NbcHandle curve = nullptr;
  if (convert(analytic, &curve) != 0) curve = nullptr;
  dv_free(&analytic);
  return curve;
}

}  // namespace stepcurve
