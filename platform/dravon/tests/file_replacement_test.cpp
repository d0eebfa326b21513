// Replacing the GAV output and the XML log: temporary files, full disks, permissions and kills.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../src/file_replacement.hpp"
#include "dravon/dravon.h"
#include "sample_model.hpp"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> messages;

int WriteGav(const std::string& path) {
  if (int rc = dv_stflwt(path.c_str(), 198, 0, 198001, 7, 2, 1)) return rc;
  const int rc = dv_wrtall();
  dv_CloseNeutralFiles();
  return rc;
}

int WriteXmlLog(const std::string& path) {
  if (int rc = dv_LogInitialize(path.c_str(), 0, 1, 1)) return rc;
  for (int i = 0; i < 100; ++i) dv_LogErrorInfo(dv_GetModel(), 8, i, nullptr, "an entry long enough to fill a block");
  const int rc = dv_LogWriteAllStoredInfo();
  dv_LogTerminate();
  return rc;
}

struct Writer {
  const char* name;
  int (*write)(const std::string& path);
};
const Writer kWriters[] = {{"GAV output", WriteGav}, {"XML log", WriteXmlLog}};

class FileReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dravon-replace-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_TRUE(dravon_test::BuildSampleModel());
    messages.clear();
    dv_SetFuncShowMessageString([](int, int, const char* text) { messages.push_back(text); });
    const int fd = ::open(dir_.c_str(), O_TMPFILE | O_RDWR, 0600);
    unnamed_supported_ = fd >= 0;
    if (fd >= 0) ::close(fd);
  }
  void TearDown() override {
    dravon::UseNamedTemporaryFiles(false);
    dv_SetFuncShowMessageString(nullptr);
    dv_clrall();
    fs::remove_all(dir_);
  }

  // Both ways of making the temporary file, each run of body in a fresh folder.
  void ForEachMode(const std::function<void(const Writer&, bool named)>& body) {
    for (bool named : {false, true}) {
      if (!named && !unnamed_supported_) {
        std::printf("unnamed temporary files are not supported under %s: those cases are skipped\n", dir_.c_str());
        continue;
      }
      dravon::UseNamedTemporaryFiles(named);
      for (const Writer& writer : kWriters) {
        SCOPED_TRACE(std::string(writer.name) + (named ? ", named temporary file" : ", unnamed temporary file"));
        fs::remove_all(dir_ / "case");
        fs::create_directories(dir_ / "case");
        body(writer, named);
      }
    }
  }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }
  static mode_t Mode(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
  }

  // Runs body in a child process whose files may not grow past limit_bytes; answers the wait status.
  static int RunLimited(rlim_t limit_bytes, void (*on_too_large)(int), const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
      std::signal(SIGXFSZ, on_too_large);
      struct rlimit no_core {
        0, 0
      };
      ::setrlimit(RLIMIT_CORE, &no_core);
      struct rlimit limit {
        limit_bytes, limit_bytes
      };
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
  }

  fs::path dir_;
  bool unnamed_supported_ = false;
};

TEST_F(FileReplacementTest, XmlLogTouchesNoFileBesideItsOwn) {
  // Names the log once used for its probe and its temporary file: links to another file and plain
  // files there must survive untouched, and nothing may be made through them.
  ForEachMode([&](const Writer& writer, bool) {
    if (writer.write != WriteXmlLog) return;
    const fs::path folder = dir_ / "case";
    std::ofstream(folder / "victim") << "victim";
    std::ofstream(folder / "b.xml.tmp") << "keep";
    fs::create_symlink(folder / "victim", folder / "a.xml.tmp");
    const std::string pid = std::to_string(::getpid());
    fs::create_symlink(folder / "made-through-link", folder / ("a.xml.tmp" + pid));
    fs::create_symlink(folder / "victim", folder / ("b.xml.tmp" + pid));
    const std::set<std::string> before = Names(folder);
    ASSERT_EQ(WriteXmlLog((folder / "a.xml").string()), 0);
    ASSERT_EQ(WriteXmlLog((folder / "b.xml").string()), 0);
    std::set<std::string> after = Names(folder);
    EXPECT_EQ(after.erase("a.xml") + after.erase("b.xml"), 2u);
    EXPECT_EQ(after, before) << "a file was made or removed beside the logs";
    EXPECT_EQ(Read(folder / "victim"), "victim");
    EXPECT_EQ(Read(folder / "b.xml.tmp"), "keep");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "a.xml")));
    EXPECT_NE(Read(folder / "a.xml").find("<DravonLog"), std::string::npos);
  });
}

// A FIFO that takes the name while the file is written keeps it: only a regular file is replaced.
TEST_F(FileReplacementTest, AFifoAtTheNameIsNeverReplaced) {
  ForEachMode([&](const Writer&, bool) {
    const fs::path target = dir_ / "case" / "out.gav";
    dravon::FileReplacement file;
    ASSERT_TRUE(file.Open(target.string()));
    ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(errno, ENXIO);
    EXPECT_TRUE(fs::is_fifo(target));
    EXPECT_EQ(Names(dir_ / "case"), std::set<std::string>{"out.gav"});
  });
}

TEST_F(FileReplacementTest, FullDiskKeepsTheEarlierFileAndSaysSo) {
  ForEachMode([&](const Writer& writer, bool) {
    const fs::path target = dir_ / "case" / "out";
    std::ofstream(target) << "earlier";
    // Child exit: 0 the write failed with a message, 1 it claimed success, 2 it failed silently.
    const int status = RunLimited(512, SIG_IGN, [&] {
      messages.clear();
      if (writer.write(target.string()) == 0) return 1;
      for (const std::string& m : messages)
        if (m.find("out") != std::string::npos && m.find("is kept") != std::string::npos) return 0;
      return 2;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read(target), "earlier");
    EXPECT_EQ(Names(dir_ / "case"), std::set<std::string>{"out"}) << "temporary file left";
  });
}

TEST_F(FileReplacementTest, KilledWriteLeavesNoTemporaryFile) {
  // Exceeding the file size limit kills the writer in the middle of its write (SIGXFSZ). An unnamed
  // temporary file disappears with the process; a named one is removed by the hook a signal handler
  // calls, and only by it.
  static void (*const cleanup)(int) = [](int) {
    dv_RemoveTemporaryFiles();
    ::_exit(3);
  };
  ForEachMode([&](const Writer& writer, bool named) {
    const fs::path target = dir_ / "case" / "out";
    std::ofstream(target) << "earlier";
    int status = RunLimited(512, named ? cleanup : SIG_DFL, [&] { return writer.write(target.string()); });
    if (named) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
    }
    EXPECT_EQ(Read(target), "earlier");
    EXPECT_EQ(Names(dir_ / "case"), std::set<std::string>{"out"}) << "temporary file left";
    if (named) {
      status = RunLimited(512, SIG_DFL, [&] { return writer.write(target.string()); });
      EXPECT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(Names(dir_ / "case").size(), 2u) << "without the hook the named file stays: the case above is real";
    }
  });
}

TEST_F(FileReplacementTest, InterruptedProgramRemovesTheNamedTemporaryFile) {
  // A named temporary file is also in the process's table of temporary files, whose SIGTERM handler
  // (the one the programs rely on) removes it before the process dies of the signal.
  static void (*const terminate)(int) = [](int) { std::raise(SIGTERM); };
  dravon::UseNamedTemporaryFiles(true);
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.name);
    fs::remove_all(dir_ / "case");
    fs::create_directories(dir_ / "case");
    const fs::path target = dir_ / "case" / "out";
    std::ofstream(target) << "earlier";
    const int status = RunLimited(512, terminate, [&] { return writer.write(target.string()); });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(Read(target), "earlier");
    EXPECT_EQ(Names(dir_ / "case"), std::set<std::string>{"out"}) << "temporary file left";
  }
}

TEST_F(FileReplacementTest, ReplacedFileKeepsItsPermissionsAndOwner) {
  const mode_t mask = ::umask(022);
  ForEachMode([&](const Writer& writer, bool) {
    const fs::path folder = dir_ / "case";
    ASSERT_EQ(writer.write((folder / "new").string()), 0);
    EXPECT_EQ(Mode(folder / "new"), 0644u) << "a new file follows the umask";
    for (mode_t mode : {0600u, 0640u, 0604u, 0755u}) {
      const fs::path target = folder / ("mode" + std::to_string(mode));
      std::ofstream(target) << "earlier";
      ::chmod(target.c_str(), mode);
      ASSERT_EQ(writer.write(target.string()), 0);
      EXPECT_EQ(Mode(target), mode);
      EXPECT_NE(Read(target), "earlier");
    }
    // A hard link cannot follow a replacement by rename: it keeps the earlier contents.
    std::ofstream(folder / "linked") << "earlier";
    fs::create_hard_link(folder / "linked", folder / "alias");
    ASSERT_EQ(writer.write((folder / "linked").string()), 0);
    EXPECT_EQ(Read(folder / "alias"), "earlier");
    if (::geteuid() == 0) {
      const fs::path owned = folder / "owned";
      std::ofstream(owned) << "earlier";
      ASSERT_EQ(::chown(owned.c_str(), 4242, 4343), 0);
      ::chmod(owned.c_str(), 0640);
      ASSERT_EQ(writer.write(owned.string()), 0);
      struct stat st {};
      ::stat(owned.c_str(), &st);
      EXPECT_EQ(st.st_uid, 4242u);
      EXPECT_EQ(st.st_gid, 4343u);
      EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
  });
  ::umask(mask);
}

}  // namespace
