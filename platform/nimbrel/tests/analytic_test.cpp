// Exact conversions of analytic curves and surfaces, their descriptions and
// recognition.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "helpers.h"

using namespace nimbrel_test;

namespace {

// Origin and orthonormal axes of the frame that every curve case is built in; the readback tests
// compare against this origin, for example C[1] == 2 and O[2] == 3.
const double kC[3] = {1, 2, 3};
const double kX[3] = {0, 1, 0};
const double kY[3] = {0, 0, 1};
const double kZ[3] = {1, 0, 0};  // kX x kY

// Coordinates of p in the frame (kC, kX, kY, kZ).
P3 Local(const P3& p) {
  // Removes the origin and projects onto each unit axis; because the axes are orthonormal, the dot
  // products are the local coordinates, so Local(Global(x, y, z)) returns (x, y, z).
  const P3 d = Sub(p, {kC[0], kC[1], kC[2]});
  return {Dot(d, {kX[0], kX[1], kX[2]}), Dot(d, {kY[0], kY[1], kY[2]}), Dot(d, {kZ[0], kZ[1], kZ[2]})};
}

// Inverse of Local: kC + x*kX + y*kY + z*kZ, so Global(2, 0, 0) is {1, 4, 3}.
P3 Global(double x, double y, double z) {
  P3 p;
  for (int m = 0; m < 3; ++m) p[m] = kC[m] + x * kX[m] + y * kY[m] + z * kZ[m];
  return p;
}

// One row of the curve table: how to build the analytic input, which converter to call, and how to
// check the result.
struct CurveCase {
  const char* name;
  // Fills the handle with a new analytic curve and returns 0 on success.
  std::function<int(AcHandle*)> make;
  int (*convert)(AcHandle, NbcHandle*);
  // The type tag that ac_GetNbcType is expected to report after conversion.
  int tag;
  // The analytic point at parameter q, and how far a point is off the shape.
  std::function<P3(double)> point;
  // Zero on the shape and growing with the distance from it; for the conics it is an algebraic
  // residual rather than a true distance, which is enough for a threshold.
  std::function<double(const P3&)> off;
  double s, e;  // the range as passed: the curve runs from point(s) to point(e)
};

// Each case is converted, its ends are compared with the analytic ends to 1e-12, and 201 samples
// across its range must satisfy the shape's equation to 1e-9.
TEST(NimbrelAnalyticCurves, ConversionsAreExactAndRunFromStartToEnd) {
  // r is the circle radius, A and B are the ellipse and hyperbola semi-axes, and k is the
  // parabola's coefficient in y = k x^2.
  const double r = 2.5, A = 3, B = 1.5, k = 0.4;
  const CurveCase cases[] = {
      {"line", [](AcHandle* a) { return ac_CreateLine(kC, kX, -1, 4, a); }, gm_CnvLineToNURB, 1,
       [](double t) { return Global(t, 0, 0); },
       [](const P3& p) {
         // A line along kX lies on the local x axis, so its off-distance is the length of the
         // other two local coordinates.
         const P3 l = Local(p);
         return std::hypot(l[1], l[2]);
       },
       -1, 4},
      {"line reversed range", [](AcHandle* a) { return ac_CreateLine(kC, kX, 4, -1, a); }, gm_CnvLineToNURB, 1,
       [](double t) { return Global(t, 0, 0); },
       [](const P3& p) {
         // Same measure as the forward line; this case expects the NURBS curve to start at
         // point(4) and end at point(-1).
         const P3 l = Local(p);
         return std::hypot(l[1], l[2]);
       },
       4, -1},
      {"full circle", [&](AcHandle* a) { return ac_CreateCircle(kC, kX, kY, r, 0, 2 * kPi, a); }, gm_CnvCircleToNURB, 3,
       [&](double q) { return Global(r * std::cos(q), r * std::sin(q), 0); },
       [&](const P3& p) {
         // Radial error within the circle's plane plus the height out of that plane.
         const P3 l = Local(p);
         return std::fabs(std::hypot(l[0], l[1]) - r) + std::fabs(l[2]);
       },
       0, 2 * kPi},
      {"circle arc across zero", [&](AcHandle* a) { return ac_CreateCircle(kC, kX, kY, r, -0.3, 2.2, a); },
       gm_CnvCircleToNURB, 3, [&](double q) { return Global(r * std::cos(q), r * std::sin(q), 0); },
       [&](const P3& p) {
         // The range -0.3 to 2.2 straddles angle zero, so the arc must not be reduced to a range
         // that starts at 0.
         const P3 l = Local(p);
         return std::fabs(std::hypot(l[0], l[1]) - r) + std::fabs(l[2]);
       },
       -0.3, 2.2},
      {"circle arc reversed range", [&](AcHandle* a) { return ac_CreateCircle(kC, kX, kY, r, 2.2, 0.5, a); },
       gm_CnvCircleToNURB, 3, [&](double q) { return Global(r * std::cos(q), r * std::sin(q), 0); },
       [&](const P3& p) {
         // A decreasing range: the curve is expected to start at angle 2.2 and run back to 0.5.
         const P3 l = Local(p);
         return std::fabs(std::hypot(l[0], l[1]) - r) + std::fabs(l[2]);
       },
       2.2, 0.5},
      {"ellipse arc", [&](AcHandle* a) { return ac_CreateEllipse(kC, kX, kY, A, B, 0.2, 5.0, a); }, gm_CnvEllipseToNURB,
       4, [&](double q) { return Global(A * std::cos(q), B * std::sin(q), 0); },
       [&](const P3& p) {
         // On the ellipse (x/A)^2 + (y/B)^2 = 1, so the hypot of the scaled coordinates is exactly
         // 1.
         const P3 l = Local(p);
         return std::fabs(std::hypot(l[0] / A, l[1] / B) - 1) + std::fabs(l[2]);
       },
       0.2, 5.0},
      {"parabola", [&](AcHandle* a) { return ac_CreateParabola(kC, kX, kY, k, -2, 3, a); }, gm_CnvParabolaToNURB, 5,
       [&](double t) { return Global(t, k * t * t, 0); },
       [&](const P3& p) {
         // A parabola opening along kY: local y equals k times local x squared.
         const P3 l = Local(p);
         return std::fabs(l[1] - k * l[0] * l[0]) + std::fabs(l[2]);
       },
       -2, 3},
      {"parabola reversed range", [&](AcHandle* a) { return ac_CreateParabola(kC, kX, kY, k, 3, -2, a); },
       gm_CnvParabolaToNURB, 5, [&](double t) { return Global(t, k * t * t, 0); },
       [&](const P3& p) {
         // Same parabola with its range given backwards, so the curve starts at x = 3.
         const P3 l = Local(p);
         return std::fabs(l[1] - k * l[0] * l[0]) + std::fabs(l[2]);
       },
       3, -2},
      {"hyperbola", [&](AcHandle* a) { return ac_CreateHyperbola(kC, kX, kY, A, B, -1.2, 1.4, a); },
       gm_CnvHyperbolaToNURB, 6, [&](double q) { return Global(A / std::cos(q), B * std::tan(q), 0); },
       [&](const P3& p) {
         // With x = A/cos q and y = B tan q, x^2/A^2 - y^2/B^2 = 1/cos^2 q - tan^2 q = 1; the
         // range -1.2..1.4 stays inside (-pi/2, pi/2), so it covers only one branch.
         const P3 l = Local(p);
         return std::fabs(l[0] * l[0] / (A * A) - l[1] * l[1] / (B * B) - 1) + std::fabs(l[2]);
       },
       -1.2, 1.4},
  };
  for (const CurveCase& c : cases) {
    AcHandle a = nullptr;
    ASSERT_EQ(c.make(&a), 0) << c.name;
    NbcHandle h = nullptr;
    ASSERT_EQ(c.convert(a, &h), 0) << c.name;
    // The analytic input is released straight after conversion, so every later check exercises
    // only the converted curve h.
    nfFreGeo(&a);
    // Comparing the start and end against point(s) and point(e) is what makes the reversed-range
    // cases meaningful: the converted direction must follow the order in which the range was
    // given.
    EXPECT_LT(Dist(At(h, Start(h)), c.point(c.s)), 1e-12) << c.name;
    EXPECT_LT(Dist(At(h, End(h)), c.point(c.e)), 1e-12) << c.name;
    for (int i = 0; i <= 200; ++i) {
      // Evenly spaced samples that include both ends (i = 0 and i = 200).
      const double t = Start(h) + (End(h) - Start(h)) * i / 200;
      ASSERT_LT(c.off(At(h, t)), 1e-9) << c.name << " at " << t;
    }
    // Starting from -2 makes the check fail if the getter writes nothing, because every expected
    // tag is positive.
    int tag = -2;
    ac_GetNbcType(h, &tag);
    EXPECT_EQ(tag, c.tag) << c.name;
    // The net owns the description, so freeing it is the only cleanup needed here.
    nwFreNbs(&h);
  }
}

TEST(NimbrelAnalyticCurves, DescriptionsReadBack) {
  AcHandle a = nullptr;
  // The ellipse has semi-axes 3 and 1.5 and a range of 0 to 1.
  ASSERT_EQ(ac_CreateEllipse(kC, kX, kY, 3, 1.5, 0, 1, &a), 0);
  NbcHandle h = nullptr;
  ASSERT_EQ(gm_CnvEllipseToNURB(a, &h), 0);
  free(a);  // plain memory: the kernel's dv_free is free()
  AcHandle d = nullptr;
  // A curve tagged as an ellipse must refuse the circle getter, even though d is still empty.
  EXPECT_NE(ac_GetNbcCircle(h, &d), 0);
  ASSERT_EQ(ac_GetNbcEllipse(h, &d), 0);
  double C[3], X[3], Y[3], A, B;
  ASSERT_EQ(ac_GetEllipseParam(d, C, X, Y, &A, &B), 0);
  // Exact equality: the semi-axes and frame are expected to be stored as given, not recomputed
  // from the net.
  EXPECT_EQ(A, 3);
  EXPECT_EQ(B, 1.5);
  // C[1] is the y of kC and Y[2] the z of kY.
  EXPECT_EQ(C[1], 2);
  EXPECT_EQ(Y[2], 1);
  // Clearing the tag drops the description.
  ac_SetNbcType(h, 0);
  // Once the tag is cleared, the ellipse getter must refuse although the net itself is unchanged.
  EXPECT_NE(ac_GetNbcEllipse(h, &d), 0);
  nwFreNbs(&h);

  ASSERT_EQ(ac_CreateParabola(kC, kX, kY, 0.25, 0, 1, &a), 0);
  ASSERT_EQ(gm_CnvParabolaToNURB(a, &h), 0);
  nfFreGeo(&a);
  double V[3], A1[3], A2[3], k;
  // The getter and parameter reader are used under the names the API gives them.
  ASSERT_EQ(ac_GetNbcParabora(h, &d), 0);
  ASSERT_EQ(ac_GetParaboraParam(d, V, A1, A2, &k), 0);
  EXPECT_EQ(k, 0.25);
  // A1 is expected to be the first axis as given, kX, whose y component is 1.
  EXPECT_EQ(A1[1], 1);
  nwFreNbs(&h);
}

// The point of a curve's description at its own start (end = false) or
// end, from the flat record.
P3 DescribedEnd(NbcHandle h, bool end) {
  // Flat record layout used by this reader: r[0] is the kind, r[1..3] the origin, r[4..6] and
  // r[7..9] the two in-plane axes, and r[13] onward the shape parameters; r[10..12] are not read
  // here.
  double r[kNbAnalyticRecordSize];
  nwGetAnalyticRecord(h, r);
  // Record kinds run from 1 to 5 (line, circle, ellipse, parabola, hyperbola), one below the type
  // tags for the conics: a circle is tag 3 but record kind 2.
  const int kind = static_cast<int>(r[0]);
  const double* o = r + 1;
  const double* x = r + 4;
  const double* y = r + 7;
  const double* p = r + 13;
  // Maps in-plane coordinates (a, b) to world space using the record's own frame, not the test
  // frame, so a stored frame that is wrong shows up as a mismatch.
  auto at = [&](double a, double b) {
    return P3{o[0] + a * x[0] + b * y[0], o[1] + a * x[1] + b * y[1], o[2] + a * x[2] + b * y[2]};
  };
  switch (kind) {
    case 1: {
      // Line: p[0] and p[1] are the start and end parameters along the x axis.
      const double t = end ? p[1] : p[0];
      return at(t, 0);
    }
    case 2: {
      // Circle: p[0] is the radius, and p[1] and p[2] are the start and end angles.
      const double q = end ? p[2] : p[1];
      return at(p[0] * std::cos(q), p[0] * std::sin(q));
    }
    case 3: {
      // Ellipse: two semi-axes in p[0] and p[1], then the angle range in p[2] and p[3].
      const double q = end ? p[3] : p[2];
      return at(p[0] * std::cos(q), p[1] * std::sin(q));
    }
    case 4: {
      // Parabola: p[0] is k, and the range is the local x coordinate, so the point is (t, k t^2).
      const double t = end ? p[2] : p[1];
      return at(t, p[0] * t * t);
    }
    case 5: {
      // Hyperbola: the same parameters as the ellipse, with the point (A/cos q, B tan q).
      const double q = end ? p[3] : p[2];
      return at(p[0] / std::cos(q), p[1] * std::tan(q));
    }
    // A NaN point makes Dist NaN, and EXPECT_LT fails on NaN, so an unknown kind fails the
    // caller's check instead of passing silently.
    default: return P3{NAN, NAN, NAN};
  }
}

TEST(NimbrelAnalyticCurves, DescriptionsFollowReversalAndSplit) {
  AcHandle made[5] = {};
  ASSERT_EQ(ac_CreateLine(kC, kX, 1, 6, &made[0]), 0);
  ASSERT_EQ(ac_CreateCircle(kC, kX, kY, 2, 0.5, 5.5, &made[1]), 0);
  ASSERT_EQ(ac_CreateEllipse(kC, kX, kY, 3, 1, -1, 2, &made[2]), 0);
  ASSERT_EQ(ac_CreateParabola(kC, kX, kY, 0.3, -1, 2, &made[3]), 0);
  ASSERT_EQ(ac_CreateHyperbola(kC, kX, kY, 2, 1, -0.8, 1.1, &made[4]), 0);
  // Converters in the same order as the curves in made.
  int (*convert[5])(AcHandle, NbcHandle*) = {gm_CnvLineToNURB, gm_CnvCircleToNURB, gm_CnvEllipseToNURB,
                                             gm_CnvParabolaToNURB, gm_CnvHyperbolaToNURB};
  for (int i = 0; i < 5; ++i) {
    NbcHandle h = nullptr;
    ASSERT_EQ(convert[i](made[i], &h), 0);
    nfFreGeo(&made[i]);
    // r is a reversed copy, and the split cuts the original at 40% of its parameter range into lo
    // and hi, leaving h intact.
    NbcHandle r = nwRevNbs(h), lo = nullptr, hi = nullptr;
    ASSERT_EQ(nwBrkNb3(nullptr, h, Start(h) + 0.4 * (End(h) - Start(h)), &lo, &hi), 0);
    // Each of the four curves must carry a description whose own range ends match its NURBS ends,
    // so reversal has to swap the described range and a split has to narrow it.
    for (NbcHandle c : {h, r, lo, hi}) {
      EXPECT_LT(Dist(DescribedEnd(c, false), At(c, Start(c))), 1e-9) << i;
      EXPECT_LT(Dist(DescribedEnd(c, true), At(c, End(c))), 1e-9) << i;
    }
    // A bare copy of the net takes the record back.
    double rec[kNbAnalyticRecordSize];
    // The record is taken from the reversed curve, whose range runs opposite to h.
    nwGetAnalyticRecord(r, rec);
    NbcHandle bare = nwCpyNbs(r);
    // Tag -1 drops the description, leaving only the net.
    ac_SetNbcType(bare, -1);
    AcHandle d = nullptr;
    // Even the line case (i = 0) must now refuse the line getter.
    EXPECT_NE(ac_GetNbcLine(bare, &d), 0);
    // The record alone restores the description on the bare copy.
    ASSERT_EQ(nwSetAnalyticRecord(bare, rec), 0);
    int tag = 0, want = 0;
    ac_GetNbcType(bare, &tag);
    // The restored tag must equal the unreversed original's, so reversal is expected not to change
    // the type.
    ac_GetNbcType(h, &want);
    EXPECT_EQ(tag, want);
    EXPECT_LT(Dist(DescribedEnd(bare, true), At(bare, End(bare))), 1e-9) << i;
    rec[0] = 7;  // a surface kind is no curve description
    EXPECT_NE(nwSetAnalyticRecord(bare, rec), 0);
    rec[0] = -2.4e116;  // a kind far outside int, as damaged files carry
    EXPECT_NE(nwSetAnalyticRecord(bare, rec), 0);
    // Every handle is freed through its address, including the bare copy and both split halves.
    for (NbcHandle* c : {&h, &r, &lo, &hi, &bare}) nwFreNbs(c);
  }
}

TEST(NimbrelAnalyticCurves, LineAndHyperbolaParametersAndClosedFlag) {
  AcHandle a = nullptr;
  // A line through kC along kY over the range 0 to 5.
  ASSERT_EQ(ac_CreateLine(kC, kY, 0, 5, &a), 0);
  NbcHandle h = nullptr;
  ASSERT_EQ(gm_CnvLineToNURB(a, &h), 0);
  nfFreGeo(&a);
  AcHandle d = nullptr;
  ASSERT_EQ(ac_GetNbcLine(h, &d), 0);
  double O[3], D[3], s, e;
  ASSERT_EQ(ac_GetLineParam(d, O, D, &s, &e), 0);
  // O[2] is the z of kC and D[2] the z of kY, both read back exactly.
  EXPECT_EQ(O[2], 3);
  EXPECT_EQ(D[2], 1);
  // Only the length of the range is checked, not where it starts.
  EXPECT_EQ(e - s, 5);
  EXPECT_NE(ac_GetNbcHyperbola(h, &d), 0);
  int closed = -1;
  // Setting the closed flag to 1 succeeds and reads back, while 5 is refused.
  EXPECT_EQ(ac_SetNbcOpnCls(h, 1), 0);
  ac_GetNbcOpnCls(h, &closed);
  EXPECT_EQ(closed, 1);
  EXPECT_NE(ac_SetNbcOpnCls(h, 5), 0);
  nwFreNbs(&h);

  ASSERT_EQ(ac_CreateHyperbola(kC, kX, kY, 2, 1, -1, 1, &a), 0);
  ASSERT_EQ(gm_CnvHyperbolaToNURB(a, &h), 0);
  nfFreGeo(&a);
  ASSERT_EQ(ac_GetNbcHyperbola(h, &d), 0);
  double C[3], X[3], Y[3], A, B;
  ASSERT_EQ(ac_GetHyperbolaParam(d, C, X, Y, &A, &B), 0);
  // The hyperbola's semi-axes 2 and 1 read back unchanged.
  EXPECT_EQ(A, 2);
  EXPECT_EQ(B, 1);
  EXPECT_NE(ac_GetLineParam(d, O, D, &s, &e), 0);  // not a line
  nwFreNbs(&h);
}

TEST(NimbrelAnalyticCurves, DegenerateInputIsRefused) {
  AcHandle a = nullptr;
  const double zero[3] = {0, 0, 0};
  const double nan3[3] = {NAN, 0, 0};
  // In order: a zero direction, an empty range (s == e), and a NaN origin component.
  EXPECT_NE(ac_CreateLine(kC, zero, 0, 1, &a), 0);
  EXPECT_NE(ac_CreateLine(kC, kX, 1, 1, &a), 0);
  EXPECT_NE(ac_CreateLine(nan3, kX, 0, 1, &a), 0);
  EXPECT_NE(ac_CreateCircle(kC, kX, kX, 1, 0, 1, &a), 0);  // parallel axes
  // A zero radius, a zero minor semi-axis, a zero parabola coefficient, and a NaN range end.
  EXPECT_NE(ac_CreateCircle(kC, kX, kY, 0, 0, 1, &a), 0);
  EXPECT_NE(ac_CreateEllipse(kC, kX, kY, 1, 0, 0, 1, &a), 0);
  EXPECT_NE(ac_CreateParabola(kC, kX, kY, 0, 0, 1, &a), 0);
  EXPECT_NE(ac_CreateHyperbola(kC, kX, kY, 1, 1, 0, NAN, &a), 0);
  // No refused creation may write the output handle, so a stays null through all eight calls.
  EXPECT_EQ(a, nullptr);
  NbcHandle h = nullptr;
  // A null analytic input is refused by the converter.
  EXPECT_NE(gm_CnvCircleToNURB(nullptr, &h), 0);
}

// ---------------------------------------------------------------------------

struct SurfaceCase {
  const char* name;
  std::function<int(AcHandle*)> make;
  // Takes the sense as its second argument; the plane's wrapper ignores it.
  std::function<int(AcHandle, int, NbfHandle*)> convert;
  // The tag expected from ac_GetNbfType.
  int tag;
  std::function<P3(double, double)> point;  // analytic (u, v)
  std::function<double(const P3&)> off;
};

// Surface cases use the world axes, so local and world coordinates coincide and the off-functions
// work on raw coordinates.
const double kO[3] = {0, 0, 0};
const double kSx[3] = {1, 0, 0};
const double kSy[3] = {0, 1, 0};
const double kSz[3] = {0, 0, 1};

// Distance from the z axis.
double Rho(const P3& p) { return std::hypot(p[0], p[1]); }

// u turns about z and v turns around the tube; R=5, r=1, u=0, v=0 gives (6, 0, 0).
P3 TorusPoint(double R, double r, double u, double v) {
  const double rho = R + r * std::cos(v);
  return {rho * std::cos(u), rho * std::sin(u), r * std::sin(v)};
}

// The second term is measured to the tube circle mirrored across the axis; when R < r and R + r
// cos v < 0, the point lies on that side, and then hypot(rho + R, z) equals r.
double TorusOff(double R, double r, const P3& p) {
  const double rho = Rho(p);
  return std::fmin(std::fabs(std::hypot(rho - R, p[2]) - r), std::fabs(std::hypot(rho + R, p[2]) - r));
}

TEST(NimbrelAnalyticSurfaces, ConversionsLieOnTheShapeAndKeepParametersAtKnots) {
  // R < r makes the torus self-intersecting; a is the cone's semi-angle.
  const double R = 2, r = 3, a = 0.5;
  // ca is the v where R + r cos v = 0, that is, where the tube meets the axis (cos ca = -2/3):
  // -ca..ca keeps R + r cos v > 0 (the apple), while ca..2pi-ca keeps it below 0 (the lemon).
  const double ca = std::acos(-R / r);  // self-intersecting torus: R < r
  const SurfaceCase cases[] = {
      {"plane", [](AcHandle* h) { return ac_CreatePlane(kO, kSx, kSy, kSz, -1, 2, 0.5, 3, h); },
       [](AcHandle h, int, NbfHandle* o) { return gm_CnvPlaneToNURB(h, o); }, 1,
       [](double u, double v) {
         // With the world frame, plane (u, v) is simply (u, v, 0).
         return P3{u, v, 0};
       },
       [](const P3& p) { return std::fabs(p[2]); }},
      {"cylinder", [&](AcHandle* h) { return ac_CreateCylinder(kO, kSx, kSy, kSz, R, 0, 2 * kPi, -1, 4, h); },
       [](AcHandle h, int s, NbfHandle* o) { return gm_CnvCylinderToNURB(0, s, h, o); }, 2,
       [&](double u, double v) {
         // u is the angle around z and v the height.
         return P3{R * std::cos(u), R * std::sin(u), v};
       },
       [&](const P3& p) { return std::fabs(Rho(p) - R); }},
      {"cylinder part", [&](AcHandle* h) { return ac_CreateCylinder(kO, kSx, kSy, kSz, R, 0.4, 2.9, 0, 1, h); },
       [](AcHandle h, int s, NbfHandle* o) { return gm_CnvCylinderToNURB(0, s, h, o); }, 2,
       [&](double u, double v) {
         // Partial cylinder: angles 0.4 to 2.9 and heights 0 to 1.
         return P3{R * std::cos(u), R * std::sin(u), v};
       },
       [&](const P3& p) { return std::fabs(Rho(p) - R); }},
      {"cone", [&](AcHandle* h) { return ac_CreateCone(kO, kSx, kSy, kSz, a, 0, 2 * kPi, 1, 5, h); },
       [](AcHandle h, int s, NbfHandle* o) { return gm_CnvConeToNURB(0, s, h, o); }, 3,
       [&](double u, double v) {
         // The cone's apex is at the origin and its radius grows as v tan a; off uses |z| so
         // points on the nappe below the apex also count.
         const double t = v * std::tan(a);
         return P3{t * std::cos(u), t * std::sin(u), v};
       },
       [&](const P3& p) { return std::fabs(Rho(p) - std::fabs(p[2]) * std::tan(a)); }},
      {"sphere", [&](AcHandle* h) { return ac_CreateSphere(kO, kSx, kSy, kSz, R, 0, 2 * kPi, 0, kPi, h); },
       [](AcHandle h, int s, NbfHandle* o) { return gm_CnvSphereToNURB(0, s, h, o); }, 4,
       [&](double u, double v) {
         // v runs from 0 at the south pole (z = -R) to pi at the north pole.
         return P3{R * std::sin(v) * std::cos(u), R * std::sin(v) * std::sin(u), -R * std::cos(v)};
       },
       [&](const P3& p) { return std::fabs(Len(p) - R); }},
      {"torus", [&](AcHandle* h) { return ac_CreateTorus(kO, kSx, kSy, kSz, 5, 1, 0, 2 * kPi, 0, 2 * kPi, h); },
       [](AcHandle h, int s, NbfHandle* o) { return gm_CnvTorusToNURB(0, s, h, o); }, 5,
       [](double u, double v) { return TorusPoint(5, 1, u, v); }, [](const P3& p) { return TorusOff(5, 1, p); }},
      {"apple torus", [&](AcHandle* h) { return ac_CreateTorus(kO, kSx, kSy, kSz, R, r, 0, 2 * kPi, -ca, ca, h); },
       [](AcHandle h, int s, NbfHandle* o) { return gm_CnvTorusToNURB(0, s, h, o); }, 5,
       [&](double u, double v) { return TorusPoint(R, r, u, v); }, [&](const P3& p) { return TorusOff(R, r, p); }},
      {"lemon torus",
       [&](AcHandle* h) { return ac_CreateTorus(kO, kSx, kSy, kSz, R, r, 0, 2 * kPi, ca, 2 * kPi - ca, h); },
       [](AcHandle h, int s, NbfHandle* o) { return gm_CnvTorusToNURB(0, s, h, o); }, 5,
       [&](double u, double v) { return TorusPoint(R, r, u, v); }, [&](const P3& p) { return TorusOff(R, r, p); }},
  };
  for (const SurfaceCase& c : cases) {
    for (int sense : {1, 0}) {
      AcHandle a = nullptr;
      ASSERT_EQ(c.make(&a), 0) << c.name;
      // The u start, u end, v start and v end as stored, read from the record's slots 13 to 16.
      double ar[4];
      {
        // The ranges as stored, to compare NURBS corners with analytic ones.
        double rec[kNbAnalyticRecordSize];
        NbfHandle probe = nullptr;
        // A separate conversion with sense 1 reads the ranges, which are expected not to depend on
        // the sense.
        ASSERT_EQ(c.convert(a, 1, &probe), 0) << c.name;
        nfGetAnalyticRecord(probe, rec);
        for (int i = 0; i < 4; ++i) ar[i] = rec[13 + i];
        nfFreNbf(&probe);
      }
      NbfHandle h = nullptr;
      ASSERT_EQ(c.convert(a, sense, &h), 0) << c.name;
      // The analytic input is released before any checks, so all of them run on h alone.
      free(a);
      int tag = 0, nd = -1;
      ac_GetNbfType(h, &tag);
      ac_GetNbfNormalDirection(h, &nd);
      EXPECT_EQ(tag, c.tag) << c.name;
      // Planes report normal direction 1 whatever the sense, because the plane converter takes no
      // sense.
      EXPECT_EQ(nd, c.tag == 1 ? 1 : sense) << c.name;
      const double u0 = Start(h, 0), u1 = End(h, 0), v0 = Start(h, 1), v1 = End(h, 1);
      EXPECT_DOUBLE_EQ(u0, ar[0]) << c.name;
      EXPECT_DOUBLE_EQ(u1, ar[1]) << c.name;
      EXPECT_DOUBLE_EQ(v0, ar[2]) << c.name;
      EXPECT_DOUBLE_EQ(v1, ar[3]) << c.name;
      // Corners: analytic (u, v), or (u0 + u1 - u, v) when u is reversed.
      for (double u : {u0, u1})
        for (double v : {v0, v1}) {
          // With sense 0, non-plane surfaces run u backwards; for u from 0.4 to 2.9, NURBS u = 0.4
          // lands on analytic u = 2.9.
          const double au = sense || c.tag == 1 ? u : u0 + u1 - u;
          EXPECT_LT(Dist(At(h, u, v), c.point(au, v)), 1e-12) << c.name << " corner";
        }
      // Worst residual over a 25 by 25 grid that includes the edges.
      double worst = 0;
      for (int i = 0; i <= 24; ++i)
        for (int j = 0; j <= 24; ++j)
          worst = std::fmax(worst, c.off(At(h, u0 + (u1 - u0) * i / 24, v0 + (v1 - v0) * j / 24)));
      EXPECT_LT(worst, 1e-9) << c.name << " sense " << sense;
      nfFreNbf(&h);
    }
  }
}

TEST(NimbrelAnalyticSurfaces, PlanesAndFlags) {
  const double o[3] = {1, 2, 3};
  struct Case {
    bool infinite;
    int tag;
  } cases[] = {{false, 1}, {true, 8}};
  for (const Case& c : cases) {
    AcHandle a = nullptr;
    NbfHandle h = nullptr;
    if (c.infinite) {
      // The frame's x, y and z are the world y, z and x; y x z = x, so the frame stays
      // right-handed.
      ASSERT_EQ(ac_CreateInfinitePlane(o, kSy, kSz, kSx, &a), 0);
      ASSERT_EQ(gm_CnvInfPlaneToNURB(a, &h), 0);
    } else {
      // u ranges over 0..2 and v over -1..1.
      ASSERT_EQ(ac_CreatePlane(o, kSy, kSz, kSx, 0, 2, -1, 1, &a), 0);
      ASSERT_EQ(gm_CnvPlaneToNURB(a, &h), 0);
    }
    nfFreGeo(&a);
    int tag = 0;
    ac_GetNbfType(h, &tag);
    EXPECT_EQ(tag, c.tag);
    AcHandle d = nullptr;
    double po[3], x[3], y[3], z[3];
    if (c.infinite) {
      EXPECT_NE(ac_GetNbfPlane(h, &d), 0);
      ASSERT_EQ(ac_GetNbfInfinitePlane(h, &d), 0);
      ASSERT_EQ(ac_GetInfinitePlaneAll(d, po, x, y, z), 0);
    } else {
      EXPECT_NE(ac_GetNbfInfinitePlane(h, &d), 0);
      ASSERT_EQ(ac_GetNbfPlane(h, &d), 0);
      ASSERT_EQ(ac_GetPlaneAll(d, po, x, y, z), 0);
      // o + 2x + 1y = (1,2,3) + (0,2,0) + (0,0,1) = (1,4,4), so (u, v) maps straight into frame
      // coordinates.
      EXPECT_LT(Dist(At(h, 2, 1), {1, 4, 4}), 1e-12);
    }
    // Exact readback of the origin and the three permuted axes.
    EXPECT_EQ(po[2], 3);
    EXPECT_EQ(x[1], 1);
    EXPECT_EQ(y[2], 1);
    EXPECT_EQ(z[0], 1);
    // Normal along z: Su x Sv = x x y.
    EXPECT_GT(Normal(h, 0.5, 0.5)[0], 0);
    // The u-closed flag accepts 1 and refuses 2; the v flag passed is 0.
    EXPECT_EQ(ac_SetNbfOpnCls(h, 1, 0), 0);
    EXPECT_NE(ac_SetNbfOpnCls(h, 2, 0), 0);
    // The normal direction can be overwritten after conversion and reads back as 0.
    EXPECT_EQ(ac_SetNbfNormalDirection(h, 0), 0);
    int uc, vc, nd;
    ac_GetNbfOpnCls(h, &uc, &vc);
    ac_GetNbfNormalDirection(h, &nd);
    EXPECT_EQ(uc, 1);
    EXPECT_EQ(vc, 0);
    EXPECT_EQ(nd, 0);
    nfFreNbf(&h);
  }
}

TEST(NimbrelAnalyticSurfaces, NormalsFollowTheSense) {
  AcHandle a = nullptr;
  // Centred at the origin, so the point itself is the outward radial direction and the sign of its
  // dot product with the normal gives the orientation.
  ASSERT_EQ(ac_CreateSphere(kO, kSx, kSy, kSz, 2, 0, 2 * kPi, 0, kPi, &a), 0);
  for (int sense : {1, 0}) {
    NbfHandle h = nullptr;
    ASSERT_EQ(gm_CnvSphereToNURB(0, sense, a, &h), 0);
    const double u = 0.7, v = 1.1;
    const P3 p = At(h, u, v);
    const double outward = Dot(Normal(h, u, v), p);
    EXPECT_EQ(outward > 0, sense == 1);
    nfFreNbf(&h);
  }
  nfFreGeo(&a);
}

TEST(NimbrelAnalyticSurfaces, TorusKindsAndParametersReadBack) {
  const double ca = std::acos(-2.0 / 3.0);
  struct Case {
    double R, r, v0, v1;
    int kind;
  } cases[] = {{5, 1, 0, 2 * kPi, 0}, {2, 3, -ca, ca, 2}, {2, 3, ca, 2 * kPi - ca, 1}};
  for (const Case& c : cases) {
    AcHandle a = nullptr;
    ASSERT_EQ(ac_CreateTorus(kO, kSx, kSy, kSz, c.R, c.r, 0, 2 * kPi, c.v0, c.v1, &a), 0);
    int kind = -1;
    // The kind is read from the analytic input, before conversion.
    EXPECT_EQ(ac_TorusIsLemon(a, &kind), 0);
    EXPECT_EQ(kind, c.kind);
    NbfHandle h = nullptr;
    ASSERT_EQ(gm_CnvTorusToNURB(0, 1, a, &h), 0);
    nfFreGeo(&a);
    AcHandle d = nullptr;
    ASSERT_EQ(ac_GetNbfTorus(h, &d), 0);
    double C[3], X[3], Y[3], Z[3], R, r;
    ASSERT_EQ(ac_GetTorusAll(d, C, X, Y, Z, &R, &r), 0);
    EXPECT_EQ(R, c.R);
    EXPECT_EQ(r, c.r);
    // Z[2] is the z of kSz; 566 then checks that a torus refuses the sphere getter.
    EXPECT_EQ(Z[2], 1);
    EXPECT_NE(ac_GetNbfSphere(h, &d), 0);
    nfFreNbf(&h);
  }
}

TEST(NimbrelAnalyticSurfaces, ConeParametersAndRefusals) {
  AcHandle a = nullptr;
  const double apex[3] = {1, 1, 1};
  // Apex (1, 1, 1), semi-angle pi/6, full turn, v from 0 to 10.
  ASSERT_EQ(ac_CreateCone(apex, kSx, kSy, kSz, kPi / 6, 0, 2 * kPi, 0, 10, &a), 0);
  NbfHandle h = nullptr;
  ASSERT_EQ(gm_CnvConeToNURB(0, 1, a, &h), 0);
  nfFreGeo(&a);
  AcHandle d = nullptr;
  ASSERT_EQ(ac_GetNbfCone(h, &d), 0);
  double P[3], X[3], Y[3], Z[3], sa, vs, ve;
  ASSERT_EQ(ac_GetConeAll(d, P, X, Y, Z, &sa, &vs, &ve), 0);
  // The semi-angle is compared to within a few ulps, the v range and apex exactly.
  EXPECT_DOUBLE_EQ(sa, kPi / 6);
  EXPECT_EQ(vs, 0);
  EXPECT_EQ(ve, 10);
  EXPECT_EQ(P[0], 1);
  nfFreNbf(&h);

  // Semi-angles of pi/2 and 0 are refused, as is a zero-radius cylinder.
  EXPECT_NE(ac_CreateCone(apex, kSx, kSy, kSz, kPi / 2, 0, 1, 0, 1, &a), 0);
  EXPECT_NE(ac_CreateCone(apex, kSx, kSy, kSz, 0, 0, 1, 0, 1, &a), 0);
  EXPECT_NE(ac_CreateCylinder(apex, kSx, kSy, kSz, 0, 0, 1, 0, 1, &a), 0);
  EXPECT_NE(ac_CreateSphere(apex, kSx, kSy, kSx, 1, 0, 1, 0, 1, &a), 0);  // x along z
  // An empty u range (0 to 0) is refused; after all five refusals a is still null.
  EXPECT_NE(ac_CreatePlane(apex, kSx, kSy, kSz, 0, 0, 0, 1, &a), 0);
  EXPECT_EQ(a, nullptr);
}

TEST(NimbrelAnalyticSurfaces, RevolutionTurnsTheProfile) {
  // Profile: the segment from (1, 0, 0) to (2, 0, 3) turned about z: a cone frustum.
  NbcHandle profile = nullptr;
  const double a[3] = {1, 0, 0}, b[3] = {2, 0, 3};
  // A straight NURBS from a to b, used as the profile.
  ASSERT_EQ(nwCvLnNb(nullptr, 0, a, b, &profile), 0);
  AcHandle rev = nullptr;
  // The segment's length: sqrt(1^2 + 3^2); it is also the v range passed to the revolution.
  const double len = std::sqrt(10.0);
  ASSERT_EQ(ac_CreateRevolution(kO, kSx, kSy, kSz, 0, 2 * kPi, 0, len, profile, &rev), 0);
  nwFreNbs(&profile);
  NbfHandle h = nullptr;
  ASSERT_EQ(gm_CnvRevolutionToNURB(0, rev, &h), 0);
  nfFreGeo(&rev);
  for (int i = 0; i <= 10; ++i)
    for (int j = 0; j <= 10; ++j) {
      const P3 p = At(h, 2 * kPi * i / 10, len * j / 10);
      // On the frustum the radius grows from 1 to 2 as z goes from 0 to 3, so rho = 1 + z/3.
      EXPECT_NEAR(Rho(p), 1 + p[2] / 3, 1e-12);
    }
  int rot = -1, tag = 0;
  ac_GetNbfRotationParam(h, &rot);
  ac_GetNbfType(h, &tag);
  // The converted revolution reports rotation parameter 0 and tag 6.
  EXPECT_EQ(rot, 0);
  EXPECT_EQ(tag, 6);
  AcHandle d = nullptr;
  ASSERT_EQ(ac_GetNbfRevolution(h, &d), 0);
  double o[3], dir[3];
  NbcHandle back = nullptr;
  // The stored profile is returned as its own curve, which the caller must free.
  ASSERT_EQ(ac_GetRevolutionAll(d, o, dir, &back), 0);
  EXPECT_EQ(dir[2], 1);
  // The returned profile must still run from a to b.
  EXPECT_LT(Dist(At(back, Start(back)), {1, 0, 0}), 1e-12);
  EXPECT_LT(Dist(At(back, End(back)), {2, 0, 3}), 1e-12);
  nwFreNbs(&back);
  nfFreNbf(&h);
}

// ---------------------------------------------------------------------------

TEST(NimbrelRecognition, PlainNurbsCirclesLinesPlanesAndExtrusions) {
  // A quarter circle of radius 2 built by hand, with no description.
  const double w = std::sqrt(0.5);
  // Four values per control point (x, y, z, w); the middle point's coordinates carry its weight,
  // so with order 3 and one span this is the quarter arc from (2, 0) to (0, 2).
  const std::vector<double> arc = {2, 0, 0, 1, 2 * w, 2 * w, 0, w, 0, 2, 0, 1};
  const std::vector<double> k3 = {0, 0, 0, 1, 1, 1};
  NbcHandle h = nullptr;
  ASSERT_EQ(nwStNURB(3, 3, arc.data(), k3.data(), &h), 0);
  ASSERT_EQ(gm_AttachAnalyticCurve(nullptr, h), 0);
  AcHandle d = nullptr;
  ASSERT_EQ(ac_GetNbcCircle(h, &d), 0);
  double C[3], X[3], Y[3], r;
  ac_GetCircleParam(d, C, X, Y, &r);
  EXPECT_NEAR(r, 2, 1e-12);
  // The recognised centre is the origin.
  EXPECT_NEAR(Len({C[0], C[1], C[2]}), 0, 1e-12);
  nwFreNbs(&h);

  // A planar cubic whose control polygon turns both ways, so no conic fits and recognition must
  // fail.
  const std::vector<double> wavy = {0, 0, 0, 1, 1, 1, 0, 1, 2, -1, 0, 1, 3, 0, 0, 1};
  const std::vector<double> k4 = {0, 0, 0, 0, 1, 1, 1, 1};
  ASSERT_EQ(nwStNURB(4, 4, wavy.data(), k4.data(), &h), 0);
  EXPECT_NE(gm_AttachAnalyticCurve(nullptr, h), 0);
  nwFreNbs(&h);

  // A tilted flat patch and an extrusion of a wavy curve along z.
  const std::vector<double> flat = {0, 0, 0, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1};
  const std::vector<double> k2 = {0, 0, 1, 1};
  NbfHandle s = nullptr;
  ASSERT_EQ(nfStNURB(2, 2, 2, 2, flat.data(), k2.data(), k2.data(), &s), 0);
  ASSERT_EQ(gm_AttachAnalyticSurface(nullptr, s), 0);
  int tag = 0;
  ac_GetNbfType(s, &tag);
  EXPECT_EQ(tag, 1);
  nfFreNbf(&s);

  std::vector<double> ext;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 2; ++j) ext.insert(ext.end(), {wavy[4 * i], wavy[4 * i + 1], 5.0 * j, 1});
  ASSERT_EQ(nfStNURB(4, 2, 4, 2, ext.data(), k4.data(), k2.data(), &s), 0);
  ASSERT_EQ(gm_AttachAnalyticSurface(nullptr, s), 0);
  ASSERT_EQ(ac_GetNbfTabCyl(s, &d), 0);
  double dir[3], s0, s1, t0, t1;
  NbcHandle directrix = nullptr;
  ASSERT_EQ(ac_GetTabCylAll(d, dir, &directrix, &s0, &s1, &t0, &t1), 0);
  EXPECT_EQ(dir[2], 1);
  // The first range pair spans the extrusion length 5.
  EXPECT_EQ(s1 - s0, 5);
  // The directrix is expected to share u's parameterisation along the v = 0 edge.
  EXPECT_LT(Dist(At(directrix, 0.5), At(s, 0.5, 0)), 1e-12);
  nwFreNbs(&directrix);
  nfFreNbf(&s);

  // The same extrusion swept along u, transposed: the net is alike, but the
  // transposition left u marked as the sweep. Recognised, u is the directrix.
  std::vector<double> along_u;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 4; ++i) along_u.insert(along_u.end(), {wavy[4 * i], wavy[4 * i + 1], 5.0 * j, 1});
  ASSERT_EQ(nfStNURB(2, 4, 2, 4, along_u.data(), k2.data(), k4.data(), &s), 0);
  NbfHandle t = nfTrpNbf(s);
  nfFreNbf(&s);
  ASSERT_EQ(gm_AttachAnalyticSurface(nullptr, t), 0);
  int rotation = -1, normal = -1;
  ac_GetNbfRotationParam(t, &rotation);
  ac_GetNbfNormalDirection(t, &normal);
  // After recognition, the transposed net reports rotation parameter 1 and normal direction 1.
  EXPECT_EQ(rotation, 1);
  EXPECT_EQ(normal, 1);
  ASSERT_EQ(ac_GetNbfTabCyl(t, &d), 0);
  ASSERT_EQ(ac_GetTabCylAll(d, dir, &directrix, &s0, &s1, &t0, &t1), 0);
  EXPECT_EQ(dir[2], 1);
  // The directrix follows the surface's u at v = 0 at three parameters, ends included.
  for (double u : {0.0, 0.5, 1.0}) EXPECT_LT(Dist(At(directrix, u), At(t, u, 0)), 1e-12) << u;
  nwFreNbs(&directrix);
  nfFreNbf(&t);
}

TEST(NimbrelRecognition, BareRevolvedNetsAreRecognised) {
  const double ca = std::acos(-2.0 / 3.0);
  struct Case {
    const char* name;
    std::function<int(AcHandle*)> make;
    std::function<int(AcHandle, int, NbfHandle*)> convert;
    int tag;
    double radius;  // R of cylinder and sphere, major radius of a torus, semi-angle of a cone
  } cases[] = {
      {"cylinder", [](AcHandle* a) { return ac_CreateCylinder(kC, kX, kY, kZ, 2, 0.3, 4, -1, 2, a); },
       [](AcHandle a, int s, NbfHandle* o) { return gm_CnvCylinderToNURB(0, s, a, o); }, 2, 2},
      {"cone", [](AcHandle* a) { return ac_CreateCone(kC, kX, kY, kZ, 0.4, 0, 2 * kPi, 1, 3, a); },
       [](AcHandle a, int s, NbfHandle* o) { return gm_CnvConeToNURB(0, s, a, o); }, 3, 0.4},
      {"sphere", [](AcHandle* a) { return ac_CreateSphere(kC, kX, kY, kZ, 1.5, 0, 2 * kPi, 0.2, 2.5, a); },
       [](AcHandle a, int s, NbfHandle* o) { return gm_CnvSphereToNURB(0, s, a, o); }, 4, 1.5},
      {"torus", [](AcHandle* a) { return ac_CreateTorus(kC, kX, kY, kZ, 5, 1, 0, 5, 0, 2 * kPi, a); },
       [](AcHandle a, int s, NbfHandle* o) { return gm_CnvTorusToNURB(0, s, a, o); }, 5, 5},
      {"apple", [&](AcHandle* a) { return ac_CreateTorus(kC, kX, kY, kZ, 2, 3, 0, 2 * kPi, -ca, ca, a); },
       [](AcHandle a, int s, NbfHandle* o) { return gm_CnvTorusToNURB(0, s, a, o); }, 5, 2},
      {"lemon", [&](AcHandle* a) { return ac_CreateTorus(kC, kX, kY, kZ, 2, 3, 0, 2 * kPi, ca, 2 * kPi - ca, a); },
       [](AcHandle a, int s, NbfHandle* o) { return gm_CnvTorusToNURB(0, s, a, o); }, 5, 2},
  };
  for (const Case& c : cases) {
    for (int sense : {1, 0}) {
      // Every shape is tried in both senses, with and without swapping u and v.
      for (bool transposed : {false, true}) {
        AcHandle a = nullptr;
        ASSERT_EQ(c.make(&a), 0) << c.name;
        NbfHandle h = nullptr;
        ASSERT_EQ(c.convert(a, sense, &h), 0) << c.name;
        nfFreGeo(&a);
        if (transposed) {
          NbfHandle t = nfTrpNbf(h);
          nfFreNbf(&h);
          h = t;
        }
        // The normal direction is captured before the description is dropped, so recognition must
        // reproduce it from the net alone.
        int expect_nd = -1;
        ac_GetNbfNormalDirection(h, &expect_nd);
        ac_SetNbfType(h, -1);  // drops the description: a bare net
        // Looser tolerances than the tests above use, for nets rebuilt from control points.
        const double tol[3] = {1e-6, 1e-12, 1e-6};
        ASSERT_EQ(gm_AttachAnalyticSurface(tol, h), 0) << c.name;
        int tag = 0, nd = -1;
        ac_GetNbfType(h, &tag);
        ac_GetNbfNormalDirection(h, &nd);
        EXPECT_EQ(tag, c.tag) << c.name << " sense " << sense << " transposed " << transposed;
        EXPECT_EQ(nd, expect_nd) << c.name << " sense " << sense << " transposed " << transposed;
        AcHandle d = nullptr;
        // v starts at 0, so when the getter for the reported tag fails, EXPECT_NEAR fails for
        // every positive expected radius.
        double o[3], x[3], y[3], z[3], v = 0, r = 0, vs, ve;
        // Only the getter matching the reported tag is called.
        if (tag == 2 && ac_GetNbfCylinder(h, &d) == 0) ac_GetCylinderAll(d, o, x, y, z, &v);
        if (tag == 3 && ac_GetNbfCone(h, &d) == 0) ac_GetConeAll(d, o, x, y, z, &v, &vs, &ve);
        if (tag == 4 && ac_GetNbfSphere(h, &d) == 0) ac_GetSphereAll(d, o, x, y, z, &v);
        if (tag == 5 && ac_GetNbfTorus(h, &d) == 0) ac_GetTorusAll(d, o, x, y, z, &v, &r);
        EXPECT_NEAR(v, c.radius, 1e-9) << c.name;
        if (tag == 5) {
          int kind = -1;
          ac_TorusIsLemon(d, &kind);
          // The recognised torus must keep its kind: 1 for the lemon, 2 for the apple and 0
          // otherwise.
          EXPECT_EQ(kind, std::string(c.name) == "lemon" ? 1 : std::string(c.name) == "apple" ? 2 : 0);
        }
        nfFreNbf(&h);
      }
    }
  }
}

TEST(NimbrelRecognition, BareConicsAreRecognised) {
  struct Case {
    const char* name;
    std::function<int(AcHandle*)> make;
    int (*convert)(AcHandle, NbcHandle*);
    int tag;
    double r1, r2;  // semi-axes; k and 0 for the parabola
  } cases[] = {
      {"ellipse", [](AcHandle* a) { return ac_CreateEllipse(kC, kX, kY, 3, 1.2, 0.4, 4, a); }, gm_CnvEllipseToNURB, 4,
       3, 1.2},
      {"full ellipse", [](AcHandle* a) { return ac_CreateEllipse(kC, kY, kZ, 2, 5, 0, 2 * kPi, a); },
       gm_CnvEllipseToNURB, 4, 5, 2},
      {"parabola", [](AcHandle* a) { return ac_CreateParabola(kC, kX, kY, 0.7, -1.5, 2, a); }, gm_CnvParabolaToNURB, 5,
       0.7, 0},
      {"hyperbola", [](AcHandle* a) { return ac_CreateHyperbola(kC, kX, kY, 2, 0.5, -1, 1.2, a); },
       gm_CnvHyperbolaToNURB, 6, 2, 0.5},
  };
  // Tolerances for recognising conics from bare nets.
  const double tol[3] = {1e-7, 1e-12, 1e-7};
  for (const Case& c : cases) {
    for (bool reverse : {false, true}) {
      AcHandle a = nullptr;
      ASSERT_EQ(c.make(&a), 0) << c.name;
      NbcHandle h = nullptr;
      ASSERT_EQ(c.convert(a, &h), 0) << c.name;
      nfFreGeo(&a);
      // The reversed case checks that the recognised description follows the net's direction.
      if (reverse) {
        NbcHandle r = nwRevNbs(h);
        nwFreNbs(&h);
        h = r;
      }
      // Tag -1 drops the description, so only the net is left to recognise.
      ac_SetNbcType(h, -1);
      ASSERT_EQ(gm_AttachAnalyticCurve(tol, h), 0) << c.name;
      int tag = 0;
      ac_GetNbcType(h, &tag);
      EXPECT_EQ(tag, c.tag) << c.name;
      double rec[kNbAnalyticRecordSize];
      nwGetAnalyticRecord(h, rec);
      // rec[13] and rec[14] are the slots DescribedEnd reads as p[0] and p[1].
      EXPECT_NEAR(rec[13], c.r1, 1e-7) << c.name;
      // The parabola has no second parameter, so r2 = 0 skips that check.
      if (c.r2 != 0) {
        EXPECT_NEAR(rec[14], c.r2, 1e-7) << c.name;
      }
      // Both ends must match in either direction; that is what requires the recognised range to
      // follow the net.
      EXPECT_LT(Dist(DescribedEnd(h, false), At(h, Start(h))), 1e-7) << c.name << " reversed " << reverse;
      EXPECT_LT(Dist(DescribedEnd(h, true), At(h, End(h))), 1e-7) << c.name << " reversed " << reverse;
      nwFreNbs(&h);
    }
  }
}

// A fillet met tangentially by an arc at a cusp (a planar face of a machined
// part): the two curves part by their curvature alone, so a circle put in
// place of either one must leave the shared end along the same tangent, or
// the face's loop crosses itself. Cubic approximations of arcs that fit within
// the point tolerance turn their ends by 1e-4 and are no circles; an exact arc
// written to six decimals is still one.
TEST(NimbrelRecognition, ArcsMustKeepTheirEndTangents) {
  struct Case {
    const char* name;
    int order;
    std::vector<double> points;  // x, y, z, w
    std::vector<double> knots;
    // Whether recognition is expected to tag this curve as a circle.
    bool circle;
  } cases[] = {
      {"cubic arc of radius 22.225",
       4,
       {-130.81, 50.8, 0, 1, -130.81, 51.7284703, 0, 1, -130.751742, 52.6569369, 0, 1, -130.635684, 53.578125, 0, 1},
       {-0.00139270552, -0.00139270552, -0.00139270552, -0.00139270552, 0.00139270552, 0.00139270552, 0.00139270552,
        0.00139270552},
       false},
      {"cubic fillet of radius 3.175",
       4,
       {-133.785781, 50.8,       0, 1, -133.403334, 50.8,       0, 1, -133.020996, 50.8698441, 0, 1,
        -132.663249, 51.0050594, 0, 1, -132.305503, 51.1402748, 0, 1, -131.972551, 51.3407852, 0, 1,
        -131.685716, 51.59375,   0, 1, -131.398881, 51.8467148, 0, 1, -131.158324, 52.1519913, 0, 1,
        -130.979451, 52.4900297, 0, 1, -130.800578, 52.8280682, 0, 1, -130.683489, 53.1986778, 0, 1,
        -130.635684, 53.578125,  0, 1},
       {-0.00229468124, -0.00229468124, -0.00229468124, -0.00229468124, -0.00114734062, -0.00114734062, -0.00114734062,
        0.0, 0.0, 0.0, 0.00114734062, 0.00114734062, 0.00114734062, 0.00229468124, 0.00229468124, 0.00229468124,
        0.00229468124},
       false},
      {"exact quarter arc rounded to six decimals",
       3,
       {3.175, 0, 0, 1, 3.175 * 0.707107, 3.175 * 0.707107, 0, 0.707107, 0, 3.175, 0, 1},
       {0, 0, 0, 1, 1, 1},
       true},
  };
  // Deliberately loose tolerances, so only the tangent condition described above can decide these
  // cases.
  const double tol[3] = {1e-3, 1e-12, 1e-2};
  for (const Case& c : cases) {
    NbcHandle h = nullptr;
    // Four doubles per control point give the point count.
    ASSERT_EQ(nwStNURB(c.order, static_cast<int>(c.points.size() / 4), c.points.data(), c.knots.data(), &h), 0)
        << c.name;
    // The return value is ignored: a refusal and a non-circle result both leave the tag other than
    // kNbcCircle, and only the tag is checked.
    gm_AttachAnalyticCurve(tol, h);
    // Starting from -2 guarantees a tag that is not kNbcCircle if nothing is written.
    int tag = -2;
    ac_GetNbcType(h, &tag);
    EXPECT_EQ(tag == kNbcCircle, c.circle) << c.name << ": tag " << tag;
    nwFreNbs(&h);
  }
}

TEST(NimbrelRecords, DescriptionSurvivesAFlatCopy) {
  AcHandle a = nullptr;
  ASSERT_EQ(ac_CreateCylinder(kO, kSx, kSy, kSz, 3, 0, 2 * kPi, 0, 2, &a), 0);
  NbfHandle h = nullptr, bare = nullptr;
  // Sense 0, so the restored normal direction has to come from the record, not from a default.
  ASSERT_EQ(gm_CnvCylinderToNURB(0, 0, a, &h), 0);
  nfFreGeo(&a);
  double rec[kNbAnalyticRecordSize];
  ASSERT_EQ(nfGetAnalyticRecord(h, rec), 0);
  // What a file reader rebuilds: the bare net, then the record.
  int ku, kv, nu, nv;
  ac_GetNbfOrder(h, &ku, &kv);
  ac_GetNbfNumCpt(h, &nu, &nv);
  std::vector<double> pts, uk, vk;
  // Control points are read with u as the outer index, the same layout nfStNURB takes.
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      double p[4];
      ac_GetNbfCntrolPoint(h, i, j, p);
      pts.insert(pts.end(), p, p + 4);
    }
  // Each direction has its point count plus its order in knots.
  for (int i = 0; i < nu + ku; ++i) {
    double k;
    ac_GetNbfKnot(h, 0, i, &k);
    uk.push_back(k);
  }
  for (int i = 0; i < nv + kv; ++i) {
    double k;
    ac_GetNbfKnot(h, 1, i, &k);
    vk.push_back(k);
  }
  ASSERT_EQ(nfStNURB(ku, kv, nu, nv, std::span<const double>(pts), std::span<const double>(uk),
                     std::span<const double>(vk), &bare),
            0);
  // The bare net carries no type until the record is applied.
  ASSERT_EQ(nfSetAnalyticRecord(bare, rec), 0);
  AcHandle d = nullptr;
  ASSERT_EQ(ac_GetNbfCylinder(bare, &d), 0);
  double o[3], x[3], y[3], z[3], R;
  ac_GetCylinderAll(d, o, x, y, z, &R);
  EXPECT_EQ(R, 3);
  int nd = -1;
  ac_GetNbfNormalDirection(bare, &nd);
  // Sense 0 reads back through the record alone, because the rebuilt net has only points and
  // knots.
  EXPECT_EQ(nd, 0);
  rec[0] = 2;  // a curve kind is no surface description
  EXPECT_NE(nfSetAnalyticRecord(bare, rec), 0);
  nfFreNbf(&h);
  nfFreNbf(&bare);
}

}  // namespace
