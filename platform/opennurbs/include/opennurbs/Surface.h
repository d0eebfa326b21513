#pragma once
// Parametric surfaces, as far as the planar test needs them.

#include "opennurbs/Geometry.h"
#include "opennurbs/Plane.h"
#include "opennurbs/Point.h"

class ON_Surface : public ON_Geometry {
 public:
  static const ON_Surface* Cast(const ON_Geometry* geometry);
  static ON_Surface* Cast(ON_Geometry* geometry);

  // direction 0 is u, 1 is v.
  virtual ON_Interval Domain(int direction) const = 0;
  virtual ON_3dPoint PointAt(double u, double v) const = 0;

  // True when every point of the surface lies within tolerance of one plane,
  // which is stored in plane when given. The general test samples a 17 x 17
  // grid of the domain, takes the plane through the sample farthest from the
  // first and the sample farthest from both, and checks every sample; a
  // surface whose samples are all collinear is not planar. Planes override it
  // exactly.
  virtual bool IsPlanar(ON_Plane* plane = nullptr, double tolerance = ON_ZERO_TOLERANCE) const;
};

// A rectangle of a plane: PointAt(u, v) = plane.PointAt(u, v) over the
// extents.
class ON_PlaneSurface : public ON_Surface {
 public:
  ON_PlaneSurface() = default;
  ON_PlaneSurface(const ON_Plane& plane, const ON_Interval& x_extents, const ON_Interval& y_extents)
      : m_plane(plane), m_extents{x_extents, y_extents} {}

  ON_Plane m_plane;
  ON_Interval m_extents[2] = {{0, 1}, {0, 1}};

  bool IsValid() const override;
  ON_Interval Domain(int direction) const override { return m_extents[direction == 0 ? 0 : 1]; }
  ON_3dPoint PointAt(double u, double v) const override { return m_plane.PointAt(u, v); }
  bool IsPlanar(ON_Plane* plane = nullptr, double tolerance = ON_ZERO_TOLERANCE) const override;
};
