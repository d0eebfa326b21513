// The shape representations of one part into its body: each representation's
// units, then its items by kind to the loader that converts them.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "core/STEPUtilQueries.h"
#include "core/STEPUtilUnits.h"
#include "dravon/g3.h"
#include "reader/BrepSupport.h"
#include "reader/FreeElementSupport.h"
#include "reader/STEP2VOD.h"

namespace {

// The shells of a surface model, when every face of each is bounded by poly
// loops alone (a faceted surface, as polygon meshes are written); else none.
std::vector<const SetOfstp_face*> PolyLoopShells(stp_shell_based_surface_model* model) {
  std::vector<const SetOfstp_face*> shells;
  const SetOfstp_shell* boundary = model != nullptr ? model->sbsm_boundary() : nullptr;
  for (std::size_t i = 0; boundary != nullptr && i < boundary->size(); ++i) {
    auto* shell = rose_cast<stp_connected_face_set>(boundary->getObject(i));
    const SetOfstp_face* faces = shell != nullptr ? shell->cfs_faces() : nullptr;
    if (faces == nullptr || faces->size() == 0) return {};
    for (std::size_t f = 0; f < faces->size(); ++f) {
      const SetOfstp_face_bound* bounds = faces->get(f) != nullptr ? faces->get(f)->bounds() : nullptr;
      if (bounds == nullptr || bounds->size() == 0) return {};
      for (std::size_t b = 0; b < bounds->size(); ++b) {
        const stp_face_bound* bound = bounds->get(b);
        if (bound == nullptr || bound->bound() == nullptr || !bound->bound()->isa("poly_loop")) return {};
      }
    }
    shells.push_back(faces);
  }
  return shells;
}

// The polygon representation made for faceted solids, at most once per call.
struct PolygonTarget {
  bool model_asked = false;
  dv_Handle component = nullptr;
  dv_Handle representation = nullptr;
};

// The polygons belong to the body's own component, so that the body stands
// for them: read once, placed by every instance of the part.
void MakePolygonRepresentation(PolygonTarget* target, dv_Handle body, const char* body_name) {
  if (target->model_asked) return;
  target->model_asked = true;
  dv_Handle body_rep = nullptr;
  if (g3_GetBodyGav3CompRep(body, &body_rep) != 0 || body_rep == nullptr) return;
  if (g3_GetCompRepOwnerComponent(body_rep, &target->component) != 0 || target->component == nullptr) return;
  if (body_name != nullptr) g3_SetComponentName(target->component, body_name);
  if (g3_CreatePolygonRep(target->component, &target->representation) != 0) target->representation = nullptr;
}

// A polygon volume with its default polygon set, or nulls.
void MakePolygonVolume(const PolygonTarget& target, dv_Handle* volume, dv_Handle* set) {
  *volume = nullptr;
  *set = nullptr;
  if (target.representation == nullptr) return;
  if (g3_CreatePolygonRepVolume(target.representation, volume) != 0 || *volume == nullptr) {
    *volume = nullptr;
    return;
  }
  if (g3_InitializePolygonVolumeByDefaultPolygonSet(*volume, 2, set) != 0) *set = nullptr;
}

// The items of one call's representations to their loaders, each item once.
class ShapeItemLoader {
 public:
  ShapeItemLoader(STEP2VOD& reader, dv_Handle body, const char* body_name, bool* loaded_as_polygons,
                  const ContextUnits& units)
      : reader_(reader), body_(body), body_name_(body_name), loaded_as_polygons_(loaded_as_polygons), units_(units) {}

  // The items of one representation, by its kind.
  void Load(stp_representation* representation);

  std::set<RoseObject*> visited;
  std::vector<std::pair<RoseObject*, double>> datum_planes;  // with the scale of its representation
  std::vector<RoseObject*> view_models;
  // Solids that became volumes of the body: nothing reads below them again.
  std::vector<RoseObject*> solids_converted;
  // Items read with no cache to answer a second reach (surface models, sets,
  // wireframes, polygons): nothing reads below them again where only their
  // part reaches them and its body is kept.
  std::vector<RoseObject*> items_read;

 private:
  // Each item once per call; an item a visit takes (reads, or names as
  // not read) is left out of the census at the end of the design.
  template <typename Visit>
  void EachItem(const SetOfstp_representation_item* items, Visit visit) {
    for (std::size_t i = 0; i < items->size(); ++i) {
      RoseObject* item = items->getObject(i);
      if (item == nullptr || !visited.insert(item).second) continue;
      if (visit(item)) reader_.Census.MarkItemTaken(item);
    }
  }
  // A polygon volume of its own in the body's polygon representation, made on first use.
  void NewPolygonVolume(dv_Handle* volume, dv_Handle* set) {
    MakePolygonRepresentation(&polygons_, body_, body_name_);
    MakePolygonVolume(polygons_, volume, set);
  }
  bool LoadKnown(RoseObject* item);
  bool LoadAsPolygons(RoseObject* brep, dv_Handle volume, dv_Handle set);
  void LoadSolid(RoseObject* item);
  void LoadSurfaceModel(RoseObject* item);
  void LoadTessellated(RoseObject* item);
  void PendCurve(RoseObject* curve, RoseObject* styled) {
    reader_.FreeGeometry.PendingCurves.push_back(curve);
    reader_.FreeGeometry.PendingCurveItems.push_back(styled);
    reader_.FreeGeometry.PendingCurveScales.push_back(reader_.Shape.GeometryScale);
  }

  STEP2VOD& reader_;
  dv_Handle body_;
  const char* body_name_;
  bool* loaded_as_polygons_;
  const ContextUnits& units_;
  PolygonTarget polygons_;
};

// A faceted solid as polygons, in a polygon volume of its own.
bool ShapeItemLoader::LoadAsPolygons(RoseObject* brep, dv_Handle volume, dv_Handle set) {
  if (set == nullptr) return false;
  if (loaded_as_polygons_ != nullptr) *loaded_as_polygons_ = true;
  reader_.LoadFacetedBrepAsPolygons(brep, volume, set);
  items_read.push_back(brep);
  return true;
}

// A solid that another product's shape already brought into another body
// is kept there once; this body's product then places that body.
void ShapeItemLoader::LoadSolid(RoseObject* item) {
  ProductWalk& walk = reader_.Walk;
  auto [entry, added] = walk.SolidBodies.try_emplace(item, body_);
  std::string name;
  if (!added && entry->second != body_ && dv_GetBodyName(entry->second, &name) == 0) {
    if (std::find(walk.SharedShapeBodies.begin(), walk.SharedShapeBodies.end(), entry->second) ==
        walk.SharedShapeBodies.end())
      walk.SharedShapeBodies.push_back(entry->second);
    return;
  }
  entry->second = body_;
  int volumes_before = -1;
  dv_GetBodyMaxElementIndex(body_, 9, &volumes_before);
  reader_.LoadManifoldSolidBrep(rose_cast<stp_manifold_solid_brep>(item), body_, units_);
  int volumes_after = -1;
  dv_GetBodyMaxElementIndex(body_, 9, &volumes_after);
  // A solid that became a volume keeps its body alive, so the cache above
  // answers for it from now on: nothing reads below it again.
  if (volumes_after > volumes_before) solids_converted.push_back(item);
}

// A surface model of poly-loop faces is read as faceted solids are: each
// shell a polygon volume of its own when poly loops are read as polygons.
void ShapeItemLoader::LoadSurfaceModel(RoseObject* item) {
  auto* model = rose_cast<stp_shell_based_surface_model>(item);
  const std::vector<const SetOfstp_face*> shells =
      reader_.Options->ConvertPolyLoop >= 2 ? PolyLoopShells(model) : std::vector<const SetOfstp_face*>{};
  items_read.push_back(item);
  if (shells.empty()) return reader_.LoadShellBasedSurfaceModel(model, body_, units_);
  MakePolygonRepresentation(&polygons_, body_, body_name_);
  std::size_t made = 0;
  for (const SetOfstp_face* faces : shells) {
    dv_Handle volume = nullptr;
    dv_Handle set = nullptr;
    MakePolygonVolume(polygons_, &volume, &set);
    if (set == nullptr) continue;
    if (loaded_as_polygons_ != nullptr) *loaded_as_polygons_ = true;
    made += reader_.LoadFacesAsPolygons(model, faces, volume, set);
  }
  if (made > 0 || polygons_.representation == nullptr) return;
  ReportNothingReadOf(item, "face");
  ++reader_.Census.ShapesLeftEmpty;
}

// A tessellated item (no exact shape to fall back on) in a polygon volume of its own.
void ShapeItemLoader::LoadTessellated(RoseObject* item) {
  dv_Handle volume = nullptr;
  dv_Handle set = nullptr;
  NewPolygonVolume(&volume, &set);
  if (set == nullptr) return;
  if (loaded_as_polygons_ != nullptr) *loaded_as_polygons_ = true;
  reader_.LoadTessellatedItem(item, volume, set);
  items_read.push_back(item);
}

// Every shape item the reader knows, whatever the kind of representation
// holding it: a representation's kind says what it should hold, not what
// writers put in it.
bool ShapeItemLoader::LoadKnown(RoseObject* item) {
  if (item->isa("manifold_solid_brep")) {
    // A faceted solid outside a faceted representation still becomes
    // polygons when poly loops are read as polygons; as b-rep it would
    // be an empty volume.
    if (item->isa("faceted_brep") && reader_.Options->ConvertPolyLoop >= 2) {
      dv_Handle volume = nullptr;
      dv_Handle set = nullptr;
      NewPolygonVolume(&volume, &set);
      if (LoadAsPolygons(item, volume, set)) return true;
    }
    LoadSolid(item);
  } else if (item->isa("shell_based_surface_model")) {
    LoadSurfaceModel(item);
  } else if (item->isa("geometric_set")) {
    // Its curves and surfaces are read at the end of the shape.
    reader_.LoadGeometricSet(rose_cast<stp_geometric_set>(item), body_, 0);
    items_read.push_back(item);
  } else if (item->isa("edge_based_wireframe_model")) {
    reader_.LoadWireframe(item, body_, units_);
    items_read.push_back(item);
  } else if (item->isa("tessellated_solid") || item->isa("tessellated_shell") || item->isa("tessellated_face") ||
             item->isa("tessellated_surface_set")) {
    LoadTessellated(item);
  } else if ((item->isa("point") || item->isa("curve") || item->isa("surface")) && !IsPartOfAShapeItem(item)) {
    // Bare geometry is read as the same element of a geometric set is,
    // with its own styles only; the census names what has no extent.
    if (IsUnboundedSurface(item)) return false;
    if (item->isa("point")) {
      LoadContextSlots(nullptr, reader_.Shape.DisplaySlots, reader_.Geometry.Units.LengthUnitFactor);
      reader_.LoadPoint(body_, item, true);
      reader_.CountTranslatedEntity();
    } else if (item->isa("curve")) {
      PendCurve(item, nullptr);
      items_read.push_back(item);
    } else {
      reader_.FreeGeometry.PendingSurfaces.push_back(item);
      reader_.FreeGeometry.PendingSurfaceItems.push_back(nullptr);
      reader_.FreeGeometry.PendingSurfaceScales.push_back(reader_.Shape.GeometryScale);
      items_read.push_back(item);
    }
  } else if (item->isa("solid_model")) {
    // Swept solids and replicas: no loader, so not silently.
    reader_.Census.ReportShapeNotRead("Solid", item);
  } else if (!item->isTypeKnown()) {
    // A kind outside the reader's schema (CSG solids among them).
    reader_.Census.ReportShapeNotRead("Item of a kind the reader does not know", item);
  } else {
    return false;
  }
  return true;
}

void ShapeItemLoader::Load(stp_representation* representation) {
  const SetOfstp_representation_item* items = representation->items();
  for (std::size_t i = 0; i < items->size(); ++i)
    // A kind outside the reader's schema is named where it is met.
    if (const RoseObject* item = items->getObject(i);
        item == nullptr || (item->isTypeKnown() && !item->isa("representation_item")))
      ReportWrongListEntry(representation, "items", items->getValue(i));
  const ko_QnStepToGavOpt& options = *reader_.Options;
  const auto load_known = [&](RoseObject* item) { return LoadKnown(item); };
  if (representation->isa("advanced_brep_shape_representation")) {
    dv_SetBodyType(body_, 1);
    EachItem(items, load_known);
  } else if (representation->isa("manifold_surface_shape_representation")) {
    // Surface models first, as the kind is named for them.
    EachItem(items, [&](RoseObject* item) {
      if (item->isa("shell_based_surface_model")) {
        LoadSurfaceModel(item);
        return true;
      }
      return LoadKnown(item);
    });
  } else if (representation->isa("edge_based_wireframe_shape_representation")) {
    dv_SetBodyType(body_, 0);
    EachItem(items, load_known);
  } else if (representation->isa("geometrically_bounded_surface_shape_representation") ||
             representation->isa("geometrically_bounded_wireframe_shape_representation")) {
    EachItem(items, load_known);
  } else if (representation->isa("constructive_geometry_representation")) {
    // Supplemental geometry: only what stands for datums is read.
    EachItem(items, [&](RoseObject* item) {
      if (item->isa("plane")) {
        datum_planes.emplace_back(item, reader_.Shape.GeometryScale);
      } else if (item->isa("axis2_placement_3d")) {
        reader_.LoadCoordinateSystem(item, body_);
      } else if (item->isa("trimmed_curve") && options.ConvertDatumAxis) {
        PendCurve(item, STEPUtil::FindUserOfType(item, "styled_item"));
        reader_.FreeGeometry.DatumAxisCurves.insert(item);
      } else if (item->isa("tessellated_item")) {
        // The body's polygons are written back as its shape, which
        // supplemental geometry is not: left out, but not silently.
        reader_.Census.ReportShapeNotRead("Supplemental tessellated geometry", item);
      } else {
        return false;
      }
      return true;
    });
  } else if (representation->isa("shell_based_wireframe_shape_representation")) {
    EachItem(items, load_known);
    ReportMessage("STEP2VOD", 1001, "shell_based_wireframe_shape_representation");
  } else if (representation->isa("faceted_brep_shape_representation")) {
    dv_SetBodyType(body_, 1);
    if (options.ConvertPolyLoop >= 2) MakePolygonRepresentation(&polygons_, body_, body_name_);
    EachItem(items, [&](RoseObject* item) {
      if (!item->isa("manifold_solid_brep")) return LoadKnown(item);
      // A polygon volume for each solid; placements and other items get none.
      dv_Handle volume = nullptr;
      dv_Handle set = nullptr;
      MakePolygonVolume(polygons_, &volume, &set);
      if (!LoadAsPolygons(item, volume, set)) LoadSolid(item);
      return true;
    });
  } else if (representation->isa("draughting_model")) {
    // Before the shape representations: a draughting model may also be one
    // (a tessellated shape representation holding the presentation).
    if (reader_.IsEntityMapNeeded()) reader_.Annotations.CollectAnnotationRecords(representation, &visited, body_);
    std::vector<RoseObject*> relationships;
    STEPUtil::CollectUsersOfType(representation, "representation_relationship", &relationships);
    for (RoseObject* relationship : relationships) {
      RoseObject* side = relationship->getObject(options.SwapMDADR != 0 ? "rep_2" : "rep_1");
      if (side != nullptr && side->isa("draughting_model")) view_models.push_back(side);
    }
  } else if (representation->isa("shape_representation")) {
    EachItem(items, load_known);
  }
}

// Datum planes of the shape, bounded by the model's box when asked.
void LoadDatumPlanes(STEP2VOD& reader, const std::vector<std::pair<RoseObject*, double>>& datum_planes) {
  const ko_QnStepToGavOpt& options = *reader.Options;
  if (options.ConvertDatumPlane == 0) return;
  double box[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  bool bounded = false;
  if (options.ConvertDatumPlane == 2) {
    bounded = true;
    if (!datum_planes.empty() && dv_CalcRoughMinMaxBoxInModel(box) != 0) bounded = false;
    // The model box is in millimetres, the planes are made in the body's unit.
    if (reader.Shape.BodyLengthUnit > 0.0)
      for (double& value : box) value /= reader.Shape.BodyLengthUnit;
  }
  for (const auto& [plane, scale] : datum_planes) {
    reader.Shape.GeometryScale = scale;
    reader.LoadDatumPlane(plane, bounded, box);
  }
  reader.Shape.GeometryScale = 1.0;
}

// An item the census at the end counts: it walks up from it to its users.
// The verdict on an item of many users (a coordinates list shared by every
// item of a shape) is kept, for each walk asks again; a release only takes
// users away, so a verdict kept errs on keeping.
bool ListedByShapeRepresentation(const RoseObject* item, std::unordered_map<const RoseObject*, bool>* verdicts) {
  if (const auto known = verdicts->find(item); known != verdicts->end()) return known->second;
  constexpr std::size_t kManyUsers = 16;
  std::size_t count = 0;
  bool listed = false;
  RoseBackPointerCursor users = item->design()->users(item);
  for (const RoseObject* user = users.next(); user != nullptr && !listed; user = users.next(), ++count)
    listed = user->isa("shape_representation") && !user->isa("draughting_model") &&
             !user->isa("definitional_representation");
  if (count > kManyUsers) verdicts->emplace(item, listed);
  return listed;
}

// One saved view per view model holding exactly one camera.
void LoadSavedViews(STEP2VOD& reader, dv_Handle body, const std::vector<RoseObject*>& view_models) {
  if (!reader.Options->XConvertView) return;
  // A view model reached through two relationships is still one view.
  std::set<RoseObject*> views_done;
  for (RoseObject* model : view_models) {
    if (!views_done.insert(model).second) continue;
    auto* view = rose_cast<stp_representation>(model);
    const SetOfstp_representation_item* view_items = view ? view->items() : nullptr;
    std::vector<RoseObject*> cameras;
    std::vector<RoseObject*> others;
    for (std::size_t i = 0; view_items != nullptr && i < view_items->size(); ++i) {
      RoseObject* item = view_items->getObject(i);
      if (item == nullptr) continue;
      (item->isa("camera_model_d3") ? cameras : others).push_back(item);
    }
    if (cameras.size() == 1) reader.ConvertSavedView(body, cameras.front(), others);
  }
}

}  // namespace

// The body takes the unit of its first representation; the geometry of a
// later one in another unit is scaled into it, so that one body never mixes
// units.
void STEP2VOD::TakeContextUnits(RoseObject* context, dv_Handle body) {
  // The uncertainty in force is the body's, taken where the body started.
  const ContextUnits units = LoadContextUnits(context, Geometry.Units.UncertaintyMm());
  Geometry.Units.LengthUnitFactor = units.length_mm;
  Geometry.Units.AngleUnitFactor = units.angle_rad;
  if (Shape.BodyLengthUnit <= 0.0 && Geometry.Units.LengthUnitFactor > 0.0) {
    Shape.BodyLengthUnit = Geometry.Units.LengthUnitFactor;
    dv_SetBodyOrgUnit(body, Geometry.Units.LengthUnitFactor);
    dv_SetModelUnit(dv_GetModel(), Geometry.Units.LengthUnitFactor);
  }
  Shape.GeometryScale = Shape.BodyLengthUnit > 0.0 && Geometry.Units.LengthUnitFactor > 0.0
                            ? Geometry.Units.LengthUnitFactor / Shape.BodyLengthUnit
                            : 1.0;
}

void STEP2VOD::LoadShapeRepresentation(const RosePtrList& representations, RoseObject* productDefinitionShape,
                                       dv_Handle body, const char* bodyName, RoseObject* relatedProductDefinition,
                                       bool* loadedAsPolygons, const ContextUnits& units) {
  FreeGeometry.Clear();
  Edges.PolyLoopEdgeCache.clear();
  Annotations.ConvertedAnnotations.clear();
  Shape.BodyLengthUnit = 0.0;
  Shape.GeometryScale = 1.0;
  Walk.SharedShapeBodies.clear();

  ShapeItemLoader loader(*this, body, bodyName, loadedAsPolygons, units);
  const std::size_t count = representations.size();
  for (std::size_t r = 0; r < count; ++r) {
    RoseObject* object = representations.getObject(r);
    auto* representation = rose_cast<stp_representation>(object);
    if (representation == nullptr) {
      // A kind outside the reader's schema (CSG representations among them).
      if (object != nullptr && !object->isTypeKnown())
        Census.ReportShapeNotRead("Representation of a kind the reader does not know", object);
      continue;
    }
    // Items unset or not a list are named; an empty list is an empty shape.
    const std::optional<RoseValue> items = representation->value("items");
    if (!items || items->payload().kind != RoseValueKind::Aggregate || representation->items() == nullptr) {
      ListHoldsEntries(representation, representation->items(), "items", "items");
      ++Census.ShapesLeftEmpty;
      continue;
    }
    // A representation of a kind that holds geometry (not the plain
    // shape representation of an assembly node) with no items gives nothing.
    if (representation->items()->empty() && representation->isa("shape_representation") &&
        !representation->isExactly("shape_representation")) {
      ListHoldsEntries(representation, representation->items(), "items", "items", true);
      ++Census.ShapesLeftEmpty;
      continue;
    }
    TakeContextUnits(representation->context_of_items(), body);
    // Edge curves converted under another representation's units are not reused.
    Edges.ClearConvertedEdgeCurves();
    loader.Load(representation);
  }
  Shape.GeometryScale = 1.0;
  Edges.ClearConvertedEdgeCurves();

  LoadCurves(body);
  LoadIsolatedSurfaces(body);
  LoadItemProperties(productDefinitionShape, relatedProductDefinition, body);
  LoadDatumPlanes(*this, loader.datum_planes);
  ConvertAnnotationRecords(body);
  LoadSavedViews(*this, body, loader.view_models);
  Annotations.ConvertedAnnotations.clear();
  Edges.PolyLoopEdgeCache.clear();
  Shape.BodyLengthUnit = 0.0;

  // The shape is in the kernel's model: what only its items lead to is given
  // back, so the design and the model are not both whole at the end.
  if (!Shape.ReleaseConverted) return;
  std::unordered_map<const RoseObject*, bool> listed_verdicts;
  const auto listed = [&listed_verdicts](const RoseObject* item) {
    return ListedByShapeRepresentation(item, &listed_verdicts);
  };
  for (RoseObject* solid : loader.solids_converted) solid->design()->releaseReachedOnlyFrom(solid, nullptr, listed);
  // An item no cache answers for goes only where nothing but its part reaches
  // it and the part's body is kept: an empty body is dropped, and its part
  // read again on its next reach.
  int empty = 1;
  if (loader.items_read.empty() || dv_IsBodyEmpty(body, &empty) != 0 || empty != 0) return;
  std::unordered_map<const RoseObject*, bool> holder_verdicts;
  for (RoseObject* item : loader.items_read)
    if (ProductWalk::ReachedByOnePartAlone(item, &holder_verdicts))
      item->design()->releaseReachedOnlyFrom(item, nullptr, listed);
}

void STEP2VOD::LoadFacetedBrepAsPolygons(RoseObject* brep, dv_Handle polygonVolume, dv_Handle polygonSet) {
  auto* solid = rose_cast<stp_manifold_solid_brep>(brep);
  if (solid == nullptr || polygonSet == nullptr) return;
  const stp_closed_shell* outer = solid->outer();
  if (outer == nullptr) {
    const std::string text = std::string(solid->typeName()) + " #" + std::to_string(solid->entityId()) +
                             " has no shell (outer is " + DescribeAttribute(solid, "outer") + "): it is not read";
    ShowMessage(kWarningMessage, 0, text.c_str());
  } else if (ListHoldsEntries(outer, outer->cfs_faces(), "cfs_faces", "faces") &&
             LoadFacesAsPolygons(solid, outer->cfs_faces(), polygonVolume, polygonSet) > 0) {
    return;
  }
  ReportNothingReadOf(solid, "face");
  ++Census.ShapesLeftEmpty;
}

std::size_t STEP2VOD::LoadFacesAsPolygons(RoseObject* item, const SetOfstp_face* faces, dv_Handle polygonVolume,
                                          dv_Handle polygonSet) {
  if (faces == nullptr || polygonSet == nullptr) return 0;
  STEPUtil::LoadDisplayAttributes(item, kDisplayAll, Shape.DisplaySlots, -1, nullptr, false,
                                  Geometry.Units.LengthUnitFactor);
  if (Shape.DisplaySlots[kDisplaySurface].ColourId < 0)
    Shape.DisplaySlots[kDisplaySurface] = Shape.DisplaySlots[kDisplaySurfaceBoundary];
  std::map<RoseObject*, long> point_map;
  std::size_t made = 0;
  for (stp_face* face : DistinctFaces(faces, nullptr)) {
    if (LoadTessellatedFaces(face, polygonVolume, polygonSet, Shape.DisplaySlots[kDisplaySurface].Layer, &point_map))
      ++made;
    ++Progress.TranslatedEntityCounts[kFaceCount];
    CountTranslatedEntity();
  }
  return made;
}
