// B-spline surfaces of every form read into NURBS; malformed ones refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "StepSnippet.h"
#include "SurfaceTestSupport.h"

using namespace surface_test;

namespace {

// Points #101, #102, ... for a net of rows (along u) of columns (along v), and
// the net's text "((#101,#102),(...))".
struct Net {
  std::string points;
  std::string net;
};

// Numbers points from 101 row by row and prints them with %.17g so that each double reads back
// unchanged; two rows of two give ((#101,#102),(#103,#104)).
Net MakeNet(const std::vector<std::vector<Vec>>& rows) {
  Net n;
  int id = 101;
  n.net = "(";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Every row after the first is preceded by a comma.
    n.net += i ? ",(" : "(";
    for (std::size_t j = 0; j < rows[i].size(); ++j) {
      char line[160];
      std::snprintf(line, sizeof line, "#%d=CARTESIAN_POINT('',(%.17g,%.17g,%.17g));\n", id, rows[i][j][0],
                    rows[i][j][1], rows[i][j][2]);
      n.points += line;
      n.net += (j ? ",#" : "#") + std::to_string(id++);
    }
    n.net += ")";
  }
  n.net += ")";
  return n;
}

// A flat net of nu x nv points (i, j, 0).
Net GridNet(int nu, int nv) {
  std::vector<std::vector<Vec>> rows(static_cast<std::size_t>(nu));
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) rows[static_cast<std::size_t>(i)].push_back({double(i), double(j), 0});
  return MakeNet(rows);
}

// Reads back all knots of direction dir (0 for u). Their count is control points plus order, so 5
// points of degree 2 give 5 + 3 = 8 knots.
std::vector<double> KnotsOf(NbfHandle s, int dir) {
  int ku = 0, kv = 0, nu = 0, nv = 0;
  ac_GetNbfOrder(s, &ku, &kv);
  ac_GetNbfNumCpt(s, &nu, &nv);
  std::vector<double> knots(static_cast<std::size_t>(dir == 0 ? nu + ku : nv + kv));
  for (std::size_t i = 0; i < knots.size(); ++i) ac_GetNbfKnot(s, dir, static_cast<int>(i), &knots[i]);
  return knots;
}

TEST(STEPSurfaceBSpline, BilinearPatchEvaluatesExactlyAndTransposesForAReversedSense) {
  GeometryReading reading;
  // Corners (0,0,0), (0,1,0), (2,0,0) and (2,1,1) with degree 1 both ways give the patch (2s, t,
  // st). Because the u knots run from 0 to 4, s = u/4.
  const Net n = MakeNet({{{0, 0, 0}, {0, 1, 0}}, {{2, 0, 0}, {2, 1, 1}}});
  StepSnippet step(n.points + "#10=B_SPLINE_SURFACE_WITH_KNOTS('',1,1," + n.net +
                   ",.UNSPECIFIED.,.F.,.F.,.F.,(2,2),(2,2),(0.,4.),(0.,1.),.UNSPECIFIED.);");
  const auto bilinear = [](double s, double t) { return Vec{2 * s, t, s * t}; };
  // Both senses are built from one entity. The reversed one swaps u and v, so it is evaluated at
  // (v, u) below.
  STEPSurface same(reading, step[10], true, nullptr, nullptr, 127, false);
  STEPSurface reversed(reading, step[10], false, nullptr, nullptr, 127, false);
  ASSERT_NE(same.GetSurface(), nullptr);
  ASSERT_NE(reversed.GetSurface(), nullptr);
  for (double u : {0.0, 1.0, 2.5, 4.0})
    for (double v : {0.0, 0.3, 1.0}) {
      EXPECT_LT(Gap(At(same.GetSurface(), u, v), bilinear(u / 4, v)), 1e-12);
      EXPECT_LT(Gap(At(reversed.GetSurface(), v, u), bilinear(u / 4, v)), 1e-12);
    }
  Vec n_same{}, n_reversed{};
  At(same.GetSurface(), 1, 0.5, &n_same);
  At(reversed.GetSurface(), 0.5, 1, &n_reversed);
  // Swapping the parameters flips the normal, so the normals at matching points face opposite
  // ways.
  EXPECT_LT(Dot(n_same, n_reversed), 0.0);
}

TEST(STEPSurfaceBSpline, RationalQuarterCylinderUsesItsWeights) {
  GeometryReading reading;
  // The middle row of control points carries weight sqrt(0.5). With three points of degree 2 in u,
  // this makes an exact quarter circle of radius 3 about the z axis, from (3,0) through the corner
  // (3,3) to (0,3).
  const double w = std::sqrt(0.5);
  const Net n = MakeNet({{{3, 0, 0}, {3, 0, 5}}, {{3, 3, 0}, {3, 3, 5}}, {{0, 3, 0}, {0, 3, 5}}});
  char weights[96];
  std::snprintf(weights, sizeof weights, "((1.,1.),(%.17g,%.17g),(1.,1.))", w, w);
  // The rational surface is a complex entity, its attributes split across the B_SPLINE_SURFACE,
  // B_SPLINE_SURFACE_WITH_KNOTS and RATIONAL_B_SPLINE_SURFACE parts.
  StepSnippet step(n.points + "#10=(BOUNDED_SURFACE() B_SPLINE_SURFACE(2,1," + n.net +
                   ",.CYLINDRICAL_SURF.,.F.,.F.,.F.) B_SPLINE_SURFACE_WITH_KNOTS((3,3),(2,2),(0.,1.),(0.,1.),"
                   ".UNSPECIFIED.) GEOMETRIC_REPRESENTATION_ITEM() RATIONAL_B_SPLINE_SURFACE(" +
                   weights + ") REPRESENTATION_ITEM('') SURFACE());");
  STEPSurface surface(reading, step[10], true, nullptr, nullptr, 127, false);
  ASSERT_NE(surface.GetSurface(), nullptr);
  // Every sampled point must lie at distance 3 from the z axis; with equal weights the arc would
  // bulge toward (3,3), reaching about 3.18 at its middle.
  Sample(surface.GetSurface(), 7, [](const Vec& p, const Vec&) { EXPECT_NEAR(std::hypot(p[0], p[1]), 3.0, 1e-12); });
  int tag = 0;
  ac_GetNbfType(surface.GetSurface(), &tag);
  // With mask 127 the .CYLINDRICAL_SURF. form becomes the cylinder tag.
  EXPECT_EQ(tag, kNbfCylinder);
}

TEST(STEPSurfaceBSpline, OnePatchOfOrderFour) {
  GeometryReading reading;
  const Net n = GridNet(4, 4);
  // Degree 3 with multiplicity 4 at both ends is a single Bezier patch, and the order read back is
  // degree + 1 = 4.
  StepSnippet step(n.points + "#10=B_SPLINE_SURFACE_WITH_KNOTS('',3,3," + n.net +
                   ",.UNSPECIFIED.,.F.,.F.,.F.,(4,4),(4,4),(0.,1.),(0.,1.),.UNSPECIFIED.);");
  STEPSurface surface(reading, step[10], true, nullptr, nullptr, 127, false);
  ASSERT_NE(surface.GetSurface(), nullptr);
  int ku = 0, kv = 0;
  ac_GetNbfOrder(surface.GetSurface(), &ku, &kv);
  EXPECT_EQ(ku, 4);
  EXPECT_EQ(kv, 4);
}

// Describes a surface whose knots are generated from its form: the degree and point count in u,
// the expected u range and, optionally, the expected knots.
struct FormCase {
  const char* name;
  const char* type;
  int u_degree;
  int u_count;
  double u_start, u_end;
  std::vector<double> u_knots;  // after clamping; empty when not checked
};

class GeneratedKnots : public ::testing::TestWithParam<FormCase> {};

TEST_P(GeneratedKnots, SpanTheRangeOfTheirForm) {
  GeometryReading reading;
  const FormCase& c = GetParam();
  const Net n = GridNet(c.u_count, 2);
  // Only u varies between the cases; v is fixed at two points of degree 1.
  StepSnippet step(n.points + "#10=" + c.type + "(''," + std::to_string(c.u_degree) + ",1," + n.net +
                   ",.UNSPECIFIED.,.F.,.F.,.F.);");
  STEPSurface surface(reading, step[10], true, nullptr, nullptr, 127, false);
  ASSERT_NE(surface.GetSurface(), nullptr);
  const Range r = RangeOf(surface.GetSurface());
  EXPECT_EQ(r.u0, c.u_start);
  EXPECT_EQ(r.u1, c.u_end);
  if (!c.u_knots.empty()) {
    EXPECT_EQ(KnotsOf(surface.GetSurface(), 0), c.u_knots);
  }
}

// Five points of degree 2 give 5 - 2 = 3 spans, so the range is 0 to 3, and quasi-uniform knots
// repeat each end degree + 1 times. Seven Bezier points of degree 3 form (7 - 1) / 3 = 2 pieces,
// so the range is 0 to 2, with the inner knot repeated 3 times: 11 knots in all.
INSTANTIATE_TEST_SUITE_P(
    STEPSurfaceBSpline, GeneratedKnots,
    ::testing::Values(FormCase{"Uniform", "UNIFORM_SURFACE", 2, 5, 0, 3, {}},
                      FormCase{"QuasiUniform", "QUASI_UNIFORM_SURFACE", 2, 5, 0, 3, {0, 0, 0, 1, 2, 3, 3, 3}},
                      FormCase{"Bezier", "BEZIER_SURFACE", 3, 7, 0, 2, {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// A surface form, the mask passed to STEPSurface and the tag expected for that pair.
struct TagCase {
  const char* form;
  int mask;
  int tag;
};

class SurfaceFormTags : public ::testing::TestWithParam<TagCase> {};

TEST_P(SurfaceFormTags, FollowTheMask) {
  GeometryReading reading;
  const TagCase& c = GetParam();
  const Net n = GridNet(2, 2);
  StepSnippet step(n.points + "#10=B_SPLINE_SURFACE_WITH_KNOTS('',1,1," + n.net + "," + c.form +
                   ",.F.,.F.,.F.,(2,2),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.);");
  STEPSurface surface(reading, step[10], true, nullptr, nullptr, c.mask, false);
  ASSERT_NE(surface.GetSurface(), nullptr);
  int tag = 0;
  ac_GetNbfType(surface.GetSurface(), &tag);
  EXPECT_EQ(tag, c.tag);
}

// The same .CYLINDRICAL_SURF. form gives the cylinder tag under mask 127 but none under mask 1,
// and .RULED_SURF. gives no tag even under 127.
INSTANTIATE_TEST_SUITE_P(STEPSurfaceBSpline, SurfaceFormTags,
                         ::testing::Values(TagCase{".CYLINDRICAL_SURF.", 127, kNbfCylinder},
                                           TagCase{".CYLINDRICAL_SURF.", 1, kNbfNone},
                                           TagCase{".PLANE_SURF.", 0, kNbfPlane},
                                           TagCase{".SURF_OF_LINEAR_EXTRUSION.", 64, kNbfTabCyl},
                                           TagCase{".RULED_SURF.", 127, kNbfNone}));

TEST(STEPSurfaceBSpline, ContradictedClosureFlagsWarnOnlyWhenKnown) {
  GeometryReading reading;
  const Net n = GridNet(2, 2);
  MessageCapture messages;
  // The u-closed flag is .T. on an open flat grid, while v is .U.; only the known, contradicted u
  // flag warns, and the surface is still built.
  StepSnippet step(n.points + "#10=B_SPLINE_SURFACE_WITH_KNOTS('',1,1," + n.net +
                   ",.UNSPECIFIED.,.T.,.U.,.F.,(2,2),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.);");
  STEPSurface surface(reading, step[10], true, nullptr, nullptr, 127, false);
  EXPECT_NE(surface.GetSurface(), nullptr);
  // The whole captured text is compared, so any second message would fail the test.
  EXPECT_EQ(messages.Text(), "WARNING: SetBSplineFlags: Inconsistent U-Close flag of bspline surface #10\n");
}

struct MalformedCase {
  const char* name;
  std::string data;  // #10 with the points of GridNet(3, 2) (#101 .. #106)
  const char* message;
};

// Builds a degree-1 surface over net with the given multiplicity and knot lists; every other
// attribute is fixed.
std::string WithKnots(const std::string& net, const char* u_mult, const char* v_mult, const char* u_knots,
                      const char* v_knots) {
  return "#10=B_SPLINE_SURFACE_WITH_KNOTS('',1,1," + net + ",.UNSPECIFIED.,.F.,.F.,.F.," + u_mult + "," + v_mult + "," +
         u_knots + "," + v_knots + ",.UNSPECIFIED.);";
}

// A rational complex entity over points #101 to #106 in which only the weights attribute varies.
std::string Rational(const std::string& weights) {
  return "#10=(BOUNDED_SURFACE() B_SPLINE_SURFACE(1,1,((#101,#102),(#103,#104),(#105,#106)),.UNSPECIFIED.,.F.,.F.,"
         ".F.) B_SPLINE_SURFACE_WITH_KNOTS((2,1),(2,2),(0.,1.,2.),(0.,1.),.UNSPECIFIED.) "
         "GEOMETRIC_REPRESENTATION_ITEM() RATIONAL_B_SPLINE_SURFACE(" +
         weights + ") REPRESENTATION_ITEM('') SURFACE());";
}

// Three rows along u of two points each, matching GridNet(3, 2).
const std::string kNet = "((#101,#102),(#103,#104),(#105,#106))";
const char* const kUKnots = "ERROR  : LoadBSplineCurveWithKnots: Invalid u-knot vector of bspline surface #10\n";
const char* const kVKnots = "ERROR  : LoadBSplineCurveWithKnots: Invalid v-knot vector of bspline surface #10\n";
const char* const kNotLoaded = "ERROR  : LoadControlPoints: Could not load surface #10\n";

class MalformedBSplines : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedBSplines, AreRefusedWithTheirMessage) {
  GeometryReading reading;
  const MalformedCase& c = GetParam();
  MessageCapture messages;
  StepSnippet step(GridNet(3, 2).points + c.data);
  STEPSurface surface(reading, step[10], true, nullptr, nullptr, 127, false);
  EXPECT_EQ(surface.GetSurface(), nullptr);
  EXPECT_EQ(messages.Text(), c.message);
}

// Each case breaks one thing. The u multiplicities (2,2) give 4 knots where 3 + 2 = 5 are needed,
// and the v multiplicities (2,1) give 3 of 4. Other cases use decreasing u knots, a multiplicity
// of two billion, or three multiplicities for two knot values. Others give a row of one point, a $
// point, or weights that are absent, a row short, an entry short or zero. Knot faults name their
// direction, net and weight faults only fail to load the control points, and the composite surface
// is refused by its type.
INSTANTIATE_TEST_SUITE_P(
    STEPSurfaceBSpline, MalformedBSplines,
    ::testing::Values(
        MalformedCase{"ShortUKnots", WithKnots(kNet, "(2,2)", "(2,2)", "(0.,1.)", "(0.,1.)"), kUKnots},
        MalformedCase{"ShortVKnots", WithKnots(kNet, "(2,1,2)", "(2,1)", "(0.,1.,2.)", "(0.,1.)"), kVKnots},
        MalformedCase{"DecreasingKnots", WithKnots(kNet, "(2,1,2)", "(2,2)", "(0.,2.,1.)", "(0.,1.)"), kUKnots},
        MalformedCase{"HugeMultiplicity", WithKnots(kNet, "(2,2000000000,2)", "(2,2)", "(0.,1.,2.)", "(0.,1.)"),
                      kUKnots},
        MalformedCase{"MultiplicitiesWithoutKnots", WithKnots(kNet, "(2,1,2)", "(2,2)", "(0.,2.)", "(0.,1.)"), kUKnots},
        MalformedCase{"RaggedNet",
                      WithKnots("((#101,#102),(#103),(#105,#106))", "(2,1,2)", "(2,2)", "(0.,1.,2.)", "(0.,1.)"),
                      kNotLoaded},
        MalformedCase{"MissingPoint",
                      WithKnots("((#101,#102),(#103,$),(#105,#106))", "(2,1,2)", "(2,2)", "(0.,1.,2.)", "(0.,1.)"),
                      kNotLoaded},
        MalformedCase{"MissingWeights", Rational("$"), kNotLoaded},
        MalformedCase{"MissingWeightRow", Rational("((1.,1.),(1.,1.))"), kNotLoaded},
        MalformedCase{"ShortWeightRow", Rational("((1.,1.),(1.),(1.,1.))"), kNotLoaded},
        MalformedCase{"ZeroWeight", Rational("((1.,1.),(1.,0.),(1.,1.))"), kNotLoaded},
        // Four points of degree 3 in v is one Bezier piece; three of degree 2 in u likewise;
        // but three points of degree 3 in u make none.
        MalformedCase{"BezierWithoutWholePieces", "#10=BEZIER_SURFACE('',3,1," + kNet + ",.UNSPECIFIED.,.F.,.F.,.F.);",
                      "ERROR  : LoadBSplineCurveWithKnots: Invalid u-knot vector of bspline surface #10\n"},
        MalformedCase{"CompositeSurface", "#10=RECTANGULAR_COMPOSITE_SURFACE('',());",
                      "ERROR  : STEPSurface: Surface type rectangular_composite_surface is unsupported yet\n"}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

}  // namespace
