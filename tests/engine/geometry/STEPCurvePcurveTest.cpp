/*
 * Loads a pcurve that is a straight line in a cylinder's (angle, height) parameters. It checks
 * that the result is a quarter circle of radius 2 at height 1, oriented by the sense flag and
 * ending at the points it was given. A pcurve with no representation must be refused with its
 * message.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "CurveTestSupport.h"
#include "MessageCapture.h"
#include "StepSnippet.h"

namespace {

// A quarter turn around a cylinder of radius 2 at height 1, given in the
// cylinder's (angle, height) parameters.
const char* const kPcurve =
    "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=DIRECTION('',(0.,0.,1.));\n#3=DIRECTION('',(1.,0.,0.));\n"
    "#4=AXIS2_PLACEMENT_3D('',#1,#2,#3);\n#5=CYLINDRICAL_SURFACE('',#4,2.);\n"
    "#6=CARTESIAN_POINT('',(0.,1.));\n#7=CARTESIAN_POINT('',(1.5707963267948966,1.));\n"
    "#8=B_SPLINE_CURVE_WITH_KNOTS('',1,(#6,#7),.UNSPECIFIED.,.F.,.F.,(2,2),(0.,1.),.UNSPECIFIED.);\n"
    "#9=PARAMETRIC_REPRESENTATION_CONTEXT('','');\n#10=DEFINITIONAL_REPRESENTATION('',(#8),#9);\n"
    "#11=PCURVE('',#5,#10);\n#12=PCURVE('',#5,$);\n";

TEST(CurveReading, PcurvesFollowTheirSurfaceSenseAndTrims) {
  GeometryReading reading;
  StepSnippet step(kPcurve);
  MessageCapture messages;
  // a lies at angle 0 and b at angle π/2 on the cylinder at height 1; with sense false the two
  // points swap, so the curve must run from b to a.
  const double a[3] = {2, 0, 1}, b[3] = {0, 2, 1};
  const struct {
    bool sense;
    const double* p1;
    const double* p2;
  } cases[] = {{true, a, b}, {false, b, a}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sense);
    STEPCurve curve(reading, step[11], c.sense, c.p1, c.p2, nullptr);
    ASSERT_NE(curve.GetCurve(), nullptr) << messages.Text();
    EXPECT_LT(
        WorstDeviation(curve.GetCurve(),
                       [](const Point3& p) { return std::fabs(std::hypot(p[0], p[1]) - 2) + std::fabs(p[2] - 1); }),
        1e-3);
    Point3 start{}, end{};
    curve.GetStartPoint(start.data());
    curve.GetEndPoint(end.data());
    EXPECT_LT(Gap(start, {c.p1[0], c.p1[1], c.p1[2]}), 1e-3);
    EXPECT_LT(Gap(end, {c.p2[0], c.p2[1], c.p2[2]}), 1e-3);
  }
  STEPCurve missing(reading, step[12], true, a, b, nullptr);
  // #12 has no representation, so the pcurve gives no curve even though end points are given.
  EXPECT_EQ(missing.GetCurve(), nullptr);
  EXPECT_NE(messages.Text().find("Could not load curve #12"), std::string::npos);
}

}  // namespace
