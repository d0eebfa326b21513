// Assemblies and instances: the product tree, placements, top assemblies, flattening.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_set>
#include <vector>

#include "dravon/limits.h"
#include "dravon/model.h"
#include "model.hpp"
#include "units.hpp"

using namespace dravon;

// Creates an assembly, adds it to the model's assembly list and returns its handle. The number and
// flags are stored as given, with no uniqueness check. The assembly is not a top assembly until
// dv_AttachAssemblyToModel marks it, and it is placed nowhere until an instance of it is attached
// to a parent.
int dv_CreateAssembly(int number, int flag1, int flag2, const char* name, dv_Handle* assembly) {
  if (assembly == nullptr) return dv_ErrArgument;
  Model& m = TheModel();
  Assembly* a = m.Make<Assembly>();
  a->number = number;
  a->flag1 = flag1;
  a->flag2 = flag2;
  a->name = Text(name);
  m.assemblies.push_back(a);
  *assembly = a;
  return dv_OK;
}

// Only sets the top flag. TopAssemblies still leaves the assembly out while any live instance of
// it is attached to a parent.
int dv_AttachAssemblyToModel(dv_Handle assembly) {
  Assembly* a = As<Assembly>(assembly);
  if (a == nullptr) return dv_ErrArgument;
  a->top = true;
  return dv_OK;
}

int dv_SetAssemblyName(dv_Handle assembly, const char* name) {
  Assembly* a = As<Assembly>(assembly);
  if (a == nullptr) return dv_ErrArgument;
  a->name = Text(name);
  return dv_OK;
}

int dv_GetAssemblyName(dv_Handle assembly, std::string* name) {
  Assembly* a = As<Assembly>(assembly);
  if (a == nullptr || name == nullptr) return dv_ErrArgument;
  *name = a->name;
  return dv_OK;
}

// The unit can change only while the geometry is not yet in millimetres; after that the call
// returns dv_ErrState. NaN, infinite, zero and negative values are rejected.
int dv_SetAssemblyOrgUnit(dv_Handle assembly, double mm) {
  Assembly* a = As<Assembly>(assembly);
  if (a == nullptr || !std::isfinite(mm) || mm <= 0.0) return dv_ErrArgument;
  if (a->geometry_in_mm) return dv_ErrState;
  a->org_unit_mm = mm;
  return dv_OK;
}

int dv_GetAssemblyOrgUnit(dv_Handle assembly, double* mm) {
  Assembly* a = As<Assembly>(assembly);
  if (a == nullptr || mm == nullptr) return dv_ErrArgument;
  *mm = a->org_unit_mm;
  return dv_OK;
}

// The placement holds 12 doubles: the x axis in 0-2, the y axis in 3-5, the z axis in 6-8 and the
// origin in 9-11. Compose and the matrix getters read it in this layout. The element must be a
// body or an assembly.
int dv_CreateAssemblyInstance(int number, dv_Handle element, const char* name, const double placement[12],
                              dv_Handle* instance) {
  if (instance == nullptr || placement == nullptr) return dv_ErrArgument;
  Body* b = As<Body>(element);
  Assembly* a = As<Assembly>(element);
  if (b == nullptr && a == nullptr) return dv_ErrArgument;
  for (int i = 0; i < 12; ++i)
    if (!std::isfinite(placement[i])) return dv_ErrArgument;
  Instance* inst = TheModel().Make<Instance>();
  inst->number = number;
  inst->content = element;
  inst->name = Text(name);
  std::memcpy(inst->placement, placement, sizeof inst->placement);
  // The new instance is recorded on its content: in a body's instances, or in an assembly's
  // referenced_by. Its parent stays null until dv_AttachAssemblyInstance.
  if (b)
    b->instances.push_back(inst);
  else
    a->referenced_by.push_back(inst);
  *instance = inst;
  return dv_OK;
}

namespace {
// True when child is parent or contains it: attaching would make a cycle. Each
// assembly is visited once, however often it is used below child, so shared
// subassemblies cost no more than the graph's size.
bool Contains(Assembly* child, Assembly* parent) {
  // The search starts at child itself, so attaching an assembly's instance to that same assembly
  // counts as a cycle.
  std::unordered_set<Assembly*> seen{child};
  std::vector<Assembly*> pending{child};
  while (!pending.empty()) {
    Assembly* a = pending.back();
    pending.pop_back();
    if (a == parent) return true;
    // Only instances whose content is an assembly are followed; bodies end the path.
    for (Instance* i : a->instances)
      if (auto* sub = As<Assembly>(i->content))
        if (seen.insert(sub).second) pending.push_back(sub);
  }
  return false;
}
}  // namespace

int dv_AttachAssemblyInstance(dv_Handle parent, dv_Handle instance) {
  Assembly* p = As<Assembly>(parent);
  Instance* i = As<Instance>(instance);
  // An instance that already has a parent is rejected, so each instance sits in at most one
  // assembly.
  if (p == nullptr || i == nullptr || i->parent != nullptr) return dv_ErrArgument;
  // Example: if p is placed somewhere under A, attaching an instance of A to p would put A inside
  // itself, so it is refused.
  if (auto* a = As<Assembly>(i->content))
    if (Contains(a, p)) return dv_ErrArgument;
  i->parent = p;
  p->instances.push_back(i);
  return dv_OK;
}

int dv_GetAssemblyInstance(dv_Handle assembly, int* count, dv_Handle** instances) {
  Assembly* a = As<Assembly>(assembly);
  if (a == nullptr) return dv_ErrArgument;
  return HandOutLive(a->instances, count, instances);
}

int dv_GetAssemblyChildInstance(dv_Handle assembly, int* count, dv_Handle** instances) {
  // Returns exactly what dv_GetAssemblyInstance returns for the same assembly.
  return dv_GetAssemblyInstance(assembly, count, instances);
}

int dv_GetInstanceName(dv_Handle instance, std::string* name) {
  Instance* i = As<Instance>(instance);
  if (i == nullptr || name == nullptr) return dv_ErrArgument;
  *name = i->name;
  return dv_OK;
}

int dv_SetInstancePathColor(const dv_Handle* path, int length, const double rgb[3]) {
  // A path has 1 to dv_MaxAssemblyDepth instances.
  if (path == nullptr || rgb == nullptr || length < 1 || length > dv_MaxAssemblyDepth) return dv_ErrArgument;
  for (int k = 0; k < 3; ++k)
    if (!(rgb[k] >= 0.0 && rgb[k] <= 1.0)) return dv_ErrArgument;
  InstanceColour colour;
  for (int k = 0; k < length; ++k) {
    Instance* i = As<Instance>(path[k]);
    if (i == nullptr || i->content == nullptr) return dv_ErrArgument;
    // Each instance lies in the assembly the one before places.
    if (k > 0 && (i->parent == nullptr || i->parent != colour.path.back()->content)) return dv_ErrArgument;
    colour.path.push_back(i);
  }
  colour.rgb = {rgb[0], rgb[1], rgb[2]};
  auto& colours = TheModel().instance_colours;
  // Paths are compared instance by instance, so colouring the same path again only replaces its
  // colour.
  for (InstanceColour& existing : colours)
    if (existing.path == colour.path) {
      existing.rgb = colour.rgb;
      return dv_OK;
    }
  colours.push_back(std::move(colour));
  return dv_OK;
}

int dv_GetInstancePathColors(std::vector<dv_InstancePathColor>* colours) {
  if (colours == nullptr) return dv_ErrArgument;
  colours->clear();
  for (const InstanceColour& colour : TheModel().instance_colours) {
    dv_InstancePathColor out;
    bool live = true;
    // A stored colour whose path holds a deleted instance, or an instance whose content was
    // deleted, is skipped here but stays in the model's list.
    for (Instance* i : colour.path) {
      live = live && i->alive && i->content != nullptr && i->content->alive;
      out.path.push_back(i);
    }
    if (!live) continue;
    for (int k = 0; k < 3; ++k) out.rgb[k] = colour.rgb[static_cast<std::size_t>(k)];
    colours->push_back(std::move(out));
  }
  return dv_OK;
}

int dv_SetInstanceDispAttr(dv_Handle instance, int attribute, int value) {
  Instance* i = As<Instance>(instance);
  // Only attribute 1, visibility, is accepted, and any nonzero value is stored as 1.
  if (i == nullptr || attribute != 1) return dv_ErrArgument;
  i->visible = value != 0 ? 1 : 0;
  return dv_OK;
}

int dv_GetInstanceDispAttr(dv_Handle instance, int attribute, int* value) {
  Instance* i = As<Instance>(instance);
  if (i == nullptr || attribute != 1 || value == nullptr) return dv_ErrArgument;
  *value = i->visible;
  return dv_OK;
}

int dv_GetInstanceMatrix44(dv_Handle instance, double matrix[16]) {
  Instance* i = As<Instance>(instance);
  if (i == nullptr || matrix == nullptr) return dv_ErrArgument;
  const double* p = i->placement;
  // The stored axes become the matrix columns, in row-major order, with the origin in column 3.
  // Example: an x axis of (0,1,0) gives matrix[0]=0, matrix[4]=1 and matrix[8]=0.
  for (int row = 0; row < 3; ++row) {
    for (int axis = 0; axis < 3; ++axis) matrix[row * 4 + axis] = p[axis * 3 + row];
    matrix[row * 4 + 3] = p[9 + row];
  }
  matrix[12] = matrix[13] = matrix[14] = 0.0;
  matrix[15] = 1.0;
  return dv_OK;
}

int dv_GetContent(dv_Handle instance, int* kind, dv_Handle* element) {
  Instance* i = As<Instance>(instance);
  if (i == nullptr || kind == nullptr || element == nullptr) return dv_ErrArgument;
  // Deleted content gives dv_ErrNotFound. Otherwise the result is whatever dv_GetElementType
  // returns.
  if (i->content == nullptr || !i->content->alive) return dv_ErrNotFound;
  *element = i->content;
  return dv_GetElementType(i->content, kind);
}

int dv_GetInstanceData(dv_Handle instance, dv_Handle* element, int, dv_Placement* placement) {
  Instance* i = As<Instance>(instance);
  if (i == nullptr || element == nullptr || placement == nullptr) return dv_ErrArgument;
  if (i->content == nullptr || !i->content->alive) return dv_ErrNotFound;
  *element = i->content;
  // The same transpose as dv_GetInstanceMatrix44: m[row][axis] is the axis vector's component at
  // row. The unnamed int parameter is unused.
  for (int row = 0; row < 3; ++row) {
    for (int axis = 0; axis < 3; ++axis) placement->m[row][axis] = i->placement[axis * 3 + row];
    placement->t[row] = i->placement[9 + row];
  }
  return dv_OK;
}

namespace dravon {
std::vector<Assembly*> TopAssemblies() {
  std::vector<Assembly*> tops;
  for (Assembly* a : TheModel().assemblies) {
    if (!a->alive || !a->top) continue;
    bool referenced = false;
    // An instance that was created but never attached to a parent does not stop the assembly from
    // being a top.
    for (Instance* i : a->referenced_by) referenced |= i->alive && i->parent != nullptr;
    if (!referenced) tops.push_back(a);
  }
  return tops;
}
}  // namespace dravon

int dv_CollectTopAssembly(int* count, dv_Handle** assemblies) {
  return HandOutLive(TopAssemblies(), count, assemblies);
}

// Puts every top assembly and every unplaced body under one new top assembly. When there is no top
// assembly, it returns without any change, even if loose bodies exist.
int dv_CreateOneTopAssembly() {
  Model& m = TheModel();
  std::vector<Assembly*> tops = TopAssemblies();
  std::vector<Body*> loose;
  for (Body* b : m.bodies) {
    bool placed = false;
    // A body counts as placed when any live instance of it has a parent.
    for (Instance* i : b->instances) placed |= i->alive && i->parent != nullptr;
    if (b->alive && !placed) loose.push_back(b);
  }
  if (tops.empty() || (tops.size() == 1 && loose.empty())) return dv_OK;
  constexpr double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  int number = 0;
  // The new number is one above the largest existing number, dead assemblies included. Example:
  // numbers 3 and 7 give 8.
  for (Assembly* a : m.assemblies) number = std::max(number, a->number);
  dv_Handle top = nullptr;
  // The return codes are not checked. Once the old tops have parented instances in the new top,
  // TopAssemblies reports only the new one.
  dv_CreateAssembly(number + 1, 0, 0, "", &top);
  dv_AttachAssemblyToModel(top);
  auto add = [&](dv_Element* e, const std::string& name) {
    dv_Handle inst = nullptr;
    // Instance number 0 with an identity placement, so each child keeps its own coordinates.
    if (dv_CreateAssemblyInstance(0, e, name.c_str(), kIdentity, &inst) == dv_OK) dv_AttachAssemblyInstance(top, inst);
  };
  for (Assembly* a : tops) add(a, a->name);
  for (Body* b : loose) add(b, b->name);
  return dv_OK;
}

namespace {
// parent ∘ child for placements (x, y, z axes, origin), both in millimetres.
void Compose(const double* parent, const double* child, double* out) {
  // Turns a vector into parent coordinates as a sum of the parent's axes weighted by the vector's
  // components. The child's origin is turned the same way and then moved by the parent's origin.
  // Example: identity parent axes with origin (10,0,0) and a child origin of (0,5,0) give
  // (10,5,0).
  auto apply = [&](const double* v, double* r) {
    for (int k = 0; k < 3; ++k) r[k] = parent[k] * v[0] + parent[3 + k] * v[1] + parent[6 + k] * v[2];
  };
  for (int axis = 0; axis < 3; ++axis) apply(child + axis * 3, out + axis * 3);
  apply(child + 9, out + 9);
  for (int k = 0; k < 3; ++k) out[9 + k] += parent[9 + k];
}

void CollectLeaves(Assembly* a, const double* placement, std::vector<std::pair<Instance*, std::array<double, 12>>>& out,
                   int depth) {
  // Contains already prevents cycles; this cap bounds the recursion depth.
  if (depth > 1000) return;
  for (Instance* i : a->instances) {
    if (!i->alive) continue;
    std::array<double, 12> p;
    Compose(placement, i->placement, p.data());
    // Assemblies recurse with the placement composed so far. Any other content is a leaf, placed
    // relative to the top.
    if (auto* sub = As<Assembly>(i->content))
      CollectLeaves(sub, p.data(), out, depth + 1);
    else
      out.emplace_back(i, p);
  }
}
}  // namespace

int dv_MakeAllAssemblyFlat(int level) {
  // Zero or a negative level does nothing. Any positive level flattens completely; its value is
  // not otherwise used.
  if (level <= 0) return dv_OK;
  NormalizeModelUnits(TheModel());  // placements of different assemblies must share one unit
  constexpr double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // The tops are taken once, before any change, so the flattening loop and the cleanup below work
  // on the same set.
  const std::vector<Assembly*> tops_before = TopAssemblies();
  for (Assembly* top : tops_before) {
    std::vector<std::pair<Instance*, std::array<double, 12>>> leaves;
    CollectLeaves(top, kIdentity, leaves, 0);
    std::vector<Instance*> flat;
    for (auto& [leaf, p] : leaves) {
      Instance* copy = TheModel().Make<Instance>();
      copy->number = leaf->number;
      copy->content = leaf->content;
      copy->name = leaf->name;
      copy->visible = leaf->visible;
      std::memcpy(copy->placement, p.data(), sizeof copy->placement);
      copy->parent = top;
      // The copy is also registered on its body, so the body's instance queries see it.
      As<Body>(copy->content)->instances.push_back(copy);
      flat.push_back(copy);
    }
    // Every old direct child of the top is marked dead, including instances of subassemblies, and
    // the copies replace the list.
    for (Instance* old : top->instances) old->alive = false;
    top->instances = std::move(flat);
  }
  // Sub-assemblies no longer placed anywhere disappear with their instances.
  for (Assembly* a : TheModel().assemblies) {
    // The tops in tops_before are never removed here.
    if (!a->alive || std::find(tops_before.begin(), tops_before.end(), a) != tops_before.end()) continue;
    bool used = false;
    // An assembly counts as used when any live instance refers to it, even one with no parent.
    for (Instance* i : a->referenced_by) used |= i->alive;
    if (!used) {
      for (Instance* i : a->instances) i->alive = false;
      a->alive = false;
    }
  }
  return dv_OK;
}
