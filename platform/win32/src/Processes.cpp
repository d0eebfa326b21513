/*
 * Starts child processes with posix_spawn and stands in for their Windows handles. CreateProcessW
 * splits the command line by the Windows quoting rules, converts the program, arguments and
 * environment to the local code page, spawns the child, and hands out two handle objects that
 * share one Child record. WaitForSingleObject, GetExitCodeProcess and TerminateProcess find that
 * record through the live-handle set and learn of the child's end through waitpid. CloseHandle
 * removes a handle from the set and reaps the child if it has ended. One mutex guards both the set
 * and each Child's fields.
 */
#include "win32/Processes.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "win32/CodePages.h"
#include "win32/Files.h"
#include "win32/System.h"
#include "win32/Wide.h"

extern char** environ;

namespace win32 {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// A child and what is known of its end. Both the process and the thread
// handle of one child point to objects sharing it.
struct Child {
  pid_t pid = 0;
  bool group = false;  // leads a process group of its own
  bool ended = false;
  // Stays STILL_ACTIVE until Poll or TerminateProcess records the end.
  DWORD exit_code = STILL_ACTIVE;
};

struct HandleObject {
  std::shared_ptr<Child> child;
};

std::mutex handles_mutex;
// Only pointers in this set count as handles, so a closed or foreign handle is rejected instead of
// dereferenced.
std::set<HandleObject*> live_handles;

std::shared_ptr<Child> FindChild(HANDLE handle) {
  std::lock_guard lock(handles_mutex);
  auto* object = static_cast<HandleObject*>(handle);
  if (live_handles.count(object) == 0) return nullptr;
  // The shared_ptr copy keeps the Child alive for the caller after the lock is released.
  return object->child;
}

DWORD ExitCodeOf(int status) {
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  // A child killed by a signal reports the base value plus the signal number, so SIGKILL (9) gives
  // 0xC0000009.
  if (WIFSIGNALED(status)) return 0xC0000000u + static_cast<DWORD>(WTERMSIG(status));
  return 0xC0000000u;
}

// One non-blocking look at the child: true once it has ended.
bool Poll(Child& child) {
  std::lock_guard lock(handles_mutex);
  if (child.ended) return true;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs, so this call never blocks.
  const pid_t r = waitpid(child.pid, &status, WNOHANG);
  if (r == child.pid) {
    child.ended = true;
    child.exit_code = ExitCodeOf(status);
  } else if (r < 0 && errno == ECHILD) {
    // Reaped elsewhere: ended, its status lost.
    child.ended = true;
    child.exit_code = 0xC0000000u;
  }
  return child.ended;
}

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_FORMAT;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_PARAMETER;
  }
}

// Wide text to the local code page, through UTF-16; false when a character
// has no form there.
bool ToLocal(const std::wstring& text, std::string* out) {
  std::u16string units;
  for (const wchar_t wc : text) {
    const auto c = static_cast<char32_t>(wc);
    // Lone surrogates and values above U+10FFFF have no UTF-16 form and are refused.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c >= 0x10000) {
      // For U+1F600, subtracting 0x10000 gives 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D
      // and the low unit is 0xDC00 + 0x200 = 0xDE00.
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
  }
  out->clear();
  // Empty text converts to an empty string without calling WideCharToMultiByte, whose zero result
  // would otherwise read as failure.
  if (units.empty()) return true;
  const int length = static_cast<int>(units.size());
  // The first call only measures the byte count; the second writes into the string sized to that
  // count.
  const int bytes = WideCharToMultiByte(CP_ACP, 0, units.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes == 0) return false;
  out->resize(static_cast<std::size_t>(bytes));
  return WideCharToMultiByte(CP_ACP, 0, units.data(), length, out->data(), bytes, nullptr, nullptr) == bytes;
}

bool EndsWithExe(const std::string& name) {
  if (name.size() < 4) return false;
  const std::string tail = name.substr(name.size() - 4);
  // OR-ing with 0x20 folds ASCII capitals to lowercase, so ".EXE" and ".Exe" both match.
  return tail[0] == '.' && (tail[1] | 0x20) == 'e' && (tail[2] | 0x20) == 'x' && (tail[3] | 0x20) == 'e';
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

std::vector<std::wstring> SplitCommandLine(const std::wstring& line) {
  std::vector<std::wstring> args;
  std::size_t i = 0;
  const std::size_t n = line.size();
  // The program name: no escapes, a quote only brackets.
  while (i < n && IsBlank(line[i])) ++i;
  // A blank or empty line yields no arguments at all.
  if (i >= n) return args;
  std::wstring program;
  if (line[i] == L'"') {
    ++i;
    while (i < n && line[i] != L'"') program.push_back(line[i++]);
    // Without a closing quote, the rest of the line becomes the program name.
    if (i < n) ++i;
  } else {
    while (i < n && !IsBlank(line[i])) program.push_back(line[i++]);
  }
  args.push_back(program);

  for (;;) {
    while (i < n && IsBlank(line[i])) ++i;
    if (i >= n) break;
    std::wstring arg;
    bool quoted = false;
    // Blanks end an argument only outside quotes, and the quote marks themselves are dropped.
    while (i < n && (quoted || !IsBlank(line[i]))) {
      if (line[i] == L'\\') {
        std::size_t backslashes = 0;
        while (i < n && line[i] == L'\\') ++backslashes, ++i;
        if (i < n && line[i] == L'"') {
          // Backslashes are special only before a quote. 2n backslashes and a quote give n
          // backslashes, and the quote then opens or closes; 2n+1 give n backslashes and a literal
          // quote. So a\\\"b becomes a\"b.
          arg.append(backslashes / 2, L'\\');
          if (backslashes % 2 == 1) {
            arg.push_back(L'"');
            ++i;
          }
          // An even count leaves the quote to act below.
        } else {
          arg.append(backslashes, L'\\');
        }
        continue;
      }
      if (line[i] == L'"') {
        // Inside quotes, a doubled quote gives one literal quote, and the text stays quoted.
        if (quoted && i + 1 < n && line[i + 1] == L'"') {
          arg.push_back(L'"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg.push_back(line[i++]);
    }
    args.push_back(arg);
  }
  return args;
}

BOOL CreateProcessW(const wchar_t* application_name, wchar_t* command_line, void*, void*, BOOL, DWORD flags,
                    void* environment, const wchar_t* working_folder, STARTUPINFOW*,
                    PROCESS_INFORMATION* process_information) {
  if (process_information == nullptr || (command_line == nullptr && application_name == nullptr))
    return Fail(ERROR_INVALID_PARAMETER);
  std::vector<std::wstring> args = SplitCommandLine(command_line != nullptr ? command_line : L"");
  const std::wstring program_wide = application_name != nullptr ? std::wstring(application_name)
                                    : args.empty()              ? std::wstring()
                                                                : args.front();
  if (program_wide.empty()) return Fail(ERROR_INVALID_PARAMETER);
  // With only an application name, that name also serves as argv[0].
  if (args.empty()) args.push_back(program_wide);

  // The program as the system names it: "\" → "/", local code page.
  std::string program = ToNativePath(WideToUtf8(program_wide).c_str());
  if (program.empty()) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  const bool has_folder = program.find('/') != std::string::npos;
  struct stat info {};
  // A ".exe" name with a folder that is not found on disk is retried without the suffix. A bare
  // name is never checked, so it reaches posix_spawnp's PATH search unchanged.
  if (EndsWithExe(program) && has_folder && stat(program.c_str(), &info) != 0) program.resize(program.size() - 4);

  std::vector<std::string> arg_text(args.size());
  for (std::size_t k = 0; k < args.size(); ++k)
    if (!ToLocal(args[k], &arg_text[k])) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  std::vector<char*> argv;
  // argv points into arg_text, so arg_text must outlive the spawn call.
  for (std::string& a : arg_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_text;
  std::vector<char*> envp;
  if (environment != nullptr) {
    // The block is a run of NUL-terminated strings that ends with an empty one.
    for (const wchar_t* p = static_cast<const wchar_t*>(environment); *p != L'\0'; p += std::wcslen(p) + 1) {
      env_text.emplace_back();
      if (!ToLocal(p, &env_text.back())) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    }
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (working_folder != nullptr) {
    const std::string folder = ToNativePath(WideToUtf8(working_folder).c_str());
    // A working folder that is missing or is not a folder fails the call before anything is
    // spawned.
    if (folder.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      posix_spawn_file_actions_destroy(&actions);
      return Fail(ERROR_DIRECTORY);
    }
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  const bool group = (flags & CREATE_NEW_PROCESS_GROUP) != 0;
  if (group) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Process group 0 makes the child the leader of a new group named by its own pid.
    // TerminateProcess later signals that group as a whole.
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  pid_t pid = 0;
  // With no environment block, the child inherits this process's environment.
  char** child_env = environment != nullptr ? envp.data() : environ;
  // A program name with a slash is spawned as given; otherwise posix_spawnp searches PATH for it.
  const int error = has_folder ? posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), child_env)
                               : posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), child_env);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return Fail(ErrorFromErrno(error));

  auto child = std::make_shared<Child>();
  child->pid = pid;
  child->group = group;
  // Two handles share one record, so closing either leaves the other valid, and the Child lives
  // until the last handle is deleted.
  auto* process = new HandleObject{child};
  auto* thread = new HandleObject{child};
  {
    std::lock_guard lock(handles_mutex);
    live_handles.insert(process);
    live_handles.insert(thread);
  }
  process_information->hProcess = process;
  process_information->hThread = thread;
  process_information->dwProcessId = static_cast<DWORD>(pid);
  // There is no separate thread id, so the pid fills both fields.
  process_information->dwThreadId = static_cast<DWORD>(pid);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeout_ms) {
  const std::shared_ptr<Child> child = FindChild(handle);
  if (child == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (Poll(*child)) return WAIT_OBJECT_0;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The timeout is measured from entry, so time spent polling counts against it.
    if (timeout_ms != INFINITE && elapsed >= static_cast<long long>(timeout_ms)) return WAIT_TIMEOUT;
    // Short sleeps: a child that ends is seen within a few milliseconds.
    long long pause = 5;
    // The last sleep shrinks to the time left, but never below 1 ms: with a 3 ms timeout and 2 ms
    // elapsed, the pause is min(5, 1) = 1.
    if (timeout_ms != INFINITE) pause = std::min<long long>(pause, static_cast<long long>(timeout_ms) - elapsed);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max<long long>(pause, 1)));
  }
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exit_code) {
  const std::shared_ptr<Child> child = FindChild(process);
  if (child == nullptr || exit_code == nullptr)
    return Fail(child == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
  // Polling first lets a child that ended since the last look report its real code instead of
  // STILL_ACTIVE.
  Poll(*child);
  std::lock_guard lock(handles_mutex);
  *exit_code = child->exit_code;
  return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exit_code) {
  const std::shared_ptr<Child> child = FindChild(process);
  if (child == nullptr) return Fail(ERROR_INVALID_HANDLE);
  std::lock_guard lock(handles_mutex);
  // A child that has already ended is left alone, and its recorded code is kept.
  if (child->ended) return TRUE;
  // A child of its own group takes the processes it started with it.
  if (child->group) ::kill(-child->pid, SIGKILL);
  ::kill(child->pid, SIGKILL);
  // Reaped here so the code given, not the signal's, is what the caller sees.
  int status = 0;
  // Blocks until the killed child is reaped, and retries if a signal interrupts the wait.
  while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
  }
  child->ended = true;
  child->exit_code = exit_code;
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  HandleObject* object = nullptr;
  {
    std::lock_guard lock(handles_mutex);
    auto it = live_handles.find(static_cast<HandleObject*>(handle));
    if (it == live_handles.end()) return Fail(ERROR_INVALID_HANDLE);
    object = *it;
    live_handles.erase(it);
  }
  // Reap a child that has ended, so it leaves no zombie behind.
  Poll(*object->child);
  // The Child survives for as long as the other handle still holds it.
  delete object;
  return TRUE;
}

}  // namespace win32
