// The second layer's GAV chunk LAY2 (docs/gav-format.md): components, representations,
// occurrences, polygon sets, volumes and faces, annotations and cameras. Every table refers only to
// tables before it, except the annotation links, which follow the whole annotation table.
#include <cmath>
#include <iterator>

#include "camera.hpp"
#include "g3_model.hpp"
#include "gav_io.hpp"

namespace dravon::gav {

namespace {

// Fewest bytes a typed reference record takes, used to bound the related-element count when
// reading.
constexpr std::size_t kTypedRefSize = 9;
// Fewest bytes an annotation record can take. With an empty feature name, no polylines and 4-byte
// references, the fields EncodeSecondLayer writes add up to 183. r.count uses it, so a count that
// the remaining data cannot hold fails early.
constexpr std::size_t kAnnotationSize = 183;
// The same for a camera: its fixed fields come to 163 bytes, plus the 4-byte count of shown
// elements.
constexpr std::size_t kCameraSize = 167;
// Tags for camera shown entries: a first-layer element as a typed reference, an annotation's
// attribute, or the annotation itself. The last two are both written as the annotation's serial.
constexpr std::uint8_t kShownElement = 1, kShownAnnotationAttribute = 2, kShownAnnotation = 3;

// Serials run from 1 in list order, which leaves 0 to mean none; Written treats serial 0 as not
// written.
template <class T>
void Number(const std::vector<T*>& list) {
  std::uint32_t n = 0;
  for (T* e : list) e->serial = ++n;
}

// The value is written even when absent, so each optional field takes a fixed 5 bytes.
void PutOptional(Writer& w, bool present, int value) {
  w.u8(present ? 1 : 0);
  w.i32(value);
}

// Writes the polyline count, then for each polyline its value count and values, spilling after
// each one. begin has one more offset than there are polylines.
void PutPolylines(Writer& w, const std::vector<double>& values, const std::vector<std::uint64_t>& begin) {
  w.u32(static_cast<std::uint32_t>(begin.size() - 1));
  for (std::size_t i = 0; i + 1 < begin.size(); ++i) {
    w.u32(static_cast<std::uint32_t>(begin[i + 1] - begin[i]));
    w.f64s(values.data() + begin[i], begin[i + 1] - begin[i]);
    w.MaybeSpill();
  }
}

// n indices as u64 values, copied in blocks by copy(first, count, out).
template <class Copy>
void PutIndices(Writer& w, std::uint64_t first, std::uint64_t n, Copy copy) {
  // At most 256 indices are copied per step into a stack buffer; n = 600 goes out as 256, 256 and
  // 88. Each index takes 8 raw bytes.
  g3_Index buffer[256];
  for (std::uint64_t done = 0; done < n;) {
    const std::uint64_t step = std::min<std::uint64_t>(n - done, std::size(buffer));
    copy(first + done, step, buffer);
    w.Raw(buffer, 8 * step);
    done += step;
  }
}

// Layout: kind, vertex count and coordinates; then for each polygon its loop count, and for each
// loop its use count and vertex indices; then for each group its member count and polygon indices.
// GetSet reads them in the same order.
void PutSet(Writer& w, const PolygonSet& s) {
  w.i32(s.kind);
  w.u64(s.vertex_count());
  // With 3 doubles per vertex, one block is 786432 bytes.
  constexpr std::size_t kBlock = 1 << 15;  // vertices per write, so the buffer spills in between
  for (std::size_t first = 0; first < s.vertex_count(); first += kBlock) {
    const std::size_t n = std::min<std::size_t>(kBlock, s.vertex_count() - first);
    w.f64s(s.coords.data() + 3 * first, 3 * n);
    w.MaybeSpill();
  }
  w.u64(s.polygon_count());
  for (std::uint64_t p = 0; p < s.polygon_count(); ++p) {
    // A polygon's loops are first_loop(p) up to first_loop(p+1); the same pattern bounds each
    // loop's uses and each group's members.
    w.u32(static_cast<std::uint32_t>(s.first_loop(p + 1) - s.first_loop(p)));
    for (std::uint64_t k = s.first_loop(p); k < s.first_loop(p + 1); ++k) {
      const std::uint64_t first = s.first_use(k), n = s.first_use(k + 1) - first;
      w.u32(static_cast<std::uint32_t>(n));
      PutIndices(w, first, n, [&s](auto... a) { s.CopyUseVertices(a...); });
    }
    w.MaybeSpill();
  }
  w.u64(s.group_count());
  for (std::uint64_t g = 0; g < s.group_count(); ++g) {
    const std::uint64_t first = s.first_member(g), n = s.first_member(g + 1) - first;
    w.u32(static_cast<std::uint32_t>(n));
    PutIndices(w, first, n, [&s](auto... a) { s.CopyMembers(a...); });
    w.MaybeSpill();
  }
}

// Dead elements and elements without a serial count as not written, so references to them are
// dropped or written as 0.
bool Written(const dv_Element* e) { return e != nullptr && e->alive && e->serial != 0; }

template <class T>
void PutRefs(Writer& w, const std::vector<T*>& list) {
  // The entries are counted first, so the count written equals the number of serials that follow.
  std::uint32_t n = 0;
  for (const T* e : list) n += Written(e) ? 1 : 0;
  w.u32(n);
  for (const T* e : list)
    if (Written(e)) w.u32(e->serial);
}

}  // namespace

bool HasSecondLayer() {
  const SecondLayer* layer = LayerIfMade();
  // A layer with neither components nor annotations counts as absent, even when the layer object
  // exists.
  return layer != nullptr && (!layer->components.empty() || !layer->annotations.empty());
}

// Gathers the tables by walking components to their representations, occurrences, volumes and
// faces, numbers them, and writes them in the order DecodeSecondLayer reads them. Each reference
// is a serial into a table written earlier. The annotation links are the exception: they follow
// the whole annotation table, so a plane or stacked annotation may come later in it.
void EncodeSecondLayer(Writer& w) {
  SecondLayer& layer = Layer();
  std::vector<CompRep*> reps;
  std::vector<Occurrence*> occurrences;
  std::vector<PolygonVolume*> volumes;
  std::vector<PolygonFace*> faces;
  std::vector<PolygonSet*> sets;
  std::vector<Annotation*> annotations;
  for (Component* c : layer.components)
    for (CompRep* r : c->reps) {
      reps.push_back(r);
      for (Occurrence* o : r->using_occurrences) occurrences.push_back(o);
      for (PolygonVolume* v : r->volumes) {
        volumes.push_back(v);
        for (PolygonFace* f : v->faces) faces.push_back(f);
      }
    }
  for (Annotation* a : layer.annotations)
    if (a->alive && a->body != nullptr && a->body->alive && a->body->serial != 0) annotations.push_back(a);
  // Sets get serials in order of first use, volumes' sets before annotations' sets. A set whose
  // serial is already nonzero is skipped, so a shared set is written once.
  auto add_set = [&sets](PolygonSet* s) {
    if (s != nullptr && s->serial == 0) {
      sets.push_back(s);
      s->serial = static_cast<std::uint32_t>(sets.size());
    }
  };
  for (PolygonVolume* v : volumes) add_set(v->set);
  for (Annotation* a : annotations) add_set(a->polygon_set);
  // Faces get no serials because no table refers to them.
  Number(layer.components), Number(reps), Number(occurrences), Number(volumes), Number(annotations);

  w.u32(static_cast<std::uint32_t>(layer.components.size()));
  for (Component* c : layer.components) {
    w.i32(c->kind);
    w.u8(c->has_name ? 1 : 0);
    w.str(c->name);
    // 0 stands for no live bound body.
    w.u32(c->bound_body != nullptr && c->bound_body->alive ? c->bound_body->serial : 0);
  }
  w.u32(static_cast<std::uint32_t>(reps.size()));
  for (CompRep* r : reps) {
    w.ref(r->owner);
    w.u8(r->polygon ? 1 : 0);
  }
  w.u32(static_cast<std::uint32_t>(occurrences.size()));
  for (Occurrence* o : occurrences) {
    w.ref(o->rep);
    w.u8(o->attached ? 1 : 0);
  }
  w.u32(static_cast<std::uint32_t>(sets.size()));
  for (PolygonSet* s : sets) PutSet(w, *s);
  w.u32(static_cast<std::uint32_t>(volumes.size()));
  for (PolygonVolume* v : volumes) {
    w.ref(v->rep);
    w.ref(v->set);
  }
  w.u32(static_cast<std::uint32_t>(faces.size()));
  for (PolygonFace* f : faces) {
    w.ref(f->volume);
    w.u64(f->group);
    w.i32(f->layer);
    w.i32(f->visible);
    w.u8(f->colour.HasRgb != 0 ? 1 : 0);
    w.f64(f->colour.Red);
    w.f64(f->colour.Green);
    w.f64(f->colour.Blue);
  }
  w.MaybeSpill();
  w.u32(static_cast<std::uint32_t>(annotations.size()));
  // The field order must match GetAnnotation exactly. Optional fields keep fixed widths, so a
  // missing value still fills its slot.
  for (Annotation* a : annotations) {
    w.u32(a->body->serial);
    w.i32(a->ann_type);
    w.f64s(a->xyz, 3);
    w.u8(a->has_feature_name ? 1 : 0);
    w.str(a->feature_name);
    w.i32(a->visible);
    PutOptional(w, a->has_pmi_type, a->pmi_type);
    w.u8(a->has_colour ? 1 : 0);
    w.f64s(a->rgba, 4);
    PutOptional(w, a->has_line_type, a->line_type);
    PutOptional(w, a->has_thickness, a->thickness_class);
    PutOptional(w, a->has_gdt_type, a->gdt_type);
    PutOptional(w, a->has_dimension_type, a->dimension_type);
    w.f64s(a->origin, 3);
    w.f64s(a->u, 3);
    w.f64s(a->v, 3);
    PutPolylines(w, a->values3d, a->begin3d);
    PutPolylines(w, a->values2d, a->begin2d);
    w.ref(a->polygon_set);
    w.MaybeSpill();
  }
  // The links are written in a second pass, so they may point at any annotation in the table; a
  // plane that was not written becomes 0.
  for (Annotation* a : annotations) {
    w.u32(Written(a->ref_plane) ? a->ref_plane->serial : 0);
    PutRefs(w, a->graphics);
    PutRefs(w, a->stack);
    PutTypedRefs(w, a->related);
  }
  std::vector<Camera*> cameras;
  for (dv_Element* e : layer.cameras)
    if (e->alive) cameras.push_back(static_cast<Camera*>(e));
  w.u32(static_cast<std::uint32_t>(cameras.size()));
  for (Camera* c : cameras) {
    w.ref(c->owner);
    w.i32(c->projection);
    for (const auto& axis : c->axes) w.f64s(axis, 3);
    w.f64s(c->eye, 3);
    w.u8(c->has_name ? 1 : 0);
    w.str(c->name);
    w.u8(c->has_target ? 1 : 0);
    w.f64s(c->target, 3);
    w.u8(c->has_zoom ? 1 : 0);
    w.f64(c->zoom_width);
    w.f64(c->zoom_height);
    w.f64(c->view_field_rad);
    w.i32(c->default_pmi_visibility);
    // The shown entries are written to a separate Writer first, because their count must come
    // before them and entries whose target is dead or cannot be written are skipped.
    Writer shown;  // counted first: entries whose target was not written are left out
    std::uint32_t n = 0;
    for (dv_Element* e : c->pmi_visible) {
      dv_Element* target = ReferenceTarget(e);
      if (!e->alive || !target->alive) continue;
      // An annotation attribute is written as its annotation's serial; the reader rebuilds the
      // reference from that annotation's gav3.
      if (auto* attribute = As<G3Attribute>(target);
          attribute != nullptr && Written(attribute->gav2) && attribute->gav2->type == Type::Annotation) {
        shown.u8(kShownAnnotationAttribute);
        shown.u32(attribute->gav2->serial);
      } else if (As<Annotation>(target) != nullptr && Written(target)) {
        shown.u8(kShownAnnotation);
        shown.u32(target->serial);
      } else if (Referable(target)) {
        shown.u8(kShownElement);
        PutTypedRef(shown, target);
      } else {
        continue;
      }
      ++n;
    }
    w.u32(n);
    w.Raw(shown.bytes.data(), shown.bytes.size());
  }
}

namespace {

// Decoded objects of each table in file order, so a 1-based reference i names entry i - 1.
struct Tables {
  SecondLayer& layer;
  std::vector<Component*> components;
  std::vector<CompRep*> reps;
  std::vector<Occurrence*> occurrences;
  std::vector<PolygonSet*> sets;
  std::vector<PolygonVolume*> volumes;
  std::vector<Annotation*> annotations;
};

template <class T>
T* Pick(Reader& r, const std::vector<T*>& table, bool allow_none, const char* what) {
  std::uint32_t i = r.ref(table.size(), allow_none, what);
  return (i == 0 || r.failed()) ? nullptr : table[i - 1];
}

// Any byte other than 0 or 1 fails the reader, and the result is then false.
bool Flag(Reader& r, const char* what) {
  std::uint8_t v = r.u8();
  if (v > 1) r.Fail(std::string(what) + " flag " + std::to_string(v) + " is not 0 or 1");
  return v == 1;
}

// Refuses a count that the remaining bytes could not hold at min_record_size each, before any
// vector is sized from it. With 100 bytes left and 24-byte vertices, at most 4 vertices are
// allowed.
std::uint64_t Count64(Reader& r, std::size_t min_record_size, const char* what) {
  std::uint64_t n = r.u64();
  if (!r.failed() && n > r.remaining() / min_record_size) {
    r.Fail(std::string(what) + " count " + std::to_string(n) + " exceeds the data");
    return 0;
  }
  return n;
}

// A u32 count of at least min_count items, each at least item_size bytes.
std::uint32_t ItemCount(Reader& r, std::size_t item_size, std::uint32_t min_count, const char* what) {
  std::uint32_t n = r.count(item_size, what);
  if (!r.failed() && n < min_count)
    r.Fail(std::string(what) + " count " + std::to_string(n) + " is below " + std::to_string(min_count));
  return n;
}

// Indices are 1-based and must lie in 1..limit. The first bad index stops reading, leaving out
// with the indices before it.
void GetIndices(Reader& r, std::vector<g3_Index>& out, std::uint32_t n, std::uint64_t limit, const char* what) {
  out.clear();
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    const std::uint64_t v = r.u64();
    if (!r.failed() && (v == 0 || v > limit))
      return r.Fail(std::string(what) + " index " + std::to_string(v) + " is outside 1.." + std::to_string(limit));
    out.push_back(v);
  }
}

// The kind must equal g3_PolygonSetKindDefault. The minimum sizes are 24 bytes per vertex, 16 per
// polygon (a loop count plus one loop with one index) and 12 per loop or group (a count plus one
// index).
void GetSet(Reader& r, PolygonSet& s) {
  s.kind = r.in_range(g3_PolygonSetKindDefault, g3_PolygonSetKindDefault, "polygon set kind");
  const std::uint64_t vertices = Count64(r, 24, "polygon-set vertex");
  if (r.failed()) return;
  s.coords.resize(3 * vertices);
  for (double& c : s.coords) {
    c = r.finite("polygon-set vertex coordinate");
    if (r.failed()) return;
  }
  const std::uint64_t polygons = Count64(r, 16, "polygon");
  std::vector<g3_Index> indices;
  for (std::uint64_t p = 0; p < polygons && !r.failed(); ++p) {
    const std::uint32_t loops = ItemCount(r, 12, 1, "polygon loop");
    for (std::uint32_t k = 0; k < loops && !r.failed(); ++k) {
      const std::uint32_t uses = ItemCount(r, 8, 1, "loop vertex");
      GetIndices(r, indices, uses, vertices, "loop vertex");
      if (r.failed()) break;
      // The first loop of a polygon is its outline, and any later loops are holes in it.
      if (k == 0)
        s.AddPolygon(indices.data(), indices.size());
      else
        s.AddHoleToLastPolygon(indices.data(), indices.size());
    }
  }
  const std::uint64_t groups = Count64(r, 12, "polygon group");
  for (std::uint64_t g = 0; g < groups && !r.failed(); ++g) {
    const std::uint32_t members = ItemCount(r, 8, 1, "group polygon");
    // Group members index polygons, so the limit is the polygon count read above.
    GetIndices(r, indices, members, polygons, "group polygon");
    if (r.failed()) break;
    s.AddGroup(indices.data(), indices.size());
  }
  s.Trim();
}

// Each polyline needs at least one point, so its record is at least 4 + 8 * per_point bytes, and
// its value count must be a multiple of per_point (7 values for 3D fail). Each polyline appends
// its end offset to begin, as AddPolyline does.
void GetPolylines(Reader& r, std::vector<double>& values, std::vector<std::uint64_t>& begin, std::uint32_t per_point,
                  const char* what) {
  const std::uint32_t n = r.count(4 + 8 * per_point, what);
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    const std::uint32_t count = ItemCount(r, 8, per_point, what);
    if (!r.failed() && count % per_point != 0)
      return r.Fail(std::string(what) + " of " + std::to_string(count) + " values is not whole points");
    for (std::uint32_t k = 0; k < count && !r.failed(); ++k) values.push_back(r.finite(what));
    begin.push_back(values.size());
  }
}

// Both the flag and the value are always read, mirroring PutOptional.
int GetOptional(Reader& r, bool& present, const char* what) {
  present = Flag(r, what);
  return r.i32();
}

// Each value must be finite and within 0..1; the negated test also refuses NaN.
void GetUnit(Reader& r, double* values, int n, const char* what) {
  for (int i = 0; i < n; ++i) {
    values[i] = r.finite(what);
    if (!r.failed() && !(values[i] >= 0.0 && values[i] <= 1.0)) r.Fail(std::string(what) + " is outside 0..1");
  }
}

// start lets FailAt report consistency errors at the start of the record. The annotation is made
// and listed before its fields are read, so a record that fails partway still leaves it in the
// layer and in t.annotations.
void GetAnnotation(Reader& r, Tables& t, const std::vector<Body*>& bodies) {
  const std::size_t start = r.offset();
  const std::uint32_t body = r.ref(bodies.size(), false, "annotation body");
  const int type = r.i32();
  if (r.failed()) return;
  if (!IsTopLevelAnnotationType(type) && type != g3_AnnTypeReferencePlane && type != g3_AnnTypeGraphicData)
    return r.Fail("annotation type " + std::to_string(type) + " is undefined");
  Annotation* a = MakeAnnotation(t.layer, type, bodies[body - 1]);
  t.annotations.push_back(a);
  for (double& c : a->xyz) c = r.finite("annotation position");
  a->has_feature_name = Flag(r, "feature-name");
  a->feature_name = r.str("feature name");
  a->visible = r.in_range(0, 1, "annotation visible flag");
  a->pmi_type = GetOptional(r, a->has_pmi_type, "graphic PMI type");
  if (!r.failed() && a->has_pmi_type && !IsTopLevelAnnotationType(a->pmi_type))
    r.Fail("graphic PMI type " + std::to_string(a->pmi_type) + " is undefined");
  a->has_colour = Flag(r, "annotation colour");
  GetUnit(r, a->rgba, 4, "annotation colour");
  a->line_type = GetOptional(r, a->has_line_type, "line type");
  a->thickness_class = GetOptional(r, a->has_thickness, "line thickness");
  if (!r.failed() && a->has_thickness && (a->thickness_class < 1 || a->thickness_class > 16))
    r.Fail("line thickness class " + std::to_string(a->thickness_class) + " is outside 1..16");
  a->gdt_type = GetOptional(r, a->has_gdt_type, "GD&T type");
  a->dimension_type = GetOptional(r, a->has_dimension_type, "dimension type");
  for (double* v : {a->origin, a->u, a->v})
    for (int k = 0; k < 3; ++k) v[k] = r.finite("reference plane");
  GetPolylines(r, a->values3d, a->begin3d, 3, "3D polyline");
  GetPolylines(r, a->values2d, a->begin2d, 2, "2D polyline");
  a->polygon_set = Pick(r, t.sets, true, "annotation polygon set");
  if (r.failed()) return;
  // These checks run after the whole record is read. A feature name, PMI type and sub-kinds are
  // allowed only on top-level types, GD&T only on type 104, a dimension type only on type 105, and
  // polylines or a polygon set only on graphic data. These are the same limits the API setters
  // keep.
  const bool top = IsTopLevelAnnotationType(type);
  if ((a->has_feature_name || a->has_pmi_type || a->has_gdt_type || a->has_dimension_type) && !top)
    r.FailAt(start, "only annotations carry a feature name, PMI type or sub-kind");
  if (a->has_gdt_type && type != 104) r.FailAt(start, "a GD&T type on an annotation of type " + std::to_string(type));
  if (a->has_dimension_type && type != 105)
    r.FailAt(start, "a dimension type on an annotation of type " + std::to_string(type));
  if ((a->begin3d.size() > 1 || a->begin2d.size() > 1 || a->polygon_set != nullptr) && type != g3_AnnTypeGraphicData)
    r.FailAt(start, "graphic data on an annotation of type " + std::to_string(type));
}

// Reads one annotation's links in the order EncodeSecondLayer writes them. The plane must be a
// reference plane, graphics must be graphic data, and stacked entries must be top-level and not
// the annotation itself. Planes and graphic data must have no links at all.
void GetLinks(Reader& r, Tables& t, Annotation* a, const TypedRefReader& typed_ref) {
  const bool top = IsTopLevelAnnotationType(a->ann_type);
  const std::size_t start = r.offset();
  a->ref_plane = Pick(r, t.annotations, true, "reference plane");
  if (a->ref_plane != nullptr && a->ref_plane->ann_type != g3_AnnTypeReferencePlane)
    return r.Fail("the reference plane is an annotation of type " + std::to_string(a->ref_plane->ann_type));
  std::uint32_t n = r.count(4, "graphic data element");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    Annotation* g = Pick(r, t.annotations, false, "graphic data element");
    if (g != nullptr && g->ann_type != g3_AnnTypeGraphicData)
      return r.Fail("a graphic data element of type " + std::to_string(g->ann_type));
    if (g != nullptr) a->graphics.push_back(g);
  }
  n = r.count(4, "stacked annotation");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    Annotation* s = Pick(r, t.annotations, false, "stacked annotation");
    if (s != nullptr && (s == a || !IsTopLevelAnnotationType(s->ann_type)))
      return r.Fail("a stacked annotation that is itself or not an annotation");
    if (s != nullptr) a->stack.push_back(s);
  }
  n = r.count(kTypedRefSize, "related element");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i)
    if (dv_Element* e = typed_ref(r)) a->related.push_back(e);
  if (!r.failed() && !top &&
      (a->ref_plane != nullptr || !a->graphics.empty() || !a->stack.empty() || !a->related.empty()))
    r.FailAt(start, "only annotations have a reference plane, graphics, a stack or related elements");
}

// The camera is made as soon as its fixed pose is read and is attached to its component as an
// attribute; the optional fields follow. kShownElement entries go through typed_ref, and the other
// two kinds are annotation serials, each wrapped in a new element reference.
void GetCamera(Reader& r, Tables& t, const TypedRefReader& typed_ref) {
  Component* owner = Pick(r, t.components, false, "camera component");
  const int projection = r.in_range(0, 1, "camera projection");
  double axes[9], eye[3];
  for (double& v : axes) v = r.finite("camera axis");
  for (double& v : eye) v = r.finite("camera eye");
  if (r.failed()) return;
  Camera* c = MakeCamera(owner, projection, axes, axes + 3, axes + 6, eye, 0.0);
  owner->attributes.push_back(MakeAttribute(g3_AttrTypeCamera, c, owner));
  t.layer.cameras.push_back(c);
  c->has_name = Flag(r, "camera-name");
  c->name = r.str("camera name");
  c->has_target = Flag(r, "camera-target");
  for (double& v : c->target) v = r.finite("camera target");
  c->has_zoom = Flag(r, "camera-zoom");
  c->zoom_width = r.finite("camera zoom");
  c->zoom_height = r.finite("camera zoom");
  c->view_field_rad = r.finite("camera view field");
  c->default_pmi_visibility = r.i32();
  const std::uint32_t n = r.count(5, "camera shown element");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    const std::uint8_t kind = r.u8();
    if (r.failed()) return;
    dv_Element* shown = nullptr;
    if (kind == kShownElement) {
      shown = typed_ref(r);
    } else if (kind == kShownAnnotationAttribute || kind == kShownAnnotation) {
      Annotation* a = Pick(r, t.annotations, false, "shown annotation");
      if (a == nullptr) return;
      // gav3 is null for planes and graphic data, so only top-level annotations can be shown.
      if (a->gav3 == nullptr) return r.Fail("a shown annotation of type " + std::to_string(a->ann_type));
      shown = MakeElementReference(kind == kShownAnnotation ? static_cast<dv_Element*>(a) : a->gav3);
    } else {
      return r.Fail("camera shown-element kind " + std::to_string(kind) + " is undefined");
    }
    if (shown != nullptr) c->pmi_visible.push_back(shown);
  }
}

}  // namespace

// Reads the tables in the order EncodeSecondLayer wrote them. Each check fails the reader and
// returns, leaving whatever was made so far in the layer.
void DecodeSecondLayer(Reader& r, const std::vector<Body*>& bodies, const TypedRefReader& typed_ref) {
  Tables t{Layer(), {}, {}, {}, {}, {}, {}};
  // 13 bytes is the smallest component record: kind, flag, empty name and body reference.
  std::uint32_t n = r.count(13, "component");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    Component* c = MakeComponent(t.layer, r.in_range(g3_ComponentKindPart, g3_ComponentKindPart, "component kind"));
    c->has_name = Flag(r, "component-name");
    c->name = r.str("component name");
    const std::uint32_t body = r.ref(bodies.size(), true, "component body");
    t.components.push_back(c);
    if (r.failed() || body == 0) continue;
    // A body can stand behind only one component.
    if (t.layer.body_component.count(bodies[body - 1]) != 0)
      return r.Fail("two components stand for body " + std::to_string(body));
    BindBody(c, bodies[body - 1]);
  }
  n = r.count(5, "representation");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    Component* owner = Pick(r, t.components, false, "representation component");
    const bool polygon = Flag(r, "polygon-representation");
    if (r.failed()) return;
    // A component may have any number of polygon representations but at most one B-rep
    // representation.
    if (!polygon)
      for (CompRep* other : owner->reps)
        if (!other->polygon) return r.Fail("a component with two B-rep representations");
    t.reps.push_back(MakeRep(owner, polygon));
  }
  n = r.count(5, "occurrence");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    CompRep* rep = Pick(r, t.reps, false, "occurrence representation");
    const bool attached = Flag(r, "attached");
    if (r.failed()) return;
    Occurrence* o = MakeOccurrence(rep->owner, rep);
    o->attached = attached;
    // Attached occurrences also become roots in the layer's trees list.
    if (attached) t.layer.trees.push_back(o);
    t.occurrences.push_back(o);
  }
  n = r.count(28, "polygon set");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    PolygonSet* s = TheModel().Make<PolygonSet>();
    t.sets.push_back(s);
    GetSet(r, *s);
  }
  n = r.count(8, "polygon volume");
  // set_used makes each polygon set belong to at most one volume; annotations may still share a
  // set.
  std::vector<bool> set_used(t.sets.size(), false);
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    const std::size_t start = r.offset();
    CompRep* rep = Pick(r, t.reps, false, "polygon-volume representation");
    const std::uint32_t set = r.ref(t.sets.size(), true, "polygon-volume polygon set");
    if (r.failed()) return;
    if (!rep->polygon) return r.FailAt(start, "a polygon volume in a B-rep representation");
    PolygonVolume* v = TheModel().Make<PolygonVolume>();
    v->rep = rep;
    rep->volumes.push_back(v);
    t.volumes.push_back(v);
    if (set == 0) continue;
    if (set_used[set - 1]) return r.Fail("polygon set " + std::to_string(set) + " belongs to two volumes");
    set_used[set - 1] = true;
    v->set = t.sets[set - 1];
  }
  n = r.count(45, "polygon face");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
    PolygonVolume* v = Pick(r, t.volumes, false, "polygon-face volume");
    const std::uint64_t group = r.u64();
    if (r.failed()) return;
    // Groups are 1-based. A volume without a set has no groups, so any face on it fails.
    const std::uint64_t groups = v->set != nullptr ? v->set->group_count() : 0;
    if (group == 0 || group > groups)
      return r.Fail("polygon-face group " + std::to_string(group) + " is outside 1.." + std::to_string(groups));
    PolygonFace* f = TheModel().Make<PolygonFace>();
    f->volume = v;
    f->group = group;
    f->layer = r.i32();
    // Any negative layer is normalised to -1.
    if (f->layer < 0) f->layer = -1;
    f->visible = r.in_range(0, 1, "polygon-face visible flag");
    f->colour.HasRgb = Flag(r, "polygon-face colour") ? 1 : 0;
    double rgb[3];
    GetUnit(r, rgb, 3, "polygon-face colour");
    f->colour.Red = rgb[0], f->colour.Green = rgb[1], f->colour.Blue = rgb[2];
    v->faces.push_back(f);
  }
  n = r.count(kAnnotationSize, "annotation");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) GetAnnotation(r, t, bodies);
  // Links are read only after every annotation record, so a reference may point forward in the
  // table.
  for (Annotation* a : t.annotations) {
    if (r.failed()) return;
    GetLinks(r, t, a, typed_ref);
  }
  n = r.count(kCameraSize, "camera");
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i) GetCamera(r, t, typed_ref);
}

}  // namespace dravon::gav
