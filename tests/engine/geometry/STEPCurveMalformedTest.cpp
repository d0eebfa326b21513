/*
 * Feeds STEPCurve small STEP snippets with a malformed curve and checks that each is refused
 * without a crash. A refusal means no curve, a "Could not load curve" message, sometimes a more
 * specific message, and an empty CurvesBeingLoaded afterwards. kPoints supplies the shared points,
 * placement, vector and transformation. The parametrized cases put the bad entity at #50 and add
 * helpers #51 to #54, some of which refer back to #50, so the self-referencing cases form cycles.
 * Further tests cover surplus knots, UV parameters read through GetUVParameter, and trimmed-curve
 * chains 20000 deep.
 */
#include <gtest/gtest.h>

#include <string>

#include "CurveTestSupport.h"
#include "MessageCapture.h"
#include "StepSnippet.h"

namespace {

// #8 is the placement used by the circles, ellipse, parabola and plane, #9 is the vector for
// lines, and #10 is the operator the replica cases use.
const char* const kPoints =
    "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=CARTESIAN_POINT('',(1.,1.,0.));\n"
    "#3=CARTESIAN_POINT('',(2.,1.,0.));\n#4=CARTESIAN_POINT('',(3.,0.,0.));\n"
    "#5=CARTESIAN_POINT('',(4.,0.,0.));\n"
    "#6=DIRECTION('',(0.,0.,1.));\n#7=DIRECTION('',(1.,0.,0.));\n"
    "#8=AXIS2_PLACEMENT_3D('',#1,#6,#7);\n#9=VECTOR('',#7,1.);\n"
    "#10=CARTESIAN_TRANSFORMATION_OPERATOR_3D('','','',$,$,#2,$,$);\n";

struct BadCase {
  const char* what;
  const char* entity;   // instance #50
  const char* message;  // expected besides "Could not load curve #50"; null: none
};

// Each count is chosen to break one rule. Degree 3 with 4 points needs 4 + 3 + 1 = 8 knots, but
// multiplicities (3,3) give only 6. (4,4) gives 8 knots but the values run from 1 down to 0. A
// Bezier of degree 3 with 5 points has a count that does not match its degree.
const BadCase kBadCases[] = {
    {"too few knots", "B_SPLINE_CURVE_WITH_KNOTS('',3,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.,(3,3),(0.,1.),.UNSPECIFIED.)",
     "Invalid knot vector of b-spline curve #50"},
    {"decreasing knots",
     "B_SPLINE_CURVE_WITH_KNOTS('',3,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.,(4,4),(1.,0.),.UNSPECIFIED.)",
     "Invalid knot vector of b-spline curve #50"},
    {"absurd multiplicity",
     "B_SPLINE_CURVE_WITH_KNOTS('',3,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.,(4,2000000000),(1.,0.),.UNSPECIFIED.)",
     "Invalid knot vector of b-spline curve #50"},
    {"no multiplicities", "B_SPLINE_CURVE_WITH_KNOTS('',1,(#1,#2),.UNSPECIFIED.,.F.,.F.,(),(0.,1.),.UNSPECIFIED.)",
     nullptr},
    {"degree beyond the library",
     "B_SPLINE_CURVE_WITH_KNOTS('',40,(#1,#2),.UNSPECIFIED.,.F.,.F.,(2,2),(0.,1.),.UNSPECIFIED.)", nullptr},
    {"degree beyond every integer", "UNIFORM_CURVE('',9223372036854775807,(#1,#2),.UNSPECIFIED.,.F.,.F.)", nullptr},
    {"negative degree", "BEZIER_CURVE('',-3,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.)", nullptr},
    {"missing weights",
     "(BOUNDED_CURVE()B_SPLINE_CURVE(2,(#1,#2,#3),.UNSPECIFIED.,.F.,.F.)B_SPLINE_CURVE_WITH_KNOTS((3,3),(0.,1.),"
     ".UNSPECIFIED.)CURVE()GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_CURVE((1.,0.5))REPRESENTATION_ITEM(''))",
     nullptr},
    {"zero weight",
     "(BOUNDED_CURVE()B_SPLINE_CURVE(2,(#1,#2,#3),.UNSPECIFIED.,.F.,.F.)B_SPLINE_CURVE_WITH_KNOTS((3,3),(0.,1.),"
     ".UNSPECIFIED.)CURVE()GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_CURVE((1.,0.,1.))REPRESENTATION_ITEM(''))",
     nullptr},
    {"bezier of a wrong count", "BEZIER_CURVE('',3,(#1,#2,#3,#4,#5),.UNSPECIFIED.,.F.,.F.)",
     "Invalid knot vector of b-spline curve #50"},
    {"quasi-uniform with too few points", "QUASI_UNIFORM_CURVE('',3,(#1,#2),.UNSPECIFIED.,.F.,.F.)", nullptr},
    {"uniform without points", "UNIFORM_CURVE('',2,(),.UNSPECIFIED.,.F.,.F.)", nullptr},
    {"polyline with a dangling point", "POLYLINE('',(#1,#98,#2))", nullptr},
    {"b-spline with a dangling point",
     "B_SPLINE_CURVE_WITH_KNOTS('',1,(#1,#98),.UNSPECIFIED.,.F.,.F.,(2,2),(0.,1.),.UNSPECIFIED.)", nullptr},
    {"polyline of one point", "POLYLINE('',(#1))", nullptr},
    {"flat ellipse", "ELLIPSE('',#8,2.,0.)", nullptr},
    {"circle without a radius", "CIRCLE('',#8,$)", nullptr},
    {"circle without a placement", "CIRCLE('',$,1.)", nullptr},
    {"line without a direction", "LINE('',#1,$)", nullptr},
    {"parabola without a focal distance", "PARABOLA('',#8,0.)", nullptr},
    {"offset curve", "OFFSET_CURVE_3D('',#51,1.,.F.,#7)", "Curve type offset_curve_3d is unsupported yet"},
    {"2D offset curve", "OFFSET_CURVE_2D('',#51,1.,.F.)", "Curve type offset_curve_2d is unsupported yet"},
    {"trimmed curve of itself", "TRIMMED_CURVE('',#50,(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(1.)),.T.,.PARAMETER.)",
     nullptr},
    {"replica of itself", "CURVE_REPLICA('',#50,#10)", nullptr},
    {"replica of a replica of itself", "CURVE_REPLICA('',#52,#10)", nullptr},
    {"surface curve of itself", "SURFACE_CURVE('',#50,(#53),.CURVE_3D.)", nullptr},
    {"composite of itself", "COMPOSITE_CURVE('',(#54),.F.)", nullptr},
    {"pcurve without a surface", "PCURVE('',$,$)", nullptr},
    {"a point is no curve", "CARTESIAN_POINT('',(0.,0.,0.))", nullptr},
};

// Lets gtest print a failing case by its description instead of its raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.what; }

class MalformedCurves : public ::testing::TestWithParam<BadCase> {};

TEST_P(MalformedCurves, AreRefusedWithTheirMessage) {
  GeometryReading reading;
  const BadCase& c = GetParam();
  // #51 is a valid circle for the offset cases, #52 replicates #50, #53 is a plane for the
  // surface-curve case, and #54 is a composite segment over #50. Cases that name these helpers
  // therefore lead back to #50.
  StepSnippet step(std::string(kPoints) + "#50=" + c.entity + ";\n" +
                   "#51=CIRCLE('',#8,1.);\n#52=CURVE_REPLICA('',#50,#10);\n#53=PLANE('',#8);\n"
                   "#54=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#50);\n");
  ASSERT_NE(step[50], nullptr);
  MessageCapture messages;
  // Start and end points are null, so the entity alone decides whether a curve is built.
  STEPCurve curve(reading, step[50], true, nullptr, nullptr, nullptr);
  EXPECT_EQ(curve.GetCurve(), nullptr);
  const std::string text = messages.Text();
  EXPECT_NE(text.find("Could not load curve #50"), std::string::npos) << text;
  if (c.message != nullptr) {
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
  // Every refusal, cyclic cases included, must leave CurvesBeingLoaded as empty as it was before
  // the load.
  EXPECT_TRUE(reading.CurvesBeingLoaded.empty());
}

INSTANTIATE_TEST_SUITE_P(Entities, MalformedCurves, ::testing::ValuesIn(kBadCases),
                         [](const ::testing::TestParamInfo<BadCase>& info) {
                           // Test names allow only letters, digits and underscores, so "too few
                           // knots" becomes too_few_knots.
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(MalformedCurves, SurplusKnotsAreReportedAndIgnored) {
  GeometryReading reading;
  // #50 is degree 3 with 4 points, so it needs 8 knots, but (4,1,4) gives 9: the curve is reported
  // yet still loads. #51 has two identical points and one knot 5.0 of multiplicity 4, which
  // matches the 2 + 1 + 1 = 4 knots that degree 1 needs.
  StepSnippet step(std::string(kPoints) +
                   "#50=B_SPLINE_CURVE_WITH_KNOTS('',3,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.,(4,1,4),(0.,0.5,1.),"
                   ".UNSPECIFIED.);\n"
                   "#51=B_SPLINE_CURVE_WITH_KNOTS('',1,(#1,#1),.UNSPECIFIED.,.F.,.F.,(4),(5.),.UNSPECIFIED.);\n");
  MessageCapture messages;
  STEPCurve surplus(reading, step[50], true, nullptr, nullptr, nullptr);
  EXPECT_NE(surplus.GetCurve(), nullptr);
  const std::string text = messages.Text();
  EXPECT_NE(text.find("Invalid knot vector of b-spline curve #50"), std::string::npos) << text;
  EXPECT_EQ(text.find("Could not load"), std::string::npos) << text;
  // Two coincident points of a degree-1 curve get the unit knot vector.
  STEPCurve point_like(reading, step[51], true, nullptr, nullptr, nullptr);
  ASSERT_NE(point_like.GetCurve(), nullptr);
  EXPECT_EQ(point_like.GetStartParam(), 0.0);
  EXPECT_EQ(point_like.GetEndParam(), 1.0);
}

TEST(MalformedCurves, UVParametersOfEdges) {
  GeometryReading reading;
  const char* const uv_edge =
      "#20=VERTEX_POINT('',#1);\n#21=VERTEX_POINT('',#4);\n"
      "#22=LINE('',#1,#9);\n#23=PLANE('',#8);\n"
      "#24=B_SPLINE_CURVE_WITH_KNOTS('',2,(#1,#2,#3),.UNSPECIFIED.,.F.,.F.,(3,3),(0.,1.),.UNSPECIFIED.);\n"
      "#25=B_SPLINE_CURVE_WITH_KNOTS('',2,(#1,#2,#3),.UNSPECIFIED.,.F.,.F.,(2,3),(0.,1.),.UNSPECIFIED.);\n"
      "#26=DEFINITIONAL_REPRESENTATION('',(#24),#29);\n#27=DEFINITIONAL_REPRESENTATION('',(#25),#29);\n"
      "#28=GEOMETRIC_REPRESENTATION_CONTEXT(2);\n#29=PARAMETRIC_REPRESENTATION_CONTEXT('','');\n"
      "#30=PCURVE('',#23,#26);\n#31=PCURVE('',#23,#27);\n"
      "#32=SURFACE_CURVE('',#22,(#30),.PCURVE_S1.);\n#33=SURFACE_CURVE('',#22,(#31),.PCURVE_S1.);\n"
      "#34=SURFACE_CURVE('',#22,(#30),.CURVE_3D.);\n#35=SURFACE_CURVE('',#22,(#30),.PCURVE_S2.);\n"
      "#40=EDGE_CURVE('',#20,#21,#32,.T.);\n#41=EDGE_CURVE('',#20,#21,#33,.T.);\n"
      "#42=EDGE_CURVE('',#20,#21,#34,.T.);\n#43=EDGE_CURVE('',#20,#21,#35,.T.);\n";
  StepSnippet step(std::string(kPoints) + uv_edge);
  MessageCapture messages;
  int order = 0, count = 0;
  std::vector<double> knots, points;
  // Edge #40 reaches pcurve #30 through surface curve #32 marked .PCURVE_S1.; #24 has degree 2, so
  // its order is 3, and (3,3) gives knots 0,0,0,1,1,1.
  ASSERT_EQ(STEPCurve::GetUVParameter(reading.Units, step[40], &order, &count, &knots, &points), 0);
  EXPECT_EQ(order, 3);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(knots[2], 0.0);
  EXPECT_EQ(knots[3], 1.0);
  EXPECT_EQ(points[4], 1.0);
  EXPECT_EQ(points[7], 1.0);

  // One knot short of the points: refused, never handed on.
  knots.clear();
  points.clear();
  // #25's multiplicities (2,3) give 5 knots where 3 points of degree 2 need 6, so the call returns
  // 30 and leaves the knots empty.
  EXPECT_EQ(STEPCurve::GetUVParameter(reading.Units, step[41], &order, &count, &knots, &points), 30);
  EXPECT_TRUE(knots.empty());
  EXPECT_NE(messages.Text().find("Invalid knot vector of b-spline curve #22"), std::string::npos);

  // #42 is marked .CURVE_3D., #43 is marked .PCURVE_S2., and #22 is a bare line; each returns 0
  // and leaves order at the -1 it was set to.
  for (std::uint32_t id : {42u, 43u, 22u}) {
    SCOPED_TRACE(id);
    order = count = -1;
    EXPECT_EQ(STEPCurve::GetUVParameter(reading.Units, step[id], &order, &count, &knots, &points), 0);
    EXPECT_EQ(order, -1);
  }
  // A null entity returns 1, set apart from 0 for success and 30 for a bad knot vector.
  EXPECT_EQ(STEPCurve::GetUVParameter(reading.Units, nullptr, &order, &count, &knots, &points), 1);
}

}  // namespace

namespace {

TEST(MalformedCurves, DeepChainsAreRefusedWithoutExhaustingTheStack) {
  GeometryReading reading;
  std::string lines = std::string(kPoints) + "#11=CIRCLE('',#8,1.);\n";
  // Trim #40 sits 29 levels above circle #11 and must load, while #19999 is deep enough that it
  // must be refused with its message instead of exhausting the stack.
  const int depth = 20000;
  for (int i = 12; i < depth; ++i) {
    lines += "#" + std::to_string(i) + "=TRIMMED_CURVE('',#" + std::to_string(i - 1) +
             ",(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(1.)),.T.,.PARAMETER.);\n";
  }
  StepSnippet step(lines);
  MessageCapture messages;
  STEPCurve shallow(reading, step[40], true, nullptr, nullptr, nullptr);
  EXPECT_NE(shallow.GetCurve(), nullptr);
  STEPCurve deep(reading, step[depth - 1], true, nullptr, nullptr, nullptr);
  EXPECT_EQ(deep.GetCurve(), nullptr);
  EXPECT_NE(messages.Text().find("Could not load curve #" + std::to_string(depth - 1)), std::string::npos);
}

}  // namespace
