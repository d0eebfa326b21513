#include "core/Messages.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

std::FILE* TextLogHandle = nullptr;
bool KernelLogEnabled = false;

namespace {

// Process-wide like the kernel's message channel the lines come through.
int CurrentMessageNumber = kFreeTextMessage;

const char* TagOf(int type) {
  switch (type) {
    case kStatusMessage: return "STATUS ";
    case kInfoMessage: return "INFO   ";
    case kWarningMessage: return "WARNING";
    case kErrorMessage: return "ERROR  ";
    default: return "";
  }
}

// A progress line on the terminal waits for its next update or its end.
bool ProgressLineOpen = false;

void LogShownMessage(int type, const char* text);

// On the console, warnings and errors go to standard error and the rest to
// standard output, so that a pipeline reading one stream sees each message once.
void WriteLine(int type, const char* text) {
  const bool problem = type == kWarningMessage || type == kErrorMessage;
  std::FILE* out = TextLogHandle ? TextLogHandle : problem ? stderr : stdout;
  if (TextLogHandle == nullptr) EndProgressLine();
  const char* tag = TagOf(type);
  errno = 0;
  const bool written = std::fprintf(out, "%s: %s\n", tag, text) >= 0;
  // The console shares stdout with progress lines; keep the order they were made in.
  if ((std::fflush(out) == 0 && written) || out != TextLogHandle) return;
  // A text log that takes no more (a full disk): said once, as a warning (the
  // run goes on and may succeed), and its messages, this one first, go to the
  // console from here on rather than nowhere.
  const int reason = errno;
  TextLogHandle = nullptr;
  const std::string warning = std::string("The log cannot be written (") + std::strerror(reason != 0 ? reason : EIO) +
                              "); its messages follow here.";
  {
    const MessageNumbering numbering(kFreeTextMessage);
    WriteLine(kWarningMessage, warning.c_str());
    LogShownMessage(kWarningMessage, warning.c_str());
  }
  WriteLine(type, text);
}

// Every warning and error the run shows is in the XML log, whatever else
// (failed entities, error categories) the log records about it.
void LogShownMessage(int type, const char* text) {
  if (KernelLogEnabled && (type == kWarningMessage || type == kErrorMessage))
    dv_LogMessage(dv_GetModel(), type, CurrentMessageNumber, text);
}

}  // namespace

MessageNumbering::MessageNumbering(int number) : saved_(CurrentMessageNumber) { CurrentMessageNumber = number; }
MessageNumbering::~MessageNumbering() { CurrentMessageNumber = saved_; }

void ShowMessage(int type, int level, const char* text) {
  if (text == nullptr || level > dv_GetDebugLevel()) return;
  WriteLine(type, text);
  LogShownMessage(type, text);
}

void ShowProgress(const char* text) {
  if (text == nullptr) return;
  if (::isatty(STDOUT_FILENO) == 1) {
    std::printf("\r%s", text);
    ProgressLineOpen = true;
  } else {
    // Blanks that overwrite a longer earlier text on the terminal mean nothing in a file.
    std::string_view line = text;
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
  }
  std::fflush(stdout);
}

void EndProgressLine() {
  if (!ProgressLineOpen) return;
  ProgressLineOpen = false;
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

void ReportError(dv_Handle model, int category, int sub_code, dv_Handle* element, const char* text) {
  if (text == nullptr) return;
  WriteLine(kErrorMessage, text);
  LogShownMessage(kErrorMessage, text);
  if (KernelLogEnabled)
    dv_LogErrorInfo2(model, category, sub_code, element ? *element : nullptr, text, 0, nullptr, nullptr);
}

int OnKernelWarning(int flag, const char* text) {
  if (text == nullptr) return 1;
  if (flag == 0) ReportError(dv_GetModel(), kInputFileCategory, 0, nullptr, text);
  return 0;
}

const char* GetEnvText(const char* name) {
  if (name == nullptr) return "";
  const char* value = std::getenv(name);
  return value ? value : "";
}
