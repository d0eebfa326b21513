// Encodes the model as GAV chunks (docs/gav-format.md).
#include <algorithm>

#include "dravon/gav.h"
#include "gav_io.hpp"
#include "geometry.hpp"

namespace dravon::gav {

Table TableOf(const dv_Element* e) {
  switch (e->type) {
    case Type::Vertex: return kVertexTable;
    case Type::Edge: return kEdgeTable;
    case Type::Face: return kFaceTable;
    case Type::Volume: return kVolumeTable;
    case Type::Body: return kBodyTable;
    case Type::Curve: return kCurveTable;
    case Type::Surface: return kSurfaceTable;
    case Type::TSur: return kTSurTable;
    case Type::Axis: return kAxisTable;
    case Type::Shell: return kShellTable;
    case Type::Assembly: return kAssemblyTable;
    case Type::Loop: return kLoopTable;
    default: return kNone;
  }
}

// Elements that a typed reference can name: alive, of a stored kind, and written (serial set).
bool Referable(const dv_Element* e) {
  if (e == nullptr || !e->alive || TableOf(e) == kNone || e->serial == 0) return false;
  return e->body == nullptr || e->type == Type::Body || e->body->alive;
}

void PutTypedRefs(Writer& w, const std::vector<dv_Element*>& elements) {
  std::vector<const dv_Element*> live;
  for (const dv_Element* e : elements)
    if (Referable(e)) live.push_back(e);
  w.u32(static_cast<std::uint32_t>(live.size()));
  for (const dv_Element* e : live) PutTypedRef(w, e);
}

void PutTypedRef(Writer& w, const dv_Element* e) {
  const Table table = TableOf(e);
  w.u8(table);
  const bool top_level = table == kBodyTable || table == kAssemblyTable;
  w.u32(top_level ? 0 : e->body->serial);
  w.u32(e->serial);
}


namespace {
template <class T>
std::vector<T*> Live(const std::vector<T*>& list) {
  std::vector<T*> out;
  out.reserve(list.size());
  for (T* e : list)
    if (e->alive) out.push_back(e);
  return out;
}

template <class T>
void Number(const std::vector<T*>& list) {
  std::uint32_t n = 0;
  for (T* e : list) e->serial = ++n;
}

void PutUserAttributes(Writer& w, const std::vector<UserAttribute*>& list) {
  auto live = Live(list);
  w.u32(static_cast<std::uint32_t>(live.size()));
  for (UserAttribute* u : live) {
    w.i32(u->value_type);
    w.str(u->name);
    w.str(u->value);
    w.str(u->kind_text);
  }
}

void PutNote(Writer& w, const Note& n) {
  w.i32(n.id);
  PutTypedRefs(w, n.elements);
  w.u32(static_cast<std::uint32_t>(n.properties.size()));
  for (const auto& [key, value] : n.properties) {
    w.str(key);
    w.str(value);
  }
}
}  // namespace

std::string EncodeHead(const Model& m, const HeaderValues& h) {
  Writer w;
  for (int v : h.writer_version) w.i32(v);
  w.i32(h.originating_id);
  w.i32(m.dst_cad_id);
  w.i32(h.execution_type);
  w.i64(h.product_id);
  for (int v : m.org_file_ver) w.i32(v);
  for (int v : m.product_ver) w.i32(v);
  w.f64(m.unit_mm);
  w.f64(m.org_unit_mm);
  for (double t : m.tolerances) w.f64(t);
  w.f64(m.tol_coinc_org_mm);
  w.str(h.extension);
  w.str(h.body_extension);
  Put(w, m.native);
  return std::move(w.bytes);
}

std::string EncodeBody(Body& b) {
  Writer w;
  EncodeBody(b, w);
  return std::move(w.bytes);
}

void EncodeBody(Body& b, Writer& w) {
  // Attributes of the body.
  w.i32(b.number);
  w.i32(b.flag1);
  w.i32(b.flag2);
  w.str(b.name);
  w.i32(b.body_type);
  w.f64(b.org_unit_mm);
  w.u8(b.tol_len_mm ? 1 : 0);
  w.f64(b.tol_len_mm.value_or(0.0));
  w.i32(b.org_cad_id);
  w.i32(b.max_volume_index);
  w.i32(b.max_shell_index);
  Put(w, b.native);
  Put(w, b.part);
  Put(w, b.mass);
  PutUserAttributes(w, b.user_attributes);

  const auto vertices = Live(b.vertices);
  const auto curves = Live(b.curves);
  const auto edges = Live(b.edges);
  const auto surfaces = Live(b.surfaces);
  const auto tsurs = Live(b.tsurs);
  const auto volumes = Live(b.volumes);
  const auto faces = Live(b.faces);
  const auto axes = Live(b.axes);
  Number(vertices), Number(curves), Number(edges), Number(surfaces), Number(tsurs), Number(volumes),
      Number(faces), Number(axes);

  w.u32(static_cast<std::uint32_t>(vertices.size()));
  for (Vertex* v : vertices) {
    w.i32(v->id);
    w.f64s(v->xyz, 3);
    Put(w, v->display);
    Put(w, v->point->display);
    w.MaybeSpill();
  }
  w.u32(static_cast<std::uint32_t>(curves.size()));
  for (Curve* c : curves) {
    Put(w, c->display);
    w.i32(c->degenerate);
    PutCurve(w, c->shape);
    w.MaybeSpill();
  }
  w.u32(static_cast<std::uint32_t>(edges.size()));
  for (Edge* e : edges) {
    w.i32(e->id);
    w.ref(e->curve);
    w.ref(e->start);
    w.ref(e->end);
    Put(w, e->display);
    w.i32(e->reference_status);
    w.MaybeSpill();
  }
  w.u32(static_cast<std::uint32_t>(surfaces.size()));
  for (Surface* s : surfaces) {
    Put(w, s->display);
    PutSurface(w, s->shape);
    w.MaybeSpill();
  }
  w.u32(static_cast<std::uint32_t>(tsurs.size()));
  for (TSur* t : tsurs) {
    w.i32(t->id);
    w.ref(t->surface);
    w.i32(t->reference_status);
    w.MaybeSpill();
  }
  w.u32(static_cast<std::uint32_t>(volumes.size()));
  std::vector<Shell*> shells;
  for (Volume* v : volumes) {
    w.i32(v->index);
    Put(w, v->display);
    w.str(v->name);
    Put(w, v->mass);
    PutUserAttributes(w, v->user_attributes);
    for (Shell* s : v->shells)
      if (s->alive) shells.push_back(s);
  }
  Number(shells);
  w.u32(static_cast<std::uint32_t>(shells.size()));
  for (Shell* s : shells) {
    w.i32(s->id);
    w.i32(s->kind);
    w.ref(s->volume);
    w.MaybeSpill();
  }
  // Faces with their loops and edge uses (an edge use is stored as part of its loop).
  std::uint32_t loop_serial = 0;
  w.u32(static_cast<std::uint32_t>(faces.size()));
  for (Face* f : faces) {
    w.i32(f->id);
    w.ref(f->tsur);
    w.i32(f->direction);
    Put(w, f->display);
    const auto loops = Live(f->loops);
    w.u32(static_cast<std::uint32_t>(loops.size()));
    for (Loop* l : loops) {
      l->serial = ++loop_serial;
      w.i32(l->id);
      w.i32(l->loop_type);
      const auto uses = Live(l->uses);
      w.u32(static_cast<std::uint32_t>(uses.size()));
      for (EdgeUse* u : uses) {
        w.ref(u->tsur);
        w.ref(u->edge);
        w.i32(u->sense);
        w.i32(u->uv_kind);
        PutCurve(w, u->uv);
      }
    }
    w.MaybeSpill();
  }
  // Face uses in face order; then each shell's order of them.
  std::vector<FaceUse*> face_uses;
  for (Face* f : faces)
    for (FaceUse* u : f->uses)
      if (u->alive && u->shell->alive && u->shell->serial != 0) face_uses.push_back(u);
  Number(face_uses);
  w.u32(static_cast<std::uint32_t>(face_uses.size()));
  for (FaceUse* u : face_uses) {
    w.ref(u->face);
    w.ref(u->shell);
    w.i32(u->direction);
    w.MaybeSpill();
  }
  for (Shell* s : shells) {
    std::vector<FaceUse*> uses;
    for (FaceUse* u : s->uses)
      if (u->alive && u->serial != 0) uses.push_back(u);
    w.u32(static_cast<std::uint32_t>(uses.size()));
    for (FaceUse* u : uses) w.ref(u);
    w.MaybeSpill();
  }
  w.u32(static_cast<std::uint32_t>(axes.size()));
  for (Axis* a : axes) {
    w.i32(a->id);
    Put(w, a->display);
    w.str(a->name);
    w.f64s(a->origin, 3);
    for (auto& axis : a->axes) w.f64s(axis, 3);
    w.MaybeSpill();
  }
  // The body's list also holds notes that merely name it (the model's, or its own naming it):
  // each note owned by the body is written once, the model's notes go to MNOT.
  std::vector<Note*> notes;
  for (Note* n : Live(b.notes))
    if (n->owner == &b && std::find(notes.begin(), notes.end(), n) == notes.end()) notes.push_back(n);
  w.u32(static_cast<std::uint32_t>(notes.size()));
  for (Note* n : notes) {
    PutNote(w, *n);
    w.MaybeSpill();
  }
  const auto groups = Live(b.groups);
  w.u32(static_cast<std::uint32_t>(groups.size()));
  for (FeatureGroup* g : groups) {
    w.i32(g->id);
    w.i32(g->flag);
    w.str(g->name);
    PutTypedRefs(w, g->elements);
  }
  // Serial numbers of face uses and loops are scratch values of this body only.
  for (FaceUse* u : face_uses) u->serial = 0;
}

std::string EncodeAssemblies(const std::vector<Assembly*>& assemblies, const std::vector<Body*>& bodies) {
  (void)bodies;
  Writer w;
  w.u32(static_cast<std::uint32_t>(assemblies.size()));
  for (Assembly* a : assemblies) {
    w.i32(a->number);
    w.i32(a->flag1);
    w.i32(a->flag2);
    w.str(a->name);
    w.f64(a->org_unit_mm);
    w.u8(a->top ? 1 : 0);
    Put(w, a->native);
    Put(w, a->part);
    Put(w, a->mass);
    PutUserAttributes(w, a->user_attributes);
  }
  // Instances: children of each assembly in order, then instances placed nowhere.
  std::vector<Instance*> instances;
  for (Assembly* a : assemblies)
    for (Instance* i : a->instances)
      if (i->alive && i->content != nullptr && i->content->alive) instances.push_back(i);
  auto add_orphans = [&](const std::vector<Instance*>& list) {
    for (Instance* i : list)
      if (i->alive && i->parent == nullptr) instances.push_back(i);
  };
  for (Body* b : bodies) add_orphans(b->instances);
  for (Assembly* a : assemblies) add_orphans(a->referenced_by);
  w.u32(static_cast<std::uint32_t>(instances.size()));
  for (Instance* i : instances) {
    w.ref(i->parent);
    w.u8(i->content->type == Type::Body ? kBodyTable : kAssemblyTable);
    w.ref(i->content);
    w.i32(i->number);
    w.str(i->name);
    w.f64s(i->placement, 12);
    w.i32(i->visible);
  }
  return std::move(w.bytes);
}

std::string EncodeModelNotes(const Model& m) {
  Writer w;
  const auto notes = Live(m.notes);
  w.u32(static_cast<std::uint32_t>(notes.size()));
  for (Note* n : notes) PutNote(w, *n);
  return std::move(w.bytes);
}

std::string EncodeEnd(std::uint32_t body_count, std::uint32_t assembly_count) {
  Writer w;
  w.u32(body_count);
  w.u32(assembly_count);
  return std::move(w.bytes);
}

bool EncodeModel(Model& m, const HeaderValues& h, ByteSink& sink) {
  for (auto& e : m.arena) e->serial = 0;
  std::vector<Body*> bodies;
  for (Body* b : m.bodies)
    if (b->alive) bodies.push_back(b);
  std::vector<Assembly*> assemblies;
  for (Assembly* a : m.assemblies)
    if (a->alive) assemblies.push_back(a);
  std::uint32_t n = 0;
  for (Body* b : bodies) b->serial = ++n;
  n = 0;
  for (Assembly* a : assemblies) a->serial = ++n;

  const std::string header = FileHeader(dv_GavFormatVersion, h.format_revision);
  if (!sink.Write(header.data(), header.size())) return false;
  auto whole = [&](std::uint32_t tag, const std::string& payload) {
    ChunkStream chunk(sink, tag, kFlagCritical);
    chunk.writer().bytes = payload;
    return chunk.Finish();
  };
  if (!whole(kTagHead, EncodeHead(m, h))) return false;
  for (Body* b : bodies) {
    ChunkStream chunk(sink, kTagBody, kFlagCritical);
    EncodeBody(*b, chunk.writer());
    if (!chunk.Finish()) return false;
  }
  if (!whole(kTagAssemblies, EncodeAssemblies(assemblies, bodies)) || !whole(kTagModelNotes, EncodeModelNotes(m)))
    return false;
  // Optional: a revision-0 reader skips it and still gets the whole first layer.
  if (h.format_revision >= 1 && HasSecondLayer()) {
    ChunkStream chunk(sink, kTagSecondLayer, 0);
    EncodeSecondLayer(chunk.writer());
    if (!chunk.Finish()) return false;
  }
  return whole(kTagEnd, EncodeEnd(static_cast<std::uint32_t>(bodies.size()), static_cast<std::uint32_t>(assemblies.size())));
}

}  // namespace dravon::gav
