// The runner as a person uses it: a script file in, PNG files and a log out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gl_test_support/Image.h"

namespace {

namespace fs = std::filesystem;

// status is the runner's exit code, or -1 when it did not exit normally; output holds its stdout
// and stderr together.
struct RunResult {
  int status;
  std::string output;
};

RunResult RunScript(const fs::path& dir, const std::string& text) {
  fs::path script = dir / "script.txt";
  // Each call overwrites script.txt in dir, so successive runs in one directory never mix scripts.
  std::ofstream(script) << text;
  // Single quotes keep paths with spaces as one argument, which the first test's directory name
  // needs; 2>&1 puts error messages into output so tests can search them.
  std::string command = "'" + std::string(RHINO_HOST_RUNNER) + "' '" + script.string() + "' 2>&1";
  RunResult run{0, {}};
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(Runner, DrivesThePlugInAndWritesAPngOfAView) {
  // The space in the directory name exercises the quoting in RunScript; the pid keeps parallel
  // runs apart.
  fs::path dir = fs::temp_directory_path() / ("rhino runner " + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path png = dir / "top.png";
  // The click id 5005 is the Import button's control id in the dummy dock bar's dialog template,
  // and the showbar id is that dock bar's id.
  RunResult run =
      RunScript(dir, std::string("# a session\nload \"") + DUMMY_PLUGIN +
                         "\"\nnew 2\npoint 1 2 0 Top\ncommand DummyPick\nshowbar "
                         "7a2b3c4d-1111-2222-3333-444455556666 on\nclick 5005\nidle 2\nzoom Top\ndraw Top \"" +
                         png.string() + "\"\nsave \"" + (dir / "doc.hdoc").string() + "\"\n");
  ASSERT_EQ(run.status, 0) << run.output;
  // The runner's log must show DummyPick ending with result 0.
  EXPECT_NE(run.output.find("command DummyPick -> 0"), std::string::npos) << run.output;
  std::string error;
  auto image = gl_test_support::ReadPng(png.string(), &error);
  ASSERT_TRUE(image) << error;
  // A pixel 5 right of and 20 above the centre lies inside the zoomed red square yet off the green
  // diagonal drawn over it, so it must be pure red.
  EXPECT_EQ(image->At(image->width / 2 + 5, image->height / 2 - 20), (gl_test_support::Rgba{255, 0, 0, 255}))
      << "zoomed to the square: it fills the middle";
  EXPECT_TRUE(fs::exists(dir / "doc.hdoc"));

  RunResult bad = RunScript(dir, "new\ncommand NoSuchCommand\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("line 2: unknown command NoSuchCommand"), std::string::npos) << bad.output;
  fs::remove_all(dir);
}

// The answers to dialogs are queued by their own verbs; bad ones name their
// line, and a comment may follow any line's words.
TEST(Runner, DialogAnswersAndTheirMistakes) {
  fs::path dir = fs::temp_directory_path() / ("rhino_runner_answers_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  RunResult good = RunScript(dir,
                             "file a.poc b.poc  # two names\nfile cancel\nfolder /tmp\nfolder cancel\n"
                             "colour 255 0 10\ncolour cancel\nproject p.nbprojx 3\nproject p.nbprojx\n"
                             "project cancel\n");
  EXPECT_EQ(good.status, 0) << good.output;
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"colour 256 0 0", "line 1: colour R G B"},
      {"colour red", "line 1: colour R G B"},
      {"project p.nbprojx two", "line 1: bad revision two"},
      {"folder", "line 1: cannot read"},
      {"tab 1", "line 1: no tab 1"},
      {"page 0 page.png", "line 1: no tab 0"},
  };
  for (const auto& c : cases) {
    RunResult bad = RunScript(dir, std::string(c.line) + "\n");
    EXPECT_EQ(bad.status, 1) << c.line;
    EXPECT_NE(bad.output.find(c.error), std::string::npos) << c.line << ": " << bad.output;
  }
  fs::remove_all(dir);
}

}  // namespace
