#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/StepFilePasses.h"
#include "win32/Files.h"

namespace STEPUtil {
namespace {

template <typename... Numbers>
std::string Format(const char* pattern, Numbers... numbers) {
  char name[64];
  std::snprintf(name, sizeof name, pattern, numbers...);
  return name;
}

// Digits at the front of text, taken off it; false when there are none or
// too many for a number.
bool TakeNumber(std::string_view& text, long* number) {
  std::size_t digits = 0;
  while (digits < text.size() && digits < 9 && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')) return false;
  *number = std::stol(std::string(text.substr(0, digits)));
  text.remove_prefix(digits);
  return true;
}

bool TakePrefix(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// The extensions of the files a run writes: its copies are ".stp", a save
// file has the output's.
bool IsStepExtension(std::string_view text) {
  for (std::string_view extension : {".stp", ".step", ".ste", ".xml", ".p28"})
    if (text.size() == extension.size() && ::strncasecmp(text.data(), extension.data(), text.size()) == 0) return true;
  return false;
}

// The process id in a name the runs give their temporary files, else 0.
long ProcessOfTemporaryName(std::string_view name) {
  if (!TakePrefix(name, "stp2gav_info_") && !TakePrefix(name, "stp2gav") && !TakePrefix(name, "gav2stp")) return 0;
  long process = 0;
  long number = 0;
  if (!TakeNumber(name, &process)) return 0;
  if (TakePrefix(name, "_part")) {
    // A save file the toolkit writes over through a file of its own:
    // "<save file>.tmp<pid>", or "...tmp<pid>.<n>" when that name was taken.
    if (const std::size_t tmp = name.rfind(".tmp"); tmp != std::string_view::npos) {
      std::string_view suffix = name.substr(tmp + 4);
      if (!TakeNumber(suffix, &number)) return 0;
      if (!suffix.empty() && !(TakePrefix(suffix, ".") && TakeNumber(suffix, &number) && suffix.empty())) return 0;
      name = name.substr(0, tmp);
    }
    if (!IsStepExtension(name) && !TakeNumber(name, &number)) return 0;
  } else if (TakePrefix(name, "_") && !TakeNumber(name, &number)) {
    return 0;
  }
  return IsStepExtension(name) ? process : 0;
}

}  // namespace

std::string PrePassCopyName(int process_id) { return Format("stp2gav%d.stp", process_id); }
std::string PrePassReferenceCopyName(int process_id, int sequence) {
  return Format("stp2gav%d_%d.stp", process_id, sequence);
}
std::string PreScanCopyName(int process_id) { return Format("stp2gav_info_%d.stp", process_id); }
std::string PreScanReferenceCopyName(int process_id, int sequence) {
  return Format("stp2gav_info_%d_%d.stp", process_id, sequence);
}
std::string PostPassCopyName(int process_id) { return Format("gav2stp%d.stp", process_id); }

int RemoveStaleTemporaryFiles(const std::string& folder) {
  const std::string native = folder.empty() ? std::string(".") : win32::ToNativePath(folder.c_str());
  DIR* listing = ::opendir(native.empty() ? "." : native.c_str());
  if (listing == nullptr) return 0;
  const int folder_fd = ::dirfd(listing);
  int removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const long process = ProcessOfTemporaryName(entry->d_name);
    // A process of that id still running (ours, or another one that took
    // the id since) keeps its files.
    if (process <= 0 || process == ::getpid() || ::kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH)
      continue;
    const int fd = ::openat(folder_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    // Only this user's regular files, and none a live process holds locked
    // (one whose id this system cannot see, in another container).
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(folder_fd, entry->d_name, 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(listing);
  return removed;
}

}  // namespace STEPUtil
