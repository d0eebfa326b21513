/*
 * Checks the command-line splitter and the process shims by starting a probe program,
 * WIN32_ARGS_PROBE, through CreateProcessW. The probe writes a record that ReadRecord reads back:
 * its working folder, then arguments, each ended by a NUL byte. Start builds a writable command
 * line and captures the last error right after the call. The tests then wait on, query, terminate
 * and close the returned handles, and check the errors reported for closed or foreign handles.
 */
#include "win32/Processes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "win32/System.h"
#include "win32/Wide.h"

namespace {

using win32::DWORD;

TEST(SplitCommandLine, FollowsTheRuntimeRules) {
  struct Case {
    const wchar_t* line;
    std::vector<std::wstring> args;
  };
  // Whitespace separates arguments, and quotes group text and are dropped. A run of backslashes
  // before a quote is halved, and an odd run makes the quote literal: three backslashes and a
  // quote give one backslash and a quote. Backslashes elsewhere stay as they are. An unclosed
  // quote runs to the end of the line.
  const Case cases[] = {
      {L"prog a b", {L"prog", L"a", L"b"}},
      {L"  prog\t a  \t b  ", {L"prog", L"a", L"b"}},
      {L"\"C:\\Program Files\\x.exe\" -i", {L"C:\\Program Files\\x.exe", L"-i"}},
      {L"C:\\dir\\p\\\"q r", {L"C:\\dir\\p\\\"q", L"r"}},  // no escapes in the program name
      {L"p \"a b\" c", {L"p", L"a b", L"c"}},
      {L"p a\"b c\"d", {L"p", L"ab cd"}},
      {L"p \\\"a", {L"p", L"\"a"}},                          // 1 backslash + quote: literal quote
      {L"p \\\\\"a b\"", {L"p", L"\\a b"}},                  // 2 + quote: one backslash, quote opens
      {L"p \\\\\\\"a", {L"p", L"\\\"a"}},                    // 3 + quote: one backslash and a quote
      {L"p a\\\\b c\\", {L"p", L"a\\\\b", L"c\\"}},          // not before a quote: kept
      {L"p \"C:\\out dir\\\\\"", {L"p", L"C:\\out dir\\"}},  // folder with a final backslash
      {L"p \"a\"\"b\" c", {L"p", L"a\"b", L"c"}},            // doubled quote inside quotes
      {L"p \"\" x", {L"p", L"", L"x"}},
      {L"p \"open", {L"p", L"open"}},
      {L"", {}},
  };
  // The line is converted to UTF-8 only so that a failing case can be printed.
  for (const Case& c : cases) EXPECT_EQ(win32::SplitCommandLine(c.line), c.args) << win32::WideToUtf8(c.line);
}

// Reads the probe's record: working folder, then the arguments.
std::vector<std::string> ReadRecord(const TestFolder& folder) {
  // Splits the record at NUL bytes. Bytes after the last NUL are not returned, so each field must
  // be ended by one.
  const std::string bytes = folder.Read("record");
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0') {
      fields.push_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
  return fields;
}

// Inner quotes and trailing backslashes are not escaped, so the text must not end a quoted
// argument early.
std::wstring Quoted(const std::string& text) { return L"\"" + win32::Utf8ToWide(text.c_str()) + L"\""; }

struct Started {
  bool ok = false;
  DWORD error = 0;
  win32::PROCESS_INFORMATION info;
};

Started Start(const std::wstring& line, const wchar_t* folder = nullptr) {
  // CreateProcessW may write into the command line, so the line is copied into its own
  // NUL-terminated buffer.
  std::vector<wchar_t> writable(line.begin(), line.end());
  writable.push_back(L'\0');
  win32::STARTUPINFOW startup;
  startup.dwFlags = win32::STARTF_USESHOWWINDOW;
  startup.wShowWindow = win32::SW_SHOW;
  Started s;
  s.ok = win32::CreateProcessW(nullptr, writable.data(), nullptr, nullptr, win32::TRUE, win32::NORMAL_PRIORITY_CLASS,
                               nullptr, folder, &startup, &s.info) != 0;
  // Read right after the call, before anything else can change the last error.
  s.error = win32::GetLastError();
  return s;
}

TEST(CreateProcess, ChildReceivesWindowsArgumentsExactlyAndItsExitCodeComesBack) {
  TestFolder folder;
  // Following the splitter rules, say\"hi\" arrives as say"hi", the quoted folder's doubled final
  // backslash arrives as one, and "" arrives as an empty argument. The 7 comes back as the exit
  // code and is not part of the record.
  const std::wstring line = Quoted(WIN32_ARGS_PROBE) + L" " + Quoted(folder.Path("record")) +
                            L" 7 plain \"with space\" say\\\"hi\\\" \"C:\\out dir\\\\\" \"\" \"\u6E2C\u5B9A\"";
  Started child = Start(line, win32::Utf8ToWide(folder.path().c_str()).c_str());
  ASSERT_TRUE(child.ok) << child.error;
  EXPECT_EQ(win32::WaitForSingleObject(child.info.hProcess, 10000), win32::WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(win32::GetExitCodeProcess(child.info.hProcess, &code));
  EXPECT_EQ(code, 7u);
  // The first field is the working folder passed to Start, and the last is the UTF-8 form of the
  // final quoted argument.
  const std::vector<std::string> expected = {
      folder.path().string(), "plain", "with space", "say\"hi\"", "C:\\out dir\\", "", "\xE6\xB8\xAC\xE5\xAE\x9A"};
  EXPECT_EQ(ReadRecord(folder), expected);
  EXPECT_TRUE(win32::CloseHandle(child.info.hThread));
  EXPECT_TRUE(win32::CloseHandle(child.info.hProcess));
  // A second close of the same handle fails and sets ERROR_INVALID_HANDLE.
  EXPECT_FALSE(win32::CloseHandle(child.info.hProcess));
  EXPECT_EQ(win32::GetLastError(), win32::ERROR_INVALID_HANDLE);
}

TEST(CreateProcess, ProgramSpelledTheWindowsWay) {
  TestFolder folder;
  // Backslashes and a ".exe" the Linux program does not have.
  std::string program = WIN32_ARGS_PROBE;
  // The path is spelled with backslashes and a .exe suffix, and the shim must still find the Linux
  // program. The record ending in the argument x shows the child ran.
  for (char& c : program)
    if (c == '/') c = '\\';
  Started child = Start(Quoted(program + ".exe") + L" " + Quoted(folder.Path("record")) + L" 0 x");
  ASSERT_TRUE(child.ok) << child.error;
  EXPECT_EQ(win32::WaitForSingleObject(child.info.hProcess, 10000), win32::WAIT_OBJECT_0);
  EXPECT_EQ(ReadRecord(folder).back(), "x");
  win32::CloseHandle(child.info.hProcess);
  win32::CloseHandle(child.info.hThread);
}

TEST(CreateProcess, FailuresSetTheLastError) {
  TestFolder folder;
  // Each failure has its own code: a missing program gives ERROR_FILE_NOT_FOUND, a missing working
  // folder ERROR_DIRECTORY, and a blank line ERROR_INVALID_PARAMETER.
  Started missing = Start(Quoted(folder.Path("no-such-program")) + L" a");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, win32::ERROR_FILE_NOT_FOUND);
  Started bad_folder = Start(Quoted(WIN32_ARGS_PROBE) + L" x 0", L"/no/such/folder");
  EXPECT_FALSE(bad_folder.ok);
  EXPECT_EQ(bad_folder.error, win32::ERROR_DIRECTORY);
  Started empty = Start(L"   ");
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.error, win32::ERROR_INVALID_PARAMETER);
}

TEST(WaitForSingleObject, TimesOutWhileTheChildRunsThenSeesItsEnd) {
  TestFolder folder;
  // The child runs until the test writes to a named pipe: alive for as long as the test needs, however loaded the
  // machine.
  const std::string go = folder.Path("go");
  // A named pipe, so the child stays alive until the test writes to it.
  ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
  Started child = Start(Quoted(WIN32_ARGS_PROBE) + L" " + Quoted(folder.Path("record")) + L" " + Quoted("wait:" + go));
  ASSERT_TRUE(child.ok) << child.error;
  // A timeout of 0 only polls and returns at once.
  EXPECT_EQ(win32::WaitForSingleObject(child.info.hProcess, 0), win32::WAIT_TIMEOUT);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(win32::WaitForSingleObject(child.info.hProcess, 100), win32::WAIT_TIMEOUT);
  // A timed-out wait must really have waited the full 100 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
  DWORD code = 0;
  ASSERT_TRUE(win32::GetExitCodeProcess(child.info.hProcess, &code));
  EXPECT_EQ(code, win32::STILL_ACTIVE);
  // Opening blocks until the child has opened its end.
  const int pipe = open(go.c_str(), O_WRONLY);
  ASSERT_GE(pipe, 0);
  ASSERT_EQ(write(pipe, "x", 1), 1);
  close(pipe);
  // The plug-in's loop: 100 ms waits until the child is done.
  DWORD result = win32::WAIT_TIMEOUT;
  // Gives up after at most 200 waits of 100 ms, about 20 seconds.
  for (int i = 0; i < 200 && result == win32::WAIT_TIMEOUT; ++i)
    result = win32::WaitForSingleObject(child.info.hProcess, 100);
  EXPECT_EQ(result, win32::WAIT_OBJECT_0);
  // The thread handle is signalled once the process has ended.
  EXPECT_EQ(win32::WaitForSingleObject(child.info.hThread, 0), win32::WAIT_OBJECT_0);
  ASSERT_TRUE(win32::GetExitCodeProcess(child.info.hProcess, &code));
  EXPECT_EQ(code, 0u);
  win32::CloseHandle(child.info.hThread);
  win32::CloseHandle(child.info.hProcess);
  // A closed handle, or a pointer that was never a handle, makes the wait return WAIT_FAILED.
  EXPECT_EQ(win32::WaitForSingleObject(child.info.hProcess, 100), win32::WAIT_FAILED);
  EXPECT_EQ(win32::GetLastError(), win32::ERROR_INVALID_HANDLE);
  int not_a_handle = 0;
  EXPECT_EQ(win32::WaitForSingleObject(&not_a_handle, 0), win32::WAIT_FAILED);
}

TEST(TerminateProcess, EndsAHungChildWithTheCodeGiven) {
  TestFolder folder;
  Started child = Start(Quoted(WIN32_ARGS_PROBE) + L" " + Quoted(folder.Path("record")) + L" sleep:60000");
  ASSERT_TRUE(child.ok) << child.error;
  EXPECT_EQ(win32::WaitForSingleObject(child.info.hProcess, 0), win32::WAIT_TIMEOUT);
  ASSERT_TRUE(win32::TerminateProcess(child.info.hProcess, 1460));
  EXPECT_EQ(win32::WaitForSingleObject(child.info.hProcess, 0), win32::WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(win32::GetExitCodeProcess(child.info.hProcess, &code));
  EXPECT_EQ(code, 1460u);
  // Terminating a process that has already ended still succeeds, but the first exit code, 1460, is
  // kept.
  EXPECT_TRUE(win32::TerminateProcess(child.info.hProcess, 1)) << "an ended process";
  ASSERT_TRUE(win32::GetExitCodeProcess(child.info.hProcess, &code));
  EXPECT_EQ(code, 1460u);
  win32::CloseHandle(child.info.hThread);
  win32::CloseHandle(child.info.hProcess);
  // After close the handle is refused, with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(win32::TerminateProcess(child.info.hProcess, 1));
  EXPECT_EQ(win32::GetLastError(), win32::ERROR_INVALID_HANDLE);
}

TEST(WaitForSingleObject, ChildEndedBySignalReportsAFailureCode) {
  TestFolder folder;
  Started child = Start(Quoted(WIN32_ARGS_PROBE) + L" " + Quoted(folder.Path("record")) + L" kill");
  ASSERT_TRUE(child.ok) << child.error;
  EXPECT_EQ(win32::WaitForSingleObject(child.info.hProcess, win32::INFINITE), win32::WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(win32::GetExitCodeProcess(child.info.hProcess, &code));
  // A child killed by a signal reports this fixed code, not its POSIX wait status.
  EXPECT_EQ(code, 0xC0000009u);
  win32::CloseHandle(child.info.hThread);
  win32::CloseHandle(child.info.hProcess);
}

}  // namespace
