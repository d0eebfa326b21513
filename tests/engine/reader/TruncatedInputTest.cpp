// An input cut short by another process while STEP2gav reads it (a CAD
// system rewriting a file in a watched folder) ends the run with the reading
// error, never with a signal. A preloaded helper cuts the file right after
// the pre-scan or the toolkit has mapped it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ProgramRunner.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::ScratchFolder;

constexpr int kReadingFailed = 30;

std::string LargeStepFile() {
  std::string text =
      "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
      "FILE_NAME('cut','2026-01-01T00:00:00',(''),(''),'','','');\n"
      "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n";
  for (int i = 1; i <= 20000; ++i)
    text += "#" + std::to_string(i) + "=CARTESIAN_POINT('point',(" + std::to_string(i) + ".,0.,0.));\n";
  return text + "ENDSEC;\nEND-ISO-10303-21;\n";
}

TEST(TruncatedInput, EndsWithTheReadingErrorNotASignal) {
  // 1: the pre-scan's mapping; 2: the toolkit reader's.
  for (const char* mapping : {"1", "2"}) {
    SCOPED_TRACE(std::string("cut after mapping ") + mapping);
    ScratchFolder folder;
    folder.Write("part.stp", LargeStepFile());
    const std::string input = fs::canonical(folder / "part.stp").string();
    // Preloaded by name from its folder: LD_PRELOAD splits paths at blanks.
    const fs::path shim = TRUNCATE_SHIM_PATH;
    const char* library_path = std::getenv("LD_LIBRARY_PATH");
    ProgramRun run =
        RunProgram(STEP2GAV_PATH, {"-i" + input, "-o" + (folder / "part.gav").string()}, folder.path(),
                   {{"LD_PRELOAD", shim.filename().string()},
                    {"LD_LIBRARY_PATH", shim.parent_path().string() + (library_path != nullptr && *library_path != '\0'
                                                                           ? ":" + std::string(library_path)
                                                                           : std::string())},
                    {"TRUNCATE_AFTER_MAPPING", input},
                    {"TRUNCATE_AT_MAPPING", mapping},
                    {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}});
    EXPECT_EQ(run.exit_status, kReadingFailed) << run.console;
    EXPECT_EQ(fs::file_size(input), 0u) << "the helper did not cut the file";
    EXPECT_FALSE(fs::exists(folder / "part.gav"));
  }
}

}  // namespace
