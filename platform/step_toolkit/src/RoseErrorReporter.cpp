/*
 * Formats each message as a severity label, then the context of every active RoseErrorTrace, then
 * the text, and writes it to the owned log file or to stream(). A trace registers itself with
 * RoseContext when built and removes itself when destroyed, so nested traces add to the line's
 * prefix. error and verror format into a buffer and pass it to report.
 */
#include "step_toolkit/RoseErrorReporter.h"

#include <string>

#include "step_toolkit/RoseContext.h"
#include "step_toolkit/RoseP21.h"

RoseErrorReporter::RoseErrorReporter() = default;

RoseErrorReporter::~RoseErrorReporter() {
  if (m_logFile) std::fclose(m_logFile);
}

bool RoseErrorReporter::logFileName(const std::string& path) {
  if (m_logFile) {
    std::fclose(m_logFile);
    m_logFile = nullptr;
  }
  m_logName = path;
  // An empty path, or a reporter that does not own its log, only records the name and succeeds
  // without opening a file.
  if (path.empty() || !m_ownLog) return true;
  m_logFile = rose_file::open(path, "w");
  return m_logFile != nullptr;
}

void RoseErrorReporter::ownLogFile(bool on) {
  m_ownLog = on;
  if (!on && m_logFile) {
    std::fclose(m_logFile);
    m_logFile = nullptr;
  }
}

const char* RoseErrorReporter::severityName(int severity) {
  switch (severity) {
    case ROSE_MINOR: return "Note";
    case ROSE_WARNING: return "Warning";
    case ROSE_ERROR: return "Error";
    case ROSE_FATAL: return "Fatal error";
    default: return "Message";
  }
}

void RoseErrorReporter::report(int severity, const char* text) {
  // Counting comes before the minimum check, so messages that are not printed are still counted.
  if (severity >= 1 && severity <= 4) ++m_counts[severity];
  if (severity < m_minimum) return;
  std::string line = severityName(severity);
  line += ": ";
  for (const RoseErrorTrace* t : RoseContext::instance().traces()) {
    line += t->context();
    line += ": ";
  }
  line += text ? text : "";
  line += '\n';
  FILE* out = m_logFile ? m_logFile : stream();
  std::fputs(line.c_str(), out);
  std::fflush(out);
}

void RoseErrorReporter::verror(int severity, const char* format, va_list args) {
  char buf[2048];
  // vsnprintf cuts off any output longer than the 2048-byte buffer.
  std::vsnprintf(buf, sizeof buf, format, args);
  report(severity, buf);
}

void RoseErrorReporter::error(int severity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  verror(severity, format, args);
  va_end(args);
}

RoseErrorTrace::RoseErrorTrace(const char* context) : m_context(context ? context : "") {
  RoseContext::instance().pushTrace(this);
}

RoseErrorTrace::~RoseErrorTrace() { RoseContext::instance().popTrace(this); }
