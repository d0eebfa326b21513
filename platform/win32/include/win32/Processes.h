#pragma once
// Child processes started with a Windows command line. The line is split into
// arguments by the C runtime's rules (SplitCommandLine) and the program is
// started directly with posix_spawn: no shell ever sees the line.

#include <string>
#include <vector>

#include "win32/WindowsTypes.h"

namespace win32 {

// Splits a command line as the Windows C runtime builds argv:
// - the program name (first argument) runs to the first blank (space or tab)
//   or, when it starts with a quote, to the next quote; it has no escapes;
// - other arguments are separated by blanks outside quotes; a quote toggles
//   quoting and is dropped;
// - 2n backslashes before a quote give n backslashes and the quote acts;
//   2n + 1 backslashes before a quote give n backslashes and a literal quote;
//   backslashes not before a quote stay as they are;
// - inside quotes, a doubled quote ("") gives one literal quote.
std::vector<std::wstring> SplitCommandLine(const std::wstring& command_line);

struct STARTUPINFOW {
  DWORD cb = sizeof(STARTUPINFOW);
  wchar_t* lpReserved = nullptr;
  wchar_t* lpDesktop = nullptr;
  wchar_t* lpTitle = nullptr;
  DWORD dwX = 0, dwY = 0, dwXSize = 0, dwYSize = 0, dwXCountChars = 0, dwYCountChars = 0, dwFillAttribute = 0;
  DWORD dwFlags = 0;
  WORD wShowWindow = 0;
  WORD cbReserved2 = 0;
  BYTE* lpReserved2 = nullptr;
  HANDLE hStdInput = nullptr, hStdOutput = nullptr, hStdError = nullptr;
};

struct PROCESS_INFORMATION {
  HANDLE hProcess = nullptr;
  HANDLE hThread = nullptr;
  DWORD dwProcessId = 0;
  DWORD dwThreadId = 0;
};

inline constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
inline constexpr DWORD CREATE_NO_WINDOW = 0x08000000;
// The child leads a process group of its own, which TerminateProcess ends
// whole (the processes the child started included).
inline constexpr DWORD CREATE_NEW_PROCESS_GROUP = 0x00000200;
inline constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
inline constexpr WORD SW_HIDE = 0;
inline constexpr WORD SW_SHOW = 5;

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
inline constexpr DWORD WAIT_ABANDONED = 0x00000080;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD STILL_ACTIVE = 259;

// Starts a program. application_name, when given, is the program and the
// command line gives the arguments (its first element is still argv[0]);
// otherwise the first element of the line is the program. The program's
// "\" become "/"; a name without a separator is searched on PATH; a path
// ending in ".exe" that does not exist is tried without it (Linux programs
// have no extension). Arguments reach the child in the local code page.
// working_folder null keeps the caller's. environment null inherits the
// caller's; otherwise a block of "NAME=value" strings each ended by a zero,
// the block by another. Window, priority and handle-inheritance settings have
// no effect here (the child inherits the open files as a POSIX child does).
// FALSE with the last error set: ERROR_FILE_NOT_FOUND (no such program),
// ERROR_ACCESS_DENIED, ERROR_DIRECTORY (bad working folder),
// ERROR_INVALID_PARAMETER (no command line, no output structure, an empty
// program name), ERROR_NO_UNICODE_TRANSLATION (text the code page lacks).
BOOL CreateProcessW(const wchar_t* application_name, wchar_t* command_line, void* process_attributes,
                    void* thread_attributes, BOOL inherit_handles, DWORD creation_flags, void* environment,
                    const wchar_t* working_folder, STARTUPINFOW* startup_info,
                    PROCESS_INFORMATION* process_information);

// Waits until the process (or its thread handle) has ended, polling
// waitpid(WNOHANG) with short sleeps: WAIT_OBJECT_0 when it has, WAIT_TIMEOUT
// when timeout_ms passed first (0 polls once, INFINITE waits for good),
// WAIT_FAILED with ERROR_INVALID_HANDLE for a handle that is not a live
// process handle of this library. WAIT_ABANDONED never occurs for processes.
DWORD WaitForSingleObject(HANDLE handle, DWORD timeout_ms);

// STILL_ACTIVE while the process runs; then its exit status, or, when a
// signal ended it, 0xC0000000 + the signal number (never 0).
BOOL GetExitCodeProcess(HANDLE process, DWORD* exit_code);

// Ends the process at once (SIGKILL); its exit code becomes exit_code once
// it has ended. FALSE with ERROR_INVALID_HANDLE for a handle that is not a
// live process handle; TRUE for a process that has already ended.
BOOL TerminateProcess(HANDLE process, UINT exit_code);

// Releases a process or thread handle (the process keeps running); FALSE with
// ERROR_INVALID_HANDLE for an unknown or already closed handle.
BOOL CloseHandle(HANDLE handle);

}  // namespace win32
