#include "win32/Process.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace win32 {

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
  if (module != nullptr || buffer == nullptr || size == 0) return 0;
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return 0;
  const auto n = static_cast<DWORD>(length);
  if (n >= size) {
    std::memcpy(buffer, path, size - 1);
    buffer[size - 1] = '\0';
    return size;
  }
  std::memcpy(buffer, path, n);
  buffer[n] = '\0';
  return n;
}

int _getpid() { return static_cast<int>(getpid()); }

namespace {
std::atomic<UINT> error_mode{0};
}

UINT GetErrorMode() { return error_mode.load(); }

UINT SetErrorMode(UINT mode) { return error_mode.exchange(mode); }

}  // namespace win32
