// The model's rough box, kept between queries so that asking once per body stays linear: each
// body's lists are counted once, then only what was appended, unless counted elements change.
#include <algorithm>
#include <utility>
#include <vector>

#include "geometry.hpp"
#include "model.hpp"

namespace dravon {

void RoughBox::Add(const double* p, double w, double scale) {
  for (int k = 0; k < 3; ++k) {
    const double v = p[k] / w * scale;
    lo[k] = std::min(lo[k], v);
    hi[k] = std::max(hi[k], v);
  }
}

void RoughBox::Add(const RoughBox& later) {
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::min(lo[k], later.lo[k]);
    hi[k] = std::max(hi[k], later.hi[k]);
  }
}

bool RoughBox::Empty() const {
  for (int k = 0; k < 3; ++k)
    if (lo[k] != kInfinity || hi[k] != -kInfinity) return false;
  return true;
}

RoughBox BodyRoughBox::Whole() const {
  RoughBox box = vertices;
  box.Add(curves);
  box.Add(surfaces);
  return box;
}

namespace {
void MarkPending(Body* body) {
  if (body->rough.pending) return;
  body->rough.pending = true;
  TheModel().rough.pending.push_back(body);
}

// Adds what the body's lists gained since they were last counted (all of it when stale).
void CountElements(Body& b) {
  BodyRoughBox& r = b.rough;
  if (r.stale || r.counted_vertices > b.vertices.size() || r.counted_curves > b.curves.size() ||
      r.counted_surfaces > b.surfaces.size())
    r = BodyRoughBox{};
  const double scale = b.geometry_in_mm ? 1.0 : b.org_unit_mm;
  for (; r.counted_vertices < b.vertices.size(); ++r.counted_vertices) {
    const Vertex* v = b.vertices[r.counted_vertices];
    if (v->alive) r.vertices.Add(v->xyz, 1.0, scale);
  }
  // Control points bound their shapes (convex hull), which is what makes the box rough.
  for (; r.counted_curves < b.curves.size(); ++r.counted_curves) {
    const Curve* c = b.curves[r.counted_curves];
    CurveData d;
    if (c->alive && ReadCurve(c->shape, d))
      for (int i = 0; i < d.count; ++i) r.curves.Add(&d.points[i * 4], d.points[i * 4 + 3], scale);
  }
  for (; r.counted_surfaces < b.surfaces.size(); ++r.counted_surfaces) {
    const Surface* s = b.surfaces[r.counted_surfaces];
    SurfaceData d;
    if (s->alive && ReadSurface(s->shape, d))
      for (size_t i = 0; i + 4 <= d.points.size(); i += 4) r.surfaces.Add(&d.points[i], d.points[i + 3], scale);
  }
}

// Joins a body's box at its ring position. A tie goes to the earlier body, and to the body
// itself when it gave the value before: grown, its own first value may be another zero now.
void JoinBody(ModelRoughBox& m, const RoughBox& box, std::size_t position) {
  for (int k = 0; k < 3; ++k) {
    if (box.lo[k] < m.box.lo[k] || (box.lo[k] == m.box.lo[k] && position <= m.lo_from[k]))
      m.box.lo[k] = box.lo[k], m.lo_from[k] = position;
    if (box.hi[k] > m.box.hi[k] || (box.hi[k] == m.box.hi[k] && position <= m.hi_from[k]))
      m.box.hi[k] = box.hi[k], m.hi_from[k] = position;
  }
}
}  // namespace

void GeometryAdded(Body* body) {
  if (body != nullptr) MarkPending(body);
}

void GeometryChanged(Body* body) {
  if (body == nullptr) return;
  const BodyRoughBox& r = body->rough;
  // A body that gave nothing yet is not in the union: counting it again is enough.
  if (!r.vertices.Empty() || !r.curves.Empty() || !r.surfaces.Empty()) TheModel().rough.valid = false;
  body->rough.stale = true;
  MarkPending(body);
}

void BodyRemoved(Model& model, std::size_t position) {
  ModelRoughBox& m = model.rough;
  for (std::size_t* from : {m.lo_from, m.lo_from + 1, m.lo_from + 2, m.hi_from, m.hi_from + 1, m.hi_from + 2}) {
    if (*from == position) m.valid = false;  // the union held a value of the body gone
    if (*from != ModelRoughBox::kNone && *from > position) --*from;
  }
}

bool ModelRoughBoxOf(Model& model, double box[6]) {
  ModelRoughBox& m = model.rough;
  std::vector<Body*> unlisted;  // made but not in the model yet: counted once they are
  for (Body* b : m.pending) {
    if (!b->alive) {
      b->rough.pending = false;
      continue;
    }
    if (b->ring_position >= model.bodies.size() || model.bodies[b->ring_position] != b) {
      unlisted.push_back(b);
      continue;
    }
    b->rough.pending = false;
    CountElements(*b);
    if (m.valid) JoinBody(m, b->rough.Whole(), b->ring_position);
  }
  m.pending.swap(unlisted);
  if (!m.valid) {
    std::vector<Body*> keep = std::move(m.pending);
    m = ModelRoughBox{};
    m.pending = std::move(keep);
    for (Body* b : model.bodies) JoinBody(m, b->rough.Whole(), b->ring_position);
  }
  if (!(m.box.lo[0] <= m.box.hi[0])) return false;
  for (int k = 0; k < 3; ++k) box[k] = m.box.lo[k], box[3 + k] = m.box.hi[k];
  return true;
}

}  // namespace dravon
