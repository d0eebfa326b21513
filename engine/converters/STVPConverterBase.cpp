/*
 * Applies the failure rule: a warning and go on, or an error and an exception.
 */
#include "converters/STVPConverterBase.h"

#include "core/Messages.h"

void STVPConverterBase::ReportFailure(dv_Handle element, const std::string& text) const {
  if (AvoidError) {
    ShowMessage(kWarningMessage, 0, text.c_str());
    return;
  }
  ReportPropertyError(element, text);
  throw ValidationPropertyException(text);
}
