// Encodes the model as GAV chunks (docs/gav-format.md).
#include "dravon/gav.h"
#include "gav_body.hpp"
#include "gav_io.hpp"
#include "geometry.hpp"

namespace dravon::gav {

// Maps an element's type to the table that stores it in the file; any type not listed here yields
// kNone, which Referable rejects.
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
  // EncodeModel resets every serial to 0 before numbering, so only elements numbered during the
  // current encode get past this check.
  if (e == nullptr || !e->alive || TableOf(e) == kNone || e->serial == 0) return false;
  // An element owned by a body is referable only while that body is alive; bodies themselves, and
  // elements with no body, depend only on the checks above.
  return e->body == nullptr || e->type == Type::Body || e->body->alive;
}

// Unreferable entries are dropped, so the count written first can be smaller than elements.size();
// it always equals the number of references that follow.
void PutTypedRefs(Writer& w, const std::vector<dv_Element*>& elements) {
  std::vector<const dv_Element*> live;
  for (const dv_Element* e : elements)
    if (Referable(e)) live.push_back(e);
  w.u32(static_cast<std::uint32_t>(live.size()));
  for (const dv_Element* e : live) PutTypedRef(w, e);
}

// A typed reference is a table byte, the owning body's serial (0 for bodies and assemblies), then
// the element's own serial. For example, an edge with serial 5 in the body with serial 2 is
// written as kEdgeTable, 2, 5.
void PutTypedRef(Writer& w, const dv_Element* e) {
  const Table table = TableOf(e);
  w.u8(table);
  const bool top_level = table == kBodyTable || table == kAssemblyTable;
  w.u32(top_level ? 0 : e->body->serial);
  w.u32(e->serial);
}

// The header is a fixed sequence of fields, and a reader must consume them in this order; the
// length of each array loop comes from its container's size.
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

// Builds a standalone body payload; EncodeModel does not use it and instead encodes each body
// directly into its chunk's writer.
std::string EncodeBody(Body& b) {
  Writer w;
  EncodeBody(b, w);
  return std::move(w.bytes);
}

namespace {
// A colour applies only when every instance on its path is alive and places live content; an empty
// path passes.
bool LivePath(const InstanceColour& colour) {
  for (const Instance* i : colour.path)
    if (!i->alive || i->content == nullptr || !i->content->alive) return false;
  return true;
}
}  // namespace

bool HasInstanceColours(const Model& m) {
  for (const InstanceColour& colour : m.instance_colours)
    if (LivePath(colour)) return true;
  return false;
}

std::string InstanceColourName(const InstanceColour& colour) {
  // The colour is named by the last instance on its path; an empty path gives an empty name.
  return colour.path.empty() ? std::string() : colour.path.back()->name;
}

// Writes assembly records, then instance records, then, from revision 2, colours. The instance
// serials assigned in this function are what the colour paths are written with, so colours must
// come last.
std::string EncodeAssemblies(const std::vector<Assembly*>& assemblies, const std::vector<Body*>& bodies, const Model& m,
                             int revision) {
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
  // Adds live instances that have no parent, taken from each body's instance list and each
  // assembly's referenced_by list.
  auto add_orphans = [&](const std::vector<Instance*>& list) {
    for (Instance* i : list)
      if (i->alive && i->parent == nullptr) instances.push_back(i);
  };
  for (Body* b : bodies) add_orphans(b->instances);
  for (Assembly* a : assemblies) add_orphans(a->referenced_by);
  w.u32(static_cast<std::uint32_t>(instances.size()));
  std::uint32_t serial = 0;
  for (Instance* i : instances) {
    i->serial = ++serial;
    w.ref(i->parent);
    // Any content that is not a Body is written with the assembly table.
    w.u8(i->content->type == Type::Body ? kBodyTable : kAssemblyTable);
    w.ref(i->content);
    w.i32(i->number);
    w.str(i->name);
    w.f64s(i->placement, 12);
    w.i32(i->visible);
  }
  // Revisions 0 and 1 end after the instance records.
  if (revision < 2) return std::move(w.bytes);
  std::vector<const InstanceColour*> colours;
  for (const InstanceColour& colour : m.instance_colours) {
    if (!LivePath(colour)) continue;
    bool written = true;
    // A path is kept only if every instance on it received a serial above; otherwise the colour is
    // skipped with a warning.
    for (const Instance* i : colour.path) written = written && i->serial != 0;
    if (written)
      colours.push_back(&colour);
    else
      Warn(2, "the colour of instance \"" + InstanceColourName(colour) +
                  "\" is not written: its path holds an instance placed nowhere");
  }
  w.u32(static_cast<std::uint32_t>(colours.size()));
  for (const InstanceColour* colour : colours) {
    // Each colour is its path length, the instance serials along the path, then three RGB doubles.
    w.u32(static_cast<std::uint32_t>(colour->path.size()));
    for (const Instance* i : colour->path) w.u32(i->serial);
    w.f64s(colour->rgb.data(), 3);
  }
  return std::move(w.bytes);
}

std::string EncodeModelNotes(const Model& m) {
  Writer w;
  // Only live notes are written, and their count comes first.
  const auto notes = Live(m.notes);
  w.u32(static_cast<std::uint32_t>(notes.size()));
  for (Note* n : notes) PutNote(w, *n);
  return std::move(w.bytes);
}

// Writes the number of body chunks and assembly records that EncodeModel emitted.
std::string EncodeEnd(std::uint32_t body_count, std::uint32_t assembly_count) {
  Writer w;
  w.u32(body_count);
  w.u32(assembly_count);
  return std::move(w.bytes);
}

bool EncodeModel(Model& m, const HeaderValues& h, ByteSink& sink) {
  // Resetting first keeps serials from an earlier encode from making an element look written to
  // Referable.
  m.ForEachElement([](dv_Element* e) { e->serial = 0; });
  std::vector<Body*> bodies;
  for (Body* b : m.bodies)
    if (b->alive) bodies.push_back(b);
  std::vector<Assembly*> assemblies;
  for (Assembly* a : m.assemblies)
    if (a->alive) assemblies.push_back(a);
  std::uint32_t n = 0;
  // Bodies and assemblies are numbered separately from 1 in list order; dead ones keep 0. For
  // example, bodies [live, dead, live] get serials 1, 0 and 2.
  for (Body* b : bodies) b->serial = ++n;
  n = 0;
  for (Assembly* a : assemblies) a->serial = ++n;

  const std::string header = FileHeader(dv_GavFormatVersion, h.format_revision);
  // Any failed write returns false at once and leaves the bytes already written in sink.
  if (!sink.Write(header.data(), header.size())) return false;
  // Wraps an already encoded payload in a single critical chunk.
  auto whole = [&](std::uint32_t tag, const std::string& payload) {
    ChunkStream chunk(sink, tag, kFlagCritical);
    chunk.writer().bytes = payload;
    return chunk.Finish();
  };
  // Chunk order is head, bodies, assemblies, notes, the optional second layer, then end.
  if (!whole(kTagHead, EncodeHead(m, h))) return false;
  for (Body* b : bodies) {
    ChunkStream chunk(sink, kTagBody, kFlagCritical);
    EncodeBody(*b, chunk.writer());
    if (!chunk.Finish()) return false;
  }
  if (!whole(kTagAssemblies, EncodeAssemblies(assemblies, bodies, m, h.format_revision)) ||
      !whole(kTagModelNotes, EncodeModelNotes(m)))
    return false;
  // Optional: a revision-0 reader skips it and still gets the whole first layer.
  if (h.format_revision >= 1 && HasSecondLayer()) {
    // Flag 0 leaves this chunk non-critical, unlike every other chunk here.
    ChunkStream chunk(sink, kTagSecondLayer, 0);
    EncodeSecondLayer(chunk.writer());
    if (!chunk.Finish()) return false;
  }
  // The overall result is whether the end chunk was written.
  return whole(kTagEnd,
               EncodeEnd(static_cast<std::uint32_t>(bodies.size()), static_cast<std::uint32_t>(assemblies.size())));
}

}  // namespace dravon::gav
