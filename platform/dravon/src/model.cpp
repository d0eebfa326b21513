// The model itself: lifetime, kinds, memory handed out, tolerances, units, identification.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "dravon/model.h"
#include "model.hpp"

namespace dravon {

namespace {
// Indexed by tolerance number. Slot 4 is never read or written through the public getters and
// setters, which reject index 4; SetDefaultTolerances copies all eight.
constexpr double kDefaultTolerances[8] = {
    0.001,  // 0 point (mm)
    1e-12,  // 1 fixed
    0.01,   // 2 approximation (mm)
    1e-3,   // 3 angle (rad)
    0.0,    // 4 unused
    0.01,   // 5 short curve (mm)
    0.001,  // 6 merge (mm)
    0.01,   // 7 short segment (mm)
};
}  // namespace

// Every entry point reaches the single process-wide model through here, so its address is also
// what IsModel compares handles against.
Model& TheModel() {
  static Model model;
  // A function-local static initialiser runs once, on the first call, so the default tolerances
  // are set exactly once, before any caller sees the model.
  static const bool initialised = (SetDefaultTolerances(model), true);
  (void)initialised;
  return model;
}

void SetDefaultTolerances(Model& model) {
  for (int i = 0; i < 8; ++i) model.tolerances[i] = kDefaultTolerances[i];
}

// True as soon as any list holds a live element; dead elements left in the lists do not count.
// With none live, the answer comes from SecondLayerHolds.
bool Body::HasContent() const {
  auto any_live = [](const auto& list) {
    for (const auto* e : list)
      if (e->alive) return true;
    return false;
  };
  return any_live(volumes) || any_live(vertices) || any_live(curves) || any_live(edges) || any_live(surfaces) ||
         any_live(tsurs) || any_live(faces) || any_live(axes) || SecondLayerHolds(this);
}

Model::~Model() { ReleaseElements(); }

// Bump allocator: each element is carved from the current block, and no element is ever freed on
// its own; everything is released together in ReleaseElements.
void* Model::Allocate(std::size_t bytes) {
  // Rounds up to a multiple of kElementAlignment, which this mask requires to be a power of two;
  // with an alignment of 16, a request of 20 bytes takes 32.
  bytes = (bytes + kElementAlignment - 1) & ~(kElementAlignment - 1);
  if (bytes > static_cast<std::size_t>(end_ - next_)) {
    // Blocks grow with the model, from 64 KiB to 1 MiB; a larger element gets a block of its own.
    constexpr std::size_t kFirst = std::size_t(64) << 10, kLargest = std::size_t(1) << 20;
    // Each new block is twice the last, capped: 64 KiB, 128 KiB, 256 KiB, 512 KiB, then 1 MiB for
    // every block after. A 3 MiB element gets a 3 MiB block.
    std::size_t size = blocks_.empty() ? kFirst : std::min(2 * blocks_.back().size, kLargest);
    size = std::max(size, bytes);
    blocks_.reserve(blocks_.size() + 1);  // so that a failed push cannot lose the block
    auto* memory = static_cast<char*>(std::malloc(size));
    if (memory == nullptr) throw std::bad_alloc();
    // Records how far the outgoing block was filled before next_ moves to the new one; the tail
    // left behind is never used.
    if (!blocks_.empty()) blocks_.back().used = static_cast<std::size_t>(next_ - blocks_.back().memory);
    blocks_.push_back({memory, size, 0});
    next_ = memory;
    end_ = memory + size;
  }
  void* p = next_;
  next_ += bytes;
  return p;
}

// Runs each element's destructor in place, since the memory came from malloc and is freed by
// block, not per element. After this, every element handle is dangling.
void Model::ReleaseElements() {
  ForEachElement([](dv_Element* e) { e->~dv_Element(); });
  for (const Block& b : blocks_) std::free(b.memory);
  blocks_.clear();
  next_ = end_ = nullptr;
}

// Returns the model to its freshly constructed state while keeping the same object, so the handle
// from dv_GetModel stays valid across a clear.
void Model::Clear() {
  // Elements stay allocated only as long as the model holds them; handles die here.
  ReleaseElements();
  bodies.clear();
  assemblies.clear();
  notes.clear();
  instance_colours.clear();
  displays.clear();  // after the elements: nothing points to them any more
  current_body = nullptr;
  second_layer = nullptr;
  last_polygon_set = nullptr;
  max_vertex_id = max_edge_id = 0;
  rough = ModelRoughBox{};
  org_cad_id = dst_cad_id = execution_type = 0;
  org_file_ver = {0, 0, 0, 0};
  product_ver = {0, 0, 0, 0};
  unit_mm = org_unit_mm = 1.0;
  tol_coinc_org_mm = 0.0;
  native = NativeFile{};
  SetDefaultTolerances(*this);
}

const Display DisplayRef::kDefault{};

// Interns display records: an equal value leaves the reference untouched, the default value points
// at the shared static record, and any other value points at the model's single stored copy.
DisplayRef& DisplayRef::operator=(const Display& d) {
  if (DisplaySame()(d, *record_)) return *this;
  if (DisplaySame()(d, kDefault)) {
    record_ = &kDefault;
    return *this;
  }
  // insert hands back the existing equal record when there is one, so equal displays assigned
  // anywhere in the model share one record.
  record_ = &*TheModel().displays.insert(d).first;
  return *this;
}

namespace {
// Copies the raw bytes of a value of at most 8 bytes into a zeroed 64-bit word; smaller types
// leave the upper bytes zero. The hash and the equality below both use it, so they agree.
template <class T>
std::uint64_t Bits(const T& v) {
  std::uint64_t b = 0;
  std::memcpy(&b, &v, sizeof(T));
  return b;
}
}  // namespace

// Starts from the layer text's hash, then folds in each field's bits in a fixed order by xor,
// multiply and a shifted add, so reordering the fields changes every hash.
std::size_t DisplayHash::operator()(const Display& d) const {
  std::uint64_t h = std::hash<std::string>()(d.layer_text);
  for (std::uint64_t v :
       {Bits(d.layer), Bits(d.has_layer_text), Bits(d.visible), Bits(d.line_type), Bits(d.line_width),
        Bits(d.colour_id), Bits(d.colour.HasRgb), Bits(d.colour.Red), Bits(d.colour.Green), Bits(d.colour.Blue)})
    h = (h ^ v) * 0x100000001b3ULL + (h >> 29);
  return static_cast<std::size_t>(h);
}

// The colour channels are compared by bit pattern, not by ==: two identical NaNs count as equal
// and 0.0 differs from -0.0, matching what the hash sees.
bool DisplaySame::operator()(const Display& a, const Display& b) const {
  return a.layer == b.layer && a.has_layer_text == b.has_layer_text && a.layer_text == b.layer_text &&
         a.visible == b.visible && a.line_type == b.line_type && a.line_width == b.line_width &&
         a.colour_id == b.colour_id && a.colour.HasRgb == b.colour.HasRgb && Bits(a.colour.Red) == Bits(b.colour.Red) &&
         Bits(a.colour.Green) == Bits(b.colour.Green) && Bits(a.colour.Blue) == Bits(b.colour.Blue);
}

// Faces, edges and vertices reach their notes through Get(); bodies, assemblies and volumes hold a
// plain list on the Attributed base. Any other type yields null, which callers must check.
std::vector<Note*>* NotesOf(dv_Element* e) {
  switch (e->type) {
    case Type::Face: return &static_cast<Face*>(e)->notes.Get();
    case Type::Edge: return &static_cast<Edge*>(e)->notes.Get();
    case Type::Vertex: return &static_cast<Vertex*>(e)->notes.Get();
    case Type::Body:
    case Type::Assembly:
    case Type::Volume: return &static_cast<Attributed*>(e)->notes;
    default: return nullptr;
  }
}

// Only bodies and assemblies qualify; every other handle, including the model and dead checks, is
// left to the caller.
Attributed* AsAttributed(dv_Handle handle) {
  if (auto* b = As<Body>(handle)) return b;
  if (auto* a = As<Assembly>(handle)) return a;
  return nullptr;
}

// Outputs are cleared first, so every return after the null check leaves a consistent pair. An
// empty list allocates nothing and returns OK with a null array; otherwise the caller owns the
// malloc'd array and frees it with dv_free_memory.
int HandOut(const std::vector<dv_Element*>& list, int* count, dv_Handle** out) {
  if (count == nullptr || out == nullptr) return dv_ErrArgument;
  *count = 0;
  *out = nullptr;
  if (list.empty()) return dv_OK;
  auto* array = static_cast<dv_Handle*>(std::malloc(list.size() * sizeof(dv_Handle)));
  if (array == nullptr) return dv_ErrState;
  for (size_t i = 0; i < list.size(); ++i) array[i] = list[i];
  *count = static_cast<int>(list.size());
  *out = array;
  return dv_OK;
}

// The copy includes the terminating zero; on allocation failure null is returned and the caller
// must check it.
char* CopyText(const std::string& text) {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Lets callers pass text straight to printf or std::string without a null check.
const char* Text(const char* maybe_null) { return maybe_null != nullptr ? maybe_null : ""; }

}  // namespace dravon

using namespace dravon;

namespace {
// Only the singleton's own address counts as a model handle; any other pointer, including a live
// body, is refused.
bool IsModel(dv_Handle h) { return h != nullptr && h == static_cast<dv_Handle>(&TheModel()); }
// Rejects zero, negative, infinite and NaN lengths, so a unit can always be divided by.
bool ValidLength(double v) { return std::isfinite(v) && v > 0.0; }
}  // namespace

int dv_free_memory(void* block) {
  std::free(block);
  return dv_OK;
}

// The output is cleared before validation, so every failure leaves *block null.
int dv_calloc_memory(long count, int element_size, void** block) {
  if (block == nullptr) return dv_ErrArgument;
  *block = nullptr;
  // Element sizes from 1 to 64 bytes are allowed.
  if (count < 0 || element_size < 1 || element_size > 64) return dv_ErrArgument;
  // Caps the total at 2^40 bytes, tested by division so the product never overflows: with 8-byte
  // elements at most 2^37 of them. A count of 0 still allocates one element, so success always
  // yields a non-null block.
  if (static_cast<unsigned long>(count) > (1ul << 40) / static_cast<unsigned long>(element_size)) return dv_ErrArgument;
  *block = std::calloc(count > 0 ? count : 1, element_size);
  return *block != nullptr ? dv_OK : dv_ErrState;
}

dv_Handle dv_GetModel() { return &TheModel(); }

int dv_clrall() {
  TheModel().Clear();
  return dv_OK;
}

// Several internal types share one public kind: face uses report as faces, edge uses as loops,
// curves as edges, points as vertices, axes as TSurs.
int dv_GetElementType(dv_Handle e, int* kind) {
  if (e == nullptr || !e->alive || kind == nullptr) return dv_ErrArgument;
  switch (e->type) {
    case Type::Model: *kind = dv_KindModel; break;
    case Type::Body: *kind = dv_KindBody; break;
    case Type::Assembly: *kind = dv_KindAssembly; break;
    case Type::Instance: *kind = dv_KindInstance; break;
    case Type::Volume: *kind = dv_KindVolume; break;
    case Type::Shell: *kind = dv_KindShell; break;
    case Type::FaceUse:
    case Type::Face: *kind = dv_KindFace; break;
    case Type::Loop:
    case Type::EdgeUse: *kind = dv_KindLoop; break;
    case Type::Edge:
    case Type::Curve: *kind = dv_KindEdge; break;
    case Type::Vertex:
    case Type::Point: *kind = dv_KindVertex; break;
    case Type::Surface: *kind = dv_KindSurface; break;
    case Type::TSur:
    case Type::Axis: *kind = dv_KindTSur; break;
    case Type::Note: *kind = dv_KindNote; break;
    case Type::FeatureGroup: *kind = dv_KindFeatureGroup; break;
    case Type::UserAttribute: *kind = dv_KindUserAttribute; break;
    case Type::Camera: *kind = dv_KindCamera; break;
    default: return dv_ErrArgument;  // second-layer elements have no first-layer kind
  }
  return dv_OK;
}

// A body is its own body; any other element answers with its owner, and a missing or dead owner
// gives not found.
int dv_GetElementBody(dv_Handle e, dv_Handle* body) {
  if (body == nullptr || e == nullptr || !e->alive) return dv_ErrArgument;
  *body = nullptr;
  if (e->type == Type::Body) {
    *body = e;
    return dv_OK;
  }
  if (e->body == nullptr || !e->body->alive) return dv_ErrNotFound;
  *body = e->body;
  return dv_OK;
}

int dv_GetElementRelatedVolume(dv_Handle e, dv_Handle* volume) {
  if (volume == nullptr || e == nullptr || !e->alive) return dv_ErrArgument;
  *volume = nullptr;
  Volume* found = nullptr;
  // Takes the volume of the first live face use that sits in a shell; a face used by two volumes
  // answers with whichever use comes first.
  auto from_face = [](Face* f) -> Volume* {
    for (FaceUse* u : f->uses)
      if (u->alive && u->shell != nullptr) return u->shell->volume;
    return nullptr;
  };
  switch (e->type) {
    case Type::Volume: found = static_cast<Volume*>(e); break;
    case Type::Shell: found = static_cast<Shell*>(e)->volume; break;
    case Type::FaceUse:
      found = static_cast<FaceUse*>(e)->shell ? static_cast<FaceUse*>(e)->shell->volume : nullptr;
      break;
    case Type::Face: found = from_face(static_cast<Face*>(e)); break;
    case Type::Loop: {
      auto* l = static_cast<Loop*>(e);
      found = l->face ? from_face(l->face) : nullptr;
      break;
    }
    case Type::EdgeUse: {
      auto* u = static_cast<EdgeUse*>(e);
      found = (u->loop && u->loop->face) ? from_face(u->loop->face) : nullptr;
      break;
    }
    // Scans every face of the owning body for an edge use whose edge is the element, or starts or
    // ends at it; dead faces are skipped.
    case Type::Edge:
    case Type::Vertex: {
      // First volume reached through any face using the edge (or an edge of the vertex).
      Body* b = e->body;
      if (b == nullptr) break;
      for (Face* f : b->faces) {
        if (!f->alive) continue;
        for (Loop* l : f->loops)
          for (EdgeUse* u : l->uses) {
            Edge* ed = u->edge;
            if (ed == nullptr) continue;
            if (ed == e || ed->start == e || ed->end == e) {
              found = from_face(f);
              // The jump leaves both nested loops and the switch at once, as soon as a volume is
              // found.
              if (found) goto done;
            }
          }
      }
      break;
    }
    default: break;
  }
done:
  // A volume reached through a dead volume is reported as not found, never handed out.
  if (found == nullptr || !found->alive) return dv_ErrNotFound;
  *volume = found;
  return dv_OK;
}

// Bodies, assemblies and instances answer with their number, volumes with their index, and every
// other element with its id.
int dv_getidx(dv_Handle e, int* id) {
  if (e == nullptr || !e->alive || id == nullptr) return dv_ErrArgument;
  if (auto* b = As<Body>(e))
    *id = b->number;
  else if (auto* v = As<Volume>(e))
    *id = v->index;
  else if (auto* a = As<Assembly>(e))
    *id = a->number;
  else if (auto* i = As<Instance>(e))
    *id = i->number;
  else
    *id = e->id;
  return dv_OK;
}

// ---- Tolerances -----------------------------------------------------------------------------
int dv_SetDefaultTolerance() {
  SetDefaultTolerances(*(&TheModel()));
  return dv_OK;
}

// Only the first three tolerances are returned here; the rest are read with dv_GetTolByIndex.
int dv_GetTol(dv_Tolerance* t) {
  if (t == nullptr) return dv_ErrArgument;
  const Model& m = *(&TheModel());
  t->t0 = m.tolerances[0];
  t->t1 = m.tolerances[1];
  t->t2 = m.tolerances[2];
  return dv_OK;
}

int dv_GetTolByIndex(int index, double* value) {
  if (value == nullptr || index < 0 || index >= dv_ToleranceCount || index == 4) return dv_ErrArgument;
  *value = (&TheModel())->tolerances[index];
  return dv_OK;
}

// Zero is accepted as a tolerance; negative, infinite and NaN values are not.
int dv_SetModelTolerance(dv_Handle model, int index, double value) {
  if (!IsModel(model) || index < 0 || index >= dv_ToleranceCount || index == 4) return dv_ErrArgument;
  if (!std::isfinite(value) || value < 0.0) return dv_ErrArgument;
  TheModel().tolerances[index] = value;
  return dv_OK;
}

int dv_GetModelTolerance(dv_Handle model, int index, double* value) {
  if (!IsModel(model)) return dv_ErrArgument;
  return dv_GetTolByIndex(index, value);
}

int dv_SetModelTolCoincOrg(dv_Handle model, double t) {
  if (!IsModel(model) || !std::isfinite(t) || t < 0.0) return dv_ErrArgument;
  TheModel().tol_coinc_org_mm = t;
  return dv_OK;
}

int dv_GetModelTolCoincOrg(dv_Handle model, double* t) {
  if (!IsModel(model) || t == nullptr) return dv_ErrArgument;
  *t = TheModel().tol_coinc_org_mm;
  return dv_OK;
}

// Raises the point and merge tolerances to the original coincidence tolerance, never lowers them.
// With 0.005 both go from 0.001 to 0.005; 5.0 is capped at 1.0; 0.0 changes nothing.
int dv_UpdateTolByOrgModel2(int mode) {
  if (mode != 0) return dv_ErrArgument;
  Model& m = *(&TheModel());
  const double t = std::fmin(m.tol_coinc_org_mm, 1.0);  // a hostile header must not swallow the model
  if (t > m.tolerances[0]) m.tolerances[0] = t;
  if (t > m.tolerances[6]) m.tolerances[6] = t;
  return dv_OK;
}

// ---- Units ----------------------------------------------------------------------------------
int dv_SetModelUnit(dv_Handle model, double mm) {
  if (!IsModel(model) || !ValidLength(mm)) return dv_ErrArgument;
  TheModel().unit_mm = mm;
  return dv_OK;
}
int dv_GetModelUnit(dv_Handle model, double* mm) {
  if (!IsModel(model) || mm == nullptr) return dv_ErrArgument;
  *mm = TheModel().unit_mm;
  return dv_OK;
}
int dv_SetModelOrgUnit(dv_Handle model, double mm) {
  if (!IsModel(model) || !ValidLength(mm)) return dv_ErrArgument;
  TheModel().org_unit_mm = mm;
  return dv_OK;
}
int dv_GetModelOrgUnit(dv_Handle model, double* mm) {
  if (!IsModel(model) || mm == nullptr) return dv_ErrArgument;
  *mm = TheModel().org_unit_mm;
  return dv_OK;
}

// ---- Identification -------------------------------------------------------------------------
int dv_SetModelOrgCadId(dv_Handle model, int id) {
  if (!IsModel(model)) return dv_ErrArgument;
  TheModel().org_cad_id = id;
  return dv_OK;
}
int dv_GetModelOrgCadId(dv_Handle model, int* id) {
  if (!IsModel(model) || id == nullptr) return dv_ErrArgument;
  *id = TheModel().org_cad_id;
  return dv_OK;
}
int dv_SetModelDstCadId(dv_Handle model, int id) {
  if (!IsModel(model)) return dv_ErrArgument;
  TheModel().dst_cad_id = id;
  return dv_OK;
}
int dv_GetModelDstCadId(dv_Handle model, int* id) {
  if (!IsModel(model) || id == nullptr) return dv_ErrArgument;
  *id = TheModel().dst_cad_id;
  return dv_OK;
}
int dv_GetModelExecutionType(dv_Handle model, int* type) {
  if (!IsModel(model) || type == nullptr) return dv_ErrArgument;
  *type = TheModel().execution_type;
  return dv_OK;
}
int dv_SetModelOrgFileVer(dv_Handle model, int version, int edition, int s1, int s2) {
  if (!IsModel(model)) return dv_ErrArgument;
  TheModel().org_file_ver = {version, edition, s1, s2};
  return dv_OK;
}
int dv_GetModelOrgFileVer(dv_Handle model, int* version, int* edition, int* s1, int* s2) {
  if (!IsModel(model) || !version || !edition || !s1 || !s2) return dv_ErrArgument;
  const auto& v = TheModel().org_file_ver;
  *version = v[0], *edition = v[1], *s1 = v[2], *s2 = v[3];
  return dv_OK;
}
int dv_SetModelProductVer(dv_Handle model, int a, int b, int c, int d) {
  if (!IsModel(model)) return dv_ErrArgument;
  TheModel().product_ver = {a, b, c, d};
  return dv_OK;
}
int dv_GetModelProductVer(dv_Handle model, int* a, int* b, int* c, int* d) {
  if (!IsModel(model) || !a || !b || !c || !d) return dv_ErrArgument;
  const auto& v = TheModel().product_ver;
  *a = v[0], *b = v[1], *c = v[2], *d = v[3];
  return dv_OK;
}

// Packs the originating id into the thousands and the destination into the last three digits: 12
// and 345 give 12345. A destination of 1000 or more loses its upper digits.
long dv_GetProductIDFromSystemID(int originating_id, int destination_id) {
  return static_cast<long>(originating_id) * 1000 + (destination_id % 1000);
}

// Reverses the packing: 12345 gives 12 and 345, so only destinations from 0 to 999 round-trip.
int dv_ParseProductID(long product_id, long* originating_id, long* destination_id) {
  if (originating_id == nullptr || destination_id == nullptr) return dv_ErrArgument;
  if (product_id < 0) return dv_ErrArgument;
  *originating_id = product_id / 1000;
  *destination_id = product_id % 1000;
  return dv_OK;
}

int dv_GetTargetSystem(long* destination_id) {
  if (destination_id == nullptr) return dv_ErrArgument;
  *destination_id = (&TheModel())->dst_cad_id;
  return dv_OK;
}

namespace {
// The model itself and bodies and assemblies carry native-file data; any other handle yields null,
// which each accessor below turns into an argument error.
NativeFile* NativeOf(dv_Handle e) {
  if (IsModel(e)) return &TheModel().native;
  if (auto* a = AsAttributed(e)) return &a->native;
  return nullptr;
}
}  // namespace

// A null path is stored as an empty name.
int dv_SetNativeFileName(dv_Handle e, const char* path) {
  NativeFile* n = NativeOf(e);
  if (n == nullptr) return dv_ErrArgument;
  n->name = Text(path);
  return dv_OK;
}
int dv_GetNativeFileName(dv_Handle e, std::string* path) {
  NativeFile* n = NativeOf(e);
  if (n == nullptr || path == nullptr) return dv_ErrArgument;
  *path = n->name;
  return dv_OK;
}
int dv_SetNativeFileSize(dv_Handle e, long long size) {
  NativeFile* n = NativeOf(e);
  if (n == nullptr) return dv_ErrArgument;
  n->size = size;
  return dv_OK;
}
int dv_GetNativeFileSize(dv_Handle e, long long* size) {
  NativeFile* n = NativeOf(e);
  if (n == nullptr || size == nullptr) return dv_ErrArgument;
  *size = n->size;
  return dv_OK;
}
int dv_SetNativeFileLastWriteTime(dv_Handle e, long long t) {
  NativeFile* n = NativeOf(e);
  if (n == nullptr) return dv_ErrArgument;
  n->time64 = t;
  return dv_OK;
}
int dv_GetNativeFileLastWriteTime(dv_Handle e, long long* t) {
  NativeFile* n = NativeOf(e);
  if (n == nullptr || t == nullptr) return dv_ErrArgument;
  *t = n->time64;
  return dv_OK;
}
