#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "core/STEPUtilUnits.h"
#include "core/Vector3.h"
#include "nimbrel/nimbrel.h"
#include "step_toolkit/step_toolkit.h"

// Shared by the surface readers and writers.
namespace surface_detail {

inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTiny = 1e-12;

// The three forms a loader's region comes in.
enum class RegionKind { kNone, kSpaceBox, kParameterBox };

// A box in space that is empty (a minimum above its maximum, as a box that
// met no point is) or not finite bounds nothing: ranges taken from it would
// overflow. It counts as no region.
inline RegionKind KindOf(const double* first, const double* second) {
  if (first == nullptr) return RegionKind::kNone;
  if (second == nullptr) return RegionKind::kParameterBox;
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(first[i]) || !std::isfinite(second[i]) || first[i] > second[i]) return RegionKind::kNone;
  return RegionKind::kSpaceBox;
}

struct DefaultTolerances {
  double record[3] = {0.0, 0.0, 0.0};
  explicit DefaultTolerances(const FileUnits& units) { STEPUtil::GetDefaultTolerances(units, record); }
  double point() const { return record[0]; }
};

// The instance number as the catalogue messages print it.
inline std::string InstanceText(const RoseObject* entity) {
  char text[32];
  std::snprintf(text, sizeof text, "%lu", entity != nullptr ? static_cast<unsigned long>(entity->entityId()) : 0UL);
  return text;
}

using vector3::Cross;
using vector3::Dot;

// u and v exchanged, which reverses the normal; the old surface is freed.
inline NbfHandle Transposed(NbfHandle surface) {
  if (surface == nullptr) return nullptr;
  NbfHandle transposed = nfTrpNbf(surface);
  nfFreNbf(&surface);
  return transposed;
}

// Whether the curve between t0 and t1, swept without end along `direction`,
// passes over itself: its shadow on a plane across the sweep comes back within
// `tolerance_mm` of an earlier stretch of it (a closed curve's seam aside).
// Such a sweep holds each of those points at two parameters, so a face's edges
// no longer fix the face on it. True too when the curve cannot be evaluated.
bool SweepCoversItself(NbcHandle curve, double t0, double t1, const double direction[3], double tolerance_mm);

// Whether the curve between t0 and t1, turned a full turn about the axis
// through `origin` along `axis`, meets itself: it reaches the axis anywhere
// but at its ends (crossing it or touching it), or its shadow on a half-plane
// through the axis comes back over an earlier stretch of it. True too when
// the curve cannot be evaluated.
bool TurnCoversItself(NbcHandle curve, double t0, double t1, const double origin[3], const double axis[3],
                      double tolerance_mm);

}  // namespace surface_detail
