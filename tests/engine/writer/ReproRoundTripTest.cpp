// Small files cut from real parts, each showing a fault once found: read,
// written back by default and read by Open CASCADE, they give what their
// source gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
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
    // A line from the origin to (6.123E-17, 0, 0): its bound of rounding was
    // the two points' own, vanishing there, so the line was read as an edge
    // the kernel could not make and its two faces were lost.
    {"translator8/zero_line_origin.stp", "a block with a line of no length at the origin"},
    // A line of 1e-9 mm written with a vector of 1e-9, which readers took for
    // none: the written block fell into three shells.
    {"translator8/short_line_1e-9.stp", "a block with one edge split off as a line of 1e-9 mm"},
    // A band on an offset of a turned circle bounded by its two circles
    // alone: written with a profile declared open, readers took the other
    // band between the circles.
    {"translator8/offset_ring_two_circles.stp", "a ring whose band of an offset surface has no seam"},
};

// What Open CASCADE reads of the written file is what it reads of the
// source (returned).
OcctShape ExpectReadAsTheSource(const std::string& source, const std::string& written_file) {
  const OcctShape expected = ReadWithOpenCascade(source);
  const OcctShape written = ReadWithOpenCascade(written_file);
  EXPECT_TRUE(expected.read && written.read);
  EXPECT_EQ(written.counts, expected.counts);
  EXPECT_TRUE(written.valid);
  EXPECT_NEAR(written.area, expected.area, 1e-5 * expected.area);
  EXPECT_NEAR(written.volume, expected.volume, 1e-5 * std::abs(expected.volume) + 1e-9);
  return expected;
}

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

  ExpectReadAsTheSource(source, out);
}

INSTANTIATE_TEST_SUITE_P(Repro, ReproRoundTrip, ::testing::ValuesIn(kReproFiles),
                         [](const ::testing::TestParamInfo<ReproFile>& info) {
                           std::string name = fs::path(info.param.file).stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// translator7/short_line.stp (a 20 x 10 x 5 block whose edge from its
// corner #14 along x is split at #600) with the split-off line `length` mm
// long, every point moved by `at` mm along each axis and the block's far
// corners at x = `far_x` (before the move). A length below the rounding of
// coordinates at `at` leaves the line's two ends at one point.
std::string ShortLineSource() { return writer_test::SharedDir() + "/repro/translator7/short_line.stp"; }

std::string ShortLineVariant(const std::string& folder, double length, double at, double far_x) {
  std::ifstream in(ShortLineSource(), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) return "";
  const auto number = [](double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17G", value);
    std::string written = buffer;  // a STEP real has its point
    if (written.find('.') == std::string::npos) written.insert(std::min(written.find('E'), written.size()), ".");
    return written;
  };
  static const std::regex kPoint(R"(CARTESIAN_POINT\('',\(([^,()]+),([^,()]+),([^,()]+)\)\))");
  std::string moved;
  auto from = text.cbegin();
  for (std::sregex_iterator it(text.cbegin(), text.cend(), kPoint), end; it != end; ++it) {
    const std::smatch& match = *it;
    double xyz[3] = {std::stod(match[1]), std::stod(match[2]), std::stod(match[3])};
    if (xyz[0] == 5e-3) xyz[0] = length;  // #600, the split
    if (xyz[0] == 20.0) xyz[0] = far_x;
    moved.append(from, match[0].first);
    moved +=
        "CARTESIAN_POINT('',(" + number(xyz[0] + at) + "," + number(xyz[1] + at) + "," + number(xyz[2] + at) + "))";
    from = match[0].second;
  }
  moved.append(from, text.cend());
  const std::string path = folder + "/source.stp";
  std::ofstream(path, std::ios::binary) << moved;
  return path;
}

struct ShortLine {
  double length;  // mm
  double at;      // mm, along each axis
  bool left_out;  // its two vertices are one point: named and left out of its loops
  double far_x = 20.0;
};

void PrintTo(const ShortLine& c, std::ostream* out) {
  *out << c.length << " mm at " << c.at << " mm" << (c.far_x != 20.0 ? " in a long block" : "");
}

// Lines of no length are left out of their loops, named, their faces kept;
// any longer one is an edge, written so that a reader finds it. Either way
// Open CASCADE reads the written block as the source.
class ShortLineRoundTrip : public ::testing::TestWithParam<ShortLine> {};

TEST_P(ShortLineRoundTrip, OpenCascadeReadsTheWrittenBlockAsTheSource) {
  const ShortLine& c = GetParam();
  ScratchFolder folder;
  const std::string source = ShortLineVariant(folder.path(), c.length, c.at, c.far_x);
  if (source.empty()) SHARED_DATA_ABSENT() << ShortLineSource();
  auto run = RunProgram(STEP2GAV_PATH, {"-i" + source, "-oin.gav"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  EXPECT_EQ(run.console.find("ERROR"), std::string::npos) << run.console;
  EXPECT_EQ(run.console.find("edge_curve #603 is a line between two vertices at one point: it is left out of its "
                             "loops") != std::string::npos,
            c.left_out)
      << run.console;
  const std::string out = folder.Path("out.stp");
  run = RunProgram(GAV2STEP_PATH, {"-iin.gav", "-o" + out}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;

  EXPECT_EQ(ExpectReadAsTheSource(source, out).counts[0], 1);
}

// Lengths 0 .. 0.005 mm at the origin, 1, 1e3 and 1e6 mm: the two ends are
// one point up to the rounding of the model's coordinates (a few units in
// the last place of its largest) or the kernel's shortest line.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ShortLineRoundTrip,
    ::testing::Values(ShortLine{0, 0, true}, ShortLine{1e-17, 0, true}, ShortLine{1e-12, 0, true},
                      ShortLine{1e-9, 0, false}, ShortLine{1e-6, 0, false}, ShortLine{5e-3, 0, false},
                      ShortLine{0, 1, true}, ShortLine{1e-17, 1, true}, ShortLine{1e-12, 1, true},
                      ShortLine{1e-9, 1, false}, ShortLine{1e-6, 1, false}, ShortLine{5e-3, 1, false},
                      ShortLine{0, 1e3, true}, ShortLine{1e-17, 1e3, true}, ShortLine{1e-12, 1e3, true},
                      ShortLine{1e-9, 1e3, false}, ShortLine{1e-6, 1e3, false}, ShortLine{5e-3, 1e3, false},
                      ShortLine{0, 1e6, true}, ShortLine{1e-17, 1e6, true}, ShortLine{1e-12, 1e6, true},
                      ShortLine{1e-9, 1e6, true}, ShortLine{1e-6, 1e6, false}, ShortLine{5e-3, 1e6, false},
                      // At the origin of a block reaching 1e6 mm: the model's
                      // coordinates round as far as the line is long.
                      ShortLine{1e-9, 0, true, 1e6}, ShortLine{1e-6, 0, false, 1e6}),
    [](const ::testing::TestParamInfo<ShortLine>& info) {
      char name[64];
      std::snprintf(name, sizeof name, "L%g_at%g%s", info.param.length, info.param.at,
                    info.param.far_x != 20.0 ? "_long" : "");
      std::string text = name;
      for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return text;
    });

}  // namespace
