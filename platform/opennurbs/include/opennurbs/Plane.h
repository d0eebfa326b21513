#pragma once
// A plane with a right-handed orthonormal frame.

#include "opennurbs/Point.h"

class ON_Plane {
 public:
  ON_3dPoint origin;
  ON_3dVector xaxis{1, 0, 0};
  ON_3dVector yaxis{0, 1, 0};
  ON_3dVector zaxis{0, 0, 1};
  double plane_equation[4] = {0, 0, 1, 0};  // a x + b y + c z + d = 0, (a, b, c) = zaxis

  ON_Plane() = default;  // the world XY plane
  ON_Plane(const ON_3dPoint& origin, const ON_3dVector& normal);
  ON_Plane(const ON_3dPoint& origin, const ON_3dVector& x_dir, const ON_3dVector& y_dir);

  static const ON_Plane World_xy;

  // Origin and normal; the x axis is some unit vector perpendicular to the
  // normal. False (plane unchanged) for a zero normal.
  bool CreateFromNormal(const ON_3dPoint& origin, const ON_3dVector& normal);
  // Origin and two directions: x is x_dir unitised, y the part of y_dir
  // perpendicular to it, z = x × y. False (plane unchanged) when the
  // directions are zero or parallel.
  bool CreateFromFrame(const ON_3dPoint& origin, const ON_3dVector& x_dir, const ON_3dVector& y_dir);

  bool IsValid() const;
  const ON_3dPoint& Origin() const { return origin; }
  const ON_3dVector& Xaxis() const { return xaxis; }
  const ON_3dVector& Yaxis() const { return yaxis; }
  const ON_3dVector& Normal() const { return zaxis; }
  void SetOrigin(const ON_3dPoint& new_origin);

  ON_3dPoint PointAt(double u, double v) const { return origin + xaxis * u + yaxis * v; }
  // Signed distance along the normal.
  double DistanceTo(const ON_3dPoint& point) const;
  // The foot of the perpendicular from point.
  ON_3dPoint ClosestPointTo(const ON_3dPoint& point) const;
  // Plane coordinates (u, v) of the foot of the perpendicular.
  bool ClosestPointTo(const ON_3dPoint& point, double* u, double* v) const;

 private:
  void UpdateEquation();
};
