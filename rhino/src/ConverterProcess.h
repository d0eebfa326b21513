#pragma once
// The translator program run as a child process: its command line, and a
// wait that stays bounded and lets the user stop it.

#include <string>

namespace nb4rhino {

// Paths the translator and the import script receive are quoted; a path with
// a double quote in it, or ending in a backslash (which would escape the
// closing quote), cannot be, and is refused rather than split.
bool IsQuotablePath(const std::wstring& path);

// The translator as this build makes it, in "STEP" of the plug-in's folder
// (which ends with its separator): "gav2STEP" with the system's extension for
// programs (none here, ".exe" on Windows).
std::wstring TranslatorProgram(const std::wstring& pluginFolder);

// Why the system could not start a program, in the user's language, with the
// system's error code.
std::wstring StartFailureReason(unsigned long systemError);

// "<translator>" -i"<gav>" -o"<step>" -f"214" -E"0" -L"1": AP214, one STEP
// file, layers written.
std::wstring BuildConverterCommandLine(const std::wstring& translator, const std::wstring& gavPath,
                                       const std::wstring& stepPath);

enum class ConverterOutcome { kSucceeded, kNotStarted, kFailed, kTimedOut, kStopped };

// Runs the command line in the working folder and waits for its end, at most
// timeLimitMs; Escape pressed meanwhile stops it. A translator stopped or out
// of time is killed. exitCode gets the code of an ended translator.
ConverterOutcome RunConverter(const std::wstring& commandLine, const std::wstring& workingFolder,
                              unsigned int timeLimitMs, unsigned long* exitCode = nullptr);

// Seconds the translator may run before it is stopped: "ImportCAD" /
// "TranslationTimeLimit" of the user configuration, 600 when missing or not
// positive.
int TranslationTimeLimitSeconds();

}  // namespace nb4rhino

// Runs the translator with the configured time limit in a folder it can
// write in; true only when it ended with exit code 0. A failure is told in a
// message box naming the model and what went wrong (a translator out of time
// is stopped, and the limit named; one that cannot be started is named by its
// path, with the system's reason); the command line goes to the log only.
bool RunConverterProcess(std::wstring commandLine, std::wstring workingFolder, const std::wstring& model = L"");
