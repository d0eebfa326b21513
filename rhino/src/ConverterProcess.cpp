#include "ConverterProcess.h"

#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

#include "PlugInServices.h"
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

std::wstring TranslatorProgram(const std::wstring& pluginFolder) {
  const wchar_t separator = !pluginFolder.empty() && pluginFolder.back() == L'/' ? L'/' : L'\\';
  return pluginFolder + L"STEP" + separator + L"gav2STEP" + NUBRA4RHINO_PROGRAM_SUFFIX;
}

std::wstring StartFailureReason(unsigned long systemError) {
  const wchar_t* key = L"StartFailed";
  switch (systemError) {
    case win32::ERROR_FILE_NOT_FOUND:
    case win32::ERROR_PATH_NOT_FOUND: key = L"StartNotFound"; break;
    case win32::ERROR_ACCESS_DENIED: key = L"StartDenied"; break;
    case win32::ERROR_BAD_FORMAT: key = L"StartBadFormat"; break;
    case win32::ERROR_NOT_ENOUGH_MEMORY: key = L"StartNoMemory"; break;
    case win32::ERROR_DIRECTORY: key = L"StartBadFolder"; break;
    case win32::ERROR_NO_UNICODE_TRANSLATION: key = L"StartBadText"; break;
    default: break;
  }
  // The system's number only where the words say nothing more.
  const std::wstring text = NubraBaseEnv::LoadStringW(L"ImportCAD", key);
  return key == std::wstring_view(L"StartFailed") ? text + L" (" + std::to_wstring(systemError) + L")" : text;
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

namespace {

// What the translator's exit code says went wrong, in the user's words, from
// the codes it documents (as the shell sees them: 999 and 320 keep their low
// 8 bits); the code itself only after a code it does not document.
std::wstring TranslatorFailure(unsigned long exitCode) {
  // The system's code for a process a signal or an exception ended.
  if (exitCode >= 0xC0000000ul) return NubraBaseEnv::LoadStringW(L"ImportCAD", L"TranslatorStopped");
  const wchar_t* key = nullptr;
  switch (exitCode) {
    case 30:   // the model could not be read
    case 130:  // the model file was not found
      key = L"ModelNotRead";
      break;
    case 40:  // the STEP file could not be written
    case 99:  // the files could not be checked, the output's folder not written
      key = L"StepNotWritten";
      break;
    case 120: key = L"ModelPathTooLong"; break;
    case 220: key = L"StepPathTooLong"; break;
    case 101:  // its kernel's environment
    case 64:   // 320: its schema's path, from its settings
    case 320: key = L"TranslatorNotSetUp"; break;
    case 110:  // no input named
    case 210:  // no output, or the output is the input
      key = L"TranslatorArguments";
      break;
    case 231:  // 999: an unexpected exception, among them running out of memory
    case 999: key = L"TranslatorError"; break;
    default:
      return NubraBaseEnv::LoadStringW(L"ImportCAD", L"TranslatorUnknownCode") + L" (" + std::to_wstring(exitCode) +
             L")";
  }
  return NubraBaseEnv::LoadStringW(L"ImportCAD", key);
}

}  // namespace

bool RunConverterProcess(std::wstring commandLine, std::wstring workingFolder, const std::wstring& model) {
  // The translator writes its STEP file and its log there: an unwritable
  // folder fails every model, and says so before anything runs.
  if (!FolderIsWritable(workingFolder)) {
    NB4RHINO_SHOW_FAILURE(L"ImportCAD", L"FolderNotWritable", workingFolder);
    return false;
  }
  const int seconds = nb4rhino::TranslationTimeLimitSeconds();
  unsigned long exitCode = 0;
  const nb4rhino::ConverterOutcome outcome =
      nb4rhino::RunConverter(commandLine, workingFolder, static_cast<unsigned int>(seconds) * 1000u, &exitCode);
  const auto startError = win32::GetLastError();
  // The command line goes to the log only: it tells the user nothing.
  if (outcome != nb4rhino::ConverterOutcome::kSucceeded)
    nbbase::g_NbWriteLog(outcome == nb4rhino::ConverterOutcome::kStopped ? 0 : 2,
                         (commandLine + L": exit code " + std::to_wstring(exitCode)).c_str(), 0, false,
                         "ConverterProcess", __LINE__);
  switch (outcome) {
    case nb4rhino::ConverterOutcome::kTimedOut:
      NB4RHINO_SHOW_FAILURE(L"ImportCAD", L"TimeOut", model + L" (" + std::to_wstring(seconds) + L" s)");
      break;
    case nb4rhino::ConverterOutcome::kNotStarted: {
      // The program as the system was asked to start it.
      const std::vector<std::wstring> words = win32::SplitCommandLine(commandLine);
      NB4RHINO_SHOW_FAILURE(L"ImportCAD", L"TranslationFailed",
                            model + L"\n" + (words.empty() ? std::wstring() : words.front()) + L": " +
                                nb4rhino::StartFailureReason(startError));
      break;
    }
    case nb4rhino::ConverterOutcome::kFailed:
      NB4RHINO_SHOW_FAILURE(L"ImportCAD", L"TranslationFailed", model + L"\n" + TranslatorFailure(exitCode));
      break;
    default: break;  // succeeded, or stopped by the user
  }
  return outcome == nb4rhino::ConverterOutcome::kSucceeded;
}
