/*
 * Checks length, tangent, closest-point and cast behaviour of the line, polyline, arc and NURBS
 * curve classes against values worked out by hand or from closed forms. Two helpers wrap GetLength
 * and per-component vector comparison. The NURBS tests share a quadratic Bézier parabola whose
 * exact arc length comes from ParabolaLength. Each test builds its own curves, so no state passes
 * between tests.
 */
#include "opennurbs/Curve.h"

#include <gtest/gtest.h>

#include <cmath>

#include "opennurbs/Mesh.h"

namespace {

// Returns -1 when GetLength fails, besides recording the failure, so a later comparison against a
// positive length also fails; every length is asked for with tolerance 1e-8.
double Length(const ON_Curve& curve, const ON_Interval* sub = nullptr) {
  double length = -1;
  EXPECT_TRUE(curve.GetLength(&length, 1e-8, sub));
  return length;
}

void ExpectVector(const ON_3dVector& actual, const ON_3dVector& expected, double eps = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, eps);
  EXPECT_NEAR(actual.y, expected.y, eps);
  EXPECT_NEAR(actual.z, expected.z, eps);
}

// y = 4t(1 - t) over x = 2t: a parabola as a quadratic Bézier curve.
ON_NurbsCurve Parabola() { return ON_NurbsCurve(3, {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}}, {0, 0, 1, 1}); }

// Closed form of the parabola's length from 0 to t:
// (1/8) * integral of sqrt(4 + u^2) du for u from 4 - 8t to 4.
double ParabolaLength(double t) {
  // The speed of (2t, 4t - 4t^2) is sqrt(4 + (4 - 8t)^2). With u = 4 - 8t this lambda is an
  // antiderivative of sqrt(u^2 + 4), and the bounds swap because u falls as t rises.
  auto primitive = [](double u) { return 0.5 * u * std::sqrt(u * u + 4) + 2 * std::log(u + std::sqrt(u * u + 4)); };
  return (primitive(4) - primitive(4 - 8 * t)) / 8;
}

TEST(Curve, LineLengthTangentAndClosestPoint) {
  // Direction (3, 4, 0) has length 5, so the domain runs 0 to 5, parameters are arc length and the
  // unit tangent is (0.6, 0.8, 0).
  const ON_LineCurve line(ON_Line({1, 1, 1}, {4, 5, 1}));
  EXPECT_EQ(line.Domain(), ON_Interval(0, 5));
  EXPECT_DOUBLE_EQ(Length(line), 5);
  const ON_Interval sub(1, 3.5);
  EXPECT_DOUBLE_EQ(Length(line, &sub), 2.5);
  ExpectVector(line.TangentAt(2), {0.6, 0.8, 0});
  double t = -1;
  // (4, 5, 7) - (1, 1, 1) = (3, 4, 6) projects onto the unit direction as 1.8 + 3.2 = 5, the end
  // of the line.
  ASSERT_TRUE(line.GetClosestPoint({4, 5, 7}, &t));
  EXPECT_NEAR(t, 5, 1e-12);
  // Offset (1.5, 2, -3) projects to 0.9 + 1.6 = 2.5; the foot (2.5, 3, 1) lies 3 from the point.
  ASSERT_TRUE(line.GetClosestPoint({2.5, 3, -2}, &t));
  EXPECT_NEAR(t, 2.5, 1e-12);
  EXPECT_FALSE(line.GetClosestPoint({2.5, 3, -2}, &t, 1.0));  // 2 away
  const ON_Interval outside(-1, 2);
  double length = 0;
  // The subinterval reaches below the domain start 0, and GetLength rejects it rather than
  // clipping it.
  EXPECT_FALSE(line.GetLength(&length, 1e-8, &outside));
}

TEST(Curve, PolylineLengthsAcrossVertices) {
  // Segments of length 3, 4 and 12 give 19 in all; each vertex index is a parameter, so the domain
  // is 0 to 3.
  const ON_PolylineCurve pline({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {3, 4, 12}});
  EXPECT_EQ(pline.Domain(), ON_Interval(0, 3));
  EXPECT_DOUBLE_EQ(Length(pline), 19);
  const ON_Interval across(0.5, 1.5);
  // Half of the 3-long segment plus half of the 4-long one.
  EXPECT_DOUBLE_EQ(Length(pline, &across), 1.5 + 2);
  const ON_Interval reversed(2, 1);
  // An interval given backwards still measures the whole second segment.
  EXPECT_DOUBLE_EQ(Length(pline, &reversed), 4);
  ExpectVector(pline.TangentAt(0.5), {1, 0, 0});
  ExpectVector(pline.TangentAt(1.0), {0, 1, 0});  // a vertex takes the segment it starts
  ExpectVector(pline.TangentAt(3.0), {0, 0, 1});  // the end takes the last one
  EXPECT_EQ(pline.PointAt(2.5), ON_3dPoint(3, 4, 6));
  double t = -1;
  // The foot (3, 2, 0) sits halfway along the second segment from (3, 0, 0) to (3, 4, 0).
  ASSERT_TRUE(pline.GetClosestPoint({5, 2, 0}, &t));
  EXPECT_NEAR(t, 1.5, 1e-12);
  const ON_Interval first(0, 1);
  // Restricted to the first segment, the nearest point is that segment's end (3, 0, 0), at t = 1.
  ASSERT_TRUE(pline.GetClosestPoint({5, 2, 0}, &t, 0, &first));
  EXPECT_NEAR(t, 1, 1e-12);
  // Two coincident points make a zero-length polyline, which is not valid.
  EXPECT_FALSE(ON_PolylineCurve({{1, 1, 1}, {1, 1, 1}}).IsValid());
}

TEST(Curve, ArcMatchesTheCircle) {
  const ON_Plane plane({1, 2, 3}, ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
  // Radius 2 over a quarter turn gives length 2 * pi / 2 = pi; the arc's parameter is its angle in
  // radians.
  const ON_ArcCurve arc(ON_Arc(plane, 2, ON_Interval(0, ON_PI / 2)));
  EXPECT_NEAR(Length(arc), ON_PI, 1e-15);
  const ON_Interval half(ON_PI / 4, ON_PI / 2);
  EXPECT_NEAR(Length(arc, &half), ON_PI / 2, 1e-15);
  for (double t : {0.0, 0.3, ON_PI / 2}) ExpectVector(arc.TangentAt(t), {-std::sin(t), std::cos(t), 0});
  double t = -1;
  // Relative to the centre (1, 2, 3) the point is (5, 5, 7), whose in-plane angle is pi / 4.
  ASSERT_TRUE(arc.GetClosestPoint({6, 7, 10}, &t));
  EXPECT_NEAR(t, ON_PI / 4, 1e-12);
  ASSERT_TRUE(arc.GetClosestPoint({0, 0, 3}, &t));  // behind the centre: nearest end
  EXPECT_TRUE(t == 0 || t == ON_PI / 2);
  // A domain past 2 pi still finds the point in its own turn.
  const ON_ArcCurve turned(ON_Arc(plane, 1, ON_Interval(2 * ON_PI, 3 * ON_PI)));
  // Relative to the centre the point is (0, 1, 0), angle pi / 2, which maps into this domain as 2
  // pi + pi / 2.
  ASSERT_TRUE(turned.GetClosestPoint({1, 3, 3}, &t));
  EXPECT_NEAR(t, 2.5 * ON_PI, 1e-12);
}

TEST(Curve, NurbsLengthsAgainstClosedForms) {
  const ON_NurbsCurve parabola = Parabola();
  ASSERT_TRUE(parabola.IsValid());
  // The tolerance is relative, matching the 1e-8 that Length passes to GetLength.
  EXPECT_NEAR(Length(parabola), ParabolaLength(1), 1e-8 * ParabolaLength(1));
  for (double t : {0.1, 0.5, 0.77}) {
    const ON_Interval sub(0, t);
    EXPECT_NEAR(Length(parabola, &sub), ParabolaLength(t), 1e-9) << t;
    // The derivative of (2t, 4t - 4t^2) is (2, 4 - 8t).
    ExpectVector(parabola.TangentAt(t), ON_3dVector(2, 4 - 8 * t, 0).UnitVector());
  }

  // A quarter of the unit circle as a rational quadratic.
  const double w = std::sqrt(0.5);
  // Order 3 with weight sqrt(1/2) on the middle point, the cosine of half the 90-degree sweep,
  // which keeps each point on the unit circle.
  const ON_NurbsCurve quarter(3, {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 1, 1}, {1, w, 1});
  EXPECT_NEAR(Length(quarter), ON_PI / 2, 1e-9);
  for (double t : {0.0, 0.25, 0.6, 1.0}) EXPECT_NEAR(ON_3dVector(quarter.PointAt(t)).Length(), 1, 1e-14);
  ExpectVector(quarter.TangentAt(0), {0, 1, 0});
  ExpectVector(quarter.TangentAt(1), {-1, 0, 0});

  // A cubic of three spans over collinear points: the segment's length.
  const ON_NurbsCurve cubic(4, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}},
                            {0, 0, 0, 1, 2, 3, 3, 3});
  ASSERT_TRUE(cubic.IsValid());
  // Six points of order 4 take eight knots; the domain runs from knot[2] = 0 to knot[5] = 3.
  EXPECT_EQ(cubic.Domain(), ON_Interval(0, 3));
  // Evenly spaced collinear points give a straight run from x = 0 to x = 5.
  EXPECT_NEAR(Length(cubic), 5, 1e-12);
  EXPECT_NEAR(cubic.PointAtEnd().x, 5, 1e-12);

  // Degree 1: a polyline, whose knots are its corners.
  const ON_NurbsCurve corner(2, {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}, {0, 1, 2});
  // Legs of length 1 and 2.
  EXPECT_NEAR(Length(corner), 3, 1e-12);
  const ON_Interval around(0.5, 1.5);
  // Half of the 1-long leg plus half of the 2-long leg.
  EXPECT_NEAR(Length(corner, &around), 1.5, 1e-12);
  ExpectVector(corner.TangentAt(1), {0, 1, 0});  // a corner takes the span it starts
  ExpectVector(corner.TangentAt(0.999), {1, 0, 0});
  // Halfway up the second leg from (1, 0, 0) to (1, 2, 0).
  EXPECT_EQ(corner.PointAt(1.5), ON_3dPoint(1, 1, 0));

  double length = 0;
  const ON_Interval outside(0.5, 1.5);
  // (0.5, 1.5) runs past the parabola's domain end at 1.
  EXPECT_FALSE(parabola.GetLength(&length, 1e-8, &outside));
  // Order 3 with three points needs four knots; only three are given, so GetLength fails.
  EXPECT_FALSE(ON_NurbsCurve(3, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 1}).GetLength(&length));  // knots
  // A negative weight makes the rational curve invalid.
  EXPECT_FALSE(ON_NurbsCurve(3, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 0, 1, 1}, {1, -1, 1}).IsValid());
}

TEST(Curve, NurbsClosestPointAndVanishingTangent) {
  const ON_NurbsCurve parabola = Parabola();
  for (double t0 : {0.0, 0.3, 0.5, 0.9}) {
    // Turning the unit tangent a quarter turn about z gives the in-plane normal; a point 0.05
    // along it should project back to t0.
    const ON_3dVector normal = ON_CrossProduct(ON_3dVector(0, 0, 1), parabola.TangentAt(t0));
    double t = -1;
    ASSERT_TRUE(parabola.GetClosestPoint(parabola.PointAt(t0) + normal * 0.05, &t));
    EXPECT_NEAR(t, t0, 1e-9) << t0;
  }
  // A doubled first point stops the curve at its start: no tangent there.
  const ON_NurbsCurve stalled(3, {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {0, 0, 1, 1});
  // With the first two control points equal, the derivative at t = 0 is zero, and TangentAt
  // returns the zero vector.
  EXPECT_TRUE(stalled.TangentAt(0).IsZero());
  ExpectVector(stalled.TangentAt(0.5), {1, 0, 0});
  // A NaN parameter also yields the zero vector rather than NaN components.
  EXPECT_TRUE(parabola.TangentAt(NAN).IsZero());
}

TEST(Curve, CastFindsCurvesOnly) {
  ON_LineCurve line(ON_Line({0, 0, 0}, {1, 0, 0}));
  ON_Mesh mesh;
  const ON_Geometry* geometry = &line;
  // Cast returns the same object for a curve, and null for a mesh or a null pointer.
  EXPECT_EQ(ON_Curve::Cast(geometry), &line);
  EXPECT_EQ(ON_Curve::Cast(static_cast<const ON_Geometry*>(&mesh)), nullptr);
  EXPECT_EQ(ON_Curve::Cast(static_cast<const ON_Geometry*>(nullptr)), nullptr);
}

}  // namespace
