/*
 * Keeps only the minimum severity, which starts at kWarning and is returned as last set. Every
 * other call, ReporterBase::SetLogFileName included, takes its arguments and does nothing.
 */
#include "core/ToolkitBridge.h"

namespace toolkit_bridge {
namespace {
int minimum_severity = kWarning;
}  // namespace

void PushTrace(const char*) {}
void PopTrace() {}
void ReportEntry(const MessageEntry&, const char*) {}
void SetMinimumSeverity(int severity) { minimum_severity = severity; }
int MinimumSeverity() { return minimum_severity; }
void SetFatalSeverity(int) {}
void SetSchemaDirectory(const char*) {}
void StartSchemaLibrary() {}
void RegisterPart28Formats() {}
void SetHeaderDefaults(const char* const*, int, const char*) {}
void FreeContextReporter() {}
void ReporterBase::SetLogFileName(const char*) {}

}  // namespace toolkit_bridge
