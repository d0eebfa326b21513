#pragma once

#include <string>

#include "converters/STUdaConverter.h"
#include "converters/STVPConverterBase.h"

// Attribute validation property: the numbers of user attributes a body was
// written with, in all and by kind, as the user-attribute converter counted them.
class STUdaVPConverter : public STVPConverterBase {
 public:
  using STVPConverterBase::STVPConverterBase;
  ~STUdaVPConverter() override = default;

  void ConvertToStep(const STUdaConverter& attributes, stp_product_definition* product_definition);
  // "part user attributes" for a body, else the empty name.
  static std::string GetAttributeCountName(const STUdaConverter& attributes);
};
