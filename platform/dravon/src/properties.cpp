// Part properties, mass properties, user attributes, notes, feature groups, colours, names.
#include <algorithm>
#include <cmath>
#include <set>

#include "dravon/model.h"
#include "model.hpp"

using namespace dravon;

// ---- Part properties ------------------------------------------------------------------------
#define DV_PART_TEXT(Setter, Getter, field)                     \
  int Setter(dv_Handle element, const char* text) {             \
    Attributed* a = AsAttributed(element);                      \
    if (a == nullptr) return dv_ErrArgument;                    \
    a->part.field = Text(text);                                 \
    return dv_OK;                                               \
  }                                                             \
  int Getter(dv_Handle element, std::string* text) {            \
    Attributed* a = AsAttributed(element);                      \
    if (a == nullptr || text == nullptr) return dv_ErrArgument; \
    *text = a->part.field;                                      \
    return dv_OK;                                               \
  }
// Each expansion defines a setter and a getter for one text field of the element's part record.
// Both fail with dv_ErrArgument when AsAttributed rejects the handle, and the getter also fails
// when the output pointer is null. Unlike the part source below, these fields take any text
// without checking it.
DV_PART_TEXT(dv_SetPartNumberProperty, dv_GetPartNumberProperty, number)
DV_PART_TEXT(dv_SetPartNameProperty, dv_GetPartNameProperty, name)
DV_PART_TEXT(dv_SetPartVersionProperty, dv_GetPartVersionProperty, version)
DV_PART_TEXT(dv_SetPartComment, dv_GetPartComment, comment)
DV_PART_TEXT(dv_SetPartDefinition, dv_GetPartDefinition, definition)
DV_PART_TEXT(dv_SetMaterialProperty, dv_GetMaterialProperty, material)
#undef DV_PART_TEXT

int dv_SetPartSource(dv_Handle element, const char* text) {
  Attributed* a = AsAttributed(element);
  // The text must pass ValidPartSource before anything is stored, so a rejected call leaves the
  // previous source in place.
  if (a == nullptr || !ValidPartSource(Text(text))) return dv_ErrArgument;
  a->part.source = Text(text);
  return dv_OK;
}

int dv_GetPartSource(dv_Handle element, std::string* text) {
  Attributed* a = AsAttributed(element);
  if (a == nullptr || text == nullptr) return dv_ErrArgument;
  *text = a->part.source;
  return dv_OK;
}

int dv_SetDescription(dv_Handle element, const char* text) {
  Attributed* a = AsAttributed(element);
  if (a == nullptr) return dv_ErrArgument;
  a->part.description = Text(text);
  return dv_OK;
}

// Unlike the other part getters, this one hands back a char* built by CopyText instead of filling
// a std::string. A null result from CopyText is reported as dv_ErrState.
int dv_GetDescription(dv_Handle element, char** text) {
  Attributed* a = AsAttributed(element);
  if (a == nullptr || text == nullptr) return dv_ErrArgument;
  *text = CopyText(a->part.description);
  return *text != nullptr ? dv_OK : dv_ErrState;
}

// ---- Mass properties ------------------------------------------------------------------------
namespace {
// This is one lookup for every element kind that carries mass properties. When As<T> rejects the
// handle, the null it returns reaches SetValue or GetValue, and they report it as dv_ErrArgument.
template <class T>
MassProperties* MassOf(dv_Handle h) {
  T* e = As<T>(h);
  return e != nullptr ? &e->mass : nullptr;
}
// Each scalar is reached through a pointer to an optional member. A NaN or infinite value is
// refused, so an engaged optional always holds a finite number.
int SetValue(MassProperties* m, std::optional<double> MassProperties::*field, double v) {
  if (m == nullptr || !std::isfinite(v)) return dv_ErrArgument;
  m->*field = v;
  return dv_OK;
}
int GetValue(MassProperties* m, std::optional<double> MassProperties::*field, double* v) {
  if (m == nullptr || v == nullptr) return dv_ErrArgument;
  // A value that was never set gives dv_ErrNotFound rather than an error about the arguments, and
  // *v is left untouched.
  if (!(m->*field)) return dv_ErrNotFound;
  *v = *(m->*field);
  return dv_OK;
}
int SetCentroid(MassProperties* m, const double p[3]) {
  if (m == nullptr || p == nullptr) return dv_ErrArgument;
  // All three coordinates are checked before any is written, so one bad coordinate leaves the
  // previous centroid whole.
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(p[k])) return dv_ErrArgument;
  for (int k = 0; k < 3; ++k) m->centroid[k] = p[k];
  m->centroid_set = true;
  return dv_OK;
}
int GetCentroid(MassProperties* m, int* is_set, double p[3]) {
  if (m == nullptr || is_set == nullptr || p == nullptr) return dv_ErrArgument;
  *is_set = m->centroid_set ? 1 : 0;
  for (int k = 0; k < 3; ++k) p[k] = m->centroid[k];
  return dv_OK;
}
}  // namespace

// Each kind gets eight entry points (for example dv_SetBodyVolume and dv_GetBodyDensity), all
// sharing the helpers above. T picks which element type the handle must be.
#define DV_MASS_CALLS(Kind, T)                                                                                       \
  int dv_Set##Kind##Volume(dv_Handle e, double v) { return SetValue(MassOf<T>(e), &MassProperties::volume, v); }     \
  int dv_Get##Kind##Volume(dv_Handle e, double* v) { return GetValue(MassOf<T>(e), &MassProperties::volume, v); }    \
  int dv_Set##Kind##SurfaceArea(dv_Handle e, double v) { return SetValue(MassOf<T>(e), &MassProperties::area, v); }  \
  int dv_Get##Kind##SurfaceArea(dv_Handle e, double* v) { return GetValue(MassOf<T>(e), &MassProperties::area, v); } \
  int dv_Set##Kind##Density(dv_Handle e, double v) { return SetValue(MassOf<T>(e), &MassProperties::density, v); }   \
  int dv_Get##Kind##Density(dv_Handle e, double* v) { return GetValue(MassOf<T>(e), &MassProperties::density, v); }  \
  int dv_Set##Kind##GravityPoint(dv_Handle e, const double p[3]) { return SetCentroid(MassOf<T>(e), p); }            \
  int dv_Get##Kind##GravityPoint(dv_Handle e, int* s, double p[3]) { return GetCentroid(MassOf<T>(e), s, p); }
DV_MASS_CALLS(Body, Body)
DV_MASS_CALLS(Assembly, Assembly)
DV_MASS_CALLS(Volume, Volume)
#undef DV_MASS_CALLS

int dv_GetVolumeSurfaceArea2(dv_Handle volume, int mode, double* area) {
  // Only mode 1 is accepted; it is answered by the plain volume surface-area getter.
  if (mode != 1) return dv_ErrArgument;
  return dv_GetVolumeSurfaceArea(volume, area);
}

// ---- User attributes ------------------------------------------------------------------------
int dv_CreateModelUserAttribute2(dv_Handle element, int type, const char* name, const char* value,
                                 const char* kind_text, int) {
  Attributed* owner = AsAttributed(element);
  // When AsAttributed rejects the handle, a volume handle is tried, so volumes can own user
  // attributes as well.
  if (owner == nullptr) owner = As<Volume>(element);
  // The value type must lie in -1..5 and a name is required. Value and kind text may be null and
  // go through Text.
  if (owner == nullptr || name == nullptr || type < -1 || type > 5) return dv_ErrArgument;
  UserAttribute* u = TheModel().Make<UserAttribute>();
  u->value_type = type;
  u->name = name;
  u->value = Text(value);
  u->kind_text = Text(kind_text);
  // The attribute records its body only when the owner itself is a Body; for any other owner
  // As<Body> gives null.
  u->body = As<Body>(element);
  // Attributes are appended, so two attributes with the same name can coexist on one owner.
  owner->user_attributes.push_back(u);
  return dv_OK;
}

int dv_GetElementUserAttribute(dv_Handle element, int* count, dv_Handle** attributes) {
  Attributed* owner = AsAttributed(element);
  if (owner == nullptr) owner = As<Volume>(element);
  if (owner == nullptr) return dv_ErrArgument;
  return HandOutLive(owner->user_attributes, count, attributes);
}

int dv_GetUserAttributeData2(dv_Handle attribute, int* type, char** name, char** value, char** extra) {
  UserAttribute* u = As<UserAttribute>(attribute);
  // All four outputs are required. The three strings are handed out as separate CopyText buffers.
  if (u == nullptr || type == nullptr || name == nullptr || value == nullptr || extra == nullptr) return dv_ErrArgument;
  *type = u->value_type;
  *name = CopyText(u->name);
  *value = CopyText(u->value);
  *extra = CopyText(u->kind_text);
  return dv_OK;
}

// ---- Notes ----------------------------------------------------------------------------------

int dv_CreateNote2(int id, dv_Handle owner, int count, const dv_Handle* elements, dv_Handle* note) {
  // A count of zero is allowed with a null array, which gives a note that names no elements.
  if (note == nullptr || count < 0 || (count > 0 && elements == nullptr)) return dv_ErrArgument;
  Model& m = TheModel();
  Body* body = As<Body>(owner);
  // The owner must be a Body or the model object itself; no other kind of element may own a note.
  if (body == nullptr && owner != &m) return dv_ErrArgument;
  // Every element is checked before anything is made, so a rejected call leaves no half-linked
  // note behind. Each element must be alive and able to hold notes.
  for (int i = 0; i < count; ++i) {
    dv_Element* e = elements[i];
    if (e == nullptr || !e->alive || NotesOf(e) == nullptr) return dv_ErrArgument;
    // A body's note names that body's elements only; the model's notes may name anything.
    if (body != nullptr && e != body && e->body != body) return dv_ErrArgument;
  }
  Note* n = m.Make<Note>();
  n->id = id;
  n->owner = owner;
  n->body = body;
  // The note and each element are linked in both directions. An element passed twice is listed
  // twice on both sides.
  for (int i = 0; i < count; ++i) {
    n->elements.push_back(elements[i]);
    NotesOf(elements[i])->push_back(n);
  }
  // Notes owned by the model go to the model's list, and notes owned by a body go to that body's
  // list.
  if (body == nullptr)
    m.notes.push_back(n);
  else if (std::find(body->notes.begin(), body->notes.end(), n) == body->notes.end())
    body->notes.push_back(n);
  *note = n;
  return dv_OK;
}

int dv_CreateNote(int count, const dv_Handle* elements, dv_Handle* note) {
  if (count < 1 || elements == nullptr || elements[0] == nullptr) return dv_ErrArgument;
  // The owner comes from the first element: its body when it has one, otherwise the model. For
  // example, if the first element lies in body B, dv_CreateNote2 then requires every other element
  // to lie in B too.
  dv_Handle owner = elements[0]->body != nullptr ? static_cast<dv_Handle>(elements[0]->body) : dv_GetModel();
  return dv_CreateNote2(-1, owner, count, elements, note);
}

int dv_AddNoteProperty(dv_Handle note, const char* key, const char* value) {
  Note* n = As<Note>(note);
  if (n == nullptr || key == nullptr || *key == '\0') return dv_ErrArgument;
  // The key must be non-empty. A repeated key is appended, not replaced, and dv_GetNoteProperty
  // returns the earliest entry.
  n->properties.emplace_back(key, Text(value));
  return dv_OK;
}

int dv_GetElementNote(dv_Handle element, int* count, dv_Handle** notes) {
  // The element must be alive and able to hold notes; NotesOf returning null means it cannot.
  if (element == nullptr || !element->alive) return dv_ErrArgument;
  std::vector<Note*>* list = NotesOf(element);
  if (list == nullptr) return dv_ErrArgument;
  return HandOutLive(*list, count, notes);
}

int dv_GetNoteProperty(dv_Handle note, const char* key, int* found, std::string* value) {
  Note* n = As<Note>(note);
  if (n == nullptr || key == nullptr || found == nullptr || value == nullptr) return dv_ErrArgument;
  *found = 0;
  for (const auto& [k, v] : n->properties)
    if (k == key) {
      *found = 1;
      *value = v;  // the first one of that key
      return dv_OK;
    }
  return dv_OK;
}

// ---- Feature groups -------------------------------------------------------------------------
int dv_CreateFeatureGroup(int id, dv_Handle body, int flag, int count, const dv_Handle* elements, const char* name,
                          dv_Handle* group) {
  Body* b = As<Body>(body);
  // Every element must be alive and lie in this body; otherwise nothing is created.
  if (b == nullptr || group == nullptr || count < 0 || (count > 0 && elements == nullptr)) return dv_ErrArgument;
  for (int i = 0; i < count; ++i)
    if (elements[i] == nullptr || !elements[i]->alive || elements[i]->body != b) return dv_ErrArgument;
  FeatureGroup* g = TheModel().Make<FeatureGroup>();
  g->id = id;
  g->body = b;
  g->flag = flag;
  g->name = Text(name);
  // The handles are copied in input order, and duplicates are kept.
  g->elements.assign(elements, elements + count);
  b->groups.push_back(g);
  *group = g;
  return dv_OK;
}

int dv_GetBodyFeatureGroups(dv_Handle body, int* count, dv_Handle** groups) {
  Body* b = As<Body>(body);
  if (b == nullptr) return dv_ErrArgument;
  return HandOutLive(b->groups, count, groups);
}

int dv_GetFeatureGroupData(dv_Handle group, std::string* name, int* count, dv_Handle** elements) {
  FeatureGroup* g = As<FeatureGroup>(group);
  if (g == nullptr || name == nullptr) return dv_ErrArgument;
  *name = g->name;
  return HandOutLive(g->elements, count, elements);
}

// ---- Colours --------------------------------------------------------------------------------
// An RGB colour id packs the percent triple: 1000000 + r * 10201 + g * 101 + b.
namespace {
// Ids below this base are never RGB ids.
constexpr int kRgbIdBase = 1000000;
// Each channel is a percentage, held to 0..100 before it is packed.
int Clamp(int v) { return v < 0 ? 0 : (v > 100 ? 100 : v); }
}  // namespace

// 10201 is 101 squared, so each clamped channel takes one base-101 digit. For example, (100, 50,
// 0) packs as 1000000 + 1020100 + 5050 + 0 = 2025150, and (150, -3, 7) is clamped to (100, 0, 7)
// first.
int ConvertRgbToId(int r, int g, int b) { return kRgbIdBase + Clamp(r) * 10201 + Clamp(g) * 101 + Clamp(b); }

int dv_ConvertGav2ColorIdToMaterialColorRgb(int colour_id, dv_ColorRecord* record) {
  if (record == nullptr) return dv_ErrArgument;
  *record = dv_ColorRecord{};
  int packed = colour_id - kRgbIdBase;
  // The largest packed value is 100*10201 + 100*101 + 100 = 1030300. Anything above that, or any
  // id below the base, is not an RGB id.
  if (colour_id < kRgbIdBase || packed > 100 * 10201 + 100 * 101 + 100) return dv_ErrNotFound;
  record->kind = 1;
  // This unpacks the base-101 digits. For id 2025150 the packed value is 1025150, so r =
  // 1025150/10201 = 100 → 1.0, g = (1025150/101) % 101 = 10150 % 101 = 50 → 0.5, and b = 1025150 %
  // 101 = 0 → 0.0.
  record->r = (packed / 10201) / 100.0;
  record->g = (packed / 101 % 101) / 100.0;
  record->b = (packed % 101) / 100.0;
  return dv_OK;
}

int dv_GetElementDefaultColor(int element_kind, int* colour_id) {
  if (colour_id == nullptr) return dv_ErrArgument;
  (void)element_kind;
  *colour_id = -1;  // no kind has a default colour: elements carry their own
  return dv_OK;
}

// ---- Names ----------------------------------------------------------------------------------
namespace {
// Characters a file name cannot hold on the systems the files travel to.
bool Prohibited(unsigned char c) {
  return c < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
}

// The name is fixed in a set order. Prohibited characters become '_', trailing spaces and dots are
// stripped, and then a '_' is prefixed when the part before the first dot matches a reserved
// device name in any letter case. For example, "com1.txt" becomes "_com1.txt". The return value
// tells whether the name changed.
bool FixName(std::string& name) {
  bool changed = false;
  for (char& c : name)
    if (Prohibited(static_cast<unsigned char>(c))) c = '_', changed = true;
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back(), changed = true;
  static const char* kReserved[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                    "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                    "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  // Without a dot, find returns npos, and the whole name is compared.
  std::string upper = name.substr(0, name.find('.'));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* r : kReserved)
    if (upper == r) {
      name.insert(0, "_");
      return true;
    }
  return changed;
}
}  // namespace

int dv_AvoidProhibitedNameOnWindows2(int) {
  Model& m = TheModel();
  // Every listed body is fixed, while dead assemblies are skipped. The int argument is ignored.
  for (Body* b : m.bodies) FixName(b->name);
  for (Assembly* a : m.assemblies)
    if (a->alive) FixName(a->name);
  return dv_OK;
}

int dv_AvoidSameNameObject(int) {
  // Bodies and assemblies share one name space (each may become a file); later ones get "_2", "_3"...
  Model& m = TheModel();
  std::set<std::string> used;
  auto unique = [&](std::string& name) {
    // An empty name stays empty and does not take a place in the set.
    if (name.empty()) return;
    std::string candidate = name;
    // This tries "_2", "_3" and so on until a candidate is free. For example, names "A", "A_2" and
    // "A" become "A", "A_2" and "A_3", because "A_2" is already taken when the third name is
    // checked.
    for (int n = 2; used.count(candidate) != 0; ++n) candidate = name + "_" + std::to_string(n);
    name = candidate;
    used.insert(name);
  };
  for (Body* b : m.bodies) unique(b->name);
  for (Assembly* a : m.assemblies)
    if (a->alive) unique(a->name);
  return dv_OK;
}
