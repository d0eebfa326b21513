/*
 * Routes the STEP toolkit's messages through the library's message channel.
 * ToolkitMessageReporter::report lets the base count each message, then drops it if it is below
 * the reporter's minimum severity or the filter rejects it, puts the toolkit's trace contexts in
 * front, and either shows the line or adds it to the current holder. ToolkitMessageHold and
 * ToolkitMessageFilter install a holder or a filter on the context's reporter while they live.
 * They find that reporter by dynamic_cast, so they do nothing when another reporter is installed.
 * Holds nest, and each one remembers the holder it replaced.
 */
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
  // Messages under the caller's minimum are still counted, but they are never filtered, held or
  // shown.
  if (severity < minimum) return;
  std::string shown = text != nullptr ? text : "";
  if (filter_ && !filter_(shown)) return;
  std::string line;
  // Each trace context the toolkit has active is added in the context's order, each followed by ":
  // ".
  for (const RoseErrorTrace* trace : rose_context().traces()) line.append(trace->context()).append(": ");
  line += shown;
  if (held_ != nullptr) {
    held_->emplace_back(severity, std::move(line));
    return;
  }
  Show(severity, line);
}

void ToolkitMessageReporter::Show(int severity, const std::string& line) {
  // ROSE_ERROR and everything above it count as errors; any severity that is neither warning nor
  // minor is shown as status.
  const int type = severity >= ROSE_ERROR     ? kErrorMessage
                   : severity == ROSE_WARNING ? kWarningMessage
                   : severity == ROSE_MINOR   ? kInfoMessage
                                              : kStatusMessage;
  ShowMessage(type, 0, line.c_str());
}

ToolkitMessageHold::ToolkitMessageHold()
    : reporter_(dynamic_cast<ToolkitMessageReporter*>(rose_context().errorReporter())) {
  if (reporter_ != nullptr) outer_ = reporter_->hold(&held_);
}

void ToolkitMessageHold::Stop() {
  if (reporter_ != nullptr) reporter_->hold(outer_);
  reporter_ = nullptr;
}

void ToolkitMessageHold::Release() {
  Stop();
  // An outer hold takes them in turn.
  for (const auto& [severity, line] : held_) {
    // Stop has already put outer_ back, so these lines come after anything the outer hold took in
    // meanwhile.
    if (outer_ != nullptr)
      outer_->emplace_back(severity, line);
    else
      ToolkitMessageReporter::Show(severity, line);
  }
  held_.clear();
}

ToolkitMessageReporter::Held ToolkitMessageHold::Take() {
  Stop();
  // Leaves held_ empty, so the destructor's Release shows nothing a second time.
  return std::exchange(held_, {});
}

ToolkitMessageFilter::ToolkitMessageFilter(ToolkitMessageReporter::Filter filter)
    : reporter_(dynamic_cast<ToolkitMessageReporter*>(rose_context().errorReporter())) {
  if (reporter_ != nullptr) reporter_->filter(std::move(filter));
}

void ToolkitMessageFilter::Stop() {
  if (reporter_ != nullptr) reporter_->filter(nullptr);
  reporter_ = nullptr;
}
