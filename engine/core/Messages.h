#pragma once

#include <cstdio>

#include "core/KernelCalls.h"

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

// The kernel's message function: "%s: %s\n" with a seven-character tag, dropped
// when the level is above the kernel's debug level.
void ShowMessage(int type, int level, const char* text);

// An error line, and an XML-log entry when the kernel log is enabled.
void ReportError(dv_Handle model, int category, int sub_code, dv_Handle* element, const char* text);

// The kernel's warning callback: flag 0 warnings become errors of category 0.
int OnKernelWarning(int flag, const char* text);

// The value of an environment variable; never null.
const char* GetEnvText(const char* name);

// Process-wide because the kernel's message callbacks carry no run: the facade
// sets both for the log it opens and takes them back when it closes it.
// The text log the message functions write to; null means standard output.
extern std::FILE* TextLogHandle;
// ReportError also enters errors into the kernel's XML log.
extern bool KernelLogEnabled;
