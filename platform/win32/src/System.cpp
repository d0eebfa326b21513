#include "win32/System.h"

#include <array>
#include <chrono>
#include <mutex>
#include <thread>

namespace win32 {

namespace {

std::mutex table_mutex;
DWORD version_major = 10, version_minor = 0, version_build = 19045;
std::array<SHORT, 256> key_states{};

std::mutex clock_mutex;
std::function<DWORD()> time_source;
const auto clock_start = std::chrono::steady_clock::now();

// Each thread has its own value, as on Windows.
thread_local DWORD last_error = 0;

}  // namespace

BOOL GetVersionExW(OSVERSIONINFOW* info) {
  // The caller must first set dwOSVersionInfoSize to this struct's size, as on Windows.
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(table_mutex);
  info->dwMajorVersion = version_major;
  info->dwMinorVersion = version_minor;
  info->dwBuildNumber = version_build;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->szCSDVersion[0] = L'\0';
  return TRUE;
}

void SetVersionForHost(DWORD major_version, DWORD minor_version, DWORD build_number) {
  std::lock_guard lock(table_mutex);
  version_major = major_version;
  version_minor = minor_version;
  version_build = build_number;
}

SHORT GetKeyState(int virtual_key) {
  // Keys outside 0..255 read as up and untoggled.
  if (virtual_key < 0 || virtual_key > 255) return 0;
  std::lock_guard lock(table_mutex);
  return key_states[static_cast<std::size_t>(virtual_key)];
}

void SetKeyStateForHost(int virtual_key, bool down) {
  if (virtual_key < 0 || virtual_key > 255) return;
  std::lock_guard lock(table_mutex);
  SHORT& state = key_states[static_cast<std::size_t>(virtual_key)];
  const bool was_down = (state & 0x8000) != 0;
  int toggle = state & 1;
  // Bit 15 means held, and bit 0 flips on each press. Pressing an up key from state 0 gives
  // 0x8001, releasing it gives 0x0001, and pressing again gives 0x8000.
  if (down && !was_down) toggle ^= 1;
  state = static_cast<SHORT>((down ? 0x8000 : 0) | toggle);
}

void ReleaseAllKeysForHost() {
  std::lock_guard lock(table_mutex);
  // Clears the toggle bits as well as the held keys.
  key_states.fill(0);
}

DWORD timeGetTime() {
  std::function<DWORD()> source;
  {
    std::lock_guard lock(clock_mutex);
    source = time_source;  // called outside the lock: it may read the clock itself
  }
  if (source) return source();
  const auto elapsed = std::chrono::steady_clock::now() - clock_start;
  // Counts milliseconds since static initialization; the DWORD cast wraps after about 49.7 days.
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

DWORD GetTickCount() { return timeGetTime(); }

void SetTimeSourceForHost(std::function<DWORD()> source) {
  std::lock_guard lock(clock_mutex);
  time_source = std::move(source);
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

DWORD GetLastError() { return last_error; }

void SetLastError(DWORD error) { last_error = error; }

}  // namespace win32
