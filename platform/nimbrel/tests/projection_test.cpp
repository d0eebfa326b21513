// Nearest points, plane intersections and curves on surfaces.
#include <gtest/gtest.h>

#include <vector>

#include "helpers.h"

using namespace nimbrel_test;

namespace {

// Tests for nearest-point projection onto curves and surfaces, plane–curve intersection, mapping
// uv curves onto surfaces, surface fitting and offsets. Each test builds exact shapes (a circle,
// torus, sphere or cylinder turned into a NURB, or a hand-made net) so that the expected answer is
// known in closed form. Results are checked by evaluating the returned parameters and points again
// rather than by trusting them. Every handle made is freed with the matching free call.
const double kO[3] = {0, 0, 0}, kX[3] = {1, 0, 0}, kY[3] = {0, 1, 0}, kZ[3] = {0, 0, 1};

// Clamped cubic with six unit-weight control points: ten knots (6 + 4), inner knots 0.25 and 0.6,
// so the parameter runs over [0, 1]. The return code of nwStNURB is ignored; the test checks the
// handle instead.
NbcHandle Wiggle() {
  // A cubic that turns back on itself: several local minima for most points.
  const std::vector<double> pts = {0, 0, 0, 1, 4, 3, 0, 1, -2, 3, 1, 1, 6, -1, 0, 1, 1, -2, 2, 1, 5, 4, -1, 1};
  const std::vector<double> knots = {0, 0, 0, 0, 0.25, 0.6, 1, 1, 1, 1};
  NbcHandle h = nullptr;
  nwStNURB(4, 6, pts.data(), knots.data(), &h);
  return h;
}

// Upper bound on the true distance: the minimum over 20001 evenly spaced parameters in [0, 1], the
// curve's whole range. A global projection must be no further than this, give or take 1e-9.
double BruteCurve(NbcHandle h, const P3& p) {
  double best = 1e300;
  for (int i = 0; i <= 20000; ++i) best = std::fmin(best, Dist(At(h, i / 20000.0), p));
  return best;
}

TEST(NimbrelProjection, CurveGlobalFindsTheNearestPoint) {
  NbcHandle h = Wiggle();
  ASSERT_NE(h, nullptr);
  const P3 points[] = {{1, 1, 1}, {3, 0, 0}, {-5, 2, 2}, {10, 10, -3}, {2, 1.5, 0.2}, {0, 0, 0}};
  for (const P3& p : points) {
    double t = -1, foot[3], d = -1;
    // A null first argument and a tolerance of 1e-3; t and d start at -1 so that unset outputs
    // would fail the checks below.
    ASSERT_EQ(nwPrjPnt(nullptr, 1e-3, h, p.data(), &t, foot, &d), 0);
    EXPECT_LE(d, BruteCurve(h, p) + 1e-9);
    // The foot must be the curve evaluated at the returned parameter, not just some nearby point.
    EXPECT_LT(Dist({foot[0], foot[1], foot[2]}, At(h, t)), 1e-12);
    EXPECT_NEAR(d, Dist({foot[0], foot[1], foot[2]}, p), 1e-12);
  }
  nwFreNbs(&h);
}

TEST(NimbrelProjection, CurveFootOfPointsOffACircle) {
  AcHandle a = nullptr;
  // Radius 3 in the xy plane, full turn.
  ASSERT_EQ(ac_CreateCircle(kO, kX, kY, 3, 0, 2 * kPi, &a), 0);
  NbcHandle h = nullptr;
  ASSERT_EQ(gm_CnvCircleToNURB(a, &h), 0);
  nfFreGeo(&a);
  for (double q : {0.1, 1.3, 2.9, 4.4, 6.0}) {
    // Off the circle in its plane and across it.
    const P3 p = {4.5 * std::cos(q), 4.5 * std::sin(q), 2};
    double t, foot[3], d;
    ASSERT_EQ(nwPrjPnt(nullptr, 1e-3, h, p.data(), &t, foot, &d), 0);
    EXPECT_LT(Dist({foot[0], foot[1], foot[2]}, {3 * std::cos(q), 3 * std::sin(q), 0}), 1e-9);
    // The point sits at radius 4.5 and height 2, so its foot on the circle is at the same angle
    // and the distance is hypot(4.5 - 3, 2) = 2.5.
    EXPECT_NEAR(d, std::hypot(1.5, 2), 1e-9);
    // From a start parameter nearby the same foot is found.
    double t2, foot2[3], d2;
    // Starting 0.2 past the global answer must still settle on the same distance.
    ASSERT_EQ(nwPrjPntFrom(nullptr, 1e-3, h, p.data(), t + 0.2, &t2, foot2, &d2), 0);
    EXPECT_NEAR(d2, d, 1e-9);
  }
  const double bad[3] = {NAN, 0, 0};
  double t;
  // A NaN coordinate must make the call fail.
  EXPECT_NE(nwPrjPnt(nullptr, 1e-3, h, bad, &t, nullptr, nullptr), 0);
  nwFreNbs(&h);
}

TEST(NimbrelProjection, SurfaceFootOfPointsOffATorusAndASphere) {
  AcHandle a = nullptr;
  // Major radius 5, tube radius 1.
  ASSERT_EQ(ac_CreateTorus(kO, kX, kY, kZ, 5, 1, 0, 2 * kPi, 0, 2 * kPi, &a), 0);
  NbfHandle torus = nullptr;
  ASSERT_EQ(gm_CnvTorusToNURB(0, 1, a, &torus), 0);
  nfFreGeo(&a);
  for (double u : {0.3, 2.5, 5.0})
    for (double v : {0.2, 1.9, 3.6}) {
      // 0.5 outside the tube along its normal.
      const double rho = 5 + 1.5 * std::cos(v);
      const P3 p = {rho * std::cos(u), rho * std::sin(u), 1.5 * std::sin(v)};
      // The foot lies at tube radius 1 in the same direction: for v = 0 the point is at radius 6.5
      // in the xy plane and the foot at radius 6.
      const double on_rho = 5 + std::cos(v);
      const P3 expect = {on_rho * std::cos(u), on_rho * std::sin(u), std::sin(v)};
      double pu, pv, foot[3], d;
      ASSERT_EQ(nfPrjPnt(nullptr, torus, p.data(), &pu, &pv, foot, &d), 0);
      EXPECT_NEAR(d, 0.5, 1e-9);
      EXPECT_LT(Dist({foot[0], foot[1], foot[2]}, expect), 1e-8);
      // Parameters are checked through evaluation, not against u and v, because the NURB's
      // parameters need not be the angles.
      EXPECT_LT(Dist(At(torus, pu, pv), expect), 1e-8);
    }
  nfFreNbf(&torus);

  ASSERT_EQ(ac_CreateSphere(kO, kX, kY, kZ, 2, 0, 2 * kPi, 0, kPi, &a), 0);
  NbfHandle sphere = nullptr;
  ASSERT_EQ(gm_CnvSphereToNURB(0, 1, a, &sphere), 0);
  nfFreGeo(&a);
  const P3 pts[] = {{0, 0, 5}, {0, 0, -3}, {1, 2, 3}, {0.1, 0, 0}};
  for (const P3& p : pts) {
    double pu, pv, foot[3], d;
    ASSERT_EQ(nfPrjPnt(nullptr, sphere, p.data(), &pu, &pv, foot, &d), 0);
    // Distance to a sphere of radius 2 is |‖p‖ − 2| from outside and inside alike: 3 for (0, 0,
    // 5), 1.9 for (0.1, 0, 0).
    EXPECT_NEAR(d, std::fabs(Len(p) - 2), 1e-8);
  }
  const P3 near = {2.5, 0.1, 0.2};
  double pu, pv, foot[3], d;
  // Local projection from start parameters (0.1, π/2); the point is at radius sqrt(6.3), about
  // 2.51, so d is about 0.51.
  ASSERT_EQ(nfPrjPntFrom(nullptr, sphere, near.data(), 0.1, kPi / 2, &pu, &pv, foot, &d), 0);
  EXPECT_NEAR(d, Len(near) - 2, 1e-8);
  nfFreNbf(&sphere);
}

TEST(NimbrelProjection, PlaneCurveIntersections) {
  AcHandle c = nullptr, plane = nullptr;
  ASSERT_EQ(ac_CreateCircle(kO, kX, kY, 2, 0, 2 * kPi, &c), 0);
  NbcHandle h = nullptr;
  ASSERT_EQ(gm_CnvCircleToNURB(c, &h), 0);
  nfFreGeo(&c);
  // The plane x = 0, spanned by y and z.
  ASSERT_EQ(ac_CreatePlane(kO, kY, kZ, kX, -5, 5, -1, 1, &plane), 0);
  int count = 0;
  double* records = nullptr;
  ASSERT_EQ(itPlnCrv(plane, h, nullptr, &count, &records), 0);
  // The circle of radius 2 meets x = 0 at (0, ±2, 0).
  ASSERT_EQ(count, 2);
  for (int i = 0; i < count; ++i) {
    // Each record has six doubles: the point in the first three, the curve parameter in the sixth.
    const double* r = records + 6 * i;
    EXPECT_NEAR(r[0], 0, 1e-12);
    EXPECT_NEAR(std::fabs(r[1]), 2, 1e-12);
    EXPECT_LT(Dist(At(h, r[5]), {r[0], r[1], r[2]}), 1e-12);
  }
  // The record array is released with free.
  free(records);
  nfFreGeo(&plane);
  // A bounded plane that misses: nothing.
  ASSERT_EQ(ac_CreatePlane(kO, kY, kZ, kX, 3, 5, -1, 1, &plane), 0);
  ASSERT_EQ(itPlnCrv(plane, h, nullptr, &count, &records), 0);
  EXPECT_EQ(count, 0);
  // No hits leave the record pointer null.
  EXPECT_EQ(records, nullptr);
  nfFreGeo(&plane);
  nwFreNbs(&h);
}

TEST(NimbrelFitting, UvCurveOnACylinderIsAnArc) {
  AcHandle a = nullptr;
  // Radius 2, full turn, height 0 to 3.
  ASSERT_EQ(ac_CreateCylinder(kO, kX, kY, kZ, 2, 0, 2 * kPi, 0, 3, &a), 0);
  NbfHandle cyl = nullptr;
  ASSERT_EQ(gm_CnvCylinderToNURB(0, 1, a, &cyl), 0);
  nfFreGeo(&a);
  // u from 0.2 to 2.8 while v rises from 0 to 3: a helix piece.
  const double from[3] = {0.2, 0, 0}, to[3] = {2.8, 3, 0};
  NbcHandle uv = nullptr, curve = nullptr;
  // A straight line in the surface's parameter space.
  ASSERT_EQ(nwCvLnNb(nullptr, 0, from, to, &uv), 0);
  const double tol[3] = {1e-3, 1e-12, 1e-6};
  ASSERT_EQ(nfCvUvTo3d(tol, cyl, uv, &curve), 0);
  for (int i = 0; i <= 50; ++i) {
    // The 3D curve is evaluated at the uv line's own parameters, so it has to keep that
    // parametrisation.
    const double s = i / 50.0, t = Start(uv) + (End(uv) - Start(uv)) * s;
    const double q = 0.2 + 2.6 * s, z = 3 * s;
    // The expected point takes u as the angle and v as the height.
    EXPECT_LT(Dist(At(curve, t), {2 * std::cos(q), 2 * std::sin(q), z}), 1e-6);
  }
  nwFreNbs(&uv);
  nwFreNbs(&curve);
  nfFreNbf(&cyl);
}

TEST(NimbrelFitting, UvCurveAcrossTheKnotsOfAC0Surface) {
  // A folded sheet: z = |x - 1| over [0, 2] x [0, 1], a degree-2 net with a
  // fold (knot of multiplicity 2) at x = 1.
  std::vector<double> pts;
  // Every control point lies on z = |x − 1|, and each piece is linear in x, so the net reproduces
  // the fold exactly.
  const double xs[5] = {0, 0.5, 1, 1.5, 2}, zs[5] = {1, 0.5, 0, 0.5, 1};
  for (int i = 0; i < 5; ++i)
    for (double y : {0.0, 1.0}) pts.insert(pts.end(), {xs[i], y, zs[i], 1});
  // u: order 3 with five points needs eight knots, the double 1 being the fold; v: order 2 with
  // two points, a straight line.
  const std::vector<double> uk = {0, 0, 0, 1, 1, 2, 2, 2}, vk = {0, 0, 1, 1};
  NbfHandle fold = nullptr;
  ASSERT_EQ(nfStNURB(3, 2, 5, 2, pts.data(), uk.data(), vk.data(), &fold), 0);
  const double from[3] = {0.1, 0.1, 0}, to[3] = {1.9, 0.8, 0};
  NbcHandle uv = nullptr, curve = nullptr;
  ASSERT_EQ(nwCvLnNb(nullptr, 0, from, to, &uv), 0);
  const double tol[3] = {1e-3, 1e-12, 1e-7};
  ASSERT_EQ(nfCvUvTo3d(tol, fold, uv, &curve), 0);
  int n = 0;
  ac_GetNbcNumCpt(curve, &n);
  EXPECT_LT(n, 20);  // the fold is a corner of the fit, not a cause of refinement
  // The same holds for a fitted copy of the sheet.
  NbfHandle copy = nullptr;
  // Fitted copy of the folded sheet, compared below just before, at and just after the fold.
  ASSERT_EQ(mkApNb40(tol, 0.01, 1, fold, &copy), 0);
  int nu = 0, nv = 0;
  ac_GetNbfNumCpt(copy, &nu, &nv);
  EXPECT_LT(nu * nv, 100);
  for (double u : {0.3, 0.99, 1.0, 1.01, 1.7})
    for (double v : {0.0, 0.4, 1.0}) EXPECT_LT(Dist(At(copy, u, v), At(fold, u, v)), 1e-7);
  nfFreNbf(&copy);
  // Its offset is torn apart along the fold: refused, not approximated.
  EXPECT_NE(sfOffSrf2(fold, 1, 0.1, 0, &copy), 0);
  // A refused offset leaves the output null.
  EXPECT_EQ(copy, nullptr);
  for (int i = 0; i <= 40; ++i) {
    const double t = Start(uv) + (End(uv) - Start(uv)) * i / 40;
    const P3 q = At(uv, t);
    // Each point of the mapped curve must lie on the surface at the uv point with the same
    // parameter.
    EXPECT_LT(Dist(At(curve, t), At(fold, q[0], q[1])), 1e-7);
  }
  nwFreNbs(&uv);
  nwFreNbs(&curve);
  nfFreNbf(&fold);
}

TEST(NimbrelFitting, OffsetAndNonRationalApproximation) {
  const double tol[3] = {1e-3, 1e-12, 1e-5};
  double saved[3], saved_value;
  // The global tolerances are saved here and put back at the end so other tests see them
  // unchanged.
  nfGetTol(saved, &saved_value);
  ASSERT_EQ(nfSetTol(tol, tol[2]), 0);
  AcHandle a = nullptr;
  // A band of the sphere: u from 0 to π and v from 0.5 to 2.5, so both poles are left out.
  ASSERT_EQ(ac_CreateSphere(kO, kX, kY, kZ, 2, 0, kPi, 0.5, 2.5, &a), 0);
  NbfHandle sphere = nullptr, off = nullptr, approx = nullptr;
  ASSERT_EQ(gm_CnvSphereToNURB(0, 1, a, &sphere), 0);
  nfFreGeo(&a);
  ASSERT_EQ(sfOffSrf2(sphere, 1, 0.5, 0, &off), 0);
  ASSERT_EQ(mkApNb40(tol, 0.01, 1, sphere, &approx), 0);
  int ur = -1, vr = -1;
  gm_CheckNbfRational(nullptr, approx, &ur, &vr);
  // The fit is expected to report neither direction rational.
  EXPECT_EQ(ur + vr, 0);
  for (int i = 0; i <= 20; ++i)
    for (int j = 0; j <= 20; ++j) {
      const double u = kPi * i / 20, v = 0.5 + 2.0 * j / 20;
      // An outward offset of 0.5 moves every point from radius 2 to 2.5.
      EXPECT_NEAR(Len(At(off, u, v)), 2.5, 1e-5);
      EXPECT_NEAR(Len(At(approx, u, v)), 2, 1e-5);
      EXPECT_LT(Dist(At(approx, u, v), At(sphere, u, v)), 1e-5);
    }
  NbfHandle inward = nullptr;
  ASSERT_EQ(sfOffSrf2(sphere, -1, 0.5, 0, &inward), 0);
  EXPECT_NEAR(Len(At(inward, 1, 1)), 1.5, 1e-5);
  // A side of 0 is refused; −1 and 1 give inward and outward offsets.
  EXPECT_NE(sfOffSrf2(sphere, 0, 0.5, 0, &inward), 0);
  nfFreNbf(&inward);
  nfFreNbf(&off);
  nfFreNbf(&approx);
  nfFreNbf(&sphere);
  nfSetTol(saved, saved_value);
}

}  // namespace
