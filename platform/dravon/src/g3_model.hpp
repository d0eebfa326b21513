// The second model layer: components, their representations and occurrences, polygon data,
// annotations and the attributes and element references that tie them to the first layer.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "dravon/g3.h"
#include "index_column.hpp"
#include "model.hpp"

namespace dravon {

struct Component;
struct CompRep;
struct Occurrence;
struct G3Attribute;
struct PolygonSet;
struct PolygonVolume;

struct Component : dv_Element {
  static constexpr Type kType = Type::Component;
  Component() : dv_Element(kType) {}
  int kind = g3_ComponentKindPart;
  bool has_name = false;
  std::string name;            // as given, not converted
  Body* bound_body = nullptr;  // the first-layer body standing for the component
  std::vector<CompRep*> reps;
  std::vector<G3Attribute*> attributes;  // related attributes (cameras)
};

struct CompRep : dv_Element {
  static constexpr Type kType = Type::CompRep;
  CompRep() : dv_Element(kType) {}
  Component* owner = nullptr;
  bool polygon = false;  // false: the body's own (B-rep) representation
  std::vector<PolygonVolume*> volumes;
  std::vector<Occurrence*> using_occurrences;
};

// An occurrence of a component through one of its representations; a root occurrence is an
// occurrence tree.
struct Occurrence : dv_Element {
  static constexpr Type kType = Type::Occurrence;
  Occurrence() : dv_Element(kType) {}
  Component* component = nullptr;
  CompRep* rep = nullptr;
  bool attached = false;                 // attached to the model as an occurrence tree
  std::vector<G3Attribute*> attributes;  // annotations
};

// The second-layer side of a first-layer attribute (camera or annotation).
struct G3Attribute : dv_Element {
  static constexpr Type kType = Type::G3Attribute;
  G3Attribute() : dv_Element(kType) {}
  int attr_type = 0;  // g3_AttrTypeCamera or g3_AttrTypeAnnotation
  dv_Element* gav2 = nullptr;
  dv_Element* owner = nullptr;  // component or occurrence
};

struct ElementAlias : dv_Element {
  static constexpr Type kType = Type::ElementAlias;
  ElementAlias() : dv_Element(kType) {}
  dv_Element* target = nullptr;
};

struct ElementReference : dv_Element {
  static constexpr Type kType = Type::ElementReference;
  ElementReference() : dv_Element(kType) {}
  ElementAlias* alias = nullptr;
};

// Vertices, polygons (each an outer loop and holes) and groups of polygons, stored flat so that a
// mesh of millions of polygons costs a few arrays. Every index handed out is 1-based; the tables
// hold 0-based offsets and 1-based indices. Meshes are mostly alike loops (triangles), polygons
// without holes and groups of the polygons made just before them, so each table is kept only from
// the first entry that breaks its pattern; until then it is computed.
struct PolygonSet : dv_Element {
  static constexpr Type kType = Type::PolygonSet;
  PolygonSet() : dv_Element(kType) { group_begin_.push_back(0); }
  int kind = g3_PolygonSetKindDefault;
  std::vector<double> coords;  // 3 per vertex

  std::uint64_t vertex_count() const { return coords.size() / 3; }
  std::uint64_t loop_count() const { return alike_ ? alike_loops_ : loop_begin_.size() - 1; }
  std::uint64_t polygon_count() const { return holes_ ? polygon_begin_.size() - 1 : loop_count(); }
  std::uint64_t group_count() const { return group_begin_.size() - 1; }
  // Polygon p (0-based) has the loops [first_loop(p), first_loop(p + 1)); p <= polygon_count().
  std::uint64_t first_loop(std::uint64_t p) const { return holes_ ? polygon_begin_[p] : p; }
  // Loop k (0-based) has the vertex uses [first_use(k), first_use(k + 1)); k <= loop_count().
  std::uint64_t first_use(std::uint64_t k) const { return alike_ ? k * loop_size_ : loop_begin_[k]; }
  std::uint64_t use_vertex(std::uint64_t use) const { return loop_vertices_[use]; }
  // Group g (0-based) lists the entries [first_member(g), first_member(g + 1)); g <= group_count().
  std::uint64_t first_member(std::uint64_t g) const { return group_begin_[g]; }

  // Vertex indices of the uses [first, first + n), and polygon indices of the group entries.
  void CopyUseVertices(std::uint64_t first, std::uint64_t n, g3_Index* out) const {
    loop_vertices_.copy(first, n, out);
  }
  void CopyMembers(std::uint64_t first, std::uint64_t n, g3_Index* out) const {
    if (listed_members_)
      group_members_.copy(first, n, out);
    else
      for (std::uint64_t i = 0; i < n; ++i) out[i] = first + i + 1;
  }

  // count >= 1 valid vertex indices.
  void AddPolygon(const g3_Index* vertices, std::size_t count) {
    AddLoop(vertices, count);
    if (holes_) polygon_begin_.push_back(loop_count());
  }
  // A hole of the polygon added last, whose loops are the last of the table.
  void AddHoleToLastPolygon(const g3_Index* vertices, std::size_t count) {
    if (!holes_) {
      for (std::uint64_t k = 0; k <= loop_count(); ++k) polygon_begin_.push_back(k);
      holes_ = true;
    }
    AddLoop(vertices, count);
    polygon_begin_.set_back(loop_count());
  }
  // count >= 1 valid polygon indices.
  void AddGroup(const g3_Index* polygons, std::size_t count) {
    const std::uint64_t listed = group_begin_.back();
    if (!listed_members_)
      for (std::size_t i = 0; i < count; ++i)
        if (polygons[i] != listed + i + 1) {
          for (std::uint64_t m = 1; m <= listed; ++m) group_members_.push_back(m);
          listed_members_ = true;
          break;
        }
    if (listed_members_) group_members_.append(polygons, count);
    group_begin_.push_back(listed + count);
  }
  // Gives back what growing left unused, once the set is complete.
  void Trim() {
    coords.shrink_to_fit();
    for (IndexColumn* c : {&loop_vertices_, &loop_begin_, &polygon_begin_, &group_members_, &group_begin_})
      c->shrink_to_fit();
  }

 private:
  void AddLoop(const g3_Index* vertices, std::size_t count) {
    if (alike_ && alike_loops_ == 0) loop_size_ = count;
    if (alike_ && count != loop_size_) {
      for (std::uint64_t k = 0; k <= alike_loops_; ++k) loop_begin_.push_back(k * loop_size_);
      alike_ = false;
    }
    loop_vertices_.append(vertices, count);
    if (alike_)
      ++alike_loops_;
    else
      loop_begin_.push_back(loop_vertices_.size());
  }

  IndexColumn loop_vertices_;  // vertex indices of every loop, loop after loop
  // While every loop has loop_size_ uses, loop k starts at k * loop_size_ and alike_loops_ counts
  // them; from the first loop of another size, loop_begin_ holds where each starts and one past
  // the last.
  bool alike_ = true;
  std::uint64_t loop_size_ = 0, alike_loops_ = 0;
  IndexColumn loop_begin_;
  // Polygon p: loops [polygon_begin_[p], polygon_begin_[p+1]), kept from the first hole; until
  // then polygon p is loop p.
  bool holes_ = false;
  IndexColumn polygon_begin_;
  // Group members, group after group; kept from the first group that is not the run of polygons
  // after the last group's, until then entry i is polygon i + 1.
  bool listed_members_ = false;
  IndexColumn group_members_;
  IndexColumn group_begin_;
};

struct PolygonFace : dv_Element {
  static constexpr Type kType = Type::PolygonFace;
  PolygonFace() : dv_Element(kType) {}
  PolygonVolume* volume = nullptr;
  g3_Index group = 0;
  int layer = -1;  // < 0: none
  int visible = 1;
  dv_ColorBlock colour{};  // HasRgb 0: no colour record
};

struct PolygonVolume : dv_Element {
  static constexpr Type kType = Type::PolygonVolume;
  PolygonVolume() : dv_Element(kType) {}
  CompRep* rep = nullptr;
  PolygonSet* set = nullptr;
  std::vector<PolygonFace*> faces;
};

// Annotations (types 100-108, 198), their reference planes (1) and graphic data elements (12).
struct Annotation : dv_Element {
  static constexpr Type kType = Type::Annotation;
  Annotation() : dv_Element(kType) {}
  int ann_type = 0;
  G3Attribute* gav3 = nullptr;  // top-level annotations only
  double xyz[3] = {0, 0, 0};
  bool has_feature_name = false;
  std::string feature_name;
  int visible = 1;
  bool has_pmi_type = false;
  int pmi_type = 0;
  bool has_colour = false;
  double rgba[4] = {0, 0, 0, 1};
  bool has_line_type = false;
  int line_type = 1;
  bool has_thickness = false;
  int thickness_class = 1;
  bool has_gdt_type = false;
  int gdt_type = 0;
  bool has_dimension_type = false;
  int dimension_type = 0;
  // Reference plane (type 1).
  double origin[3] = {0, 0, 0};
  double u[3] = {1, 0, 0};
  double v[3] = {0, 1, 0};
  // Graphic data element (type 12): raw polylines stored flat.
  std::vector<double> values3d, values2d;
  std::vector<std::uint64_t> begin3d{0}, begin2d{0};
  PolygonSet* polygon_set = nullptr;
  // Top-level annotation.
  Annotation* ref_plane = nullptr;
  std::vector<Annotation*> graphics;
  std::vector<dv_Element*> related;
  std::vector<Annotation*> stack;
};

bool IsTopLevelAnnotationType(int type);

// Process-wide state of the second layer; one element in the model's arena.
struct SecondLayer : dv_Element {
  static constexpr Type kType = Type::G3Model;
  SecondLayer() : dv_Element(kType) {}
  std::vector<Component*> components;
  std::vector<Occurrence*> trees;  // attached occurrence trees, in order
  std::vector<Annotation*> annotations;
  std::vector<dv_Element*> cameras;  // made by g3_CreateCamera, in order
  std::unordered_map<const Body*, Component*> body_component;
  std::unordered_map<const Body*, std::size_t> annotations_in_body;  // so emptiness is O(1)
};

SecondLayer& Layer();  // made on first use
SecondLayer* LayerIfMade();

// The body's component with its B-rep representation and the occurrence using it, made on first
// use; null for a dead body.
Component* BodyComponent(Body* body);
CompRep* Gav3Rep(Component* component);  // made on first use
Occurrence* BodyOccurrence(Body* body);

// Makers used by the calls and by the GAV reader.
Component* MakeComponent(SecondLayer& layer, int kind);
CompRep* MakeRep(Component* owner, bool polygon);
Occurrence* MakeOccurrence(Component* component, CompRep* rep);
G3Attribute* MakeAttribute(int type, dv_Element* gav2, dv_Element* owner);
Annotation* MakeAnnotation(SecondLayer& layer, int type, Body* body);
void BindBody(Component* component, Body* body);

// A camera refers to a second-layer element through an element reference and its alias.
bool IsSecondLayerElement(const dv_Element* e);
dv_Element* MakeElementReference(dv_Element* target);
dv_Element* ReferenceTarget(dv_Element* e);  // the target of a reference, else e itself

}  // namespace dravon
