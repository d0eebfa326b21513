/*
 * Checks the registry of temporary files a run creates. Files are made, copied or moved only onto
 * a name that does not exist yet, and each such file is recorded. Only recorded files are removed:
 * one at a time, all at once, or by a handler when SIGINT, SIGTERM or SIGHUP arrives. Each test
 * works in a new folder from mkdtemp that TearDown deletes. The signal tests fork, so the signal
 * ends only the child while the parent checks what is left.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "win32/Files.h"

namespace fs = std::filesystem;

namespace {

class TemporaryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "win32-temporary-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so the buffer then holds the name of the created
    // folder.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string Path(const char* name) const { return (root_ / name).string(); }
  fs::path root_;
};

TEST_F(TemporaryFiles, AreCreatedOnlyUnderANewName) {
  // The link's target does not exist. Creating or copying through the link must fail without
  // making target.stp.
  fs::create_symlink(root_ / "target.stp", root_ / "dangling.stp");
  std::ofstream(root_ / "existing.stp") << "theirs";
  EXPECT_EQ(win32::CreateTemporaryFile(Path("dangling.stp").c_str()), nullptr);
  EXPECT_FALSE(fs::exists(root_ / "target.stp"));
  EXPECT_EQ(win32::CreateTemporaryFile(Path("existing.stp").c_str()), nullptr);
  EXPECT_FALSE(win32::CopyToTemporaryFile(Path("existing.stp").c_str(), Path("dangling.stp").c_str()));
  EXPECT_FALSE(fs::exists(root_ / "target.stp"));
  // Only what the run made is removed.
  EXPECT_FALSE(win32::IsTemporaryFile(Path("existing.stp").c_str()));
  EXPECT_EQ(win32::RemoveTemporaryFile(Path("existing.stp").c_str()), -1);
  EXPECT_TRUE(fs::exists(root_ / "existing.stp"));

  std::FILE* made = win32::CreateTemporaryFile(Path("made.stp").c_str());
  ASSERT_NE(made, nullptr);
  std::fclose(made);
  EXPECT_TRUE(win32::IsTemporaryFile(Path("made.stp").c_str()));
  EXPECT_EQ(win32::RemoveTemporaryFile(Path("made.stp").c_str()), 0);
  EXPECT_FALSE(fs::exists(root_ / "made.stp"));
  EXPECT_FALSE(win32::IsTemporaryFile(Path("made.stp").c_str()));

  ASSERT_TRUE(win32::CopyToTemporaryFile(Path("existing.stp").c_str(), Path("copy.stp").c_str()));
  std::ifstream copy(root_ / "copy.stp");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "theirs");
  // A forgotten file leaves the registry, so RemoveTemporaryFile refuses it with -1 and the file
  // stays.
  win32::ForgetTemporaryFile(Path("copy.stp").c_str());
  EXPECT_EQ(win32::RemoveTemporaryFile(Path("copy.stp").c_str()), -1);
  EXPECT_TRUE(fs::exists(root_ / "copy.stp"));
}

// A move takes only a plain file of one name, and only to a free name.
TEST_F(TemporaryFiles, AreMovedOnlyToANewName) {
  std::ofstream(root_ / "written.stp") << "text";
  std::ofstream(root_ / "existing.stp") << "theirs";
  fs::create_symlink(root_ / "target.stp", root_ / "dangling.stp");
  fs::create_symlink(root_ / "existing.stp", root_ / "link.stp");
  std::ofstream(root_ / "linked.stp") << "two names";
  fs::create_hard_link(root_ / "linked.stp", root_ / "other-name.stp");
  // Refused moves: onto an existing name, onto a dangling link, from a symlink, from a file with a
  // second hard link, and from a missing file. None of them registers the destination.
  const struct {
    const char* from;
    const char* to;
  } refused[] = {{"written.stp", "existing.stp"},
                 {"written.stp", "dangling.stp"},
                 {"link.stp", "new.stp"},
                 {"linked.stp", "new.stp"},
                 {"missing.stp", "new.stp"}};
  for (const auto& c : refused) {
    EXPECT_FALSE(win32::MoveToTemporaryFile(Path(c.from).c_str(), Path(c.to).c_str())) << c.from << " " << c.to;
    EXPECT_FALSE(win32::IsTemporaryFile(Path(c.to).c_str()));
  }
  EXPECT_FALSE(fs::exists(root_ / "target.stp"));
  EXPECT_FALSE(fs::exists(root_ / "new.stp"));
  EXPECT_TRUE(fs::exists(root_ / "written.stp"));

  // A successful move leaves only the new name, with the old contents, and registers it for
  // removal.
  ASSERT_TRUE(win32::MoveToTemporaryFile(Path("written.stp").c_str(), Path("moved.stp").c_str()));
  EXPECT_FALSE(fs::exists(root_ / "written.stp"));
  std::ifstream moved(root_ / "moved.stp");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(moved), {}), "text");
  EXPECT_EQ(win32::RemoveTemporaryFile(Path("moved.stp").c_str()), 0);
  EXPECT_FALSE(fs::exists(root_ / "moved.stp"));
}

TEST_F(TemporaryFiles, ASignalRemovesThemAndStillEndsTheProcess) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      std::FILE* made = win32::CreateTemporaryFile(Path("made.stp").c_str());
      std::ofstream(root_ / "native.tmp") << "kernel";
      // Exit codes 2 and 3 mean the setup failed or the raise returned. Either one leaves the
      // child exited rather than signalled, which fails the WIFSIGNALED check.
      if (made == nullptr || !win32::RegisterNativeTemporaryFile(Path("native.tmp").c_str())) _exit(2);
      raise(signal_number);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // The handler removes both the created file and the native one registered by path, then lets
    // the signal end the child, so the status names the signal raised.
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_FALSE(fs::exists(root_ / "made.stp"));
    EXPECT_FALSE(fs::exists(root_ / "native.tmp"));
  }
}

// A run may hold many files at once (one per body, put in place at its end):
// every one is made and registered, a signal removes them all, and so does
// the end of the run; a file kept is left.
TEST_F(TemporaryFiles, ManyAreHeldAtOnceAndAllGoTogether) {
  constexpr int kFiles = 100;
  const auto name = [](int i) { return "body" + std::to_string(i) + ".stp"; };
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    for (int i = 0; i < kFiles; ++i) {
      std::FILE* made = win32::CreateTemporaryFile(Path(name(i).c_str()).c_str());
      if (made == nullptr) _exit(2);
      std::fclose(made);
    }
    raise(SIGTERM);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  // One signal removed all 100 files the child had registered.
  for (int i = 0; i < kFiles; ++i) EXPECT_FALSE(fs::exists(root_ / name(i))) << name(i);

  for (int i = 0; i < kFiles; ++i) {
    // The same names are free again, so this time the parent creates and registers all of them.
    std::FILE* made = win32::CreateTemporaryFile(Path(name(i).c_str()).c_str());
    ASSERT_NE(made, nullptr) << name(i);
    std::fclose(made);
  }
  win32::ForgetTemporaryFile(Path(name(7).c_str()).c_str());
  // Returns the number removed: 100 made minus one forgotten gives 99, and file 7 stays on disk.
  EXPECT_EQ(win32::RemoveAllTemporaryFiles(), kFiles - 1);
  for (int i = 0; i < kFiles; ++i) EXPECT_EQ(fs::exists(root_ / name(i)), i == 7) << name(i);
  // The sweep leaves the registry empty, so a second call removes nothing.
  EXPECT_EQ(win32::RemoveAllTemporaryFiles(), 0);
}

}  // namespace
