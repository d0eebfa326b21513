// Reverse, split, join, length, knot repair, transformation, boxes, closure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "helpers.h"

using namespace nimbrel_test;

namespace {

// A rational cubic with inner knots, a circle and a line: the shapes every
// operation is checked on.
NbcHandle FreeForm() {
  // Checks the curve operations against properties that hold by construction. Reversing twice must
  // return the control points, a split followed by a join must reproduce the curve, and a
  // transformation must commute with evaluation. Boxes must match dense sampling, and lengths,
  // closure and offsets must match closed-form circle and line values. Most tests loop over three
  // shapes, a rational cubic with inner knots, a full circle and a line, each made fresh and freed
  // by the same test. Comparisons sample both curves at equal parameters, so an operation that
  // keeps the geometry is also expected to keep the parameterisation.
  const std::vector<double> pts = {0, 0, 0, 1, 2, 2, 0, 2, 3, -1, 1, 1, 5, 0, 2, 1, 12, 4, 0, 2, 7, 1, 1, 1};
  // Order 4 with 6 points takes 10 knots; the inner knots 0.3 and 0.7 give three spans, and the
  // weights of 2 on the second and fifth points make the curve rational.
  const std::vector<double> knots = {0, 0, 0, 0, 0.3, 0.7, 1, 1, 1, 1};
  NbcHandle h = nullptr;
  // The status is not checked here; callers assert that the returned handle is non-null instead.
  nwStNURB(4, 6, pts.data(), knots.data(), &h);
  return h;
}

NbcHandle Circle(double a0 = 0, double a1 = 2 * kPi) {
  // Radius 2 about (1, 1, 0) in the xy plane, from angle a0 to a1.
  const double c[3] = {1, 1, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  AcHandle a = nullptr;
  ac_CreateCircle(c, x, y, 2, a0, a1, &a);
  NbcHandle h = nullptr;
  gm_CnvCircleToNURB(a, &h);
  // The analytic circle is freed once converted, and the NURBS curve is used afterwards on its
  // own.
  nfFreGeo(&a);
  return h;
}

NbcHandle Line() {
  // Its length is 5, a 3-4-5 triangle, which the length test relies on.
  const double a[3] = {0, 0, 0}, b[3] = {3, 4, 0};
  NbcHandle h = nullptr;
  nwCvLnNb(nullptr, 0, a, b, &h);
  return h;
}

struct Shape {
  const char* name;
  NbcHandle (*make)();
};

// Circle has default arguments and so cannot itself become NbcHandle(*)(); a capture-less lambda
// converts to that pointer type.
const Shape kShapes[] = {{"free form", FreeForm}, {"circle", [] { return Circle(); }}, {"line", Line}};

TEST(NimbrelCurveOps, ReverseTwiceIsIdentityAndReverseRunsBackwards) {
  for (const Shape& s : kShapes) {
    NbcHandle h = s.make();
    ASSERT_NE(h, nullptr) << s.name;
    NbcHandle r = nwRevNbs(h);
    NbcHandle rr = nwRevNbs(r);
    const double a = Start(h), b = End(h);
    EXPECT_EQ(Start(r), a) << s.name;
    EXPECT_EQ(End(r), b) << s.name;
    for (int i = 0; i <= 20; ++i) {
      const double t = a + (b - a) * i / 20;
      // A reversed curve keeps the range [a, b] and runs it backwards: r(t) = h(a + b - t).
      EXPECT_LT(Dist(At(r, t), At(h, a + b - t)), 1e-12) << s.name;
    }
    int n = 0, n2 = 0;
    ac_GetNbcNumCpt(h, &n);
    ac_GetNbcNumCpt(rr, &n2);
    ASSERT_EQ(n, n2);
    for (int i = 0; i < n; ++i) {
      double p[3], q[3], w, w2;
      ac_GetNbcCptHom(h, i, p, &w);
      ac_GetNbcCptHom(rr, i, q, &w2);
      EXPECT_LT(Dist({p[0], p[1], p[2]}, {q[0], q[1], q[2]}), 1e-12) << s.name;
      // Weights must come back bit for bit after two reversals; positions may differ by rounding.
      EXPECT_EQ(w, w2);
    }
    nwFreNbs(&h);
    nwFreNbs(&r);
    nwFreNbs(&rr);
  }
}

TEST(NimbrelCurveOps, SplitThenJoinGivesTheCurveBack) {
  for (const Shape& s : kShapes) {
    NbcHandle h = s.make();
    const double a = Start(h), b = End(h);
    for (double f : {0.3, 0.5, 0.61}) {
      const double t = a + (b - a) * f;
      NbcHandle before = nullptr, after = nullptr, joined = nullptr;
      // Splitting at an interior t yields a piece on [a, t] and a piece on [t, b], which keep the
      // original parameters.
      ASSERT_EQ(nwBrkNb3(nullptr, h, t, &before, &after), 0) << s.name;
      EXPECT_EQ(End(before), t);
      EXPECT_EQ(Start(after), t);
      EXPECT_LT(CurveGap(before, h, a, t), 1e-12) << s.name;
      EXPECT_LT(CurveGap(after, h, t, b), 1e-12) << s.name;
      ASSERT_EQ(nwConNbs(nullptr, before, after, &joined), 0) << s.name;
      EXPECT_EQ(Start(joined), a);
      // The end of the joined curve may move by rounding, while its start stays exactly at a.
      EXPECT_NEAR(End(joined), b, 1e-15);
      EXPECT_LT(CurveGap(joined, h, a, b), 1e-12) << s.name;
      int t0 = -2, t1 = -2;
      ac_GetNbcType(h, &t0);
      ac_GetNbcType(joined, &t1);
      // The joined curve keeps the type tag of the curve that was split.
      EXPECT_EQ(t0, t1) << s.name;
      nwFreNbs(&before);
      nwFreNbs(&after);
      nwFreNbs(&joined);
    }
    // Splits at or beyond the ends are refused.
    NbcHandle x = nullptr, y = nullptr;
    // Only strictly interior parameters split: a, a value past b, and NaN are all refused.
    EXPECT_NE(nwBrkNb3(nullptr, h, a, &x, &y), 0);
    EXPECT_NE(nwBrkNb3(nullptr, h, b + 1, &x, &y), 0);
    EXPECT_NE(nwBrkNb3(nullptr, h, NAN, &x, &y), 0);
    nwFreNbs(&h);
  }
}

TEST(NimbrelCurveOps, JoinRaisesTheOrderAndRefusesAGap) {
  // A line from the circle's start point outwards, then the circle.
  NbcHandle circle = Circle(0, kPi / 2);
  const P3 s = At(circle, Start(circle));
  const double from[3] = {s[0] - 3, s[1], s[2]}, to[3] = {s[0], s[1], s[2]};
  NbcHandle line = nullptr, joined = nullptr;
  ASSERT_EQ(nwCvLnNb(nullptr, 0, from, to, &line), 0);
  // Joining an order 2 line to an order 3 arc raises the line to order 3, as the check below
  // shows.
  ASSERT_EQ(nwConNbs(nullptr, line, circle, &joined), 0);
  int order = 0, tag = -2;
  ac_GetNbcOrder(joined, &order);
  ac_GetNbcType(joined, &tag);
  EXPECT_EQ(order, 3);
  EXPECT_EQ(tag, -1);
  EXPECT_LT(CurveGap(joined, line, Start(line), End(line)), 1e-12);
  // The arc's parameters are appended after the line's end, so arc parameter t appears at t +
  // shift in the joined curve.
  const double shift = End(line) - Start(circle);
  for (int i = 0; i <= 20; ++i) {
    const double t = Start(circle) + (End(circle) - Start(circle)) * i / 20;
    EXPECT_LT(Dist(At(joined, t + shift), At(circle, t)), 1e-12);
  }
  nwFreNbs(&joined);
  // The quarter arc ends at (1, 3, 0), while the line starts 3 units left of (3, 1, 0), so the
  // ends are apart and nothing is returned.
  EXPECT_NE(nwConNbs(nullptr, circle, line, &joined), 0);  // the ends do not meet
  EXPECT_EQ(joined, nullptr);
  nwFreNbs(&line);
  nwFreNbs(&circle);
}

TEST(NimbrelCurveOps, LengthsOfKnownShapes) {
  NbcHandle c = Circle();
  // Radius 2 gives a circumference of 4 pi; a quarter, parameters 0 to pi/2, has length pi.
  EXPECT_NEAR(nwLenNbs(nullptr, c, Start(c), End(c)), 4 * kPi, 1e-10);
  EXPECT_NEAR(nwLenNbs(nullptr, c, 0, kPi / 2), kPi, 1e-10);  // knots sit at the quarter angles
  NbcHandle l = Line();
  EXPECT_NEAR(nwLenNbs(nullptr, l, Start(l), End(l)), 5, 1e-12);
  // A NaN bound gives a negative length rather than a number.
  EXPECT_LT(nwLenNbs(nullptr, l, NAN, 1), 0);
  nwFreNbs(&c);
  nwFreNbs(&l);
}

TEST(NimbrelCurveOps, KnotStandardisationMergesNearKnotsAndKeepsGeometry) {
  const std::vector<double> pts = {0, 0, 0, 1, 1, 2, 0, 1, 2, 0, 0, 1, 3, 2, 0, 1, 4, 0, 0, 1, 5, 1, 0, 1};
  // Knots 0.5 and 0.5 + 1e-13 are expected to become one double knot; the geometry must stay
  // within 1e-9.
  const std::vector<double> knots = {0, 0, 0, 0, 0.5, 0.5 + 1e-13, 1, 1, 1, 1};
  NbcHandle h = nullptr, ref = nullptr;
  ASSERT_EQ(nwStNURB(4, 6, pts.data(), knots.data(), &h), 0);
  ref = nwCpyNbs(h);
  ASSERT_EQ(nwStdKnt(nullptr, h), 0);
  double k4 = 0, k5 = 0;
  ac_GetNbcKnot(h, 4, &k4);
  ac_GetNbcKnot(h, 5, &k5);
  EXPECT_EQ(k4, k5);
  EXPECT_LT(CurveGap(h, ref, 0, 1), 1e-9);
  nwFreNbs(&h);
  nwFreNbs(&ref);
}

TEST(NimbrelCurveOps, EndKnotRepairClampsAndKeepsGeometry) {
  struct Case {
    const char* name;
    int order, n;
    std::vector<double> knots;
    // The expected changed flag: 0 means the knots already clamp and no new curve is returned.
    int changed;
  } cases[] = {
      {"clamped", 3, 4, {0, 0, 0, 1, 2, 2, 2}, 0},
      {"uniform", 3, 4, {0, 1, 2, 3, 4, 5, 6}, 1},
      {"too many end knots", 3, 4, {0, 0, 0, 0, 2, 2, 2}, 1},
  };
  const std::vector<double> pts = {0, 0, 0, 1, 1, 2, 0, 1, 2, 0, 1, 2, 3, 2, 0, 1};
  for (const Case& c : cases) {
    NbcHandle h = nullptr, fixed = nullptr;
    ASSERT_EQ(nwStNURB(c.order, c.n, pts.data(), c.knots.data(), &h), 0) << c.name;
    int changed = -1;
    ASSERT_EQ(nwMltTermKnt(h, &changed, &fixed), 0);
    EXPECT_EQ(changed, c.changed) << c.name;
    if (changed) {
      ASSERT_NE(fixed, nullptr);
      int order = 0, n = 0;
      ac_GetNbcOrder(fixed, &order);
      ac_GetNbcNumCpt(fixed, &n);
      double first = 0, last = 0, inner = 0;
      ac_GetNbcKnot(fixed, 0, &first);
      // Knot order - 1 closes the starting group, and knot n + order - 1 is the last one. Clamped
      // means the first equals the one that closes the group.
      ac_GetNbcKnot(fixed, order - 1, &inner);
      ac_GetNbcKnot(fixed, n + order - 1, &last);
      EXPECT_EQ(first, inner) << c.name;
      EXPECT_EQ(Start(fixed), Start(h));
      EXPECT_EQ(End(fixed), End(h));
      EXPECT_EQ(last, End(h));
      EXPECT_LT(CurveGap(fixed, h, Start(h), End(h)), 1e-12) << c.name;
      nwFreNbs(&fixed);
    } else {
      EXPECT_EQ(fixed, nullptr);
    }
    nwFreNbs(&h);
  }
}

TEST(NimbrelCurveOps, TransformationEqualsTransformingTheControlPoints) {
  // Rotation about z by 90 degrees, scale 2, then a shift.
  const double M[16] = {0, -2, 0, 1, 2, 0, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1};
  auto map = [&](const P3& p) {
    return P3{M[0] * p[0] + M[1] * p[1] + M[2] * p[2] + M[3], M[4] * p[0] + M[5] * p[1] + M[6] * p[2] + M[7],
              M[8] * p[0] + M[9] * p[1] + M[10] * p[2] + M[11]};
  };
  for (const Shape& s : kShapes) {
    NbcHandle h = s.make(), ref = s.make();
    ASSERT_EQ(nwMtxNbs(nullptr, M, h), 0);
    for (int i = 0; i <= 20; ++i) {
      const double t = Start(h) + (End(h) - Start(h)) * i / 20;
      EXPECT_LT(Dist(At(h, t), map(At(ref, t))), 1e-12) << s.name;
    }
    nwFreNbs(&h);
    nwFreNbs(&ref);
  }
  NbcHandle c = Circle();
  ASSERT_EQ(nwMtxNbs(nullptr, M, c), 0);
  AcHandle d = nullptr;
  // A uniform scale keeps the circle description: radius 2 * 2 = 4, and the centre (1, 1, 0) maps
  // to (-1, 4, 3).
  ASSERT_EQ(ac_GetNbcCircle(c, &d), 0);
  double C[3], X[3], Y[3], r;
  ac_GetCircleParam(d, C, X, Y, &r);
  EXPECT_NEAR(r, 4, 1e-12);
  EXPECT_LT(Dist({C[0], C[1], C[2]}, map({1, 1, 0})), 1e-12);
  // A non-uniform scale leaves an ellipse: the circle description goes.
  const double squash[16] = {1, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_EQ(nwMtxNbs(nullptr, squash, c), 0);
  EXPECT_NE(ac_GetNbcCircle(c, &d), 0);
  const double bad[16] = {NAN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // A NaN entry in the matrix is refused.
  EXPECT_NE(nwMtxNbs(nullptr, bad, c), 0);
  nwFreNbs(&c);
}

// A long cubic over many spans, waving in x and y and climbing in z like a
// coil (rational, uneven weights): spans whose control points lie inside the
// box of the span ends are skipped, and the box must still be the one dense
// sampling finds, extremes inside spans included.
TEST(NimbrelCurveOps, BoxOfAManySpanCurveIsTight) {
  const int count = 40;
  std::vector<double> points;
  for (int i = 0; i < count; ++i) {
    // Weights cycle through 1, 1.5 and 2, and the coordinates are multiplied by them, as the
    // homogeneous form needs.
    const double w = 1.0 + 0.5 * (i % 3);
    // Lifting point 17 by 9 in y puts an extreme inside the spans around it, away from any span
    // end.
    const double p[3] = {5 * std::cos(0.9 * i), 3 * std::sin(0.9 * i) + (i == 17 ? 9 : 0), 0.2 * i};
    for (double c : p) points.push_back(w * c);
    points.push_back(w);
  }
  std::vector<double> knots(4, 0.0);
  for (int i = 1; i < count - 3; ++i) knots.push_back(i);
  // Four zeros, 1 to 36, then four copies of 37 give 44 = 40 + 4 knots and the range [0, 37].
  knots.insert(knots.end(), 4, static_cast<double>(count - 3));
  NbcHandle coil = nullptr;
  ASSERT_EQ(nwStNURB(4, count, points.data(), knots.data(), &coil), 0);
  double box[6];
  ASSERT_EQ(nwBoxNbs(nullptr, coil, box), 0);
  double dense[6] = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
  const int samples = 200000;
  for (int s = 0; s <= samples; ++s) {
    double p[3];
    ASSERT_EQ(nwGtPtVc(nullptr, 0, (count - 3.0) * s / samples, coil, p, nullptr, nullptr), 0);
    for (int m = 0; m < 3; ++m) {
      dense[m] = std::min(dense[m], p[m]);
      dense[3 + m] = std::max(dense[3 + m], p[m]);
    }
  }
  // Dense sampling can only fall short of an extreme, and only slightly.
  for (int m = 0; m < 3; ++m) {
    // The box must contain every sample; the two NEAR checks also hold it within 1e-6 of the
    // samples, so it is tight.
    EXPECT_LE(box[m], dense[m] + 1e-12) << m;
    EXPECT_GE(box[3 + m], dense[3 + m] - 1e-12) << m;
    EXPECT_NEAR(box[m], dense[m], 1e-6) << m;
    EXPECT_NEAR(box[3 + m], dense[3 + m], 1e-6) << m;
  }
  nwFreNbs(&coil);
}

TEST(NimbrelCurveOps, BoxesClosureTerminalsAndC0Repair) {
  NbcHandle c = Circle();
  double box[6];
  ASSERT_EQ(nwBoxNbs(nullptr, c, box), 0);
  // Radius 2 about (1, 1) spans -1 to 3 in x and y, and the circle lies in z = 0.
  const double expect[6] = {-1, -1, 0, 3, 3, 0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(box[i], expect[i], 1e-12) << i;
  // Returns 1 for closed; the arc from 0 to 3 radians leaves a gap.
  EXPECT_EQ(gm_CheckNbcOpnCls(nullptr, 1e-6, c), 1);
  NbcHandle arc = Circle(0, 3);
  EXPECT_EQ(gm_CheckNbcOpnCls(nullptr, 1e-6, arc), 0);
  int closed = -1;
  ac_GetNbcOpnCls(arc, &closed);
  EXPECT_EQ(closed, 0);
  NbcHandle full = Circle();
  EXPECT_EQ(gm_CheckNbcPeriodic(nullptr, 1e-6, full), 1);
  EXPECT_EQ(gm_CheckNbcPeriodic(nullptr, 1e-6, arc), 0);
  nwFreNbs(&full);
  // A closed square: closed but with a corner at the seam.
  const std::vector<double> square = {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1};
  // Five points of order 2 take 7 knots; the last point repeats the first, so the square is
  // closed.
  const std::vector<double> sk = {0, 0, 1, 2, 3, 4, 4};
  NbcHandle sq = nullptr;
  ASSERT_EQ(nwStNURB(2, 5, square.data(), sk.data(), &sq), 0);
  EXPECT_EQ(gm_CheckNbcOpnCls(nullptr, 1e-6, sq), 1);
  // It is closed, but the tangent turns at the seam, so it is not periodic.
  EXPECT_EQ(gm_CheckNbcPeriodic(nullptr, 1e-6, sq), 0);
  nwFreNbs(&sq);
  double S[3], E[3];
  ASSERT_EQ(gm_GetNbcTerminals(arc, S, E), 0);
  // The arc starts at angle 0: centre (1, 1) plus radius 2 along x gives (3, 1, 0).
  EXPECT_LT(Dist({S[0], S[1], S[2]}, {3, 1, 0}), 1e-12);
  nwFreNbs(&c);
  nwFreNbs(&arc);

  // Two segments whose break points differ by 1e-5: C0 within 1e-3.
  const std::vector<double> pts = {0, 0, 0, 1, 1, 0, 0, 1, 1, 1e-5, 0, 1, 2, 1, 0, 1};
  // Order 2 with 4 points: two line segments that both touch parameter 1, one at (1, 0, 0) and one
  // at (1, 1e-5, 0).
  const std::vector<double> knots = {0, 0, 1, 1, 2, 2};
  NbcHandle broken = nullptr, fixed = nullptr;
  ASSERT_EQ(nwStNURB(2, 4, pts.data(), knots.data(), &broken), 0);
  int changed = -1;
  ASSERT_EQ(gm_MakeNbcC0Con(broken, &changed, &fixed), 0);
  EXPECT_EQ(changed, 1);
  int n = 0;
  ac_GetNbcNumCpt(fixed, &n);
  EXPECT_EQ(n, 3);
  // The two break points merge into one at their midpoint (1, 0.5e-5, 0), which leaves 3 points.
  EXPECT_LT(Dist(At(fixed, 1), {1, 0.5e-5, 0}), 1e-12);
  nwFreNbs(&fixed);
  nwFreNbs(&broken);
}

// A line of length a followed by a quarter circle of the same length, as a
// composite curve is read: the pieces' ranges are a and pi/2 whatever a.
TEST(NimbrelCurveOps, LengthKnotsGiveEachPieceItsLengthAndKeepTheCurve) {
  for (const double a : {1e-6, 1e-4, 1.0}) {
    for (const double o : {0.0, 1e3, 1e6}) {
      SCOPED_TRACE("length " + std::to_string(a) + " at " + std::to_string(o));
      // A radius of a / (pi / 2) makes the quarter arc as long as the line.
      const double r = a / (kPi / 2);
      const double p0[3] = {o, o, o}, p1[3] = {o + a, o, o};
      // Sweeping from -pi/2 to 0 about (o + a, o + r) starts the arc at (o + a, o), the line's
      // end.
      const double centre[3] = {o + a, o + r, o}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
      NbcHandle line = nullptr, arc = nullptr, joined = nullptr;
      AcHandle circle = nullptr;
      ASSERT_EQ(nwCvLnNb(nullptr, 0, p0, p1, &line), 0);
      ASSERT_EQ(ac_CreateCircle(centre, x, y, r, -kPi / 2, 0, &circle), 0);
      ASSERT_EQ(gm_CnvCircleToNURB(circle, &arc), 0);
      nfFreGeo(&circle);
      const double tol[3] = {1e-3 * a, 1e-12, 1e-3 * a};
      ASSERT_EQ(nwConNbs(tol, line, arc, &joined), 0);
      ASSERT_EQ(nwLenKnt(nullptr, joined), 0);
      // The allowance scales with the size and with the rounding at offset o. For a = 1e-6 and o =
      // 1e6 it is 1e-13 + 1e-9.
      const double s = Start(joined), close = 1e-7 * a + 1e-15 * o;
      EXPECT_NEAR(End(joined) - s, 2 * a, close);
      // After the length knots, arc parameter s + a + r * pi/4 is arc length r * pi/4 into the
      // arc, which is angle -pi/4.
      const P3 on_line = At(joined, s + a / 2), on_arc = At(joined, s + a + r * kPi / 4);
      EXPECT_LT(Dist(on_line, {o + a / 2, o, o}), close);
      EXPECT_LT(Dist(on_arc, {o + a + r * std::cos(-kPi / 4), o + r + r * std::sin(-kPi / 4), o}), close);
      EXPECT_LT(Dist(At(joined, End(joined)), {o + a + r, o + r, o}), close);
      nwFreNbs(&line);
      nwFreNbs(&arc);
      nwFreNbs(&joined);
    }
  }
  // One piece, or a description tied to its parameter: nothing to move.
  for (const Shape& shape : {Shape{"free form", FreeForm}, Shape{"circle", [] { return Circle(); }}}) {
    SCOPED_TRACE(shape.name);
    NbcHandle h = shape.make();
    const double s = Start(h), e = End(h);
    ASSERT_EQ(nwLenKnt(nullptr, h), 0);
    EXPECT_EQ(Start(h), s);
    EXPECT_EQ(End(h), e);
    nwFreNbs(&h);
  }
}

TEST(NimbrelCurveOps, RationalCheckNormalisesEqualWeights) {
  // Both weights are 2, so the points are (0, 0, 0) and (2, 1, 0) stored premultiplied.
  const std::vector<double> pts = {0, 0, 0, 2, 4, 2, 0, 2};
  const std::vector<double> knots = {0, 0, 1, 1};
  NbcHandle h = nullptr;
  ASSERT_EQ(nwStNURB(2, 2, pts.data(), knots.data(), &h), 0);
  int rational = -1;
  ASSERT_EQ(gm_CheckNbcRational(1e-12, h, &rational), 0);
  EXPECT_EQ(rational, 0);
  double p[3], w;
  ac_GetNbcCptHom(h, 1, p, &w);
  // Equal weights are normalised to 1, and the coordinates are divided by the old weight: 4 / 2 =
  // 2.
  EXPECT_EQ(w, 1);
  EXPECT_EQ(p[0], 2);
  nwFreNbs(&h);
}

// A circle of radius 2 about (1, 1) running anticlockwise about +z: the offset
// towards planeNormal x tangent is the concentric circle, over the same
// parameters; at the radius of curvature it would fold and is refused.
TEST(NimbrelCurveOps, OffsetOfAPlanarCurveIsFittedWithinTheTolerance) {
  struct Case {
    const char* what;
    double normal_z, distance, a1;
    double radius;  // expected; 0: refused
  };
  // Radius 2 offset by 0.5 towards the centre gives 1.5; a negative distance or a reversed normal
  // gives 2.5. A distance of 2.5 passes the centre and is refused.
  const Case cases[] = {
      {"towards the centre", 1, 0.5, 2 * kPi, 1.5},           {"away from the centre", 1, -0.5, 2 * kPi, 2.5},
      {"the plane's normal reversed", -1, 0.5, 2 * kPi, 2.5}, {"an arc", 1, 1.25, kPi / 3, 0.75},
      {"past the centre of curvature", 1, 2.5, 2 * kPi, 0},
  };
  // Record tolerances of 1e-6 match the accuracy the checks below demand of the fitted offset.
  const double record[3] = {1e-6, 1e-12, 1e-6};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NbcHandle circle = Circle(0, c.a1);
    const double normal[3] = {0, 0, c.normal_z};
    NbcHandle offset = nullptr;
    const int status = nwOffNbs(record, circle, normal, c.distance, &offset);
    if (c.radius == 0) {
      EXPECT_NE(status, 0);
      EXPECT_EQ(offset, nullptr);
      nwFreNbs(&circle);
      continue;
    }
    ASSERT_EQ(status, 0);
    double t0 = 0, t1 = 0, s0 = 0, s1 = 0;
    ac_GetNbcStartParam(circle, &t0);
    ac_GetNbcEndParam(circle, &t1);
    ac_GetNbcStartParam(offset, &s0);
    ac_GetNbcEndParam(offset, &s1);
    // The offset keeps the base curve's parameter range exactly.
    EXPECT_EQ(s0, t0);
    EXPECT_EQ(s1, t1);
    for (int i = 0; i <= 200; ++i) {
      const double t = t0 + (t1 - t0) * i / 200;
      const P3 p = At(offset, t), base = At(circle, t);
      EXPECT_NEAR(std::hypot(p[0] - 1, p[1] - 1), c.radius, 1e-6);
      EXPECT_NEAR(p[2], 0, 1e-12);
      // The same parameter is the point straight across from the base's.
      EXPECT_NEAR(Dist(p, base), std::fabs(c.distance), 1e-6);
    }
    nwFreNbs(&offset);
    nwFreNbs(&circle);
  }
}

}  // namespace
