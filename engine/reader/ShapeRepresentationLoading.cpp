// The shape representations of one part into its body: each representation's
// units, then its items by kind to the loader that converts them.
#include <algorithm>
#include <map>
#include <set>
#include <string>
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

}  // namespace

// Geometry the reader leaves out, named in a warning and counted, once
// however many shapes hold it.
void STEP2VOD::ReportShapeNotRead(const char* what, RoseObject* item) {
  if (!ItemsTaken[item->design()].insert(item).second) return;
  ++ShapesNotRead;
  const std::string text =
      std::string(what) + " #" + std::to_string(item->entityId()) + " (" + item->typeName() + ") is not read";
  ShowMessage(kWarningMessage, 0, text.c_str());
}

namespace {

// An item the census at the end counts: it walks up from it to its users.
bool ListedByShapeRepresentation(const RoseObject* item) {
  RoseBackPointerCursor users = item->design()->users(item);
  for (const RoseObject* user = users.next(); user != nullptr; user = users.next())
    if (user->isa("shape_representation") && !user->isa("draughting_model") &&
        !user->isa("definitional_representation"))
      return true;
  return false;
}

}  // namespace

void STEP2VOD::LoadShapeRepresentation(const RosePtrList& representations, RoseObject* productDefinitionShape,
                                       dv_Handle body, const char* bodyName, RoseObject* relatedProductDefinition,
                                       bool* loadedAsPolygons) {
  PendingCurves.clear();
  PendingCurveItems.clear();
  PendingSurfaces.clear();
  PendingSurfaceItems.clear();
  PendingCurveScales.clear();
  PendingSurfaceScales.clear();
  PolyLoopEdgeCache.clear();
  ConvertedAnnotations.clear();
  BodyLengthUnit = 0.0;
  GeometryScale = 1.0;

  std::set<RoseObject*> visited;
  std::vector<std::pair<RoseObject*, double>> datum_planes;  // with the scale of its representation
  std::vector<RoseObject*> view_models;
  PolygonTarget polygons;

  // A faceted solid as polygons, in a polygon volume of its own.
  const auto load_as_polygons = [&](RoseObject* brep, dv_Handle volume, dv_Handle set) {
    if (set == nullptr) return false;
    if (loadedAsPolygons != nullptr) *loadedAsPolygons = true;
    LoadFacetedBrepAsPolygons(brep, volume, set);
    return true;
  };
  // A solid that another product's shape already brought into another body
  // is kept there once; this body's product then places that body.
  SharedShapeBodies.clear();
  std::vector<RoseObject*> solids_converted;
  const auto load_solid = [&](RoseObject* item) {
    auto [entry, added] = SolidBodies.try_emplace(item, body);
    std::string name;
    if (!added && entry->second != body && dv_GetBodyName(entry->second, &name) == 0) {
      if (std::find(SharedShapeBodies.begin(), SharedShapeBodies.end(), entry->second) == SharedShapeBodies.end())
        SharedShapeBodies.push_back(entry->second);
      return;
    }
    entry->second = body;
    int volumes_before = -1;
    dv_GetBodyMaxElementIndex(body, 9, &volumes_before);
    LoadManifoldSolidBrep(rose_cast<stp_manifold_solid_brep>(item), body);
    int volumes_after = -1;
    dv_GetBodyMaxElementIndex(body, 9, &volumes_after);
    // A solid that became a volume keeps its body alive, so the cache above
    // answers for it from now on: nothing reads below it again.
    if (volumes_after > volumes_before) solids_converted.push_back(item);
  };
  // A surface model of poly-loop faces is read as faceted solids are: each
  // shell a polygon volume of its own when poly loops are read as polygons.
  const auto load_surface_model = [&](RoseObject* item) {
    auto* model = rose_cast<stp_shell_based_surface_model>(item);
    const std::vector<const SetOfstp_face*> shells =
        Options->ConvertPolyLoop >= 2 ? PolyLoopShells(model) : std::vector<const SetOfstp_face*>{};
    if (shells.empty()) return LoadShellBasedSurfaceModel(model, body);
    MakePolygonRepresentation(&polygons, body, bodyName);
    for (const SetOfstp_face* faces : shells) {
      dv_Handle volume = nullptr;
      dv_Handle set = nullptr;
      MakePolygonVolume(polygons, &volume, &set);
      if (set == nullptr) continue;
      if (loadedAsPolygons != nullptr) *loadedAsPolygons = true;
      LoadFacesAsPolygons(model, faces, volume, set);
    }
  };
  // A tessellated item (no exact shape to fall back on) in a polygon volume of its own.
  const auto load_tessellated = [&](RoseObject* item) {
    MakePolygonRepresentation(&polygons, body, bodyName);
    dv_Handle volume = nullptr;
    dv_Handle set = nullptr;
    MakePolygonVolume(polygons, &volume, &set);
    if (set == nullptr) return;
    if (loadedAsPolygons != nullptr) *loadedAsPolygons = true;
    LoadTessellatedItem(item, volume, set);
  };

  const std::size_t count = representations.size();
  for (std::size_t r = 0; r < count; ++r) {
    RoseObject* object = representations.getObject(r);
    auto* representation = rose_cast<stp_representation>(object);
    if (representation == nullptr) {
      // A kind outside the reader's schema (CSG representations among them).
      if (object != nullptr && !object->isTypeKnown())
        ReportShapeNotRead("Representation of a kind the reader does not know", object);
      continue;
    }
    const SetOfstp_representation_item* items = representation->items();
    if (items == nullptr) continue;

    double uncertainty = 0.0;
    LoadContextUnits(representation->context_of_items(), &Geometry.Units.LengthUnitFactor,
                     &Geometry.Units.AngleUnitFactor, &uncertainty);
    // The body takes the unit of its first representation; the geometry of a
    // later one in another unit is scaled into it, so that one body never
    // mixes units.
    if (BodyLengthUnit <= 0.0 && Geometry.Units.LengthUnitFactor > 0.0) {
      BodyLengthUnit = Geometry.Units.LengthUnitFactor;
      dv_SetBodyOrgUnit(body, Geometry.Units.LengthUnitFactor);
      dv_SetModelUnit(dv_GetModel(), Geometry.Units.LengthUnitFactor);
    }
    GeometryScale = BodyLengthUnit > 0.0 && Geometry.Units.LengthUnitFactor > 0.0
                        ? Geometry.Units.LengthUnitFactor / BodyLengthUnit
                        : 1.0;
    // Edge curves converted under another representation's units are not reused.
    ClearConvertedEdgeCurves();

    // Each item once per call; an item a visit takes (reads, or names as
    // not read) is left out of the census at the end of the design.
    const auto each_item = [&](auto visit) {
      for (std::size_t i = 0; i < items->size(); ++i) {
        RoseObject* item = items->getObject(i);
        if (item == nullptr || !visited.insert(item).second) continue;
        if (visit(item)) MarkItemTaken(item);
      }
    };
    const auto pend_curve = [&](RoseObject* curve, RoseObject* styled) {
      PendingCurves.push_back(curve);
      PendingCurveItems.push_back(styled);
      PendingCurveScales.push_back(GeometryScale);
    };
    // Every shape item the reader knows, whatever the kind of representation
    // holding it: a representation's kind says what it should hold, not what
    // writers put in it.
    const auto load_known = [&](RoseObject* item) {
      if (item->isa("manifold_solid_brep")) {
        // A faceted solid outside a faceted representation still becomes
        // polygons when poly loops are read as polygons; as b-rep it would
        // be an empty volume.
        if (item->isa("faceted_brep") && Options->ConvertPolyLoop >= 2) {
          MakePolygonRepresentation(&polygons, body, bodyName);
          dv_Handle volume = nullptr;
          dv_Handle set = nullptr;
          MakePolygonVolume(polygons, &volume, &set);
          if (load_as_polygons(item, volume, set)) return true;
        }
        load_solid(item);
      } else if (item->isa("shell_based_surface_model")) {
        load_surface_model(item);
      } else if (item->isa("geometric_set")) {
        LoadGeometricSet(rose_cast<stp_geometric_set>(item), body, 0);
      } else if (item->isa("edge_based_wireframe_model")) {
        LoadWireframe(item, body);
      } else if (item->isa("tessellated_solid") || item->isa("tessellated_shell") || item->isa("tessellated_face") ||
                 item->isa("tessellated_surface_set")) {
        load_tessellated(item);
      } else if ((item->isa("point") || item->isa("curve") || item->isa("surface")) && !IsPartOfAShapeItem(item)) {
        // Bare geometry is read as the same element of a geometric set is,
        // with its own styles only; the census names what has no extent.
        if (IsUnboundedSurface(item)) return false;
        if (item->isa("point")) {
          LoadContextSlots(nullptr, DisplaySlots, Geometry.Units.LengthUnitFactor);
          LoadPoint(body, item, true);
          CountTranslatedEntity();
        } else if (item->isa("curve")) {
          pend_curve(item, nullptr);
        } else {
          PendingSurfaces.push_back(item);
          PendingSurfaceItems.push_back(nullptr);
          PendingSurfaceScales.push_back(GeometryScale);
        }
      } else if (item->isa("solid_model")) {
        // Swept solids and replicas: no loader, so not silently.
        ReportShapeNotRead("Solid", item);
      } else if (!item->isTypeKnown()) {
        // A kind outside the reader's schema (CSG solids among them).
        ReportShapeNotRead("Item of a kind the reader does not know", item);
      } else {
        return false;
      }
      return true;
    };

    if (representation->isa("advanced_brep_shape_representation")) {
      dv_SetBodyType(body, 1);
      each_item(load_known);
    } else if (representation->isa("manifold_surface_shape_representation")) {
      // Surface models first, as the kind is named for them.
      each_item([&](RoseObject* item) {
        if (item->isa("shell_based_surface_model")) {
          load_surface_model(item);
          return true;
        }
        return load_known(item);
      });
    } else if (representation->isa("edge_based_wireframe_shape_representation")) {
      dv_SetBodyType(body, 0);
      each_item(load_known);
    } else if (representation->isa("geometrically_bounded_surface_shape_representation") ||
               representation->isa("geometrically_bounded_wireframe_shape_representation")) {
      each_item(load_known);
    } else if (representation->isa("constructive_geometry_representation")) {
      // Supplemental geometry: only what stands for datums is read.
      each_item([&](RoseObject* item) {
        if (item->isa("plane")) {
          datum_planes.emplace_back(item, GeometryScale);
        } else if (item->isa("axis2_placement_3d")) {
          LoadCoordinateSystem(item, body);
        } else if (item->isa("trimmed_curve") && Options->ConvertDatumAxis) {
          pend_curve(item, STEPUtil::FindUserOfType(item, "styled_item"));
          DatumAxisCurves.insert(item);
        } else if (item->isa("tessellated_item")) {
          // The body's polygons are written back as its shape, which
          // supplemental geometry is not: left out, but not silently.
          ReportShapeNotRead("Supplemental tessellated geometry", item);
        } else {
          return false;
        }
        return true;
      });
    } else if (representation->isa("shell_based_wireframe_shape_representation")) {
      each_item(load_known);
      ReportMessage("STEP2VOD", 1001, "shell_based_wireframe_shape_representation");
    } else if (representation->isa("faceted_brep_shape_representation")) {
      dv_SetBodyType(body, 1);
      if (Options->ConvertPolyLoop >= 2) MakePolygonRepresentation(&polygons, body, bodyName);
      each_item([&](RoseObject* item) {
        if (!item->isa("manifold_solid_brep")) return load_known(item);
        // A polygon volume for each solid; placements and other items get none.
        dv_Handle volume = nullptr;
        dv_Handle set = nullptr;
        MakePolygonVolume(polygons, &volume, &set);
        if (!load_as_polygons(item, volume, set)) load_solid(item);
        return true;
      });
    } else if (representation->isa("draughting_model")) {
      // Before the shape representations: a draughting model may also be one
      // (a tessellated shape representation holding the presentation).
      if (IsEntityMapNeeded()) CollectAnnotationRecords(representation, &visited, body);
      std::vector<RoseObject*> relationships;
      STEPUtil::CollectUsersOfType(representation, "representation_relationship", &relationships);
      for (RoseObject* relationship : relationships) {
        RoseObject* side = relationship->getObject(Options->SwapMDADR != 0 ? "rep_2" : "rep_1");
        if (side != nullptr && side->isa("draughting_model")) view_models.push_back(side);
      }
    } else if (representation->isa("shape_representation")) {
      each_item(load_known);
    }
  }
  GeometryScale = 1.0;
  ClearConvertedEdgeCurves();

  LoadCurves(body);
  LoadIsolatedSurfaces(body);
  LoadItemProperties(productDefinitionShape, relatedProductDefinition, body);

  if (Options->ConvertDatumPlane != 0) {
    double box[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    bool bounded = false;
    if (Options->ConvertDatumPlane == 2) {
      bounded = true;
      if (!datum_planes.empty() && dv_CalcRoughMinMaxBoxInModel(box) != 0) bounded = false;
      // The model box is in millimetres, the planes are made in the body's unit.
      if (BodyLengthUnit > 0.0)
        for (double& value : box) value /= BodyLengthUnit;
    }
    for (const auto& [plane, scale] : datum_planes) {
      GeometryScale = scale;
      LoadDatumPlane(plane, bounded, box);
    }
    GeometryScale = 1.0;
  }

  ConvertAnnotationRecords(body);

  if (Options->XConvertView) {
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
      if (cameras.size() == 1) ConvertSavedView(body, cameras.front(), others);
    }
  }
  ConvertedAnnotations.clear();
  PolyLoopEdgeCache.clear();
  BodyLengthUnit = 0.0;

  // The solids are in the kernel's model: what only they lead to is given
  // back, so the design and the model are not both whole at the end.
  if (ReleaseConverted)
    for (RoseObject* solid : solids_converted)
      solid->design()->releaseReachedOnlyFrom(solid, nullptr, ListedByShapeRepresentation);
}

void STEP2VOD::LoadFacetedBrepAsPolygons(RoseObject* brep, dv_Handle polygonVolume, dv_Handle polygonSet) {
  auto* solid = rose_cast<stp_manifold_solid_brep>(brep);
  if (solid == nullptr) return;
  const stp_closed_shell* outer = solid->outer();
  LoadFacesAsPolygons(solid, outer ? outer->cfs_faces() : nullptr, polygonVolume, polygonSet);
}

void STEP2VOD::LoadFacesAsPolygons(RoseObject* item, const SetOfstp_face* faces, dv_Handle polygonVolume,
                                   dv_Handle polygonSet) {
  if (faces == nullptr || polygonSet == nullptr) return;
  STEPUtil::LoadDisplayAttributes(item, kDisplayAll, DisplaySlots, -1, nullptr, false, Geometry.Units.LengthUnitFactor);
  if (DisplaySlots[kDisplaySurface].ColourId < 0) DisplaySlots[kDisplaySurface] = DisplaySlots[kDisplaySurfaceBoundary];
  std::map<RoseObject*, long> point_map;
  for (stp_face* face : DistinctFaces(faces, nullptr)) {
    LoadTessellatedFaces(face, polygonVolume, polygonSet, DisplaySlots[kDisplaySurface].Layer, &point_map);
    ++TranslatedEntityCounts[kFaceCount];
    CountTranslatedEntity();
  }
}
