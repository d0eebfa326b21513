// Error reporting: severities, minimum reported severity, log file and trace frames.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

enum RoseSeverity {
  ROSE_MINOR = 1,
  ROSE_WARNING = 2,
  ROSE_ERROR = 3,
  ROSE_FATAL = 4,
};

class RoseErrorReporter {
 public:
  RoseErrorReporter();
  virtual ~RoseErrorReporter();

  // Messages below this severity are counted but not printed (0 prints everything).
  int minimumSeverity() const { return m_minimum; }
  void minimumSeverity(int s) { m_minimum = s; }
  int fatalSeverity() const { return m_fatal; }
  void fatalSeverity(int s) { m_fatal = s; }

  const std::string& logFileName() const { return m_logName; }
  // Opens (truncates) the reporter's own log file; false when it cannot be opened.
  bool logFileName(const std::string& path);
  FILE* stream() const { return m_stream ? m_stream : stderr; }
  void stream(FILE* f) { m_stream = f; }
  // Off: the reporter writes no log file of its own, only to the stream.
  bool ownLogFile() const { return m_ownLog; }
  void ownLogFile(bool on);

  // Prints "<severity>: <trace contexts>: <text>" when severity >= minimum.
  virtual void report(int severity, const char* text);
  void error(int severity, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void verror(int severity, const char* format, va_list args);

  unsigned count(int severity) const { return severity >= 1 && severity <= 4 ? m_counts[severity] : 0; }
  bool fatalReported() const { return m_counts[4] > 0; }
  static const char* severityName(int severity);

 private:
  int m_minimum = ROSE_WARNING;
  int m_fatal = ROSE_FATAL;
  std::string m_logName;
  FILE* m_stream = nullptr;
  FILE* m_logFile = nullptr;
  bool m_ownLog = true;
  unsigned m_counts[5] = {0, 0, 0, 0, 0};
};

// A frame on the context's error-trace stack; its text prefixes every message
// reported while it lives.
class RoseErrorTrace {
 public:
  explicit RoseErrorTrace(const char* context);
  ~RoseErrorTrace();
  RoseErrorTrace(const RoseErrorTrace&) = delete;
  RoseErrorTrace& operator=(const RoseErrorTrace&) = delete;
  const std::string& context() const { return m_context; }

 private:
  std::string m_context;
};

// A numbered message of a catalogue, reported with one "%s" argument.
struct MessageEntry {
  int code;
  int severity;
  const char* format;
  int reserved1;
  int reserved2;
};
