/*
 * Holds the plane a PMI annotation is drawn in, as an origin and U, V and Normal directions. The
 * plane is filled either from the neutral kernel's reference plane (LoadGAVData) or from a STEP
 * annotation_plane (GetPlane). Once filled, ConvertUVto3D maps plane coordinates into model space,
 * and CreateStepAxis2Placement3D writes the plane back out as a STEP placement. The two loaders
 * derive the third direction differently: LoadGAVData takes Normal as U×V, while GetPlane takes V
 * as Normal×U. An exception thrown inside a method is reported and returned as 999.
 */
#include "converters/STPmiRefPlane.h"

#include <cmath>

#include "converters/PmiExceptionReport.h"
#include "core/STEPUtilUnits.h"
#include "core/Vector3.h"

namespace {

// The ratios of a direction, of unit length; false when absent or zero.
bool ReadDirection(const stp_direction* direction, double out[3]) {
  // A null direction, or one with fewer than two ratios, is rejected before anything is read.
  const ListOfDouble* ratios = direction != nullptr ? direction->direction_ratios() : nullptr;
  if (ratios == nullptr || ratios->size() < 2) return false;
  // A two-ratio direction is read as lying in XY, with z 0. For example, ratios (3,4) have length
  // 5 and give out = (0.6, 0.8, 0).
  double v[3] = {ratios->get(0), ratios->get(1), ratios->size() > 2 ? ratios->get(2) : 0.0};
  const double length = std::sqrt(vector3::Dot(v, v));
  // The negated test also rejects a NaN length. On false, out is left untouched, so the caller's
  // default stays in place.
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  for (int i = 0; i < 3; ++i) out[i] = v[i] / length;
  return true;
}

// Writes v exactly as given, with no normalising, under an empty name.
stp_direction* MakeDirection(const double v[3]) {
  stp_direction* direction = stp_direction::create();
  direction->name("");
  ListOfDouble* ratios = ListOfDouble::create();
  for (int i = 0; i < 3; ++i) ratios->add(v[i]);
  direction->direction_ratios(ratios);
  return direction;
}

}  // namespace

int STPmiRefPlane::LoadGAVData(dv_Handle annotation) {
  try {
    // Without a reference plane the drawing stays in the model's XY plane: a
    // placement of zero directions would be no placement at all.
    const double x[3] = {1.0, 0.0, 0.0};
    const double y[3] = {0.0, 1.0, 0.0};
    for (int i = 0; i < 3; ++i) {
      Origin[i] = 0.0;
      UDirection[i] = x[i];
      VDirection[i] = y[i];
    }
    dv_Handle plane = nullptr;
    int found = 0;
    // A reference plane is used only when the call succeeds (returns 0), reports it found one, and
    // hands back a plane.
    if (g3_GetAnnRefPlane(annotation, &plane, &found) == 0 && found != 0 && plane != nullptr) {
      g3_GetRefPlaneOrigin(plane, Origin);
      g3_GetRefPlaneU(plane, UDirection);
      g3_GetRefPlaneV(plane, VDirection);
    }
    // Normal is recomputed after each load. With the defaults, (1,0,0)×(0,1,0) = (0,0,1).
    vector3::Cross(UDirection, VDirection, Normal);
    return 0;
  } catch (const std::exception&) {
    ReportPmiException("STPmiRefPlane::LoadGAVData");
    return 999;
  }
}

int STPmiRefPlane::GetPlane(RoseObject* annotationPlane, double length_unit_mm) {
  try {
    auto* owner = rose_cast<stp_annotation_plane>(annotationPlane);
    if (owner == nullptr) return 10;
    RoseObject* item = owner->item().object();
    if (item == nullptr) return 20;
    auto* plane = rose_cast<stp_plane>(item);
    if (plane == nullptr) return 30;
    const stp_axis2_placement_3d* position = plane->position();
    if (position == nullptr) return 40;
    // An absent axis or reference direction is STEP's z or x, not zero.
    const double z[3] = {0.0, 0.0, 1.0};
    const double x[3] = {1.0, 0.0, 0.0};
    // All fields are reset before reading, so nothing from an earlier load survives a missing
    // location or direction.
    for (int i = 0; i < 3; ++i) {
      Origin[i] = 0.0;
      Normal[i] = z[i];
      UDirection[i] = x[i];
    }
    if (const stp_cartesian_point* location = position->location()) {
      const ListOfDouble* coordinates = location->coordinates();
      // Coordinates are scaled into mm, and any coordinate not given stays 0. For example, with
      // length_unit_mm 25.4, a coordinate of 2 becomes 50.8.
      for (std::size_t i = 0; coordinates != nullptr && i < 3 && i < coordinates->size(); ++i)
        Origin[i] = coordinates->get(i) * length_unit_mm;
    }
    // On failure ReadDirection leaves the z or x default. On success it stores a unit vector.
    ReadDirection(position->axis(), Normal);
    ReadDirection(position->ref_direction(), UDirection);
    // V follows the right-hand rule. With the defaults, z×x gives (0,1,0).
    vector3::Cross(Normal, UDirection, VDirection);
    return 0;
  } catch (const std::exception&) {
    ReportPmiException("STPmiRefPlane::GetPlane");
    return 999;
  }
}

int STPmiRefPlane::ConvertUVto3D(const double* point, double* result) const {
  if (point == nullptr) return 10;
  if (result == nullptr) return 20;
  for (int i = 0; i < 3; ++i)
    result[i] = Origin[i] + point[0] * UDirection[i] + point[1] * VDirection[i] + point[2] * Normal[i];
  return 0;
}

int STPmiRefPlane::CreateStepAxis2Placement3D(const char* name, stp_axis2_placement_3d** placement) const {
  try {
    if (placement == nullptr) return 10;
    stp_cartesian_point* location = stp_cartesian_point::create();
    location->name("");
    ListOfDouble* coordinates = ListOfDouble::create();
    // Origin is written in the units it is held in, with no scaling.
    for (int i = 0; i < 3; ++i) coordinates->add(Origin[i]);
    location->coordinates(coordinates);
    stp_axis2_placement_3d* made = stp_axis2_placement_3d::create();
    made->name(name != nullptr ? name : "");
    made->location(location);
    // Only axis and ref_direction are written. VDirection is not stored in the placement.
    made->axis(MakeDirection(Normal));
    made->ref_direction(MakeDirection(UDirection));
    *placement = made;
    return 0;
  } catch (const std::exception&) {
    ReportPmiException("STPmiRefPlane::CreateStepAxis2Placement3D");
    return 999;
  }
}
