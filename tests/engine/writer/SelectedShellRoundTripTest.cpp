// -e on every kind of shell it can name, read and written back by default and
// read by Open CASCADE: a solid's outer shell is the solid with its voids, a
// void's shell the cavity as a solid of its own, the shells of a surface model
// shells in the sense the model gives them; a face that cannot be read is
// named and, being all that was selected, fails the run.
#include <gtest/gtest.h>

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

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string WithInstances(std::string text, const std::string& instances) {
  return text.insert(text.rfind("ENDSEC;"), instances);
}

// The inputs: the shared solid with a spherical void (a 30 mm cube less a
// sphere of radius 5) and the example block (20 x 10 x 5 mm; faces #53 and
// #75 200 mm2 each, #91 and #106 100, #116 and #125 50) made into surface
// models and given a face that cannot be read.
void WriteInputs(const ScratchFolder& folder) {
  const std::string block = folder.Read(std::string(EXAMPLES_DIR) + "/block.stp");
  folder.Write("block.stp", block);
  const std::string surface_model =
      Replaced(block, "ADVANCED_BREP_SHAPE_REPRESENTATION", "MANIFOLD_SURFACE_SHAPE_REPRESENTATION");
  // Two open shells, one of them turned.
  folder.Write("open.stp", WithInstances(Replaced(surface_model, "#127=MANIFOLD_SOLID_BREP('block',#126);",
                                                  "#127=SHELL_BASED_SURFACE_MODEL('block',(#901,#903));"),
                                         "#900=OPEN_SHELL('',(#53,#75,#91));\n"
                                         "#901=ORIENTED_OPEN_SHELL('',*,#900,.F.);\n"
                                         "#903=OPEN_SHELL('',(#106,#116,#125));\n"));
  // A closed shell that bounds no solid.
  folder.Write("closed.stp", Replaced(surface_model, "#127=MANIFOLD_SOLID_BREP('block',#126);",
                                      "#127=SHELL_BASED_SURFACE_MODEL('block',(#126));"));
  // The bottom face on a plane without its placement: no surface to read.
  folder.Write("unreadable.stp", Replaced(block, "#52=PLANE('',#51);", "#52=PLANE('',$);"));
}

constexpr double kVoidSolid = 26476.4;  // mm3: the cube less its void
constexpr double kCavity = 523.599;     // mm3: the sphere of the void
constexpr double kNoVolume = -1.0;      // a row of no solid: its volume is not asked

struct ShellRow {
  const char* name;
  const char* file;  // made by WriteInputs, or below the shared data
  const char* id;
  const char* kind;  // what the id names
  int exit_code;
  std::vector<std::string> lines;  // console lines the run must print (none: no warning at all)
  // What Open CASCADE reads of the written file.
  int solids;
  int shells;
  int faces;
  double volume;        // mm3
  double area;          // mm2
  int orientation = 0;  // sign of the faces' own volume (open shells: their sense); 0 not asked
};

void PrintTo(const ShellRow& row, std::ostream* out) { *out << row.name; }

const std::string kVoid = "fixtures-occt/ap214/void.stp";

class SelectedShellRoundTrip : public ::testing::TestWithParam<ShellRow> {};

TEST_P(SelectedShellRoundTrip, OpenCascadeReadsWhatTheSelectionNames) {
  const ShellRow& row = GetParam();
  SCOPED_TRACE(row.kind);
  ScratchFolder folder;
  WriteInputs(folder);
  std::string input = row.file;
  if (input == kVoid) {
    input = writer_test::SharedDir() + "/" + kVoid;
    if (!fs::exists(input)) SHARED_DATA_ABSENT() << input;
  }
  auto run =
      RunProgram(STEP2GAV_PATH, {"-i" + input, "-oin.gav", "-xrun.xml", std::string("-e") + row.id}, folder.path());
  ASSERT_EQ(run.exit_status, row.exit_code) << run.console;
  testing_support::ExpectXmlLogHoldsShownMessages(run, folder.Read("run.xml"));
  for (const std::string& line : row.lines)
    EXPECT_TRUE(run.HasLine(line)) << "missing \"" << line << "\" in:\n" << run.console;
  if (row.lines.empty()) {
    EXPECT_EQ(run.console.find("WARNING"), std::string::npos) << run.console;
    EXPECT_EQ(run.console.find("ERROR"), std::string::npos) << run.console;
  }
  if (row.exit_code != 0) {
    EXPECT_FALSE(fs::exists(folder / "in.gav"));
    return;
  }

  const std::string out = folder.Path("out.stp");
  run = RunProgram(GAV2STEP_PATH, {"-iin.gav", "-o" + out}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  const OcctShape written = ReadWithOpenCascade(out);
  ASSERT_TRUE(written.read);
  EXPECT_EQ(written.counts[0], row.solids);
  EXPECT_EQ(written.counts[1], row.shells);
  EXPECT_EQ(written.counts[2], row.faces);
  EXPECT_TRUE(written.valid);
  EXPECT_NEAR(written.area, row.area, 1e-4 * row.area);
  if (row.volume != kNoVolume) {
    EXPECT_NEAR(written.volume, row.volume, 1e-4 * row.volume);
  }
  if (row.orientation != 0) {
    EXPECT_EQ(written.face_volume > 0 ? 1 : -1, row.orientation) << written.face_volume;
  }
}

const std::string kNothingRead =
    "ERROR  : Nothing could be read from the input STEP file: what -e selects holds nothing that could be read";

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfShell, SelectedShellRoundTrip,
    ::testing::Values(
        // A solid and its closed shell: the solid.
        ShellRow{"ManifoldSolid", "block.stp", "127", "MANIFOLD_SOLID_BREP", 0, {}, 1, 1, 6, 1000.0, 700.0},
        ShellRow{"ClosedShellOfASolid", "block.stp", "126", "its CLOSED_SHELL", 0, {}, 1, 1, 6, 1000.0, 700.0},
        // A solid with a void, and its outer shell: the solid with its void.
        ShellRow{"SolidWithAVoid", kVoid.c_str(), "15", "BREP_WITH_VOIDS", 0, {}, 1, 2, 7, kVoidSolid, 5714.16},
        ShellRow{"OuterShellOfASolidWithAVoid",
                 kVoid.c_str(),
                 "16",
                 "its outer CLOSED_SHELL",
                 0,
                 {},
                 1,
                 2,
                 7,
                 kVoidSolid,
                 5714.16},
        // The void, turned or as written: the cavity, a solid of its own.
        ShellRow{
            "VoidShell", kVoid.c_str(), "345", "the void's ORIENTED_CLOSED_SHELL", 0, {}, 1, 1, 1, kCavity, 314.159},
        ShellRow{"ClosedShellUnderAVoid",
                 kVoid.c_str(),
                 "346",
                 "the CLOSED_SHELL the void turns",
                 0,
                 {},
                 1,
                 1,
                 1,
                 kCavity,
                 314.159},
        // Shells of a surface model: shells, turned as the model turns them;
        // the model itself as with its product, one shell of it a shell.
        ShellRow{"SurfaceModel", "open.stp", "127", "SHELL_BASED_SURFACE_MODEL", 0, {}, 0, 2, 6, kNoVolume, 700.0},
        ShellRow{"OpenShell", "open.stp", "903", "OPEN_SHELL", 0, {}, 0, 1, 3, kNoVolume, 200.0, 1},
        ShellRow{
            "OrientedOpenShell", "open.stp", "901", "ORIENTED_OPEN_SHELL (.F.)", 0, {}, 0, 1, 3, kNoVolume, 500.0, -1},
        ShellRow{"OpenShellUnderAnOrientedOne",
                 "open.stp",
                 "900",
                 "the OPEN_SHELL it turns",
                 0,
                 {},
                 0,
                 1,
                 3,
                 kNoVolume,
                 500.0,
                 1},
        ShellRow{"ClosedShellOfASurfaceModel",
                 "closed.stp",
                 "126",
                 "CLOSED_SHELL of a surface model",
                 0,
                 {},
                 0,
                 1,
                 6,
                 kNoVolume,
                 700.0},
        // A face: an isolated face; one that cannot be read: named, and the
        // run, which read nothing, fails.
        ShellRow{"Face", "block.stp", "53", "ADVANCED_FACE", 0, {}, 0, 1, 1, kNoVolume, 200.0},
        ShellRow{"FaceOfAVoid", kVoid.c_str(), "347", "the void's ADVANCED_FACE", 0, {}, 0, 1, 1, kNoVolume, 314.159},
        ShellRow{"UnreadableFace",
                 "unreadable.stp",
                 "53",
                 "ADVANCED_FACE on a plane without its placement",
                 30,
                 {"WARNING: advanced_face #53 could not be read: it is not read", kNothingRead},
                 0,
                 0,
                 0,
                 kNoVolume,
                 0.0},
        // A solid, or its closed shell, that loses a face: an open shell of
        // the five others, named, never a closed shell with a hole.
        ShellRow{"SolidLosingAFace",
                 "unreadable.stp",
                 "127",
                 "MANIFOLD_SOLID_BREP with a face that cannot be read",
                 0,
                 {"WARNING: closed_shell #126 is read as an open shell: its face #53 is not read; "
                  "manifold_solid_brep #127 is not read as a solid"},
                 0,
                 1,
                 5,
                 kNoVolume,
                 500.0},
        ShellRow{"ClosedShellLosingAFace",
                 "unreadable.stp",
                 "126",
                 "its CLOSED_SHELL",
                 0,
                 {"WARNING: closed_shell #126 is read as an open shell: its face #53 is not read; "
                  "manifold_solid_brep #127 is not read as a solid"},
                 0,
                 1,
                 5,
                 kNoVolume,
                 500.0}),
    [](const ::testing::TestParamInfo<ShellRow>& info) { return std::string(info.param.name); });

}  // namespace
