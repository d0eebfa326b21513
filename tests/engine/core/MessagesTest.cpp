#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "MessageCapture.h"
#include "core/Messages.h"

namespace {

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
    ShowMessage(c.type, 0, nullptr);
    EXPECT_EQ(capture.Text(), c.line) << c.type << " " << c.level;
  }
}

TEST(ReportError, WritesAnErrorLineAndKernelWarningsOfFlagZeroBecomeErrors) {
  MessageCapture capture;
  ReportError(dv_GetModel(), kInputFileCategory, 0, nullptr, "Cannot open input file");
  ReportError(dv_GetModel(), kInputFileCategory, 0, nullptr, nullptr);
  EXPECT_EQ(OnKernelWarning(0, "kernel says"), 0);
  EXPECT_EQ(OnKernelWarning(1, "dropped"), 0);
  EXPECT_EQ(OnKernelWarning(0, nullptr), 1);
  EXPECT_EQ(capture.Text(), "ERROR  : Cannot open input file\nERROR  : kernel says\n");
}

// A text log on a full disk loses no message: from the first that fails, the
// console says so and takes them.
TEST(ShowMessage, ATextLogThatTakesNoMoreHandsItsMessagesToTheConsole) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  TextLogHandle = full;
  testing::internal::CaptureStdout();
  ShowMessage(kWarningMessage, 0, "first");
  ShowMessage(kErrorMessage, 0, "second");
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(TextLogHandle, nullptr);
  TextLogHandle = nullptr;
  std::fclose(full);
  EXPECT_EQ(console,
            "ERROR  : The log cannot be written (No space left on device); its messages follow here.\n"
            "WARNING: first\nERROR  : second\n");
}

TEST(GetEnvText, NeverReturnsNull) {
  setenv("PELLAM_TEST_VALUE", "value", 1);
  unsetenv("PELLAM_TEST_UNSET");
  EXPECT_STREQ(GetEnvText("PELLAM_TEST_VALUE"), "value");
  EXPECT_STREQ(GetEnvText("PELLAM_TEST_UNSET"), "");
  EXPECT_STREQ(GetEnvText(nullptr), "");
}

}  // namespace
