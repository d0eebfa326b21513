// A PCURVE selected alone (-e) through both programs: Open CASCADE reads
// back a curve in space, the image of the pcurve's 2D curve on its surface,
// never the 2D curve's own line.
#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pnt.hxx>

#include <filesystem>
#include <string>
#include <vector>

#include "ProgramRunner.h"
#include "WriterTestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;
using testing_support::ScratchFolder;

// fixtures-occt/ap214/asm.stp: #57 is the pcurve of edge #47's surface curve
// #52 on plane #58 (at the origin, axis x, reference direction z): its 2D
// line from (0, 0) along (1, 0) is u, which the plane takes along z. Read
// as a line is (pnt to pnt + dir), it is the segment from (0, 0, 0) to
// (0, 0, 1), on the edge's own 3D line #53 (the origin along z).
TEST(SelectedPcurveRoundTrip, APcurveIsItsCurveOnItsSurface) {
  const fs::path source = fs::path(writer_test::SharedDir()) / "fixtures-occt/ap214/asm.stp";
  if (!fs::exists(source)) SHARED_DATA_ABSENT() << source;
  ScratchFolder folder;
  auto run = RunProgram(STEP2GAV_PATH, {"-i" + source.string(), "-oin.gav", "-e57"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  const std::string out = folder.Path("out.stp");
  run = RunProgram(GAV2STEP_PATH, {"-iin.gav", "-o" + out}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;

  STEPControl_Reader reader;
  ASSERT_EQ(reader.ReadFile(out.c_str()), IFSelect_RetDone);
  reader.TransferRoots();
  std::vector<TopoDS_Edge> edges;
  for (TopExp_Explorer e(reader.OneShape(), TopAbs_EDGE); e.More(); e.Next())
    edges.push_back(TopoDS::Edge(e.Current()));
  ASSERT_EQ(edges.size(), 1u);
  const BRepAdaptor_Curve curve(edges.front());
  const gp_Pnt ends[2] = {curve.Value(curve.FirstParameter()), curve.Value(curve.LastParameter())};
  const gp_Pnt middle = curve.Value(0.5 * (curve.FirstParameter() + curve.LastParameter()));
  const double tolerance = 1e-6;
  for (const gp_Pnt& p : {ends[0], ends[1], middle}) {
    EXPECT_NEAR(p.X(), 0.0, tolerance);
    EXPECT_NEAR(p.Y(), 0.0, tolerance);
  }
  EXPECT_NEAR(std::min(ends[0].Z(), ends[1].Z()), 0.0, tolerance);
  EXPECT_NEAR(std::max(ends[0].Z(), ends[1].Z()), 1.0, tolerance);
  EXPECT_NEAR(middle.Z(), 0.5, tolerance);
}

}  // namespace
