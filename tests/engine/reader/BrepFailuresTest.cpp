// Failure paths of the B-rep loaders: every forced-failure category with its
// report, and the mended faults (deleted faces, unreadable vertices, units
// per representation).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "BrepTestSupport.h"
#include "MessageCapture.h"
#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "TestFolder.h"

namespace {

using namespace brep_test;

struct ForcedCase {
  const char* category;
  const char* fixture;        // ap214 fixture read
  const char* failed_entity;  // "type / Entity ID : id" of the error line
  const char* context;        // context of the failed-entity entry in the XML log
  const char* message;        // catalogue message also expected, or ""
  int faces;                  // faces in the kernel afterwards
};

// Box: 6 faces; open shell: 5; void: 6 outer + 1 cavity face. The box's
// first face runs its bound backwards (orientation false): its last oriented
// edge (#111 of edge #112) is the first loaded.
const ForcedCase kForcedCases[] = {
    {"Vertex", "box", "edge_curve / Entity ID : 112", "LoadVertexPoint", "", 6},
    // A face whose one bound is lost is no face.
    {"Loop", "box", "edge_loop / Entity ID : 19", "dv_addlop2", "", 5},
    {"no_edge", "box", "oriented_edge / Entity ID : 111", "edge Not Found", "", 6},
    // An edge lost in a loop that has others loses the whole face.
    {"Edge", "box", "edge_curve / Entity ID : 112", "LoadEdge", "", 5},
    {"UVCurve", "box", "oriented_edge / Entity ID : 111", "dv_adduv2", "", 6},
    {"Surface", "box", "advanced_face / Entity ID : 17", "dv_cresrf", "", 6},
    {"Face", "box", "advanced_face / Entity ID : 17", "LoadFace", "", 6},
    {"Shell", "box", "closed_shell / Entity ID : 16", "LoadConnectedFaceSet", "", 6},
    {"Volume", "box", "manifold_solid_brep / Entity ID : 15", "dv_addvol2", "", 6},
    {"outer_shell", "box", "manifold_solid_brep / Entity ID : 15", "a Closed Outer Shell Not Found",
     "Missing closed_shell in manifold_solid_brep #15. Fix STEP file!", 0},
    {"Shells", "shell", "open_shell / Entity ID : 16", "a Shell Not Found", "", 0},
    {"WireShell", "shell", "open_shell / Entity ID : 16", "wire_shell Not Supported",
     "Entity type wire_shell is unsupported yet", 0},
    {"void_shell", "void", "oriented_closed_shell / Entity ID : 345", "a Void shell Not Found", "", 7},
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ForcedFailure : public ::testing::TestWithParam<ForcedCase> {
 protected:
  void SetUp() override {
    SeenErrorCategories.clear();
    setenv("KOR_TEST_XML_ERROR1", GetParam().category, 1);
    dv_SetFuncShowMessageString(ShowMessage);
  }
  void TearDown() override {
    unsetenv("KOR_TEST_XML_ERROR1");
    SeenErrorCategories.clear();
  }
};

TEST_P(ForcedFailure, TakesTheFailurePathWithItsReports) {
  const ForcedCase& c = GetParam();
  const std::string path = SharedDir() + "/fixtures-occt/ap214/" + c.fixture + ".stp";
  if (!std::filesystem::exists(path)) SHARED_DATA_ABSENT() << path;
  LoadedDesign design(path);
  ASSERT_NE(design.design(), nullptr);
  TestFolder folder;
  const std::string log = folder / ("brep_forced_" + std::string(c.category) + ".xml");
  ASSERT_EQ(dv_LogInitialize(log.c_str(), 1, 1, 0), 0);
  ko_QnStepToGavOpt options;
  options.ConvertGroup = true;  // EntityMap is kept: a deleted face must not reach it
  STEP2VOD reader(&options);
  CaptureConsole();
  const dv_Handle body = LoadAllShapeRepresentations(&reader);
  const std::string console = GetCapturedConsole();
  dv_LogWriteAllStoredInfo();
  dv_LogTerminate();
  const std::string xml = ReadFile(log);

  EXPECT_NE(console.find(std::string("Failed to convert STEP entity. Entity Type : ") + c.failed_entity),
            std::string::npos)
      << console;
  EXPECT_NE(xml.find(c.context), std::string::npos) << xml;
  if (*c.message != '\0') {
    EXPECT_NE(console.find(c.message), std::string::npos) << console;
  }
  EXPECT_EQ(CountTopology({body}).faces, c.faces);
  // A face that is lost takes its surface with it: no free trimmed surface is left.
  int free_surfaces = -1;
  dv_Handle* list = nullptr;
  ASSERT_EQ(dv_GetAllIsoTSur(body, &free_surfaces, &list), 0);
  dv_free(&list);
  EXPECT_EQ(free_surfaces, 0);
  for (const auto& [entity, element] : reader.EntityMap) {
    int kind = -1;
    EXPECT_EQ(dv_GetElementType(element, &kind), 0) << "a deleted element in EntityMap for #" << entity->entityId();
  }
}

INSTANTIATE_TEST_SUITE_P(Categories, ForcedFailure, ::testing::ValuesIn(kForcedCases),
                         [](const ::testing::TestParamInfo<ForcedCase>& info) {
                           return std::string(info.param.category);
                         });

// A solid some writers bound by an open shell (the box with its closed shell
// written as an open one) keeps its faces, with a warning, instead of being
// dropped as a solid without a shell.
TEST(ManifoldSolidBrep, AnOpenShellAsTheOuterShellIsReadWithAWarning) {
  const std::string path = SharedDir() + "/fixtures-occt/ap214/box.stp";
  std::string text = ReadFile(path);
  ASSERT_FALSE(text.empty()) << path;
  const std::size_t shell = text.find("#16 = CLOSED_SHELL(");
  ASSERT_NE(shell, std::string::npos);
  text.replace(shell, std::string("#16 = CLOSED_SHELL(").size(), "#16 = OPEN_SHELL(");
  TestFolder folder;
  const std::string open_path = folder / "open_box.stp";
  std::ofstream(open_path) << text;
  LoadedDesign design(open_path);
  ASSERT_NE(design.design(), nullptr);
  ko_QnStepToGavOpt options;
  STEP2VOD reader(&options);
  MessageCapture messages;
  const dv_Handle body = LoadAllShapeRepresentations(&reader);
  EXPECT_EQ(CountTopology({body}).faces, 6);
  EXPECT_NE(messages.Text().find("manifold_solid_brep #15 is bounded by open_shell #16, read as it is"),
            std::string::npos)
      << messages.Text();
  EXPECT_EQ(messages.Text().find("Missing closed_shell"), std::string::npos) << messages.Text();
}

// ---- Small designs ------------------------------------------------------------------------------

const char* kContexts =
    "#90=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#93)) "
    "GLOBAL_UNIT_ASSIGNED_CONTEXT((#91,#92)) REPRESENTATION_CONTEXT('mm',''));\n"
    "#91=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
    "#92=(NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.));\n"
    "#93=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#91,'distance_accuracy_value','');\n"
    "#94=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNIT_ASSIGNED_CONTEXT((#95,#92)) "
    "REPRESENTATION_CONTEXT('inch',''));\n"
    "#95=(CONVERSION_BASED_UNIT('INCH',#96) LENGTH_UNIT() NAMED_UNIT(#97));\n"
    "#96=LENGTH_MEASURE_WITH_UNIT(25.4,#91);\n"
    "#97=DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.);\n";

TEST(ShapeRepresentationUnits, EachRepresentationKeepsItsOwnUnitInOneBody) {
  // Two coordinate systems one unit from the origin: the first in mm, the
  // second in inches. The body takes mm and the inch geometry is scaled in.
  auto design = LoadedDesign::FromText(std::string(kContexts) +
                                       "#1=CONSTRUCTIVE_GEOMETRY_REPRESENTATION('',(#2),#90);\n"
                                       "#2=AXIS2_PLACEMENT_3D('a',#3,$,$);\n#3=CARTESIAN_POINT('',(1.,0.,0.));\n"
                                       "#4=CONSTRUCTIVE_GEOMETRY_REPRESENTATION('',(#5),#94);\n"
                                       "#5=AXIS2_PLACEMENT_3D('b',#6,$,$);\n#6=CARTESIAN_POINT('',(1.,0.,0.));\n");
  ASSERT_NE(design->design(), nullptr);
  ko_QnStepToGavOpt options;
  STEP2VOD reader(&options);
  const dv_Handle body = LoadAllShapeRepresentations(&reader);
  double unit = 0.0;
  ASSERT_EQ(dv_GetBodyOrgUnit(body, &unit), 0);
  EXPECT_DOUBLE_EQ(unit, 1.0);
  int count = 0;
  dv_Handle* axes = nullptr;
  ASSERT_EQ(dv_GetAllAxisInBody(body, &count, &axes), 0);
  ASSERT_EQ(count, 2);
  std::set<double> xs;
  for (int i = 0; i < count; ++i) {
    double origin[3];
    dv_GetAxisOrigin(axes[i], origin);
    xs.insert(origin[0]);
  }
  dv_free(&axes);
  EXPECT_EQ(xs, (std::set<double>{1.0, 25.4}));
}

// Representations and items of kinds outside the reader's schema (CSG) are
// named in a warning, not left out silently.
TEST(ShapeRepresentationItems, KindsNotReadAreNamedInAWarning) {
  auto design = LoadedDesign::FromText(
      "#1=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNIT_ASSIGNED_CONTEXT((#2)) REPRESENTATION_CONTEXT('',''));\n"
      "#2=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
      "#10=CSG_SHAPE_REPRESENTATION('',(#11),#1);\n"
      "#20=SHAPE_REPRESENTATION('',(#11,#13),#1);\n"
      "#11=CSG_SOLID('block',#12);\n"
      "#12=BLOCK('',#13,1.,2.,3.);\n"
      "#13=AXIS2_PLACEMENT_3D('',#14,$,$);\n"
      "#14=CARTESIAN_POINT('',(0.,0.,0.));\n");
  ASSERT_NE(design->design(), nullptr);
  ko_QnStepToGavOpt options;
  STEP2VOD reader(&options);
  dv_Handle body = EmptyModelWithBody();
  RosePtrList list;
  list.add((*design)[10]);
  list.add((*design)[20]);
  MessageCapture messages;
  reader.LoadShapeRepresentation(list, nullptr, body, "body", nullptr, nullptr, UnitsInForce(reader));
  EXPECT_EQ(CountTopology({body}).faces, 0);
  EXPECT_NE(messages.Text().find("Representation of a kind the reader does not know #10 (csg_shape_representation) "
                                 "is not read"),
            std::string::npos)
      << messages.Text();
  EXPECT_NE(messages.Text().find("Item of a kind the reader does not know #11 (csg_solid) is not read"),
            std::string::npos)
      << messages.Text();
}

// An edge loaded into a body of an empty model, with the console it printed
// and its end vertices (null where it has none).
struct LoadedEdge {
  dv_Handle edge = nullptr, start = nullptr, end = nullptr;
  std::string console;
};
LoadedEdge LoadEdgeIntoEmptyModel(STEP2VOD& reader, RoseObject* edge) {
  LoadedEdge loaded;
  dv_clrall();
  dv_Handle body = nullptr;
  if (dv_addbdy(1, 0, 0, &body) != 0) return loaded;
  dv_SetFuncShowMessageString(ShowMessage);
  CaptureConsole();
  loaded.edge = reader.LoadEdge(edge, 0, 1, nullptr, UnitsInForce(reader));
  loaded.console = GetCapturedConsole();
  if (loaded.edge != nullptr) {
    dv_GetEdgeStartVertex(loaded.edge, &loaded.start);
    dv_GetEdgeEndVertex(loaded.edge, &loaded.end);
  }
  return loaded;
}

TEST(VertexPoint, AVertexWithoutAPointIsAFailureNotTheOrigin) {
  auto design = LoadedDesign::FromText(
      "#1=VERTEX_POINT('',#2);\n#2=CARTESIAN_POINT('',(5.,0.,0.));\n#3=VERTEX_POINT('',$);\n"
      "#4=EDGE_CURVE('',#1,#3,#5,.T.);\n#5=LINE('',#2,#6);\n#6=VECTOR('',#7,1.);\n#7=DIRECTION('',(1.,0.,0.));\n");
  ASSERT_NE(design->design(), nullptr);
  ko_QnStepToGavOpt options;
  STEP2VOD reader(&options);
  const LoadedEdge loaded = LoadEdgeIntoEmptyModel(reader, (*design)[4]);
  ASSERT_NE(loaded.edge, nullptr);
  ASSERT_NE(loaded.start, nullptr);
  EXPECT_EQ(loaded.end, nullptr);
  EXPECT_NE(loaded.console.find("Entity Type : edge_curve / Entity ID : 4"), std::string::npos) << loaded.console;
  // The same edge asked again is the kernel's edge of that instance.
  EXPECT_EQ(reader.LoadEdge((*design)[4], 0, 1, nullptr, UnitsInForce(reader)), loaded.edge);
}

// An edge whose file names no vertex at one end (#99 is not in the file)
// takes the vertex its loop puts there, that of the neighbouring edge, with
// a warning naming both: the triangle's second side ends at (0, 10, 0)
// whichever way the loop runs along it.
TEST(VertexPoint, AnEdgeWithoutAVertexTakesTheOneItsLoopGivesThere) {
  const std::string triangle =
      "#10=CARTESIAN_POINT('',(0.,0.,0.));\n#11=CARTESIAN_POINT('',(10.,0.,0.));\n"
      "#12=CARTESIAN_POINT('',(0.,10.,0.));\n#20=VERTEX_POINT('',#10);\n#21=VERTEX_POINT('',#11);\n"
      "#22=VERTEX_POINT('',#12);\n#30=DIRECTION('',(1.,0.,0.));\n#32=DIRECTION('',(0.,-1.,0.));\n"
      "#40=EDGE_CURVE('',#20,#21,#50,.T.);\n#42=EDGE_CURVE('',#22,#20,#52,.T.);\n"
      "#50=LINE('',#10,#60);\n#52=LINE('',#12,#62);\n#60=VECTOR('',#30,10.);\n#62=VECTOR('',#32,10.);\n"
      "#61=VECTOR('',#31,14.142135623730951);\n#70=ORIENTED_EDGE('',*,*,#40,.T.);\n"
      "#72=ORIENTED_EDGE('',*,*,#42,.T.);\n#73=EDGE_LOOP('',(#70,#71,#72));\n";
  const struct {
    const char* second_side;  // edge #41 and its use #71
    const char* side;
    double start[3], end[3];
  } cases[] = {
      {"#41=EDGE_CURVE('',#21,#99,#51,.T.);\n#51=LINE('',#11,#61);\n"
       "#31=DIRECTION('',(-0.70710678118654752,0.70710678118654752,0.));\n#71=ORIENTED_EDGE('',*,*,#41,.T.);\n",
       "end",
       {10, 0, 0},
       {0, 10, 0}},
      {"#41=EDGE_CURVE('',#99,#21,#51,.T.);\n#51=LINE('',#12,#61);\n"
       "#31=DIRECTION('',(0.70710678118654752,-0.70710678118654752,0.));\n#71=ORIENTED_EDGE('',*,*,#41,.F.);\n",
       "start",
       {0, 10, 0},
       {10, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    auto design = LoadedDesign::FromText(triangle + c.second_side);
    ASSERT_NE(design->design(), nullptr);
    ko_QnStepToGavOpt options;
    STEP2VOD reader(&options);
    const LoadedEdge loaded = LoadEdgeIntoEmptyModel(reader, (*design)[41]);
    const std::string& console = loaded.console;
    ASSERT_NE(loaded.edge, nullptr) << console;
    ASSERT_NE(loaded.start, nullptr);
    ASSERT_NE(loaded.end, nullptr);
    double at_start[3], at_end[3];
    ASSERT_EQ(dv_GetVertexGeometry(loaded.start, at_start), 0);
    ASSERT_EQ(dv_GetVertexGeometry(loaded.end, at_end), 0);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(at_start[k], c.start[k], 1e-9) << k;
      EXPECT_NEAR(at_end[k], c.end[k], 1e-9) << k;
    }
    EXPECT_NE(console.find(std::string("edge_curve #41 names no vertex at its ") + c.side +
                           ": vertex_point #22, where its loop meets it, is taken"),
              std::string::npos)
        << console;
    EXPECT_EQ(console.find("Failed to convert"), std::string::npos) << console;
  }
}

// Edges that start and end at one vertex on a curve that does not close (the
// file's uncertainty is 1 mm, the reader's 0.01 mm), with degree 1 b-splines
// as the writer of such a file has them. Two rectangles of 40 and 72 mm2
// side by side on z = 0: the writer merged the corners (0, 0) and (40, 1)
// into the vertices at (0, 1) and (40, 0), so the first rectangle's left and
// right sides are edges from a vertex back to it, and the second rectangle's
// top (#46) ends at (40, 1) under vertex #22. Each such edge runs its whole
// curve, and where other edges end at its far end that is a vertex of its
// own; a single edge whose curve misses closing keeps its one vertex.
TEST(VertexPoint, AnEdgeBackToItsVertexOnACurveThatDoesNotCloseRunsTheWholeCurve) {
  const std::string context =
      "#90=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#93)) "
      "GLOBAL_UNIT_ASSIGNED_CONTEXT((#91,#92)) REPRESENTATION_CONTEXT('mm',''));\n"
      "#91=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
      "#92=(NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.));\n"
      "#93=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.),#91,'distance_accuracy_value','');\n"
      "#80=PLANE('',#81);\n#81=AXIS2_PLACEMENT_3D('',#82,#83,#84);\n#82=CARTESIAN_POINT('',(0.,0.,0.));\n"
      "#83=DIRECTION('',(0.,0.,1.));\n#84=DIRECTION('',(1.,0.,0.));\n"
      "#86=SHELL_BASED_SURFACE_MODEL('',(#85));\n"
      "#88=MANIFOLD_SURFACE_SHAPE_REPRESENTATION('a',(#86),#90);\n";
  // A degree 1 b-spline through the points.
  const auto polyline = [](int id, const std::string& points, int count) {
    std::string knots = "2", values = "0.";
    for (int k = 1; k + 1 < count; ++k) knots += ",1", values += "," + std::to_string(k) + ".";
    return "#" + std::to_string(id) + "=B_SPLINE_CURVE_WITH_KNOTS('',1,(" + points + "),.UNSPECIFIED.,.F.,.F.,(" +
           knots + ",2),(" + values + "," + std::to_string(count - 1) + ".),.UNSPECIFIED.);\n";
  };
  const std::string rectangles =
      "#10=CARTESIAN_POINT('',(0.,1.,0.));\n#11=CARTESIAN_POINT('',(0.,0.,0.));\n"
      "#12=CARTESIAN_POINT('',(40.,0.,0.));\n#13=CARTESIAN_POINT('',(40.,1.,0.));\n"
      "#14=CARTESIAN_POINT('',(112.,0.,0.));\n#15=CARTESIAN_POINT('',(112.,1.,0.));\n"
      "#20=VERTEX_POINT('',#10);\n#22=VERTEX_POINT('',#12);\n#24=VERTEX_POINT('',#14);\n"
      "#25=VERTEX_POINT('',#15);\n" +
      polyline(50, "#10,#11", 2) + polyline(51, "#11,#12", 2) + polyline(52, "#12,#13", 2) +
      polyline(53, "#13,#10", 2) + polyline(54, "#12,#14", 2) + polyline(55, "#14,#15", 2) +
      polyline(56, "#15,#13", 2) +
      "#40=EDGE_CURVE('',#20,#20,#50,.T.);\n#41=EDGE_CURVE('',#20,#22,#51,.T.);\n"
      "#42=EDGE_CURVE('',#22,#22,#52,.T.);\n#43=EDGE_CURVE('',#22,#20,#53,.T.);\n"
      "#44=EDGE_CURVE('',#22,#24,#54,.T.);\n#45=EDGE_CURVE('',#24,#25,#55,.T.);\n"
      "#46=EDGE_CURVE('',#25,#22,#56,.T.);\n"
      "#60=ORIENTED_EDGE('',*,*,#40,.T.);\n#61=ORIENTED_EDGE('',*,*,#41,.T.);\n"
      "#62=ORIENTED_EDGE('',*,*,#42,.T.);\n#63=ORIENTED_EDGE('',*,*,#43,.T.);\n"
      "#64=ORIENTED_EDGE('',*,*,#44,.T.);\n#65=ORIENTED_EDGE('',*,*,#45,.T.);\n"
      "#66=ORIENTED_EDGE('',*,*,#46,.T.);\n#67=ORIENTED_EDGE('',*,*,#42,.F.);\n"
      "#70=EDGE_LOOP('',(#60,#61,#62,#63));\n#71=EDGE_LOOP('',(#64,#65,#66,#67));\n"
      "#72=FACE_OUTER_BOUND('',#70,.T.);\n#73=FACE_OUTER_BOUND('',#71,.T.);\n"
      "#74=ADVANCED_FACE('',(#72),#80,.T.);\n#75=ADVANCED_FACE('',(#73),#80,.T.);\n"
      "#85=OPEN_SHELL('',(#74,#75));\n";
  // A square of side 10 whose one edge's curve ends 0.02 mm short of its start.
  const std::string square =
      "#10=CARTESIAN_POINT('',(0.,0.,0.));\n#11=CARTESIAN_POINT('',(10.,0.,0.));\n"
      "#12=CARTESIAN_POINT('',(10.,10.,0.));\n#13=CARTESIAN_POINT('',(0.,10.,0.));\n"
      "#14=CARTESIAN_POINT('',(0.,0.02,0.));\n#20=VERTEX_POINT('',#10);\n" +
      polyline(50, "#10,#11,#12,#13,#14", 5) +
      "#40=EDGE_CURVE('',#20,#20,#50,.T.);\n#60=ORIENTED_EDGE('',*,*,#40,.T.);\n#70=EDGE_LOOP('',(#60));\n"
      "#72=FACE_OUTER_BOUND('',#70,.T.);\n#74=ADVANCED_FACE('',(#72),#80,.T.);\n#85=OPEN_SHELL('',(#74));\n";
  const struct {
    const char* name;
    std::string data;
    int faces, edges, vertices;
    double area;      // mm2
    double loop_gap;  // mm, at most
  } cases[] = {
      {"two rectangles", rectangles, 2, 7, 6, 112.0, 1e-6},
      {"a square", square, 1, 1, 1, 100.0, 0.021},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto design = LoadedDesign::FromText(context + c.data);
    ASSERT_NE(design->design(), nullptr);
    ko_QnStepToGavOpt options;
    STEP2VOD reader(&options);
    MessageCapture messages;
    const dv_Handle body = LoadAllShapeRepresentations(&reader);
    EXPECT_EQ(messages.Text().find("flipped"), std::string::npos) << messages.Text();
    const TopologyCounts counts = CountTopology({body});
    EXPECT_EQ(counts.faces, c.faces);
    EXPECT_EQ(counts.edges, c.edges);
    EXPECT_EQ(counts.vertices, c.vertices);
    EXPECT_NEAR(Measure({body}).area, c.area, 1e-6 * c.area);
    const Consistency consistency = CheckConsistency({body});
    EXPECT_LT(consistency.loop_gap, c.loop_gap);
    EXPECT_LT(consistency.vertex_off_curve, 1e-6);
  }
}

}  // namespace
