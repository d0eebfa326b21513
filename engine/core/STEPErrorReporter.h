#pragma once

#include "step_toolkit/RoseErrorReporter.h"

// The library's error reporter: one per process, made by the first Pellam
// constructor and deleted by the destructor. Its existence is what enables the
// text log and the kernel log entries of ReportError.
class STEPErrorReporter : public RoseErrorReporter {
 public:
  STEPErrorReporter() = default;
  ~STEPErrorReporter() override;
};
