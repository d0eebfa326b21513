// Second layer: the model, components, representations, occurrence trees, attributes, element
// references and cameras.
#include <algorithm>
#include <cmath>

#include "camera.hpp"
#include "dravon/dravon.h"
#include "g3_model.hpp"

namespace dravon {

// Gives the second layer only if something has already made it, so read-only queries and checks
// can run without creating it.
SecondLayer* LayerIfMade() {
  Model& m = TheModel();
  return m.second_layer != nullptr ? static_cast<SecondLayer*>(m.second_layer) : nullptr;
}

// Makes the second layer in the model's arena on first use and stores it on the model, so every
// later call gets the same one.
SecondLayer& Layer() {
  Model& m = TheModel();
  if (m.second_layer == nullptr) m.second_layer = m.Make<SecondLayer>();
  return *static_cast<SecondLayer*>(m.second_layer);
}

// A body holds second-layer data if it has annotations, if its component has attributes, or if a
// polygon representation of that component has a volume with at least one face. A body with no
// bound component holds nothing.
bool SecondLayerHolds(const Body* body) {
  SecondLayer* layer = LayerIfMade();
  if (layer == nullptr) return false;
  if (layer->annotations_in_body.count(body) != 0) return true;
  auto it = layer->body_component.find(body);
  if (it == layer->body_component.end()) return false;
  const Component* component = it->second;
  // Attributes of the component, such as cameras, count on their own, whatever its representations
  // hold.
  if (!component->attributes.empty()) return true;
  // A polygon volume of no face holds nothing.
  for (const CompRep* rep : component->reps)
    for (const PolygonVolume* volume : rep->polygon ? rep->volumes : std::vector<PolygonVolume*>{})
      if (!volume->faces.empty()) return true;
  return false;
}

// Each component is recorded in the layer, which is the list g3_GetAttributeGav3Attribute searches
// for cameras.
Component* MakeComponent(SecondLayer& layer, int kind) {
  Component* c = TheModel().Make<Component>();
  c->kind = kind;
  layer.components.push_back(c);
  return c;
}

// The representation is appended to its owner. Order matters because Gav3Rep takes the first
// non-polygon representation it finds.
CompRep* MakeRep(Component* owner, bool polygon) {
  CompRep* r = TheModel().Make<CompRep>();
  r->owner = owner;
  r->polygon = polygon;
  owner->reps.push_back(r);
  return r;
}

// The occurrence is listed on its representation but is not attached to the model; only
// g3_AttachModelOccTree puts it in the layer's trees.
Occurrence* MakeOccurrence(Component* component, CompRep* rep) {
  Occurrence* o = TheModel().Make<Occurrence>();
  o->component = component;
  o->rep = rep;
  rep->using_occurrences.push_back(o);
  return o;
}

G3Attribute* MakeAttribute(int type, dv_Element* gav2, dv_Element* owner) {
  G3Attribute* a = TheModel().Make<G3Attribute>();
  a->attr_type = type;
  a->gav2 = gav2;
  a->owner = owner;
  return a;
}

// Links both ways: the component points at the body and the layer maps the body to the component.
// Binding the same body again replaces its map entry.
void BindBody(Component* component, Body* body) {
  component->bound_body = body;
  Layer().body_component[body] = component;
}

// Null for a null or dead body. Otherwise it looks the body up and, on first use, makes a part
// component and binds it, so repeated calls give the same component.
Component* BodyComponent(Body* body) {
  if (body == nullptr || !body->alive) return nullptr;
  SecondLayer& layer = Layer();
  auto it = layer.body_component.find(body);
  if (it != layer.body_component.end()) return it->second;
  Component* c = MakeComponent(layer, g3_ComponentKindPart);
  BindBody(c, body);
  return c;
}

// When a new B-rep representation is made, an occurrence using it is made along with it.
CompRep* Gav3Rep(Component* component) {
  for (CompRep* r : component->reps)
    if (!r->polygon) return r;
  CompRep* r = MakeRep(component, false);
  MakeOccurrence(component, r);
  return r;
}

Occurrence* BodyOccurrence(Body* body) {
  Component* c = BodyComponent(body);
  if (c == nullptr) return nullptr;
  CompRep* r = Gav3Rep(c);
  // A B-rep representation made elsewhere without an occurrence gets one here, so front() below
  // has an element to return.
  if (r->using_occurrences.empty()) MakeOccurrence(c, r);
  return r->using_occurrences.front();
}

bool IsSecondLayerElement(const dv_Element* e) {
  switch (e->type) {
    case Type::G3Model:
    case Type::Component:
    case Type::CompRep:
    case Type::Occurrence:
    case Type::G3Attribute:
    case Type::ElementReference:
    case Type::ElementAlias:
    case Type::PolygonVolume:
    case Type::PolygonSet:
    case Type::PolygonFace:
    case Type::Annotation: return true;
    default: return false;
  }
}

// Makes two elements: the alias holds the target and the reference holds the alias.
dv_Element* MakeElementReference(dv_Element* target) {
  Model& m = TheModel();
  ElementAlias* alias = m.Make<ElementAlias>();
  alias->target = target;
  ElementReference* ref = m.Make<ElementReference>();
  ref->alias = alias;
  return ref;
}

// Unwraps a single reference; any other element, including an alias, comes back unchanged.
dv_Element* ReferenceTarget(dv_Element* e) {
  if (auto* r = As<ElementReference>(e)) return r->alias->target;
  return e;
}

}  // namespace dravon

using namespace dravon;

namespace {
// False until the layer exists, so callers must first get the handle from g3_GetModel.
bool IsModel3(dv_Handle h) {
  SecondLayer* layer = LayerIfMade();
  return h != nullptr && layer != nullptr && h == layer;
}

// Attributes whose first-layer element is dead are left out of the result.
std::vector<dv_Element*> AttributesOfType(const std::vector<G3Attribute*>& list, int type) {
  std::vector<dv_Element*> out;
  for (G3Attribute* a : list)
    if (a->attr_type == type && a->gav2->alive) out.push_back(a);
  return out;
}

// A null array counts as not finite.
bool Finite(const double* v, int n) {
  if (v == nullptr) return false;
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}
}  // namespace

// Accepts only the current model, and makes the second layer if needed.
int g3_GetModel(dv_Handle model, dv_Handle* model3) {
  if (model3 == nullptr || model != dv_GetModel()) return dv_ErrArgument;
  *model3 = &Layer();
  return dv_OK;
}

// Only the part kind is accepted.
int g3_CreateComponent(dv_Handle model3, int kind, dv_Handle* component) {
  if (!IsModel3(model3) || component == nullptr || kind != g3_ComponentKindPart) return dv_ErrArgument;
  *component = MakeComponent(Layer(), kind);
  return dv_OK;
}

int g3_SetComponentName(dv_Handle component, const char* name) {
  Component* c = As<Component>(component);
  if (c == nullptr || name == nullptr) return dv_ErrArgument;
  c->has_name = true;
  c->name = name;
  return dv_OK;
}

int g3_CreatePolygonRep(dv_Handle component, dv_Handle* polygon_rep) {
  Component* c = As<Component>(component);
  if (c == nullptr || polygon_rep == nullptr) return dv_ErrArgument;
  *polygon_rep = MakeRep(c, true);
  return dv_OK;
}

// The representation must belong to the component. The new occurrence is a tree only after
// g3_AttachModelOccTree.
int g3_CreateComponentOccTree(dv_Handle component, dv_Handle rep, dv_Handle* tree) {
  Component* c = As<Component>(component);
  CompRep* r = As<CompRep>(rep);
  if (c == nullptr || r == nullptr || r->owner != c || tree == nullptr) return dv_ErrArgument;
  *tree = MakeOccurrence(c, r);
  return dv_OK;
}

int g3_AttachModelOccTree(dv_Handle model3, dv_Handle tree) {
  Occurrence* o = As<Occurrence>(tree);
  if (!IsModel3(model3) || o == nullptr) return dv_ErrArgument;
  // Attaching the same tree twice is a state error. Trees keep their attach order.
  if (o->attached) return dv_ErrState;
  o->attached = true;
  Layer().trees.push_back(o);
  return dv_OK;
}

// Gives each attached tree whose component has no live body a new body, named after the component
// (an empty name if none was set). If adding a body fails, the call stops with bodies added
// earlier already bound.
int g3_CnvOccTreeToV2AssemblyAll(int mode) {
  if (mode != 0) return dv_ErrArgument;
  SecondLayer* layer = LayerIfMade();
  if (layer == nullptr) return dv_OK;
  Model& m = TheModel();
  Body* current = m.current_body;
  for (Occurrence* tree : layer->trees) {
    Component* c = tree->component;
    if (c->bound_body != nullptr && c->bound_body->alive) continue;
    // The next free body number keeps body numbers unique.
    int number = 0;
    // The maximum is scanned again for each tree, so bodies added by earlier trees count. For
    // example, bodies 3 and 7 give the new body number 8, and the next tree gives 9.
    for (Body* b : m.bodies) number = std::max(number, b->number);
    dv_Handle body = nullptr;
    if (dv_addbdy(number + 1, -1, -1, &body) != dv_OK) return dv_ErrState;
    static_cast<Body*>(body)->name = c->name;
    BindBody(c, static_cast<Body*>(body));
  }
  // A current body that existed before the call is set back; if there was none, whatever the loop
  // left stays current.
  m.current_body = current != nullptr ? current : m.current_body;
  return dv_OK;
}

// The B-rep representation is made before the list is handed out, so it is among the
// representations returned.
int g3_GetBodyAllCompRep(dv_Handle body, int* count, dv_Handle** reps) {
  Body* b = As<Body>(body);
  if (b == nullptr) return dv_ErrArgument;
  Component* c = BodyComponent(b);
  Gav3Rep(c);
  return HandOutLive(c->reps, count, reps);
}

// Null for the B-rep representation and for non-representations.
dv_Handle g3_CastCompRepToPolygonRep(dv_Handle rep) {
  CompRep* r = As<CompRep>(rep);
  return r != nullptr && r->polygon ? r : nullptr;
}

int g3_GetBodyGav3CompRep(dv_Handle body, dv_Handle* rep) {
  Body* b = As<Body>(body);
  if (b == nullptr || rep == nullptr) return dv_ErrArgument;
  *rep = Gav3Rep(BodyComponent(b));
  return dv_OK;
}

int g3_GetCompRepAllUsingOccurrence(dv_Handle rep, int* count, dv_Handle** occurrences) {
  CompRep* r = As<CompRep>(rep);
  if (r == nullptr) return dv_ErrArgument;
  return HandOutLive(r->using_occurrences, count, occurrences);
}

int g3_GetCompRepOwnerComponent(dv_Handle rep, dv_Handle* component) {
  CompRep* r = As<CompRep>(rep);
  if (r == nullptr || component == nullptr) return dv_ErrArgument;
  *component = r->owner;
  return dv_OK;
}

dv_Handle g3_CastComponentToElement(dv_Handle component) { return As<Component>(component); }

int g3_GetOccurrenceAllAttributeOfType(dv_Handle occurrence, int type, int* count, dv_Handle** attributes) {
  Occurrence* o = As<Occurrence>(occurrence);
  if (o == nullptr) return dv_ErrArgument;
  return HandOut(AttributesOfType(o->attributes, type), count, attributes);
}

// A component answers from its own attributes; any other handle is treated as an occurrence, and
// one of neither kind is an argument error.
int g3_GetElementAllRelatedAttributeOfType(dv_Handle element, int type, int* count, dv_Handle** attributes) {
  if (auto* c = As<Component>(element)) return HandOut(AttributesOfType(c->attributes, type), count, attributes);
  return g3_GetOccurrenceAllAttributeOfType(element, type, count, attributes);
}

int g3_GetAttributeGav2Attribute(dv_Handle attribute, dv_Handle* gav2) {
  G3Attribute* a = As<G3Attribute>(attribute);
  if (a == nullptr || gav2 == nullptr) return dv_ErrArgument;
  // A dead first-layer element is reported as not found rather than handed out.
  if (!a->gav2->alive) return dv_ErrNotFound;
  *gav2 = a->gav2;
  return dv_OK;
}

int g3_GetGav2Attribute(dv_Handle attribute, dv_Handle* gav2) { return g3_GetAttributeGav2Attribute(attribute, gav2); }

// An annotation carries its second-layer attribute directly. A camera is found by scanning every
// component's attributes, and any other element gives null.
dv_Handle g3_GetAttributeGav3Attribute(dv_Handle gav2) {
  if (auto* a = As<Annotation>(gav2)) return a->gav3;
  if (As<Camera>(gav2) == nullptr) return nullptr;
  SecondLayer* layer = LayerIfMade();
  if (layer == nullptr) return nullptr;
  for (Component* c : layer->components)
    for (G3Attribute* a : c->attributes)
      if (a->gav2 == gav2) return a;
  return nullptr;
}

dv_Handle g3_CastAttributeToElement(dv_Handle attribute) { return As<G3Attribute>(attribute); }
dv_Handle g3_CastElementToAttribute(dv_Handle element) { return As<G3Attribute>(element); }
dv_Handle g3_CastElementToElementReference(dv_Handle element) { return As<ElementReference>(element); }

dv_Handle g3_GetElementReferenceAlias(dv_Handle reference) {
  ElementReference* r = As<ElementReference>(reference);
  return r != nullptr ? r->alias : nullptr;
}

// The list has at most one element, and is empty when the target is null or dead.
int g3_ResolveElementAlias(dv_Handle alias, int* count, dv_Handle** elements) {
  ElementAlias* a = As<ElementAlias>(alias);
  if (a == nullptr) return dv_ErrArgument;
  std::vector<dv_Element*> targets;
  if (a->target != nullptr && a->target->alive) targets.push_back(a->target);
  return HandOut(targets, count, elements);
}

// The projection must be 0 or 1 and reserved must be 0. The nine axis values are taken as three
// rows of three.
int g3_CreateCamera(int type, dv_Handle component, int projection, int reserved, const double axes[9],
                    const double eye[3], dv_Handle* camera) {
  Component* c = As<Component>(component);
  if (type != g3_AttrTypeCamera || c == nullptr || (projection != 0 && projection != 1) || reserved != 0 ||
      !Finite(axes, 9) || !Finite(eye, 3) || camera == nullptr)
    return dv_ErrArgument;
  Camera* cam = MakeCamera(c, projection, axes, axes + 3, axes + 6, eye, 0.0);
  // The attribute goes on the component, which is where g3_GetAttributeGav3Attribute looks for
  // cameras. The layer's camera list keeps the cameras in creation order.
  c->attributes.push_back(MakeAttribute(g3_AttrTypeCamera, cam, c));
  Layer().cameras.push_back(cam);
  *camera = cam;
  return dv_OK;
}
