/*
 * A point set with no connections; it counts as valid as soon as it holds one point.
 */
#pragma once
// A set of points without connections.

#include <vector>

#include "opennurbs/Geometry.h"
#include "opennurbs/Point.h"

class ON_PointCloud : public ON_Geometry {
 public:
  std::vector<ON_3dPoint> m_P;
  bool IsValid() const override { return !m_P.empty(); }
  int PointCount() const { return static_cast<int>(m_P.size()); }
};
