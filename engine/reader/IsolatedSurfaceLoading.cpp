// Pending surfaces (of geometric sets and selections) into kernel surfaces
// with a trimmed surface each; a curve-bounded surface also gets a face whose
// loops are made from its boundary curves.
#include <string>

#include "core/MessageCatalogue.h"
#include "core/STEPUtilQueries.h"
#include "core/STEPUtilUnits.h"
#include "core/TextEncoding.h"
#include "geometry/STEPCurve.h"
#include "geometry/STEPSurface.h"
#include "nimbrel/curve.h"
#include "nimbrel/surface.h"
#include "reader/BrepSupport.h"
#include "reader/FreeElementSupport.h"
#include "reader/STEP2VOD.h"

namespace {

// Numbers and tolerances of the elements a call makes for boundaries.
struct BoundaryNumbers {
  int next_vertex = 0;
  int next_edge = 0;
};

// The loops of the face of a curve-bounded surface, one per boundary curve,
// with an edge per segment. A segment whose edge cannot be made leaves a gap
// in its loop, which is reported.
void LoadBoundaryLoops(const STEPSurface& surface, RoseObject* entity, bool full_boundary, dv_Handle trimmed,
                       dv_Handle face, const DisplayAttributes& record, double scale, BoundaryNumbers* numbers,
                       const ko_QnStepToGavOpt& options, dv_Handle body, ReadProgress& progress) {
  const std::string layer_text = LayerTextOf(record);
  const dv_ColorBlock colour = ColourBlockOf(record);
  const auto make_vertex = [&](const double at[3]) {
    double xyz[3] = {at[0], at[1], at[2]};
    ScaleGeometryPoint(xyz, scale);
    dv_Handle vertex = nullptr;
    if (dv_addvtx(numbers->next_vertex++, record.Layer, 1, 1, 1, record.ColourId, xyz, &vertex) != 0)
      return static_cast<dv_Handle>(nullptr);
    if (vertex != nullptr && !layer_text.empty()) dv_SetVertexLayerText(vertex, layer_text.c_str());
    return vertex;
  };
  for (int j = 0; j < surface.GetBoundaryCount(); ++j) {
    const STEPCurve* boundary = surface.GetBoundaryCurve(j);
    if (boundary == nullptr || boundary->GetCurve() == nullptr) continue;
    const bool by_segment = boundary->GetSegmentCount() > 0;
    if (by_segment && boundary->HasCompositeFailure()) {
      ReportMessage("LoadIsolatedSurfaces", 2004, std::to_string(boundary->GetFileId()).c_str());
      if (options.SkipInvalidCompositeCurve) continue;
    }
    dv_Handle loop = nullptr;
    if (dv_addlop2(face, -1, &loop) != 0 || loop == nullptr) continue;
    dv_SetLoopType(loop, !full_boundary && j == 0 ? 0 : 1);
    const int segments = by_segment ? boundary->GetSegmentCount() : 1;
    dv_Handle first_vertex = nullptr;
    dv_Handle previous_end = nullptr;
    for (int k = 0; k < segments; ++k) {
      NbcHandle shape = by_segment ? boundary->GetSegment(k) : boundary->GetCurve();
      if (shape == nullptr) continue;
      double start[3];
      double end[3];
      boundary->GetStartPoint(start, by_segment ? k : -1);
      boundary->GetEndPoint(end, by_segment ? k : -1);
      dv_Handle start_vertex = previous_end;
      if (start_vertex == nullptr) {
        start_vertex = make_vertex(start);
        if (first_vertex == nullptr) first_vertex = start_vertex;
      }
      dv_Handle end_vertex = nullptr;
      if (k == segments - 1 && first_vertex != nullptr)
        end_vertex = first_vertex;
      else
        end_vertex = make_vertex(end);
      previous_end = end_vertex;

      NbcHandle scaled = ScaledCurveCopy(shape, scale);
      dv_Handle kernel_curve = nullptr;
      dv_Handle edge = nullptr;
      if (dv_crecrv2(record.Layer, 1, 1, &colour, record.LineType, record.LineWidth, 0, scaled ? scaled : shape,
                     &kernel_curve) == 0 &&
          kernel_curve != nullptr) {
        dv_SetCurveLayer(kernel_curve, record.Layer);
        if (!layer_text.empty()) dv_SetCurveLayerText(kernel_curve, layer_text.c_str());
        if (dv_creedg(numbers->next_edge++, kernel_curve, &edge) != 0) edge = nullptr;
      }
      if (scaled != nullptr) nwFreNbs(&scaled);
      dv_Handle use = nullptr;
      if (edge != nullptr) {
        dv_SetEdgeLayer(edge, record.Layer);
        if (!layer_text.empty()) dv_SetEdgeLayerText(edge, layer_text.c_str());
        ++progress.TranslatedEntityCounts[kEdgeCurveCount];
        dv_AttachVertexToEdge(edge, start_vertex, end_vertex);
        if (options.AttachKey) AttachEntityKey(static_cast<long>(boundary->GetFileId()), "boundary_curve", edge);
        if (dv_adduv2(trimmed, edge, 0, 1, -1, 0, -1, 0, nullptr, nullptr, &use) != 0 || use == nullptr ||
            dv_atlpuv2(loop, use) != 0)
          use = nullptr;
      }
      if (use == nullptr) ReportEntityFailure(body, 6, entity, "boundary segment");
    }
    ++progress.TranslatedEntityCounts[kOrientedEdgeCount];
    progress.CountTranslatedEntity();
  }
}

}  // namespace

void STEP2VOD::LoadIsolatedSurfaces(dv_Handle body) {
  if (FreeGeometry.PendingSurfaces.empty() || body == nullptr) return;
  double box[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  const bool have_box = dv_CalcRoughMinMaxBoxInModel(box) == 0;
  double t[3];
  STEPUtil::GetDefaultTolerances(Geometry.Units, t);
  const dv_Tolerance tolerances{t[0], t[1], t[2]};
  BoundaryNumbers numbers;
  int largest = 0;
  dv_mxvxid2(&largest);
  numbers.next_vertex = FirstGeneratedNumber(largest, &FreeGeometry.LargestMeasured);
  dv_mxegid2(&largest);
  numbers.next_edge = FirstGeneratedNumber(largest, &FreeGeometry.LargestMeasured);

  for (std::size_t i = 0; i < FreeGeometry.PendingSurfaces.size(); ++i) {
    LoadContextSlots(i < FreeGeometry.PendingSurfaceItems.size() ? FreeGeometry.PendingSurfaceItems[i] : nullptr,
                     Shape.DisplaySlots, Geometry.Units.LengthUnitFactor);
    RoseObject* entity = FreeGeometry.PendingSurfaces[i];
    if (entity == nullptr) continue;
    const double scale = i < FreeGeometry.PendingSurfaceScales.size() ? FreeGeometry.PendingSurfaceScales[i] : 1.0;
    // The model box is in millimetres; the surface is read in the unit of its
    // representation, scale times the body's.
    const double surface_unit_mm = scale * (Shape.BodyLengthUnit > 0.0 ? Shape.BodyLengthUnit : 1.0);
    double region[6];
    for (int c = 0; c < 6; ++c) region[c] = surface_unit_mm > 0.0 ? box[c] / surface_unit_mm : box[c];
    STEPSurface surface(Geometry, entity, true, region, region + 3, 1, have_box);
    NbfHandle shape = surface.GetSurface();
    if (shape == nullptr) {
      ReportEntityFailure(body, 4, entity, "LoadSurface");
      ++Census.ShapesLeftEmpty;
      continue;
    }
    const DisplayAttributes record = FreeElementDisplay(entity, kDisplaySurface, Shape.DisplaySlots[kDisplaySurface],
                                                        Options->DefaultLayerNumber, Geometry.Units.LengthUnitFactor);
    const std::string layer_text = LayerTextOf(record);
    const int id = static_cast<int>(entity->entityId());
    const auto* item = rose_cast<stp_representation_item>(entity);
    const char* name = item != nullptr ? item->name() : nullptr;

    NbfHandle scaled = ScaledSurfaceCopy(shape, scale);
    dv_Handle kernel_surface = nullptr;
    dv_Handle trimmed = nullptr;
    if (dv_cresrf(record.Layer, record.Visible, 1, record.ColourId, record.LineType, scaled ? scaled : shape,
                  &kernel_surface) == 0 &&
        kernel_surface != nullptr) {
      dv_SetSurfLayer(kernel_surface, record.Layer);
      if (!layer_text.empty()) dv_SetSurfLayerText(kernel_surface, layer_text.c_str());
      // Only a surface with a colour of its own or of its context gets one.
      if (record.HasRgb != 0) {
        const dv_ColorBlock colour = ColourBlockOf(record);
        dv_SetSurfMaterialColor(kernel_surface, &colour);
      }
      if (dv_cretsr(id, kernel_surface, &trimmed) != 0) trimmed = nullptr;
      if (trimmed != nullptr) {
        if (STEPUtil::IsEqualN(name, "Datum Plane", 11))
          dv_SetTSurReferenceStatus(trimmed, 1);
        else if (STEPUtil::IsEqualN(name, "Default Plane", 13))
          dv_SetTSurReferenceStatus(trimmed, 2);
      }
    }
    if (scaled != nullptr) nfFreNbf(&scaled);
    if (trimmed != nullptr) {
      if (Options->AttachKey) AttachEntityKey(id, "surface", trimmed);
      if (IsEntityMapNeeded()) EntityMap[entity] = trimmed;
    } else {
      ReportEntityFailure(body, 4, entity, "dv_cretsr");
      continue;
    }

    // A datum plane's name is its kind, kept as such; a face keeps its
    // surface's name as asked; no other element of the model has a name.
    const auto* bounded = rose_cast<stp_curve_bounded_surface>(entity);
    if (!IsNamedDatumPlane(entity) && (bounded == nullptr || !Options->UseAdvancedFaceName))
      Census.NoteSurfaceNameNotKept(entity);
    if (bounded == nullptr) continue;
    const bool full_boundary = bounded->implicit_outer();
    dv_Handle face = nullptr;
    if (full_boundary) {
      if (dv_CreateFullBoundaryFace(&tolerances, trimmed, &face) != 0) face = nullptr;
    } else {
      const dv_ColorBlock colour = ColourBlockOf(record);
      if (dv_addfac3(nullptr, trimmed, id, 1, record.Layer, record.Visible, 1, record.LineType, &colour, &face) != 0)
        face = nullptr;
    }
    if (face == nullptr) {
      ReportEntityFailure(body, 6, entity, "dv_addfac2");
      continue;
    }
    dv_SetFaceLayer(face, record.Layer);
    if (!layer_text.empty()) dv_SetFaceLayerText(face, layer_text.c_str());
    if (Options->UseAdvancedFaceName) AttachNameNote(name, face);
    if (IsEntityMapNeeded()) EntityMap[entity] = face;
    if (Options->AttachKey) AttachEntityKey(id, "curve_bounded_surface", face);
    LoadBoundaryLoops(surface, entity, full_boundary, trimmed, face, record, scale, &numbers, *Options, body, Progress);
  }
}
