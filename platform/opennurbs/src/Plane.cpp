/*
 * Builds orthonormal plane frames and keeps plane_equation in step with origin and zaxis through
 * UpdateEquation, which the creators and SetOrigin call last. Creators return false and leave the
 * plane unchanged when the origin is not valid or an axis cannot be unitized.
 */
#include "opennurbs/Plane.h"

#include <cmath>

const ON_Plane ON_Plane::World_xy{};

ON_Plane::ON_Plane(const ON_3dPoint& origin_, const ON_3dVector& normal) { CreateFromNormal(origin_, normal); }

ON_Plane::ON_Plane(const ON_3dPoint& origin_, const ON_3dVector& x_dir, const ON_3dVector& y_dir) {
  CreateFromFrame(origin_, x_dir, y_dir);
}

bool ON_Plane::CreateFromNormal(const ON_3dPoint& new_origin, const ON_3dVector& normal) {
  ON_3dVector z = normal;
  ON_3dVector x;
  if (!new_origin.IsValid() || !z.Unitize() || !x.PerpendicularTo(z)) return false;
  origin = new_origin;
  zaxis = z;
  xaxis = x;
  // z cross x completes a right-handed frame with y in the plane.
  yaxis = ON_CrossProduct(zaxis, xaxis);
  UpdateEquation();
  return true;
}

bool ON_Plane::CreateFromFrame(const ON_3dPoint& new_origin, const ON_3dVector& x_dir, const ON_3dVector& y_dir) {
  ON_3dVector x = x_dir;
  if (!new_origin.IsValid() || !x.Unitize()) return false;
  // Removes the part of y_dir along x. Example: x_dir (2,0,0) and y_dir (1,1,0) give x (1,0,0), y
  // (0,1,0) and z (0,0,1). A y_dir parallel to x_dir leaves nothing to unitize, so it fails.
  ON_3dVector y = y_dir - x * (y_dir * x);
  if (!y.Unitize()) return false;
  origin = new_origin;
  xaxis = x;
  yaxis = y;
  zaxis = ON_CrossProduct(x, y);
  zaxis.Unitize();
  UpdateEquation();
  return true;
}

bool ON_Plane::IsValid() const {
  auto unit = [](const ON_3dVector& v) { return v.IsValid() && std::abs(v.Length() - 1.0) <= 1e-8; };
  return origin.IsValid() && unit(xaxis) && unit(yaxis) && unit(zaxis) && std::abs(xaxis * yaxis) <= 1e-8 &&
         (ON_CrossProduct(xaxis, yaxis) - zaxis).Length() <= 1e-8;
}

void ON_Plane::SetOrigin(const ON_3dPoint& new_origin) {
  origin = new_origin;
  UpdateEquation();
}

// Signed: positive on the side zaxis points to.
double ON_Plane::DistanceTo(const ON_3dPoint& point) const { return (point - origin) * zaxis; }

ON_3dPoint ON_Plane::ClosestPointTo(const ON_3dPoint& point) const { return point - zaxis * DistanceTo(point); }

bool ON_Plane::ClosestPointTo(const ON_3dPoint& point, double* u, double* v) const {
  const ON_3dVector d = point - origin;
  if (u != nullptr) *u = d * xaxis;
  if (v != nullptr) *v = d * yaxis;
  // u and v are written whether or not the frame is valid.
  return IsValid();
}

void ON_Plane::UpdateEquation() {
  plane_equation[0] = zaxis.x;
  plane_equation[1] = zaxis.y;
  plane_equation[2] = zaxis.z;
  // Coefficients of a x + b y + c z + d = 0. Example: origin (0,0,5) with zaxis (0,0,1) gives d =
  // -5, the plane z = 5.
  plane_equation[3] = -(zaxis * ON_3dVector(origin));
}
