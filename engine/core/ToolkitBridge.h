#pragma once

#include <cstdio>

struct MessageEntry;

// The few things the facade and the message catalogue ask of the STEP toolkit's
// process-wide context. Interim: the toolkit (platform/step_toolkit) is not in
// the tree yet, so ToolkitBridgeInterim.cpp keeps the settings and reports
// nothing; once it lands these forward to its context.
namespace toolkit_bridge {

// Severities of the toolkit's reporting.
enum Severity : int { kMinor = 1, kWarning = 2, kError = 3, kFatal = 4 };

void PushTrace(const char* context);
void PopTrace();
void ReportEntry(const MessageEntry& entry, const char* text);

void SetMinimumSeverity(int severity);
int MinimumSeverity();
void SetFatalSeverity(int severity);
void SetSchemaDirectory(const char* directory);
void StartSchemaLibrary();
void RegisterPart28Formats();
void SetHeaderDefaults(const char* const* organisations, int organisation_count, const char* preprocessor_version);
// The reporter the context makes on demand.
void FreeContextReporter();

// Base of the library's reporter until the toolkit's own reporter class lands.
class ReporterBase {
 public:
  virtual ~ReporterBase() = default;
  void SetLogFileName(const char* name);
  void SetOutputStream(std::FILE* stream) { stream_ = stream; }
  void SetOwnLogFile(bool on) { own_log_file_ = on; }
  std::FILE* OutputStream() const { return stream_; }

 private:
  std::FILE* stream_ = nullptr;
  bool own_log_file_ = true;
};

}  // namespace toolkit_bridge
