#include "units.hpp"

namespace dravon {

namespace {
void ScalePoints(std::vector<double>& points, int stride, double s) {
  // Homogeneous (w*x, w*y, w*z, w): scaling the first three scales the point.
  for (size_t i = 0; i + stride <= points.size(); i += stride)
    for (int k = 0; k < 3; ++k) points[i + k] *= s;
}

void ScaleBody(Body& b) {
  const double s = b.org_unit_mm;
  b.geometry_in_mm = true;
  if (s == 1.0) return;
  for (Vertex* v : b.vertices)
    for (double& c : v->xyz) c *= s;
  for (Curve* c : b.curves) ScalePoints(c->nurbs.points, c->nurbs.dimension + 1, s);
  for (Surface* f : b.surfaces) ScalePoints(f->nurbs.points, 4, s);
  for (Axis* a : b.axes)
    for (double& c : a->origin) c *= s;
  for (double& c : b.mass.centroid) c *= s;
  for (Volume* v : b.volumes)
    for (double& c : v->mass.centroid) c *= s;
}

void ScaleAssembly(Assembly& a) {
  const double s = a.org_unit_mm;
  a.geometry_in_mm = true;
  if (s == 1.0) return;
  for (Instance* i : a.instances)
    for (int k = 9; k < 12; ++k) i->placement[k] *= s;
  for (double& c : a.mass.centroid) c *= s;
}
}  // namespace

void NormalizeModelUnits(Model& model) {
  for (Body* b : model.bodies)
    if (!b->geometry_in_mm) ScaleBody(*b);
  for (Assembly* a : model.assemblies)
    if (!a->geometry_in_mm) ScaleAssembly(*a);
}

}  // namespace dravon
