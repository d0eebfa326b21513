#pragma once

// The kernel calls of the facade, the message functions and the programs, and
// the values its message channel and XML log take.
#include "dravon/dravon.h"

// Message types of the kernel's message channel.
enum MessageType : int { kStatusMessage = 0, kInfoMessage = 1, kWarningMessage = 2, kErrorMessage = 3 };

// Error categories entered into the XML log.
enum ErrorCategory : int {
  kScanWarningCategory = -1,
  kInputFileCategory = 0,
  kReadingCategory = 1,
  kSchemaCategory = 2,
  kOutputFileCategory = 5,
  kInternalCategory = 8,
  kOutsideBodyCategory = 14,
  kPmiCategory = 15,
  kValidationPropertyCategory = 17,
};
