// The body of the instances the user selected by number (-e): faces, shells,
// solids and surface models become volumes of one shell each, edges and
// curves isolated curves, and any other number is sought among the elements
// of the geometric sets.
#include <cctype>
#include <string>

#include "core/STEPUtilUnits.h"
#include "core/TextEncoding.h"
#include "dravon/g3.h"
#include "reader/FreeElementSupport.h"
#include "reader/BrepSupport.h"
#include "reader/STEP2VOD.h"

namespace {

constexpr double kDegreeInRadians = 0.017453292519943295;

// The first instance referring to object that is of the named type, or null.
RoseObject* FirstUserOfType(RoseDesign* design, RoseObject* object, const char* type_name) {
  if (object == nullptr) return nullptr;
  RoseBackPointerCursor users = design->users(object);
  for (RoseObject* user = users.next(); user != nullptr; user = users.next())
    if (user->isa(type_name)) return user;
  return nullptr;
}

// The instance of that number when it is of the named type (or a subtype).
RoseObject* InstanceOfType(RoseDesign* design, long id, const char* type_name) {
  if (id <= 0 || id > 0xffffffffL) return nullptr;
  RoseObject* object = design->findById(static_cast<std::uint32_t>(id));
  return object != nullptr && object->isa(type_name) ? object : nullptr;
}

bool HasPolyLoopBound(stp_face* face) {
  const SetOfstp_face_bound* bounds = face->bounds();
  for (std::size_t i = 0; bounds != nullptr && i < bounds->size(); ++i) {
    const stp_face_bound* bound = bounds->get(i);
    if (bound != nullptr && bound->bound() != nullptr && bound->bound()->isa("poly_loop")) return true;
  }
  return false;
}

// What an id that selects nothing names: the type of its instance (empty
// when no instance has it).
pellam::Error SelectionNothing(RoseDesign* design, long id) {
  RoseObject* object = id > 0 && id <= 0xffffffffL ? design->findById(static_cast<std::uint32_t>(id)) : nullptr;
  std::string type;
  if (object != nullptr) {
    type = object->typeName();
    for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  pellam::Error nothing(pellam::ErrorKind::kSelectionEmpty, 0);
  nothing.entity = id;
  nothing.entity_type = type;
  return nothing;
}

// A component of its own for a selected faceted face, with a polygon volume
// and its set (nulls where the kernel refused); named when a name is given.
void MakeFaceComponent(dv_Handle model, const char* name, dv_Handle* polygon_volume, dv_Handle* polygon_set) {
  dv_Handle model3 = nullptr;
  dv_Handle component = nullptr;
  dv_Handle polygon_rep = nullptr;
  dv_Handle tree = nullptr;
  if (g3_GetModel(model, &model3) == 0 && model3 != nullptr && g3_CreateComponent(model3, 3, &component) == 0 &&
      component != nullptr) {
    if (name != nullptr) g3_SetComponentName(component, name);
    if (g3_CreatePolygonRep(component, &polygon_rep) == 0 && polygon_rep != nullptr) {
      if (g3_CreateComponentOccTree(component, polygon_rep, &tree) == 0 && tree != nullptr)
        g3_AttachModelOccTree(model3, tree);
      if (g3_CreatePolygonRepVolume(polygon_rep, polygon_volume) == 0 && *polygon_volume != nullptr &&
          g3_InitializePolygonVolumeByDefaultPolygonSet(*polygon_volume, 2, polygon_set) != 0)
        *polygon_set = nullptr;
    }
  }
}

}  // namespace

// The element of a geometric set that id selects, from the sets of the
// design's geometrically bounded representations, each item once.
void STEP2VOD::LoadSelectedSetElement(const std::vector<RoseObject*>& set_representations, dv_Handle body, long id) {
  std::set<RoseObject*> visited;
  for (RoseObject* object : set_representations) {
    auto* set_representation = rose_cast<stp_representation>(object);
    const SetOfstp_representation_item* items = set_representation ? set_representation->items() : nullptr;
    if (items == nullptr) continue;
    TakeContextUnits(set_representation->context_of_items(), body);
    for (std::size_t i = 0; i < items->size(); ++i) {
      RoseObject* item = items->getObject(i);
      if (item == nullptr || !visited.insert(item).second) continue;
      if (item->isa("geometric_set")) LoadGeometricSet(rose_cast<stp_geometric_set>(item), body, id);
    }
  }
}

long STEP2VOD::LoadSelectedProduct(const std::set<long>& entity_ids, const std::string& file_stem) {
  Progress.TotalEntityCount = static_cast<std::int64_t>(entity_ids.size());
  FreeGeometry.Clear();
  Edges.PolyLoopEdgeCache.clear();
  dv_Handle body = nullptr;
  if (dv_addbdy(Walk.NextBodyNumber++, -1, -1, &body) != 0 || body == nullptr) return 0;

  RoseDesign* design = rose_context().currentDesign();
  const std::string name = !file_stem.empty() || design == nullptr ? file_stem : rose_file::stem(design->name());
  const std::string body_name = STEPUtil::StepTextToUtf8(name.c_str());
  dv_SetBodyName(body, body_name.c_str());
  Geometry.Units.LengthUnitFactor = 1.0;
  Geometry.Units.AngleUnitFactor = kDegreeInRadians;
  dv_Handle model = dv_GetModel();
  dv_SetBodyOrgUnit(body, 1.0);
  dv_SetModelOrgUnit(model, 1.0);
  dv_SetModelUnit(model, 1.0);
  if (design == nullptr) return 0;
  design->buildBackPointers();
  LoadContextSlots(nullptr, Shape.DisplaySlots, Geometry.Units.LengthUnitFactor);

  // The body takes the units of the design's first representation context;
  // the geometry of a representation in another unit is scaled into it.
  RoseObject* first_context = nullptr;
  for (RoseObject* object : design->instancesOf("representation")) {
    auto* representation = rose_cast<stp_representation>(object);
    if (representation != nullptr && representation->context_of_items() != nullptr &&
        representation->context_of_items()->isa("geometric_representation_context")) {
      first_context = representation->context_of_items();
      break;
    }
  }
  const ContextUnits units = StartBodyUnits(first_context, body);
  Shape.BodyLengthUnit = first_context != nullptr ? units.length_mm : 0.0;
  Shape.GeometryScale = 1.0;

  const std::vector<RoseObject*> set_representations = [&] {
    std::vector<RoseObject*> out = design->instancesOf("geometrically_bounded_surface_shape_representation");
    // Points and curves are also selected in wireframe models.
    for (RoseObject* r : design->instancesOf("geometrically_bounded_wireframe_shape_representation")) out.push_back(r);
    return out;
  }();

  // An id that selects nothing fails the read, named with what it is.
  Census.IdsSelectingNothing.clear();
  for (const long id : entity_ids) {
    Geometry.Units.LengthUnitFactor = units.length_mm;
    Geometry.Units.AngleUnitFactor = units.angle_rad;
    Shape.GeometryScale = 1.0;
    switch (LoadSelection(design, id, body, units, file_stem.empty() ? nullptr : body_name.c_str())) {
      case SelectionRead::kNothing: Census.IdsSelectingNothing.push_back(SelectionNothing(design, id)); break;
      case SelectionRead::kSetElement: LoadSelectedSetElement(set_representations, body, id); break;
      case SelectionRead::kRead: break;
    }
  }
  Shape.GeometryScale = 1.0;
  LoadCurves(body);
  LoadIsolatedSurfaces(body);
  design->releaseBackPointers();
  Shape.BodyLengthUnit = 0.0;
  return 0;
}

STEP2VOD::SelectionRead STEP2VOD::LoadSelection(RoseDesign* design, long id, dv_Handle body, const ContextUnits& units,
                                                const char* component_name) {
  auto* face = rose_cast<stp_face>(InstanceOfType(design, id, "face"));
  if (face == nullptr) {
    RoseObject* curve = nullptr;
    if (auto* edge = rose_cast<stp_edge_curve>(InstanceOfType(design, id, "edge_curve"))) curve = edge->edge_geometry();
    if (curve == nullptr) curve = InstanceOfType(design, id, "curve");
    if (curve != nullptr) {
      FreeGeometry.PendingCurves.push_back(curve);
      FreeGeometry.PendingCurveItems.push_back(nullptr);
      FreeGeometry.PendingCurveScales.push_back(1.0);
      return SelectionRead::kRead;
    }
  }

  const bool as_polygons = face != nullptr && Options->ConvertPolyLoop >= 2 && HasPolyLoopBound(face);
  if (as_polygons) {
    // Each selected faceted face in a component of its own.
    dv_Handle polygon_volume = nullptr;
    dv_Handle polygon_set = nullptr;
    MakeFaceComponent(dv_GetModel(), component_name, &polygon_volume, &polygon_set);
    if (!LoadTessellatedFaces(face, polygon_volume, polygon_set, -1, nullptr)) ++Census.ShapesLeftEmpty;
  }

  RoseObject* topological = nullptr;
  if (face != nullptr) {
    topological = FirstUserOfType(design, face, "topological_representation_item");
  } else {
    for (const char* kind : {"closed_shell", "open_shell", "connected_face_set"})
      if (topological == nullptr) topological = InstanceOfType(design, id, kind);
  }
  // A shell that an oriented shell turns (a void's closed shell, say) is
  // listed by that shell only: the item is reached through it.
  RoseObject* listed = topological;
  if (topological != nullptr && FirstUserOfType(design, topological, "geometric_representation_item") == nullptr) {
    for (const char* kind : {"oriented_closed_shell", "oriented_open_shell"})
      if (RoseObject* oriented = FirstUserOfType(design, topological, kind)) listed = oriented;
  }
  RoseObject* geometric = nullptr;
  if (listed != nullptr) {
    geometric = FirstUserOfType(design, listed, "geometric_representation_item");
  } else {
    for (const char* kind : {"manifold_solid_brep", "shell_based_surface_model"})
      if (geometric == nullptr) geometric = InstanceOfType(design, id, kind);
  }
  auto* representation = rose_cast<stp_representation>(FirstUserOfType(design, geometric, "representation"));

  if (geometric == nullptr || representation == nullptr) {
    // Any other number may name an element of a geometric set.
    RoseObject* element = InstanceOfType(design, id, "geometric_representation_item");
    if (face == nullptr && (element == nullptr || FirstUserOfType(design, element, "geometric_set") == nullptr))
      return SelectionRead::kNothing;
    return SelectionRead::kSetElement;
  }

  TakeContextUnits(representation->context_of_items(), body);
  // A solid selected, or its outer shell, is the solid with its voids, and a
  // surface model its shells, as the products path reads them; a void's
  // shell (turned or not) is the cavity, a solid of its own bounded by the
  // closed shell as written.
  auto* solid = face == nullptr ? rose_cast<stp_manifold_solid_brep>(geometric) : nullptr;
  if (solid != nullptr && (topological == nullptr || topological == solid->outer())) {
    LoadManifoldSolidBrep(solid, body, units);
    return SelectionRead::kRead;
  }
  auto* surface_model = rose_cast<stp_shell_based_surface_model>(geometric);
  if (surface_model != nullptr && face == nullptr && topological == nullptr) {
    LoadShellBasedSurfaceModel(surface_model, body, units);
    return SelectionRead::kRead;
  }
  auto* turned_closed = rose_cast<stp_oriented_closed_shell>(listed);
  stp_closed_shell* cavity =
      solid != nullptr && turned_closed != nullptr ? turned_closed->closed_shell_element() : nullptr;
  const auto* named = rose_cast<stp_representation_item>(cavity != nullptr ? cavity : geometric);
  const char* volume_name = named ? named->name() : nullptr;
  const int layer = static_cast<int>(Options->DefaultLayerNumber);
  int index = -1;
  dv_GetBodyMaxElementIndex(body, 9, &index);
  ++index;
  dv_Handle volume = nullptr;
  if (dv_addvol2(body, index, layer, 1, 1, 1, -1.0, -1.0,
                 STEPUtil::StepTextToUtf8(volume_name != nullptr ? volume_name : "").c_str(), &volume) != 0 ||
      volume == nullptr) {
    // The other selections and the curves collected so far still load.
    ReportEntityFailure(body, 9, geometric, "dv_addvol2");
    return SelectionRead::kRead;
  }
  dv_SetVolLayer(volume, layer);
  if (IsEntityMapNeeded()) EntityMap[geometric] = volume;
  if (face != nullptr) {
    dv_Handle shell = nullptr;
    if (dv_addshl(index, index, 0, &shell) != 0 || shell == nullptr) {
      ReportEntityFailure(body, 9, geometric, "dv_addshl");
      return SelectionRead::kRead;
    }
    dv_Handle made = LoadFace(face, true, shell, layer, nullptr, 1, units);
    if (made != nullptr && IsEntityMapNeeded()) EntityMap[face] = made;
  } else {
    // A shell is read as its solid or its surface model reads it: a cavity
    // closed, any other shell as a surface, in the sense it is written.
    auto* shell = rose_cast<stp_connected_face_set>(cavity != nullptr ? cavity : topological);
    LoadConnectedFaceSet(shell, body, volume, nullptr, units, cavity == nullptr);
  }
  // A selection of which no face could be read is named, not kept as an
  // empty part: when it was all, the read fails.
  if (!as_polygons && DropVolumeWithoutFaces(face != nullptr ? face : topological, volume) && IsEntityMapNeeded())
    EntityMap.erase(geometric);
  return SelectionRead::kRead;
}
