/*
 * Runs the built programs as child processes in scratch folders and checks what the shell and the
 * user see: exit statuses, console lines, the text and XML logs, and the files left behind. Most
 * cases are tables of structs fed to parameterized suites, and each run gets a fresh
 * ScratchFolder. Many inputs are too small to translate, so a run that passes every check ends in
 * the reader with 30. Codes above 255 are compared through ShellStatus. The Shift_JIS fixture is
 * skipped where that locale is missing.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FailureCases.h"
#include "ProgramRunner.h"

namespace {

using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::ScratchFolder;

// A POSIX exit status keeps 8 bits: 320 reaches the shell as 64, 999 as 231.
int ShellStatus(int exit_code) { return exit_code & 0xFF; }

// Builds count copies of c; used for names one byte past the 260-byte limit and for a 600-byte
// argument.
std::string Repeat(char c, std::size_t count) { return std::string(count, c); }

// One run and how it must end. exit_code is the program's own code, so 320 and 999 are written in
// full and reduced by ShellStatus when compared.
struct ExitCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  int exit_code;
  std::string line;  // a console line the run must print
};

// Lets googletest name a case by its name field when it prints a failure.
void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

class ProgramExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ProgramExit, EndsWithItsCodeAndMessage) {
  const ExitCase& c = GetParam();
  ScratchFolder folder;
  // Two inputs that exist but hold too little to translate, so a run that passes every check ends
  // with 30.
  folder.Write("a.stp", "ISO-10303-21;\n");
  folder.Write("a.gav", "GAV");
  ProgramRun run = RunProgram(c.program, c.arguments, folder.path());
  // S_SchemaTooLong, for example, expects 320, which is compared as 320 & 0xFF = 64.
  EXPECT_EQ(run.exit_status, ShellStatus(c.exit_code)) << run.console;
  EXPECT_TRUE(run.HasLine(c.line)) << "missing \"" << c.line << "\" in:\n" << run.console;
  // No case may reach the fatal-error path, whatever code it ends with.
  EXPECT_EQ(run.console.find("Fatal error"), std::string::npos) << run.console;
}

// Every switch adds the same 2 bytes, so each sees 263, while the messages report the 261 bytes of
// the name alone.
const std::string kLongPath = Repeat('p', 261);  // with "-i" 263 bytes: one too many

// Codes in the hundreds stop the run over a missing, too long or absent name; 99 is an output that
// cannot be opened, 30 a failed translation, and 0 the usage text.
INSTANTIATE_TEST_SUITE_P(
    BothPrograms, ProgramExit,
    ::testing::Values(
        ExitCase{"S_NoArguments", STEP2GAV_PATH, {}, 110, "ERROR  : Input file name is not specified"},
        ExitCase{"S_NoOutput", STEP2GAV_PATH, {"-ia.stp"}, 210, "ERROR  : Output file name is not specified"},
        ExitCase{"S_InputTooLong",
                 STEP2GAV_PATH,
                 {"-i" + kLongPath, "-oout.gav"},
                 120,
                 "ERROR  : Input file name is too long: 261 bytes, at most 260 are taken"},
        ExitCase{"S_InputMissing",
                 STEP2GAV_PATH,
                 {"-inone.stp", "-oout.gav"},
                 130,
                 "ERROR  : Input file is not found: none.stp"},
        ExitCase{"S_OutputTooLong",
                 STEP2GAV_PATH,
                 {"-ia.stp", "-o" + kLongPath},
                 220,
                 "ERROR  : Output file name is too long: 261 bytes, at most 260 are taken"},
        ExitCase{"S_SchemaTooLong",
                 STEP2GAV_PATH,
                 {"-ia.stp", "-oout.gav", "-s" + kLongPath},
                 320,
                 "ERROR  : Schema file path name is too long"},
        ExitCase{"S_OutputFolderMissing",
                 STEP2GAV_PATH,
                 {"-ia.stp", "-onowhere/out.gav"},
                 99,
                 "ERROR  : Cannot open output file: nowhere/out.gav: No such file or directory"},
        ExitCase{"S_ReaderFails", STEP2GAV_PATH, {"-ia.stp", "-oout.gav"}, 30, "ERROR  : Error in reading input file"},
        ExitCase{"G_NoArguments", GAV2STEP_PATH, {}, 110, "ERROR  : Input file name is not specified"},
        // The usage: asked for, and after a run without an input.
        ExitCase{"S_Help", STEP2GAV_PATH, {"--help"}, 0, "Usage: STEP2gav -i<input.stp> -o<output.gav> [switches]"},
        ExitCase{
            "G_Help", GAV2STEP_PATH, {"-ia.gav", "-?"}, 0, "Usage: gav2STEP -i<input.gav> -o<output.stp> [switches]"},
        ExitCase{
            "S_UsageAfterNoInput", STEP2GAV_PATH, {}, 110, "Usage: STEP2gav -i<input.stp> -o<output.gav> [switches]"},
        // A value given apart from its switch.
        ExitCase{"S_InputApart",
                 STEP2GAV_PATH,
                 {"-i", "a.stp", "-oout.gav"},
                 110,
                 "ERROR  : Input file name is not specified: write it right after -i, with no blank (-i<file>)"},
        ExitCase{"G_OutputApart",
                 GAV2STEP_PATH,
                 {"-ia.gav", "-o", "out.stp"},
                 210,
                 "ERROR  : Output file name is not specified: write it right after -o, with no blank (-o<file>)"},
        ExitCase{"S_ConfigApart",
                 STEP2GAV_PATH,
                 {"-ia.stp", "-oout.gav", "-c", "my.ini"},
                 30,
                 "WARNING: -c has no name: write it right after -c, with no blank (-c<file>). The argument is "
                 "ignored."},
        ExitCase{"G_NoOutput", GAV2STEP_PATH, {"-ia.gav"}, 210, "ERROR  : Output file name is not specified"},
        ExitCase{"G_InputTooLong",
                 GAV2STEP_PATH,
                 {"-i" + kLongPath, "-oout.stp"},
                 120,
                 "ERROR  : Input file name is too long: 261 bytes, at most 260 are taken"},
        ExitCase{
            "G_InputMissing", GAV2STEP_PATH, {"-inone", "-oout.stp"}, 130, "ERROR  : Input file is not found: none"},
        ExitCase{"G_OutputTooLong",
                 GAV2STEP_PATH,
                 {"-ia.gav", "-o" + kLongPath},
                 220,
                 "ERROR  : Output file name is too long: 261 bytes, at most 260 are taken"},
        ExitCase{"G_SchemaTooLong",
                 GAV2STEP_PATH,
                 {"-ia.gav", "-oout.stp", "-s" + kLongPath},
                 320,
                 "ERROR  : Schema file path name is too long"},
        ExitCase{"G_OutputFolderMissing",
                 GAV2STEP_PATH,
                 {"-ia.gav", "-onowhere/out.stp"},
                 99,
                 "ERROR  : Cannot open output file: nowhere/out.stp: No such file or directory"},
        ExitCase{
            "G_GavExtensionTried", GAV2STEP_PATH, {"-ia", "-oout.stp"}, 30, "ERROR  : Error in reading input file"},
        // A warning after a stop code must not let the translation run.
        ExitCase{"S_SchemaTooLongThenWarning",
                 STEP2GAV_PATH,
                 {"-ia.stp", "-oout.gav", "-s" + kLongPath, "-Z1"},
                 320,
                 "WARNING: Ignored an invalid command-line argument -Z1"},
        ExitCase{"G_SchemaTooLongThenWarning",
                 GAV2STEP_PATH,
                 {"-ia.gav", "-oout.stp", "-s" + kLongPath, "-cnone.ini"},
                 320,
                 "WARNING: Config file is not found: none.ini: No such file or directory. The argument is ignored."},
        // Warnings do not end the run: the translation decides the code.
        ExitCase{"S_IgnoredArgument",
                 STEP2GAV_PATH,
                 {"-Z1", "-ia.stp", "-oout.gav"},
                 30,
                 "WARNING: Ignored an invalid command-line argument -Z1"},
        ExitCase{"S_BareMinus",
                 STEP2GAV_PATH,
                 {"-ia.stp", "-", "-oout.gav"},
                 30,
                 "WARNING: Ignored an invalid command-line argument -"},
        ExitCase{"S_NoMinus",
                 STEP2GAV_PATH,
                 {"-ia.stp", "stray", "-oout.gav"},
                 30,
                 "WARNING: Ignored an invalid command-line argument stray"},
        ExitCase{"G_MissingConfig",
                 GAV2STEP_PATH,
                 {"-ia.gav", "-oout.stp", "-cnone.ini"},
                 30,
                 "WARNING: Config file is not found: none.ini: No such file or directory. The argument is ignored."},
        ExitCase{"S_XmlLogNameTooLong",
                 STEP2GAV_PATH,
                 {"-ia.stp", "-oout.gav", "-x" + kLongPath},
                 30,
                 "WARNING: XML log file name is too long."},
        ExitCase{"S_TextLogNameTooLong",
                 STEP2GAV_PATH,
                 {"-ia.stp", "-oout.gav", "-l" + kLongPath},
                 30,
                 "WARNING: Log file name is too long."},
        // An argument longer than any fixed buffer comes out whole.
        ExitCase{"S_LongIgnoredArgument",
                 STEP2GAV_PATH,
                 {"-ia.stp", "-oout.gav", "-Z" + Repeat('z', 600)},
                 30,
                 "WARNING: Ignored an invalid command-line argument -Z" + Repeat('z', 600)}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// What the facade hands on for these cases: Failures.TheFailingStepHandsOnItsKindAndWhatItNames.
TEST(ProgramExit, AFailureEndsWithItsStepsCode) {
  // Each case lists files to create (a folder where file.folder is set), the input, the output,
  // extra switches, and which program its gav_to_step flag picks.
  for (const failure_cases::FailureCase& c : failure_cases::Cases()) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    for (const failure_cases::File& file : c.files) {
      if (file.folder)
        std::filesystem::create_directory(folder / file.name);
      else
        folder.Write(file.name, file.text);
    }
    // Input and output come first, then the case's switches in their given order.
    std::vector<std::string> arguments = {"-i" + c.input, "-o" + c.output};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    ProgramRun run = RunProgram(c.gav_to_step ? GAV2STEP_PATH : STEP2GAV_PATH, arguments, folder.path());
    // Compared raw, without ShellStatus, so every listed code must already be the 8-bit value the
    // shell sees.
    EXPECT_EQ(run.exit_status, c.exit_code) << run.console;
    EXPECT_TRUE(run.HasLine(c.line)) << "missing \"" << c.line << "\" in:\n" << run.console;
  }
}

// A later -i may name another input: the one used is checked once every
// argument is read, and the run stops there, before the configuration file.
TEST(ProgramScan, ChecksTheInputUsedOnceEveryArgumentIsRead) {
  ScratchFolder folder;
  // A config file that would raise its own message if it were read; the expected lines show it
  // never is.
  folder.Write("bad.ini", "[STEP2GAV]\nfoo\n");
  // No output switch either, yet the only error is the missing input: 130 comes from the input
  // check, which runs after the -Z1 warning.
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-inone.stp", "-Z1", "-cbad.ini"}, folder.path());
  EXPECT_EQ(run.exit_status, 130);
  // Lines() must equal exactly these two lines, in this order, so no output or configuration
  // message is printed.
  EXPECT_EQ(run.Lines(), (std::vector<std::string>{"WARNING: Ignored an invalid command-line argument -Z1",
                                                   "ERROR  : Input file is not found: none.stp"}));
}

TEST(ProgramScan, ProgressChannelSwitchWithoutTheDigitOneIsIgnoredSilently) {
  ScratchFolder folder;
  folder.Write("a.stp", "");
  // -@ followed by 2 instead of 1 is dropped without the usual "Ignored" warning, and the empty
  // input then ends the run with 30.
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-ia.stp", "-oout.gav", "-@2name"}, folder.path());
  EXPECT_EQ(run.exit_status, 30);
  EXPECT_EQ(run.console.find("Ignored"), std::string::npos) << run.console;
}

// The text log holds the messages of the run that names it; each run replaces it.
TEST(ProgramLogs, MessagesGoToTheTextLogWhenOneIsNamed) {
  ScratchFolder folder;
  folder.Write("a.stp", "");
  // Earlier content, which the run must replace rather than append to.
  folder.Write("run.log", "an earlier run\n");
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-ia.stp", "-oout.gav", "-lrun.log"}, folder.path());
  EXPECT_EQ(run.exit_status, 30);
  // With a text log named, errors go to the log and not to the console.
  EXPECT_EQ(run.console.find("ERROR  :"), std::string::npos) << run.console;
  EXPECT_NE(folder.Read("run.log").find("ERROR  : Error in reading input file\n"), std::string::npos);
  EXPECT_EQ(folder.Read("run.log").find("an earlier run"), std::string::npos);
}

TEST(ProgramLogs, ATextLogThatCannotBeOpenedLeavesMessagesOnTheConsole) {
  ScratchFolder folder;
  folder.Write("a.gav", "");
  // The folder missing does not exist, so the log cannot be opened; the run warns and keeps
  // printing its messages to the console.
  ProgramRun run = RunProgram(GAV2STEP_PATH, {"-ia.gav", "-oout.stp", "-lmissing/run.log"}, folder.path());
  EXPECT_EQ(run.exit_status, 30);
  EXPECT_TRUE(run.HasLine("WARNING: Error opening Log file missing/run.log: No such file or directory")) << run.console;
  EXPECT_TRUE(run.HasLine("ERROR  : Error in reading input file")) << run.console;
}

// The file check must not cost the user an earlier output or leave files behind.
TEST(ProgramFileCheck, AFailedRunKeepsTheEarlierOutputAndLeavesNoTestFile) {
  ScratchFolder folder;
  folder.Write("a.stp", "");
  folder.Write("out.gav", "earlier result");
  // a.stp is empty, so the reader fails with 30; the earlier out.gav must still hold its text.
  EXPECT_EQ(RunProgram(STEP2GAV_PATH, {"-ia.stp", "-oout.gav"}, folder.path()).exit_status, 30);
  EXPECT_EQ(folder.Read("out.gav"), "earlier result");

  // With -oout, neither a file named out nor the test file out.tesk may be left after the failed
  // run.
  EXPECT_EQ(RunProgram(STEP2GAV_PATH, {"-ia.stp", "-oout"}, folder.path()).exit_status, 30);
  EXPECT_FALSE(std::filesystem::exists(folder / "out.tesk"));
  EXPECT_FALSE(std::filesystem::exists(folder / "out"));
}

TEST(ProgramFileCheck, OutputPathsWithForwardSlashesReachTheirFolder) {
  ScratchFolder folder;
  folder.Write("a.gav", "");
  std::filesystem::create_directory(folder / "sub");
  // The output is checked in sub/ (it exists): the run gets past the file check.
  ProgramRun run = RunProgram(GAV2STEP_PATH, {"-ia.gav", "-osub/out.stp"}, folder.path());
  // 30 is the reader's code for the empty a.gav; 99 would mean the output in sub/ could not be
  // opened.
  EXPECT_EQ(run.exit_status, 30) << run.console;
}

TEST(ProgramException, CatchAllPrintsItsLineAndEndsWith999) {
  ScratchFolder folder;
  // The probe gets probe.log as its only argument; the checks below show that it writes its text
  // log there before throwing.
  ProgramRun run = RunProgram(EXCEPTION_PROBE_PATH, {"probe.log"}, folder.path());
  // 999 & 0xFF = 231, which is what the shell sees.
  EXPECT_EQ(run.exit_status, ShellStatus(999));
  // The whole console is this single line: the catch-all prints nothing else.
  EXPECT_EQ(run.console, "an exception occurred.\n");
  // The facade was destroyed on the way out: its text log is complete and closed.
  EXPECT_EQ(folder.Read("probe.log"), "STATUS : before the exception\n");
}

}  // namespace

// Arguments arrive in the local code page; under Shift_JIS a path of 260 bytes
// grows to 390 bytes of UTF-8, more than an option text field holds.
class ShiftJisArguments : public ::testing::Test {
 protected:
  // Only checks that the locale is installed; switching back to C leaves the test process in its
  // usual locale, and the programs get Shift_JIS through environment_.
  void SetUp() override {
    if (std::setlocale(LC_CTYPE, "ja_JP.SJIS") == nullptr) GTEST_SKIP() << "ja_JP.SJIS not installed";
    std::setlocale(LC_CTYPE, "C");
  }
  // Handed to the runs as their environment, so the programs read their arguments as Shift_JIS.
  const std::map<std::string, std::string> environment_{{"LC_ALL", "ja_JP.SJIS"}};
  const std::string nichi_ = "\x93\xFA";  // 日 in Shift_JIS
};

// Every file of the run, read or written, by the kernel, the toolkit or the
// frame, has the name the user typed, in the locale's own bytes.
TEST_F(ShiftJisArguments, AJapaneseInputPathIsFound) {
  // For each locale, one name for files and one for a folder, both written in that locale's own
  // bytes.
  struct Locale {
    const char* name;
    std::string test;   // テスト
    std::string table;  // 表, whose second Shift_JIS byte is "\"
  };
  const Locale locales[] = {
      {"ja_JP.SJIS", "\x83\x65\x83\x58\x83\x67", "\x95\x5C"},
      {"ja_JP.UTF-8", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "\xE8\xA1\xA8"},
  };
  // Same layout and switches under both locales. In Shift_JIS the folder name's last byte is a
  // backslash, yet the files must land inside that folder, so only the explicit backslash after it
  // acts as a separator.
  for (const Locale& locale : locales) {
    SCOPED_TRACE(locale.name);
    ScratchFolder folder;
    std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/block.stp", folder / (locale.test + ".stp"));
    std::filesystem::create_directory(folder / locale.table);
    // -o reaches the folder through "/" and -x through "\"; both files must end up in the same
    // folder.
    const std::vector<std::string> arguments = {
        "-i" + locale.test + ".stp", "-o" + locale.table + "/" + locale.test + ".gav",
        "-x" + locale.table + "\\" + locale.test + ".xml", "-l" + locale.test + ".log"};
    // Here LC_ALL is the loop's locale, not environment_.
    ProgramRun run = RunProgram(STEP2GAV_PATH, arguments, folder.path(), {{"LC_ALL", locale.name}});
    EXPECT_EQ(run.exit_status, 0) << run.console;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / locale.table / (locale.test + ".gav")));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / locale.table / (locale.test + ".xml")));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / (locale.test + ".log")));
    // Nothing else: no name in the other encoding, no temporary file left.
    std::size_t entries = 0;
    // Walks the whole tree, so a stray file inside the folder also counts.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
      (void)entry;
      ++entries;
    }
    EXPECT_EQ(entries, 6u) << run.console;  // input, folder, GAV, XML log, text log, status log
  }
}

TEST_F(ShiftJisArguments, ASchemaPathTooLongInUtf8IsRefusedNotCut) {
  ScratchFolder folder;
  folder.Write("a.stp", "");
  std::string schema;
  // 130 copies of a two-byte character make 260 bytes, just at the limit in the local code page;
  // the run must still refuse it with 320 and not shorten it.
  for (int i = 0; i < 130; ++i) schema += nichi_;
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-ia.stp", "-oout.gav", "-s" + schema}, folder.path(), environment_);
  EXPECT_EQ(run.exit_status, ShellStatus(320)) << run.console;
  EXPECT_TRUE(run.HasLine("ERROR  : Schema file path name is too long")) << run.console;
}

TEST(ProgramEnvironment, AFailedKernelSetUpEndsStep2gavAtOnce) {
  ScratchFolder folder;
  folder.Write("a.stp", "");
  // The kernel cannot set itself up without the program's path in argv[0].
  ProgramRun run =
      testing_support::RunProgramAs(STEP2GAV_PATH, "", {"-ia.stp", "-oout.gav", "-xrun.xml", "-Z1"}, folder.path());
  // 101 stops STEP2gav before any log is opened: neither its status log nor the XML log named by
  // -x may exist.
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_TRUE(run.HasLine("ERROR  : Failed to initialize the GAV kernel's environment")) << run.console;
  EXPECT_FALSE(std::filesystem::exists(folder / "STEP2GAV.log"));
  EXPECT_FALSE(std::filesystem::exists(folder / "run.xml"));
}

TEST(ProgramEnvironment, AFailedKernelSetUpEndsGav2stepAfterTheLogs) {
  ScratchFolder folder;
  folder.Write("a.gav", "");
  ProgramRun run =
      testing_support::RunProgramAs(GAV2STEP_PATH, "", {"-ia.gav", "-oout.stp", "-xrun.xml", "-Z1"}, folder.path());
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_TRUE(run.HasLine("ERROR  : Failed to initialize the GAV kernel's environment")) << run.console;
  // GAV2STEP sets up its logs first, so its status log exists and the XML log already holds error
  // 101.
  EXPECT_TRUE(std::filesystem::exists(folder / "GAV2STEP.log"));
  EXPECT_NE(folder.Read("run.xml").find("<Message severity=\"error\" number=\"101\">"), std::string::npos)
      << folder.Read("run.xml");
}

TEST(ProgramLogs, NoStatusLogWhenTheScanStopsEarly) {
  ScratchFolder folder;
  // With no arguments, the run ends with 110 before any log is opened.
  EXPECT_EQ(RunProgram(STEP2GAV_PATH, {}, folder.path()).exit_status, 110);
  // a.gav was never written, so gav2STEP stops with 130 at the input check.
  EXPECT_EQ(RunProgram(GAV2STEP_PATH, {"-ia.gav", "-oout.stp"}, folder.path()).exit_status, 130);
  // Neither run leaves a status log or any other entry in the folder.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// One run that gets -xrun.xml appended, with texts that run.xml must contain, each matched
// anywhere as a substring.
struct XmlLogCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  int exit_code;
  std::vector<std::string> entries;  // texts the XML log must hold
};

void PrintTo(const XmlLogCase& c, std::ostream* out) { *out << c.name; }

class ProgramXmlLog : public ::testing::TestWithParam<XmlLogCase> {};

TEST_P(ProgramXmlLog, HoldsTheScanMessagesAndTheErrors) {
  const XmlLogCase& c = GetParam();
  ScratchFolder folder;
  folder.Write("a.stp", "");
  folder.Write("a.gav", "");
  // A copy of the case's arguments, so -xrun.xml goes last, after every switch of the case.
  std::vector<std::string> arguments = c.arguments;
  arguments.push_back("-xrun.xml");
  ProgramRun run = RunProgram(c.program, arguments, folder.path());
  EXPECT_EQ(run.exit_status, ShellStatus(c.exit_code)) << run.console;
  const std::string xml = folder.Read("run.xml");
  // Each entry is searched for on its own, so their order in the file is not checked.
  for (const std::string& entry : c.entries) EXPECT_NE(xml.find(entry), std::string::npos) << entry << " in\n" << xml;
}

// The fragments pair categories with codes: category 2 for the schema stop (320), category 5 for
// the output that cannot be opened (99), and warning numbers 10 and 60 for an ignored argument and
// a missing config file.
INSTANTIATE_TEST_SUITE_P(
    BothPrograms, ProgramXmlLog,
    ::testing::Values(
        XmlLogCase{"SchemaTooLong",
                   STEP2GAV_PATH,
                   {"-ia.stp", "-oout.gav", "-s" + Repeat('s', 261)},
                   320,
                   {"<Error category=\"2\" subCode=\"0\">", "<Message severity=\"error\" number=\"320\">",
                    "<Text>Schema file path name is too long</Text>", "<NativeFile>a.stp</NativeFile>"}},
        XmlLogCase{
            "IgnoredArgument",
            GAV2STEP_PATH,
            {"-ia.gav", "-oout.stp", "-Z"},
            30,
            {"<Message severity=\"warning\" number=\"10\">", "<Text>Ignored an invalid command-line argument -Z</Text>",
             "<NativeFile>out.stp</NativeFile>", "<Text>Error in reading input file</Text>"}},
        XmlLogCase{
            "MissingConfigFile",
            STEP2GAV_PATH,
            {"-ia.stp", "-oout.gav", "-cnone.ini"},
            30,
            {"<Message severity=\"warning\" number=\"60\">",
             "<Text>Config file is not found: none.ini: No such file or directory. The argument is ignored.</Text>"}},
        XmlLogCase{"OutputNotWritable",
                   STEP2GAV_PATH,
                   {"-ia.stp", "-onowhere/out.gav"},
                   99,
                   {"<Error category=\"5\" subCode=\"0\">",
                    "<Text>Cannot open output file: nowhere/out.gav: No such file or directory</Text>"}}),
    [](const ::testing::TestParamInfo<XmlLogCase>& info) { return std::string(info.param.name); });

TEST(ProgramProgress, TheProgressChannelReachesTheKernel) {
  ScratchFolder folder;
  folder.Write("a.stp", "");
  // -@1 followed by a job name turns on the progress channel; TMPDIR points at the scratch folder,
  // where a progress file ending in that job name must appear.
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-ia.stp", "-oout.gav", "-@1job42"}, folder.path(),
                              {{"TMPDIR", folder.path().string()}});
  EXPECT_EQ(run.exit_status, 30) << run.console;
  EXPECT_TRUE(std::filesystem::exists(folder / "dravon-progress-job42"));
}

// Paths given with "/" are shown with "/": on the console, in the text log and
// in the XML log of both programs.
TEST(ProgramLogs, PathsAreShownWithTheSeparatorsTheUserGave) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder / "sub");
  std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/block.stp", folder / "sub" / "block.stp");
  // Each row is the program followed by its arguments. Row order matters: the gav2STEP rows read
  // the sub/block.gav written by the STEP2gav rows before them, and the last row's input is
  // missing.
  const std::vector<std::vector<std::string>> runs = {
      {STEP2GAV_PATH, "-isub/block.stp", "-osub/block.gav", "-xsub/s.xml", "-d1"},
      {STEP2GAV_PATH, "-isub/block.stp", "-osub/block.gav", "-xsub/s.xml", "-lsub/s.log", "-d1"},
      {GAV2STEP_PATH, "-isub/block.gav", "-osub/out.stp", "-xsub/g.xml", "-d1"},
      {GAV2STEP_PATH, "-isub/block.gav", "-osub/out.stp", "-xsub/g.xml", "-lsub/g.log", "-d1"},
      {STEP2GAV_PATH, "-isub/none.stp", "-osub/x.gav", "-xsub/n.xml"},
  };
  for (const std::vector<std::string>& command : runs) {
    SCOPED_TRACE(command[1] + " " + command[2]);
    const ProgramRun run =
        RunProgram(command[0], std::vector<std::string>(command.begin() + 1, command.end()), folder.path());
    // The console plus every log that this row or an earlier one left in sub, so a single check
    // covers all of them.
    std::string shown = run.console;
    for (const char* log : {"s.xml", "s.log", "g.xml", "g.log", "n.xml"})
      if (std::filesystem::exists(folder / "sub" / log)) shown += folder.Read(std::string("sub/") + log);
    // Some path must appear as typed, with sub/, and none may be rewritten with a backslash.
    EXPECT_NE(shown.find("sub/"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("sub\\"), std::string::npos) << shown;
  }
}

TEST(ProgramLogs, LogsInAFolderLandInThatFolder) {
  ScratchFolder folder;
  folder.Write("a.stp", "");
  std::filesystem::create_directory(folder / "logs");
  ProgramRun run =
      RunProgram(STEP2GAV_PATH, {"-ia.stp", "-oout.gav", "-xlogs/run.xml", "-llogs/run.log"}, folder.path());
  EXPECT_EQ(run.exit_status, 30) << run.console;
  EXPECT_TRUE(std::filesystem::exists(folder / "logs" / "run.xml"));
  EXPECT_TRUE(std::filesystem::exists(folder / "logs" / "run.log"));
  // A log written to a name containing a backslash, instead of into the folder, would show up
  // here.
  EXPECT_FALSE(std::filesystem::exists(folder / "logs\\run.xml"));
}

// Each message once, on one stream: warnings and errors on standard error,
// status and progress on standard output; the toolkit's own messages too, and
// all of them in the XML log.
struct StreamCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  std::string error_line;  // a line standard error must hold
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class ProgramStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ProgramStreams, WarningsAndErrorsGoToStandardErrorOnce) {
  const StreamCase& c = GetParam();
  ScratchFolder folder;
  std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/block.stp", folder / "block.stp");
  // Makes block.gav, which G_OutputNotWritable reads; the assert stops the case if this
  // translation fails.
  ASSERT_EQ(RunProgram(STEP2GAV_PATH, {"-iblock.stp", "-oblock.gav"}, folder.path()).exit_status, 0);
  // A point with a parameter too many: the toolkit's own warning.
  std::string odd = folder.Read("block.stp");
  // Inserted before the last ENDSEC;, the one that closes the DATA section.
  odd.insert(odd.rfind("ENDSEC;"), "#999=CARTESIAN_POINT('',(0.,0.,0.),1.);\n");
  folder.Write("odd.stp", odd);
  // Each argument is single-quoted; exec makes the program the shell's own process, and 2> sends
  // standard error to err.txt while standard output stays in run.console.
  std::string command = std::string("exec '") + c.program + "'";
  for (const std::string& argument : c.arguments) command += " '" + argument + "'";
  const ProgramRun run = RunProgram("/bin/sh", {"-c", command + " -xrun.xml 2>err.txt"}, folder.path());
  // A ProgramRun used only as a holder, so that Lines() and the XML check work on the captured
  // standard error.
  ProgramRun errors;
  errors.console = folder.Read("err.txt");
  EXPECT_NE(errors.console.find(c.error_line), std::string::npos) << errors.console;
  testing_support::ExpectXmlLogHoldsShownMessages(errors, folder.Read("run.xml"));
  std::set<std::string> seen;
  for (const std::string& line : errors.Lines()) {
    // rfind(prefix, 0) == 0 is a prefix test: every line on standard error must start with a
    // warning or an error tag.
    EXPECT_TRUE(line.rfind("WARNING: ", 0) == 0 || line.rfind("ERROR  : ", 0) == 0) << line;
    // insert returns false for a line already seen, which flags a message printed twice.
    EXPECT_TRUE(seen.insert(line).second) << "twice: " << line;
  }
  // Standard output may contain neither tag anywhere in a line.
  for (const std::string& line : run.Lines()) {
    EXPECT_EQ(line.find("WARNING"), std::string::npos) << line;
    EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
  }
}

// S_ToolkitWarning matches only the end of the toolkit's line, newline included;
// G_OutputNotWritable reads the block.gav made at the start of the test.
INSTANTIATE_TEST_SUITE_P(
    BothPrograms, ProgramStreams,
    ::testing::Values(
        StreamCase{"S_ScanWarnings",
                   STEP2GAV_PATH,
                   {"-iblock.stp", "-oout.gav", "-cnone.ini", "-Z1"},
                   "WARNING: Config file is not found: none.ini: No such file or directory. The argument is ignored."},
        StreamCase{"S_ToolkitWarning",
                   STEP2GAV_PATH,
                   {"-iodd.stp", "-oout.gav"},
                   ": #999: CARTESIAN_POINT has 3 parameters, the schema 2\n"},
        StreamCase{"S_OutputNotWritable",
                   STEP2GAV_PATH,
                   {"-iblock.stp", "-onowhere/out.gav"},
                   "ERROR  : Cannot open output file: nowhere/out.gav: No such file or directory"},
        StreamCase{"G_OutputNotWritable",
                   GAV2STEP_PATH,
                   {"-iblock.gav", "-onowhere/out.stp", "-Z"},
                   "ERROR  : Cannot open output file: nowhere/out.stp: No such file or directory"}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

namespace {

// The documented test variables turn the first success of a named step into a
// failure in the shipped programs: the failure's lines and log entries appear.
TEST(ProgramEnvironment, ATestVariableFailsTheFirstStepOfItsCategory) {
  ScratchFolder folder;
  std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/block.stp", folder / "block.stp");
  const ProgramRun run = RunProgram(STEP2GAV_PATH, {"-iblock.stp", "-oblock.gav", "-xrun.xml"}, folder.path(),
                                    {{"KOR_TEST_XML_ERROR2", "Face"}});
  EXPECT_EQ(run.exit_status, 0) << run.console;
  // find and rfind return the same place only if the line appears at most once; the next check
  // makes it exactly once.
  EXPECT_EQ(run.console.find("ERROR  : Failed to convert STEP entity. Entity Type : advanced_face"),
            run.console.rfind("ERROR  : Failed to convert STEP entity. Entity Type : advanced_face"))
      << "once only:\n"
      << run.console;
  EXPECT_NE(run.console.find("ERROR  : Failed to convert STEP entity. Entity Type : advanced_face"), std::string::npos)
      << run.console;
  // The XML log records the same failure with category 6 and the entity type.
  EXPECT_NE(folder.Read("run.xml").find("<FailedEntity category=\"6\" type=\"advanced_face\""), std::string::npos);
}

}  // namespace
