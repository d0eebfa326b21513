/*
 * Tests the command-line scanning of STEP2gav and gav2STEP through ParseCommandLine. Scan turns a
 * list of strings into a null-terminated argv, fills input, output and the options record, and
 * returns the scan status. The Scan2Gav fixture gives each test a scratch folder that holds an
 * empty a.stp, so the -i input exists. The tests check defaults derived from the program path,
 * which switches fill which fields, and which status code wins when several switches fail or are
 * ignored.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GavToStepCommandLine.h"
#include "ProgramRunner.h"
#include "StepToGavCommandLine.h"

namespace {

using testing_support::ScratchFolder;

template <class Options>
int Scan(std::vector<std::string> arguments, std::string& input, std::string& output, Options& options) {
  std::vector<char*> argv;
  frame::ScanLog log;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(arguments.size()), argv.data(), input, output, options, log);
}

class Scan2Gav : public ::testing::Test {
 protected:
  // -i is only checked for existence, so an empty file is enough.
  void SetUp() override { folder_.Write("a.stp", ""); }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  ScratchFolder folder_;
  std::string input_;
  std::string output_;
  ko_QnStepToGavOpt options_;
};

TEST_F(Scan2Gav, SchemaFolderDefaultsToTheProgramsFolder) {
  struct Case {
    const char* program;
    const char* schemas;
  };
  // The default is the program's folder plus "schemas", kept with the same separator. A bare
  // program name with no folder gives "./schemas".
  const Case cases[] = {
      {"C:\\tools\\STEP2gav.exe", "C:\\tools\\schemas"},
      {"STEP2gav", "./schemas"},
      {"/opt/pellam/bin/STEP2gav", "/opt/pellam/bin/schemas"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Scan({c.program, "-i" + Path("a.stp"), "-oout.gav"}, input_, output_, options_), 0);
    EXPECT_STREQ(options_.SchemaFilesPath, c.schemas) << c.program;
  }
}

TEST_F(Scan2Gav, SharedSwitchesFillTheRecord) {
  EXPECT_EQ(Scan({"STEP2gav", "-i" + Path("a.stp"), "-oout/x.gav", "-sdir/schemas", "-xlogs/run.xml", "-llogs/run.log",
                  "-d3", "-P198002", "-@1channel"},
                 input_, output_, options_),
            0);
  // Paths keep the separators they were given with.
  EXPECT_EQ(input_, Path("a.stp"));
  EXPECT_EQ(output_, "out/x.gav");
  EXPECT_STREQ(options_.SchemaFilesPath, "dir/schemas");
  EXPECT_STREQ(options_.XmlLogFileName, "logs/run.xml");
  EXPECT_STREQ(options_.TextLogFileName, "logs/run.log");
  EXPECT_EQ(options_.DebugLevel, 3);
  EXPECT_EQ(options_.ProductId, 198002);
  EXPECT_STREQ(options_.ShareProgressInfoName, "channel");
}

TEST_F(Scan2Gav, NumbersKeepTheirValueWithoutDigitsAndOtherProgressSwitchesAreIgnored) {
  // A number switch without a number keeps its value and says so.
  EXPECT_EQ(Scan({"STEP2gav", "-i" + Path("a.stp"), "-oout.gav", "-d", "-Pabc", "-@2channel", "-@"}, input_, output_,
                 options_),
            frame::kIgnoredArgument);
  // "-d" with no digits leaves DebugLevel at 0, and "-Pabc" leaves ProductId at 198001.
  // "-@2channel" and a bare "-@" leave the share name empty.
  EXPECT_EQ(options_.DebugLevel, 0);
  EXPECT_EQ(options_.ProductId, 198001);
  EXPECT_STREQ(options_.ShareProgressInfoName, "");
}

TEST_F(Scan2Gav, AMissingConfigFileWarnsEvenWhenALaterOneExists) {
  folder_.Write("real.ini", "[STEP2GAV]\n");
  // The missing none.ini sets status 60, and reading real.ini afterwards does not clear it.
  EXPECT_EQ(Scan({"STEP2gav", "-cnone.ini", "-c" + Path("real.ini"), "-i" + Path("a.stp"), "-oout.gav"}, input_,
                 output_, options_),
            60);
}

TEST_F(Scan2Gav, AStopCodeOutlivesLaterWarnings) {
  const std::string long_path(261, 's');
  // The 261-character -s value sets 320. The later switches, which would only warn, do not replace
  // that status.
  EXPECT_EQ(
      Scan({"STEP2gav", "-s" + long_path, "-Z", "-cnone.ini", "-l" + long_path, "-i" + Path("a.stp"), "-oout.gav"},
           input_, output_, options_),
      320);
  EXPECT_STREQ(options_.SchemaFilesPath, "./schemas");  // the field was left alone, so it got the default
}

TEST(Scan2Step, TriesTheGavExtensionAndKeepsTheOutputsSeparators) {
  ScratchFolder folder;
  folder.Write("part.gav", "");
  std::string input, output;
  ko_QnGavToStepOpt options;
  for (const std::string output_path : {"out/dir/x.stp", "out\\dir\\x.stp"}) {
    // -i names "part" with no extension. The scan finds part.gav and stores that path as input,
    // while output is stored exactly as given.
    EXPECT_EQ(Scan({"gav2STEP", "-i" + (folder / "part").string(), "-o" + output_path}, input, output, options), 0);
    EXPECT_EQ(input, (folder / "part.gav").string());
    EXPECT_EQ(output, output_path);
  }
}

}  // namespace
