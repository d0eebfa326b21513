#include "core/STEPErrorReporter.h"

#include <string>

#include "core/Messages.h"
#include "step_toolkit/RoseContext.h"

// Deliberately silent: the reporter is deleted at the end of every run, so a
// closing "Fatal error" line here would follow successful runs too.
STEPErrorReporter::~STEPErrorReporter() = default;

void ToolkitMessageReporter::report(int severity, const char* text) {
  const int minimum = minimumSeverity();
  // The base counts the message; it prints nothing.
  minimumSeverity(ROSE_FATAL + 1);
  RoseErrorReporter::report(severity, text);
  minimumSeverity(minimum);
  if (severity < minimum) return;
  std::string shown = text != nullptr ? text : "";
  if (filter_ && !filter_(shown)) return;
  std::string line;
  for (const RoseErrorTrace* trace : rose_context().traces()) line.append(trace->context()).append(": ");
  line += shown;
  const int type = severity >= ROSE_ERROR     ? kErrorMessage
                   : severity == ROSE_WARNING ? kWarningMessage
                   : severity == ROSE_MINOR   ? kInfoMessage
                                              : kStatusMessage;
  ShowMessage(type, 0, line.c_str());
}

ToolkitMessageFilter::ToolkitMessageFilter(ToolkitMessageReporter::Filter filter)
    : reporter_(dynamic_cast<ToolkitMessageReporter*>(rose_context().errorReporter())) {
  if (reporter_ != nullptr) reporter_->filter(std::move(filter));
}

void ToolkitMessageFilter::Stop() {
  if (reporter_ != nullptr) reporter_->filter(nullptr);
  reporter_ = nullptr;
}
