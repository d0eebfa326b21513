#pragma once

#include "converters/STVPConverterBase.h"

// PMI validation properties: the numbers of annotations and saved views of a
// body, and of annotations per view.
class STPmiVPConverter : public STVPConverterBase {
 public:
  using STVPConverterBase::STVPConverterBase;
  ~STPmiVPConverter() override = default;

  void AddAnnotation() { ++AnnotationCount; }
  // "pmi validation property" on the body's shape: "number of annotations", "number of views".
  void ConvertToStep(stp_product_definition_shape* shape);
  // "pmi validation property" on a view's representation: "number of annotations".
  void ConvertViewToStep(stp_representation* view, int annotations);

  int AnnotationCount = 0;
  int ViewCount = 0;
};
