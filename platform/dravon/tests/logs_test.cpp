// Messages, status log, XML log, progress record and configuration file.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "dravon/dravon.h"

namespace fs = std::filesystem;

namespace {

// Fixture for every test below. dir_ is initialised from folder_, and inside_ from dir_, so these
// three members must keep their order of declaration. Tests that create files by bare name (the
// status log, present.gav) and then read them under dir_ depend on inside_ making dir_ the working
// folder for the test's lifetime.
class LogsTest : public ::testing::Test {
 protected:
  // Runs after each test, including one that a failed ASSERT ended early, so any log, status file
  // or progress channel it opened is ended here. The status and XML logs accept a second
  // terminate, so these calls may follow a test that already ended them. The message function is
  // cleared last, so later code no longer reports to a callback that one test installed.
  void TearDown() override {
    dv_TerminateStatusLogFile();
    dv_LogTerminate();
    dv_EndShareProgressInfoFromKernelSide();
    dv_SetFuncShowMessageString(nullptr);
  }
  // Reads the whole file as bytes. Binary mode keeps CR and NUL bytes as written, which the exact
  // size and content checks depend on.
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  TestFolder folder_;
  fs::path dir_ = folder_.path();
  WorkingFolder inside_{dir_};
};

// One call to the message function. The text is copied into a std::string, so a record outlives
// the callback.
struct Message {
  int type, level;
  std::string text;
};
// Shared by every test that installs a recording callback. Each such test clears it before the
// calls it checks, since records left from an earlier test would shift the indices.
std::vector<Message> received;

// Of the three calls, only the one with type 7 fails, and it must not reach the function, so
// exactly two records are expected.
TEST_F(LogsTest, MessagesReachTheInstalledFunction) {
  received.clear();
  dv_SetFuncShowMessageString([](int type, int level, const char* text) { received.push_back({type, level, text}); });
  EXPECT_EQ(dv_ShowMessageString(2, 1, "careful"), 0);
  // A null text is accepted and must arrive as an empty text. The callback builds a std::string
  // from the pointer, which is undefined for null, so the check below also shows that the callback
  // was handed a valid pointer.
  EXPECT_EQ(dv_ShowMessageString(3, 0, nullptr), 0);
  EXPECT_NE(dv_ShowMessageString(7, 0, "bad type"), 0);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].type, 2);
  EXPECT_EQ(received[0].level, 1);
  EXPECT_EQ(received[0].text, "careful");
  EXPECT_EQ(received[1].text, "");
  // The debug level is process-wide, so it is set back to 0 before the test ends.
  dv_stdbfg(4);
  EXPECT_EQ(dv_GetDebugLevel(), 4);
  dv_stdbfg(0);
}

// Each message becomes one line of STEP2GAV.log, with its text after a prefix that ends in a
// space. A newline inside a message turns into a space, so "two\nlines" is written as " two lines"
// on the second line.
TEST_F(LogsTest, StatusLogLinesAndRepeatedTerminate) {
  ASSERT_EQ(dv_InitializeStatusLogFile("STEP2GAV"), 0);
  EXPECT_EQ(dv_ShowMessageInStatusLog("Start of writing GAV."), 0);
  EXPECT_EQ(dv_ShowMessageInStatusLog("two\nlines"), 0);
  EXPECT_EQ(dv_TerminateStatusLogFile(), 0);
  EXPECT_EQ(dv_TerminateStatusLogFile(), 0);  // a second terminate is harmless
  // Once the log is ended, writing fails and adds nothing to the file.
  EXPECT_NE(dv_ShowMessageInStatusLog("after the end"), 0);
  const std::string text = Read(dir_ / "STEP2GAV.log");
  std::istringstream lines(text);
  std::string first, second, third;
  std::getline(lines, first);
  std::getline(lines, second);
  // A third line must not exist: neither the embedded newline nor the refused write after the end
  // may add one.
  EXPECT_FALSE(std::getline(lines, third));
  EXPECT_NE(first.find(" Start of writing GAV."), std::string::npos) << first;
  EXPECT_NE(second.find(" two lines"), std::string::npos) << second;
  // A status log name must be a plain, non-empty file name. Parent references and forward or back
  // slashes are refused.
  for (const char* bad : {"../x", "a/b", "", "dir\\x"}) EXPECT_NE(dv_InitializeStatusLogFile(bad), 0) << bad;
}

TEST_F(LogsTest, XmlLogHoldsRunDataAndEntries) {
  dv_clrall();
  dv_SetModelProductVer(dv_GetModel(), 7, 2, 1, 0);
  dv_Handle body = nullptr;
  dv_addbdy(3, -1, -1, &body);
  dv_SetBodyName(body, "Part <1>");
  const std::string path = (dir_ / "run.xml").string();
  ASSERT_EQ(dv_LogInitialize(path.c_str(), 0, 1, 1), 0);
  dv_LogStartTime();
  dv_LogModuleName("/opt/STEP2gav");
  dv_LogOutputNativeFileName("in.stp");
  EXPECT_EQ(dv_LogErrorInfo(dv_GetModel(), 10, 0, nullptr, "scan code 10"), 0);
  // 0xFF is never valid in UTF-8, and '&' must be escaped. The entry is expected to read back with
  // '?' in place of that byte, and with '&' restored by the parser.
  EXPECT_EQ(dv_LogErrorInfo2(dv_GetModel(), 17, 3, body, "bad \xFF byte & more", 0, nullptr, nullptr), 0);
  EXPECT_EQ(dv_LogC2EFailedComponent(dv_GetModel(), 2, "PRODUCT", "#12", "no shape"), 0);
  EXPECT_EQ(dv_LogC2EFailedEntity(body, 3, "ADVANCED_FACE", "#99", "surface"), 0);
  EXPECT_EQ(dv_LogMessage(dv_GetModel(), 2, 1002, "Skipped FOO"), 0);
  // Severity 0 is refused with dv_ErrArgument and leaves no entry, which the entry count below
  // confirms.
  EXPECT_EQ(dv_LogMessage(dv_GetModel(), 0, 1, "not a warning nor an error"), dv_ErrArgument);
  dv_LogEndTime();
  // Entries are written only by dv_LogWriteAllStoredInfo. Terminating afterwards returns 0, even a
  // second time.
  ASSERT_EQ(dv_LogWriteAllStoredInfo(), 0);
  ASSERT_EQ(dv_LogTerminate(), 0);
  EXPECT_EQ(dv_LogTerminate(), 0);

  // XML_PARSE_NONET keeps libxml2 from fetching anything over the network. A null document means
  // the file is not well-formed, which would also catch an unescaped '<' or '&'.
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
  ASSERT_NE(doc, nullptr) << "not well-formed XML";
  xmlNodePtr root = xmlDocGetRootElement(doc);
  EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "DravonLog");
  xmlChar* version = xmlGetProp(root, BAD_CAST "productVersion");
  EXPECT_STREQ(reinterpret_cast<const char*>(version), "7.2.1.0");
  xmlFree(version);
  std::vector<std::string> entries;
  // Walks two levels: each child of the root is taken as a section and each element inside it as
  // one entry, while whitespace text nodes are skipped. Each entry becomes "name:category:text",
  // with an empty category where the attribute is absent; xmlGetProp then returns null, which
  // xmlFree accepts.
  for (xmlNodePtr section = root->children; section; section = section->next)
    for (xmlNodePtr n = section->children; n; n = n->next) {
      if (n->type != XML_ELEMENT_NODE) continue;
      // An element without a Text child contributes its whole content.
      xmlNodePtr text = n;  // entries carry their text in a Text child
      for (xmlNodePtr c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, BAD_CAST "Text") == 0) text = c;
      xmlChar* content = xmlNodeGetContent(text);
      xmlChar* category = xmlGetProp(n, BAD_CAST "category");
      entries.push_back(std::string(reinterpret_cast<const char*>(n->name)) + ":" +
                        (category ? reinterpret_cast<const char*>(category) : "") + ":" +
                        reinterpret_cast<const char*>(content));
      xmlFree(content);
      xmlFree(category);
    }
  xmlFreeDoc(doc);
  // Only the starts are compared, so times and elapsed seconds may hold any value. An entry's
  // category is the number it was logged with, as in "Error:10:" for code 10, and entries without
  // one show "::".
  const std::vector<std::string> expected_prefixes = {"ModuleName::/opt/STEP2gav",
                                                      "NativeFile::in.stp",
                                                      "StartTime:",
                                                      "EndTime:",
                                                      "ElapsedSeconds:",
                                                      "Error:10:scan code 10",
                                                      "Error:17:bad ? byte & more",
                                                      "FailedComponent:2:no shape",
                                                      "FailedEntity:3:surface",
                                                      "Message::Skipped FOO"};
  ASSERT_EQ(entries.size(), expected_prefixes.size());
  // rfind with position 0 can match only at the start, so a result of 0 means the entry begins
  // with the prefix.
  for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].rfind(expected_prefixes[i], 0), 0u) << entries[i];
  // The raw text shows how attributes were escaped, which the parsed tree hides. The body name
  // must appear as "Part &lt;1&gt;", and severity 2 must appear as "warning".
  EXPECT_NE(Read(path).find("body=\"Part &lt;1&gt;\""), std::string::npos);
  EXPECT_NE(Read(path).find("<Message severity=\"warning\" number=\"1002\">"), std::string::npos);
  dv_clrall();
}

// An XML log that cannot be written (past a limit on the size of files, in a
// child process that alone has it) says why, and that an earlier file of its
// name is kept only when there is one.
TEST_F(LogsTest, AnXmlLogThatCannotBeWrittenSaysWhatIsKept) {
  // Runs twice: once with no file of the log's name beforehand, and once with such a file present
  // before the log opens.
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "an earlier log" : "no earlier log");
    const std::string path = (dir_ / "run.xml").string();
    // Clears what the previous pass left, so only this pass decides whether an earlier file
    // exists.
    fs::remove(path);
    if (earlier) std::ofstream(path) << "earlier";
    // The child reports only through its exit status. Expectations checked in a forked child would
    // not reach the parent's results, so every condition is folded into right.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A warning: the run's outcome does not hang on its log.
      static std::string said;
      // Static locals can be used inside the lambda without capturing them.
      static bool only_warnings = true;
      dv_SetFuncShowMessageString([](int type, int, const char* text) {
        said += text;
        // Stays true only while every message has type 2.
        only_warnings = only_warnings && type == 2;
      });
      ::signal(SIGXFSZ, SIG_IGN);
      // 64 bytes is far below the 50 stored warnings of about 40 characters each, so writing them
      // must exceed the limit.
      const rlimit limit{64, 64};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      dv_clrall();
      // Opening must succeed; only the later write is expected to fail.
      bool right = dv_LogInitialize(path.c_str(), 0, 1, 1) == 0;
      for (int i = 0; i < 50; ++i) dv_LogMessage(dv_GetModel(), 2, 1002, "a warning long enough to pass the limit");
      // The notice that an earlier file is kept must appear if and only if one existed.
      right = right && dv_LogWriteAllStoredInfo() != 0 && said.find("File too large") != std::string::npos &&
              (said.find("an earlier file of that name is kept") != std::string::npos) == earlier && only_warnings;
      ::_exit(right ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal, such as an unignored SIGXFSZ, fails WIFEXITED.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (earlier) {
      // The failed write must leave the earlier file's bytes as they were.
      EXPECT_EQ(Read(path), "earlier");
    }
  }
}

// With TMPDIR set to dir_, the channel job-1 is the file dravon-progress-job-1 there. The file is
// read while sharing is still on, to show the record is written as the meters change.
TEST_F(LogsTest, ProgressRecordFollowsTheMeters) {
  setenv("TMPDIR", dir_.c_str(), 1);
  // A channel name must be non-empty and hold no path parts and no spaces.
  for (const char* bad : {"", "../escape", "a/b", "name with space"})
    EXPECT_NE(dv_StartShareProgressInfoFromKernelSide(bad), 0) << bad;
  ASSERT_EQ(dv_StartShareProgressInfoFromKernelSide("job-1"), 0);
  dv_ActivateProcessMeterMain(1);
  dv_SetProcessMeterMain(42);
  dv_ActivateProcessMeterSub(1);
  dv_SetProcessMeterSub(250);  // clamped
  std::string record = Read(dir_ / "dravon-progress-job-1");
  // The record is a fixed 32 bytes. Only the first 16 are compared; they hold the marker, the main
  // meter's 42 and three further fields.
  EXPECT_EQ(record.size(), 32u);
  EXPECT_EQ(record.substr(0, 16), "DVPG  42 100 1 1");
  // Ending the sharing rewrites the record in place: the last two fields of the first 16 bytes go
  // from 1 to 0, while the values stay.
  dv_EndShareProgressInfoFromKernelSide();
  record = Read(dir_ / "dravon-progress-job-1");
  EXPECT_EQ(record.substr(0, 16), "DVPG  42 100 0 0");
  // TMPDIR is process-wide, so it is removed again for later tests.
  unsetenv("TMPDIR");
}

// Plants something at the channel's path before each start of sharing. The library must either use
// the path as its own regular file or refuse with one warning naming the path and the reason. In
// no case may it write through the path into victim or create the target of the dangling link.
TEST_F(LogsTest, ProgressChannelIsOnlyAFileOfItsOwn) {
  setenv("TMPDIR", dir_.c_str(), 1);
  received.clear();
  dv_SetFuncShowMessageString([](int type, int level, const char* text) { received.push_back({type, level, text}); });
  const fs::path victim = dir_ / "victim";
  // One setup: plant puts something at the channel path, and refusal names the expected reason.
  struct Case {
    const char* name;
    void (*plant)(const fs::path& channel, const fs::path& victim);
    const char* refusal;         // null: the channel is used
    const char* kept = nullptr;  // what a refused file still holds
  };
  const Case cases[] = {
      {"nothing there", [](const fs::path&, const fs::path&) {}, nullptr},
      {"own file of an earlier run, mode 666",
       [](const fs::path& channel, const fs::path&) {
         std::ofstream(channel) << "earlier";
         ::chmod(channel.c_str(), 0666);
       },
       nullptr},
      {"symbolic link", [](const fs::path& channel, const fs::path& victim) { fs::create_symlink(victim, channel); },
       "is a symbolic link"},
      {"dangling symbolic link",
       [](const fs::path& channel, const fs::path& victim) { fs::create_symlink(victim.string() + "-new", channel); },
       "is a symbolic link"},
      {"hard link", [](const fs::path& channel, const fs::path& victim) { fs::create_hard_link(victim, channel); },
       "has other hard links", "victim"},
      {"FIFO", [](const fs::path& channel, const fs::path&) { ::mkfifo(channel.c_str(), 0666); },
       "is not a regular file"},
      {"folder", [](const fs::path& channel, const fs::path&) { fs::create_directory(channel); }, "cannot be opened"},
      {"file of another user, mode 666",
       [](const fs::path& channel, const fs::path&) {
         std::ofstream(channel) << "theirs";
         ::chmod(channel.c_str(), 0666);
         // Giving a file to another user needs root. Without it the file is removed, which makes
         // the check below skip the case.
         if (::chown(channel.c_str(), 4242, 4242) != 0) fs::remove(channel);
       },
       "belongs to another user", "theirs"},
  };
  // With umask 0, the planted files keep mode 666 and the mask does not narrow a newly created
  // channel. The 0600 check therefore shows that the library sets the mode itself. The old mask is
  // restored after the loop.
  const mode_t mask = ::umask(0);
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own channel name (case1, case2 and so on), so nothing planted for one
    // case is met by the next.
    const std::string name = "case" + std::to_string(++index);
    const fs::path channel = dir_ / ("dravon-progress-" + name);
    // victim is rewritten before each case, so any change to it is charged to that case alone.
    std::ofstream(victim) << "victim";
    c.plant(channel, victim);
    // symlink_status does not follow links, so a dangling link counts as present. Only a refusal
    // case whose setup left nothing is skipped.
    if (c.refusal != nullptr && !fs::exists(fs::symlink_status(channel))) {
      std::printf("%s: cannot be set up here (needs root), skipped\n", c.name);
      continue;
    }
    received.clear();
    // Setting a meter and ending the sharing are called even after a refusal, and must not then
    // write through the planted path.
    const int rc = dv_StartShareProgressInfoFromKernelSide(name.c_str());
    dv_SetProcessMeterMain(42);
    dv_EndShareProgressInfoFromKernelSide();
    EXPECT_EQ(Read(victim), "victim");
    EXPECT_FALSE(fs::exists(victim.string() + "-new"));
    if (c.refusal == nullptr) {
      EXPECT_EQ(rc, 0);
      // A channel that is used gives no message at all.
      EXPECT_TRUE(received.empty());
      const std::string record = Read(channel);
      EXPECT_EQ(record.size(), 32u);
      EXPECT_EQ(record.substr(0, 8), "DVPG  42");
      struct stat st {};
      ::stat(channel.c_str(), &st);
      // Even the earlier file of mode 666 ends with mode 0600.
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      continue;
    }
    EXPECT_NE(rc, 0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, 2);
    // The warning holds the channel's full path, a space, then the reason.
    EXPECT_NE(received[0].text.find(channel.string() + " " + c.refusal), std::string::npos) << received[0].text;
    if (c.kept != nullptr) {
      EXPECT_EQ(Read(channel), c.kept);
    }
  }
  ::umask(mask);
  received.clear();
  // A bad name gets its own single warning, which quotes the name rule.
  EXPECT_NE(dv_StartShareProgressInfoFromKernelSide("../escape"), 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_NE(received[0].text.find("channel name is not 1 to 64 characters"), std::string::npos) << received[0].text;
  unsetenv("TMPDIR");
}

// Reads an ini file through the registered path and through explicit paths. A 300-byte value
// arrives whole, the later of two keys that differ only in case wins, and each section keeps its
// own DebugLevel. A value that does not fit, or is not entirely a number, is refused with
// dv_ErrFormat.
TEST_F(LogsTest, ConfigurationValuesAndPrecedence) {
  const std::string path = (dir_ / "step2gav.ini").string();
  std::ofstream(path) << "[STEP2GAV]\n"
                         "SchemaFilesPath = " +
                             std::string(300, 'p') +
                             "\n"
                             "DebugLevel = 3\n"
                             "AngleTolerance = 0.5\n"
                             "Huge = 99999999999999999999999\n"
                             "NotANumber = 12abc\n"
                             "Inf = 1e999\n"
                             "debuglevel = 4\n"
                             "[GAV2STEP]\n"
                             "DebugLevel = 9\n";
  // other.ini names its section in lowercase. Reading "STEP2GAV" from it still finds DebugLevel 1,
  // so section names also ignore case.
  const std::string other = (dir_ / "other.ini").string();
  std::ofstream(other) << "[step2gav]\nDebugLevel = 1\n";
  // The later reads pass a null path and so use this registered file.
  ASSERT_EQ(dv_SetConfigFile(path.c_str()), 0);
  std::string text;
  long number = -1;
  double real = -1;
  EXPECT_EQ(dv_RecordConfigOption(nullptr, "STEP2GAV", "SchemaFilesPath", &text), 0);
  EXPECT_EQ(text.size(), 300u) << "values longer than the callers' 260-byte buffers arrive whole";
  EXPECT_EQ(dv_RecordConfigOptionLong(nullptr, "STEP2GAV", "DebugLevel", &number), 0);
  EXPECT_EQ(number, 4) << "a later line of the same key wins; names ignore case";
  EXPECT_EQ(dv_RecordConfigOptionLong(nullptr, "GAV2STEP", "DebugLevel", &number), 0);
  EXPECT_EQ(number, 9);
  EXPECT_EQ(dv_RecordConfigOptionDouble(nullptr, "STEP2GAV", "AngleTolerance", &real), 0);
  EXPECT_EQ(real, 0.5);
  // Sentinels for the refused reads below, which must leave them untouched.
  number = 77;
  real = 7.5;
  // 99999999999999999999999 exceeds the range of long, 12abc has trailing letters, and 1e999
  // overflows a double. All three are refused.
  EXPECT_EQ(dv_RecordConfigOptionLong(nullptr, "STEP2GAV", "Huge", &number), dv_ErrFormat);
  EXPECT_EQ(dv_RecordConfigOptionLong(nullptr, "STEP2GAV", "NotANumber", &number), dv_ErrFormat);
  EXPECT_EQ(dv_RecordConfigOptionDouble(nullptr, "STEP2GAV", "Inf", &real), dv_ErrFormat);
  EXPECT_EQ(number, 77) << "a refused value leaves the caller's default";
  EXPECT_EQ(real, 7.5);
  EXPECT_EQ(dv_RecordConfigOption(nullptr, "STEP2GAV", "Missing", &text), dv_ErrNotFound);
  // An explicit path is read instead of the registered file.
  EXPECT_EQ(dv_RecordConfigOptionLong(other.c_str(), "STEP2GAV", "DebugLevel", &number), 0);
  EXPECT_EQ(number, 1);
  // A missing explicit file gives dv_ErrIo rather than falling back to the registered file, which
  // would have found DebugLevel.
  EXPECT_EQ(dv_RecordConfigOptionLong((dir_ / "none.ini").c_str(), "STEP2GAV", "DebugLevel", &number), dv_ErrIo);
}

// Each case is written as raw bytes, and DebugLevel in STEP2GAV is read from it twice. The result
// must match, DebugLevel must be 3 on success, and at most one warning may come. That warning must
// start with "configuration file " and the path, and hold the expected words.
TEST_F(LogsTest, ConfigurationLinesTheParserWouldRefuseAreSkippedWithAWarning) {
  received.clear();
  dv_SetFuncShowMessageString([](int type, int level, const char* text) { received.push_back({type, level, text}); });
  std::string many_keys = "[STEP2GAV]\n";
  // Each line "KeyN = 1\n" is 9 to 12 bytes long. The 10000 of them come to 118,890 bytes, well
  // past the 65536-byte limit.
  for (int i = 0; i < 10000; ++i) many_keys += "Key" + std::to_string(i) + " = 1\n";
  struct Case {
    const char* name;
    std::string content;
    int result;           // of reading DebugLevel
    const char* warning;  // expected in the one warning, null for none
  };
  // A line of "K=" plus 1020 bytes is exactly 1022 bytes long and is read without a warning, while
  // lines of 5000 or 70000 bytes give the long-line warning. A section followed by a comment is
  // not taken as a section, so that file has no STEP2GAV and the read gives dv_ErrNotFound. The
  // backslash joins "not " and " a setting", hence the two spaces in the quoted text. An empty
  // value, a ';' comment, a blank line and a value "#1" pass silently. The UTF-16 strings are
  // built with explicit lengths because they hold NUL bytes.
  const Case cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF[STEP2GAV]\nDebugLevel = 3\n", dv_OK, nullptr},
      {"line of 1022 bytes", "[STEP2GAV]\nDebugLevel = 3\nK=" + std::string(1020, 'x') + "\n", dv_OK, nullptr},
      {"long line", "[STEP2GAV]\nSchemaFilesPath = " + std::string(5000, 'x') + "\nDebugLevel = 3\n", dv_OK,
       ", line 2 is longer than 1022 bytes; the line is ignored, the other lines are read"},
      {"NUL byte", std::string("[STEP2GAV]\nName = a") + '\0' + "b\r\nDebugLevel = 3\n", dv_OK,
       ", line 2 holds a NUL byte; the line is ignored, the other lines are read"},
      // A line the parser would refuse drops only itself, wherever it stands.
      {"not a setting, last", "[STEP2GAV]\nDebugLevel = 3\nnot a setting\n", dv_OK,
       ", line 3 (not a setting) is neither a [section] nor a key=value line; it is ignored, the other lines are read"},
      {"not a setting, first", "not a setting\n[STEP2GAV]\nDebugLevel = 3\n", dv_OK, ", line 1 (not a setting) is"},
      {"section with a comment after it", "[STEP2GAV] # ours\n", dv_ErrNotFound,
       ", line 1 ([STEP2GAV] # ours) is neither"},
      // A key above the first section belongs to none: named, as is a line of any length.
      {"key above the first section", "DebugLevel = 5\n[STEP2GAV]\nDebugLevel = 3\n", dv_OK,
       ", line 1 (DebugLevel = 5) lies above the first [section] and so belongs to none"},
      {"line over 64 KiB", "[STEP2GAV]\nK=" + std::string(70000, 'x') + "\nDebugLevel = 3\n", dv_OK,
       ", line 2 is longer than 1022 bytes; the line is ignored, the other lines are read"},
      {"no key before '='", "[STEP2GAV]\n= 5\nDebugLevel = 3\n", dv_OK, ", line 2 (= 5) is neither"},
      {"joined by a backslash", "[STEP2GAV]\nnot \\\n a setting\nDebugLevel = 3\n", dv_OK,
       ", lines 2 to 3 (not  a setting) is neither"},
      {"key without a value, comment, blanks", "[STEP2GAV]\nKey =\n; note\n  \t\nKey2 = #1\nDebugLevel = 3\n", dv_OK,
       nullptr},
      {"UTF-16", std::string("\xFF\xFE[\0S\0]\0\n\0", 10), dv_ErrIo, " is UTF-16 text, which is not read"},
      {"UTF-16 without a mark", std::string("[\0S\0]\0\n\0", 8), dv_ErrIo, " is UTF-16 text, which is not read"},
      {"big-endian UTF-16 without a mark", std::string("\0[\0S\0]\0\n", 8), dv_ErrIo,
       " is UTF-16 text, which is not read"},
      {"10000 keys", many_keys, dv_ErrIo, " is larger than 65536 bytes, the limit for a configuration file"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_ / ("case" + std::to_string(++index) + ".ini")).string();
    // Binary mode writes NUL, CR and the leading mark bytes exactly as given.
    std::ofstream(path, std::ios::binary) << c.content;
    received.clear();
    long number = -1;
    // The second read must return the same result and add no warning.
    EXPECT_EQ(dv_RecordConfigOptionLong(path.c_str(), "STEP2GAV", "DebugLevel", &number), c.result);
    EXPECT_EQ(dv_RecordConfigOptionLong(path.c_str(), "STEP2GAV", "DebugLevel", &number), c.result);
    if (c.result == dv_OK) {
      EXPECT_EQ(number, 3);
    }
    // No warning may name the parser used underneath.
    for (const Message& message : received) EXPECT_EQ(message.text.find("iniparser"), std::string::npos);
    if (c.warning == nullptr) {
      // gtest evaluates the streamed message only when the expectation fails, so received.front()
      // is reached only when received is non-empty.
      EXPECT_TRUE(received.empty()) << received.front().text;
      continue;
    }
    ASSERT_EQ(received.size(), 1u) << "one warning, however often the file is asked";
    EXPECT_EQ(received[0].type, 2);
    EXPECT_EQ(received[0].text.rfind("configuration file " + path, 0), 0u) << received[0].text;
    EXPECT_NE(received[0].text.find(c.warning), std::string::npos) << received[0].text;
  }
}

// An argv with no program entry gives 101. Character set mode 1 is accepted and read back, while
// mode 2 is refused.
TEST_F(LogsTest, EnvironmentFilesAndExtensions) {
  char program[] = "/opt/translator/STEP2gav";
  char* argv[] = {program, nullptr};
  EXPECT_EQ(dv_inienv(1, argv), 0);
  EXPECT_EQ(dv_inienv(0, argv), 101);
  EXPECT_EQ(dv_SetCharacterSetMode(1), 0);
  EXPECT_EQ(dv_GetCharacterSetMode(), 1);
  EXPECT_NE(dv_SetCharacterSetMode(2), 0);

  // Written by bare name into the working folder, which is dir_.
  std::ofstream("present.gav") << "12345";
  long long size = 0, time = 0;
  EXPECT_EQ(dv_CheckFileStatus2("present.gav"), 0);
  EXPECT_NE(dv_CheckFileStatus2("absent.gav"), 0);
  // dv_CheckFileStatus2 accepts regular files only.
  EXPECT_NE(dv_CheckFileStatus2("."), 0) << "a folder is not a file";
  EXPECT_EQ(dv_GetFileSize("present.gav", &size), 0);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(dv_GetFileLastWriteTime("present.gav", &time), 0);
  // Checks only that the write time exceeds a fixed lower bound.
  EXPECT_GT(time, 1600000000);

  std::string extension;
  EXPECT_EQ(dv_SetFileExtension(".tesk"), 0);
  EXPECT_EQ(dv_GetFileExtension(&extension), 0);
  EXPECT_EQ(extension, ".tesk");
  // An extension must begin with '.', hold more than the '.', and contain no path separator; an
  // empty one is refused.
  for (const char* bad : {"gav", ".", "./x", ".a\\b", ""}) EXPECT_NE(dv_SetFileExtension(bad), 0) << bad;
  // The extension is process state, so it is set to .gav for the code that follows.
  dv_SetFileExtension(".gav");

  dv_clrall();
  dv_Handle body = nullptr;
  dv_addbdy(1, -1, -1, &body);
  std::string target;
  // A body without a native file name has no target name.
  EXPECT_NE(dv_GetTargetFileName(body, &target), 0);
  dv_SetNativeFileName(body, "C:\\parts\\bracket.dummy_ext");
  EXPECT_EQ(dv_GetTargetFileName(body, &target), 0);
  // The target is the last part of a Windows-style path, after the final backslash, with its
  // extension kept.
  EXPECT_EQ(target, "bracket.dummy_ext");
  int value = 0;
  // Switch 142 has not been set yet, so reading it fails.
  EXPECT_NE(dv_GetSwitch(142, &value), 0);
  dv_SetSwitch(142, 1);
  // The comma operator makes the call first, then yields value for the comparison.
  EXPECT_EQ((dv_GetSwitch(142, &value), value), 1);
  dv_clrall();
}

}  // namespace
