// What the programs do to the files around them: names that cannot be used,
// logs that would overwrite the data, one path rule for checks and opens,
// temporary files in the working folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "OtherUser.h"
#include "ProgramRunner.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::ScratchFolder;

// The example model, copied into scratch folders as the input of runs that must get past every
// file check and translate.
const std::string kBlock = std::string(EXAMPLES_DIR) + "/block.stp";

// Collects every entry below folder, at any depth, as a path relative to it, so comparing with an
// expected set catches any stray file, folder or temporary copy.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.insert(fs::relative(entry.path(), folder).string());
  return names;
}

// One refused command line: the case name, which becomes the test name, the program, its
// arguments, the exit status the shell sees, and one console line the run must print.
struct ArgumentCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  int exit_code;
  std::string line;
};

// Lets googletest print a failing case by its name instead of dumping its bytes.
void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.name; }

class UnusableNames : public ::testing::TestWithParam<ArgumentCase> {};

// A name the program cannot use never becomes another name: the run says so,
// and a stopped run writes nothing.
TEST_P(UnusableNames, AreRefusedWithTheirMessage) {
  const ArgumentCase& c = GetParam();
  ScratchFolder folder;
  // Both inputs exist, so a refusal can only come from the name under test and not from a missing
  // input.
  folder.Write("a.stp", "ISO-10303-21;\n");
  folder.Write("a.gav", "GAV");
  // The locale is fixed to C.UTF-8 so the names under test are converted the same way on every
  // machine.
  ProgramRun run = RunProgram(c.program, c.arguments, folder.path(), {{"LC_ALL", "C.UTF-8"}});
  EXPECT_EQ(run.exit_status, c.exit_code) << run.console;
  EXPECT_TRUE(run.HasLine(c.line)) << "missing \"" << c.line << "\" in:\n" << run.console;
  std::set<std::string> expected = {"a.stp", "a.gav"};
  // A status below 100 (30 for the warning cases, and 64, which is what the shell keeps of 320)
  // also expects the program's status log, picked by comparing the program path; 110 and 210
  // expect only the two inputs.
  if (c.exit_code < 100) expected.insert(c.program == std::string(STEP2GAV_PATH) ? "STEP2GAV.log" : "GAV2STEP.log");
  // Any other entry, such as a file under the unusable name or under a converted form of it, fails
  // this comparison.
  EXPECT_EQ(Names(folder.path()), expected) << run.console;
}

// A relative path with the raw byte 0xFF between two folders; the expected messages print that
// byte back as the four characters \xFF.
const std::string kNotUtf8 = "out/\xff/part";

// The last argument names each instance after its case, so a failure reads as
// BothPrograms/UnusableNames.AreRefusedWithTheirMessage/S_Output and so on.
INSTANTIATE_TEST_SUITE_P(
    BothPrograms, UnusableNames,
    ::testing::Values(
        ArgumentCase{"S_Output",
                     STEP2GAV_PATH,
                     {"-ia.stp", "-o" + kNotUtf8 + ".gav"},
                     210,
                     "ERROR  : Output file name cannot be converted from the local code page: -oout/\\xFF/part.gav"},
        ArgumentCase{"G_Output",
                     GAV2STEP_PATH,
                     {"-ia.gav", "-o" + kNotUtf8 + ".stp"},
                     210,
                     "ERROR  : Output file name cannot be converted from the local code page: -oout/\\xFF/part.stp"},
        ArgumentCase{"S_Input",
                     STEP2GAV_PATH,
                     {"-i\xff.stp", "-oout.gav"},
                     110,
                     "ERROR  : Input file name cannot be converted from the local code page: -i\\xFF.stp"},
        ArgumentCase{"G_Input",
                     GAV2STEP_PATH,
                     {"-i\xff.gav", "-oout.stp"},
                     110,
                     "ERROR  : Input file name cannot be converted from the local code page: -i\\xFF.gav"},
        ArgumentCase{"S_Schema",
                     STEP2GAV_PATH,
                     {"-ia.stp", "-oout.gav", "-s" + kNotUtf8},
                     320 & 0xFF,
                     "ERROR  : Schema file path name cannot be converted from the local code page: -sout/\\xFF/part"},
        // Logs and the configuration file are warnings: the run goes on without them.
        ArgumentCase{"S_XmlLog",
                     STEP2GAV_PATH,
                     {"-ia.stp", "-oout.gav", "-x" + kNotUtf8 + ".xml"},
                     30,
                     "WARNING: XML log file name cannot be converted from the local code page: -xout/\\xFF/part.xml"},
        ArgumentCase{"G_TextLog",
                     GAV2STEP_PATH,
                     {"-ia.gav", "-oout.stp", "-l" + kNotUtf8 + ".log"},
                     30,
                     "WARNING: Log file name cannot be converted from the local code page: -lout/\\xFF/part.log"},
        ArgumentCase{"S_Config",
                     STEP2GAV_PATH,
                     {"-ia.stp", "-oout.gav", "-c" + kNotUtf8 + ".ini"},
                     30,
                     "WARNING: Config file name cannot be converted from the local code page: -cout/\\xFF/part.ini"},
        ArgumentCase{"S_Progress",
                     STEP2GAV_PATH,
                     {"-ia.stp", "-oout.gav", "-@1\xff"},
                     30,
                     "WARNING: Ignored an invalid command-line argument -@1\\xFF"},
        // No output file name at all.
        ArgumentCase{"S_EmptyOutput",
                     STEP2GAV_PATH,
                     {"-ia.stp", "-o"},
                     210,
                     "ERROR  : Output file name is not specified: write it right after -o, with no blank (-o<file>)"},
        ArgumentCase{"S_OutputIsAFolder",
                     STEP2GAV_PATH,
                     {"-ia.stp", "-o/"},
                     210,
                     "ERROR  : Output file name is not specified: / names no file"},
        // Standard output is no output: the programs write a file and rename it at the end.
        ArgumentCase{"S_OutputIsStandardOutput",
                     STEP2GAV_PATH,
                     {"-ia.stp", "-o-"},
                     210,
                     "ERROR  : Output file name is not specified: - stands for the standard output, which the "
                     "programs do not write to"},
        ArgumentCase{"G_OutputIsStandardOutput",
                     GAV2STEP_PATH,
                     {"-ia.gav", "-o/dev/stdout"},
                     210,
                     "ERROR  : Output file name is not specified: /dev/stdout is no file but a device or a process's "
                     "stream (standard output, say); the programs write files only"},
        ArgumentCase{"G_OutputIsAFolder",
                     GAV2STEP_PATH,
                     {"-ia.gav", "-osub\\"},
                     210,
                     "ERROR  : Output file name is not specified: sub\\ names no file"}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

// Root reads every file: the run then drops to an unprivileged user.
TEST(ProgramFiles, AnUnreadableInputFailsTheFileCheck) {
  ScratchFolder folder;
  // A copy of the example, so the permission change touches only the scratch folder.
  fs::copy_file(kBlock, folder / "in.stp");
  // With no permission bits at all, no user but root can open the file for reading.
  fs::permissions(folder / "in.stp", fs::perms::none);
  // The folder itself stays open to everyone, so the other user can enter it and create the XML
  // log there, and is stopped only by the input's own mode.
  fs::permissions(folder.path(), fs::perms::all);
  const testing_support::OtherUserProgram program(STEP2GAV_PATH);
  ProgramRun run = program.Run({"-iin.stp", "-oout.gav", "-xrun.xml"}, folder.path());
  // 99 is the code for a file that cannot be opened; a missing output folder ends with the same
  // code.
  EXPECT_EQ(run.exit_status, 99) << run.console;
  EXPECT_TRUE(run.HasLine("ERROR  : Cannot open input file: in.stp: Permission denied")) << run.console;
  // The same error text is also written to the XML log named by -x, which the run can still create
  // in the open folder.
  EXPECT_NE(folder.Read("run.xml").find("<Text>Cannot open input file: in.stp: Permission denied</Text>"),
            std::string::npos);
  // A failed open leaves no output behind.
  EXPECT_FALSE(fs::exists(folder / "out.gav"));
}

// Same fields as ArgumentCase. exit_code is 0 where STEP2gav translates the real example, and 30
// for gav2STEP, whose in.gav holds only three bytes and cannot be read.
struct LogCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  int exit_code;
  std::string line;
};

void PrintTo(const LogCase& c, std::ostream* out) { *out << c.name; }

// Suite fed by the BothPrograms instantiation below.
class LogsOverDataFiles : public ::testing::TestWithParam<LogCase> {};

// A log named like the input or the output, however spelt, is not written; the
// translation still runs and the input is untouched.
TEST_P(LogsOverDataFiles, AreRefusedAndTheRunGoesOn) {
  const LogCase& c = GetParam();
  ScratchFolder folder;
  // in.stp is the real example, so a STEP2gav run succeeds; in.gav is a three-byte file.
  fs::copy_file(kBlock, folder / "in.stp");
  folder.Write("in.gav", "GAV");
  // sub lets the log name sub/../out.gav reach the output through a real folder.
  fs::create_directory(folder / "sub");
  // A relative link beside its target: link.stp resolves to in.stp, which gives a third spelling
  // of the input.
  fs::create_symlink("in.stp", folder / "link.stp");
  ProgramRun run = RunProgram(c.program, c.arguments, folder.path());
  EXPECT_EQ(run.exit_status, c.exit_code) << run.console;
  EXPECT_TRUE(run.HasLine(c.line)) << "missing \"" << c.line << "\" in:\n" << run.console;
  // A byte-for-byte comparison with the example shows the refused log never opened the input for
  // writing.
  std::ifstream block(kBlock, std::ios::binary);
  EXPECT_EQ(folder.Read("in.stp"), std::string(std::istreambuf_iterator<char>(block), {}));
  EXPECT_EQ(folder.Read("in.gav"), "GAV");
  // Only a successful STEP2gav run leaves an out.gav to inspect.
  if (c.exit_code == 0) {
    // The output is the GAV file, not a log.
    EXPECT_EQ(folder.Read("out.gav").find("<?xml"), std::string::npos);
    EXPECT_EQ(folder.Read("out.gav").find("STATUS"), std::string::npos);
  }
}

// Shared prefixes of the refusal warnings; each case appends the name as typed and the sentence
// that drops the log.
const std::string kTextLogRefused = "WARNING: Log file name is the name of the input or output file: ";
const std::string kXmlLogRefused = "WARNING: XML log file name is the name of the input or output file: ";

// In XmlLogIsTheOutputWithItsExtension the output is given as out and the log as out.gav, and the
// refusal shows the two name one file; G_XmlLogIsTheInput does the same with the input in and the
// log in.gav.
INSTANTIATE_TEST_SUITE_P(BothPrograms, LogsOverDataFiles,
                         ::testing::Values(LogCase{"TextLogIsTheInput",
                                                   STEP2GAV_PATH,
                                                   {"-iin.stp", "-oout.gav", "-lin.stp"},
                                                   0,
                                                   kTextLogRefused + "in.stp. The log is not written."},
                                           LogCase{"XmlLogIsTheInput",
                                                   STEP2GAV_PATH,
                                                   {"-iin.stp", "-oout.gav", "-x./in.stp"},
                                                   0,
                                                   kXmlLogRefused + "./in.stp. The XML log is not written."},
                                           LogCase{"XmlLogThroughALink",
                                                   STEP2GAV_PATH,
                                                   {"-iin.stp", "-oout.gav", "-xlink.stp"},
                                                   0,
                                                   kXmlLogRefused + "link.stp. The XML log is not written."},
                                           LogCase{"TextLogIsTheOutput",
                                                   STEP2GAV_PATH,
                                                   {"-iin.stp", "-oout.gav", "-lsub/../out.gav"},
                                                   0,
                                                   kTextLogRefused + "sub/../out.gav. The log is not written."},
                                           LogCase{"XmlLogIsTheOutputWithItsExtension",
                                                   STEP2GAV_PATH,
                                                   {"-iin.stp", "-oout", "-xout.gav"},
                                                   0,
                                                   kXmlLogRefused + "out.gav. The XML log is not written."},
                                           LogCase{"G_TextLogIsTheInput",
                                                   GAV2STEP_PATH,
                                                   {"-iin.gav", "-oout.stp", "-lin.gav"},
                                                   30,
                                                   kTextLogRefused + "in.gav. The log is not written."},
                                           LogCase{"G_XmlLogIsTheInput",
                                                   GAV2STEP_PATH,
                                                   {"-iin", "-oout.stp", "-xin.gav"},
                                                   30,
                                                   kXmlLogRefused + "in.gav. The XML log is not written."},
                                           LogCase{"G_XmlLogIsTheOutput",
                                                   GAV2STEP_PATH,
                                                   {"-iin.gav", "-oout.stp", "-x./out.stp"},
                                                   30,
                                                   kXmlLogRefused + "./out.stp. The XML log is not written."}),
                         [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

// "\" is a separator for every check and every open, so the file checked is
// the file read and the file written; a name that holds one as it is written
// names that file, where one exists.
TEST(ProgramFiles, ABackslashSeparatesFoldersForEveryCheckAndOpen) {
  ScratchFolder folder;
  // First layout: a single file whose own name contains the backslash, and no folder called back.
  fs::copy_file(kBlock, folder / "back\\slash.stp");
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-iback\\slash.stp", "-oout.gav"}, folder.path());
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_TRUE(fs::is_regular_file(folder / "out.gav"));

  // Second layout: the same name now exists only as the folder back holding slash.stp, so the
  // backslash must be read as a separator.
  fs::remove(folder / "back\\slash.stp");
  fs::create_directory(folder / "back");
  fs::copy_file(kBlock, folder / "back" / "slash.stp");
  fs::create_directory(folder / "out");
  // The output and the XML log also use backslashes; the checks below find them inside out/, not
  // as files with a backslash in their names.
  run = RunProgram(STEP2GAV_PATH, {"-iback\\slash.stp", "-oout\\x.gav", "-xout\\x.xml"}, folder.path());
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_TRUE(fs::is_regular_file(folder / "out" / "x.gav"));
  EXPECT_TRUE(fs::is_regular_file(folder / "out" / "x.xml"));
  EXPECT_FALSE(fs::exists(folder / "out\\x.gav"));
  EXPECT_FALSE(fs::exists(folder / "out\\x.xml"));
}

// The pre-pass copy "stp2gav<pid>.stp": the shell plants a dangling link under
// the name the program will use (exec keeps the process id).
TEST(ProgramFiles, TemporaryCopiesNeverFollowALink) {
  ScratchFolder folder;
  fs::copy_file(kBlock, folder / "in.stp");
  // $$ expands to the shell's process id, and exec replaces the shell with the program under that
  // same id, so the link carries the name the program chooses for its copy.
  const std::string script = "ln -s victim.stp stp2gav$$.stp && exec \"$0\" -iin.stp -oout.gav -J1";
  // With sh -c, the argument after the script becomes $0, here the program's path.
  ProgramRun run = RunProgram("/bin/sh", {"-c", script, STEP2GAV_PATH}, folder.path());
  EXPECT_EQ(run.exit_status, 0) << run.console;
  // Had the program written its copy through the link, victim.stp would now exist.
  EXPECT_FALSE(fs::exists(folder / "victim.stp"));
  EXPECT_TRUE(fs::is_regular_file(folder / "out.gav"));
  // The planted link is not the run's to remove.
  std::size_t links = 0;
  // Counts links in the top folder only: exactly one means the planted link is still there and no
  // new one was made.
  for (const auto& entry : fs::directory_iterator(folder.path()))
    if (entry.is_symlink()) ++links;
  EXPECT_EQ(links, 1u);
}

// An interrupted run removes its temporary copy and still dies of the signal.
TEST(ProgramFiles, AnInterruptedRunRemovesItsTemporaryCopy) {
  ScratchFolder folder;
  {
    // A million points make the input large, so the run is still working on it when the signal
    // arrives.
    std::ofstream big(folder / "big.stp", std::ios::binary);
    big << "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
           "FILE_SCHEMA(('CONFIG_CONTROL_DESIGN'));\nENDSEC;\nDATA;\n";
    for (int i = 1; i <= 1000000; ++i) big << '#' << i << "=CARTESIAN_POINT('',(0.,0.," << i << ".));\n";
    big << "ENDSEC;\nEND-ISO-10303-21;\n";
  }
  // Each signal gets its own child; the copy and out.gav must be gone after each one.
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    // In the child: move into the scratch folder, silence standard output and exec the program;
    // 127 marks a failed chdir or exec.
    if (child == 0) {
      if (chdir(folder.path().c_str()) != 0) _exit(127);
      std::freopen("/dev/null", "w", stdout);
      // execl keeps the pid that fork returned to the parent, so the parent can work out the
      // copy's name.
      execl(STEP2GAV_PATH, STEP2GAV_PATH, "-ibig.stp", "-oout.gav", "-J1", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The copy is named after the child's pid in the working folder; child 4242, for example,
    // gives stp2gav4242.stp.
    const fs::path copy = folder / ("stp2gav" + std::to_string(child) + ".stp");
    // Polls every millisecond, for at most 60 seconds, until the copy appears.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(copy) && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Recorded before the kill, because the run is expected to remove the copy once it gets the
    // signal.
    const bool seen = fs::exists(copy);
    // The signal is sent even when no copy was seen, so waitpid below always reaps the child.
    kill(child, signal_number);
    int status = 0;
    // Waits before any assertion, so a failing assertion never leaves the child running.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(seen) << "the run made no copy";
    // WIFSIGNALED holds only if the program, after its cleanup, ended by the signal itself and not
    // by calling exit.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the signal: " << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(folder / "out.gav"));
  }
}

}  // namespace
