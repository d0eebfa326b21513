#include "ConverterProcess.h"

#include <chrono>
#include <cstdio>

#include "LogWindow.h"
#include "nubrabase/NubraBaseEnv.h"
#include "win32/MessageQueue.h"
#include "win32/Processes.h"
#include "win32/Shell.h"
#include "win32/System.h"

using nbbase::NubraBaseEnv;

namespace nb4rhino {

namespace {

constexpr int kDefaultTimeLimitSeconds = 600;
constexpr win32::DWORD kPollMs = 100;
constexpr win32::WPARAM kEscapeKey = 0x1B;
// The exit code a stopped translator is given (the system's code for a
// process ended by the user).
constexpr win32::UINT kStoppedExitCode = 0xC000013A;

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// Empties the queue while the translator runs, as a modal wait would; true
// when Escape was among the keys pressed.
bool PumpMessagesForEscape() {
  bool escape = false;
  win32::MSG message;
  while (win32::PeekMessageW(&message, nullptr, 0, 0, win32::PM_REMOVE))
    if (message.message == win32::WM_KEYDOWN && message.wParam == kEscapeKey) escape = true;
  return escape;
}

}  // namespace

bool IsQuotablePath(const std::wstring& path) {
  return !path.empty() && path.find(L'"') == std::wstring::npos && path.back() != L'\\';
}

std::wstring BuildConverterCommandLine(const std::wstring& translator, const std::wstring& gavPath,
                                       const std::wstring& stepPath) {
  return Quoted(translator) + L" -i" + Quoted(gavPath) + L" -o" + Quoted(stepPath) + L" -f\"214\" -E\"0\" -L\"1\"";
}

ConverterOutcome RunConverter(const std::wstring& commandLine, const std::wstring& workingFolder,
                              unsigned int timeLimitMs, unsigned long* exitCode) {
  win32::STARTUPINFOW startup;
  startup.dwFlags = win32::STARTF_USESHOWWINDOW;
  startup.wShowWindow = win32::SW_SHOW;
  win32::PROCESS_INFORMATION process;
  std::wstring line = commandLine;  // the call may write into it
  // No handles inherited: the translator needs none of the host's. A group of
  // its own: stopping it stops whatever it started too.
  if (!win32::CreateProcessW(nullptr, line.data(), nullptr, nullptr, win32::FALSE,
                             win32::NORMAL_PRIORITY_CLASS | win32::CREATE_NEW_PROCESS_GROUP, nullptr,
                             workingFolder.c_str(), &startup, &process)) {
    std::printf("CreateProcess Error: %d\n", static_cast<int>(win32::GetLastError()));
    return ConverterOutcome::kNotStarted;
  }
  ConverterOutcome outcome = ConverterOutcome::kFailed;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const win32::DWORD wait = win32::WaitForSingleObject(process.hProcess, kPollMs);
    if (wait == win32::WAIT_OBJECT_0) {
      win32::DWORD code = 0;
      if (win32::GetExitCodeProcess(process.hProcess, &code)) {
        if (exitCode != nullptr) *exitCode = code;
        if (code == 0) outcome = ConverterOutcome::kSucceeded;
      }
      break;
    }
    if (wait != win32::WAIT_TIMEOUT) break;
    const bool stop = PumpMessagesForEscape();
    if (stop || std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeLimitMs)) {
      win32::TerminateProcess(process.hProcess, kStoppedExitCode);
      outcome = stop ? ConverterOutcome::kStopped : ConverterOutcome::kTimedOut;
      break;
    }
  }
  win32::CloseHandle(process.hThread);
  win32::CloseHandle(process.hProcess);
  return outcome;
}

int TranslationTimeLimitSeconds() {
  int seconds = kDefaultTimeLimitSeconds;
  NubraBaseEnv::ReadUserConfig(L"ImportCAD", L"TranslationTimeLimit", seconds);
  return seconds > 0 ? seconds : kDefaultTimeLimitSeconds;
}

}  // namespace nb4rhino

bool RunConverterProcess(std::wstring commandLine, std::wstring workingFolder) {
  const int seconds = nb4rhino::TranslationTimeLimitSeconds();
  unsigned long exitCode = 0;
  const nb4rhino::ConverterOutcome outcome =
      nb4rhino::RunConverter(commandLine, workingFolder, static_cast<unsigned int>(seconds) * 1000u, &exitCode);
  switch (outcome) {
    case nb4rhino::ConverterOutcome::kTimedOut:
      NB4RHINO_SHOW_FAILURE(L"ImportCAD", L"TimeOut", L"(" + std::to_wstring(seconds) + L" s)\n" + commandLine);
      break;
    case nb4rhino::ConverterOutcome::kNotStarted:
      NB4RHINO_SHOW_FAILURE(L"ImportCAD", L"TranslationFailed",
                            commandLine + L"\nCreateProcess error " + std::to_wstring(win32::GetLastError()));
      break;
    case nb4rhino::ConverterOutcome::kFailed:
      NB4RHINO_SHOW_FAILURE(L"ImportCAD", L"TranslationFailed",
                            commandLine + L"\nexit code " + std::to_wstring(exitCode));
      break;
    default: break;  // succeeded, or stopped by the user
  }
  return outcome == nb4rhino::ConverterOutcome::kSucceeded;
}
