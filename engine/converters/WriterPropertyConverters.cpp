#include "converters/WriterPropertyConverters.h"

#include "converters/STGeometricVPConverter.h"
#include "writer/ValidationPropertyCalls.h"

namespace {

class WriterPropertyConverters final : public ValidationPropertyCalls {
 public:
  void ConvertGeometricToStep(dv_Handle element, bool assembly, const char* name, stp_product_definition_shape* shape,
                              stp_representation_context* context, bool ap214_item_format, bool avoid_error,
                              const stp_unit& length_unit) override {
    STGeometricVPConverter converter(context, ap214_item_format, avoid_error, length_unit);
    if (assembly)
      converter.ConvertAssemblyToStep(element, name, shape);
    else
      converter.ConvertBodyToStep(element, name, shape);
  }
};

WriterPropertyConverters Converters;

}  // namespace

void InstallWriterPropertyConverters() { InstalledValidationPropertyCalls = &Converters; }
