/*
 * Tests the Windows-style file layer against real files in a scratch folder: path mapping and
 * code-page conversion, opening, status, copying, removal, path splitting and resolution,
 * same-file checks, refusal of FIFOs, directories and links, log file opening, and the current
 * directory. Fixture tests run with the scratch folder as working directory, so relative and
 * backslash paths name files inside it.
 */
#include "win32/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ScopedLocale.h"
#include "TestFolder.h"
#include "win32/LogFiles.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder per test, entered as the current directory so relative
// Windows-style paths can be used as a user would type them.
class FilesTest : public ::testing::Test {
 protected:
  // Both helpers use binary mode, so contents compare byte for byte with no newline translation.
  static void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Members start in declaration order: root_ reads folder_'s path and inside_ uses root_, so
  // reordering these three would use a path before it is set.
  TestFolder folder_;
  fs::path root_ = folder_.path();
  WorkingFolder inside_{root_};
};

// Every backslash becomes a slash, a leading pair included. Empty text and null both give an empty
// string.
TEST(ToNativePath, MapsEveryBackslash) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"out\\dir\\x.stp", "out/dir/x.stp"},
      {"out/dir\\x.stp", "out/dir/x.stp"},
      {"\\\\server\\share", "//server/share"},
      {"plain.stp", "plain.stp"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(win32::ToNativePath(c.in), c.out) << c.in;
  EXPECT_EQ(win32::ToNativePath(nullptr), "");
}

TEST(ToNativePath, ConvertsToTheLocalCodePage) {
  ScopedCharacterType sjis("ja_JP.SJIS");
  SKIP_WITHOUT_LOCALE(sjis, "ja_JP.SJIS");
  // U+8868 is 0x95 0x5C in code page 932: its second byte is no separator.
  EXPECT_EQ(win32::ToNativePath("dir\\\xE8\xA1\xA8\\x.stp"), "dir/\x95\x5C/x.stp");
  // Longer than any fixed buffer: nothing is cut.
  std::string long_name;
  // 300 three-byte UTF-8 characters become two bytes each in code page 932, so 900 input bytes
  // give 600.
  for (int i = 0; i < 300; ++i) long_name += "\xE6\x97\xA5";  // U+65E5
  EXPECT_EQ(win32::ToNativePath(long_name.c_str()).size(), 600u);
}

TEST(ToNativePath, ANameThatCannotBeConvertedGivesNothing) {
  // Runs before the locale changes: bytes that are not UTF-8 give an empty result under any
  // locale.
  EXPECT_EQ(win32::ToNativePath("out/\xFF/x.stp"), "");  // not UTF-8
  ScopedCharacterType sjis("ja_JP.SJIS");
  SKIP_WITHOUT_LOCALE(sjis, "ja_JP.SJIS");
  EXPECT_EQ(win32::ToNativePath("\xC3\xA9t\xC3\xA9.stp"), "");  // U+00E9 is not in code page 932
}

TEST_F(FilesTest, BackslashPathsReachTheFile) {
  fs::create_directories(root_ / "out" / "dir");
  std::FILE* file = win32::fopen("out\\dir\\x.stp", "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("ISO-10303-21;\n", file);
  std::fclose(file);
  EXPECT_EQ(Read(root_ / "out" / "dir" / "x.stp"), "ISO-10303-21;\n");

  EXPECT_TRUE(win32::FileExists("out\\dir\\x.stp"));
  EXPECT_TRUE(win32::FileExists("out\\dir"));
  EXPECT_FALSE(win32::FileExists("out\\dir\\y.stp"));
  win32::FileStatus status;
  ASSERT_TRUE(win32::GetFileStatus("out\\dir\\x.stp", &status));
  EXPECT_FALSE(status.is_directory);
  // "ISO-10303-21;\n" is 13 characters and a newline, so 14 bytes.
  EXPECT_EQ(status.size_bytes, 14u);
  EXPECT_GT(status.modified_time_s, 0);

  // A shared-mode open with write denial still opens a file nobody else holds.
  std::FILE* shared = win32::_fsopen("out\\dir\\x.stp", "r", win32::_SH_DENYWR);
  ASSERT_NE(shared, nullptr);
  std::fclose(shared);

  // True means the copy must not replace an existing target; the copy does not exist yet, so it
  // succeeds.
  ASSERT_TRUE(win32::CopyFileA("out\\dir\\x.stp", "out\\copy.stp", true));
  EXPECT_EQ(Read(root_ / "out" / "copy.stp"), "ISO-10303-21;\n");
  EXPECT_EQ(win32::remove("out\\copy.stp"), 0);
  EXPECT_FALSE(fs::exists(root_ / "out" / "copy.stp"));
}

TEST_F(FilesTest, MissingFilesAndDirectoriesFail) {
  fs::create_directory(root_ / "folder");
  // fopen refuses a directory as well as a missing name and a null path.
  EXPECT_EQ(win32::fopen("folder", "r"), nullptr);
  EXPECT_EQ(win32::fopen("missing.stp", "r"), nullptr);
  EXPECT_EQ(win32::fopen(nullptr, "r"), nullptr);
  win32::FileStatus status;
  EXPECT_FALSE(win32::GetFileStatus("missing.stp", &status));
  // GetFileStatus, unlike fopen, succeeds on a directory and reports it as one.
  EXPECT_TRUE(win32::GetFileStatus("folder", &status));
  EXPECT_TRUE(status.is_directory);
  EXPECT_FALSE(win32::FileExists(""));
  EXPECT_FALSE(win32::FileExists(nullptr));
  EXPECT_NE(win32::remove("missing.stp"), 0);
  EXPECT_FALSE(win32::CopyFileA("missing.stp", "target.stp", false));
  EXPECT_FALSE(fs::exists(root_ / "target.stp"));
  // Copying a directory fails like copying a missing file.
  EXPECT_FALSE(win32::CopyFileA("folder", "target.stp", false));
}

TEST_F(FilesTest, CopyReplacesOrKeepsAnExistingTarget) {
  Write(root_ / "source.stp", "new contents");
  Write(root_ / "target.stp", "old");
  // True keeps the existing target and reports failure; false at 747 replaces it.
  EXPECT_FALSE(win32::CopyFileA("source.stp", "target.stp", true));
  EXPECT_EQ(Read(root_ / "target.stp"), "old");
  EXPECT_TRUE(win32::CopyFileA("source.stp", "target.stp", false));
  EXPECT_EQ(Read(root_ / "target.stp"), "new contents");
  // Onto itself (also through another spelling) the copy would truncate its source.
  EXPECT_FALSE(win32::CopyFileA("source.stp", ".\\source.stp", false));
  EXPECT_EQ(Read(root_ / "source.stp"), "new contents");
}

TEST_F(FilesTest, CopiesLargeFilesWhole) {
  std::string contents(300000, '\0');
  // Multiplying the index by 7 makes neighbouring bytes differ, so a shifted or repeated block
  // would not match.
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 7);
  Write(root_ / "big.bin", contents);
  ASSERT_TRUE(win32::CopyFileA("big.bin", "big.copy", true));
  EXPECT_EQ(Read(root_ / "big.copy"), contents);
}

// The extension starts at the last dot of the last component: a dot in a directory does not count,
// and a name starting with a dot is all extension. Mixed separators both end the directory.
TEST(SplitPath, SplitsDriveDirectoryStemExtension) {
  const struct {
    const char* path;
    const char* drive;
    const char* directory;
    const char* stem;
    const char* extension;
  } cases[] = {
      {"C:\\dir\\sub\\name.v2.stp", "C:", "\\dir\\sub\\", "name.v2", ".stp"},
      {"/home/user/part.step", "", "/home/user/", "part", ".step"},
      {"mixed/dir\\file", "", "mixed/dir\\", "file", ""},
      {"a.b/file", "", "a.b/", "file", ""},
      {"dir/.hidden", "", "dir/", "", ".hidden"},
      {"name", "", "", "name", ""},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    char drive[win32::MAX_PATH], directory[win32::MAX_PATH], stem[win32::MAX_PATH], extension[win32::MAX_PATH];
    win32::_splitpath(c.path, drive, directory, stem, extension);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(directory, c.directory) << c.path;
    EXPECT_STREQ(stem, c.stem) << c.path;
    EXPECT_STREQ(extension, c.extension) << c.path;
  }
}

TEST(SplitPath, CutsPartsToTheBuffer) {
  const std::string path = std::string(400, 'd') + "/" + std::string(300, 's') + ".stp";
  char directory[win32::MAX_PATH], stem[win32::MAX_PATH];
  // Null drive and extension pointers are allowed, and each part is cut to 259 characters.
  win32::_splitpath(path.c_str(), nullptr, directory, stem, nullptr);
  EXPECT_EQ(std::string(directory), std::string(259, 'd'));
  EXPECT_EQ(std::string(stem), std::string(259, 's'));
}

// Paths resolve by name alone: "." and ".." fold away, ".." above the root stays at the root,
// repeated slashes collapse and a trailing separator is kept.
TEST_F(FilesTest, FullPathResolvesByName) {
  const std::string cwd = fs::current_path().string();
  const struct {
    const char* path;
    std::string expected;
  } cases[] = {
      {"x.stp", cwd + "/x.stp"},
      {"", cwd},
      {"sub\\", cwd + "/sub/"},
      {"sub\\..\\x.stp", cwd + "/x.stp"},
      {".\\a\\.\\b\\", cwd + "/a/b/"},
      {"/x/./y/../z", "/x/z"},
      {"/../..", "/"},
      {"//x//y", "/x/y"},
  };
  for (const auto& c : cases) {
    char absolute[win32::MAX_PATH];
    ASSERT_NE(win32::_fullpath(absolute, c.path, sizeof absolute), nullptr) << c.path;
    EXPECT_EQ(std::string(absolute), c.expected) << c.path;
  }
  char small[4];
  // "/abcd" needs 5 characters and a zero, so 6 bytes: 4 is too few, 6 fits.
  EXPECT_EQ(win32::_fullpath(small, "/abcd", sizeof small), nullptr);
  char fits[6];
  EXPECT_NE(win32::_fullpath(fits, "/abcd", sizeof fits), nullptr);
  // A null buffer is refused rather than allocated.
  EXPECT_EQ(win32::_fullpath(nullptr, "x", 260), nullptr);
}

// IsSameFile follows links, even dangling ones, to the name they would reach. Names that do not
// exist yet compare by their resolved paths; an empty name matches nothing.
TEST_F(FilesTest, SameFileComparesFilesNotSpellings) {
  Write(root_ / "in.stp", "x");
  fs::create_directory(root_ / "sub");
  fs::create_symlink(root_ / "in.stp", root_ / "link.stp");
  fs::create_symlink(root_ / "new.gav", root_ / "dangling.xml");
  fs::create_symlink(root_ / "sub", root_ / "sublink");
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"in.stp", "in.stp", true},
      {"in.stp", "./in.stp", true},
      {"in.stp", "sub\\..\\in.stp", true},
      {"in.stp", "link.stp", true},
      {"new.gav", "./new.gav", true},     // neither exists yet
      {"new.gav", "dangling.xml", true},  // the link would create new.gav
      {"sub/new.gav", "sublink/new.gav", true},
      {"in.stp", "new.gav", false},
      {"sub/in.stp", "in.stp", false},
      {"in.stp", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win32::IsSameFile(c.a, c.b), c.same) << c.a << " / " << c.b;
    // Each pair is checked in both orders, since the answer must not depend on argument order.
    EXPECT_EQ(win32::IsSameFile(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
  const std::string absolute = (root_ / "in.stp").string();
  // An absolute spelling and a relative one of the same file also match.
  EXPECT_TRUE(win32::IsSameFile(absolute.c_str(), "in.stp"));
}

// Only regular files open, and the open never waits: a FIFO without a peer
// would hold a reader or a writer for ever. "w" empties a file only once it
// is known to be a regular one.
TEST_F(FilesTest, OnlyRegularFilesOpenAndAFifoIsNeverWaitedOn) {
  // The FIFO has no writer or reader, so any open that waited for a peer would hang the test.
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  for (const char* mode : {"r", "rb", "r+", "w", "wb", "a", "a+"}) {
    SCOPED_TRACE(mode);
    errno = 0;
    EXPECT_EQ(win32::fopen("fifo", mode), nullptr);
    // Every mode fails the same way, with EINVAL.
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(win32::fopen(".", "r"), nullptr);
  EXPECT_FALSE(win32::CopyFileA("fifo", "copy", false));
  // CopyToTemporaryFile opens its source non-blocking and checks it is a regular file, so the FIFO
  // is refused before any target is created.
  EXPECT_FALSE(win32::CopyToTemporaryFile("fifo", "copy"));
  EXPECT_FALSE(fs::exists(root_ / "copy"));

  Write(root_ / "text", "kept");
  std::FILE* appended = win32::fopen("text", "a");
  ASSERT_NE(appended, nullptr);
  std::fputs(" and more", appended);
  std::fclose(appended);
  EXPECT_EQ(Read(root_ / "text"), "kept and more");
  // "wb" on a regular file empties it, after "a" has shown that appending keeps the old text.
  std::FILE* emptied = win32::fopen("text", "wb");
  ASSERT_NE(emptied, nullptr);
  std::fclose(emptied);
  EXPECT_EQ(Read(root_ / "text"), "");
}

// A log is never written through a link or into a FIFO; an existing log of
// this user is appended to or emptied as asked.
TEST_F(FilesTest, LogFilesOpenOnlyTheUsersRegularFiles) {
  ASSERT_EQ(::mkfifo("fifo.log", 0600), 0);
  fs::create_symlink("victim.log", root_ / "link.log");
  errno = 0;
  EXPECT_EQ(win32::OpenLogFile("fifo.log", "a"), nullptr);
  // A FIFO is refused with ENXIO and a link with ELOOP; the link's target is not created.
  EXPECT_EQ(errno, ENXIO);
  errno = 0;
  EXPECT_EQ(win32::OpenLogFile("link.log", "w"), nullptr);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_FALSE(fs::exists(root_ / "victim.log"));

  Write(root_ / "run.log", "first\n");
  std::FILE* log = win32::OpenLogFile("run.log", "a");
  ASSERT_NE(log, nullptr);
  std::fputs("second\n", log);
  std::fclose(log);
  EXPECT_EQ(Read(root_ / "run.log"), "first\nsecond\n");
  log = win32::OpenLogFile("run.log", "w");
  ASSERT_NE(log, nullptr);
  std::fclose(log);
  EXPECT_EQ(Read(root_ / "run.log"), "");

  // Only root can give a file away.
  if (::geteuid() == 0 && ::chown("run.log", 65534, 65534) == 0) {
    Write(root_ / "run.log", "theirs");
    errno = 0;
    // A log owned by another user is refused with EPERM and left as it was.
    EXPECT_EQ(win32::OpenLogFile("run.log", "w"), nullptr);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(Read(root_ / "run.log"), "theirs");
  }
}

TEST_F(FilesTest, CurrentDirectory) {
  char buffer[win32::MAX_PATH];
  ASSERT_NE(win32::_getcwd(buffer, sizeof buffer), nullptr);
  EXPECT_EQ(fs::path(buffer), fs::current_path());
  char small[2];
  // A buffer too small for the path makes _getcwd return null.
  EXPECT_EQ(win32::_getcwd(small, sizeof small), nullptr);
}

}  // namespace
