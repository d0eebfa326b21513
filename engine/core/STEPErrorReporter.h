#pragma once

#include "core/ToolkitBridge.h"

// The library's error reporter: one per process, made by the first Pellam
// constructor and deleted by the destructor. Its existence is what enables the
// text log and the kernel log entries of ReportError.
class STEPErrorReporter : public toolkit_bridge::ReporterBase {
 public:
  STEPErrorReporter() = default;
  ~STEPErrorReporter() override;
};
