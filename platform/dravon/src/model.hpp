// In-memory model: the elements behind the opaque handles.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dravon/basic_types.h"
#include "nimbrel/geometry_types.h"

namespace dravon {

enum class Type : std::uint8_t {
  Model,
  Body,
  Assembly,
  Instance,
  Volume,
  Shell,
  FaceUse,
  Face,
  Loop,
  EdgeUse,
  Edge,
  Vertex,
  Point,
  Curve,
  Surface,
  TSur,
  Axis,
  Note,
  FeatureGroup,
  UserAttribute,
  Camera,
  // Second model layer (g3_model.hpp) and its annotations.
  G3Model,
  Component,
  CompRep,
  Occurrence,
  G3Attribute,
  ElementReference,
  ElementAlias,
  PolygonVolume,
  PolygonSet,
  PolygonFace,
  Annotation
};

struct Body;

// Elements of a body by id. Ids are mostly handed out in runs (the next is
// the largest so far plus one), so they are held in a list indexed from the
// first id while at least half of what it covers is used, with a table for
// the other ids (numbers taken from a file, far apart): 8 bytes per id
// instead of a hash node each. The first element given an id keeps it.
template <class T>
class IdTable {
 public:
  T* Find(int id) const {
    if (id >= base_ && static_cast<std::size_t>(id - base_) < dense_.size() && dense_[id - base_] != nullptr)
      return dense_[id - base_];
    if (sparse_.empty()) return nullptr;
    auto it = sparse_.find(id);
    return it == sparse_.end() ? nullptr : it->second;
  }
  // Adds e under id unless the id is taken.
  void emplace(int id, T* e) {
    if (Find(id) != nullptr) return;
    if (dense_.empty() && sparse_.empty()) base_ = id;
    if (id >= base_) {
      const std::size_t at = static_cast<std::size_t>(id - base_);
      if (at < dense_.size() || at < 2 * (held_ + 1) + kSlack) {
        if (at >= dense_.size()) dense_.resize(at + 1, nullptr);
        dense_[at] = e;
        ++held_;
        return;
      }
    }
    sparse_.emplace(id, e);
  }
  // Puts `now` in the place of `was` under id.
  void Replace(int id, const T* was, T* now) {
    if (now == nullptr) return Erase(id, was);
    if (id >= base_ && static_cast<std::size_t>(id - base_) < dense_.size() && dense_[id - base_] == was) {
      dense_[id - base_] = now;
      return;
    }
    auto it = sparse_.find(id);
    if (it != sparse_.end() && it->second == was) it->second = now;
  }
  // Forgets id when it names e.
  void Erase(int id, const T* e) {
    if (id >= base_ && static_cast<std::size_t>(id - base_) < dense_.size() && dense_[id - base_] == e) {
      dense_[id - base_] = nullptr;
      --held_;
      return;
    }
    auto it = sparse_.find(id);
    if (it != sparse_.end() && it->second == e) sparse_.erase(it);
  }

 private:
  static constexpr std::size_t kSlack = 64;
  int base_ = 0;
  std::size_t held_ = 0;  // ids in the list
  std::vector<T*> dense_;
  std::unordered_map<int, T*> sparse_;
};

}  // namespace dravon

struct dv_Element {
  explicit dv_Element(dravon::Type t) : type(t) {}
  virtual ~dv_Element() = default;
  dv_Element(const dv_Element&) = delete;
  dv_Element& operator=(const dv_Element&) = delete;

  dravon::Body* body = nullptr;  // owning body of an inner element
  int id = -1;
  std::uint32_t serial = 0;         // scratch number used while writing a file
  std::uint32_t position_hint = 0;  // last known index in its owner's list (ring walks)
  dravon::Type type;
  bool alive = true;
  std::uint16_t span = 0;  // bytes the model's block gives it: the next element follows
};

namespace dravon {

struct Display {
  int layer = -1;
  bool has_layer_text = false;
  std::string layer_text;
  int visible = 1;
  int line_type = 1;
  int line_width = 1;
  int colour_id = -1;
  dv_ColorBlock colour{};
};

// Equal to the last bit (a colour of -0.0 is not one of 0.0: files keep what was set).
struct DisplayHash {
  std::size_t operator()(const Display& d) const;
};
struct DisplaySame {
  bool operator()(const Display& a, const Display& b) const;
};

// The display attributes of an element. Nearly every element has them and few
// distinct ones exist, so an element points to a record kept once in the
// model's table; records never change, an edit finds or makes another.
class DisplayRef {
 public:
  const Display& operator*() const { return *record_; }
  const Display* operator->() const { return record_; }
  DisplayRef& operator=(const Display& d);
  template <class Change>
  void Edit(Change&& change) {
    Display d = *record_;
    change(d);
    *this = d;
  }

 private:
  const Display* record_ = &kDefault;
  static const Display kDefault;
};

struct Note;
// The notes naming an element: almost always none, so the list is made on first use.
class NoteList {
 public:
  bool empty() const { return !list_ || list_->empty(); }
  std::vector<Note*>& Get() {
    if (!list_) list_ = std::make_unique<std::vector<Note*>>();
    return *list_;
  }

 private:
  std::unique_ptr<std::vector<Note*>> list_;
};

struct MassProperties {
  std::optional<double> volume, area, density;
  bool centroid_set = false;
  double centroid[3] = {0, 0, 0};
};

struct PartProperties {
  std::string number, name, version, comment, source, definition, description, material;
};

// The make-or-buy texts a part's source may hold; empty means not set.
inline bool ValidPartSource(const std::string& source) {
  return source.empty() || source == "MADE" || source == "BOUGHT" || source == "NOT_KNOWN";
}

struct NativeFile {
  std::string name;
  long long size = 0;
  long long time64 = 0;
};

struct UserAttribute : dv_Element {
  static constexpr Type kType = Type::UserAttribute;
  UserAttribute() : dv_Element(kType) {}
  int value_type = 0;
  std::string name, value, kind_text;
};

struct Note : dv_Element {
  static constexpr Type kType = Type::Note;
  Note() : dv_Element(kType) {}
  dv_Element* owner = nullptr;  // body or model
  std::vector<dv_Element*> elements;
  std::vector<std::pair<std::string, std::string>> properties;  // ordered
};

struct FeatureGroup : dv_Element {
  static constexpr Type kType = Type::FeatureGroup;
  FeatureGroup() : dv_Element(kType) {}
  int flag = 0;
  std::string name;
  std::vector<dv_Element*> elements;
};

// Attributes shared by bodies, assemblies and, for some of them, volumes.
struct Attributed : dv_Element {
  using dv_Element::dv_Element;
  MassProperties mass;
  PartProperties part;
  NativeFile native;
  std::vector<UserAttribute*> user_attributes;
  std::vector<Note*> notes;  // notes attached to this element
};

struct Point : dv_Element {
  static constexpr Type kType = Type::Point;
  Point() : dv_Element(kType) {}
  DisplayRef display;  // line_type holds the marker code
};

struct Vertex : dv_Element {
  static constexpr Type kType = Type::Vertex;
  Vertex() : dv_Element(kType) {}
  double xyz[3] = {0, 0, 0};
  DisplayRef display;
  // Made with the vertex, or on first use (PointOf) for a curve's end: most
  // never have theirs asked for, and none has a display of its own then.
  Point* point = nullptr;
  int edge_refs = 0;
  NoteList notes;
};

struct Curve : dv_Element {
  static constexpr Type kType = Type::Curve;
  Curve() : dv_Element(kType) {}
  DisplayRef display;
  ~Curve() override;
  int degenerate = 0;
  NbcHandle shape = nullptr;  // the model's own copy
};

struct Edge : dv_Element {
  static constexpr Type kType = Type::Edge;
  Edge() : dv_Element(kType) {}
  Curve* curve = nullptr;
  Vertex* start = nullptr;
  Vertex* end = nullptr;
  DisplayRef display;  // layer of the edge itself
  int reference_status = 0;
  int use_refs = 0;
  NoteList notes;
};

struct TSur;

struct Surface : dv_Element {
  static constexpr Type kType = Type::Surface;
  Surface() : dv_Element(kType) {}
  ~Surface() override;
  DisplayRef display;
  NbfHandle shape = nullptr;  // the model's own copy
  TSur* latest_tsur = nullptr;
  std::vector<TSur*> tsurs;  // every trimmed surface made on it
};

struct TSur : dv_Element {
  static constexpr Type kType = Type::TSur;
  TSur() : dv_Element(kType) {}
  Surface* surface = nullptr;
  int reference_status = 0;
  int face_refs = 0;
};

struct Loop;
struct FaceUse;
struct Shell;

struct Face : dv_Element {
  static constexpr Type kType = Type::Face;
  Face() : dv_Element(kType) {}
  TSur* tsur = nullptr;
  int direction = 1;
  DisplayRef display;
  std::vector<Loop*> loops;
  std::vector<FaceUse*> uses;
  NoteList notes;
};

struct EdgeUse : dv_Element {
  static constexpr Type kType = Type::EdgeUse;
  EdgeUse() : dv_Element(kType) {}
  TSur* tsur = nullptr;
  Edge* edge = nullptr;
  int sense = 1;
  ~EdgeUse() override;
  int uv_kind = 0;
  NbcHandle uv = nullptr;  // (u, v, 0) curve; null when not given and not computable
  Loop* loop = nullptr;
};

struct Loop : dv_Element {
  static constexpr Type kType = Type::Loop;
  Loop() : dv_Element(kType) {}
  int loop_type = -1;
  Face* face = nullptr;
  std::vector<EdgeUse*> uses;
};

struct Volume;

struct FaceUse : dv_Element {
  static constexpr Type kType = Type::FaceUse;
  FaceUse() : dv_Element(kType) {}
  Face* face = nullptr;
  Shell* shell = nullptr;
  int direction = 1;
};

struct Shell : dv_Element {
  static constexpr Type kType = Type::Shell;
  Shell() : dv_Element(kType) {}
  int kind = -1;  // 1 closed, 0 open, -1 other
  Volume* volume = nullptr;
  std::vector<FaceUse*> uses;
};

struct Volume : Attributed {
  static constexpr Type kType = Type::Volume;
  Volume() : Attributed(kType) {}
  int index = 0;
  DisplayRef display;
  std::string name;
  std::vector<Shell*> shells;
};

struct Axis : dv_Element {
  static constexpr Type kType = Type::Axis;
  Axis() : dv_Element(kType) {}
  DisplayRef display;
  std::string name;
  double origin[3] = {0, 0, 0};
  double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

struct Instance;

// Smallest and largest coordinates of the points added; on a tie the value added first stays,
// so boxes built in pieces come out bit for bit as one walk over all the points would.
struct RoughBox {
  static constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double lo[3] = {kInfinity, kInfinity, kInfinity};
  double hi[3] = {-kInfinity, -kInfinity, -kInfinity};
  void Add(const double* p, double w, double scale);
  void Add(const RoughBox& later);  // the points of later, added after this box's
  bool Empty() const;
};

// A body's rough box between queries: what its lists held when last counted. Appended elements
// are added on the next query; a change to counted ones (stale) has the body counted again.
struct BodyRoughBox {
  RoughBox vertices, curves, surfaces;
  std::size_t counted_vertices = 0, counted_curves = 0, counted_surfaces = 0;
  bool pending = false;  // listed in the model's bodies to count
  bool stale = false;
  RoughBox Whole() const;
};

struct Body : Attributed {
  static constexpr Type kType = Type::Body;
  Body() : Attributed(kType) {}
  int number = 0;
  int flag1 = -1, flag2 = -1;
  std::string name;
  int body_type = -1;  // 1 solid, 0 wire, -1 not set
  double org_unit_mm = 1.0;
  bool geometry_in_mm = false;  // B-rep coordinates already scaled by org_unit_mm
  std::optional<double> tol_len_mm;
  int org_cad_id = 0;
  std::vector<Volume*> volumes;
  std::vector<Vertex*> vertices;
  std::vector<Curve*> curves;
  std::vector<Edge*> edges;
  std::vector<Surface*> surfaces;
  std::vector<TSur*> tsurs;
  std::vector<Face*> faces;
  std::vector<Axis*> axes;
  std::vector<FeatureGroup*> groups;
  std::vector<Instance*> instances;  // instances referring to this body
  IdTable<Vertex> vertex_ids;
  IdTable<Edge> edge_ids;
  IdTable<Face> face_ids;
  IdTable<Shell> shell_ids;
  int max_volume_index = -1;
  int max_shell_index = -1;
  std::size_t ring_position = 0;  // index in Model::bodies, so walking the ring is linear
  BodyRoughBox rough;
  bool HasContent() const;
};

struct Assembly : Attributed {
  static constexpr Type kType = Type::Assembly;
  Assembly() : Attributed(kType) {}
  int number = 0;
  int flag1 = 0, flag2 = 0;
  std::string name;
  double org_unit_mm = 1.0;
  bool geometry_in_mm = false;
  bool top = false;
  std::vector<Instance*> instances;      // children, in order
  std::vector<Instance*> referenced_by;  // instances of this assembly
};

struct Instance : dv_Element {
  static constexpr Type kType = Type::Instance;
  Instance() : dv_Element(kType) {}
  int number = 0;
  dv_Element* content = nullptr;  // Body or Assembly
  std::string name;
  double placement[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  int visible = 1;
  Assembly* parent = nullptr;
};

// The colour of what the last instance of a path places, seen through the
// whole path (outermost instance first); components 0..1.
struct InstanceColour {
  std::vector<Instance*> path;
  std::array<double, 3> rgb{};
};

// The model's rough box: the union of its bodies' boxes, each value with the ring position of
// the body that gave it, so a body counted later still loses a tie to one before it.
struct ModelRoughBox {
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  RoughBox box;
  std::size_t lo_from[3] = {kNone, kNone, kNone}, hi_from[3] = {kNone, kNone, kNone};
  bool valid = true;           // false: made again from every body's box on the next query
  std::vector<Body*> pending;  // bodies with elements appended or changed since the last query
};

struct Model : dv_Element {
  static constexpr Type kType = Type::Model;
  Model() : dv_Element(kType) {}

  int org_cad_id = 0, dst_cad_id = 0;
  int execution_type = 0;
  std::array<int, 4> org_file_ver{0, 0, 0, 0};
  std::array<int, 4> product_ver{0, 0, 0, 0};
  double unit_mm = 1.0;
  double org_unit_mm = 1.0;
  std::array<double, 8> tolerances{};
  double tol_coinc_org_mm = 0.0;
  NativeFile native;
  std::vector<Body*> bodies;
  std::vector<Assembly*> assemblies;  // every assembly, in creation order
  std::vector<Note*> notes;           // notes owned by the model
  std::vector<InstanceColour> instance_colours;
  std::unordered_set<Display, DisplayHash, DisplaySame> displays;  // what DisplayRefs point to
  Body* current_body = nullptr;
  int max_vertex_id = 0, max_edge_id = 0;  // kept up to date: numbering bases are asked often
  ModelRoughBox rough;

  dv_Element* second_layer = nullptr;      // made on first use, lives in the arena
  dv_Element* last_polygon_set = nullptr;  // the polygon set made last, still being filled

  ~Model() override;
  // Elements are placed in blocks the model owns, one after the other, and
  // are destroyed together (Clear): one allocation per block instead of one
  // per element, and no list of them (each records its own size).
  template <class T>
  T* Make() {
    static_assert(alignof(T) <= kElementAlignment);
    constexpr std::size_t bytes = (sizeof(T) + kElementAlignment - 1) & ~(kElementAlignment - 1);
    static_assert(bytes <= UINT16_MAX);
    void* memory = Allocate(bytes);
    T* e = nullptr;
    try {
      e = new (memory) T();
    } catch (...) {
      next_ -= bytes;  // the last bytes handed out: nothing was made there
      throw;
    }
    e->span = static_cast<std::uint16_t>(bytes);
    return e;
  }
  // Every element, in creation order.
  template <class F>
  void ForEachElement(F&& f) {
    for (std::size_t k = 0; k < blocks_.size(); ++k) {
      char* p = blocks_[k].memory;
      char* const end = k + 1 == blocks_.size() ? next_ : blocks_[k].memory + blocks_[k].used;
      while (p < end) {
        auto* e = reinterpret_cast<dv_Element*>(p);
        p += e->span;
        f(e);
      }
    }
  }
  void Clear();

 private:
  static constexpr std::size_t kElementAlignment = alignof(void*);  // no element needs more
  void* Allocate(std::size_t bytes);
  void ReleaseElements();
  struct Block {
    char* memory;
    std::size_t size;
    std::size_t used;  // set when the next block is started
  };
  std::vector<Block> blocks_;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

Model& TheModel();
// The rough box follows the bodies through these: GeometryAdded when a vertex, curve or surface
// is appended to a body, GeometryChanged when one it holds moves or dies or its unit changes,
// BodyRemoved when a body leaves the model's list (from that position).
void GeometryAdded(Body* body);
void GeometryChanged(Body* body);
void BodyRemoved(Model& model, std::size_t position);
// Min x, y, z, max x, y, z of every live vertex and control point of the model, in millimetres;
// false when there is none.
bool ModelRoughBoxOf(Model& model, double box[6]);
// True when the second layer holds annotations or cameras of the body (then it is not empty).
bool SecondLayerHolds(const Body* body);
void SetDefaultTolerances(Model& model);

// The handle as element of type T, or null when it is null, deleted or of another type.
template <class T>
T* As(dv_Handle handle) {
  if (handle == nullptr || !handle->alive || handle->type != T::kType) return nullptr;
  return static_cast<T*>(handle);
}

// The handle as a body or an assembly (both carry part properties and mass properties).
Attributed* AsAttributed(dv_Handle handle);

// The notes naming an element, null for an element that notes cannot name.
std::vector<Note*>* NotesOf(dv_Element* e);

// Copies a list into a malloc'd array for the caller (dv_free releases it).
int HandOut(const std::vector<dv_Element*>& list, int* count, dv_Handle** out);
template <class T>
int HandOutLive(const std::vector<T*>& list, int* count, dv_Handle** out) {
  std::vector<dv_Element*> live;
  live.reserve(list.size());
  for (T* e : list)
    if (e->alive) live.push_back(e);
  return HandOut(live, count, out);
}
char* CopyText(const std::string& text);   // malloc'd copy, null on allocation failure
const char* Text(const char* maybe_null);  // "" for null

// Warnings go to the registered callback.
void Warn(int flag, const std::string& text);

}  // namespace dravon
