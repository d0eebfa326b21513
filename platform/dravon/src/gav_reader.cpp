// Decodes GAV files. Every count, length, offset and reference is checked against the data
// present before it is used (docs/gav-format.md, "Reading").
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "dravon/gav.h"
#include "geometry.hpp"
#include "gav_io.hpp"

namespace dravon::gav {

std::string FileHeader(int version, int revision) {
  Writer w;
  w.Raw(kMagic, 8);
  w.bytes.push_back(static_cast<char>(version & 0xFF));
  w.bytes.push_back(static_cast<char>((version >> 8) & 0xFF));
  w.bytes.push_back(static_cast<char>(revision & 0xFF));
  w.bytes.push_back(static_cast<char>((revision >> 8) & 0xFF));
  w.u32(static_cast<std::uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(w.bytes.data()), 12)));
  return std::move(w.bytes);
}

namespace {

// Smallest encodings, used to bound counts before anything is allocated.
constexpr std::size_t kDisplaySize = 4 + 1 + 4 + 4 * 4 + 1 + 24;
constexpr std::size_t kCurveSize = 1;
constexpr std::size_t kSurfaceSize = 29;

struct BodyTables {
  Body* body = nullptr;
  std::uint32_t serial = 0;
  std::vector<Vertex*> vertices;
  std::vector<Curve*> curves;
  std::vector<Edge*> edges;
  std::vector<Surface*> surfaces;
  std::vector<TSur*> tsurs;
  std::vector<Volume*> volumes;
  std::vector<Shell*> shells;
  std::vector<Face*> faces;
  std::vector<Loop*> loops;
  std::vector<FaceUse*> face_uses;
  std::vector<Axis*> axes;
};

struct Decoder {
  Model& m;
  int revision = 0;
  std::vector<BodyTables> bodies;
  std::vector<Assembly*> assemblies;

  void GetUserAttributes(Reader& r, std::vector<UserAttribute*>& list, Body* body) {
    std::uint32_t n = r.count(16, "user attribute");
    for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
      UserAttribute* u = m.Make<UserAttribute>();
      u->body = body;
      u->value_type = r.in_range(-1, 5, "user attribute type");
      u->name = r.str("attribute name");
      u->value = r.str("attribute value");
      u->kind_text = r.str("attribute kind");
      list.push_back(u);
    }
  }

  template <class T>
  T* Pick(Reader& r, const std::vector<T*>& table, bool allow_none, const char* what) {
    std::uint32_t i = r.ref(table.size(), allow_none, what);
    return (i == 0 || r.failed()) ? nullptr : table[i - 1];
  }

  // A typed reference. Inside a body chunk only that body and its own rows can be named; the
  // body is added to `bodies` only at the end of its chunk, so it is answered from `current`.
  dv_Element* TypedRef(Reader& r, const BodyTables* current) {
    const std::uint8_t table = r.u8();
    const std::size_t body_field = r.offset();
    const std::uint32_t body_serial = r.u32();
    const std::size_t index_field = r.offset();
    const std::uint32_t index = r.u32();
    if (r.failed()) return nullptr;
    if (table == kBodyTable || table == kAssemblyTable) {
      if (body_serial != 0) return r.FailAt(body_field, "reference to a body or assembly carries a body number"), nullptr;
      if (table == kAssemblyTable) {
        if (current != nullptr || index == 0 || index > assemblies.size())
          return r.FailAt(index_field, "assembly reference " + std::to_string(index) + " is not available here"), nullptr;
        return assemblies[index - 1];
      }
      if (current != nullptr) {
        if (index != current->serial)
          return r.FailAt(index_field, "body reference " + std::to_string(index) + " is not available here"), nullptr;
        return current->body;
      }
      if (index == 0 || index > bodies.size())
        return r.FailAt(index_field, "body reference " + std::to_string(index) + " is not available here"), nullptr;
      return bodies[index - 1].body;
    }
    if (table == kNone || table > kLoopTable)
      return r.FailAt(body_field - 1, "element table " + std::to_string(table) + " is undefined"), nullptr;
    const BodyTables* t = nullptr;
    if (current != nullptr) t = body_serial == current->serial ? current : nullptr;
    else if (body_serial >= 1 && body_serial <= bodies.size()) t = &bodies[body_serial - 1];
    if (t == nullptr)
      return r.FailAt(body_field, "element reference into body " + std::to_string(body_serial) + " is not available here"), nullptr;
    auto pick = [&](const auto& list) -> dv_Element* {
      if (index == 0 || index > list.size()) {
        r.FailAt(index_field, "element reference " + std::to_string(index) + " is outside 1.." + std::to_string(list.size()));
        return nullptr;
      }
      return list[index - 1];
    };
    switch (table) {
      case kVertexTable: return pick(t->vertices);
      case kEdgeTable: return pick(t->edges);
      case kFaceTable: return pick(t->faces);
      case kVolumeTable: return pick(t->volumes);
      case kCurveTable: return pick(t->curves);
      case kSurfaceTable: return pick(t->surfaces);
      case kTSurTable: return pick(t->tsurs);
      case kAxisTable: return pick(t->axes);
      case kShellTable: return pick(t->shells);
      case kLoopTable: return pick(t->loops);
      default: r.Fail("element table " + std::to_string(table) + " is undefined"); return nullptr;
    }
  }

  static std::vector<Note*>* NoteList(dv_Element* e) {
    switch (e->type) {
      case Type::Face: return &static_cast<Face*>(e)->notes;
      case Type::Edge: return &static_cast<Edge*>(e)->notes;
      case Type::Vertex: return &static_cast<Vertex*>(e)->notes;
      case Type::Body:
      case Type::Assembly:
      case Type::Volume: return &static_cast<Attributed*>(e)->notes;
      default: return nullptr;
    }
  }

  Note* GetNote(Reader& r, const BodyTables* current) {
    Note* n = m.Make<Note>();
    n->id = r.i32();
    n->owner = current != nullptr ? static_cast<dv_Element*>(current->body) : &m;
    n->body = current != nullptr ? current->body : nullptr;
    std::uint32_t count = r.count(9, "note element");
    for (std::uint32_t i = 0; i < count && !r.failed(); ++i) {
      const std::size_t start = r.offset();
      dv_Element* e = TypedRef(r, current);
      if (e == nullptr) break;
      std::vector<Note*>* list = NoteList(e);
      if (list == nullptr) return r.FailAt(start, "a note cannot be attached to that kind of element"), n;
      n->elements.push_back(e);
      list->push_back(n);
    }
    std::uint32_t properties = r.count(8, "note property");
    for (std::uint32_t i = 0; i < properties && !r.failed(); ++i) {
      std::string key = r.str("note key");
      std::string value = r.str("note value");
      n->properties.emplace_back(std::move(key), std::move(value));
    }
    return n;
  }

  void Head(Reader& r, HeaderValues& h) {
    for (int& v : h.writer_version) v = r.i32();
    h.originating_id = r.i32();
    m.org_cad_id = h.originating_id;
    m.dst_cad_id = r.i32();
    h.execution_type = r.i32();
    m.execution_type = h.execution_type;
    h.product_id = r.i64();
    for (int& v : m.org_file_ver) v = r.i32();
    for (int& v : m.product_ver) v = r.i32();
    m.unit_mm = r.finite("model unit");
    if (!r.failed() && m.unit_mm <= 0) r.Fail("the model unit must be positive");
    m.org_unit_mm = r.finite("originating unit");
    if (!r.failed() && m.org_unit_mm <= 0) r.Fail("the originating unit must be positive");
    for (double& t : m.tolerances) {
      t = r.finite("tolerance");
      if (!r.failed() && t < 0) r.Fail("tolerances must not be negative");
    }
    m.tol_coinc_org_mm = r.finite("coincidence tolerance");
    h.extension = r.str("file extension");
    h.body_extension = r.str("body file extension");
    Get(r, m.native);
  }

  void Body_(Reader& r) {
    BodyTables t;
    Body* b = m.Make<Body>();
    t.body = b;
    t.serial = static_cast<std::uint32_t>(bodies.size() + 1);
    b->geometry_in_mm = true;  // GAV lengths are millimetres
    b->number = r.i32();
    b->flag1 = r.i32();
    b->flag2 = r.i32();
    b->name = r.str("body name");
    b->body_type = r.in_range(-1, 1, "body type");
    b->org_unit_mm = r.finite("body unit");
    if (!r.failed() && b->org_unit_mm <= 0) r.Fail("body unit must be positive");
    bool has_tol = r.u8() != 0;
    double tol = r.finite("body tolerance");
    if (has_tol) b->tol_len_mm = tol;
    b->org_cad_id = r.i32();
    b->max_volume_index = r.i32();
    b->max_shell_index = r.i32();
    Get(r, b->native);
    Get(r, b->part);
    Get(r, b->mass);
    GetUserAttributes(r, b->user_attributes, b);

    std::uint32_t n = r.count(4 + 24 + 2 * kDisplaySize, "vertex");
    for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
      double xyz[3];
      int id = r.i32();
      for (double& c : xyz) c = r.finite("vertex coordinate");
      Vertex* v = MakeVertex(b, id, xyz);
      Get(r, v->display);
      Get(r, v->point->display);
      t.vertices.push_back(v);
    }
    n = r.count(kDisplaySize + 4 + kCurveSize, "curve");
    for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
      Curve* c = MakeCurve(b, nullptr);
      Get(r, c->display);
      c->degenerate = r.in_range(0, 1, "degenerate flag");
      c->shape = GetCurve(r, false);
      t.curves.push_back(c);
    }
    n = r.count(16 + kDisplaySize + 4, "edge");
    for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
      Edge* e = m.Make<Edge>();
      e->body = b;
      e->id = r.i32();
      e->curve = Pick(r, t.curves, false, "edge curve");
      e->start = Pick(r, t.vertices, true, "edge start vertex");
      e->end = Pick(r, t.vertices, true, "edge end vertex");
      Get(r, e->display);
      e->reference_status = r.in_range(0, 2, "edge reference status");
      if (e->start) ++e->start->edge_refs;
      if (e->end) ++e->end->edge_refs;
      b->edges.push_back(e);
      if (e->id >= 0) b->edge_ids.emplace(e->id, e);
      NoteEdgeId(e->id);
      t.edges.push_back(e);
    }
    n = r.count(kDisplaySize + kSurfaceSize, "surface");
    for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
      Surface* s = MakeSurface(b, nullptr);
      Get(r, s->display);
      s->shape = GetSurface(r);
      t.surfaces.push_back(s);
    }
    n = r.count(12, "trimmed surface");
    for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
      TSur* ts = m.Make<TSur>();
      ts->body = b;
      ts->id = r.i32();
      ts->surface = Pick(r, t.surfaces, false, "trimmed-surface surface");
      ts->reference_status = r.in_range(0, 2, "trimmed-surface reference status");
      if (ts->surface) ts->surface->latest_tsur = ts;
      b->tsurs.push_back(ts);
      t.tsurs.push_back(ts);
    }
    n = r.count(4 + kDisplaySize + 4 + 49 + 4, "volume");
    std::unordered_set<int> volume_indices;
    for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
      Volume* v = m.Make<Volume>();
      v->body = b;
      const std::size_t index_field = r.offset();
      v->index = r.i32();
      Get(r, v->display);
      v->name = r.str("volume name");
      Get(r, v->mass);
      GetUserAttributes(r, v->user_attributes, b);
      if (!r.failed() && !volume_indices.insert(v->index).second)
        r.FailAt(index_field, "two volumes share index " + std::to_string(v->index));
      b->volumes.push_back(v);
      t.volumes.push_back(v);
    }
    n = r.count(12, "shell");
    for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
      Shell* s = m.Make<Shell>();
      s->body = b;
      s->id = r.i32();
      s->kind = r.in_range(-1, 1, "shell kind");
      s->volume = Pick(r, t.volumes, false, "shell volume");
      if (s->volume) s->volume->shells.push_back(s);
      if (s->id >= 0) b->shell_ids.emplace(s->id, s);
      t.shells.push_back(s);
    }
    n = r.count(12 + kDisplaySize + 4, "face");
    for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
      Face* f = m.Make<Face>();
      f->body = b;
      f->id = r.i32();
      f->tsur = Pick(r, t.tsurs, false, "face trimmed surface");
      f->direction = r.i32() < 0 ? -1 : 1;
      Get(r, f->display);
      if (f->tsur) ++f->tsur->face_refs;
      b->faces.push_back(f);
      if (f->id >= 0) b->face_ids.emplace(f->id, f);
      t.faces.push_back(f);
      std::uint32_t loops = r.count(12, "loop");
      for (std::uint32_t li = 0; li < loops && !r.failed(); ++li) {
        Loop* l = m.Make<Loop>();
        l->body = b;
        l->face = f;
        l->id = r.i32();
        l->loop_type = r.in_range(-1, 1, "loop type");
        f->loops.push_back(l);
        t.loops.push_back(l);
        std::uint32_t uses = r.count(16 + kCurveSize, "edge use");
        for (std::uint32_t ui = 0; ui < uses && !r.failed(); ++ui) {
          EdgeUse* u = m.Make<EdgeUse>();
          u->body = b;
          u->loop = l;
          u->tsur = Pick(r, t.tsurs, false, "edge-use trimmed surface");
          u->edge = Pick(r, t.edges, false, "edge-use edge");
          u->sense = r.i32() < 0 ? -1 : 1;
          u->uv_kind = r.i32();
          if (!r.failed() && u->uv_kind != 0 && u->uv_kind != 4) r.Fail("uv kind " + std::to_string(u->uv_kind) + " is undefined");
          u->uv = GetCurve(r, true);
          if (u->edge) ++u->edge->use_refs;
          l->uses.push_back(u);
        }
      }
    }
    n = r.count(12, "face use");
    for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
      FaceUse* u = m.Make<FaceUse>();
      u->body = b;
      u->face = Pick(r, t.faces, false, "face-use face");
      u->shell = Pick(r, t.shells, false, "face-use shell");
      u->direction = r.i32() < 0 ? -1 : 1;
      if (u->face) u->face->uses.push_back(u);
      t.face_uses.push_back(u);
    }
    std::vector<bool> placed(t.face_uses.size(), false);
    const std::size_t shell_order = r.offset();
    for (Shell* s : t.shells) {
      std::uint32_t uses = r.count(4, "shell face use");
      for (std::uint32_t i = 0; i < uses && !r.failed(); ++i) {
        std::uint32_t k = r.ref(t.face_uses.size(), false, "shell face use");
        if (r.failed()) break;
        FaceUse* u = t.face_uses[k - 1];
        if (u->shell != s || placed[k - 1]) {
          r.Fail("face use " + std::to_string(k) + " listed in the wrong shell or twice");
          break;
        }
        placed[k - 1] = true;
        s->uses.push_back(u);
      }
    }
    for (std::size_t k = 0; k < placed.size() && !r.failed(); ++k)
      if (!placed[k]) r.FailAt(shell_order, "face use " + std::to_string(k + 1) + " is in no shell's list");
    n = r.count(4 + kDisplaySize + 4 + 96, "axis");
    for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
      Axis* a = m.Make<Axis>();
      a->body = b;
      a->id = r.i32();
      Get(r, a->display);
      a->name = r.str("axis name");
      for (double& c : a->origin) c = r.finite("axis origin");
      for (auto& axis : a->axes)
        for (double& c : axis) c = r.finite("axis vector");
      b->axes.push_back(a);
      t.axes.push_back(a);
    }
    n = r.count(12, "note");
    for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
      Note* note = GetNote(r, &t);
      // A note naming its own body is in the body's list already.
      if (std::find(b->notes.begin(), b->notes.end(), note) == b->notes.end()) b->notes.push_back(note);
    }
    n = r.count(16, "feature group");
    for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
      FeatureGroup* g = m.Make<FeatureGroup>();
      g->body = b;
      g->id = r.i32();
      g->flag = r.i32();
      g->name = r.str("group name");
      std::uint32_t count = r.count(9, "group element");
      for (std::uint32_t k = 0; k < count && !r.failed(); ++k)
        if (dv_Element* e = TypedRef(r, &t)) g->elements.push_back(e);
      b->groups.push_back(g);
    }
    b->ring_position = m.bodies.size();
    m.bodies.push_back(b);
    m.current_body = b;
    bodies.push_back(std::move(t));
  }

  void Assemblies(Reader& r) {
    std::uint32_t n = r.count(24 + 8 + 1, "assembly");
    for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
      Assembly* a = m.Make<Assembly>();
      a->geometry_in_mm = true;
      a->number = r.i32();
      a->flag1 = r.i32();
      a->flag2 = r.i32();
      a->name = r.str("assembly name");
      a->org_unit_mm = r.finite("assembly unit");
      if (!r.failed() && a->org_unit_mm <= 0) r.Fail("assembly unit must be positive");
      a->top = r.u8() != 0;
      Get(r, a->native);
      Get(r, a->part);
      Get(r, a->mass);
      GetUserAttributes(r, a->user_attributes, nullptr);
      m.assemblies.push_back(a);
      assemblies.push_back(a);
    }
    const std::size_t instances = r.offset();
    n = r.count(4 + 1 + 4 + 4 + 4 + 96 + 4, "instance");
    for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
      Instance* inst = m.Make<Instance>();
      inst->parent = Pick(r, assemblies, true, "instance parent");
      std::uint8_t kind = r.u8();
      if (kind == kBodyTable) {
        std::uint32_t k = r.ref(bodies.size(), false, "instance body");
        if (!r.failed()) {
          inst->content = bodies[k - 1].body;
          bodies[k - 1].body->instances.push_back(inst);
        }
      } else if (kind == kAssemblyTable) {
        Assembly* a = Pick(r, assemblies, false, "instance assembly");
        if (a != nullptr) {
          inst->content = a;
          a->referenced_by.push_back(inst);
        }
      } else {
        r.Fail("instance content kind " + std::to_string(kind) + " is undefined");
      }
      inst->number = r.i32();
      inst->name = r.str("instance name");
      for (double& v : inst->placement) v = r.finite("placement");
      inst->visible = r.in_range(0, 1, "instance visibility");
      if (inst->parent) inst->parent->instances.push_back(inst);
    }
    if (!r.failed()) CheckAcyclic(r, instances);
  }

  // An assembly must not contain itself: one depth-first pass over the tree, without recursion.
  void CheckAcyclic(Reader& r, std::size_t instances) {
    for (std::size_t i = 0; i < assemblies.size(); ++i) assemblies[i]->serial = static_cast<std::uint32_t>(i);
    std::vector<std::uint8_t> state(assemblies.size(), 0);  // 0 new, 1 on the path, 2 done
    std::vector<std::pair<Assembly*, std::size_t>> stack;
    for (Assembly* root : assemblies) {
      if (state[root->serial] != 0) continue;
      stack.emplace_back(root, 0);
      state[root->serial] = 1;
      while (!stack.empty()) {
        auto& [a, next] = stack.back();
        if (next == a->instances.size()) {
          state[a->serial] = 2;
          stack.pop_back();
          continue;
        }
        auto* child = As<Assembly>(a->instances[next++]->content);
        if (child == nullptr) continue;
        if (state[child->serial] == 1) return r.FailAt(instances, "assembly \"" + child->name + "\" contains itself");
        if (state[child->serial] == 0) {
          state[child->serial] = 1;
          stack.emplace_back(child, 0);
        }
      }
    }
  }
};

}  // namespace

Body* CopyBody(Model& m, Body& source) {
  source.serial = 1;
  const std::string payload = EncodeBody(source);
  Body* current = m.current_body;
  Decoder d{m, dv_GavFormatRevision, {}, {}};
  Reader r(reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), 0);
  d.Body_(r);
  m.current_body = current;
  if (r.failed()) return nullptr;
  d.bodies[0].body->geometry_in_mm = source.geometry_in_mm;
  return d.bodies[0].body;
}

bool DecodeModel(const unsigned char* data, std::size_t size, Model& m, HeaderValues& h, std::string& error) {
  auto fail = [&](std::size_t offset, const std::string& what) {
    error = "at byte " + std::to_string(offset) + ": " + what;
    return false;
  };
  if (size < kFileHeaderSize) return fail(0, "the file is too short to be a GAV file");
  if (std::memcmp(data, kMagic, 8) != 0) return fail(0, "not a GAV file (wrong signature)");
  const int version = data[8] | data[9] << 8;
  const int revision = data[10] | data[11] << 8;
  std::uint32_t header_crc;
  std::memcpy(&header_crc, data + 12, 4);
  // Fuzzing builds skip the checksums so that mutations reach the decoder behind them.
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  if (header_crc != static_cast<std::uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), data, 12)))
    return fail(12, "file header checksum mismatch");
#endif
  if (version != dv_GavFormatVersion)
    return fail(8, "GAV format version " + std::to_string(version) + "." + std::to_string(revision) +
                       " is not supported (this reader knows version " + std::to_string(dv_GavFormatVersion) + ")");

  Decoder d{m, 0, {}, {}};
  d.revision = revision;
  enum Stage { kStart, kHead, kBodies, kAssemblies, kNotes, kSecondLayer, kEnd } stage = kStart;
  std::size_t pos = kFileHeaderSize;
  while (pos < size) {
    if (stage == kEnd) return fail(pos, "data after the END chunk");
    if (size - pos < kChunkHeaderSize + kChunkTrailerSize) return fail(pos, "truncated chunk header");
    std::uint32_t tag, flags;
    std::uint64_t length;
    std::memcpy(&tag, data + pos, 4);
    std::memcpy(&flags, data + pos + 4, 4);
    std::memcpy(&length, data + pos + 8, 8);
    const std::string name = TagName(tag);
    if (length > size - pos - kChunkHeaderSize - kChunkTrailerSize)
      return fail(pos + 8, "chunk " + name + " claims " + std::to_string(length) + " bytes, more than the file holds");
    const unsigned char* payload = data + pos + kChunkHeaderSize;
    std::uint32_t stored_crc;
    std::memcpy(&stored_crc, payload + length, 4);
    uLong crc = crc32_z(crc32(0L, Z_NULL, 0), data + pos, kChunkHeaderSize);
    crc = crc32_z(crc, payload, length);
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    if (stored_crc != static_cast<std::uint32_t>(crc))
      return fail(pos + kChunkHeaderSize + length, "chunk " + name + " checksum mismatch");
#else
    (void)stored_crc, (void)crc;
#endif

    if ((flags & ~kFlagCritical) != 0)
      return fail(pos + 4, "chunk " + name + " has undefined flag bits set (" + std::to_string(flags) + ")");
    Reader r(payload, length, pos + kChunkHeaderSize);
    auto order = [&](bool ok) { if (!ok) r.FailAt(pos, "chunk " + name + " is out of order"); };
    if (tag == kTagHead) {
      order(stage == kStart);
      d.Head(r, h);
      stage = kHead;
    } else if (stage == kStart) {
      return fail(pos, "the first chunk is " + name + ", not HEAD");
    } else if (tag == kTagBody) {
      order(stage == kHead || stage == kBodies);
      d.Body_(r);
      stage = kBodies;
    } else if (tag == kTagAssemblies) {
      order(stage == kHead || stage == kBodies);
      d.Assemblies(r);
      stage = kAssemblies;
    } else if (tag == kTagModelNotes) {
      order(stage != kNotes && stage != kSecondLayer);
      std::uint32_t n = r.count(12, "model note");
      for (std::uint32_t i = 0; i < n && !r.failed(); ++i) m.notes.push_back(d.GetNote(r, nullptr));
      stage = kNotes;
    } else if (tag == kTagSecondLayer) {
      order(stage != kSecondLayer);
      std::vector<Body*> bodies;
      for (const BodyTables& t : d.bodies) bodies.push_back(t.body);
      DecodeSecondLayer(r, bodies, [&d](Reader& rr) { return d.TypedRef(rr, nullptr); });
      stage = kSecondLayer;
    } else if (tag == kTagEnd) {
      std::uint32_t bodies = r.u32(), assemblies = r.u32();
      if (!r.failed() && (bodies != d.bodies.size() || assemblies != d.assemblies.size()))
        r.FailAt(pos + kChunkHeaderSize, "END counts " + std::to_string(bodies) + " bodies and " + std::to_string(assemblies) +
               " assemblies, the file holds " + std::to_string(d.bodies.size()) + " and " +
               std::to_string(d.assemblies.size()));
      stage = kEnd;
    } else if (flags & kFlagCritical) {
      return fail(pos, "chunk " + name + " is required but unknown to this reader (written by a newer kernel)");
    } else {
      pos += kChunkHeaderSize + length + kChunkTrailerSize;  // optional chunk of a later revision
      continue;
    }
    // Later revisions may append fields to a chunk; this revision must consume it exactly.
    if (!r.failed() && !r.at_end() && revision <= dv_GavFormatRevision)
      r.FailAt(r.offset(), std::to_string(r.remaining()) + " unexplained bytes at the end of chunk " + name);
    if (r.failed()) {
      error = "chunk " + name + " " + r.error();
      return false;
    }
    pos += kChunkHeaderSize + length + kChunkTrailerSize;
  }
  if (stage != kEnd) return fail(size, "the file ends without an END chunk (truncated)");
  return true;
}

}  // namespace dravon::gav
