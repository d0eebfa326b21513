// Small files cut from real parts, each showing a fault once found: read,
// written back by default and read by Open CASCADE, they give what their
// source gives.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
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

struct ReproFile {
  const char* file;  // below repro/ of the shared data
  const char* what;
};

const std::vector<ReproFile> kReproFiles = {
    // A thread's flank on a b-spline surface that is an extrusion whose
    // directrix winds along the sweep: written as an extrusion, it covered
    // itself, and the edges bounded another, larger face.
    {"translator6/extrusion_face.stp", "one face on a degree 13 x 1 b-spline surface that is an extrusion"},
    // Edges shorter than the file's uncertainty (0.01 mm) but of some length
    // are edges: their lines were once left out of their loops and their
    // vertices made one.
    {"translator7/short_line.stp", "a block with one edge split off as a line of 0.005 mm: 13 edges, 9 vertices"},
    {"translator7/short_line_0.00012.stp", "a block with one edge split off as a line of 0.00012 mm"},
    {"translator7/thin_band.stp", "a cylinder whose side holds a band 0.009 mm high, as a thread's crest"},
    {"translator7/thin_strip.stp", "a cube whose side holds a strip 0.009 mm wide"},
    // An annulus sector on a quarter-turn net whose profile runs across the
    // axis: written as a surface of revolution, which turns a full turn, it
    // met itself, and the edges bounded another face.
    {"translator7/revolution_over_axis.stp", "one face on a rational b-spline surface that is a quarter turn"},
    // A band on an offset of a turned circle bounded by its two circles
    // alone: written with a profile declared open, readers took the other
    // band between the circles.
    {"translator8/offset_ring_two_circles.stp", "a ring whose band of an offset surface has no seam"},
};

class ReproRoundTrip : public ::testing::TestWithParam<ReproFile> {};

TEST_P(ReproRoundTrip, OpenCascadeReadsTheWrittenFileAsTheSource) {
  const std::string source = writer_test::SharedDir() + "/repro/" + GetParam().file;
  if (!fs::exists(source)) SHARED_DATA_ABSENT() << source;
  SCOPED_TRACE(GetParam().what);
  ScratchFolder folder;
  auto run = RunProgram(STEP2GAV_PATH, {"-i" + source, "-oin.gav"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  const std::string out = folder.Path("out.stp");
  run = RunProgram(GAV2STEP_PATH, {"-iin.gav", "-o" + out}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;

  const OcctShape expected = ReadWithOpenCascade(source);
  const OcctShape written = ReadWithOpenCascade(out);
  ASSERT_TRUE(expected.read && written.read);
  EXPECT_EQ(written.counts, expected.counts);
  EXPECT_TRUE(written.valid);
  EXPECT_NEAR(written.area, expected.area, 1e-5 * expected.area);
  EXPECT_NEAR(written.volume, expected.volume, 1e-5 * std::abs(expected.volume) + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Repro, ReproRoundTrip, ::testing::ValuesIn(kReproFiles),
                         [](const ::testing::TestParamInfo<ReproFile>& info) {
                           std::string name = fs::path(info.param.file).stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
