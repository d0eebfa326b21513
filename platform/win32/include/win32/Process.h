#pragma once
// The running process: its program file, id and error mode.

#include "win32/WindowsTypes.h"

namespace win32 {

// Full path of the running program when module is null, of a loaded module
// for a handle of GetModuleHandleFromAddress (any other value: 0). Writes at most size bytes with the terminating zero;
// a longer path is cut and size is returned. Otherwise returns the length.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);

// The module (the program or a shared library) holding address: the base
// address it was loaded at, which GetModuleFileNameA/W accept. Null when no
// module holds it. A plug-in passes the address of one of its own functions.
HMODULE GetModuleHandleFromAddress(const void* address);

// GetModuleFileNameA in wide characters. For a module of
// GetModuleHandleFromAddress, the path the module was loaded from (the file
// name the host gave its loader, made absolute).
DWORD GetModuleFileNameW(HMODULE module, wchar_t* buffer, DWORD size);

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
