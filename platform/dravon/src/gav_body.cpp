// The BODY chunk, table by table: each Put/Get pair below is one item of the document's BODY list,
// so a change to one table's encoding touches one pair.
#include "gav_body.hpp"

#include <algorithm>
#include <unordered_set>

#include "gav_io.hpp"
#include "geometry.hpp"

namespace dravon::gav {

namespace {

// Smallest encodings, used to bound counts before anything is allocated.
constexpr std::size_t kDisplaySize = 4 + 1 + 4 + 4 * 4 + 1 + 24;
// An absent curve is encoded as a presence byte alone, so one byte is the smallest curve.
constexpr std::size_t kCurveSize = 1;
// Seven i32 header fields (28 bytes) plus the analytic-description flag byte give 29.
constexpr std::size_t kSurfaceSize = 29;
// One flag byte plus six doubles (volume, area, density and three centroid values) give 49.
constexpr std::size_t kMassSize = 49;
constexpr std::size_t kTypedRefSize = 9;

template <class T>
void Number(const std::vector<T*>& list) {
  // Serials become 1-based positions in the order the table is written, which is what
  // Reader::ref-based lookups (table[i - 1]) index on read.
  std::uint32_t n = 0;
  for (T* e : list) e->serial = ++n;
}

template <class T>
T* Pick(Reader& r, const std::vector<T*>& table, bool allow_none, const char* what) {
  // ref returns 0 both for an allowed "none" and after any failure, so Pick never indexes the
  // table once the reader has failed.
  std::uint32_t i = r.ref(table.size(), allow_none, what);
  return (i == 0 || r.failed()) ? nullptr : table[i - 1];
}

// The live rows of a body, numbered for references, in the order they are written.
struct BodyRows {
  std::vector<Vertex*> vertices;
  std::vector<Curve*> curves;
  std::vector<Edge*> edges;
  std::vector<Surface*> surfaces;
  std::vector<TSur*> tsurs;
  std::vector<Volume*> volumes;
  std::vector<Shell*> shells;
  std::vector<Face*> faces;
  std::vector<FaceUse*> face_uses;
  std::vector<Axis*> axes;

  explicit BodyRows(const Body& b)
      : vertices(Live(b.vertices)),
        curves(Live(b.curves)),
        edges(Live(b.edges)),
        surfaces(Live(b.surfaces)),
        tsurs(Live(b.tsurs)),
        volumes(Live(b.volumes)),
        faces(Live(b.faces)),
        axes(Live(b.axes)) {
    // Shells come only from live volumes' lists, so a shell of a dead volume gets no serial and is
    // never written.
    for (Volume* v : volumes)
      for (Shell* s : v->shells)
        if (s->alive) shells.push_back(s);
    // Every table is numbered before any is written, because rows refer to rows of other tables.
    Number(vertices), Number(curves), Number(edges), Number(surfaces), Number(tsurs), Number(volumes), Number(shells),
        Number(faces), Number(axes);
    // Face uses in face order (after the shells are numbered: a use of an unwritten shell is left out).
    for (Face* f : faces)
      for (FaceUse* u : f->uses)
        if (u->alive && u->shell->alive && u->shell->serial != 0) face_uses.push_back(u);
    // Face uses are numbered last, so their serials follow face order.
    Number(face_uses);
  }
};

// 1. Attributes of the body.
void PutAttributes(Writer& w, const Body& b) {
  // The field order must match GetAttributes exactly; a change here needs the same change there.
  w.i32(b.number);
  w.i32(b.flag1);
  w.i32(b.flag2);
  w.str(b.name);
  w.i32(b.body_type);
  w.f64(b.org_unit_mm);
  w.u8(b.tol_len_mm ? 1 : 0);
  // The tolerance value is always written (0 when absent) after its flag, so the record has a
  // fixed shape; the reader reads it regardless of the flag.
  w.f64(b.tol_len_mm.value_or(0.0));
  w.i32(b.org_cad_id);
  w.i32(b.max_volume_index);
  w.i32(b.max_shell_index);
  Put(w, b.native);
  Put(w, b.part);
  Put(w, b.mass);
  PutUserAttributes(w, b.user_attributes);
}

void GetAttributes(Reader& r, Model& m, Body* b) {
  b->number = r.i32();
  b->flag1 = r.i32();
  b->flag2 = r.i32();
  b->name = r.str("body name");
  b->body_type = r.in_range(-1, 1, "body type");
  b->org_unit_mm = r.finite("body unit");
  // Checked only when reading has not failed, so the first error stays the reported one.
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
  GetUserAttributes(r, m, b->user_attributes, b);
}

// 2. Vertices.
void PutVertices(Writer& w, const BodyRows& rows) {
  w.u32(static_cast<std::uint32_t>(rows.vertices.size()));
  for (Vertex* v : rows.vertices) {
    w.i32(v->id);
    w.f64s(v->xyz, 3);
    Put(w, v->display);
    // The reader always reads a second display into the vertex's point, so a default slot is
    // written when the vertex has no point.
    Put(w, v->point != nullptr ? v->point->display : DisplayRef());
    // A row boundary: here the writer may hand its buffer to the sink (Writer::Spill updates the
    // CRC and clears the buffer).
    w.MaybeSpill();
  }
}

void GetVertices(Reader& r, BodyTables& t) {
  // Each vertex needs at least an id, three doubles and two displays, so a count larger than the
  // remaining bytes allow fails before any vertex is made.
  std::uint32_t n = r.count(4 + 24 + 2 * kDisplaySize, "vertex");
  // The loop also stops at the first failure, so a bad row ends the table.
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    double xyz[3];
    int id = r.i32();
    for (double& c : xyz) c = r.finite("vertex coordinate");
    Vertex* v = MakeVertex(t.body, id, xyz);
    Get(r, v->display);
    Get(r, v->point->display);
    t.vertices.push_back(v);
  }
}

// 3. Curves.
void PutCurves(Writer& w, const BodyRows& rows) {
  w.u32(static_cast<std::uint32_t>(rows.curves.size()));
  for (Curve* c : rows.curves) {
    Put(w, c->display);
    w.i32(c->degenerate);
    PutCurve(w, c->shape);
    w.MaybeSpill();
  }
}

void GetCurves(Reader& r, BodyTables& t) {
  std::uint32_t n = r.count(kDisplaySize + 4 + kCurveSize, "curve");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    Curve* c = MakeCurve(t.body, nullptr);
    Get(r, c->display);
    c->degenerate = r.in_range(0, 1, "degenerate flag");
    // A curve row must carry its curve; an absent one fails.
    c->shape = GetCurve(r, false);
    t.curves.push_back(c);
  }
}

// 4. Edges.
void PutEdges(Writer& w, const BodyRows& rows) {
  w.u32(static_cast<std::uint32_t>(rows.edges.size()));
  for (Edge* e : rows.edges) {
    w.i32(e->id);
    w.ref(e->curve);
    w.ref(e->start);
    w.ref(e->end);
    Put(w, e->display);
    w.i32(e->reference_status);
    w.MaybeSpill();
  }
}

void GetEdges(Reader& r, Model& m, BodyTables& t) {
  // 16 bytes are the id and three references; a display and the status follow.
  std::uint32_t n = r.count(16 + kDisplaySize + 4, "edge");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    Edge* e = m.Make<Edge>();
    e->body = t.body;
    e->id = r.i32();
    // The curve is required, while either end vertex may be 0 (none).
    e->curve = Pick(r, t.curves, false, "edge curve");
    e->start = Pick(r, t.vertices, true, "edge start vertex");
    e->end = Pick(r, t.vertices, true, "edge end vertex");
    Get(r, e->display);
    e->reference_status = r.in_range(0, 2, "edge reference status");
    // Counts how many edges end at each vertex.
    if (e->start) ++e->start->edge_refs;
    if (e->end) ++e->end->edge_refs;
    t.body->edges.push_back(e);
    // Negative ids are kept but not indexed by id.
    if (e->id >= 0) t.body->edge_ids.emplace(e->id, e);
    NoteEdgeId(e->id);
    t.edges.push_back(e);
  }
}

// 5. Surfaces.
void PutSurfaces(Writer& w, const BodyRows& rows) {
  w.u32(static_cast<std::uint32_t>(rows.surfaces.size()));
  for (Surface* s : rows.surfaces) {
    Put(w, s->display);
    PutSurface(w, s->shape);
    w.MaybeSpill();
  }
}

void GetSurfaces(Reader& r, BodyTables& t) {
  std::uint32_t n = r.count(kDisplaySize + kSurfaceSize, "surface");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    Surface* s = MakeSurface(t.body, nullptr);
    Get(r, s->display);
    s->shape = GetSurface(r);
    t.surfaces.push_back(s);
  }
}

// 6. Trimmed surfaces.
void PutTrimmedSurfaces(Writer& w, const BodyRows& rows) {
  w.u32(static_cast<std::uint32_t>(rows.tsurs.size()));
  for (TSur* t : rows.tsurs) {
    w.i32(t->id);
    w.ref(t->surface);
    w.i32(t->reference_status);
    w.MaybeSpill();
  }
}

void GetTrimmedSurfaces(Reader& r, Model& m, BodyTables& t) {
  // 12 bytes: id, surface reference and status.
  std::uint32_t n = r.count(12, "trimmed surface");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    TSur* ts = m.Make<TSur>();
    ts->body = t.body;
    ts->id = r.i32();
    ts->surface = Pick(r, t.surfaces, false, "trimmed-surface surface");
    ts->reference_status = r.in_range(0, 2, "trimmed-surface reference status");
    if (ts->surface) {
      // latest_tsur ends up pointing at the last trimmed surface read for that surface.
      ts->surface->latest_tsur = ts;
      ts->surface->tsurs.push_back(ts);
    }
    t.body->tsurs.push_back(ts);
    t.tsurs.push_back(ts);
  }
}

// 7. Volumes.
void PutVolumes(Writer& w, const BodyRows& rows) {
  w.u32(static_cast<std::uint32_t>(rows.volumes.size()));
  for (Volume* v : rows.volumes) {
    w.i32(v->index);
    Put(w, v->display);
    w.str(v->name);
    Put(w, v->mass);
    PutUserAttributes(w, v->user_attributes);
    w.MaybeSpill();
  }
}

void GetVolumes(Reader& r, Model& m, BodyTables& t) {
  // The minimum volume record is its index, a display, an empty name's length, a mass record and
  // an empty attribute count.
  std::uint32_t n = r.count(4 + kDisplaySize + 4 + kMassSize + 4, "volume");
  std::unordered_set<int> indices;
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    Volume* v = m.Make<Volume>();
    v->body = t.body;
    // The offset of the index field is kept so that a duplicate is reported at that field rather
    // than at the end of the row.
    const std::size_t index_field = r.offset();
    v->index = r.i32();
    Get(r, v->display);
    v->name = r.str("volume name");
    Get(r, v->mass);
    GetUserAttributes(r, m, v->user_attributes, t.body);
    // Two volumes with the same index fail the read.
    if (!r.failed() && !indices.insert(v->index).second)
      r.FailAt(index_field, "two volumes share index " + std::to_string(v->index));
    t.body->volumes.push_back(v);
    t.volumes.push_back(v);
  }
}

// 8. Shells.
void PutShells(Writer& w, const BodyRows& rows) {
  w.u32(static_cast<std::uint32_t>(rows.shells.size()));
  for (Shell* s : rows.shells) {
    w.i32(s->id);
    w.i32(s->kind);
    w.ref(s->volume);
    w.MaybeSpill();
  }
}

void GetShells(Reader& r, Model& m, BodyTables& t) {
  std::uint32_t n = r.count(12, "shell");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    Shell* s = m.Make<Shell>();
    s->body = t.body;
    s->id = r.i32();
    s->kind = r.in_range(-1, 1, "shell kind");
    s->volume = Pick(r, t.volumes, false, "shell volume");
    // A volume's shell list is built in file order.
    if (s->volume) s->volume->shells.push_back(s);
    if (s->id >= 0) t.body->shell_ids.emplace(s->id, s);
    t.shells.push_back(s);
  }
}

// 9. Faces with their loops, and each loop with its edge uses.
void PutEdgeUse(Writer& w, const EdgeUse& u) {
  w.ref(u.tsur);
  w.ref(u.edge);
  w.i32(u.sense);
  w.i32(u.uv_kind);
  PutCurve(w, u.uv);
}

void GetEdgeUse(Reader& r, Model& m, BodyTables& t, Loop* l) {
  EdgeUse* u = m.Make<EdgeUse>();
  u->body = t.body;
  u->loop = l;
  u->tsur = Pick(r, t.tsurs, false, "edge-use trimmed surface");
  u->edge = Pick(r, t.edges, false, "edge-use edge");
  // Any negative sense becomes -1 and anything else, 0 included, becomes 1.
  u->sense = r.i32() < 0 ? -1 : 1;
  u->uv_kind = r.i32();
  // Only uv kinds 0 and 4 are accepted.
  if (!r.failed() && u->uv_kind != 0 && u->uv_kind != 4)
    r.Fail("uv kind " + std::to_string(u->uv_kind) + " is undefined");
  // Read and checked always; made only when asked for.
  u->uv = GetCurve(r, true, t.uv_curves);
  if (u->edge) ++u->edge->use_refs;
  l->uses.push_back(u);
}

void PutLoop(Writer& w, Loop& l, std::uint32_t& serial) {
  // The loop's serial is set as it is written, continuing the counter handed in by PutFaces.
  l.serial = ++serial;
  w.i32(l.id);
  w.i32(l.loop_type);
  // Only live edge uses are counted and written.
  const auto uses = Live(l.uses);
  w.u32(static_cast<std::uint32_t>(uses.size()));
  for (EdgeUse* u : uses) PutEdgeUse(w, *u);
}

void GetLoop(Reader& r, Model& m, BodyTables& t, Face* f) {
  Loop* l = m.Make<Loop>();
  l->body = t.body;
  l->face = f;
  l->id = r.i32();
  l->loop_type = r.in_range(-1, 1, "loop type");
  f->loops.push_back(l);
  t.loops.push_back(l);
  // An edge use is at least two references, a sense, a uv kind and an absent-curve byte.
  std::uint32_t uses = r.count(16 + kCurveSize, "edge use");
  for (std::uint32_t i = 0; i < uses && !r.failed(); ++i) GetEdgeUse(r, m, t, l);
}

void PutFaces(Writer& w, const BodyRows& rows) {
  std::uint32_t loop_serial = 0;  // loops are numbered across the whole table
  w.u32(static_cast<std::uint32_t>(rows.faces.size()));
  for (Face* f : rows.faces) {
    w.i32(f->id);
    w.ref(f->tsur);
    w.i32(f->direction);
    Put(w, f->display);
    const auto loops = Live(f->loops);
    w.u32(static_cast<std::uint32_t>(loops.size()));
    for (Loop* l : loops) PutLoop(w, *l, loop_serial);
    w.MaybeSpill();
  }
}

void GetFaces(Reader& r, Model& m, BodyTables& t) {
  // Minimum face record: id, trimmed-surface reference, direction, a display and a loop count.
  std::uint32_t n = r.count(12 + kDisplaySize + 4, "face");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    Face* f = m.Make<Face>();
    f->body = t.body;
    f->id = r.i32();
    f->tsur = Pick(r, t.tsurs, false, "face trimmed surface");
    f->direction = r.i32() < 0 ? -1 : 1;
    Get(r, f->display);
    if (f->tsur) ++f->tsur->face_refs;
    t.body->faces.push_back(f);
    if (f->id >= 0) t.body->face_ids.emplace(f->id, f);
    t.faces.push_back(f);
    // A face's loops are nested in its record, read right after the face's own fields.
    std::uint32_t loops = r.count(12, "loop");
    for (std::uint32_t k = 0; k < loops && !r.failed(); ++k) GetLoop(r, m, t, f);
  }
}

// 10. Face uses.
void PutFaceUses(Writer& w, const BodyRows& rows) {
  w.u32(static_cast<std::uint32_t>(rows.face_uses.size()));
  for (FaceUse* u : rows.face_uses) {
    w.ref(u->face);
    w.ref(u->shell);
    w.i32(u->direction);
    w.MaybeSpill();
  }
}

void GetFaceUses(Reader& r, Model& m, BodyTables& t) {
  std::uint32_t n = r.count(12, "face use");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    FaceUse* u = m.Make<FaceUse>();
    u->body = t.body;
    u->face = Pick(r, t.faces, false, "face-use face");
    u->shell = Pick(r, t.shells, false, "face-use shell");
    u->direction = r.i32() < 0 ? -1 : 1;
    if (u->face) u->face->uses.push_back(u);
    t.face_uses.push_back(u);
  }
}

// 11. Shell order.
void PutShellOrder(Writer& w, const BodyRows& rows) {
  // No shell count is written: there is one list per shell, in shells-table order, so the reader
  // walks the shells it has already read.
  for (Shell* s : rows.shells) {
    std::vector<FaceUse*> uses;
    for (FaceUse* u : s->uses)
      if (u->alive && u->serial != 0) uses.push_back(u);
    w.u32(static_cast<std::uint32_t>(uses.size()));
    for (FaceUse* u : uses) w.ref(u);
    w.MaybeSpill();
  }
}

void GetShellOrder(Reader& r, BodyTables& t) {
  // Every face use read must appear exactly once, and only in its own shell's list.
  std::vector<bool> placed(t.face_uses.size(), false);
  const std::size_t start = r.offset();
  for (Shell* s : t.shells) {
    std::uint32_t uses = r.count(4, "shell face use");
    for (std::uint32_t i = 0; i < uses && !r.failed(); ++i) {
      std::uint32_t k = r.ref(t.face_uses.size(), false, "shell face use");
      // On a bad reference the shell's loop stops; the outer loop still runs, but count returns 0
      // once failed.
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
  // Any face use left out of every list fails, reported at the start of this table.
  for (std::size_t k = 0; k < placed.size() && !r.failed(); ++k)
    if (!placed[k]) r.FailAt(start, "face use " + std::to_string(k + 1) + " is in no shell's list");
}

// 12. Axes.
void PutAxes(Writer& w, const BodyRows& rows) {
  w.u32(static_cast<std::uint32_t>(rows.axes.size()));
  for (Axis* a : rows.axes) {
    w.i32(a->id);
    Put(w, a->display);
    w.str(a->name);
    w.f64s(a->origin, 3);
    for (auto& axis : a->axes) w.f64s(axis, 3);
    w.MaybeSpill();
  }
}

void GetAxes(Reader& r, Model& m, BodyTables& t) {
  // 96 bytes are twelve doubles: the origin and three axis vectors.
  std::uint32_t n = r.count(4 + kDisplaySize + 4 + 96, "axis");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    Axis* a = m.Make<Axis>();
    a->body = t.body;
    a->id = r.i32();
    Get(r, a->display);
    a->name = r.str("axis name");
    for (double& c : a->origin) c = r.finite("axis origin");
    for (auto& axis : a->axes)
      for (double& c : axis) c = r.finite("axis vector");
    t.body->axes.push_back(a);
    t.axes.push_back(a);
  }
}

// 13. Notes owned by the body. The body's list also holds notes that merely name it (the
// model's, or its own naming it): each note owned by the body is written once, the model's go to MNOT.
void PutNotes(Writer& w, const Body& b) {
  std::vector<Note*> notes;
  for (Note* n : Live(b.notes))
    if (n->owner == &b && std::find(notes.begin(), notes.end(), n) == notes.end()) notes.push_back(n);
  w.u32(static_cast<std::uint32_t>(notes.size()));
  for (Note* n : notes) {
    PutNote(w, *n);
    w.MaybeSpill();
  }
}

void GetNotes(Reader& r, BodyTables& t, BodyContext& context) {
  std::uint32_t n = r.count(12, "note");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    Note* note = context.GetNote(r, &t);
    // A note naming its own body is in the body's list already.
    std::vector<Note*>& list = t.body->notes;
    if (std::find(list.begin(), list.end(), note) == list.end()) list.push_back(note);
  }
}

// 14. Feature groups.
void PutGroups(Writer& w, const Body& b) {
  const auto groups = Live(b.groups);
  w.u32(static_cast<std::uint32_t>(groups.size()));
  for (FeatureGroup* g : groups) {
    w.i32(g->id);
    w.i32(g->flag);
    w.str(g->name);
    PutTypedRefs(w, g->elements);
  }
}

void GetGroups(Reader& r, Model& m, BodyTables& t, BodyContext& context) {
  std::uint32_t n = r.count(16, "feature group");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    FeatureGroup* g = m.Make<FeatureGroup>();
    g->body = t.body;
    g->id = r.i32();
    g->flag = r.i32();
    g->name = r.str("group name");
    // Each element reference takes at least kTypedRefSize bytes.
    std::uint32_t count = r.count(kTypedRefSize, "group element");
    for (std::uint32_t k = 0; k < count && !r.failed(); ++k)
      if (dv_Element* e = context.TypedRef(r, &t)) g->elements.push_back(e);
    t.body->groups.push_back(g);
  }
}

}  // namespace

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

void GetUserAttributes(Reader& r, Model& m, std::vector<UserAttribute*>& list, Body* body) {
  // Minimum attribute: the type and three empty strings' lengths.
  std::uint32_t n = r.count(16, "user attribute");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    UserAttribute* u = m.Make<UserAttribute>();
    u->body = body;
    // Value types outside -1..5 fail.
    u->value_type = r.in_range(-1, 5, "user attribute type");
    u->name = r.str("attribute name");
    u->value = r.str("attribute value");
    u->kind_text = r.str("attribute kind");
    list.push_back(u);
  }
}

void PutNote(Writer& w, const Note& n) {
  w.i32(n.id);
  PutTypedRefs(w, n.elements);
  // Properties are written as a count followed by key/value string pairs.
  w.u32(static_cast<std::uint32_t>(n.properties.size()));
  for (const auto& [key, value] : n.properties) {
    w.str(key);
    w.str(value);
  }
}

void EncodeBody(Body& b, Writer& w) {
  PutAttributes(w, b);
  // Rows are built after the attributes are written; building them sets every serial the tables
  // below rely on.
  const BodyRows rows(b);
  PutVertices(w, rows);
  PutCurves(w, rows);
  PutEdges(w, rows);
  PutSurfaces(w, rows);
  PutTrimmedSurfaces(w, rows);
  PutVolumes(w, rows);
  PutShells(w, rows);
  PutFaces(w, rows);
  PutFaceUses(w, rows);
  PutShellOrder(w, rows);
  PutAxes(w, rows);
  PutNotes(w, b);
  PutGroups(w, b);
  // Serial numbers of face uses are scratch values of this body only.
  for (FaceUse* u : rows.face_uses) u->serial = 0;
}

void DecodeBody(Reader& r, Model& m, BodyTables& t, BodyContext& context) {
  Body* b = m.Make<Body>();
  t.body = b;
  b->geometry_in_mm = true;  // GAV lengths are millimetres
  GetAttributes(r, m, b);
  GetVertices(r, t);
  GetCurves(r, t);
  GetEdges(r, m, t);
  GetSurfaces(r, t);
  GetTrimmedSurfaces(r, m, t);
  GetVolumes(r, m, t);
  GetShells(r, m, t);
  GetFaces(r, m, t);
  GetFaceUses(r, m, t);
  GetShellOrder(r, t);
  GetAxes(r, m, t);
  GetNotes(r, t, context);
  GetGroups(r, m, t, context);
  // ring_position is the body's 0-based position in the model's list, taken before it is appended.
  b->ring_position = m.bodies.size();
  m.bodies.push_back(b);
  // The decoded body becomes the model's current body.
  m.current_body = b;
}

}  // namespace dravon::gav
