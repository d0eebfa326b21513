// Pending curves (of geometric sets, datum axes, selected edges) into kernel
// curves with one free edge each, or one per segment of a composite curve
// whose segments could not be joined.
#include <cstdint>
#include <string>
#include <vector>

#include "core/STEPUtilQueries.h"
#include "core/STEPUtilUnits.h"
#include "geometry/STEPCurve.h"
#include "nimbrel/curve.h"
#include "nimbrel/curve_ops.h"
#include "reader/BrepSupport.h"
#include "reader/FreeElementSupport.h"
#include "reader/STEP2VOD.h"

void STEP2VOD::LoadCurves(dv_Handle body) {
  if (FreeGeometry.PendingCurves.empty() || body == nullptr) return;
  int largest = 0;
  dv_mxegid2(&largest);
  int next_edge = FirstGeneratedNumber(largest, &FreeGeometry.LargestMeasured);
  double t[3];
  STEPUtil::GetDefaultTolerances(Geometry.Units, t);
  const dv_Tolerance tolerances{t[0], t[1], t[2]};

  // What is still to be read stays until its turn: the curves and surfaces
  // pending (a curve's instances are given back after its last turn). Turns
  // are counted by position in the design, as the walks ask about every
  // instance; one pending too many times to count stays.
  RoseDesign* design = rose_context().currentDesign();
  std::vector<std::uint8_t> turns_left;
  const auto position = [design](const RoseObject* object) {
    return object != nullptr && object->design() == design ? std::size_t(object->instanceIndex()) : ~std::size_t(0);
  };
  if (Shape.ReleaseConverted && Shape.ReleaseConvertedCurves && design != nullptr) {
    turns_left.assign(design->instanceCount(), 0);
    for (const std::vector<RoseObject*>* pending : {&FreeGeometry.PendingCurves, &FreeGeometry.PendingSurfaces})
      for (const RoseObject* object : *pending)
        if (position(object) < turns_left.size() && turns_left[position(object)] < UINT8_MAX)
          ++turns_left[position(object)];
  }
  const auto pending = [&](const RoseObject* object) {
    return position(object) < turns_left.size() && turns_left[position(object)] != 0;
  };
  const auto release_below = [&](RoseObject* curve) {
    if (!pending(curve) || turns_left[position(curve)] == UINT8_MAX || --turns_left[position(curve)] > 0) return;
    design->releaseReachedOnlyFrom(curve, pending);
    // A curve nothing refers to is read by nothing else either.
    design->releaseIfUnused(curve);
  };

  for (std::size_t i = 0; i < FreeGeometry.PendingCurves.size(); ++i) {
    ++Progress.TranslatedEntityCounts[kEdgeCurveCount];
    LoadContextSlots(i < FreeGeometry.PendingCurveItems.size() ? FreeGeometry.PendingCurveItems[i] : nullptr,
                     Shape.DisplaySlots, Geometry.Units.LengthUnitFactor);
    RoseObject* curve = FreeGeometry.PendingCurves[i];
    if (curve == nullptr) continue;
    STEPCurve loaded(Geometry, curve, true, nullptr, nullptr, Options);
    if (loaded.GetCurve() == nullptr) continue;
    const DisplayAttributes record = FreeElementDisplay(curve, kDisplayCurve, Shape.DisplaySlots[kDisplayCurve],
                                                        Options->DefaultLayerNumber, Geometry.Units.LengthUnitFactor);
    const std::string layer_text = LayerTextOf(record);
    const dv_ColorBlock colour = ColourBlockOf(record);
    const double scale = i < FreeGeometry.PendingCurveScales.size() ? FreeGeometry.PendingCurveScales[i] : 1.0;
    const auto* item = rose_cast<stp_representation_item>(curve);
    const bool datum_axis =
        Options->ConvertDatumAxis && (FreeGeometry.DatumAxisCurves.count(curve) != 0 ||
                                      (item != nullptr && STEPUtil::IsEqualN(item->name(), "Datum Axis", 10)));
    const bool by_segment = loaded.GetSegmentCount() > 0 && loaded.HasCompositeFailure();
    // A composite's pieces keep their own parameter ranges when joined: a
    // 1 um line beside a quarter circle of range pi/2 is a sliver of the
    // range that readers searching by parameter miss. Isolated, no
    // parameter of the curve is referred to, so each piece gets its length.
    if (!by_segment && rose_cast<stp_composite_curve>(curve) != nullptr) nwLenKnt(t, loaded.GetCurve());
    const char* key = by_segment ? "composite_curve" : "curve";
    const int pieces = by_segment ? loaded.GetSegmentCount() : 1;

    for (int k = 0; k < pieces; ++k) {
      NbcHandle shape = by_segment ? loaded.GetSegment(k) : loaded.GetCurve();
      if (shape == nullptr) continue;
      // A curve of its own (scaled, or the whole curve read) is handed over, not copied.
      NbcHandle owned = ScaledCurveCopy(shape, scale);
      if (owned == nullptr && !by_segment) owned = loaded.TakeCurve();
      dv_Handle kernel_curve = nullptr;
      const int rc = owned != nullptr ? dv_crecrv2Owned(record.Layer, record.Visible, 1, &colour, record.LineType,
                                                        record.LineWidth, 0, &owned, &kernel_curve)
                                      : dv_crecrv2(record.Layer, record.Visible, 1, &colour, record.LineType,
                                                   record.LineWidth, 0, shape, &kernel_curve);
      if (owned != nullptr) nwFreNbs(&owned);  // not taken
      if (rc != 0 || kernel_curve == nullptr) {
        ReportEntityFailure(body, 2, curve, "dv_crecrv");
        continue;
      }
      dv_SetCurveLayer(kernel_curve, record.Layer);
      if (!layer_text.empty()) dv_SetCurveLayerText(kernel_curve, layer_text.c_str());
      dv_Handle edge = nullptr;
      if (dv_creedg(next_edge++, kernel_curve, &edge) != 0) edge = nullptr;
      if (edge != nullptr) {
        dv_SetEdgeLayer(edge, record.Layer);
        if (!layer_text.empty()) dv_SetEdgeLayerText(edge, layer_text.c_str());
        if (datum_axis) dv_SetEdgeReferenceStatus(edge, 1);
        // The curve's name travels with its edge, so that writing the model
        // back keeps it.
        if (item != nullptr) AttachNameNote(item->name(), edge);
        if (dv_CreateVertexForEdge(&tolerances, edge) == 0) {
          dv_Handle ends[2] = {nullptr, nullptr};
          dv_GetEdgeStartVertex(edge, &ends[0]);
          dv_GetEdgeEndVertex(edge, &ends[1]);
          for (dv_Handle vertex : ends) {
            if (vertex == nullptr) continue;
            dv_SetVertexLayer(vertex, record.Layer);
            if (!layer_text.empty()) dv_SetVertexLayerText(vertex, layer_text.c_str());
          }
        }
      }
      if (Options->AttachKey) AttachEntityKey(static_cast<long>(curve->entityId()), key, edge);
      if (IsEntityMapNeeded() && edge != nullptr) EntityMap[curve] = edge;
    }
    CountTranslatedEntity();
    release_below(curve);
  }
}
