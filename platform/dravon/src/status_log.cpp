// Status log: "<name>.log" in the current folder, appended, one time-stamped line per call.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "dravon/message_channel.h"
#include "win32/LogFiles.h"

namespace {
std::FILE*& LogFile() {
  static std::FILE* file = nullptr;
  return file;
}

// The name of the open log, for the warning when a line cannot be added.
std::string& LogName() {
  static std::string name;
  return name;
}

// A log that takes no more lines (a full disk, a limit on the size of files)
// is said once a process, however often it is opened again.
void WarnNotWritten(int reason) {
  static bool warned = false;
  if (warned) return;
  warned = true;
  const std::string text = "The status log " + LogName() + " cannot be written: " + std::strerror(reason);
  dv_ShowMessageString(2, 0, text.c_str());
}

bool SafeName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return name != "." && name != "..";
}
}  // namespace

int dv_InitializeStatusLogFile(const char* name) {
  // The name becomes a file name in the current folder: no paths.
  if (name == nullptr || !SafeName(name)) return dv_ErrArgument;
  dv_TerminateStatusLogFile();
  const std::string file_name = std::string(name) + ".log";
  LogFile() = win32::OpenLogFile(file_name.c_str(), "a");
  LogName() = file_name;
  if (LogFile() == nullptr) {
    const int reason = errno;
    const std::string text = "The status log " + file_name + " is not written: " + win32::LogRefusalReason(reason);
    dv_ShowMessageString(2, 0, text.c_str());
    return dv_ErrIo;
  }
  return dv_OK;
}

int dv_ShowMessageInStatusLog(const char* line) {
  std::FILE* f = LogFile();
  if (f == nullptr) return dv_ErrState;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string text = line != nullptr ? line : "";
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';  // one call, one line
  errno = 0;
  const bool written = std::fprintf(f, "%s %s\n", stamp, text.c_str()) >= 0 && std::fflush(f) == 0;
  if (!written) {
    WarnNotWritten(errno != 0 ? errno : EIO);
    std::clearerr(f);
    return dv_ErrIo;
  }
  return dv_OK;
}

int dv_TerminateStatusLogFile() {
  if (LogFile() != nullptr) {
    std::fclose(LogFile());
    LogFile() = nullptr;
  }
  return dv_OK;
}
