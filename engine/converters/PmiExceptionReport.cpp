/*
 * Formats the operation name into an error line and shows it at level 0.
 */
#include "converters/PmiExceptionReport.h"

#include <cstdio>

#include "core/Messages.h"

void ReportPmiException(const char* operation) {
  char text[512];
  std::snprintf(text, sizeof text, "Exception in %s\n", operation);
  ShowMessage(kErrorMessage, 0, text);
}
