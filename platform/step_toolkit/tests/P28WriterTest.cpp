// Writing ISO 10303-28: the header lines the final rewrite looks for, the
// hooks, and no partial file when a write stops.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "TestFolder.h"

// rename() as the process sees it: a child may ask for a signal at the
// moment a file is about to be renamed onto a name ending in `raise_target`,
// while every temporary of that save exists.
namespace rename_probe {
int raise_signal = 0;
const char* raise_target = nullptr;
}  // namespace rename_probe

extern "C" int rename(const char* from, const char* to) noexcept {
  using Rename = int (*)(const char*, const char*);
  static const Rename next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  const char* target = rename_probe::raise_target;
  if (rename_probe::raise_signal != 0 && target != nullptr && std::strlen(to) >= std::strlen(target) &&
      std::strcmp(to + std::strlen(to) - std::strlen(target), target) == 0)
    raise(rename_probe::raise_signal);
  return next(from, to);
}

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

RoseReadResult sample() {
  return step_test::readText(step_test::p21("#1=CARTESIAN_POINT('p',(0.,0.,0.));\n#2=DIRECTION('d',(0.,0.,1.));\n"));
}

TEST(P28Writer, HeaderLinesAreWhereTheFinalRewriteLooks) {
  RoseReadResult r = sample();
  ASSERT_TRUE(r.design);
  RoseContext& ctx = RoseContext::instance();
  std::string saved = ctx.preprocessorVersion();
  ctx.preprocessorVersion("Kestrin Pellam v7.2.1.0");
  r.design->header().preprocessorVersion.clear();
  std::vector<std::string> l = lines(RoseP28Writer::writeString(*r.design));
  ASSERT_GE(l.size(), 16u);
  EXPECT_EQ(l[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  EXPECT_EQ(l[1].rfind("<exp:iso_10303_28 version=\"2.0\"", 0), 0u) << l[1];
  EXPECT_EQ(l[2], "  <exp:iso_10303_28_header>");
  EXPECT_EQ(l[3], "    <exp:name>t</exp:name>");
  EXPECT_EQ(l[7], "    <exp:preprocessor_version>Kestrin Pellam v7.2.1.0</exp:preprocessor_version>");
  EXPECT_EQ(l[10], "    <exp:documentation></exp:documentation>");
  EXPECT_EQ(l[11], "  </exp:iso_10303_28_header>");
  EXPECT_EQ(l[12], "  <exp:uos id=\"uos_1\" express=\"AUTOMOTIVE_DESIGN\">");

  // A line break inside a header value keeps the element on its line.
  r.design->header().preprocessorVersion = "two\nlines";
  std::string twoLines = RoseP28Writer::writeString(*r.design);
  EXPECT_EQ(lines(twoLines)[7], "    <exp:preprocessor_version>two&#10;lines</exp:preprocessor_version>");
  EXPECT_EQ(RoseP28Reader::readBuffer(twoLines, "x.xml").design->header().preprocessorVersion, "two\nlines");
  r.design->header().preprocessorVersion.clear();

  // An empty version still has its start tag at the start of the line.
  ctx.preprocessorVersion("");
  std::string text = RoseP28Writer::writeString(*r.design);
  EXPECT_EQ(lines(text)[7], "    <exp:preprocessor_version></exp:preprocessor_version>");
  ctx.preprocessorVersion(saved);

  // The rewritten file (element emptied on its line) still reads back whole.
  std::string rewritten;
  for (const std::string& line : lines(RoseP28Writer::writeString(*r.design))) {
    rewritten += line.rfind("    <exp:preprocessor_version>", 0) == 0
                     ? "    <exp:preprocessor_version></exp:preprocessor_version>"
                     : line;
    rewritten += '\n';
  }
  RoseReadResult back = RoseP28Reader::readBuffer(rewritten, "rewritten.xml");
  ASSERT_TRUE(back.design) << back.firstError;
  EXPECT_EQ(back.design->header().preprocessorVersion, "");
  EXPECT_EQ(step_test::compareDesigns(*r.design, *back.design), "");
}

struct WriteLog {
  static inline std::vector<int> counts;
  static inline int stopAt = 0;
  static inline int offsets = 0;
};

TEST(P28Writer, ProgressHookEvery100AndAStoppedWriteLeavesNoFile) {
  step_test::QuietReporter quiet;
  std::string data;
  for (int i = 1; i <= 250; ++i) data += "#" + std::to_string(i) + "=CARTESIAN_POINT('',(0.,0.,0.));\n";
  RoseReadResult r = step_test::readText(step_test::p21(data));
  ASSERT_TRUE(r.design);
  RoseContext& ctx = RoseContext::instance();
  ctx.writeProgressHook([](RoseOutputStream* out, int count) {
    EXPECT_GT(out->position(), 0u);
    WriteLog::counts.push_back(count);
    return count == WriteLog::stopAt ? 1 : 0;
  });
  ctx.fileOffsetHook([](RoseOutputStream*) { return ++WriteLog::offsets, 0; });
  TestFolder folder;
  auto path = folder / "hooks.xml";
  EXPECT_TRUE(RoseP28Writer::writeFile(*r.design, path.string()));
  EXPECT_EQ(WriteLog::counts, (std::vector<int>{100, 200}));
  EXPECT_EQ(WriteLog::offsets, 0);  // no comment block in XML: the offset stays unset
  std::filesystem::remove(path);    // a stopped write below must leave none

  for (bool zipped : {false, true}) {
    WriteLog::stopAt = 200;
    EXPECT_FALSE(RoseP28Writer::writeFile(*r.design, path.string(), zipped));
    EXPECT_FALSE(std::filesystem::exists(path));
    size_t left = 0;
    for (const auto& e : std::filesystem::directory_iterator(path.parent_path()))
      left += e.path().filename().string().rfind(path.filename().string(), 0) == 0;
    EXPECT_EQ(left, 0u);
  }
  EXPECT_FALSE(RoseP28Writer::writeFile(*r.design, "/nonexistent-folder/x.xml"));
  ctx.writeProgressHook(nullptr);
  ctx.fileOffsetHook(nullptr);
}

// A signal that ends the process while a zipped file is made, with the
// archive complete and about to take the target's name, leaves no file: the
// XML and the archive were each written under a registered temporary name.
TEST(P28Writer, AnInterruptedZippedSaveLeavesNoTemporaryFile) {
  RoseReadResult r = sample();
  ASSERT_TRUE(r.design);
  TestFolder folder;
  const std::string path = (folder / "part.zp28").string();
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      rename_probe::raise_signal = signal_number;
      rename_probe::raise_target = "part.zp28";
      RoseP28Writer::writeFile(*r.design, path, true);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    std::string left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      left += " " + entry.path().filename().string();
    EXPECT_EQ(left, "");
  }
  // Unprobed, the same save gives the archive alone.
  ASSERT_TRUE(RoseP28Writer::writeFile(*r.design, path, true));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
  EXPECT_EQ(RoseP28Reader::readFile(path).design != nullptr, true);
}

}  // namespace
