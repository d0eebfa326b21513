// Datum axes through both programs with their defaults: a part whose
// supplemental geometry holds two axes comes back as the one part it was,
// its axes still supplemental geometry under their names, not loose edges
// beside the solid; under AP203 first edition, which has no supplemental
// geometry, they are curves under their names, which read back as axes.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "ProgramRunner.h"
#include "WriterTestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;
using testing_support::ScratchFolder;

// Two axes along z and x, each 10 mm, tied to the part's shape #258.
constexpr const char* kAxes =
    "#900001=CARTESIAN_POINT('',(0.,0.,0.));\n"
    "#900002=DIRECTION('',(0.,0.,1.));\n"
    "#900003=VECTOR('',#900002,1.);\n"
    "#900004=LINE('',#900001,#900003);\n"
    "#900005=TRIMMED_CURVE('Datum Axis 1',#900004,(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(10.)),.T.,.PARAMETER.);\n"
    "#900006=DIRECTION('',(1.,0.,0.));\n"
    "#900007=VECTOR('',#900006,1.);\n"
    "#900008=LINE('',#900001,#900007);\n"
    "#900009=TRIMMED_CURVE('Datum Axis 2',#900008,(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(10.)),.T.,.PARAMETER.);\n"
    "#900010=CONSTRUCTIVE_GEOMETRY_REPRESENTATION('supplemental geometry',(#900005,#900009),#253);\n"
    "#900011=CONSTRUCTIVE_GEOMETRY_REPRESENTATION_RELATIONSHIP('supplemental geometry','',#258,#900010);\n";

// The names of a file's trimmed curves, for the failure messages.
std::string TrimmedCurveNames(const std::string& text) {
  std::string names;
  const std::regex curve("TRIMMED_CURVE\\('([^']*)'");
  for (std::sregex_iterator i(text.begin(), text.end(), curve), end; i != end; ++i) names += (*i)[1].str() + ";";
  return names;
}

TEST(DatumAxisRoundTrip, APartKeepsItsAxesAsAxesUnderTheirNames) {
  const fs::path part = fs::path(writer_test::SharedDir()) / "corpus/cax-if/xr1-db/xr1-db-214_7.stp";
  ASSERT_TRUE(fs::exists(part)) << part;
  ScratchFolder folder;
  std::string text = folder.Read(part);
  const std::size_t end = text.rfind("ENDSEC;");
  ASSERT_NE(end, std::string::npos);
  text.insert(end, kAxes);
  const std::string source = folder.Write("with_axes.stp", text);
  const writer_test::OcctShape peer = writer_test::ReadWithOpenCascade(source);
  ASSERT_TRUE(peer.read);

  auto run = RunProgram(STEP2GAV_PATH, {"-i" + source, "-opass1.gav"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  for (const char* protocol : {"214", "203"}) {
    SCOPED_TRACE(protocol);
    const std::string out = folder.Path(std::string("out") + protocol + ".stp");
    run = RunProgram(GAV2STEP_PATH, {"-ipass1.gav", "-o" + out, std::string("-f") + protocol}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    const std::string written = folder.Read(out);
    const bool supplemental_geometry = std::string(protocol) == "214";
    // One part, as the peer reads the source: the axes add no loose edges
    // where the schema has supplemental geometry, and are the only ones
    // added where it has not.
    const writer_test::OcctShape shape = writer_test::ReadWithOpenCascade(out);
    ASSERT_TRUE(shape.read);
    EXPECT_EQ(shape.counts[0], peer.counts[0]);
    EXPECT_EQ(shape.counts[2], peer.counts[2]);
    EXPECT_EQ(shape.loose_edges, peer.loose_edges + (supplemental_geometry ? 0 : 2));
    if (supplemental_geometry) {
      EXPECT_EQ(writer_test::PlacedParts(out).size(), 1u);
    }
    EXPECT_EQ(written.find("Isolated Curve"), std::string::npos);
    const std::regex supplemental("CONSTRUCTIVE_GEOMETRY_REPRESENTATION\\('supplemental geometry',\\(#\\d+,#\\d+\\)");
    EXPECT_EQ(std::regex_search(written, supplemental), supplemental_geometry) << TrimmedCurveNames(written);
    EXPECT_NE(written.find("TRIMMED_CURVE('Datum Axis 1'"), std::string::npos);
    EXPECT_NE(written.find("TRIMMED_CURVE('Datum Axis 2'"), std::string::npos);

    // Read back and written with the defaults again, they are axes still.
    run = RunProgram(STEP2GAV_PATH, {"-i" + out, "-opass2.gav"}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    const std::string again = folder.Path(std::string("again") + protocol + ".stp");
    run = RunProgram(GAV2STEP_PATH, {"-ipass2.gav", "-o" + again}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    const std::string second = folder.Read(again);
    EXPECT_TRUE(std::regex_search(second, supplemental)) << TrimmedCurveNames(second);
    EXPECT_EQ(second.find("Isolated Curve"), std::string::npos);
  }
}

}  // namespace
