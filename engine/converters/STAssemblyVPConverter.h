#pragma once

#include "converters/STVPConverterBase.h"

// Assembly validation property: the number of children and a notional
// centroid of the assembly, written on its product definition.
class STAssemblyVPConverter : public STVPConverterBase {
 public:
  using STVPConverterBase::STVPConverterBase;
  ~STAssemblyVPConverter() override = default;

  void ConvertToStep(dv_Handle assembly, stp_product_definition* product_definition);
};
