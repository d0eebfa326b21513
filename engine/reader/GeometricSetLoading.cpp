// Geometric sets and edge-based wireframe models: points and wireframe edges
// become kernel vertices and edges at once; curves and surfaces wait in the
// pending lists for the curve and surface loaders.
#include <string>

#include "core/MessageCatalogue.h"
#include "core/TextEncoding.h"
#include "geometry/STEPPoint.h"
#include "reader/BrepSupport.h"
#include "reader/FreeElementSupport.h"
#include "reader/STEP2VOD.h"

namespace {

long InstanceNumber(const RoseObject* entity) { return entity ? static_cast<long>(entity->entityId()) : 0; }

}  // namespace

void STEP2VOD::LoadGeometricSet(stp_geometric_set* set, dv_Handle body, long filter) {
  if (set == nullptr || body == nullptr) return;
  LoadContextSlots(set, Shape.DisplaySlots, Geometry.Units.LengthUnitFactor);
  const SetOfstp_geometric_set_select* elements = set->elements();
  const std::size_t count = elements ? elements->size() : 0;
  for (std::size_t i = 0; i < count; ++i) {
    const stp_geometric_set_select element = elements->get(i);
    RoseObject* member = element.object();
    // A selection (filter) takes the one element of that instance number,
    // whatever its kind; the rest of the set is someone else's.
    if (filter != 0 && (member == nullptr || InstanceNumber(member) != filter)) continue;
    if (member == nullptr || IsForcedErrorCategory("GeomSet")) {
      ReportEntityFailure(body, 10, set, "a Geometry select Not Found");
      continue;
    }
    if (element.is_point()) {
      LoadPoint(body, element._point(), true);
      CountTranslatedEntity();
    } else if (element.is_curve()) {
      FreeGeometry.PendingCurves.push_back(element._curve());
      FreeGeometry.PendingCurveItems.push_back(set);
      FreeGeometry.PendingCurveScales.push_back(Shape.GeometryScale);
    } else if (element.is_surface()) {
      // A surface with no extent of its own would take one from whatever the
      // model holds so far: named as not read instead. Datum planes keep no
      // extent anyway and are read.
      if (filter == 0 && IsUnboundedSurface(member) && !IsNamedDatumPlane(member)) {
        Census.ReportUnboundedSurfaceNotRead(member, set);
        continue;
      }
      FreeGeometry.PendingSurfaces.push_back(element._surface());
      FreeGeometry.PendingSurfaceItems.push_back(set);
      FreeGeometry.PendingSurfaceScales.push_back(Shape.GeometryScale);
    } else if (member->isa("axis2_placement_3d")) {
      // A newer schema lets a set hold placements: read as coordinate systems.
      LoadCoordinateSystem(member, body);
    } else {
      ReportMessage("STEP2VOD::LoadGeometricSet", 1001, "Unknown");
    }
  }
}

void STEP2VOD::LoadPoint(dv_Handle body, RoseObject* point, bool recordInMap) {
  if (body == nullptr || point == nullptr) return;
  double xyz[3] = {0.0, 0.0, 0.0};
  if (STEPPoint::LoadPoint(Geometry, point, xyz) != 0) {
    ReportMessage("LoadPoint", 1001, "point type");
    return;
  }
  ScaleGeometryPoint(xyz, Shape.GeometryScale);
  const DisplayAttributes record = FreeElementDisplay(point, kDisplayPoint, Shape.DisplaySlots[kDisplayPoint],
                                                      Options->DefaultLayerNumber, Geometry.Units.LengthUnitFactor);
  const int id = static_cast<int>(InstanceNumber(point));
  dv_Handle vertex = nullptr;
  if (dv_addvtx(id, record.Layer, record.Visible, 1, 1, record.ColourId, xyz, &vertex) != 0 || vertex == nullptr) {
    ReportEntityFailure(body, 0, point, "dv_addvtx");
    return;
  }
  ++Progress.TranslatedEntityCounts[kVertexCount];
  if (const std::string text = LayerTextOf(record); !text.empty()) dv_SetVertexLayerText(vertex, text.c_str());
  dv_Handle kernel_point = nullptr;
  if (dv_GetVertexPoint(vertex, &kernel_point) == 0 && kernel_point != nullptr) {
    if (const int marker = STEPUtil::StepMarkerToKernel(record.LineType); marker != 0)
      dv_SetPointDispAttr(kernel_point, 3, marker);
    // The colour number is in percent: the point keeps the file's colour itself.
    if (record.HasRgb != 0) {
      const dv_ColorBlock colour = ColourBlockOf(record);
      dv_SetPointMaterialColor(kernel_point, &colour);
    }
  }
  if (Options->AttachKey) AttachEntityKey(id, "point", vertex);
  if (recordInMap && IsEntityMapNeeded()) EntityMap[point] = vertex;
}

void STEP2VOD::LoadWireframe(RoseObject* model, dv_Handle body, const ContextUnits& units) {
  auto* wireframe = rose_cast<stp_edge_based_wireframe_model>(model);
  if (wireframe == nullptr || body == nullptr) return;
  STEPUtil::LoadDisplayAttributes(wireframe, kDisplayAll, Shape.DisplaySlots, -1, nullptr, false,
                                  Geometry.Units.LengthUnitFactor);
  // Without a curve style the edges take the curve style given inside the surface style.
  if (Shape.DisplaySlots[kDisplayCurve].ColourId < 0)
    Shape.DisplaySlots[kDisplayCurve] = Shape.DisplaySlots[kDisplaySurfaceBoundary];
  const SetOfstp_connected_edge_set* boundary = wireframe->ebwm_boundary();
  for (std::size_t i = 0; boundary != nullptr && i < boundary->size(); ++i) {
    const stp_connected_edge_set* edge_set = boundary->get(i);
    if (edge_set == nullptr || IsForcedErrorCategory("WireFrame")) {
      ReportEntityFailure(body, 2, wireframe, "an Edge set Not Found");
      continue;
    }
    const SetOfstp_edge* edges = edge_set->ces_edges();
    for (std::size_t k = 0; edges != nullptr && k < edges->size(); ++k) {
      stp_edge* edge = edges->get(k);
      if (edge == nullptr) continue;
      dv_Handle made = LoadEdge(edge, -1, 1, nullptr, units);
      if (made == nullptr || IsForcedErrorCategory("WireEdge")) {
        ReportEntityFailure(body, 2, edge, "LoadEdge");
        continue;
      }
      if (IsEntityMapNeeded()) EntityMap[edge] = made;
    }
  }
}
