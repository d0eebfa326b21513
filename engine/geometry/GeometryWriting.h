#pragma once

#include <array>
#include <map>

#include "step_toolkit/step_toolkit.h"

// Exact-coordinate key of the writer's caches: ordered x, then y, then z,
// with no tolerance. NaN sorts above every number, so the order stays total.
struct ExactTripleLess {
  bool operator()(const std::array<double, 3>& a, const std::array<double, 3>& b) const;
};

// The points and directions one write has made, by exact coordinates, so that
// the STEP file holds each distinct one once (points per volume, directions
// per design). The writer owns them and hands them to the builders of
// STEPPoint, STEPCurve and STEPSurface.
struct GeometryWriting {
  std::map<std::array<double, 3>, stp_cartesian_point*, ExactTripleLess> PointCache;
  std::map<std::array<double, 3>, stp_direction*, ExactTripleLess> DirectionCache;

  // At every new design.
  void ClearCaches() {
    PointCache.clear();
    DirectionCache.clear();
  }
  // After every volume written.
  void ClearPointCache() { PointCache.clear(); }
};
