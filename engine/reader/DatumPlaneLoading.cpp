// Supplemental geometry: datum planes and coordinate systems.
#include "core/DisplayAttributes.h"
#include "core/STEPUtilPlacements.h"
#include "core/TextEncoding.h"
#include "nimbrel/analytic.h"
#include "nimbrel/surface.h"
#include "reader/BrepSupport.h"
#include "reader/STEP2VOD.h"

namespace {

// The record styled from the item alone, else the reader's defaults. Not the
// slots: they hold whatever item was read last, so an unstyled plane or
// placement would take the style of the shell written before it, and a file
// written from the result would read back with other styles.
DisplayAttributes StyleRecord(RoseObject* item, int kind, long default_layer, bool curve_style_for_surface,
                              double length_unit_mm) {
  DisplayAttributes record;
  STEPUtil::InitDisplayAttributes(&record);
  // The default layer is set before the item's styles load, and the long option is narrowed to
  // int.
  record.Layer = static_cast<int>(default_layer);
  STEPUtil::LoadDisplayAttributes(item, kind, &record, -1, nullptr, curve_style_for_surface, length_unit_mm);
  return record;
}

}  // namespace

// A bounded plane with a box becomes a finite NURBS patch, and anything else becomes an infinite
// plane. The analytic is freed once converted, and the NURBS surface is freed at the end whether
// or not the kernel took it.
void STEP2VOD::LoadDatumPlane(RoseObject* plane, bool bounded, const double* box) {
  auto* step_plane = rose_cast<stp_plane>(plane);
  if (step_plane == nullptr) return;
  double origin[3], x[3], y[3], z[3];
  STEPUtil::GetAxis2Placement3DFrame(step_plane->position(), origin, x, y, z);
  // Only the origin is scaled; the axis directions keep their values.
  ScaleGeometryPoint(origin, GeometryScale);
  AcHandle analytic = nullptr;
  NbfHandle surface = nullptr;
  // box holds two corner points, at box and box + 3. A bounded plane without a box falls to the
  // infinite branch.
  if (bounded && box != nullptr) {
    double u_lo = 0.0, u_hi = 0.0, v_lo = 0.0, v_hi = 0.0;
    STEPUtil::GetBoxExtentAlongDirection(box, box + 3, origin, x, &u_lo, &u_hi);
    STEPUtil::GetBoxExtentAlongDirection(box, box + 3, origin, y, &v_lo, &v_hi);
    // The u limits come from the box along x and the v limits along y, both measured from the
    // scaled origin.
    if (ac_CreatePlane(origin, x, y, z, u_lo, u_hi, v_lo, v_hi, &analytic) == 0 && analytic != nullptr) {
      gm_CnvPlaneToNURB(analytic, &surface);
      dv_free(&analytic);
    }
  } else if (ac_CreateInfinitePlane(origin, x, y, z, &analytic) == 0 && analytic != nullptr) {
    gm_CnvInfPlaneToNURB(analytic, &surface);
    dv_free(&analytic);
  }
  // A failed plane creation or conversion leaves no surface, and nothing is made.
  if (surface == nullptr) return;

  const DisplayAttributes record =
      StyleRecord(step_plane, kDisplaySurface, Options->DefaultLayerNumber, true, Geometry.Units.LengthUnitFactor);
  dv_Handle kernel_surface = nullptr;
  dv_Handle trimmed = nullptr;
  // The trimmed surface is made only on a kernel surface that exists.
  if (dv_cresrf(record.Layer, record.Visible, 1, record.ColourId, record.LineType, surface, &kernel_surface) == 0 &&
      kernel_surface != nullptr) {
    dv_SetSurfLayer(kernel_surface, record.Layer);
    if (record.LayerName != nullptr && *record.LayerName != '\0')
      dv_SetSurfLayerText(kernel_surface, STEPUtil::StepTextToUtf8(record.LayerName).c_str());
    // Only a plane with a colour of its own gets one.
    if (record.HasRgb != 0) {
      const dv_ColorBlock colour = ColourBlockOf(record);
      dv_SetSurfMaterialColor(kernel_surface, &colour);
    }
    // The STEP entity id numbers the trimmed surface, and its reference status is set only when it
    // was made.
    if (dv_cretsr(static_cast<int>(step_plane->entityId()), kernel_surface, &trimmed) == 0 && trimmed != nullptr)
      dv_SetTSurReferenceStatus(trimmed, 1);
    else
      trimmed = nullptr;
  }
  // The NURBS surface is released on every path past creation, whether or not the kernel took it.
  nfFreNbf(&surface);
  // trimmed is null here whenever a kernel step failed.
  if (Options->AttachKey) AttachEntityKey(static_cast<long>(step_plane->entityId()), "datum plane", trimmed);
}

// Nothing is made when the option is off or the item is not an axis2_placement_3d. The item is
// marked taken only after the kernel axis exists.
void STEP2VOD::LoadCoordinateSystem(RoseObject* placement, dv_Handle body) {
  auto* axis2 = rose_cast<stp_axis2_placement_3d>(placement);
  if (axis2 == nullptr || !Options->ConvertDatumCoordinateSystem) return;
  double origin[3], x[3], y[3], z[3];
  STEPUtil::GetAxis2Placement3DFrame(axis2, origin, x, y, z);
  ScaleGeometryPoint(origin, GeometryScale);
  const DisplayAttributes record =
      StyleRecord(axis2, kDisplayCurve, Options->DefaultLayerNumber, false, Geometry.Units.LengthUnitFactor);
  dv_Handle axis = nullptr;
  // The axis belongs to body and carries the placement's name in UTF-8; a non-zero result counts
  // as no axis.
  if (dv_CreateAxis2(static_cast<int>(axis2->entityId()), body, 0, record.Layer, record.Visible, 1, record.LineType,
                     record.ColourId, record.LineWidth, STEPUtil::StepTextToUtf8(axis2->name()).c_str(), origin, x, y,
                     z, &axis) != 0)
    axis = nullptr;
  if (axis == nullptr) return;
  MarkItemTaken(axis2);
  dv_SetAxisLayer(axis, record.Layer);
  if (record.LayerName != nullptr && *record.LayerName != '\0')
    dv_SetAxisLayerText(axis, STEPUtil::StepTextToUtf8(record.LayerName).c_str());
  if (record.HasRgb != 0) {
    const dv_ColorBlock colour = ColourBlockOf(record);
    dv_SetAxisMaterialColor(axis, &colour);
  }
  if (Options->AttachKey) AttachEntityKey(static_cast<long>(axis2->entityId()), "coordinate system", axis);
}

void STEP2VOD::LoadSupplementalCoordinateSystems(RoseObject* representation, dv_Handle body) {
  auto* step_representation = rose_cast<stp_representation>(representation);
  // A null body stops the walk before any item is read.
  if (step_representation == nullptr || body == nullptr) return;
  const SetOfstp_representation_item* items = step_representation->items();
  for (std::size_t i = 0; items != nullptr && i < items->size(); ++i) {
    RoseObject* item = items->getObject(i);
    // Only axis2_placement_3d items among the representation's items are loaded; all others are
    // skipped.
    if (item != nullptr && item->isa("axis2_placement_3d")) LoadCoordinateSystem(item, body);
  }
}
