#include "core/Messages.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

std::FILE* TextLogHandle = nullptr;
bool KernelLogEnabled = false;

namespace {

const char* TagOf(int type) {
  switch (type) {
    case kStatusMessage: return "STATUS ";
    case kInfoMessage: return "INFO   ";
    case kWarningMessage: return "WARNING";
    case kErrorMessage: return "ERROR  ";
    default: return "";
  }
}

void WriteLine(const char* tag, const char* text) {
  std::FILE* out = TextLogHandle ? TextLogHandle : stdout;
  errno = 0;
  const bool written = std::fprintf(out, "%s: %s\n", tag, text) >= 0;
  // The console shares stdout with progress lines; keep the order they were made in.
  if ((std::fflush(out) == 0 && written) || out == stdout) return;
  // A text log that takes no more (a full disk): said once, and its messages,
  // this one first, go to the console from here on rather than nowhere.
  const int reason = errno;
  TextLogHandle = nullptr;
  std::printf("ERROR  : The log cannot be written (%s); its messages follow here.\n",
              std::strerror(reason != 0 ? reason : EIO));
  WriteLine(tag, text);
}

}  // namespace

void ShowMessage(int type, int level, const char* text) {
  if (text == nullptr || level > dv_GetDebugLevel()) return;
  WriteLine(TagOf(type), text);
}

void ReportError(dv_Handle model, int category, int sub_code, dv_Handle* element, const char* text) {
  if (text == nullptr) return;
  WriteLine("ERROR  ", text);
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
