#pragma once

#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

// The geometric validation properties the writer hands to the property
// converters under AP242. The converters implement this and the facade
// installs it; without one the writer writes none.
class ValidationPropertyCalls {
 public:
  virtual ~ValidationPropertyCalls() = default;
  // Volume, surface area and centroid of a body or an assembly on its shape,
  // in the representation context, with lengths in length_unit. Throws
  // ValidationPropertyException when a property fails and avoid_error is off.
  virtual void ConvertGeometricToStep(dv_Handle element, bool assembly, const char* name,
                                      stp_product_definition_shape* shape, stp_representation_context* context,
                                      bool ap214_item_format, bool avoid_error, const stp_unit& length_unit) = 0;
};

// Process-wide; set by the facade, not owned.
extern ValidationPropertyCalls* InstalledValidationPropertyCalls;
