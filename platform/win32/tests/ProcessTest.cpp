/*
 * Checks the process shims: the module file name of the running test program, the process id, the
 * error mode set and read back, and the case-insensitive string compares.
 */
#include "win32/Process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "win32/Strings.h"

namespace {

TEST(Process, ModuleFileNameIsTheRunningProgram) {
  char path[win32::MAX_PATH];
  const win32::DWORD length = win32::GetModuleFileNameA(nullptr, path, sizeof path);
  ASSERT_GT(length, 0u);
  const std::string name(path, length);
  EXPECT_EQ(name.front(), '/');
  EXPECT_EQ(name.substr(name.rfind('/') + 1), "win32_tests");
  char small[4];
  // A buffer that is too small gets its size minus one characters plus a terminator, and the call
  // returns the buffer size. A size of 4 gives the 3 bytes compared below.
  EXPECT_EQ(win32::GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
  EXPECT_EQ(std::string(small), name.substr(0, 3));
  int other_module = 0;
  // Any module handle other than null yields 0.
  EXPECT_EQ(win32::GetModuleFileNameA(&other_module, path, sizeof path), 0u);
}

TEST(Process, IdAndErrorMode) {
  EXPECT_EQ(win32::_getpid(), static_cast<int>(getpid()));
  const win32::UINT before = win32::GetErrorMode();
  EXPECT_EQ(win32::SetErrorMode(before | win32::SEM_NOGPFAULTERRORBOX), before);
  EXPECT_EQ(win32::GetErrorMode(), before | win32::SEM_NOGPFAULTERRORBOX);
  win32::SetErrorMode(before);
}

TEST(Strings, CaseInsensitiveCompares) {
  const struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"AUTOMOTIVE_DESIGN", "automotive_design", 0},
      {"abc", "ABD", -1},
      {"abd", "ABC", 1},
      {"ab", "abc", -1},
      {"[", "a", -1},               // '[' sorts before the lower-case letters, as on Windows
      {"\x93\xFA", "\x93\xDA", 1},  // bytes of two-byte characters do not fold
  };
  for (const auto& c : cases) {
    const int result = win32::_stricmp(c.a, c.b);
    // Only the sign of the result is checked, folded to -1, 0 or 1.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " " << c.b;
  }
  // The first 8 characters match apart from case. At the 9th, '\0' meets '.', so the strings
  // differ. A count of 0 compares nothing and gives 0.
  EXPECT_EQ(win32::_strnicmp("STEP2gav", "step2GAV.exe", 8), 0);
  EXPECT_NE(win32::_strnicmp("STEP2gav", "step2GAV.exe", 9), 0);
  EXPECT_EQ(win32::_strnicmp("a", "b", 0), 0);
}

}  // namespace
