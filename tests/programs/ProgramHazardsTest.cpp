// What the programs do when the files around them are hostile: an output that
// is the input, FIFOs and links where files are expected, a folder that takes
// no new file, assembly chains deeper than any walk may go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "OtherUser.h"
#include "ProgramRunner.h"
#include "Sanitized.h"
#include "SharedDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::ScratchFolder;

const std::string kBlock = std::string(EXAMPLES_DIR) + "/block.stp";
// A run that would wait on a FIFO is ended by this program: exit 124.
const std::string kTimeout = "/usr/bin/timeout";

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A GAV file of the block (or of another STEP file), made by STEP2gav.
void MakeGav(const ScratchFolder& folder, const std::string& name, const fs::path& source = kBlock) {
  fs::copy_file(source, folder / "source.stp");
  ASSERT_EQ(RunProgram(STEP2GAV_PATH, {"-isource.stp", "-o" + name}, folder.path()).exit_status, 0);
  fs::remove(folder / "source.stp");
  fs::remove(folder / "STEP2GAV.log");
}

// The input of a run: in.gav for gav2STEP, in.stp for STEP2gav.
void MakeInput(const ScratchFolder& folder, bool gav_to_step) {
  if (gav_to_step) {
    MakeGav(folder, "in.gav");
  } else {
    fs::copy_file(kBlock, folder / "in.stp");
  }
}

struct SameFileCase {
  const char* name;
  bool gav_to_step;
  std::vector<std::string> arguments;
  std::string shown;  // the output as the message gives it
};

void PrintTo(const SameFileCase& c, std::ostream* out) { *out << c.name; }

class OutputIsTheInput : public ::testing::TestWithParam<SameFileCase> {};

// However spelt, an output that is the input is refused with the output-name
// code before anything is opened: the input stays, no log is made.
TEST_P(OutputIsTheInput, IsRefusedAndNothingIsTouched) {
  const SameFileCase& c = GetParam();
  ScratchFolder folder;
  if (c.gav_to_step) {
    MakeGav(folder, "g.stp");
  } else {
    fs::copy_file(kBlock, folder / "a.stp");
  }
  fs::create_directory(folder / "sub");
  fs::create_symlink(c.gav_to_step ? "g.stp" : "a.stp", folder / "link.stp");
  const fs::path input = folder / (c.gav_to_step ? "g.stp" : "a.stp");
  const std::string before = Contents(input);
  const std::set<std::string> names = Names(folder.path());
  ProgramRun run = RunProgram(c.gav_to_step ? GAV2STEP_PATH : STEP2GAV_PATH, c.arguments, folder.path());
  EXPECT_EQ(run.exit_status, 210) << run.console;
  EXPECT_TRUE(run.HasLine("ERROR  : Output file name is the name of the input file: " + c.shown)) << run.console;
  EXPECT_EQ(Contents(input), before);
  EXPECT_EQ(Names(folder.path()), names);
}

INSTANTIATE_TEST_SUITE_P(
    BothPrograms, OutputIsTheInput,
    ::testing::Values(SameFileCase{"SameName", false, {"-ia.stp", "-oa.stp"}, "a.stp"},
                      SameFileCase{"DotSlash", false, {"-ia.stp", "-o./a.stp"}, "./a.stp"},
                      SameFileCase{"ThroughAFolder", false, {"-ia.stp", "-osub/../a.stp"}, "sub/../a.stp"},
                      SameFileCase{"ThroughALink", false, {"-ilink.stp", "-oa.stp"}, "a.stp"},
                      SameFileCase{"G_SameName", true, {"-ig.stp", "-og.stp"}, "g.stp"},
                      SameFileCase{"G_WithoutExtension", true, {"-ig.stp", "-og"}, "g"}),
    [](const ::testing::TestParamInfo<SameFileCase>& info) { return std::string(info.param.name); });

// A FIFO where a file is expected is refused at once with a message; it never
// holds the run. The output and the input stop the run; a log is left out.
TEST(ProgramHazards, AFifoIsNeverWaitedOn) {
  struct Case {
    const char* name;
    bool gav_to_step;
    std::vector<std::string> arguments;
    const char* fifo;
    int exit_code;
    std::string line;
  };
  const Case cases[] = {
      {"output",
       false,
       {"-iin.stp", "-ofifo.gav"},
       "fifo.gav",
       99,
       "ERROR  : Cannot open output file: fifo.gav: it is not a regular file"},
      {"G_output",
       true,
       {"-iin.gav", "-ofifo.stp"},
       "fifo.stp",
       99,
       "ERROR  : Cannot open output file: fifo.stp: it is not a regular file"},
      {"text log",
       false,
       {"-iin.stp", "-oout.gav", "-lfifo.log"},
       "fifo.log",
       0,
       "WARNING: Error opening Log file fifo.log: it is not a regular file"},
      {"status log",
       false,
       {"-iin.stp", "-oout.gav"},
       "STEP2GAV.log",
       0,
       "WARNING: The status log STEP2GAV.log is not written: it is not a regular file"},
      {"G_status log",
       true,
       {"-iin.gav", "-oout.stp"},
       "GAV2STEP.log",
       0,
       "WARNING: The status log GAV2STEP.log is not written: it is not a regular file"},
      // An input that is there but no file the programs can read fails the file check.
      {"input",
       false,
       {"-ififo.stp", "-oout.gav"},
       "fifo.stp",
       99,
       "ERROR  : Cannot open input file: fifo.stp: it is not a regular file"},
      {"G_input",
       true,
       {"-ififo", "-oout.stp"},
       "fifo.gav",
       99,
       "ERROR  : Cannot open input file: fifo.gav: it is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    MakeInput(folder, c.gav_to_step);
    ASSERT_EQ(::mkfifo((folder / c.fifo).c_str(), 0600), 0);
    std::vector<std::string> arguments = {"60", c.gav_to_step ? GAV2STEP_PATH : STEP2GAV_PATH};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    ProgramRun run = RunProgram(kTimeout, arguments, folder.path());
    EXPECT_EQ(run.exit_status, c.exit_code) << run.console;
    EXPECT_TRUE(run.HasLine(c.line)) << "missing \"" << c.line << "\" in:\n" << run.console;
    EXPECT_TRUE(fs::is_fifo(folder / c.fifo));
  }
}

// Nothing but a regular file is ever replaced: a FIFO, a socket, a device or a
// folder where the XML log or the GAV output goes keeps its place. The XML
// log is left out with a warning; an output that is no file fails the check.
TEST(ProgramHazards, OnlyARegularFileIsReplaced) {
  enum Kind { kFifo, kSocket, kDevice, kFolder, kLinkToAFifo };
  struct Case {
    const char* name;
    bool gav_to_step;
    std::vector<std::string> arguments;
    const char* at;
    Kind kind;
    int exit_code;
    std::string line;
  };
  const std::string xml_refused = "WARNING: The XML log run.xml is not written: it is not a regular file";
  const Case cases[] = {
      {"XML log on a FIFO", false, {"-iin.stp", "-oout.gav", "-xrun.xml"}, "run.xml", kFifo, 0, xml_refused},
      {"XML log on a socket", false, {"-iin.stp", "-oout.gav", "-xrun.xml"}, "run.xml", kSocket, 0, xml_refused},
      {"XML log on a device", false, {"-iin.stp", "-oout.gav", "-xrun.xml"}, "run.xml", kDevice, 0, xml_refused},
      {"G_XML log on a device", true, {"-iin.gav", "-oout.stp", "-xrun.xml"}, "run.xml", kDevice, 0, xml_refused},
      // As /dev/stdout is: the link stays, and so does what it names.
      {"XML log on a link to a FIFO",
       false,
       {"-iin.stp", "-oout.gav", "-xrun.xml"},
       "run.xml",
       kLinkToAFifo,
       0,
       xml_refused},
      // STEP2gav writes <name>.gav for a name without an extension and checks that name.
      {"output without extension on a FIFO",
       false,
       {"-iin.stp", "-oout"},
       "out.gav",
       kFifo,
       99,
       "ERROR  : Cannot open output file: out: it is not a regular file"},
      {"output without extension on a folder",
       false,
       {"-iin.stp", "-oout"},
       "out.gav",
       kFolder,
       99,
       "ERROR  : Cannot open output file: out: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    MakeInput(folder, c.gav_to_step);
    const fs::path at = folder / c.at;
    fs::file_type type = fs::file_type::fifo;
    if (c.kind == kFifo) {
      ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    } else if (c.kind == kSocket) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      ASSERT_LT(at.string().size(), sizeof address.sun_path);
      std::strcpy(address.sun_path, at.c_str());
      ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      ::close(fd);
      type = fs::file_type::socket;
    } else if (c.kind == kDevice) {
      // The null device, made where the test may make one: as root, in the scratch folder.
      if (::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        std::printf("no device node can be made here (%s): case left out\n", std::strerror(errno));
        continue;
      }
      type = fs::file_type::character;
    } else if (c.kind == kLinkToAFifo) {
      ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
      fs::create_symlink("fifo", at);
      type = fs::file_type::symlink;
    } else {
      fs::create_directory(at);
      type = fs::file_type::directory;
    }
    ProgramRun run = RunProgram(c.gav_to_step ? GAV2STEP_PATH : STEP2GAV_PATH, c.arguments, folder.path());
    EXPECT_EQ(run.exit_status, c.exit_code) << run.console;
    EXPECT_TRUE(run.HasLine(c.line)) << "missing \"" << c.line << "\" in:\n" << run.console;
    EXPECT_EQ(fs::symlink_status(at).type(), type);
  }
}

// gav2STEP -E names each body's file after the body ("block.stp" here). The
// input and anything but a regular file keep their name, and the body takes
// the next free one; an earlier regular file is replaced and named.
TEST(ProgramHazards, BodyFilesNeverTakeTheInputOrAFifo) {
  struct Case {
    const char* name;
    const char* input;
    const char* in_the_way;  // what stands at block.stp: "input", "fifo" or "file"
    const char* body_file;   // the file the assembly refers to
    bool replaced_line;
  };
  const Case cases[] = {
      {"the input", "block.stp", "input", "block1.stp", false},
      {"a FIFO", "in.gav", "fifo", "block1.stp", false},
      {"an earlier file", "in.gav", "file", "block.stp", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    MakeGav(folder, c.input);
    const std::string in_the_way = c.in_the_way;
    if (in_the_way == "fifo") {
      ASSERT_EQ(::mkfifo((folder / "block.stp").c_str(), 0600), 0);
    }
    if (in_the_way == "file") folder.Write("block.stp", "earlier");
    const std::string before = in_the_way == "fifo" ? std::string() : Contents(folder / "block.stp");
    std::vector<std::string> arguments = {"60", GAV2STEP_PATH, std::string("-i") + c.input, "-oassembly.stp", "-E1"};
    ProgramRun run = RunProgram(kTimeout, arguments, folder.path());
    EXPECT_EQ(run.exit_status, 0) << run.console;
    EXPECT_NE(Contents(folder / "assembly.stp").find("DOCUMENT_FILE('" + std::string(c.body_file) + "'"),
              std::string::npos);
    EXPECT_EQ(Contents(folder / c.body_file).rfind("ISO-10303-21;", 0), 0u);
    EXPECT_EQ(run.HasLine("WARNING: The earlier file block.stp is replaced."), c.replaced_line) << run.console;
    if (in_the_way == "input") {
      EXPECT_EQ(Contents(folder / "block.stp"), before);
    } else if (in_the_way == "fifo") {
      EXPECT_TRUE(fs::is_fifo(folder / "block.stp"));
    }
  }
}

// There are no drives: "C:x.stp" names a file of the working folder, the one
// the file check tested, never a folder "C:".
TEST(ProgramHazards, AColonInTheOutputNameIsPartOfTheName) {
  ScratchFolder folder;
  MakeGav(folder, "in.gav");
  ProgramRun run = RunProgram(GAV2STEP_PATH, {"-iin.gav", "-oC:x.stp"}, folder.path());
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_TRUE(fs::is_regular_file(folder / "C:x.stp"));
  EXPECT_FALSE(fs::exists(folder / "C:"));
}

// A run killed outright (SIGKILL) leaves its temporary files; the next run
// removes those of processes that are gone from the folders it makes its own
// in, and leaves a live process's files and other names alone.
TEST(ProgramHazards, TemporaryFilesOfDeadRunsAreRemoved) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child);
  const std::string live = std::to_string(::getpid());
  ScratchFolder folder;
  MakeGav(folder, "in.gav");
  fs::copy_file(kBlock, folder / "in.stp");
  fs::create_directory(folder / "sub");
  // A Part 28 save (-X1) writes over its save file through "<save file>.tmp<pid>".
  const std::vector<std::string> stale = {"gav2stp" + dead + "_part.stp",
                                          "gav2stp" + dead + "_part2.STEP",
                                          "gav2stp" + dead + ".stp",
                                          "stp2gav" + dead + "_1.stp",
                                          "stp2gav_info_" + dead + ".stp",
                                          "gav2stp" + dead + "_part.xml.tmp" + dead,
                                          "gav2stp" + dead + "_part1.p28.tmp" + dead + ".2"};
  const std::vector<std::string> kept = {"gav2stp" + live + "_part.stp",
                                         "stp2gav" + live + ".stp",
                                         "my_stp2gav" + dead + ".stp",
                                         "stp2gav" + dead + ".txt",
                                         "gav2stp" + live + "_part.xml.tmp" + live,
                                         "gav2stp" + dead + "_part.xml.tmp",
                                         "gav2stp" + dead + "_part.txt.tmp" + dead,
                                         "stp2gav" + dead + ".stp.tmp" + dead};
  for (const std::string& name : stale) {
    folder.Write(name, "left");
    folder.Write("sub/" + name, "left");
  }
  for (const std::string& name : kept) folder.Write(name, "kept");
  // gav2STEP writes here, STEP2gav copies beside its output in sub/.
  EXPECT_EQ(RunProgram(GAV2STEP_PATH, {"-iin.gav", "-oout.stp"}, folder.path()).exit_status, 0);
  EXPECT_EQ(RunProgram(STEP2GAV_PATH, {"-iin.stp", "-osub/out.gav"}, folder.path()).exit_status, 0);
  for (const std::string& name : stale) {
    EXPECT_FALSE(fs::exists(folder / name)) << name;
    EXPECT_FALSE(fs::exists(folder / "sub" / name)) << name;
  }
  for (const std::string& name : kept) EXPECT_EQ(folder.Read(name), "kept") << name;
}

// A full disk fails the run and keeps the earlier output, whichever file
// finds it full: with one file per body (-E1) a body file that is not saved
// must not leave an assembly file that names no body. A limit on the size of
// a file stands for the disk: writes past it fail as they would there, and
// the assembly file, smaller than the body's, still fits.
TEST(ProgramHazards, AFullDiskFailsTheRunAndKeepsTheEarlierOutput) {
  ScratchFolder folder;
  MakeGav(folder, "in.gav");
  for (const std::vector<std::string>& mode : std::vector<std::vector<std::string>>{{}, {"-E1"}, {"-E1", "-X1"}}) {
    std::string switches;
    for (const std::string& item : mode) switches += " " + item;
    SCOPED_TRACE(switches);
    const std::string output = mode.size() > 1 ? "out.xml" : "out.stp";
    folder.Write(output, "earlier");
    const ProgramRun run = RunProgram(
        "/bin/bash", {"-c", "trap '' XFSZ; ulimit -f 5; exec \"$0\" -iin.gav -o" + output + switches, GAV2STEP_PATH},
        folder.path());
    EXPECT_EQ(run.exit_status, 40) << run.console;
    EXPECT_NE(run.console.find("ERROR  : Cannot write STEP file"), std::string::npos) << run.console;
    EXPECT_EQ(folder.Read(output), "earlier");
    for (const std::string& name : Names(folder.path()))
      EXPECT_TRUE(name == "in.gav" || name == output || name == "GAV2STEP.log") << name;
    fs::remove(folder / output);
  }
}

// With one file per body (-E1) the body files are outputs too: a run that
// fails on a full disk replaces none of them and leaves no new one, whether
// a body file or the assembly file naming them finds the disk full. The
// failure gives the system's reason, and no number of the writer's.
TEST(ProgramHazards, AFailedRunWithBodyFilesKeepsEveryEarlierFile) {
  const fs::path assembly = pellam_test::SharedDir() / "fixtures-occt/ap214/asm.stp";
  if (!fs::exists(assembly)) SHARED_DATA_ABSENT() << "no " << assembly;
  ScratchFolder folder;
  ASSERT_NO_FATAL_FAILURE(MakeGav(folder, "in.gav", assembly));
  // The block of 1 KiB units a file may grow to: the bodies' files take 3.6
  // to 6 KiB, the assembly file 9.5 KiB.
  const struct {
    const char* name;
    int limit;
    std::string line;
  } cases[] = {
      {"the first body file", 5, "ERROR  : Cannot write STEP file PLATE.stp: File too large"},
      {"the assembly file after the bodies' files", 9,
       "ERROR  : Cannot write STEP file out.stp: File too large; an earlier file of that name is kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* earlier : {"BLOCK.stp", "BOLT.stp", "out.stp"}) folder.Write(earlier, "earlier");
    const ProgramRun run = RunProgram(
        "/bin/bash",
        {"-c", "trap '' XFSZ; ulimit -f " + std::to_string(c.limit) + "; exec \"$0\" -iin.gav -oout.stp -E1 -xrun.xml",
         GAV2STEP_PATH},
        folder.path());
    EXPECT_EQ(run.exit_status, 40) << run.console;
    EXPECT_TRUE(run.HasLine(c.line)) << run.console;
    EXPECT_EQ(run.console.find("iRc="), std::string::npos) << run.console;
    EXPECT_EQ(run.console.find("is replaced"), std::string::npos) << run.console;
    testing_support::ExpectXmlLogHoldsShownMessages(run, folder.Read("run.xml"));
    for (const char* earlier : {"BLOCK.stp", "BOLT.stp", "out.stp"}) EXPECT_EQ(folder.Read(earlier), "earlier");
    EXPECT_EQ(Names(folder.path()),
              (std::set<std::string>{"in.gav", "BLOCK.stp", "BOLT.stp", "out.stp", "GAV2STEP.log", "run.xml"}));
    fs::remove(folder / "run.xml");
  }
  // Without the limit the same run puts every file in place, each earlier one named.
  const ProgramRun run = RunProgram(GAV2STEP_PATH, {"-iin.gav", "-oout.stp", "-E1"}, folder.path());
  EXPECT_EQ(run.exit_status, 0) << run.console;
  for (const char* replaced : {"BLOCK.stp", "BOLT.stp"})
    EXPECT_TRUE(run.HasLine("WARNING: The earlier file " + std::string(replaced) + " is replaced.")) << run.console;
  for (const char* written : {"BLOCK.stp", "BOLT.stp", "PLATE.stp", "out.stp"})
    EXPECT_EQ(Contents(folder / written).rfind("ISO-10303-21;", 0), 0u) << written;
  for (const std::string& name : Names(folder.path())) EXPECT_EQ(name.find("gav2stp"), std::string::npos) << name;
}

// A limit on the size of files (in KiB) set in a plain shell, which leaves
// the signal of a write past it at its default (killing the process): the
// write fails instead and the run ends as documented, with 40 and the
// system's reason in both logs, the earlier output and body files kept and
// no file of its own left. (With -X1 the XML log takes "_log" after its name.)
TEST(ProgramHazards, AFileSizeLimitFromAPlainShellEndsWith40) {
  const fs::path assembly = pellam_test::SharedDir() / "fixtures-occt/ap214/asm.stp";
  if (!fs::exists(assembly)) SHARED_DATA_ABSENT() << "no " << assembly;
  ScratchFolder folder;
  fs::copy_file(kBlock, folder / "block.stp");
  ASSERT_NO_FATAL_FAILURE(MakeGav(folder, "block.gav"));
  ASSERT_NO_FATAL_FAILURE(MakeGav(folder, "asm.gav", assembly));
  // The shell's own child dies of the signal (the shell sees 128 + 25): what
  // the programs met before they ignored it.
  EXPECT_EQ(RunProgram("/bin/bash", {"-c", "ulimit -f 1; head -c 8192 /dev/zero > big"}, folder.path()).exit_status,
            128 + SIGXFSZ);
  fs::remove(folder / "big");
  const std::set<std::string> inputs = {"block.stp", "block.gav", "asm.gav"};
  const struct {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;
    int limit_kib;
    std::string output;
    std::string failed_file;  // the file the failure names
  } cases[] = {
      {"STEP2gav", STEP2GAV_PATH, {"-iblock.stp"}, 8, "out.gav", "out.gav"},
      {"gav2STEP", GAV2STEP_PATH, {"-iblock.gav"}, 4, "out.stp", "out.stp"},
      {"gav2STEP, Part 28", GAV2STEP_PATH, {"-iblock.gav", "-X1"}, 4, "out.xml", "out.xml"},
      {"gav2STEP, a body file", GAV2STEP_PATH, {"-iasm.gav", "-E1"}, 5, "out.stp", "PLATE.stp"},
      {"gav2STEP, the assembly file", GAV2STEP_PATH, {"-iasm.gav", "-E1"}, 9, "out.stp", "out.stp"},
      {"gav2STEP, Part 28 body files", GAV2STEP_PATH, {"-iasm.gav", "-E1", "-X1"}, 5, "out.xml", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> earlier = {c.output, "BLOCK.stp", "BOLT.stp"};
    for (const std::string& name : earlier) folder.Write(name, "earlier");
    std::vector<std::string> arguments = {"-c", "ulimit -f " + std::to_string(c.limit_kib) + "; exec \"$0\" \"$@\"",
                                          c.program};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    for (const std::string& argument : {"-o" + c.output, std::string("-xrun.xml")}) arguments.push_back(argument);
    const ProgramRun run = RunProgram("/bin/bash", arguments, folder.path());
    const std::string xml_log = "run.xml";
    EXPECT_EQ(run.exit_status, 40) << run.console;
    bool named = false;
    for (const std::string& line : run.Lines())
      named = named || (line.rfind("ERROR  : ", 0) == 0 && line.find(": File too large") != std::string::npos &&
                        line.find(c.failed_file) != std::string::npos);
    EXPECT_TRUE(named) << run.console;
    testing_support::ExpectXmlLogHoldsShownMessages(run, folder.Read(xml_log));
    for (const std::string& name : earlier) EXPECT_EQ(folder.Read(name), "earlier") << name;
    for (const std::string& name : Names(folder.path()))
      EXPECT_TRUE(inputs.count(name) != 0 || name == c.output || name == "BLOCK.stp" || name == "BOLT.stp" ||
                  name == xml_log || name == "STEP2GAV.log" || name == "GAV2STEP.log")
          << name;
    for (const std::string& name : earlier) fs::remove(folder / name);
    fs::remove(folder / xml_log);
  }
}

// Wherever a limit on the size of files stops gav2STEP (the text written
// ahead, a body's file, the assembly file, Part 28 XML), the failure gives
// the system's reason, in one line: the first write that failed keeps it.
TEST(ProgramHazards, EveryFailedWriteGivesTheSystemsReason) {
  const fs::path assembly = pellam_test::SharedDir() / "fixtures-occt/ap214/asm.stp";
  if (!fs::exists(assembly)) SHARED_DATA_ABSENT() << "no " << assembly;
  ScratchFolder folder;
  ASSERT_NO_FATAL_FAILURE(MakeGav(folder, "in.gav", assembly));
  int failed_runs = 0;
  for (const char* mode : {"", " -E1", " -X1"}) {
    for (int limit = 1; limit <= 12; ++limit) {
      SCOPED_TRACE(std::string(mode) + " with files of at most " + std::to_string(limit) + " KiB");
      const ProgramRun run = RunProgram(
          "/bin/bash",
          {"-c", "trap '' XFSZ; ulimit -f " + std::to_string(limit) + "; exec \"$0\" -iin.gav -oout.stp" + mode,
           GAV2STEP_PATH},
          folder.path());
      if (run.exit_status == 0) continue;
      EXPECT_EQ(run.exit_status, 40) << run.console;
      ++failed_runs;
      int failures_named = 0;
      for (const std::string& line : run.Lines()) {
        if (line.rfind("ERROR", 0) != 0) continue;
        ++failures_named;
        EXPECT_TRUE(line.find("Cannot write STEP file") != std::string::npos ||
                    line.find("Cannot rewrite STEP file") != std::string::npos)
            << run.console;
        EXPECT_NE(line.find(": File too large"), std::string::npos) << run.console;
      }
      // One line: the file as the user named it, with the system's reason.
      EXPECT_EQ(failures_named, 1) << run.console;
    }
  }
  EXPECT_GT(failed_runs, 10);
}

// Runs STEP2gav on in.stp with its standard output into a pipe kept full: the
// run stops at its first message, the pre-scan's count of entities, printed
// when the pre-scan has read the input and before the toolkit reads it. There
// `change` is done to the input; then the pipe is drained and the run ends.
ProgramRun RunChangingTheInputMidway(const ScratchFolder& folder, const std::function<void()>& change,
                                     const std::vector<std::string>& switches = {}) {
  ProgramRun run;
  int out[2];
  if (::pipe(out) != 0) return run;
  ::fcntl(out[1], F_SETPIPE_SZ, 4096);
  ::fcntl(out[1], F_SETFL, O_NONBLOCK);
  std::size_t filled = 0;
  const std::string block(256, 'x');
  for (ssize_t n; (n = ::write(out[1], block.data(), block.size())) > 0;) filled += static_cast<std::size_t>(n);
  for (ssize_t n; (n = ::write(out[1], block.data(), 1)) > 0;) filled += static_cast<std::size_t>(n);
  ::fcntl(out[1], F_SETFL, 0);
  const std::string errors = folder.Path("stderr.txt");
  const pid_t child = ::fork();
  if (child == 0) {
    const int error_fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (error_fd < 0 || ::chdir(folder.path().c_str()) != 0) ::_exit(127);
    ::dup2(out[1], 1);
    ::dup2(error_fd, 2);
    ::close(out[0]);
    std::vector<std::string> arguments = {STEP2GAV_PATH, "-iin.stp", "-oout.gav"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(STEP2GAV_PATH, argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // Waiting in a write to its standard output: /proc/<pid>/syscall then
  // reads "<number of write> 0x1 ...".
  const std::string blocked = std::to_string(SYS_write) + " 0x1 ";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool stopped = false;
  int status = 0;
  bool ended = false;
  while (!stopped && !ended && std::chrono::steady_clock::now() < deadline) {
    ended = ::waitpid(child, &status, WNOHANG) == child;
    std::ifstream syscall_file("/proc/" + std::to_string(child) + "/syscall");
    std::string state;
    std::getline(syscall_file, state);
    stopped = state.rfind(blocked, 0) == 0;
    if (!stopped) ::usleep(2000);
  }
  EXPECT_TRUE(stopped) << "the run never stopped at its first message";
  if (stopped) change();
  std::string console;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) console.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  if (!ended) ::waitpid(child, &status, 0);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.console = console.substr(std::min(filled, console.size())) + Contents(errors);
  fs::remove(errors);
  return run;
}

// A file is read as one state of it: an input rewritten, or completed by the
// program still writing it, between the read's passes gives no model (30),
// never one of half the file or of the file the pre-scan did not see.
TEST(ProgramHazards, AnInputChangedWhileItIsReadFailsTheRead) {
  const std::string text = Contents(kBlock);
  const std::size_t cut = text.find("ENDSEC;", text.find("DATA;")) - 200;
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"rewritten", text,
       text.substr(0, text.find("DATA;") + 5) + "\n/* another model */" + text.substr(text.find("DATA;") + 5)},
      {"completed", text.substr(0, cut), text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    folder.Write("in.stp", c.before);
    const ProgramRun run = RunChangingTheInputMidway(folder, [&] {
      std::ofstream in(folder / "in.stp", std::ios::binary | std::ios::trunc);
      in << c.after;
    });
    EXPECT_EQ(run.exit_status, 30) << run.console;
    EXPECT_TRUE(run.HasLine("ERROR  : The input STEP file changed while it was read: in.stp")) << run.console;
    for (const std::string& name : Names(folder.path())) EXPECT_EQ(name.find("stp2gav"), std::string::npos) << name;
  }
}

// The copies STEP2gav reads in place of its input are locked while the run
// lives, as gav2STEP's save files are: the sweep of stale temporary files of
// another run on the same folder, which may not see this process (another
// process-id namespace), passes them over. The copy is made before the
// pre-scan for two-byte text (-J1) and for a renamed input.
TEST(ProgramHazards, TheCopiesARunReadsAreLockedWhileItLives) {
  const struct {
    const char* name;
    std::vector<std::string> switches;
    const char* variable;
  } cases[] = {
      {"pre-pass copy", {"-J1"}, nullptr},
      {"plain copy", {}, "KOR_STEP2_READ_RENAMED_STEP_FILE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    fs::copy_file(kBlock, folder / "in.stp");
    if (c.variable != nullptr) ::setenv(c.variable, "1", 1);
    std::vector<std::string> unlocked;
    int copies = 0;
    const ProgramRun run = RunChangingTheInputMidway(
        folder,
        [&] {
          for (const std::string& name : Names(folder.path())) {
            if (name.rfind("stp2gav", 0) != 0) continue;
            ++copies;
            const int fd = ::open((folder / name).c_str(), O_RDONLY);
            if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) unlocked.push_back(name);
            if (fd >= 0) ::close(fd);
          }
        },
        c.switches);
    if (c.variable != nullptr) ::unsetenv(c.variable);
    EXPECT_EQ(run.exit_status, 0) << run.console;
    EXPECT_GE(copies, 1);
    EXPECT_TRUE(unlocked.empty()) << unlocked.front();
    for (const std::string& name : Names(folder.path())) EXPECT_EQ(name.find("stp2gav"), std::string::npos) << name;
  }
}

// A run with its address space limited (ulimit -v, in KiB).
ProgramRun RunLimited(long kib, const std::string& program, const std::string& arguments, const fs::path& folder) {
  return RunProgram("/bin/bash", {"-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" " + arguments, program},
                    folder);
}

// What the program and its libraries take: the least limit under which the
// usage is printed, to 1 MiB.
long LeastLimitForTheUsage(const fs::path& folder) {
  long low = 1024;
  long high = 1024 * 1024;
  while (high - low > 1024) {
    const long middle = (low + high) / 2;
    (RunLimited(middle, STEP2GAV_PATH, "--help", folder).exit_status == 0 ? high : low) = middle;
  }
  return high;
}

// Under a limit of its address space a run takes what it needs, a few MiB
// past the program and its libraries for a small file, and none it may never
// use. Short of that it ends with a documented code (30, 40, or 999, which
// the shell sees as 231), never killed by a signal or an abort (134), and
// never succeeds with a part left out.
TEST(ProgramHazards, AMemoryLimitGivesADocumentedCodeNeverAnAbort) {
#if PELLAM_TEST_ASAN
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
  ScratchFolder folder;
  MakeGav(folder, "in.gav");
  fs::copy_file(kBlock, folder / "in.stp");
  const long high = LeastLimitForTheUsage(folder.path());
  constexpr long kSmallFileRoom = 16 * 1024;
  struct Program {
    const char* path;
    const char* arguments;
  };
  for (const Program& program :
       {Program{STEP2GAV_PATH, "-iin.stp -oout.gav"}, Program{GAV2STEP_PATH, "-iin.gav -oout.stp"}}) {
    SCOPED_TRACE(program.path);
    ProgramRun run = RunLimited(high + kSmallFileRoom, program.path, program.arguments, folder.path());
    EXPECT_EQ(run.exit_status, 0) << "limit " << high + kSmallFileRoom << " KiB\n" << run.console;
    for (long kib = high; kib < high + kSmallFileRoom; kib += 1024) {
      run = RunLimited(kib, program.path, program.arguments, folder.path());
      EXPECT_TRUE(run.exit_status == 0 || run.exit_status == 30 || run.exit_status == 40 || run.exit_status == 231)
          << "limit " << kib << " KiB: exit " << run.exit_status << "\n"
          << run.console;
      EXPECT_EQ(run.console.find("terminate called"), std::string::npos) << run.console;
      // A run that succeeds lost nothing to the limit: the block converts without a warning.
      if (run.exit_status == 0) {
        EXPECT_EQ(run.console.find("WARNING"), std::string::npos) << run.console;
      }
    }
  }
}

// A file read in pieces on several threads, under limits from what the
// program takes to room for the whole read: each run ends with a documented
// code, a failed read saying that memory was short. (Under a limit the
// threads share one malloc arena: MallocArenas in program_scan_tests.)
TEST(ProgramHazards, AFileReadOnThreadsUnderAMemoryLimitEndsAsDocumented) {
#if PELLAM_TEST_ASAN
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
  ScratchFolder folder;
  // The block with 200,000 loose points: about 9 MB, four pieces of the toolkit's 2 MiB at least.
  std::string text = Contents(kBlock);
  std::string points;
  for (long i = 0; i < 200000; ++i)
    points += "#" + std::to_string(100000 + i) + "=CARTESIAN_POINT('',(" + std::to_string(i) + ".,1.,2.));\n";
  const std::size_t end = text.rfind("ENDSEC;");
  ASSERT_NE(end, std::string::npos);
  folder.Write("in.stp", text.insert(end, points));
  const long high = LeastLimitForTheUsage(folder.path());
  int failed = 0;
  for (const long room_mib : {8, 16, 32, 64, 256}) {
    SCOPED_TRACE("limit " + std::to_string(room_mib) + " MiB past the program's");
    const ProgramRun run =
        RunLimited(high + room_mib * 1024, STEP2GAV_PATH, "-iin.stp -oout.gav -xrun.xml", folder.path());
    EXPECT_TRUE(run.exit_status == 0 || run.exit_status == 30 || run.exit_status == 40 || run.exit_status == 231)
        << run.console;
    if (run.exit_status == 30) {
      ++failed;
      EXPECT_NE(run.console.find("out of memory"), std::string::npos) << run.console;
      EXPECT_NE(run.console.find("ERROR  : Error in reading input file"), std::string::npos) << run.console;
    }
    if (run.exit_status != 0) continue;
    EXPECT_EQ(run.console.find("WARNING"), std::string::npos) << run.console;
  }
  EXPECT_GT(failed, 0);
  const ProgramRun run = RunLimited(high + 256 * 1024, STEP2GAV_PATH, "-iin.stp -oout.gav", folder.path());
  EXPECT_EQ(run.exit_status, 0) << run.console;
}

// An input the run has no address space left to map fails the read with the
// reading code, and says that memory was short: the file itself may be sound.
TEST(ProgramHazards, AnInputTooLargeForTheMemoryLimitSaysSo) {
#if PELLAM_TEST_ASAN
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
  ScratchFolder folder;
  // 1 GiB, nearly all of it a hole: no disk is taken.
  folder.Write("in.stp", "ISO-10303-21;\nHEADER;\n");
  fs::resize_file(folder / "in.stp", std::uintmax_t(1) << 30);
  const long limit = LeastLimitForTheUsage(folder.path()) + 128 * 1024;
  const ProgramRun run = RunLimited(limit, STEP2GAV_PATH, "-iin.stp -oout.gav -xrun.xml", folder.path());
  EXPECT_EQ(run.exit_status, 30) << run.console;
  EXPECT_TRUE(run.HasLine("ERROR  : Error in reading input file: out of memory (it could not be mapped)"))
      << run.console;
  testing_support::ExpectXmlLogHoldsShownMessages(run, folder.Read("run.xml"));
  for (const std::string& name : Names(folder.path())) EXPECT_EQ(name.find("stp2gav"), std::string::npos) << name;
}

// The status log and the text log are never written through a planted link,
// symbolic or hard.
TEST(ProgramHazards, LogsAreNotWrittenThroughALink) {
  ScratchFolder folder;
  fs::copy_file(kBlock, folder / "in.stp");
  fs::create_symlink("victim-status.txt", folder / "STEP2GAV.log");
  fs::create_symlink("victim-log.txt", folder / "run.log");
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-iin.stp", "-oout.gav", "-lrun.log"}, folder.path());
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_TRUE(run.HasLine("WARNING: The status log STEP2GAV.log is not written: it is a symbolic link")) << run.console;
  EXPECT_TRUE(run.HasLine("WARNING: Error opening Log file run.log: it is a symbolic link")) << run.console;
  EXPECT_FALSE(fs::exists(folder / "victim-status.txt"));
  EXPECT_FALSE(fs::exists(folder / "victim-log.txt"));
  EXPECT_TRUE(fs::is_regular_file(folder / "out.gav"));

  ScratchFolder hard;
  fs::copy_file(kBlock, hard / "in.stp");
  hard.Write("victim.txt", "kept");
  hard.Write("other-victim.txt", "kept");
  // Two victims: logs of one file would be told apart before any link is looked at.
  fs::create_hard_link(hard / "victim.txt", hard / "STEP2GAV.log");
  fs::create_hard_link(hard / "other-victim.txt", hard / "run.log");
  run = RunProgram(STEP2GAV_PATH, {"-iin.stp", "-oout.gav", "-lrun.log"}, hard.path());
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_TRUE(run.HasLine("WARNING: The status log STEP2GAV.log is not written: it has another name (a hard link)"))
      << run.console;
  EXPECT_TRUE(run.HasLine("WARNING: Error opening Log file run.log: it has another name (a hard link)")) << run.console;
  EXPECT_EQ(hard.Read("victim.txt"), "kept");
  EXPECT_EQ(hard.Read("other-victim.txt"), "kept");
}

// A working folder deeper than the system can name (past 4,096 bytes) still
// tells the logs from the data files: both logs are written.
TEST(ProgramHazards, AWorkingFolderPastPathMaxKeepsBothLogs) {
  ScratchFolder folder;
  fs::copy_file(kBlock, folder / "block.stp");
  const std::string part(250, 'd');
  std::string script = "set -e";
  for (int level = 0; level < 18; ++level) script += "; mkdir " + part + "; cd " + part;
  script += "; cp ../";
  for (int level = 1; level < 18; ++level) script += "../";
  script += "block.stp in.stp; \"$0\" -iin.stp -oout.gav -xrun.xml -lrun.log; ls";
  ProgramRun run = RunProgram("/bin/bash", {"-c", script, STEP2GAV_PATH}, folder.path());
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_EQ(run.console.find("is the name of the input or output file"), std::string::npos) << run.console;
  for (const char* file : {"out.gav", "run.xml", "run.log"}) EXPECT_TRUE(run.HasLine(file)) << file;
}

// An existing output in a folder that takes no new file fails the up-front
// check, not the run after the whole translation. Root may write anywhere:
// the run then drops to an unprivileged user.
TEST(ProgramHazards, AReadOnlyOutputFolderFailsTheFileCheck) {
  ScratchFolder folder;
  fs::copy_file(kBlock, folder / "in.stp");
  fs::create_directory(folder / "out");
  std::ofstream(folder / "out" / "part.gav") << "earlier";
  fs::permissions(folder / "out" / "part.gav", fs::perms::all);
  fs::permissions(folder / "out", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(folder.path(), fs::perms::all);
  const testing_support::OtherUserProgram program(STEP2GAV_PATH);
  ProgramRun run = program.Run({"-iin.stp", "-oout/part.gav"}, folder.path());
  fs::permissions(folder / "out", fs::perms::all);
  EXPECT_EQ(run.exit_status, 99) << run.console;
  EXPECT_TRUE(run.HasLine("ERROR  : Cannot open output file: out/part.gav: Permission denied")) << run.console;
  EXPECT_EQ(Contents(folder / "out" / "part.gav"), "earlier");
}

// A chain of product definitions, each the assembly of the next, used there
// `uses` times. The last one may name a document, a file it is read from.
std::string AssemblyChain(int levels, int uses = 1, const std::string& last_document = "") {
  std::string text =
      "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
      "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n"
      "#1=APPLICATION_CONTEXT('automotive design');\n#2=PRODUCT_CONTEXT('',#1,'mechanical');\n"
      "#3=PRODUCT_DEFINITION_CONTEXT('part definition',#1,'design');\n";
  for (int i = 1; i <= levels + 1; ++i) {
    const std::string n = std::to_string(i);
    const std::string at = std::to_string(10 * i);
    text += "#" + at + "1=PRODUCT('p" + n + "','p" + n + "','',(#2));\n";
    text += "#" + at + "2=PRODUCT_DEFINITION_FORMATION('','',#" + at + "1);\n";
    text += "#" + at + "3=PRODUCT_DEFINITION('d" + n + "','',#" + at + "2,#3);\n";
    for (int use = 0; i > 1 && use < uses; ++use)
      text += "#" + at + std::to_string(4 + use) + "=NEXT_ASSEMBLY_USAGE_OCCURRENCE('u" + n + "_" +
              std::to_string(use) + "','','',#" + std::to_string(10 * (i - 1)) + "3,#" + at + "3,$);\n";
  }
  if (!last_document.empty())
    text += "#7=DOCUMENT_FILE('" + last_document + "','',$,#8,'',$);\n#8=DOCUMENT_TYPE('');\n" +
            "#9=APPLIED_DOCUMENT_REFERENCE(#7,'',(#" + std::to_string(10 * (levels + 1)) + "3));\n";
  return text + "ENDSEC;\nEND-ISO-10303-21;\n";
}

// Assemblies are walked by recursion: a chain of the kernel's limit (1000
// levels) is read, a deeper one is refused with a message, never a crash.
TEST(ProgramHazards, AssemblyChainsDeeperThanTheLimitAreRefused) {
  ScratchFolder folder;
  folder.Write("limit.stp", AssemblyChain(1000));
  folder.Write("deeper.stp", AssemblyChain(1001));
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-ideeper.stp", "-odeeper.gav"}, folder.path());
  EXPECT_EQ(run.exit_status, 30) << run.console;
  EXPECT_TRUE(run.HasLine("ERROR  : The assembly structure is deeper than 1000 levels")) << run.console;
  EXPECT_FALSE(fs::exists(folder / "deeper.gav"));

  run = RunProgram(STEP2GAV_PATH, {"-ilimit.stp", "-olimit.gav"}, folder.path());
  EXPECT_NE(run.exit_status, -1) << run.console;
  EXPECT_FALSE(run.HasLine("ERROR  : The assembly structure is deeper than 1000 levels")) << run.console;
}

// Products used twice by the one above, level after level, in one file or
// through a file per level: each is read, placed and checked once per use
// above it, never once per path from the top (2^60 here). A run that does
// not end is ended by this program: exit 124.
TEST(ProgramHazards, SharedSubassembliesAreReadInLinearTime) {
  ScratchFolder folder;
  folder.Write("shared.stp", AssemblyChain(60, 2));
  constexpr int kFiles = 40;
  for (int i = 0; i < kFiles; ++i)
    folder.Write("f" + std::to_string(i) + ".stp",
                 AssemblyChain(1, 2, i + 1 < kFiles ? "f" + std::to_string(i + 1) + ".stp" : std::string()));
  for (const char* input : {"shared.stp", "f0.stp"}) {
    SCOPED_TRACE(input);
    ProgramRun run = RunProgram(kTimeout, {"60", STEP2GAV_PATH, std::string("-i") + input, "-oout.gav"}, folder.path());
    EXPECT_EQ(run.exit_status, 0) << run.console;
    EXPECT_TRUE(fs::is_regular_file(folder / "out.gav"));
    fs::remove(folder / "out.gav");
  }
}

// One coordinates list of `points` points shared by `items` tessellated
// solids of one triangle each.
std::string SharedCoordinates(int points, int items) {
  std::string text =
      "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
      "FILE_SCHEMA(('AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF'));\nENDSEC;\nDATA;\n#1=COORDINATES_LIST(''," +
      std::to_string(points) + ",(";
  for (int i = 0; i < points; ++i)
    text += (i > 0 ? ",(" : "(") + std::to_string(i % 1000) + ".," + std::to_string(i / 1000) + ".,0.)";
  text += "));\n";
  std::string listed;
  for (int j = 0; j < items; ++j) {
    const std::string face = "#" + std::to_string(100 + 2 * j), solid = "#" + std::to_string(101 + 2 * j);
    text += face + "=TRIANGULATED_FACE('',#1,3,(),$,(),((" + std::to_string(j % points + 1) + "," +
            std::to_string((j + 1) % points + 1) + "," + std::to_string((j + 1000) % points + 1) + ")));\n";
    text += solid + "=TESSELLATED_SOLID('',(" + face + "),$);\n";
    listed += (j > 0 ? "," : "") + solid;
  }
  return text +
         "#20=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
         "#21=(NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.));\n"
         "#24=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNIT_ASSIGNED_CONTEXT((#20,#21)) "
         "REPRESENTATION_CONTEXT('',''));\n"
         "#30=TESSELLATED_SHAPE_REPRESENTATION('',(" +
         listed +
         "),#24);\n#40=APPLICATION_CONTEXT('');\n#41=PRODUCT_CONTEXT('',#40,'mechanical');\n"
         "#42=PRODUCT_DEFINITION_CONTEXT('part definition',#40,'design');\n#43=PRODUCT('p','p','',(#41));\n"
         "#44=PRODUCT_DEFINITION_FORMATION('1','',#43);\n#45=PRODUCT_DEFINITION('design','',#44,#42);\n"
         "#46=PRODUCT_DEFINITION_SHAPE('','',#45);\n#47=PROPERTY_DEFINITION_REPRESENTATION(#46,#30);\n"
         "ENDSEC;\nEND-ISO-10303-21;\n";
}

// Items sharing one coordinates list are read in time linear in the file,
// not once over the list per item (8e9 steps here). A run that does not end
// is ended by this program: exit 124.
TEST(ProgramHazards, ItemsSharingACoordinatesListAreReadInLinearTime) {
  ScratchFolder folder;
  folder.Write("shared.stp", SharedCoordinates(200000, 40000));
  const ProgramRun run = RunProgram(kTimeout, {"60", STEP2GAV_PATH, "-ishared.stp", "-oout.gav"}, folder.path());
  EXPECT_EQ(run.exit_status, 0) << run.console.substr(0, 2000);
  EXPECT_TRUE(fs::is_regular_file(folder / "out.gav"));
}

// The example block beside products used twice by the one above, 80 levels
// deep: the validation properties of the assemblies are summed once per
// subassembly, never once per path from the top (2^80), and so deep a
// structure is no cycle.
TEST(ProgramHazards, ValidationPropertiesOfSharedSubassembliesTakeLinearTime) {
  ScratchFolder folder;
  std::string text = Contents(kBlock);
  std::string chain;
  constexpr int kLevels = 80;
  for (int i = 0; i <= kLevels; ++i) {
    const std::string at = std::to_string(900000 + 100 * i), n = std::to_string(i);
    chain += "#" + at + "=PRODUCT('p" + n + "','p" + n + "','',());\n";
    chain += "#" + std::to_string(900001 + 100 * i) + "=PRODUCT_DEFINITION_FORMATION('1','',#" + at + ");\n";
    chain += "#" + std::to_string(900002 + 100 * i) + "=PRODUCT_DEFINITION('design','',#" +
             std::to_string(900001 + 100 * i) + ",$);\n";
    for (int use = 0; i > 0 && use < 2; ++use)
      chain += "#" + std::to_string(900003 + 100 * i + use) + "=NEXT_ASSEMBLY_USAGE_OCCURRENCE('u" + n + "_" +
               std::to_string(use) + "','','',#" + std::to_string(900002 + 100 * (i - 1)) + ",#" +
               std::to_string(900002 + 100 * i) + ",'');\n";
  }
  text.insert(text.rfind("ENDSEC;"), chain);
  folder.Write("chain.stp", text);
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-ichain.stp", "-ochain.gav"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  run = RunProgram(kTimeout, {"60", GAV2STEP_PATH, "-ichain.gav", "-ochain_out.stp", "-f242"}, folder.path(),
                   {{"KOR_2STEP_CONV_VALIDATION_PROPERTY", "1"}});
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_TRUE(fs::is_regular_file(folder / "chain_out.stp"));
}

}  // namespace
