/*
 * Checks how the message channel formats lines and where it sends them. ShowMessage tags each line
 * by message type and drops lines whose level is above the debug level. ReportError and
 * OnKernelWarning feed the same channel. When the text log stops taking writes, the channel falls
 * back to the console. ShowProgress rewrites one line in place on a terminal until EndProgressLine
 * or the next message ends it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "MessageCapture.h"
#include "core/Messages.h"

namespace {

// Types 0 to 3 get their tags and type 7 gets none; a line whose level exceeds the debug level is
// dropped, errors included.
TEST(ShowMessage, TagsEachTypeAndDropsLevelsAboveTheDebugLevel) {
  struct Case {
    int debug_level;
    int type;
    int level;
    const char* line;
  };
  const Case cases[] = {
      {0, 0, 0, "STATUS : text\n"}, {0, 1, 0, "INFO   : text\n"},
      {0, 2, 0, "WARNING: text\n"}, {0, 3, 0, "ERROR  : text\n"},
      {0, 7, 0, ": text\n"},        {1, 1, 2, ""},
      {2, 1, 2, "INFO   : text\n"}, {0, 3, 1, ""},
  };
  for (const Case& c : cases) {
    MessageCapture capture(c.debug_level);
    ShowMessage(c.type, c.level, "text");
    // A null text writes nothing, so each case yields at most one line.
    ShowMessage(c.type, 0, nullptr);
    EXPECT_EQ(capture.Text(), c.line) << c.type << " " << c.level;
  }
}

TEST(ReportError, WritesAnErrorLineAndKernelWarningsOfFlagZeroBecomeErrors) {
  MessageCapture capture;
  // The second call, with a null text, adds no line.
  ReportError(dv_GetModel(), kInputFileCategory, 0, nullptr, "Cannot open input file");
  ReportError(dv_GetModel(), kInputFileCategory, 0, nullptr, nullptr);
  // Flag 0 turns the kernel's warning into an error line and returns 0; flag 1 is dropped; a null
  // text returns 1.
  EXPECT_EQ(OnKernelWarning(0, "kernel says"), 0);
  EXPECT_EQ(OnKernelWarning(1, "dropped"), 0);
  EXPECT_EQ(OnKernelWarning(0, nullptr), 1);
  EXPECT_EQ(capture.Text(), "ERROR  : Cannot open input file\nERROR  : kernel says\n");
}

// A text log on a full disk loses no message: from the first that fails, the
// console says so, as a warning (the run may yet succeed), and takes them.
TEST(ShowMessage, ATextLogThatTakesNoMoreHandsItsMessagesToTheConsole) {
  // Every write to /dev/full fails with ENOSPC, which stands in for a full disk.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  TextLogHandle = full;
  testing::internal::CaptureStderr();
  ShowMessage(kWarningMessage, 0, "first");
  ShowMessage(kErrorMessage, 0, "second");
  const std::string console = testing::internal::GetCapturedStderr();
  // The failing log is let go at the first failed write, and the console gets one warning with the
  // system's reason before the messages.
  EXPECT_EQ(TextLogHandle, nullptr);
  TextLogHandle = nullptr;
  std::fclose(full);
  EXPECT_EQ(console,
            "WARNING: The log cannot be written (No space left on device); its messages follow here.\n"
            "WARNING: first\nERROR  : second\n");
}

// On a terminal a progress line is rewritten in place, and ended before the
// next message and at the end of the run; into a pipe it comes in whole lines
// (the reader's and the writer's progress tests).
TEST(ShowProgress, OnATerminalRewritesItsLineAndEndsItBeforeTheNextMessage) {
  // A pseudo-terminal makes stdout a terminal; raw mode keeps line breaks exactly as written.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  termios mode{};
  ::tcgetattr(terminal, &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(terminal, TCSANOW, &mode);
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(terminal, STDOUT_FILENO);
  dv_SetFuncShowMessageString(ShowMessage);
  ShowProgress("STATUS : Read  50% of STEP file      ");
  ShowProgress("STATUS : Read 100% of STEP file      ");
  // The message first ends the pending progress line with a line break.
  ShowMessage(kStatusMessage, 0, "next");
  ShowProgress("STATUS : Translated 100% of STEP file");
  // The second call writes nothing because no progress line is open any more.
  EndProgressLine();
  EndProgressLine();
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(terminal);

  std::string shown;
  char buffer[256];
  pollfd ready{master, POLLIN, 0};
  // Reads until the master has been silent for 200 ms.
  while (::poll(&ready, 1, 200) > 0) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(master);
  EXPECT_EQ(shown,
            "\rSTATUS : Read  50% of STEP file      \rSTATUS : Read 100% of STEP file      \nSTATUS : next\n"
            "\rSTATUS : Translated 100% of STEP file\n");
}

// An unset variable and a null name both give an empty string.
TEST(GetEnvText, NeverReturnsNull) {
  setenv("PELLAM_TEST_VALUE", "value", 1);
  unsetenv("PELLAM_TEST_UNSET");
  EXPECT_STREQ(GetEnvText("PELLAM_TEST_VALUE"), "value");
  EXPECT_STREQ(GetEnvText("PELLAM_TEST_UNSET"), "");
  EXPECT_STREQ(GetEnvText(nullptr), "");
}

}  // namespace
