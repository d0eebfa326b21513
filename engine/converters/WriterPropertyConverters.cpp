/*
 * Implements the STEP writer's property calls with the validation-property and user-attribute
 * converters. Each converter is built on the stack for one call from the representation context,
 * the AP214 item-format flag and, where it is taken, the avoid_error flag. A geometric validation
 * property goes to the assembly conversion or the body conversion, chosen by the assembly flag.
 * Writing user attributes and counting them are independent choices, and the count converter reads
 * the same attribute converter that was built for writing. A function-local static gives the
 * writer one shared instance.
 */
#include "converters/WriterPropertyConverters.h"

#include "converters/STAssemblyVPConverter.h"
#include "converters/STGeometricVPConverter.h"
#include "converters/STUdaConverter.h"
#include "converters/STUdaVPConverter.h"
#include "writer/WriterConverterCalls.h"

namespace {

class WriterPropertyCalls final : public WriterConverterCalls {
 public:
  void ConvertAssemblyValidationProperty(stp_representation_context* context, bool ap214_item_format, bool avoid_error,
                                         dv_Handle assembly, stp_product_definition* definition) override {
    STAssemblyVPConverter converter(context, ap214_item_format, avoid_error);
    converter.ConvertToStep(assembly, definition);
  }

  void ConvertGeometricValidationProperty(stp_representation_context* context, bool ap214_item_format, bool avoid_error,
                                          const stp_unit& length_unit, dv_Handle element, bool assembly,
                                          const char* name, stp_product_definition_shape* shape) override {
    STGeometricVPConverter converter(context, ap214_item_format, avoid_error, length_unit);
    if (assembly)
      converter.ConvertAssemblyToStep(element, name, shape);
    else
      converter.ConvertBodyToStep(element, name, shape);
  }

  void ConvertUserAttributes(stp_representation_context* context, bool ap214_item_format, bool avoid_error,
                             dv_Handle element, stp_product_definition* definition, bool write_attributes,
                             bool count_attributes) override {
    STUdaConverter attributes(context, ap214_item_format, element);
    if (write_attributes) attributes.ConvertToStep(definition);
    // Counting without writing is allowed. The attribute converter is still built, so the count
    // converter has the element's attributes to read.
    if (!count_attributes) return;
    STUdaVPConverter counts(context, ap214_item_format, avoid_error);
    counts.ConvertToStep(attributes, definition);
  }
};

}  // namespace

WriterConverterCalls* WriterPropertyConverters() {
  static WriterPropertyCalls converters;
  return &converters;
}
