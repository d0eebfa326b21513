// The runs that drop to another user work wherever the build is, also in a
// folder only its owner may enter (a clone in root's home).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "OtherUser.h"
#include "ProgramRunner.h"

namespace {

namespace fs = std::filesystem;
using testing_support::OtherUserProgram;
using testing_support::ProgramRun;
using testing_support::ScratchFolder;

TEST(OtherUser, RunsAProgramBuiltInAFolderOnlyItsOwnerCanEnter) {
  if (::geteuid() != 0) GTEST_SKIP() << "not run as root: no run switches to another user";
  ScratchFolder folder;
  fs::permissions(folder.path(), fs::perms::all);
  fs::copy_file(std::string(EXAMPLES_DIR) + "/block.stp", folder / "in.stp");
  // A build there: the program and its libraries, the loader sent there first.
  const fs::path build = folder / "private";
  fs::create_directory(build);
  {
    const OtherUserProgram reachable(STEP2GAV_PATH);
    ASSERT_TRUE(fs::exists(reachable.folder() / "libPellam.so.7"));
    for (const auto& entry : fs::directory_iterator(reachable.folder()))
      fs::copy_file(entry, build / entry.path().filename());
  }
  fs::permissions(build, fs::perms::owner_all);

  // The loader names each library it starts: none may come from the build.
  const OtherUserProgram program((build / "STEP2gav").string(),
                                 {{"LD_LIBRARY_PATH", build.string()}, {"LD_DEBUG", "libs"}});
  const ProgramRun run = program.Run({"-iin.stp", "-oout.gav"}, folder.path());
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_TRUE(fs::is_regular_file(folder / "out.gav"));
  int project_libraries = 0;
  for (const std::string& line : run.Lines()) {
    const std::size_t at = line.find("calling init: ");
    if (at == std::string::npos) continue;
    const std::string library = line.substr(at + 14);
    if (library.rfind("/lib", 0) == 0 || library.rfind("/usr/", 0) == 0) continue;
    ++project_libraries;
    EXPECT_EQ(fs::path(library).parent_path(), program.folder()) << library;
  }
  EXPECT_GE(project_libraries, 1) << run.console;
}

}  // namespace
