/*
 * Runs both programs through the shell with no file names, then with only an input, and expects
 * exit code 110, then 210.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace {

int ExitCodeOf(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  // A run ended by a signal gives -1, which matches no expected code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProgramExit, MissingNamesGiveTheirCodes) {
  struct Case { const char* program; const char* args; int code; };
  const Case cases[] = {
      {STEP2GAV_PATH, "", 110},
      {STEP2GAV_PATH, "-ia.stp", 210},
      {GAV2STEP_PATH, "", 110},
      {GAV2STEP_PATH, "-ia.gav", 210},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExitCodeOf(std::string(c.program) + " " + c.args), c.code) << c.program << " " << c.args;
}

}  // namespace
