/*
 * Checks how STEPCurve turns STEP curve entities into kernel curves, reading them from a shared
 * snippet and from small snippets built for each case. Each read builds a GeometryReading whose
 * Units set the angle factor and tolerances. It then constructs a STEPCurve from an entity, a
 * sense flag, optional trim points or parameters and optional options. The result is queried for
 * the kernel curve, terminals, length, segments and analytic type. A MessageCapture records any
 * report the reader makes, and most cases require it to stay empty. Further cases drive the static
 * trimming and circle-range helpers directly on kernel curves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CurveTestSupport.h"
#include "core/StepToGavOptions.h"
#include "MessageCapture.h"
#include "StepSnippet.h"

namespace {

constexpr double kPi = 3.141592653589793;

// One of each curve kind, and curves built from them.
const char* const kCurves =
    "#1=CARTESIAN_POINT('',(0.,0.,0.));\n"
    "#2=DIRECTION('',(0.,0.,1.));\n"
    "#3=DIRECTION('',(1.,0.,0.));\n"
    "#4=AXIS2_PLACEMENT_3D('',#1,#2,#3);\n"
    "#5=CIRCLE('',#4,2.);\n"
    "#6=ELLIPSE('',#4,3.,1.);\n"
    "#7=PARABOLA('',#4,0.5);\n"
    "#8=HYPERBOLA('',#4,1.,2.);\n"
    "#9=VECTOR('',#3,5.);\n"
    "#10=LINE('',#1,#9);\n"
    "#11=CARTESIAN_POINT('',(0.,0.,0.));\n"
    "#12=CARTESIAN_POINT('',(5.,10.,0.));\n"
    "#13=CARTESIAN_POINT('',(10.,0.,0.));\n"
    "#14=B_SPLINE_CURVE_WITH_KNOTS('',2,(#11,#12,#13),.UNSPECIFIED.,.F.,.F.,(3,3),(0.,10.),.UNSPECIFIED.);\n"
    "#15=CARTESIAN_POINT('',(1.,0.,0.));\n"
    "#16=CARTESIAN_POINT('',(1.,1.,0.));\n"
    "#17=CARTESIAN_POINT('',(0.,1.,0.));\n"
    "#18=(BOUNDED_CURVE()B_SPLINE_CURVE(2,(#15,#16,#17),.CIRCULAR_ARC.,.F.,.F.)"
    "B_SPLINE_CURVE_WITH_KNOTS((3,3),(0.,1.),.UNSPECIFIED.)CURVE()GEOMETRIC_REPRESENTATION_ITEM()"
    "RATIONAL_B_SPLINE_CURVE((1.,0.7071067811865476,1.))REPRESENTATION_ITEM(''));\n"
    "#19=POLYLINE('',(#11,#15,#16));\n"
    "#20=UNIFORM_CURVE('',1,(#11,#15,#16),.POLYLINE_FORM.,.F.,.F.);\n"
    "#21=QUASI_UNIFORM_CURVE('',2,(#11,#12,#13),.UNSPECIFIED.,.F.,.F.);\n"
    "#22=BEZIER_CURVE('',2,(#11,#12,#13),.UNSPECIFIED.,.F.,.F.);\n"
    "#23=BEZIER_CURVE('',1,(#11,#15,#16),.UNSPECIFIED.,.F.,.F.);\n"
    "#30=TRIMMED_CURVE('',#14,(PARAMETER_VALUE(8.)),(PARAMETER_VALUE(2.)),.F.,.PARAMETER.);\n"
    "#31=TRIMMED_CURVE('',#5,(#32),(#33),.T.,.CARTESIAN.);\n"
    "#32=CARTESIAN_POINT('',(2.,0.,0.));\n"
    "#33=CARTESIAN_POINT('',(0.,2.,0.));\n"
    "#34=TRIMMED_CURVE('',#5,(#32,PARAMETER_VALUE(3.141592653589793)),(PARAMETER_VALUE(4.71238898038469)),"
    ".T.,.PARAMETER.);\n"
    "#35=TRIMMED_CURVE('',#10,(PARAMETER_VALUE(1.)),(PARAMETER_VALUE(2.)),.T.,.PARAMETER.);\n"
    "#36=TRIMMED_CURVE('',#31,(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(1.)),.F.,.PARAMETER.);\n"
    "#41=POLYLINE('',(#11,#15));\n"
    "#42=POLYLINE('',(#15,#16));\n"
    "#43=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#41);\n"
    "#44=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#42);\n"
    "#45=COMPOSITE_CURVE('',(#43,#44),.F.);\n"
    "#46=POLYLINE('',(#16,#15));\n"
    "#47=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.F.,#46);\n"
    "#48=COMPOSITE_CURVE('',(#43,#47),.F.);\n"
    "#60=CARTESIAN_POINT('',(10.,0.,0.));\n"
    "#61=CARTESIAN_TRANSFORMATION_OPERATOR_3D('','','',$,$,#60,$,$);\n"
    "#62=CURVE_REPLICA('',#5,#61);\n"
    "#70=PLANE('',#4);\n"
    "#71=SURFACE_CURVE('',#5,(#70),.CURVE_3D.);\n"
    // A line whose edge is 0.001 long, as written by one CAD system.
    "#80=CARTESIAN_POINT('',(-20.0000000000003,16.5,74.65));\n"
    "#81=DIRECTION('',(1.83697019872103E-016,-1.,0.));\n"
    "#82=VECTOR('',#81,1.);\n"
    "#83=LINE('',#80,#82);\n";

// Each value names an implicit curve in the z = 0 plane that Deviation measures a point against.
enum class Shape { XAxis, Circle2, Ellipse31, Parabola, Hyperbola12, Spline, UnitCircle, Polyline, Circle2At10, Short };

// Returns zero for a point on the shape and grows as the point leaves it; most cases add |z| so
// leaving the plane counts too. For Circle2, (2,0,0) gives 0 and (3,0,0) gives 1. The measure is
// not a true distance, only zero exactly on the curve.
double Deviation(Shape shape, const Point3& p) {
  const double x = p[0], y = p[1], z = std::fabs(p[2]);
  switch (shape) {
    case Shape::XAxis: return std::fabs(y) + z;
    case Shape::Circle2: return std::fabs(std::hypot(x, y) - 2.0) + z;
    case Shape::Circle2At10: return std::fabs(std::hypot(x - 10.0, y) - 2.0) + z;
    // Semi-axes 3 along x and 1 along y: (3,0,0) and (0,1,0) both give 0.
    case Shape::Ellipse31: return std::fabs(std::sqrt(x * x / 9.0 + y * y) - 1.0) + z;
    case Shape::Parabola:  // focal distance 0.5: y^2 = 2 x
      return std::fabs(y * y - 2.0 * x) + z;
    // With a = 1 and b = 2, x² − y²/4 = 1. The extra 1 for x < 0 rejects the left branch, so a
    // curve read onto it fails.
    case Shape::Hyperbola12: return std::fabs(x * x - y * y / 4.0 - 1.0) + (x < 0 ? 1.0 : 0.0) + z;
    case Shape::Spline:  // the quadratic through (0,0), (5,10), (10,0): x runs with t
      // At t = 0.5 the curve passes (5,5); x = 2 gives y = 4 − 0.8 = 3.2, the trim point the
      // b-spline cases use.
      return std::fabs(y - (2.0 * x - 0.2 * x * x)) + z;
    case Shape::UnitCircle: return std::fabs(std::hypot(x, y) - 1.0) + z;
    // y is left free because line #83 runs along −y, with an x component of 1.8e-16 in its
    // direction. Only x and z are held to the file's point.
    case Shape::Short: return std::fabs(x + 20.0) + std::fabs(p[2] - 74.65);
    case Shape::Polyline:  // (0,0,0), (1,0,0), (1,1,0)
      // Zero anywhere on the x axis or on x = 1, so it accepts both legs. The penalty for negative
      // coordinates keeps points from running past the first corner.
      return std::min(std::fabs(y), std::fabs(x - 1.0)) + (x < -1e-9 || y < -1e-9 ? 1.0 : 0.0) + z;
  }
  // Reached only for a value outside the enum; a nonzero result makes such a case fail the 1e-6
  // bound.
  return 1.0;
}

// One parameterised read: entity id, sense, optional trims, angle unit, expected shape, terminals,
// length and point tolerance.
struct ReadCase {
  const char* what;
  std::uint32_t id;
  bool sense;
  // Three values mean a trim point in file coordinates.
  std::vector<double> p1;  // empty: no trims; two values: parameters
  // Second trim point; left empty when p1 already holds both parameters.
  std::vector<double> p2;
  // When set, the angle unit factor becomes π/180, so trims such as 350 and 10 are read as
  // degrees.
  bool degrees;
  Shape shape;
  Point3 start;
  Point3 end;
  double length;  // < 0: not checked
  // Loosened to 0.01 for the 0.001-long edge of line #83, so both its vertices lie near pnt.
  double point_tolerance = 0.001;
};

// Points on the hyperbola #8 (a = 1, b = 2) sit at (cosh t, 2 sinh t); these give t = 1 and t =
// 0.5.
const double kC1 = std::cosh(1.0), kS1 = std::sinh(1.0), kCh = std::cosh(0.5), kSh = std::sinh(0.5);
// Ends of the 350° to 10° arc on the radius 2 circle: (2 cos 10°, ∓2 sin 10°).
const double kCos10 = std::cos(10 * kPi / 180), kSin10 = std::sin(10 * kPi / 180);

// Expected results per entity and trim. Line parameters count lengths of the 5-long VECTOR: {1, 2}
// lands at (5,0,0) and (10,0,0). With sense false the run goes 10 to 5 whether the parameters are
// given descending or ascending. A radius 2 circle from (2,0,0) to (0,2,0) is π long with the
// sense and 3π against it. One point given twice yields the full 4π. A length of −1 leaves the
// length unchecked.
const ReadCase kReadCases[] = {
    {"line", 10, true, {}, {}, false, Shape::XAxis, {0, 0, 0}, {5, 0, 0}, 5},
    {"line by parameters", 10, true, {1, 2}, {}, false, Shape::XAxis, {5, 0, 0}, {10, 0, 0}, 5},
    {"line backwards by parameters", 10, false, {2, 1}, {}, false, Shape::XAxis, {10, 0, 0}, {5, 0, 0}, 5},
    {"line backwards, parameters ascending", 10, false, {1, 2}, {}, false, Shape::XAxis, {10, 0, 0}, {5, 0, 0}, 5},
    {"line by points", 10, true, {3, 0, 0}, {7, 0, 0}, false, Shape::XAxis, {3, 0, 0}, {7, 0, 0}, 4},
    {"line backwards by points", 10, false, {7, 0, 0}, {3, 0, 0}, false, Shape::XAxis, {7, 0, 0}, {3, 0, 0}, 4},
    // Vertices within tolerance (0.001) of pnt and pnt + dir keep those ends.
    {"line by points near its ends",
     10,
     true,
     {2e-4, 1e-4, 0},
     {4.9996, 0, 0},
     false,
     Shape::XAxis,
     {0, 0, 0},
     {5, 0, 0},
     5},
    {"line backwards by points near its ends",
     10,
     false,
     {5.0004, 0, 0},
     {-2e-4, 0, 0},
     false,
     Shape::XAxis,
     {5, 0, 0},
     {0, 0, 0},
     5},
    {"line by points, one near an end",
     10,
     true,
     {3, 0, 0},
     {5.0004, 0, 0},
     false,
     Shape::XAxis,
     {3, 0, 0},
     {5, 0, 0},
     2},
    // An edge shorter than the tolerance (the file's 0.0508, read as 0.01) has
    // both vertices near pnt: it keeps its length.
    {"line by points closer than the tolerance",
     83,
     true,
     {-20.0000000000003, 16.5, 74.65},
     {-20.0000000000003, 16.499, 74.65},
     false,
     Shape::Short,
     {-20, 16.5, 74.65},
     {-20, 16.499, 74.65},
     0.001,
     0.01},
    {"line backwards by points closer than the tolerance",
     83,
     false,
     {-20.0000000000003, 16.499, 74.65},
     {-20.0000000000003, 16.5, 74.65},
     false,
     Shape::Short,
     {-20, 16.499, 74.65},
     {-20, 16.5, 74.65},
     0.001,
     0.01},
    {"circle", 5, true, {}, {}, false, Shape::Circle2, {2, 0, 0}, {2, 0, 0}, 4 * kPi},
    {"quarter circle", 5, true, {2, 0, 0}, {0, 2, 0}, false, Shape::Circle2, {2, 0, 0}, {0, 2, 0}, kPi},
    {"three quarters clockwise", 5, false, {2, 0, 0}, {0, 2, 0}, false, Shape::Circle2, {2, 0, 0}, {0, 2, 0}, 3 * kPi},
    {"circle closed on one point", 5, true, {0, 2, 0}, {0, 2, 0}, false, Shape::Circle2, {0, 2, 0}, {0, 2, 0}, 4 * kPi},
    {"arc across 0 in degrees",
     5,
     true,
     {350, 10},
     {},
     true,
     Shape::Circle2,
     {2 * kCos10, -2 * kSin10, 0},
     {2 * kCos10, 2 * kSin10, 0},
     2 * 20 * kPi / 180},
    {"circle backwards by parameters",
     5,
     false,
     {0, kPi / 2},
     {},
     false,
     Shape::Circle2,
     {2, 0, 0},
     {0, 2, 0},
     3 * kPi},
    {"ellipse", 6, true, {}, {}, false, Shape::Ellipse31, {3, 0, 0}, {3, 0, 0}, -1},
    {"quarter ellipse", 6, true, {3, 0, 0}, {0, 1, 0}, false, Shape::Ellipse31, {3, 0, 0}, {0, 1, 0}, -1},
    {"ellipse in degrees", 6, true, {90, 180}, {}, true, Shape::Ellipse31, {0, 1, 0}, {-3, 0, 0}, -1},
    {"parabola by parameters", 7, true, {-1, 2}, {}, false, Shape::Parabola, {0.5, -1, 0}, {2, 2, 0}, -1},
    {"parabola by points", 7, true, {0.5, -1, 0}, {2, 2, 0}, false, Shape::Parabola, {0.5, -1, 0}, {2, 2, 0}, -1},
    {"hyperbola parameters are no angles",
     8,
     true,
     {-1, 1},
     {},
     true,
     Shape::Hyperbola12,
     {kC1, -2 * kS1, 0},
     {kC1, 2 * kS1, 0},
     -1},
    {"hyperbola by points",
     8,
     true,
     {kCh, -2 * kSh, 0},
     {kC1, 2 * kS1, 0},
     false,
     Shape::Hyperbola12,
     {kCh, -2 * kSh, 0},
     {kC1, 2 * kS1, 0},
     -1},
    {"hyperbola backwards by parameters",
     8,
     false,
     {1, -0.5},
     {},
     false,
     Shape::Hyperbola12,
     {kC1, 2 * kS1, 0},
     {kCh, -2 * kSh, 0},
     -1},
    {"parabola backwards by parameters", 7, false, {2, -1}, {}, false, Shape::Parabola, {2, 2, 0}, {0.5, -1, 0}, -1},
    {"parabola backwards by points",
     7,
     false,
     {2, 2, 0},
     {0.5, -1, 0},
     false,
     Shape::Parabola,
     {2, 2, 0},
     {0.5, -1, 0},
     -1},
    {"hyperbola backwards by points",
     8,
     false,
     {kC1, 2 * kS1, 0},
     {kCh, -2 * kSh, 0},
     false,
     Shape::Hyperbola12,
     {kC1, 2 * kS1, 0},
     {kCh, -2 * kSh, 0},
     -1},
    {"ellipse backwards by points", 6, false, {3, 0, 0}, {0, 1, 0}, false, Shape::Ellipse31, {3, 0, 0}, {0, 1, 0}, -1},
    {"b-spline", 14, true, {}, {}, false, Shape::Spline, {0, 0, 0}, {10, 0, 0}, -1},
    {"b-spline backwards", 14, false, {}, {}, false, Shape::Spline, {10, 0, 0}, {0, 0, 0}, -1},
    {"b-spline by points", 14, true, {2, 3.2, 0}, {8, 3.2, 0}, false, Shape::Spline, {2, 3.2, 0}, {8, 3.2, 0}, -1},
    {"b-spline backwards by parameters", 14, false, {8, 2}, {}, false, Shape::Spline, {8, 3.2, 0}, {2, 3.2, 0}, -1},
    {"rational quarter circle", 18, true, {}, {}, false, Shape::UnitCircle, {1, 0, 0}, {0, 1, 0}, kPi / 2},
    {"polyline", 19, true, {}, {}, false, Shape::Polyline, {0, 0, 0}, {1, 1, 0}, 2},
    {"polyline backwards", 19, false, {}, {}, false, Shape::Polyline, {1, 1, 0}, {0, 0, 0}, 2},
    {"polyline backwards by parameters",
     19,
     false,
     {0.5, 1.5},
     {},
     false,
     Shape::Polyline,
     {1, 0.5, 0},
     {0.5, 0, 0},
     1},
    {"uniform", 20, true, {}, {}, false, Shape::Polyline, {0, 0, 0}, {1, 1, 0}, 2},
    {"quasi-uniform", 21, true, {}, {}, false, Shape::Spline, {0, 0, 0}, {10, 0, 0}, -1},
    {"bezier", 22, true, {}, {}, false, Shape::Spline, {0, 0, 0}, {10, 0, 0}, -1},
    {"piecewise bezier", 23, true, {}, {}, false, Shape::Polyline, {0, 0, 0}, {1, 1, 0}, 2},
    {"trimmed b-spline against its sense", 30, true, {}, {}, false, Shape::Spline, {8, 3.2, 0}, {2, 3.2, 0}, -1},
    {"trimmed circle by points", 31, true, {}, {}, false, Shape::Circle2, {2, 0, 0}, {0, 2, 0}, kPi},
    {"trimmed circle: the parameter wins", 34, true, {}, {}, false, Shape::Circle2, {-2, 0, 0}, {0, -2, 0}, kPi},
    {"trimmed line", 35, true, {}, {}, false, Shape::XAxis, {5, 0, 0}, {10, 0, 0}, 5},
    {"trimmed line reversed", 35, false, {}, {}, false, Shape::XAxis, {10, 0, 0}, {5, 0, 0}, 5},
    {"trimmed trimmed curve reversed", 36, true, {}, {}, false, Shape::Circle2, {0, 2, 0}, {2, 0, 0}, kPi},
    {"composite", 45, true, {}, {}, false, Shape::Polyline, {0, 0, 0}, {1, 1, 0}, 2},
    {"composite backwards", 45, false, {}, {}, false, Shape::Polyline, {1, 1, 0}, {0, 0, 0}, 2},
    {"composite with a reversed segment", 48, true, {}, {}, false, Shape::Polyline, {0, 0, 0}, {1, 1, 0}, 2},
    {"replica", 62, true, {}, {}, false, Shape::Circle2At10, {12, 0, 0}, {12, 0, 0}, 4 * kPi},
    {"replica by points", 62, true, {12, 0, 0}, {10, 2, 0}, false, Shape::Circle2At10, {12, 0, 0}, {10, 2, 0}, kPi},
    {"surface curve", 71, true, {2, 0, 0}, {0, 2, 0}, false, Shape::Circle2, {2, 0, 0}, {0, 2, 0}, kPi},
};

// Lets gtest print a case by its description instead of its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class CurveReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CurveReading, FollowsTheShapeFromStartToEnd) {
  const ReadCase& c = GetParam();
  GeometryReading reading;
  // Angles in the file are multiplied by this factor to reach radians.
  reading.Units.AngleUnitFactor = c.degrees ? kPi / 180 : 1.0;
  reading.Units.UnitPointTolerance = c.point_tolerance;
  StepSnippet step(kCurves);
  MessageCapture messages;
  // An empty vector becomes a null pointer, which STEPCurve takes as no trim at that end.
  const double* p1 = c.p1.empty() ? nullptr : c.p1.data();
  const double* p2 = c.p2.empty() ? nullptr : c.p2.data();
  // The last argument is the options pointer; null here, so the reader's defaults apply.
  STEPCurve curve(reading, step[c.id], c.sense, p1, p2, nullptr);
  // On failure the captured messages show why the reader gave no curve.
  ASSERT_NE(curve.GetCurve(), nullptr) << messages.Text();
  EXPECT_EQ(curve.GetFileId(), c.id);
  // The helper's largest Deviation along the read curve must stay under 1e-6, so the whole curve,
  // not just its ends, lies on the shape.
  EXPECT_LT(WorstDeviation(curve.GetCurve(), [&](const Point3& p) { return Deviation(c.shape, p); }), 1e-6);
  Point3 start{}, end{};
  curve.GetStartPoint(start.data());
  curve.GetEndPoint(end.data());
  EXPECT_LT(Gap(start, c.start), 1e-6) << start[0] << " " << start[1] << " " << start[2];
  EXPECT_LT(Gap(end, c.end), 1e-6) << end[0] << " " << end[1] << " " << end[2];
  // Negative lengths mark the cases whose length is not compared.
  if (c.length >= 0) {
    EXPECT_NEAR(curve.GetLength(), c.length, 1e-6);
  }
  // Any report from the reader fails the case, even when the geometry is right.
  EXPECT_EQ(messages.Text(), "");
}

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// of the description becomes '_'.
INSTANTIATE_TEST_SUITE_P(EveryKind, CurveReading, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// Under the default mask, the line, circle and ellipse keep their analytic tag. Parabola and
// hyperbola become free form, the circular-arc rational b-spline #18 is tagged as a circle, and
// the plain b-spline #14 reports −1.
TEST(CurveReading, AnalyticMaskDecidesWhatKeepsItsDescription) {
  GeometryReading reading;
  StepSnippet step(kCurves);
  const struct {
    std::uint32_t id;
    int tag;  // under the default mask 7
  } cases[] = {{10, kNbcLine},    {5, kNbcCircle},  {6, kNbcEllipse}, {7, kNbcFreeForm},
               {8, kNbcFreeForm}, {18, kNbcCircle}, {14, -1}};
  // Parabola (7) and hyperbola (8) get the range −1 to 1 as trim parameters; the other entities
  // are read untrimmed.
  const double parameters[2] = {-1, 1};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    STEPCurve curve(reading, step[c.id], true, c.id == 7 || c.id == 8 ? parameters : nullptr, nullptr, nullptr);
    EXPECT_EQ(curve.GetAnalyticType(), c.tag);
  }
}

// With no entity the reader builds the straight piece between the two points: (1,2,3) to (4,6,3)
// is √(9 + 16) = 5 long, and sense false starts at the second point. Two equal points yield no
// curve. GetPointAt then returns 1, the length is 0 and the type −1, all without a message.
TEST(CurveReading, NoEntityIsTheStraightPieceBetweenThePoints) {
  GeometryReading reading;
  MessageCapture messages;
  const double a[3] = {1, 2, 3};
  const double b[3] = {4, 6, 3};
  STEPCurve forward(reading, nullptr, true, a, b, nullptr);
  STEPCurve backward(reading, nullptr, false, a, b, nullptr);
  ASSERT_NE(forward.GetCurve(), nullptr);
  ASSERT_NE(backward.GetCurve(), nullptr);
  EXPECT_NEAR(forward.GetLength(), 5.0, 1e-12);
  Point3 start{};
  backward.GetStartPoint(start.data());
  EXPECT_LT(Gap(start, {4, 6, 3}), 1e-12);
  STEPCurve same(reading, nullptr, true, a, a, nullptr);
  EXPECT_EQ(same.GetCurve(), nullptr);
  EXPECT_EQ(same.GetPointAt(0, start.data()), 1);
  EXPECT_EQ(same.GetLength(), 0.0);
  EXPECT_EQ(same.GetAnalyticType(), -1);
  EXPECT_EQ(messages.Text(), "");
}

// An arc of 0.0005 rad on the unit circle is widened to a full turn or kept, by short-arc mode and
// originating CAD id. Mode 0 and mode 7 keep it, mode 2 widens it, and mode 1 widens it only for
// id −100 among those listed.
TEST(CurveReading, ShortArcsWidenByMode) {
  GeometryReading reading;
  const double centre[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  const double p1[3] = {1, 0, 0};
  const double p2[3] = {std::cos(0.0005), std::sin(0.0005), 0};
  const struct {
    int mode;
    int cad;
    bool full;
  } cases[] = {{0, -100, false}, {2, 101, true}, {1, -100, true}, {1, 101, false}, {1, 142, false}, {7, -100, false}};
  for (const auto& c : cases) {
    // The trace encodes both values, e.g. mode 1 with id 101 shows as 1101.
    SCOPED_TRACE(c.mode * 1000 + c.cad);
    reading.OriginatingCadId = c.cad;
    double a0 = 0, a1 = 0;
    // Writes the start and end angles of the arc from p1 to p2 on the circle with centre, radius 1
    // and axes x, y.
    STEPCurve::GetCircleRange(reading, p1, p2, centre, 1.0, x, y, c.mode, &a0, &a1);
    EXPECT_NEAR(a1 - a0, c.full ? 2 * kPi : 0.0005, 1e-9);
    // The same circle given as an ellipse with semi-axes 1 and 1 must succeed and give the same
    // span as the circle range.
    ASSERT_TRUE(STEPCurve::GetEllipseAngles(reading, p1, p2, centre, x, y, 1.0, 1.0, c.mode, &a0, &a1));
    EXPECT_NEAR(a1 - a0, c.full ? 2 * kPi : 0.0005, 1e-9);
  }
}

TEST(CurveReading, InchFilesKeepTheirCoordinatesAndJoinWithinTheirTolerance) {
  GeometryReading reading;
  // 25.4 marks the file as inches; the expected end (1,1,0) and length 2 show that coordinates are
  // not scaled to millimetres.
  reading.Units.LengthUnitFactor = 25.4;
  reading.Units.UnitPointTolerance = 0.0001;
  reading.Units.UnitApproximateTolerance = 0.00005;
  // Segments 0.0003 inch apart: joined once the tolerance has doubled twice.
  StepSnippet step(
      "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=CARTESIAN_POINT('',(1.,0.,0.));\n"
      "#3=CARTESIAN_POINT('',(1.,0.0003,0.));\n#4=CARTESIAN_POINT('',(1.,1.,0.));\n"
      "#5=POLYLINE('',(#1,#2));\n#6=POLYLINE('',(#3,#4));\n"
      "#7=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#5);\n#8=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#6);\n"
      "#9=COMPOSITE_CURVE('',(#7,#8),.F.);\n");
  MessageCapture messages;
  // Starting from the 0.0001 point tolerance, two doublings give 0.0004, which covers the 0.0003
  // step between the segments.
  STEPCurve curve(reading, step[9], true, nullptr, nullptr, nullptr);
  ASSERT_NE(curve.GetCurve(), nullptr);
  EXPECT_FALSE(curve.HasCompositeFailure());
  EXPECT_EQ(curve.GetSegmentCount(), 2);
  Point3 end{};
  // Index −1 asks for the end of the whole composite; 0 would give the end of the first segment.
  curve.GetEndPoint(end.data(), -1);
  EXPECT_LT(Gap(end, {1, 1, 0}), 1e-9);
  // The looser 1e-3 allows for the 0.0003 step bridged at the join.
  EXPECT_NEAR(curve.GetLength(), 2.0, 1e-3);
  EXPECT_EQ(messages.Text(), "");
}

// Composite #23 must flip its half circle so it joins the polylines. Composite #44 must flip its
// middle polyline.
TEST(CurveReading, CompositeSegmentsWrittenBackwardsAreReadReversed) {
  GeometryReading reading;
  StepSnippet step(
      "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=DIRECTION('',(0.,0.,1.));\n#3=DIRECTION('',(1.,0.,0.));\n"
      "#4=AXIS2_PLACEMENT_3D('',#1,#2,#3);\n#5=CIRCLE('',#4,2.);\n"
      // From pi back to 0: (-2,0,0) over (0,2,0) to (2,0,0); the next segment
      // starts at (-2,0,0), so the half circle is meant the other way round.
      "#6=TRIMMED_CURVE('',#5,(PARAMETER_VALUE(3.141592653589793)),(PARAMETER_VALUE(0.)),.F.,.PARAMETER.);\n"
      "#11=CARTESIAN_POINT('',(-2.,0.,0.));\n#12=CARTESIAN_POINT('',(-2.,-3.,0.));\n"
      "#13=CARTESIAN_POINT('',(2.,-3.,0.));\n#14=CARTESIAN_POINT('',(2.,0.,0.));\n"
      "#15=POLYLINE('',(#11,#12));\n#16=POLYLINE('',(#12,#13,#14));\n"
      "#21=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#6);\n#22=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#15);\n"
      "#24=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#16);\n#23=COMPOSITE_CURVE('',(#21,#22,#24),.F.);\n"
      // A middle segment written backwards: (0,0) (1,0), then (1,1) (1,0), then (1,1) (0,1).
      "#31=CARTESIAN_POINT('',(1.,0.,0.));\n#32=CARTESIAN_POINT('',(1.,1.,0.));\n"
      "#33=CARTESIAN_POINT('',(0.,1.,0.));\n"
      "#34=POLYLINE('',(#1,#31));\n#35=POLYLINE('',(#32,#31));\n#36=POLYLINE('',(#32,#33));\n"
      "#41=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#34);\n#42=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#35);\n"
      "#43=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#36);\n#44=COMPOSITE_CURVE('',(#41,#42,#43),.F.);\n");
  MessageCapture messages;
  STEPCurve closed(reading, step[23], true, nullptr, nullptr, nullptr);
  ASSERT_NE(closed.GetCurve(), nullptr);
  EXPECT_FALSE(closed.HasCompositeFailure());
  ASSERT_EQ(closed.GetSegmentCount(), 3);
  Point3 start{}, end{}, middle{};
  // After the flip, segment 0 runs from (2,0,0) to (−2,0,0), matching the next segment's start.
  closed.GetStartPoint(start.data(), 0);
  closed.GetEndPoint(end.data(), 0);
  EXPECT_LT(Gap(start, {2, 0, 0}), 1e-9);
  EXPECT_LT(Gap(end, {-2, 0, 0}), 1e-9);
  closed.GetEndPoint(end.data(), -1);
  EXPECT_LT(Gap(end, {2, 0, 0}), 1e-9);
  // EvaluatePoint returns 0 on success; the point halfway through segment 0's parameter range must
  // lie on the upper half, so the flip changed direction and not side.
  ASSERT_EQ(STEPCurve::EvaluatePoint(reading.Units, closed.GetSegment(0),
                                     0.5 * (closed.GetStartParam(0) + closed.GetEndParam(0)), middle.data()),
            0);
  EXPECT_GT(middle[1], 1.0) << "the half circle keeps its side";
  // Half of the radius 2 circle is 2π, and the polylines add 3 + 4 + 3 = 10.
  EXPECT_NEAR(closed.GetLength(), 2.0 * kPi + 10.0, 1e-3);

  STEPCurve bent(reading, step[44], true, nullptr, nullptr, nullptr);
  ASSERT_NE(bent.GetCurve(), nullptr);
  EXPECT_FALSE(bent.HasCompositeFailure());
  bent.GetEndPoint(end.data(), -1);
  EXPECT_LT(Gap(end, {0, 1, 0}), 1e-9);
  // Three unit segments, with the middle one reversed so the run stays continuous.
  EXPECT_NEAR(bent.GetLength(), 3.0, 1e-6);
  EXPECT_EQ(messages.Text(), "");
}

// Trims written as plain numbers rather than PARAMETER_VALUE are still taken as parameters: π/2
// and π give (0,2,0) to (−2,0,0) on the radius 2 circle.
TEST(CurveReading, TrimmingParametersWrittenAsBareNumbersAreParameters) {
  GeometryReading reading;
  StepSnippet bare(
      "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=DIRECTION('',(0.,0.,1.));\n#3=DIRECTION('',(1.,0.,0.));\n"
      "#4=AXIS2_PLACEMENT_3D('',#1,#2,#3);\n#5=CIRCLE('',#4,2.);\n"
      "#6=TRIMMED_CURVE('',#5,(1.5707963267948966),(3.141592653589793),.T.,.PARAMETER.);\n");
  STEPCurve quarter(reading, bare[6], true, nullptr, nullptr, nullptr);
  ASSERT_NE(quarter.GetCurve(), nullptr);
  Point3 start{}, end{};
  quarter.GetStartPoint(start.data(), -1);
  quarter.GetEndPoint(end.data(), -1);
  EXPECT_LT(Gap(start, {0, 2, 0}), 1e-9);
  EXPECT_LT(Gap(end, {-2, 0, 0}), 1e-9);
}

// Composite #30's segments have gaps of several units, too wide to join. Composite #31 names a
// segment whose parent #99 is absent.
TEST(CurveReading, CompositeThatDoesNotJoinKeepsItsSegmentsAndReportsOnce) {
  GeometryReading reading;
  StepSnippet step(
      "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=CARTESIAN_POINT('',(1.,0.,0.));\n"
      "#3=CARTESIAN_POINT('',(5.,5.,0.));\n#4=CARTESIAN_POINT('',(6.,6.,0.));\n"
      "#5=CARTESIAN_POINT('',(9.,9.,0.));\n#6=CARTESIAN_POINT('',(10.,10.,0.));\n"
      "#11=POLYLINE('',(#1,#2));\n#12=POLYLINE('',(#3,#4));\n#13=POLYLINE('',(#5,#6));\n"
      "#21=COMPOSITE_CURVE_SEGMENT(.DISCONTINUOUS.,.T.,#11);\n"
      "#22=COMPOSITE_CURVE_SEGMENT(.DISCONTINUOUS.,.T.,#12);\n"
      "#23=COMPOSITE_CURVE_SEGMENT(.DISCONTINUOUS.,.T.,#13);\n"
      "#24=COMPOSITE_CURVE_SEGMENT(.DISCONTINUOUS.,.T.,#99);\n"
      "#30=COMPOSITE_CURVE('',(#21,#22,#23),.F.);\n"
      "#31=COMPOSITE_CURVE('',(#21,#24,#22),.F.);\n");
  MessageCapture messages;
  // Read against its sense, so the segments come in reverse order and each runs backwards.
  STEPCurve broken(reading, step[30], false, nullptr, nullptr, nullptr);
  ASSERT_NE(broken.GetCurve(), nullptr);
  EXPECT_TRUE(broken.HasCompositeFailure());
  ASSERT_EQ(broken.GetSegmentCount(), 3);
  Point3 start{};
  broken.GetStartPoint(start.data(), 0);  // reversed: the last segment first, running backwards
  EXPECT_LT(Gap(start, {10, 10, 0}), 1e-9);
  // Index 3 is past the last of the three segments and yields null.
  EXPECT_EQ(broken.GetSegment(3), nullptr);
  const std::string text = messages.Text();
  EXPECT_NE(text.find("Invalid composite curve #30"), std::string::npos) << text;
  // Comparing the first and last position of the report proves it was written only once.
  EXPECT_EQ(text.find("Invalid composite curve #30"), text.rfind("Invalid composite curve #30"));

  // A missing parent leaves its segment out.
  STEPCurve gap(reading, step[31], true, nullptr, nullptr, nullptr);
  EXPECT_TRUE(gap.HasCompositeFailure());
  // The segment with the missing parent is dropped, leaving two of three, and the failure flag is
  // still set.
  EXPECT_EQ(gap.GetSegmentCount(), 2);
}

}  // namespace

namespace {

// Builds an order 2 (straight-sided) NURBS through the corners, with weight 1 on each point. The
// knots are clamped so the parameter runs from 0 to corners − 1: three corners give knots
// {0,0,1,2,2} and range 0 to 2.
NbcHandle Polygon(std::initializer_list<Point3> corners) {
  std::vector<double> points;
  std::vector<double> knots = {0.0};
  int i = 0;
  for (const Point3& p : corners) {
    points.insert(points.end(), {p[0], p[1], p[2], 1.0});
    knots.push_back(i++);
  }
  knots.push_back(i - 1);
  NbcHandle curve = nullptr;
  nwStNURB(2, i, points.data(), knots.data(), &curve);
  return curve;
}

// TrimCurve receives the handle's address, so the destructor frees whichever handle is left there
// at scope end.
struct Owned {
  NbcHandle curve;
  ~Owned() { nwFreNbs(&curve); }
};

// Square #5 runs (0,0), (1,0), (1,1), (0,1) and back over parameters 0 to 4. From (0,0.5) to
// (0.5,0) the trim crosses the seam at (0,0): 0.5 + 0.5 = 1. Starting on the seam leaves only the
// 0.5 along the bottom.
TEST(CurveTrimming, ClosedCurveAcrossItsSeam) {
  GeometryReading reading;
  StepSnippet step(
      "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=CARTESIAN_POINT('',(1.,0.,0.));\n"
      "#3=CARTESIAN_POINT('',(1.,1.,0.));\n#4=CARTESIAN_POINT('',(0.,1.,0.));\n"
      "#5=B_SPLINE_CURVE_WITH_KNOTS('',1,(#1,#2,#3,#4,#1),.POLYLINE_FORM.,.T.,.F.,(2,1,1,1,2),(0.,1.,2.,3.,4.),"
      ".UNSPECIFIED.);\n");
  const double before_seam[3] = {0, 0.5, 0};
  const double after_seam[3] = {0.5, 0, 0};
  STEPCurve across(reading, step[5], true, before_seam, after_seam, nullptr);
  ASSERT_NE(across.GetCurve(), nullptr);
  EXPECT_NEAR(across.GetLength(), 1.0, 1e-9);
  Point3 start{}, end{};
  across.GetStartPoint(start.data());
  across.GetEndPoint(end.data());
  EXPECT_LT(Gap(start, {0, 0.5, 0}), 1e-9);
  EXPECT_LT(Gap(end, {0.5, 0, 0}), 1e-9);
  // With a vertex on the seam there is nothing to join.
  const double seam[3] = {0, 0, 0};
  STEPCurve from_seam(reading, step[5], true, seam, after_seam, nullptr);
  ASSERT_NE(from_seam.GetCurve(), nullptr);
  EXPECT_NEAR(from_seam.GetLength(), 0.5, 1e-9);

  // In periodic form (unclamped knots, the first control points repeated at
  // the end) the curve starts at (1,0), between its first two control points:
  // trimmed from (0,1) to (2,1) it runs across (1,0), half of the curve.
  StepSnippet periodic(
      "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=CARTESIAN_POINT('',(2.,0.,0.));\n"
      "#3=CARTESIAN_POINT('',(2.,2.,0.));\n#4=CARTESIAN_POINT('',(0.,2.,0.));\n"
      "#5=B_SPLINE_CURVE_WITH_KNOTS('',2,(#1,#2,#3,#4,#1,#2),.UNSPECIFIED.,.T.,.F.,(1,1,1,1,1,1,1,1,1),"
      "(-2.,-1.,0.,1.,2.,3.,4.,5.,6.),.UNIFORM_KNOTS.);\n");
  STEPCurve whole(reading, periodic[5], true, nullptr, nullptr, nullptr);
  ASSERT_NE(whole.GetCurve(), nullptr);
  const double left[3] = {0, 1, 0}, right[3] = {2, 1, 0};
  STEPCurve half(reading, periodic[5], true, left, right, nullptr);
  ASSERT_NE(half.GetCurve(), nullptr);
  EXPECT_NEAR(half.GetLength(), whole.GetLength() / 2, 1e-9);
  half.GetStartPoint(start.data());
  half.GetEndPoint(end.data());
  EXPECT_LT(Gap(start, {0, 1, 0}), 1e-9);
  EXPECT_LT(Gap(end, {2, 1, 0}), 1e-9);
}

// Calls TrimCurve on kernel curves from Polygon, with trims given as points or as a pair of
// parameters.
TEST(CurveTrimming, OpenCurvesByPoints) {
  GeometryReading reading;
  MessageCapture messages;
  // Trim points that fit only the reversed curve turn it, with a message.
  Owned flipped{Polygon({{0, 0, 0}, {10, 0, 0}})};
  const double ten[3] = {10, 0, 0}, two[3] = {2, 0, 0};
  STEPCurve::TrimCurve(reading.Units, &flipped.curve, ten, two, false);
  EXPECT_LT(Gap(At(flipped.curve, StartOf(flipped.curve)), {10, 0, 0}), 1e-9);
  EXPECT_LT(Gap(At(flipped.curve, EndOf(flipped.curve)), {2, 0, 0}), 1e-9);
  EXPECT_NE(messages.Text().find("Edge direction flag is flipped"), std::string::npos);

  // Two points over one parameter: the straight piece between them.
  Owned across{Polygon({{0, 0, 0}, {10, 0, 0}})};
  // On the 0 to 10 line both points sit over x = 5, parameter 0.5, so no piece of the curve lies
  // between them.
  const double above[3] = {5, 1, 0}, below[3] = {5, -1, 0};
  STEPCurve::TrimCurve(reading.Units, &across.curve, above, below, false);
  EXPECT_LT(Gap(At(across.curve, StartOf(across.curve)), {5, 1, 0}), 1e-9);
  EXPECT_LT(Gap(At(across.curve, EndOf(across.curve)), {5, -1, 0}), 1e-9);

  // One point twice, at either end of a curve that does not close (an edge
  // from a vertex back to it): the whole curve as it runs, with no message.
  for (const Point3& vertex : {Point3{0, 0, 0}, Point3{10, 1, 0}}) {
    MessageCapture quiet;
    Owned open{Polygon({{0, 0, 0}, {10, 0, 0}, {10, 1, 0}})};
    STEPCurve::TrimCurve(reading.Units, &open.curve, vertex.data(), vertex.data(), false);
    EXPECT_LT(Gap(At(open.curve, StartOf(open.curve)), {0, 0, 0}), 1e-9);
    EXPECT_LT(Gap(At(open.curve, EndOf(open.curve)), {10, 1, 0}), 1e-9);
    EXPECT_EQ(quiet.Text().find("flipped"), std::string::npos) << quiet.Text();
  }

  // Parameters at the ends change nothing.
  Owned whole{Polygon({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}})};
  NbcHandle before = whole.curve;
  const double ends[2] = {0, 2};
  // 0 and 2 are the range ends of the three-corner polygon, so the handle must come back
  // unchanged. A null handle address must also be accepted.
  STEPCurve::TrimCurve(reading.Units, &whole.curve, ends, nullptr, false);
  EXPECT_EQ(whole.curve, before);
  STEPCurve::TrimCurve(reading.Units, nullptr, ends, nullptr, false);
}

// The box spans 10 in each direction. The 1000-long line is cut to 12 and the call returns true.
// The 50-long line is left whole and returns false. A line at y = 100, which misses the box, also
// returns false.
TEST(CurveTrimming, LongCurvesAreCutNearTheBox) {
  GeometryReading reading;
  const double min[3] = {-5, -5, -5}, max[3] = {5, 5, 5};
  Owned long_line{Polygon({{-500, 0, 0}, {500, 0, 0}})};
  EXPECT_TRUE(STEPCurve::TrimCurveToBox(reading.Units, &long_line.curve, min, max));
  EXPECT_NEAR(CurveLength(long_line.curve), 12.0, 1e-9);
  Owned short_line{Polygon({{-25, 0, 0}, {25, 0, 0}})};
  EXPECT_FALSE(STEPCurve::TrimCurveToBox(reading.Units, &short_line.curve, min, max));
  EXPECT_NEAR(CurveLength(short_line.curve), 50.0, 1e-9);
  Owned missing{Polygon({{-500, 100, 0}, {500, 100, 0}})};
  EXPECT_FALSE(STEPCurve::TrimCurveToBox(reading.Units, &missing.curve, min, max));
}

}  // namespace

namespace {

// Sets the analytic curve mask and the short-arc mode on one options object.
void SetCurveOptions(ko_QnStepToGavOpt& options, int mask, int short_arc_mode) {
  options.AnalyticCurveMask = mask;
  options.ShortArcAsFull = short_arc_mode;
}

// Mask 0 must turn the circle #5 free form, and also the circle #31 and #34 reach through
// TRIMMED_CURVE. This shows the options are passed on to basis curves read inside another entity.
TEST(CurveReading, OptionsReachNestedCurvesToo) {
  GeometryReading reading;
  ko_QnStepToGavOpt options;
  SetCurveOptions(options, 0, 2);
  StepSnippet step(kCurves);
  for (std::uint32_t id : {5u, 31u, 34u}) {  // a circle, and trimmed circles
    SCOPED_TRACE(id);
    STEPCurve curve(reading, step[id], true, nullptr, nullptr, &options);
    ASSERT_NE(curve.GetCurve(), nullptr);
    EXPECT_EQ(curve.GetAnalyticType(), kNbcFreeForm);
  }
}

}  // namespace
