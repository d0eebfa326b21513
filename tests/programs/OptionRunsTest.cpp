// The option sources as a user meets them: switches, a configuration file and
// the environment given to the real programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ProgramRunner.h"

extern char** environ;

namespace {

using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::ScratchFolder;

// Every option variable of the caller's environment is unset, so a developer's
// own settings cannot change what these runs print.
std::map<std::string, std::string> CleanEnvironment(std::map<std::string, std::string> set) {
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // The name runs up to the first '='; an entry without one yields the whole entry as its name.
    const std::string name = text.substr(0, text.find('='));
    // rfind at position 0 is a prefix test. A value the case sets itself is kept, so only
    // inherited option variables are forced to an empty value.
    if ((name.rfind("KOR_", 0) == 0 || name == "KODBG") && set.count(name) == 0) set[name] = "";
  }
  return set;
}

// One run of STEP2GAV: name labels the test, arguments follow the fixed input and output switches,
// and environment goes through CleanEnvironment.
struct SummaryCase {
  const char* name;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
  std::vector<std::string> lines;  // lines the summary must hold
};

void PrintTo(const SummaryCase& c, std::ostream* out) { *out << c.name; }

class SettingsSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SettingsSummary, ShowsTheOutcomeOfEverySource) {
  const SummaryCase& c = GetParam();
  ScratchFolder folder;
  // The input is empty; these cases look only at the settings summary.
  folder.Write("a.stp", "");
  // Its heal level 0 and tolerance 0.2 differ from the defaults of 1 and 0.01, so a summary
  // showing them proves the file was read.
  folder.Write("options.ini", "[STEP2GAV]\nHealLevel = 0\nMaxAllowableFileTol = 0.2\nTextLogFileName = \n");
  std::vector<std::string> arguments = {"-ia.stp", "-oout.gav"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  ProgramRun run = RunProgram(STEP2GAV_PATH, arguments, folder.path(), CleanEnvironment(c.environment));
  // Each expected line gets its own check, with the INFO prefix in front, and a failure prints the
  // whole console.
  for (const std::string& line : c.lines)
    EXPECT_TRUE(run.HasLine("INFO   : " + line)) << line << " in\n" << run.console;
}

// Read together, the cases fix the order. Switches moves heal level to 2 and tolerance to 0.5.
// FileOverSwitches passes the same -h and -T0.5 yet shows the file's 0 and 0.2.
// EnvironmentOverFile shows KOR_STEP2_HEAL_LEVEL's 2 over the file's 0, while the tolerance stays
// 0.2. AdjustmentsLast shows -1 although the file sets 0.2. SecondDebugVariableWins prints a
// summary with KODBG 0 because KOR_STEP_DEBUG_LEVEL is 2.
INSTANTIATE_TEST_SUITE_P(
    Step2gav, SettingsSummary,
    ::testing::Values(
        SummaryCase{"Defaults",
                    {"-d1"},
                    {},
                    {"", "Input File\t: a.stp", "Output File\t: out.gav", "Log File\t: ", "XML Log File\t: ",
                     "Product Id\t: 198001", "Heal level\t: 1", "Maximum tol.\t: 0.01"}},
        SummaryCase{"Switches",
                    {"-d1", "-h", "-T0.5", "-P198002", "-xrun.xml"},
                    {},
                    {"Heal level\t: 2", "Maximum tol.\t: 0.5", "Product Id\t: 198002", "XML Log File\t: run.xml"}},
        SummaryCase{"FileOverSwitches",
                    {"-d1", "-h", "-T0.5", "-coptions.ini"},
                    {},
                    {"Heal level\t: 0", "Maximum tol.\t: 0.2"}},
        SummaryCase{"EnvironmentOverFile",
                    {"-coptions.ini"},
                    {{"KOR_STEP2_HEAL_LEVEL", "2"}, {"KODBG", "1"}},
                    {"Heal level\t: 2", "Maximum tol.\t: 0.2"}},
        SummaryCase{"AdjustmentsLast", {"-d1", "-1-0.7", "-coptions.ini"}, {}, {"Maximum tol.\t: -1"}},
        SummaryCase{
            "SecondDebugVariableWins", {}, {{"KODBG", "0"}, {"KOR_STEP_DEBUG_LEVEL", "2"}}, {"Product Id\t: 198001"}}),
    [](const ::testing::TestParamInfo<SummaryCase>& info) { return std::string(info.param.name); });

// This mirrors SecondDebugVariableWins: KODBG is 3 but KOR_STEP_DEBUG_LEVEL is 0, so no summary
// line may appear.
TEST(SettingsSummary, NotShownAtDebugLevelZero) {
  ScratchFolder folder;
  folder.Write("a.stp", "");
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-ia.stp", "-oout.gav"}, folder.path(),
                              CleanEnvironment({{"KOR_STEP_DEBUG_LEVEL", "0"}, {"KODBG", "3"}}));
  EXPECT_EQ(run.console.find("Input File"), std::string::npos) << run.console;
}

// The XML log of a run on an XML input must never take the input's name.
TEST(XmlLogName, AnXmlInputOfAnyCaseKeepsItsName) {
  ScratchFolder folder;
  // An upper-case name with content the test compares afterwards; -xA.XML then names the XML log
  // after the input itself.
  folder.Write("A.XML", "<iso_10303_28/>");
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-iA.XML", "-oout.gav", "-xA.XML"}, folder.path(), CleanEnvironment({}));
  EXPECT_EQ(folder.Read("A.XML"), "<iso_10303_28/>") << run.console;
  // The log lands under the name with _log appended, though the input's suffix is in upper case.
  EXPECT_TRUE(std::filesystem::exists(folder / "A.XML_log")) << run.console;
}

struct Part28Case {
  const char* name;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
  // The one of run.xml and run.xml_log the run must leave.
  const char* log_written;
};

void PrintTo(const Part28Case& c, std::ostream* out) { *out << c.name; }

class Part28XmlLog : public ::testing::TestWithParam<Part28Case> {};

TEST_P(Part28XmlLog, GetsItsSuffixFromTheFinalSetting) {
  const Part28Case& c = GetParam();
  ScratchFolder folder;
  folder.Write("a.gav", "");
  // Turns ExportP28Xml off in section [GAV2STEP], against -X1 on the command line.
  folder.Write("off.ini", "[GAV2STEP]\nExportP28Xml = 0\n");
  std::vector<std::string> arguments = {"-ia.gav", "-xrun.xml"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  ProgramRun run = RunProgram(GAV2STEP_PATH, arguments, folder.path(), CleanEnvironment(c.environment));
  EXPECT_TRUE(std::filesystem::exists(folder / c.log_written)) << run.console;
  // Whichever name is not log_written must be absent, so a case cannot pass by writing both.
  for (const char* other : {"run.xml", "run.xml_log"}) {
    if (std::string(other) != c.log_written) {
      EXPECT_FALSE(std::filesystem::exists(folder / other)) << other;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Gav2step, Part28XmlLog,
                         ::testing::Values(Part28Case{"Part21", {"-orun"}, {}, "run.xml"},
                                           Part28Case{"Part28", {"-orun", "-X1"}, {}, "run.xml_log"},
                                           Part28Case{"Part28OfAnotherName", {"-opart.stp", "-X1"}, {}, "run.xml"},
                                           Part28Case{"Part28ToP28File", {"-orun.p28", "-X1"}, {}, "run.xml"},
                                           Part28Case{"FileOverSwitch", {"-orun", "-X1", "-coff.ini"}, {}, "run.xml"},
                                           Part28Case{"EnvironmentOverFile",
                                                      {"-orun", "-X1", "-coff.ini"},
                                                      {{"KOR_2STEP_EXPORT_P28_XML", "1"}},
                                                      "run.xml_log"}),
                         [](const ::testing::TestParamInfo<Part28Case>& info) { return std::string(info.param.name); });

}  // namespace
