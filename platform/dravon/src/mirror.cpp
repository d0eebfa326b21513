// Mirrored instances (placements with a negative determinant) replaced by mirrored copies.
#include <cmath>
#include <map>
#include <vector>

#include "dravon/dravon.h"
#include "gav_io.hpp"
#include "geometry.hpp"

using namespace dravon;

namespace {
// The reflection used: S = diag(1, 1, -1). A placement M with det M < 0 is (M S) S, and M S is
// a proper rotation; the content is replaced by S applied to it.
double Determinant(const double* p) {
  const double* x = p;
  const double* y = p + 3;
  const double* z = p + 6;
  return x[0] * (y[1] * z[2] - y[2] * z[1]) - x[1] * (y[0] * z[2] - y[2] * z[0]) + x[2] * (y[0] * z[1] - y[1] * z[0]);
}

void ReflectBody(Body& b) {
  GeometryChanged(&b);
  for (Vertex* v : b.vertices) v->xyz[2] = -v->xyz[2];
  for (Curve* c : b.curves) ScaleCurve(c->shape, 1, 1, -1);
  for (Surface* s : b.surfaces) ScaleSurface(s->shape, 1, 1, -1);
  // A reflected surface's natural normal points the other way: faces turn to keep their side.
  for (Face* f : b.faces) f->direction = -f->direction;
  for (Axis* a : b.axes) {
    a->origin[2] = -a->origin[2];
    for (auto& axis : a->axes) axis[2] = -axis[2];
  }
  b.mass.centroid[2] = -b.mass.centroid[2];
  for (Volume* v : b.volumes) v->mass.centroid[2] = -v->mass.centroid[2];
}

class Mirror {
 public:
  explicit Mirror(Model& m) : m_(m) {}

  dv_Element* Of(dv_Element* e, int depth) {
    auto it = done_.find(e);
    if (it != done_.end()) return it->second;
    dv_Element* copy = nullptr;
    if (auto* b = As<Body>(e)) {
      Body* c = gav::CopyBody(m_, *b);
      if (c != nullptr) {
        c->name = b->name + "_mirror";
        ReflectBody(*c);
      }
      copy = c;
    } else if (auto* a = As<Assembly>(e)) {
      copy = OfAssembly(*a, depth);
    }
    done_[e] = copy;
    return copy;
  }

 private:
  Assembly* OfAssembly(Assembly& a, int depth) {
    if (depth > 1000) return nullptr;
    Assembly* c = m_.Make<Assembly>();
    c->number = a.number;
    c->name = a.name + "_mirror";
    c->org_unit_mm = a.org_unit_mm;
    c->geometry_in_mm = a.geometry_in_mm;
    c->part = a.part;
    c->mass = a.mass;
    c->mass.centroid[2] = -c->mass.centroid[2];
    c->native = a.native;
    m_.assemblies.push_back(c);
    for (Instance* i : a.instances) {
      if (!i->alive) continue;
      dv_Element* content = Of(i->content, depth + 1);
      if (content == nullptr) return nullptr;
      Instance* j = m_.Make<Instance>();
      j->number = i->number;
      j->name = i->name;
      j->visible = i->visible;
      j->content = content;
      j->parent = c;
      // S P S: negate the z components of x and y and the x, y components of z; translation S t.
      const double* p = i->placement;
      const double q[12] = {p[0], p[1], -p[2], p[3], p[4], -p[5], -p[6], -p[7], p[8], p[9], p[10], -p[11]};
      std::copy(q, q + 12, j->placement);
      c->instances.push_back(j);
      if (auto* b = As<Body>(content))
        b->instances.push_back(j);
      else
        static_cast<Assembly*>(content)->referenced_by.push_back(j);
    }
    return c;
  }

  Model& m_;
  std::map<dv_Element*, dv_Element*> done_;
};
}  // namespace

int dv_CopyMirrorInstance() {
  Model& m = TheModel();
  Mirror mirror(m);
  // Copies add assemblies and instances; walk until no mirrored placement is left.
  for (size_t a = 0; a < m.assemblies.size(); ++a) {
    Assembly* parent = m.assemblies[a];
    if (!parent->alive) continue;
    for (size_t k = 0; k < parent->instances.size(); ++k) {
      Instance* i = parent->instances[k];
      if (!i->alive || !(Determinant(i->placement) < 0.0)) continue;
      dv_Element* copy = mirror.Of(i->content, 0);
      if (copy == nullptr) return dv_ErrState;
      // Move the instance from the original to the copy; its placement becomes M S.
      auto detach = [i](std::vector<Instance*>& list) { std::erase(list, i); };
      if (auto* b = As<Body>(i->content))
        detach(b->instances);
      else if (auto* sub = As<Assembly>(i->content))
        detach(sub->referenced_by);
      i->content = copy;
      if (auto* b = As<Body>(copy))
        b->instances.push_back(i);
      else
        static_cast<Assembly*>(copy)->referenced_by.push_back(i);
      for (int c = 6; c < 9; ++c) i->placement[c] = -i->placement[c];
    }
  }
  return dv_OK;
}
