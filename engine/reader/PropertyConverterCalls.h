#pragma once

#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

// The converters the property loaders drive: user attributes and geometric
// validation properties. The converters implement this and the reader
// holds it; without one the loaders skip these two kinds.
class PropertyConverterCalls {
 public:
  virtual ~PropertyConverterCalls() = default;
  // User attributes defined on the product definition, into the element.
  virtual void ConvertUserAttributes(RoseObject* product_definition, dv_Handle element) = 0;
  // Geometric validation properties of the shape, into the body or assembly.
  // False when a property failed and avoid_error is off: the failure has then
  // been logged as an error and nothing of that validation property stored.
  // The file's length unit is length_unit_mm millimetres.
  virtual bool ConvertGeometricValidationProperties(RoseObject* shape, dv_Handle element, bool avoid_error,
                                                    double length_unit_mm) = 0;
};
