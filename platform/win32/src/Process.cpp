/*
 * Module paths, the process id and the error mode. A module handle is a load base as dladdr
 * reports it. ModulePath turns a handle into an absolute file path, and the two GetModuleFileName
 * variants copy that path out, truncating it to fit.
 */
#include "win32/Process.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <cwchar>
#include <string>

#include "win32/System.h"
#include "win32/Wide.h"

namespace win32 {

namespace {

// The file of the program (null module) or of the module loaded at base.
std::string ModulePath(HMODULE module) {
  if (module == nullptr) {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // A result that fills the whole buffer may have been cut short by readlink, so it counts as a
    // failure, as an error does.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return {};
    return std::string(path, static_cast<std::size_t>(length));
  }
  Dl_info info{};
  // Only an exact load base is accepted: an address inside a module but not at its base gives an
  // empty path.
  if (dladdr(module, &info) == 0 || info.dli_fbase != module || info.dli_fname == nullptr || info.dli_fname[0] == '\0')
    return {};
  std::string path = info.dli_fname;
  // A relative name from the loader is completed against the current folder.
  if (path.front() != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return {};
    path = std::string(cwd) + "/" + path;
  }
  return path;
}

}  // namespace

HMODULE GetModuleHandleFromAddress(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

DWORD GetModuleFileNameW(HMODULE module, wchar_t* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  const std::wstring path = Utf8ToWide(ModulePath(module).c_str());
  if (path.empty()) return 0;
  const auto n = static_cast<DWORD>(path.size());
  // With size 4 and a 10-character path, 3 characters and a terminator are written, and size (4)
  // is returned instead of the length.
  if (n >= size) {
    std::wmemcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::wmemcpy(buffer, path.data(), n);
  buffer[n] = L'\0';
  return n;
}

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  const std::string path = ModulePath(module);
  if (path.empty()) return 0;
  const char* const path_bytes = path.c_str();
  const auto n = static_cast<DWORD>(path.size());
  if (n >= size) {
    std::memcpy(buffer, path_bytes, size - 1);
    buffer[size - 1] = '\0';
    return size;
  }
  std::memcpy(buffer, path_bytes, n);
  buffer[n] = '\0';
  return n;
}

int _getpid() { return static_cast<int>(getpid()); }

namespace {
// Only stored and handed back; nothing in this file acts on it.
std::atomic<UINT> error_mode{0};
}

UINT GetErrorMode() { return error_mode.load(); }

UINT SetErrorMode(UINT mode) { return error_mode.exchange(mode); }

}  // namespace win32
