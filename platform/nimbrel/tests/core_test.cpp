// Creation, refusal of malformed input, read-back and evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "nimbrel/nimbrel.h"
#include "../src/shapes.h"

namespace {

// Exercises the curve and surface constructors end to end. Each test builds a shape from a flat
// array of homogeneous control points (four doubles per point, coordinates already multiplied by
// the weight) and knot vectors, checks the status code, reads values back through the accessors,
// evaluates, and frees every handle it received. Creation returns zero on success and leaves the
// out handle null on refusal, which the refusal tables rely on. The tolerance test saves the
// global tolerances first and restores them last, so later tests start from the same values.
const double kNan = std::numeric_limits<double>::quiet_NaN();

// Quarter of the unit circle as one rational quadratic segment.
std::vector<double> QuarterCircle() {
  // A weight of sqrt(0.5), the cosine of half the 90 degree sweep, makes a quadratic arc exact;
  // the corner control point (1, 1) is therefore stored premultiplied as (w, w, 0, w).
  const double w = std::sqrt(0.5);
  return {1, 0, 0, 1, w, w, 0, w, 0, 1, 0, 1};
}

// One row of the refusal table: pts holds four doubles per point, and a well-formed curve needs n
// + order knots.
struct CurveCase {
  const char* name;
  int order;
  int n;
  std::vector<double> pts;
  std::vector<double> knots;
};

TEST(NimbrelCurveCreate, RefusesMalformedInput) {
  const std::vector<double> line = {0, 0, 0, 1, 1, 0, 0, 1};
  // Each row breaks one rule. For example, order 2 with 2 points needs 4 knots, so {0, 0, 1} is
  // short. The inner knot 0.5 repeated three times exceeds order 2. A count of 1 << 30 cannot
  // match two stored points.
  const CurveCase cases[] = {
      {"order 1", 1, 2, line, {0, 0, 1}},
      {"order too large", 40, 2, line, {0, 0, 1, 1}},
      {"count below order", 3, 2, line, {0, 0, 0, 1, 1}},
      {"absurd count", 2, 1 << 30, line, {0, 0, 1, 1}},
      {"decreasing knots", 2, 2, line, {0, 1, 0.5, 1}},
      {"empty range", 2, 2, line, {1, 1, 1, 1}},
      {"NaN knot", 2, 2, line, {0, 0, kNan, 1}},
      {"zero weight", 2, 2, {0, 0, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 1}},
      {"negative weight", 2, 2, {0, 0, 0, -1, 1, 0, 0, 1}, {0, 0, 1, 1}},
      {"NaN coordinate", 2, 2, {kNan, 0, 0, 1, 1, 0, 0, 1}, {0, 0, 1, 1}},
      {"short knot vector", 2, 2, line, {0, 0, 1}},
      {"short point array", 2, 2, {0, 0, 0, 1}, {0, 0, 1, 1}},
      {"inner knot beyond order", 2, 4, {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1}, {0, 0, 0.5, 0.5, 0.5, 1}},
  };
  for (const CurveCase& c : cases) {
    NbcHandle h = nullptr;
    // The span overload carries the array lengths, so the short-array rows can be told apart from
    // well-formed ones.
    EXPECT_NE(nwStNURB(c.order, c.n, std::span<const double>(c.pts), std::span<const double>(c.knots), &h), 0)
        << c.name;
    // A refusal must leave the out handle null, not half-built.
    EXPECT_EQ(h, nullptr) << c.name;
  }
}

TEST(NimbrelCurveCreate, ReadsBackWhatWasGiven) {
  const std::vector<double> pts = QuarterCircle();
  const std::vector<double> knots = {0, 0, 0, 1, 1, 1};
  NbcHandle h = nullptr;
  // Order 3 with 3 points takes 6 knots; three equal knots at each end clamp the curve to its end
  // control points.
  ASSERT_EQ(nwStNURB(3, 3, pts.data(), knots.data(), &h), 0);
  // Sentinels differ from the expected values, so an accessor that returns zero without writing
  // still fails the checks.
  int order = 0, n = 0, rational = -1, tag = 99, closed = -1;
  EXPECT_EQ(ac_GetNbcOrder(h, &order), 0);
  EXPECT_EQ(ac_GetNbcNumCpt(h, &n), 0);
  EXPECT_EQ(ac_GetNbcRational(h, &rational), 0);
  EXPECT_EQ(ac_GetNbcType(h, &tag), 0);
  EXPECT_EQ(ac_GetNbcOpnCls(h, &closed), 0);
  EXPECT_EQ(order, 3);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(rational, 1);
  EXPECT_EQ(tag, 0);
  EXPECT_EQ(closed, 0);
  // Valid knot indices run from 0 to n + order - 1, here 0 to 5, so 6 and -1 are just outside.
  for (int i = 0; i < 6; ++i) {
    double k = -1;
    EXPECT_EQ(ac_GetNbcKnot(h, i, &k), 0);
    EXPECT_EQ(k, knots[i]);
  }
  double k = 0;
  EXPECT_NE(ac_GetNbcKnot(h, 6, &k), 0);
  EXPECT_NE(ac_GetNbcKnot(h, -1, &k), 0);
  for (int i = 0; i < 3; ++i) {
    double xyz[3], w;
    // The homogeneous getter returns the weighted coordinates as stored, so they compare exactly
    // with the input array.
    ASSERT_EQ(ac_GetNbcCptHom(h, i, xyz, &w), 0);
    EXPECT_EQ(xyz[0], pts[4 * i]);
    EXPECT_EQ(xyz[1], pts[4 * i + 1]);
    EXPECT_EQ(w, pts[4 * i + 3]);
  }
  double xyz[3], w;
  // Index 3 equals the point count, one past the last point.
  EXPECT_NE(ac_GetNbcCptHom(h, 3, xyz, &w), 0);

  // The copy is taken before the original is freed; nwFreNbs also nulls the caller's handle.
  NbcHandle copy = nwCpyNbs(h);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(nwFreNbs(&h), 0);
  EXPECT_EQ(h, nullptr);
  // The copy stands alone once the original is gone.
  double s = -1, e = -1;
  EXPECT_EQ(ac_GetNbcStartParam(copy, &s), 0);
  EXPECT_EQ(ac_GetNbcEndParam(copy, &e), 0);
  // Clamped knots {0, 0, 0, 1, 1, 1} give the range [0, 1].
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 1);
  ASSERT_EQ(ac_GetNbcCptHom(copy, 2, xyz, &w), 0);
  EXPECT_EQ(xyz[0], pts[8]);
  EXPECT_EQ(w, pts[11]);
  nwFreNbs(&copy);
}

// A curve made or copied holds its block in its own allocation; each way the
// shape can change hands leaves every curve with its own values, freed once.
TEST(NimbrelCurveCreate, CurvesWithTheirBlockBesideThemChangeHands) {
  // A straight line from (0, 0, 0) to (1, 2, 3) with both weights 1.
  const std::vector<double> line = {0, 0, 0, 1, 1, 2, 3, 1};
  const std::vector<double> line_knots = {0, 0, 1, 1};
  const std::vector<double> arc = QuarterCircle();
  const std::vector<double> arc_knots = {0, 0, 0, 1, 1, 1};
  // Each case gets a fresh curve, so no case sees the effects of another.
  auto made = [&] {
    NbcHandle h = nullptr;
    EXPECT_EQ(nwStNURB(2, 2, line.data(), line_knots.data(), &h), 0);
    return h;
  };
  // Compares the raw homogeneous values and knots through the curve's spans, not through
  // evaluation, so any stray value fails.
  auto holds = [](const NbcCurve& c, const std::vector<double>& hom, const std::vector<double>& knots) {
    return std::vector<double>(c.hom().begin(), c.hom().end()) == hom &&
           std::vector<double>(c.knots().begin(), c.knots().end()) == knots;
  };
  enum After { kArc, kLine, kNothing };  // what the made curve holds afterwards
  struct Case {
    const char* name;
    void (*change)(NbcCurve& made, const std::vector<double>& hom, const std::vector<double>& knots);
    After after;
  };
  // The moved-from case leaves nothing to read, so only the copy is checked and the emptied curve
  // is still freed. The copied case changes nothing, which checks that a copy and its source stay
  // separate.
  const Case cases[] = {
      {"new shape", [](NbcCurve& c, auto& h, auto& k) { c.set_shape(3, 3, h.data(), k.data()); }, kArc},
      {"moved from",
       [](NbcCurve& c, auto&, auto&) {
         NbcCurve taken(std::move(c));
         EXPECT_EQ(taken.count, 2);
         EXPECT_EQ(taken.knots()[3], 1.0);
       },
       kNothing},
      {"moved to",
       [](NbcCurve& c, auto& h, auto& k) {
         NbcCurve other;
         other.set_shape(3, 3, h.data(), k.data());
         c = std::move(other);
       },
       kArc},
      {"assigned a copy",
       [](NbcCurve& c, auto& h, auto& k) {
         // make_block sizes the curve for 3 points of order 3, that is 12 homogeneous values and 6
         // knots, which matches the arc arrays copied in.
         std::unique_ptr<NbcCurve> other(NbcCurve::make_block(3, 3));
         std::copy(h.begin(), h.end(), other->hom().begin());
         std::copy(k.begin(), k.end(), other->knots().begin());
         c = *other;
       },
       kArc},
      {"copied", [](NbcCurve&, auto&, auto&) {}, kLine},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    NbcHandle h = made();
    // The copy is taken before the change, so every case also checks that changing the original
    // leaves the copy alone.
    NbcHandle copy = nwCpyNbs(h);
    test.change(*h, arc, arc_knots);
    EXPECT_TRUE(holds(*copy, line, line_knots));
    if (test.after != kNothing) {
      EXPECT_TRUE(test.after == kArc ? holds(*h, arc, arc_knots) : holds(*h, line, line_knots));
      // A second copy taken after the change must carry the new shape, so copying reads the
      // current block, not the one made first.
      NbcHandle again = nwCpyNbs(h);
      EXPECT_TRUE(test.after == kArc ? holds(*again, arc, arc_knots) : holds(*again, line, line_knots));
      nwFreNbs(&again);
    }
    nwFreNbs(&h);
    nwFreNbs(&copy);
  }
}

// On the unit circle every point has radius 1, and the first derivative is perpendicular to the
// radius, so the dot product vanishes.
TEST(NimbrelCurveEval, RationalArcLiesOnCircleWithTangentDerivative) {
  const std::vector<double> pts = QuarterCircle();
  const std::vector<double> knots = {0, 0, 0, 1, 1, 1};
  NbcHandle h = nullptr;
  ASSERT_EQ(nwStNURB(3, 3, pts.data(), knots.data(), &h), 0);
  for (double t : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0}) {
    double p[3], d1[3], d2[3];
    ASSERT_EQ(nwGtPtVc(nullptr, 0, t, h, p, d1, d2), 0);
    EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, 1e-14) << t;
    EXPECT_NEAR(p[0] * d1[0] + p[1] * d1[1], 0.0, 1e-12) << t;
    // Second derivative checked against a central difference of the first.
    const double hstep = 1e-5;
    double a[3], b[3], da[3], db[3];
    // Clamping to [0, 1] keeps the two evaluations inside the range. At t = 0 this gives a forward
    // difference over 1e-5, which the loose 1e-4 tolerance allows for.
    const double t0 = std::fmax(0.0, t - hstep), t1 = std::fmin(1.0, t + hstep);
    nwGtPtVc(nullptr, 0, t0, h, a, da, nullptr);
    nwGtPtVc(nullptr, 0, t1, h, b, db, nullptr);
    for (int m = 0; m < 3; ++m) EXPECT_NEAR(d2[m], (db[m] - da[m]) / (t1 - t0), 1e-4) << t;
  }
  nwFreNbs(&h);
}

TEST(NimbrelCurveEval, UnclampedKnotsEvaluateInsideTheirRange) {
  // Uniform quadratic: the range is [knot 2, knot 4] = [2, 4].
  const std::vector<double> pts = {0, 0, 0, 1, 1, 2, 0, 1, 2, 0, 0, 1, 3, 2, 0, 1};
  const std::vector<double> knots = {0, 1, 2, 3, 4, 5, 6};
  NbcHandle h = nullptr;
  // Four points of order 3 take 7 knots; without repeated end knots the range is [knot 2, knot 4].
  ASSERT_EQ(nwStNURB(3, 4, pts.data(), knots.data(), &h), 0);
  double s, e, p[3];
  ac_GetNbcStartParam(h, &s);
  ac_GetNbcEndParam(h, &e);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(e, 4);
  ASSERT_EQ(nwGtPtVc(nullptr, 0, 2.0, h, p, nullptr, nullptr), 0);
  EXPECT_NEAR(p[0], 0.5, 1e-14);  // midpoint of the first two control points
  EXPECT_NEAR(p[1], 1.0, 1e-14);
  nwFreNbs(&h);
}

TEST(NimbrelSurface, CreatesReadsBackAndEvaluates) {
  // Bilinear patch z = u * v over [0,1]^2, rows along u.
  const std::vector<double> pts = {0, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1};
  const std::vector<double> knots = {0, 0, 1, 1};
  NbfHandle h = nullptr;
  // Both directions have order 2 and 2 points, so one clamped knot vector serves u and v.
  ASSERT_EQ(nfStNURB(2, 2, 2, 2, pts.data(), knots.data(), knots.data(), &h), 0);
  int ku, kv, nu, nv, ru = -1, rv = -1;
  ac_GetNbfOrder(h, &ku, &kv);
  ac_GetNbfNumCpt(h, &nu, &nv);
  ac_GetNbfRational(h, 0, &ru);
  ac_GetNbfRational(h, 1, &rv);
  // All four values are expected to be 2, and their product is checked against 2*2*2*2 in a single
  // assertion.
  EXPECT_EQ(ku * kv * nu * nv, 16);
  // Every weight is 1, so neither direction is expected to report rational; the sum checks both
  // reads at once.
  EXPECT_EQ(ru + rv, 0);
  double cp[4];
  // Index (1, 0) is the third point in the array, (1, 0, 0), which shows that the first index runs
  // along u.
  ASSERT_EQ(ac_GetNbfCntrolPoint(h, 1, 0, cp), 0);
  EXPECT_EQ(cp[0], 1);
  EXPECT_EQ(cp[1], 0);
  // A u index of 2 equals the point count in u, so it is out of range.
  EXPECT_NE(ac_GetNbfCntrolPoint(h, 2, 0, cp), 0);
  for (double u : {0.0, 0.3, 1.0})
    for (double v : {0.0, 0.6, 1.0}) {
      double p[3], du[3], dv[3];
      ASSERT_EQ(nfGtPtVc(nullptr, 0, u, v, h, p, du, dv), 0);
      // For z = u * v the point is (u, v, uv); the u derivative is (1, 0, v) and the v derivative
      // is (0, 1, u).
      EXPECT_NEAR(p[0], u, 1e-15);
      EXPECT_NEAR(p[1], v, 1e-15);
      EXPECT_NEAR(p[2], u * v, 1e-15);
      EXPECT_NEAR(du[2], v, 1e-14);
      EXPECT_NEAR(dv[2], u, 1e-14);
    }
  NbfHandle copy = nfCpyNbf(h);
  nfFreNbf(&h);
  EXPECT_EQ(h, nullptr);
  double p[3];
  EXPECT_EQ(nfGtPtVc(nullptr, 0, 1, 1, copy, p, nullptr, nullptr), 0);
  nfFreNbf(&copy);
}

TEST(NimbrelSurface, RefusesMalformedNets) {
  // Four points at (1, 1, 1) with weight 1; each call below breaks one rule while the others hold.
  const std::vector<double> pts(16, 1.0);
  const std::vector<double> good = {0, 0, 1, 1};
  const std::vector<double> shortk = {0, 0, 1};
  NbfHandle h = nullptr;
  // The u knot vector has 3 entries where order 2 with 2 points needs 4.
  EXPECT_NE(nfStNURB(2, 2, 2, 2, std::span<const double>(pts), std::span<const double>(shortk),
                     std::span<const double>(good), &h),
            0);
  // Twelve doubles describe only three of the four points.
  EXPECT_NE(nfStNURB(2, 2, 2, 2, std::span<const double>(pts).first(12), std::span<const double>(good),
                     std::span<const double>(good), &h),
            0);
  // 65536 by 65536 points is 2^32, which does not fit an int; the arrays are far smaller in any
  // case.
  EXPECT_NE(nfStNURB(2, 2, 1 << 16, 1 << 16, pts.data(), good.data(), good.data(), &h), 0);
  // Order 3 in v needs at least 3 points, and only 2 are given.
  EXPECT_NE(nfStNURB(2, 3, 2, 2, pts.data(), good.data(), good.data(), &h), 0);
  std::vector<double> zero_w = pts;
  // Index 7 is the weight of the second point, 4 * 1 + 3.
  zero_w[7] = 0;
  EXPECT_NE(nfStNURB(2, 2, 2, 2, zero_w.data(), good.data(), good.data(), &h), 0);
  EXPECT_EQ(h, nullptr);
}

TEST(NimbrelTolerance, SetIsReadBackAndBadValuesAreRefused) {
  double saved[3], saved_value;
  ASSERT_EQ(nfGetTol(saved, &saved_value), 0);
  // rec[2] is also passed as the separate value, so both the record and the value can be checked
  // on read-back.
  const double rec[3] = {0.01, 1e-12, 0.005};
  EXPECT_EQ(nfSetTol(rec, rec[2]), 0);
  double got[3], value;
  nfGetTol(got, &value);
  EXPECT_EQ(got[0], 0.01);
  EXPECT_EQ(value, 0.005);
  const double bad[3] = {kNan, 1e-12, 0.1};
  // A NaN in the record is refused.
  EXPECT_NE(nfSetTol(bad, 0.1), 0);
  // Restores the values saved above, so later tests run under the original tolerances.
  EXPECT_EQ(nfSetTol(saved, saved_value), 0);
}

}  // namespace
