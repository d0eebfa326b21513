// Solids asked for (-P51 and the other ways to ConvertToSolidModelAll): a
// volume is written as a solid only on faces that close up, read back by
// Open CASCADE.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ProgramRunner.h"
#include "WriterTestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;
using testing_support::ScratchFolder;
using writer_test::OcctShape;
using writer_test::ReadWithOpenCascade;

std::string WrittenText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// Every way to ask for solids; the first asks for none.
struct SolidRequest {
  const char* what;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
  bool asked;
};

const std::vector<SolidRequest> kRequests = {
    {"no request", {}, {}, false},
    {"-P51", {"-P51"}, {}, true},
    {"-P141", {"-P141"}, {}, true},
    {"-P721", {"-P721"}, {}, true},
    {"the variable", {}, {{"KOR_2STEP_CONVERT_TO_SOLID_MODEL_ALL", "1"}}, true},
};

constexpr const char* kNotClosed = "its faces do not close up";

// gav2STEP writes in.gav of folder as out, with solids asked for as the request says.
testing_support::ProgramRun WriteAsAsked(const SolidRequest& request, const ScratchFolder& folder,
                                         const std::string& out) {
  std::vector<std::string> arguments = {"-iin.gav", "-o" + out};
  arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
  return RunProgram(GAV2STEP_PATH, arguments, folder.path(), request.environment);
}

// The open shell of five faces (a box without its lid) stays a surface
// model however solids are asked for, and a request is told why.
TEST(SolidOption, AnOpenShellIsNeverWrittenAsASolid) {
  const std::string source = writer_test::SharedDir() + "/fixtures-occt/ap214/shell.stp";
  if (!fs::exists(source)) SHARED_DATA_ABSENT() << source;
  const OcctShape expected = ReadWithOpenCascade(source);
  ASSERT_TRUE(expected.read);
  ASSERT_EQ(expected.counts[0], 0);
  ScratchFolder folder;
  auto run = RunProgram(STEP2GAV_PATH, {"-i" + source, "-oin.gav"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  for (const SolidRequest& request : kRequests) {
    SCOPED_TRACE(request.what);
    const std::string out = folder.Path("out.stp");
    run = WriteAsAsked(request, folder, out);
    ASSERT_EQ(run.exit_status, 0) << run.console;
    const std::string text = WrittenText(out);
    EXPECT_EQ(text.find("CLOSED_SHELL"), std::string::npos);
    EXPECT_EQ(text.find("MANIFOLD_SOLID_BREP"), std::string::npos);
    EXPECT_EQ(run.console.find(kNotClosed) != std::string::npos, request.asked) << run.console;
    const OcctShape written = ReadWithOpenCascade(out);
    ASSERT_TRUE(written.read);
    EXPECT_EQ(written.counts, expected.counts);
    EXPECT_TRUE(written.valid);
    EXPECT_NEAR(written.area, expected.area, 1e-6 * expected.area);
  }
}

// The closed box declared an open shell of a surface model: asked for, it is
// a solid of the box's volume; not asked for, it stays a surface model.
TEST(SolidOption, FacesThatCloseUpAreASolidWhenAskedFor) {
  const std::string box = writer_test::SharedDir() + "/fixtures-occt/ap214/box.stp";
  if (!fs::exists(box)) SHARED_DATA_ABSENT() << box;
  const OcctShape solid = ReadWithOpenCascade(box);
  ASSERT_TRUE(solid.read);
  ASSERT_EQ(solid.counts[0], 1);
  std::string text = WrittenText(box);
  Replace(text, "ADVANCED_BREP_SHAPE_REPRESENTATION", "MANIFOLD_SURFACE_SHAPE_REPRESENTATION");
  Replace(text, "MANIFOLD_SOLID_BREP('',#16)", "SHELL_BASED_SURFACE_MODEL('',(#16))");
  Replace(text, "CLOSED_SHELL", "OPEN_SHELL");
  ScratchFolder folder;
  const std::string source = folder.Write("open_box.stp", text);
  auto run = RunProgram(STEP2GAV_PATH, {"-i" + source, "-oin.gav"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  for (const SolidRequest& request : kRequests) {
    SCOPED_TRACE(request.what);
    const std::string out = folder.Path("out.stp");
    run = WriteAsAsked(request, folder, out);
    ASSERT_EQ(run.exit_status, 0) << run.console;
    EXPECT_EQ(run.console.find(kNotClosed), std::string::npos) << run.console;
    EXPECT_EQ(WrittenText(out).find("MANIFOLD_SOLID_BREP") != std::string::npos, request.asked);
    const OcctShape written = ReadWithOpenCascade(out);
    ASSERT_TRUE(written.read);
    EXPECT_EQ(written.counts[0], request.asked ? 1 : 0);
    EXPECT_TRUE(written.valid);
    EXPECT_NEAR(written.area, solid.area, 1e-6 * solid.area);
    if (request.asked) {
      EXPECT_NEAR(written.volume, solid.volume, 1e-6 * solid.volume);
    }
  }
}

}  // namespace
