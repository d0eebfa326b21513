// Split, transpose, transformation, knot repair and closure of surfaces.
#include <gtest/gtest.h>

#include <vector>

#include "helpers.h"

using namespace nimbrel_test;

namespace {

// Tests for surface splitting, transposition, matrix transformation, end-knot repair, knot
// standardisation and the closure, rationality, periodicity and degree queries. Two sample
// surfaces are used: a rational torus and a non-rational bicubic with inner knots. Results are
// compared with the source surface through SurfaceGap, the largest distance over a 13 × 13 grid of
// parameters.
const double kO[3] = {0, 0, 0}, kX[3] = {1, 0, 0}, kY[3] = {0, 1, 0}, kZ[3] = {0, 0, 1};

NbfHandle Torus() {
  AcHandle a = nullptr;
  // Major radius 4, tube radius 1; return codes are ignored and callers check the handle.
  ac_CreateTorus(kO, kX, kY, kZ, 4, 1, 0, 2 * kPi, 0, 2 * kPi, &a);
  NbfHandle h = nullptr;
  gm_CnvTorusToNURB(0, 1, a, &h);
  nfFreGeo(&a);
  return h;
}

// A bicubic with inner knots in both directions.
NbfHandle Wavy() {
  std::vector<double> pts;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 6; ++j) pts.insert(pts.end(), {1.0 * i, 1.0 * j, std::sin(i + 2.0 * j), 1});
  // Five points of order 4 take nine u knots and six points take ten v knots; the inner knots are
  // 0.4, then 0.3 and 0.6.
  const std::vector<double> uk = {0, 0, 0, 0, 0.4, 1, 1, 1, 1};
  const std::vector<double> vk = {0, 0, 0, 0, 0.3, 0.6, 1, 1, 1, 1};
  NbfHandle h = nullptr;
  nfStNURB(4, 4, 5, 6, pts.data(), uk.data(), vk.data(), &h);
  return h;
}

double SurfaceGap(NbfHandle a, NbfHandle b, double u0, double u1, double v0, double v1) {
  double worst = 0;
  for (int i = 0; i <= 12; ++i)
    for (int j = 0; j <= 12; ++j) {
      const double u = u0 + (u1 - u0) * i / 12, v = v0 + (v1 - v0) * j / 12;
      worst = std::fmax(worst, Dist(At(a, u, v), At(b, u, v)));
    }
  return worst;
}

TEST(NimbrelSurfaceOps, SplitPiecesMatchTheSurface) {
  for (NbfHandle (*make)() : {Torus, Wavy}) {
    NbfHandle h = make();
    ASSERT_NE(h, nullptr);
    for (int dir : {0, 1}) {
      // A split at 37% of the range, away from the inner knots.
      const double a = Start(h, dir), b = End(h, dir), t = a + 0.37 * (b - a);
      NbfHandle lo = nullptr, hi = nullptr;
      ASSERT_EQ(nfBrkNb2(nullptr, dir, t, h, &lo, &hi), 0);
      // The split parameter must hold exactly, not just within a tolerance.
      EXPECT_EQ(End(lo, dir), t);
      EXPECT_EQ(Start(hi, dir), t);
      const double u0 = Start(h, 0), u1 = End(h, 0), v0 = Start(h, 1), v1 = End(h, 1);
      if (dir == 0) {
        EXPECT_LT(SurfaceGap(lo, h, u0, t, v0, v1), 1e-12);
        EXPECT_LT(SurfaceGap(hi, h, t, u1, v0, v1), 1e-12);
      } else {
        EXPECT_LT(SurfaceGap(lo, h, u0, u1, v0, t), 1e-12);
        EXPECT_LT(SurfaceGap(hi, h, u0, u1, t, v1), 1e-12);
      }
      nfFreNbf(&lo);
      nfFreNbf(&hi);
      // A split at the range's end is refused, and so is direction 2, since only 0 and 1 exist.
      EXPECT_NE(nfBrkNb2(nullptr, dir, b, h, &lo, &hi), 0);
      EXPECT_NE(nfBrkNb2(nullptr, 2, t, h, &lo, &hi), 0);
    }
    nfFreNbf(&h);
  }
}

TEST(NimbrelSurfaceOps, TransposeExchangesParametersAndFlipsTheNormal) {
  NbfHandle h = Torus();
  NbfHandle t = nfTrpNbf(h);
  for (double u : {0.2, 1.7, 4.0})
    for (double v : {0.1, 3.0, 5.5}) {
      EXPECT_LT(Dist(At(t, v, u), At(h, u, v)), 1e-12);
      // A negative dot product: the transposed normal points the other way.
      EXPECT_LT(Dot(Normal(t, v, u), Normal(h, u, v)), 0);
    }
  int nd = -1, rot = -1;
  ac_GetNbfNormalDirection(t, &nd);
  ac_GetNbfRotationParam(t, &rot);
  EXPECT_EQ(nd, 0);
  EXPECT_EQ(rot, 0);
  NbfHandle back = nfTrpNbf(t);
  // Transposing twice must give back the torus almost to rounding.
  EXPECT_LT(SurfaceGap(back, h, 0, 2 * kPi, 0, 2 * kPi), 1e-15);
  nfFreNbf(&h);
  nfFreNbf(&t);
  nfFreNbf(&back);
}

TEST(NimbrelSurfaceOps, TransformationEqualsTransformingThePoints) {
  const double M[16] = {0, 0, 3, 1, 3, 0, 0, -2, 0, 3, 0, 5, 0, 0, 0, 1};
  NbfHandle h = Torus(), ref = Torus();
  ASSERT_EQ(nfMtxNbf(nullptr, M, h), 0);
  for (double u : {0.3, 2.0})
    for (double v : {1.0, 4.0}) {
      const P3 p = At(ref, u, v);
      // Read row by row, M maps (x, y, z) to (3z + 1, 3x − 2, 3y + 5).
      const P3 q = {3 * p[2] + 1, 3 * p[0] - 2, 3 * p[1] + 5};
      EXPECT_LT(Dist(At(h, u, v), q), 1e-12);
    }
  AcHandle d = nullptr;
  ASSERT_EQ(ac_GetNbfTorus(h, &d), 0);
  double c[3], x[3], y[3], z[3], R, r;
  ac_GetTorusAll(d, c, x, y, z, &R, &r);
  // The scale of 3 takes major radius 4 to 12 and tube radius 1 to 3.
  EXPECT_NEAR(R, 12, 1e-12);
  EXPECT_NEAR(r, 3, 1e-12);
  EXPECT_NEAR(z[0], 1, 1e-12);  // the old z axis now runs along x
  const double affine_only[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
  // Read row by row, this matrix's bottom row is not 0 0 0 1, and the call is expected to fail.
  EXPECT_NE(nfMtxNbf(nullptr, affine_only, h), 0);
  nfFreNbf(&h);
  nfFreNbf(&ref);
}

TEST(NimbrelSurfaceOps, EndKnotRepairAndKnotStandardisation) {
  std::vector<double> pts;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 3; ++j) pts.insert(pts.end(), {1.0 * i, 1.0 * j, 0.1 * i * j * j, 1});
  // An unclamped order-3 net of five points: the usable u range runs from knot 2 to knot 5, i.e.
  // [2, 5].
  const std::vector<double> uniform = {0, 1, 2, 3, 4, 5, 6, 7};  // quadratic, 5 points
  // Two inner knots 1e-13 apart.
  const std::vector<double> fuzzy = {0, 0, 0, 0.5, 0.5 + 1e-13, 1, 1, 1};
  const std::vector<double> bezier = {0, 0, 0, 2, 2, 2};
  NbfHandle h = nullptr, fixed = nullptr;
  ASSERT_EQ(nfStNURB(3, 3, 5, 3, pts.data(), uniform.data(), bezier.data(), &h), 0);
  int changed = -1;
  ASSERT_EQ(nfMltTermKnt(h, &changed, &fixed), 0);
  EXPECT_EQ(changed, 1);
  double k0 = -1, k2 = -2;
  ac_GetNbfKnot(fixed, 0, 0, &k0);
  ac_GetNbfKnot(fixed, 0, 2, &k2);
  // After repair the first knots equal the range start, 2.
  EXPECT_EQ(k0, 2);
  EXPECT_EQ(k2, 2);
  EXPECT_LT(SurfaceGap(fixed, h, 2, 5, 0, 2), 1e-12);
  nfFreNbf(&fixed);
  nfFreNbf(&h);

  ASSERT_EQ(nfStNURB(3, 3, 5, 3, pts.data(), fuzzy.data(), bezier.data(), &h), 0);
  NbfHandle ref = nfCpyNbf(h);
  ASSERT_EQ(nfStdKnt(nullptr, 2, h), 0);
  double k3 = 0, k4 = 1;
  ac_GetNbfKnot(h, 0, 3, &k3);
  ac_GetNbfKnot(h, 0, 4, &k4);
  // Standardising merges the two near-equal knots into one double knot without changing the shape.
  EXPECT_EQ(k3, k4);
  EXPECT_LT(SurfaceGap(h, ref, 0, 1, 0, 2), 1e-9);
  ASSERT_EQ(nfMltTermKnt(h, &changed, &fixed), 0);
  EXPECT_EQ(changed, 0);
  // Clamped ends need no repair: nothing changed and no surface is returned.
  EXPECT_EQ(fixed, nullptr);
  nfFreNbf(&h);
  nfFreNbf(&ref);
}

TEST(NimbrelSurfaceOps, ClosureRationalityAndDegrees) {
  NbfHandle t = Torus();
  int uc = -1, vc = -1, ur = -1, vr = -1;
  ASSERT_EQ(gm_CheckNbfOpnCls(nullptr, 1e-6, t, &uc, &vc), 0);
  EXPECT_EQ(uc, 1);
  EXPECT_EQ(vc, 1);
  ASSERT_EQ(gm_CheckNbfRational(nullptr, t, &ur, &vr), 0);
  EXPECT_EQ(ur, 1);
  EXPECT_EQ(vr, 1);
  int up = -1, vp = -1;
  ASSERT_EQ(gm_CheckNbfPeriodic(nullptr, 1e-6, t, &up, &vp), 0);
  EXPECT_EQ(up, 1);
  EXPECT_EQ(vp, 1);
  int du = 0, dv = 0;
  ASSERT_EQ(nfGetInt(t, &du, &dv, nullptr, nullptr, nullptr, nullptr), 0);
  // The torus NURB is reported as degree 2 in both directions.
  EXPECT_EQ(du, 2);
  EXPECT_EQ(dv, 2);
  nfFreNbf(&t);

  AcHandle a = nullptr;
  // Angle 0 to 3, less than a full turn, so neither direction closes.
  ASSERT_EQ(ac_CreateCylinder(kO, kX, kY, kZ, 1, 0, 3, 0, 1, &a), 0);
  NbfHandle c = nullptr;
  ASSERT_EQ(gm_CnvCylinderToNURB(0, 1, a, &c), 0);
  nfFreGeo(&a);
  ASSERT_EQ(gm_CheckNbfFlagAll(nullptr, 1e-6, c), 0);
  // The stored flags are read after gm_CheckNbfFlagAll has set them.
  ac_GetNbfOpnCls(c, &uc, &vc);
  EXPECT_EQ(uc, 0);
  EXPECT_EQ(vc, 0);
  ASSERT_EQ(gm_CheckNbfRational(nullptr, c, &ur, &vr), 0);
  EXPECT_EQ(ur, 1);
  // Only the circular direction is rational; the straight direction along the axis is not.
  EXPECT_EQ(vr, 0);
  nfFreNbf(&c);
}

}  // namespace
