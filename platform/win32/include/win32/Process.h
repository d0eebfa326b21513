#pragma once
// The running process: its program file, id and error mode.

#include "win32/Types.h"

namespace win32 {

// Full path of the running program when module is null (other modules are
// not known here: 0). Writes at most size bytes with the terminating zero;
// a longer path is cut and size is returned. Otherwise returns the length.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);

int _getpid();

// Error-mode flags. The mode is only remembered: no system dialog exists here
// to switch off.
inline constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
inline constexpr UINT SEM_NOGPFAULTERRORBOX = 0x0002;
inline constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;
UINT GetErrorMode();
// Returns the previous mode.
UINT SetErrorMode(UINT mode);

}  // namespace win32
