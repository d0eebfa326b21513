/*
 * Implements the reader's PropertyConverterCalls by building a fresh converter on each call, with
 * no representation context and the item format flag off, then handing it the STEP object and the
 * kernel element. One static instance is returned to every caller.
 */
#include "converters/ReaderPropertyConverters.h"

#include "converters/STGeometricVPConverter.h"
#include "converters/STUdaConverter.h"
#include "reader/PropertyConverterCalls.h"

namespace {

class ReaderPropertyCalls final : public PropertyConverterCalls {
 public:
  void ConvertUserAttributes(RoseObject* product_definition, dv_Handle element) override {
    STUdaConverter converter(nullptr, false, element);
    converter.ConvertToGav(product_definition);
  }

  bool ConvertGeometricValidationProperties(RoseObject* shape, dv_Handle element, bool avoid_error,
                                            double length_unit_mm) override {
    STGeometricVPConverter converter(nullptr, false, avoid_error, stp_unit());
    // The read unit is set after construction because the constructor takes only the writer-side
    // stp_unit; it scales the centre points read from the file.
    converter.ReadLengthUnit = length_unit_mm;
    try {
      converter.ConvertToGav(shape, element);
    } catch (const ValidationPropertyException&) {
      // Already logged as an error on the element; the caller goes on with its other properties.
      return false;
    }
    return true;
  }
};

}  // namespace

PropertyConverterCalls* ReaderPropertyConverters() {
  static ReaderPropertyCalls converters;
  return &converters;
}
