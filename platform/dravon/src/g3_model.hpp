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
// hold 0-based offsets and 1-based indices.
struct PolygonSet : dv_Element {
  static constexpr Type kType = Type::PolygonSet;
  PolygonSet() : dv_Element(kType) { loop_begin.push_back(0), group_begin.push_back(0); }
  int kind = g3_PolygonSetKindDefault;
  std::vector<double> coords;  // 3 per vertex
  IndexColumn loop_vertices;   // vertex indices of every loop, loop after loop
  IndexColumn loop_begin;      // loop k: loop_vertices[loop_begin[k], loop_begin[k+1])
  IndexColumn group_members;   // polygon indices, group after group
  IndexColumn group_begin;

  std::uint64_t vertex_count() const { return coords.size() / 3; }
  std::uint64_t loop_count() const { return loop_begin.size() - 1; }
  std::uint64_t polygon_count() const { return holes_ ? polygon_begin_.size() - 1 : loop_count(); }
  std::uint64_t group_count() const { return group_begin.size() - 1; }
  // Polygon p (0-based) has the loops [first_loop(p), first_loop(p + 1)).
  std::uint64_t first_loop(std::uint64_t p) const { return holes_ ? polygon_begin_[p] : p; }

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
  // Gives back what growing left unused, once the set is complete.
  void Trim() {
    coords.shrink_to_fit();
    for (IndexColumn* c : {&loop_vertices, &loop_begin, &polygon_begin_, &group_members, &group_begin})
      c->shrink_to_fit();
  }

 private:
  void AddLoop(const g3_Index* vertices, std::size_t count) {
    loop_vertices.append(vertices, count);
    loop_begin.push_back(loop_vertices.size());
  }
  // Polygon p: loops [polygon_begin_[p], polygon_begin_[p+1]). Kept only once a polygon has a
  // hole; until then polygon p is loop p.
  bool holes_ = false;
  IndexColumn polygon_begin_;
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
