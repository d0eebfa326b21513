#pragma once

#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

// The plane an annotation is drawn in: origin and three directions, in mm.
class STPmiRefPlane {
 public:
  virtual ~STPmiRefPlane() = default;

  // From the neutral annotation's reference plane; without one the plane
  // stays the model's XY plane at the origin. 0, or 999.
  int LoadGAVData(dv_Handle annotation);
  // From a STEP annotation_plane's plane: 10 no annotation plane, 20 no item,
  // 30 the item is no plane, 40 no position; 999. Missing directions take
  // their STEP defaults (axis z, reference direction x). The file's length
  // unit is length_unit_mm millimetres.
  int GetPlane(RoseObject* annotationPlane, double length_unit_mm);
  // Origin + u U + v V + w Normal: 10 no point, 20 no result; 999.
  int ConvertUVto3D(const double* point, double* result) const;
  // An axis2_placement_3d named `name` at the plane; 999 on an exception.
  int CreateStepAxis2Placement3D(const char* name, stp_axis2_placement_3d** placement) const;

  double Origin[3] = {0.0, 0.0, 0.0};
  double UDirection[3] = {0.0, 0.0, 0.0};
  double VDirection[3] = {0.0, 0.0, 0.0};
  double Normal[3] = {0.0, 0.0, 0.0};
};
