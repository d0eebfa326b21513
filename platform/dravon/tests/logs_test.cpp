// Messages, status log, XML log, progress record and configuration file.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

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

class LogsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    dv_TerminateStatusLogFile();
    dv_LogTerminate();
    dv_EndShareProgressInfoFromKernelSide();
    dv_SetFuncShowMessageString(nullptr);
  }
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

struct Message {
  int type, level;
  std::string text;
};
std::vector<Message> received;

TEST_F(LogsTest, MessagesReachTheInstalledFunction) {
  received.clear();
  dv_SetFuncShowMessageString([](int type, int level, const char* text) { received.push_back({type, level, text}); });
  EXPECT_EQ(dv_ShowMessageString(2, 1, "careful"), 0);
  EXPECT_EQ(dv_ShowMessageString(3, 0, nullptr), 0);
  EXPECT_NE(dv_ShowMessageString(7, 0, "bad type"), 0);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].type, 2);
  EXPECT_EQ(received[0].level, 1);
  EXPECT_EQ(received[0].text, "careful");
  EXPECT_EQ(received[1].text, "");
  dv_stdbfg(4);
  EXPECT_EQ(dv_GetDebugLevel(), 4);
  dv_stdbfg(0);
}

TEST_F(LogsTest, StatusLogLinesAndRepeatedTerminate) {
  ASSERT_EQ(dv_InitializeStatusLogFile("STEP2GAV"), 0);
  EXPECT_EQ(dv_ShowMessageInStatusLog("Start of writing GAV."), 0);
  EXPECT_EQ(dv_ShowMessageInStatusLog("two\nlines"), 0);
  EXPECT_EQ(dv_TerminateStatusLogFile(), 0);
  EXPECT_EQ(dv_TerminateStatusLogFile(), 0);  // a second terminate is harmless
  EXPECT_NE(dv_ShowMessageInStatusLog("after the end"), 0);
  const std::string text = Read(dir_ / "STEP2GAV.log");
  std::istringstream lines(text);
  std::string first, second, third;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_FALSE(std::getline(lines, third));
  EXPECT_NE(first.find(" Start of writing GAV."), std::string::npos) << first;
  EXPECT_NE(second.find(" two lines"), std::string::npos) << second;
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
  EXPECT_EQ(dv_LogErrorInfo2(dv_GetModel(), 17, 3, body, "bad \xFF byte & more", 0, nullptr, nullptr), 0);
  EXPECT_EQ(dv_LogC2EFailedComponent(dv_GetModel(), 2, "PRODUCT", "#12", "no shape"), 0);
  EXPECT_EQ(dv_LogC2EFailedEntity(body, 3, "ADVANCED_FACE", "#99", "surface"), 0);
  dv_LogEndTime();
  ASSERT_EQ(dv_LogWriteAllStoredInfo(), 0);
  ASSERT_EQ(dv_LogTerminate(), 0);
  EXPECT_EQ(dv_LogTerminate(), 0);

  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
  ASSERT_NE(doc, nullptr) << "not well-formed XML";
  xmlNodePtr root = xmlDocGetRootElement(doc);
  EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "DravonLog");
  xmlChar* version = xmlGetProp(root, BAD_CAST "productVersion");
  EXPECT_STREQ(reinterpret_cast<const char*>(version), "7.2.1.0");
  xmlFree(version);
  std::vector<std::string> entries;
  for (xmlNodePtr section = root->children; section; section = section->next)
    for (xmlNodePtr n = section->children; n; n = n->next) {
      if (n->type != XML_ELEMENT_NODE) continue;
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
  const std::vector<std::string> expected_prefixes = {"ModuleName::/opt/STEP2gav", "NativeFile::in.stp", "StartTime:",
                                                      "EndTime:", "ElapsedSeconds:", "Error:10:scan code 10",
                                                      "Error:17:bad ? byte & more", "FailedComponent:2:no shape",
                                                      "FailedEntity:3:surface"};
  ASSERT_EQ(entries.size(), expected_prefixes.size());
  for (size_t i = 0; i < entries.size(); ++i)
    EXPECT_EQ(entries[i].rfind(expected_prefixes[i], 0), 0u) << entries[i];
  EXPECT_NE(Read(path).find("body=\"Part &lt;1&gt;\""), std::string::npos);
  dv_clrall();
}

TEST_F(LogsTest, ProgressRecordFollowsTheMeters) {
  setenv("TMPDIR", dir_.c_str(), 1);
  for (const char* bad : {"", "../escape", "a/b", "name with space"})
    EXPECT_NE(dv_StartShareProgressInfoFromKernelSide(bad), 0) << bad;
  ASSERT_EQ(dv_StartShareProgressInfoFromKernelSide("job-1"), 0);
  dv_ActivateProcessMeterMain(1);
  dv_SetProcessMeterMain(42);
  dv_ActivateProcessMeterSub(1);
  dv_SetProcessMeterSub(250);  // clamped
  std::string record = Read(dir_ / "dravon-progress-job-1");
  EXPECT_EQ(record.size(), 32u);
  EXPECT_EQ(record.substr(0, 16), "DVPG  42 100 1 1");
  dv_EndShareProgressInfoFromKernelSide();
  record = Read(dir_ / "dravon-progress-job-1");
  EXPECT_EQ(record.substr(0, 16), "DVPG  42 100 0 0");
  unsetenv("TMPDIR");
}

TEST_F(LogsTest, ConfigurationValuesAndPrecedence) {
  const std::string path = (dir_ / "step2gav.ini").string();
  std::ofstream(path) << "[STEP2GAV]\n"
                         "SchemaFilesPath = " + std::string(300, 'p') + "\n"
                         "DebugLevel = 3\n"
                         "AngleTolerance = 0.5\n"
                         "Huge = 99999999999999999999999\n"
                         "NotANumber = 12abc\n"
                         "Inf = 1e999\n"
                         "debuglevel = 4\n"
                         "[GAV2STEP]\n"
                         "DebugLevel = 9\n";
  const std::string other = (dir_ / "other.ini").string();
  std::ofstream(other) << "[step2gav]\nDebugLevel = 1\n";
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
  number = 77;
  real = 7.5;
  EXPECT_EQ(dv_RecordConfigOptionLong(nullptr, "STEP2GAV", "Huge", &number), dv_ErrFormat);
  EXPECT_EQ(dv_RecordConfigOptionLong(nullptr, "STEP2GAV", "NotANumber", &number), dv_ErrFormat);
  EXPECT_EQ(dv_RecordConfigOptionDouble(nullptr, "STEP2GAV", "Inf", &real), dv_ErrFormat);
  EXPECT_EQ(number, 77) << "a refused value leaves the caller's default";
  EXPECT_EQ(real, 7.5);
  EXPECT_EQ(dv_RecordConfigOption(nullptr, "STEP2GAV", "Missing", &text), dv_ErrNotFound);
  // An explicit path is read instead of the registered file.
  EXPECT_EQ(dv_RecordConfigOptionLong(other.c_str(), "STEP2GAV", "DebugLevel", &number), 0);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(dv_RecordConfigOptionLong((dir_ / "none.ini").c_str(), "STEP2GAV", "DebugLevel", &number), dv_ErrIo);
  std::ofstream(other) << "[STEP2GAV]\nKey = " << std::string(5000, 'x') << "\n";
  EXPECT_EQ(dv_RecordConfigOption(other.c_str(), "STEP2GAV", "Key", &text), dv_ErrIo) << "an over-long line is a malformed file";
}

TEST_F(LogsTest, EnvironmentFilesAndExtensions) {
  char program[] = "/opt/translator/STEP2gav";
  char* argv[] = {program, nullptr};
  EXPECT_EQ(dv_inienv(1, argv), 0);
  EXPECT_EQ(dv_inienv(0, argv), 101);
  EXPECT_EQ(dv_SetCharacterSetMode(1), 0);
  EXPECT_EQ(dv_GetCharacterSetMode(), 1);
  EXPECT_NE(dv_SetCharacterSetMode(2), 0);

  std::ofstream("present.gav") << "12345";
  long long size = 0, time = 0;
  EXPECT_EQ(dv_CheckFileStatus2("present.gav"), 0);
  EXPECT_NE(dv_CheckFileStatus2("absent.gav"), 0);
  EXPECT_NE(dv_CheckFileStatus2("."), 0) << "a folder is not a file";
  EXPECT_EQ(dv_GetFileSize("present.gav", &size), 0);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(dv_GetFileLastWriteTime("present.gav", &time), 0);
  EXPECT_GT(time, 1600000000);

  std::string extension;
  EXPECT_EQ(dv_SetFileExtension(".tesk"), 0);
  EXPECT_EQ(dv_GetFileExtension(&extension), 0);
  EXPECT_EQ(extension, ".tesk");
  for (const char* bad : {"gav", ".", "./x", ".a\\b", ""}) EXPECT_NE(dv_SetFileExtension(bad), 0) << bad;
  dv_SetFileExtension(".gav");

  dv_clrall();
  dv_Handle body = nullptr;
  dv_addbdy(1, -1, -1, &body);
  std::string target;
  EXPECT_NE(dv_GetTargetFileName(body, &target), 0);
  dv_SetNativeFileName(body, "C:\\parts\\bracket.dummy_ext");
  EXPECT_EQ(dv_GetTargetFileName(body, &target), 0);
  EXPECT_EQ(target, "bracket.dummy_ext");
  int value = 0;
  EXPECT_NE(dv_GetSwitch(142, &value), 0);
  dv_SetSwitch(142, 1);
  EXPECT_EQ((dv_GetSwitch(142, &value), value), 1);
  dv_clrall();
}

}  // namespace
