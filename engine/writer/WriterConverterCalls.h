#pragma once

#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

// The property converters the product builders drive. The converters layer
// implements this and the writer holds it; without one the builders write
// no user attributes and no validation properties. The calls may throw
// ValidationPropertyException, which ends the write.
class WriterConverterCalls {
 public:
  virtual ~WriterConverterCalls() = default;
  // The assembly validation property on the assembly's product definition.
  virtual void ConvertAssemblyValidationProperty(stp_representation_context* context, bool ap214_item_format,
                                                 bool avoid_error, dv_Handle assembly,
                                                 stp_product_definition* definition) = 0;
  // Volume, surface area and centroid of a body or an assembly on its
  // product_definition_shape, with lengths in length_unit. Writes nothing
  // unless the converters provide it.
  virtual void ConvertGeometricValidationProperty(stp_representation_context*, bool, bool, const stp_unit&, dv_Handle,
                                                  bool, const char*, stp_product_definition_shape*) {}
  // The element's user attributes on its product definition (when
  // write_attributes), then, when count_attributes, the attribute validation
  // property of what was written.
  virtual void ConvertUserAttributes(stp_representation_context* context, bool ap214_item_format, bool avoid_error,
                                     dv_Handle element, stp_product_definition* definition, bool write_attributes,
                                     bool count_attributes) = 0;
};
