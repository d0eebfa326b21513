#pragma once

#include <string>

#include "converters/STPropertyConverterBase.h"
#include "core/ValidationPropertyException.h"

// Base of the validation-property converters: the failure rule they share.
class STVPConverterBase : public STPropertyConverterBase {
 public:
  STVPConverterBase() = default;
  STVPConverterBase(stp_representation_context* context, bool ap214_item_format, bool avoid_error)
      : STPropertyConverterBase(context, ap214_item_format), AvoidError(avoid_error) {}
  ~STVPConverterBase() override = default;

  // AvoidError off: an error of category 17 on the element (or its body), then
  // ValidationPropertyException. On: a warning line, and the caller goes on.
  void ReportFailure(dv_Handle element, const std::string& text) const;

  bool AvoidError = false;
};
