/*
 * Converts each body's and assembly's lengths from its recorded file unit to millimetres by
 * multiplying by org_unit_mm, and marks each one done so that a repeated NormalizeModelUnits call
 * scales nothing twice.
 */
#include "units.hpp"

#include "geometry.hpp"

namespace dravon {

namespace {
void ScaleBody(Body& b) {
  const double s = b.org_unit_mm;
  // The mark is set before the early return, so a body whose factor is 1.0 is also skipped next
  // time; with a factor of 25.4, a vertex coordinate of 2 becomes 50.8.
  b.geometry_in_mm = true;
  if (s == 1.0) return;
  GeometryChanged(&b);
  for (Vertex* v : b.vertices)
    for (double& c : v->xyz) c *= s;
  for (Curve* c : b.curves) ScaleCurve(c->shape, s, s, s);
  for (Surface* f : b.surfaces) ScaleSurface(f->shape, s, s, s);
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
