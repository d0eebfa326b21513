#pragma once
// The system as the plug-in asks about it: version, key states, the clock and
// the last error. Version and key states come from tables the host (or a
// test) fills; the clock can be replaced.

#include <functional>

#include "win32/WindowsTypes.h"

namespace win32 {

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  DWORD dwMajorVersion = 0;
  DWORD dwMinorVersion = 0;
  DWORD dwBuildNumber = 0;
  DWORD dwPlatformId = 0;
  wchar_t szCSDVersion[128] = {};
};
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// Fills the fields from the version table (10.0, build 19045, platform 2
// until the host sets another). FALSE with ERROR_INVALID_PARAMETER when info
// is null or its size field is not sizeof(OSVERSIONINFOW).
BOOL GetVersionExW(OSVERSIONINFOW* info);
void SetVersionForHost(DWORD major_version, DWORD minor_version, DWORD build_number);

// Virtual-key codes the plug-in reads.
inline constexpr int VK_SHIFT = 16;
inline constexpr int VK_CONTROL = 17;
inline constexpr int VK_MENU = 18;
inline constexpr int VK_F2 = 113;

// The state of a key: the high bit (0x8000) set while the key is down, the low
// bit toggled at every press. Keys are up until the host presses them.
SHORT GetKeyState(int virtual_key);
void SetKeyStateForHost(int virtual_key, bool down);
void ReleaseAllKeysForHost();

// Milliseconds since the clock's start, wrapping at 2^32 like the system's.
// By default a monotonic clock started with the process; SetTimeSourceForHost
// replaces it (an empty function restores the default).
DWORD timeGetTime();
DWORD GetTickCount();
void SetTimeSourceForHost(std::function<DWORD()> source);

void Sleep(DWORD milliseconds);

// The calling thread's last error, as each call documents it.
DWORD GetLastError();
void SetLastError(DWORD error);

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_BAD_FORMAT = 11;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

}  // namespace win32
