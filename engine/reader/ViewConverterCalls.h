#pragma once

#include <map>
#include <vector>

#include "core/KernelCalls.h"
#include "core/StepToGavOptions.h"
#include "step_toolkit/step_toolkit.h"

// The saved-view converter the shape loader drives. The converters implement
// this and the reader holds it; without one no view is read.
class ViewConverterCalls {
 public:
  virtual ~ViewConverterCalls() = default;
  // One camera of the body from a camera_model_d3; the view's other items
  // are shown when the map (STEP item -> neutral annotation) gives one. The
  // file's length unit is length_unit_mm millimetres.
  virtual int ConvertToGav(const ko_QnStepToGavOpt& options, double length_unit_mm, dv_Handle body, RoseObject* camera,
                           std::vector<RoseObject*> items, std::map<RoseObject*, dv_Handle> annotations) = 0;
};
