// Random but valid shapes (unclamped, repeated and over-clamped knots, uneven
// weights) through every operation: results keep their contracts and the
// sanitizer build sees no fault.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "helpers.h"

using namespace nimbrel_test;

namespace {

// Random but valid curves and surfaces go through reversal, splitting, joining, end-knot repair,
// boxing, projection, length and knot standardisation, each result being checked against the
// original by evaluation. MakeRandom builds homogeneous control points and knot runs that may be
// unclamped, repeated or over-clamped. The surface test combines two random curves into a
// tensor-product net. Shapes the constructor refuses are skipped, but a minimum number must be
// accepted so the checks are not vacuous.
struct RandomCurve {
  int order, n;
  std::vector<double> pts, knots;
};

RandomCurve MakeRandom(std::mt19937& rng) {
  // Order 2 to 5 and up to five extra control points; weights 0.3 to 3 and knot gaps 0.1 to 1.
  std::uniform_int_distribution<int> order_d(2, 5), extra_d(0, 5), rep_d(1, 3);
  std::uniform_real_distribution<double> coord(-5, 5), weight(0.3, 3), gap(0.1, 1);
  RandomCurve c;
  c.order = order_d(rng);
  c.n = c.order + extra_d(rng);
  for (int i = 0; i < c.n; ++i) {
    const double w = weight(rng);
    // Coordinates are stored already multiplied by the weight, weight last.
    c.pts.insert(c.pts.end(), {w * coord(rng), w * coord(rng), w * coord(rng), w});
  }
  // Runs of repeated knots, sometimes clamped, sometimes not.
  double t = 0;
  while (static_cast<int>(c.knots.size()) < c.n + c.order) {
    // Half the time the first run is order or order + 1 copies, clamped or over-clamped; otherwise
    // every run has one to three copies.
    const int rep = c.knots.empty() && rng() % 2 ? c.order + static_cast<int>(rng() % 2) : rep_d(rng);
    for (int r = 0; r < rep; ++r) c.knots.push_back(t);
    t += gap(rng);
  }
  // Trims the last run so there are exactly n + order knots, e.g. order 3 with n = 4 keeps seven.
  c.knots.resize(c.n + c.order);
  return c;
}

TEST(NimbrelRobustness, RandomCurvesKeepTheirContracts) {
  std::mt19937 rng(7);
  int made = 0;
  for (int iter = 0; iter < 300; ++iter) {
    const RandomCurve rc = MakeRandom(rng);
    NbcHandle h = nullptr;
    // Shapes the constructor refuses are skipped and not counted.
    if (nwStNURB(rc.order, rc.n, std::span<const double>(rc.pts), std::span<const double>(rc.knots), &h) != 0) continue;
    ++made;
    const double a = Start(h), b = End(h);
    std::uniform_real_distribution<double> inside(a, b);

    NbcHandle rev = nwRevNbs(h);
    const double t = inside(rng);
    // Reversal maps parameter t to a + b − t.
    EXPECT_LT(Dist(At(rev, a + b - t), At(h, t)), 1e-9);
    nwFreNbs(&rev);

    NbcHandle lo = nullptr, hi = nullptr, joined = nullptr;
    if (nwBrkNb3(nullptr, h, t, &lo, &hi) == 0) {
      // Each piece must match the curve over its half of the range, sampled at 20 steps.
      EXPECT_LT(CurveGap(lo, h, a, t, 20), 1e-9);
      EXPECT_LT(CurveGap(hi, h, t, b, 20), 1e-9);
      const double tol[3] = {1e-9, 1e-12, 1e-9};
      // A curve with a break at t may not meet itself; where it does, the
      // join reproduces it.
      if (nwConNbs(tol, lo, hi, &joined) == 0) {
        EXPECT_LT(CurveGap(joined, h, a, b, 40), 1e-8);
      }
      nwFreNbs(&lo);
      nwFreNbs(&hi);
      nwFreNbs(&joined);
    }

    int changed = 0;
    NbcHandle fixed = nullptr;
    // Repair must always succeed; a curve only comes back when something changed.
    ASSERT_EQ(nwMltTermKnt(h, &changed, &fixed), 0);
    if (changed) {
      EXPECT_LT(CurveGap(fixed, h, a, b, 40), 1e-9);
      nwFreNbs(&fixed);
    }

    double box[6];
    ASSERT_EQ(nwBoxNbs(nullptr, h, box), 0);
    for (int i = 0; i <= 50; ++i) {
      const P3 p = At(h, a + (b - a) * i / 50);
      for (int m = 0; m < 3; ++m) {
        // The box gets 1e-9 of slack on each side.
        EXPECT_GE(p[m], box[m] - 1e-9);
        EXPECT_LE(p[m], box[m + 3] + 1e-9);
      }
    }

    const P3 q = {3, -1, 2};
    double pt, foot[3], d;
    ASSERT_EQ(nwPrjPnt(nullptr, 1e-3, h, q.data(), &pt, foot, &d), 0);
    double coarse = 1e300;
    for (int i = 0; i <= 400; ++i) coarse = std::fmin(coarse, Dist(At(h, a + (b - a) * i / 400), q));
    // The projection must be no further than the best of 401 samples.
    EXPECT_LE(d, coarse + 1e-9);

    // Arc length can never be shorter than the chord.
    EXPECT_GE(nwLenNbs(nullptr, h, a, b), Dist(At(h, a), At(h, b)) - 1e-9);
    EXPECT_EQ(nwStdKnt(nullptr, h), 0);
    nwFreNbs(&h);
  }
  // At least 100 of the 300 random curves must have been accepted.
  EXPECT_GT(made, 100);
}

TEST(NimbrelRobustness, RandomSurfacesKeepTheirContracts) {
  std::mt19937 rng(11);
  int made = 0;
  for (int iter = 0; iter < 80; ++iter) {
    const RandomCurve u = MakeRandom(rng), v = MakeRandom(rng);
    std::vector<double> pts;
    for (int i = 0; i < u.n; ++i)
      for (int j = 0; j < v.n; ++j) {
        const double* pu = &u.pts[4 * i];
        const double* pv = &v.pts[4 * j];
        const double w = pu[3] * pv[3];
        // Weight is the product of the two weights; dividing by pu[3] and pv[3] recovers Cartesian
        // coordinates, which are multiplied by the new weight again.
        pts.insert(pts.end(), {w * (pu[0] / pu[3]), w * (pv[1] / pv[3]), w * (pu[2] / pu[3] + pv[2] / pv[3]), w});
      }
    NbfHandle h = nullptr;
    if (nfStNURB(u.order, v.order, u.n, v.n, pts.data(), u.knots.data(), v.knots.data(), &h) != 0) continue;
    ++made;
    const double u0 = Start(h, 0), u1 = End(h, 0), v0 = Start(h, 1), v1 = End(h, 1);
    NbfHandle t = nfTrpNbf(h);
    // Transposing must give t(v, u) = h(u, v) at an inner point.
    EXPECT_LT(
        Dist(At(t, v0 + 0.3 * (v1 - v0), u0 + 0.6 * (u1 - u0)), At(h, u0 + 0.6 * (u1 - u0), v0 + 0.3 * (v1 - v0))),
        1e-9);
    nfFreNbf(&t);
    for (int dir : {0, 1}) {
      NbfHandle lo = nullptr, hi = nullptr;
      const double mid = 0.5 * (Start(h, dir) + End(h, dir));
      if (nfBrkNb2(nullptr, dir, mid, h, &lo, &hi) == 0) {
        // A sample in the middle of the lower piece in the split direction and mid-range in the
        // other.
        const double uu = dir == 0 ? 0.5 * (u0 + mid) : 0.5 * (u0 + u1);
        const double vv = dir == 1 ? 0.5 * (v0 + mid) : 0.5 * (v0 + v1);
        EXPECT_LT(Dist(At(lo, uu, vv), At(h, uu, vv)), 1e-9);
        nfFreNbf(&lo);
        nfFreNbf(&hi);
      }
    }
    int changed = 0;
    NbfHandle fixed = nullptr;
    ASSERT_EQ(nfMltTermKnt(h, &changed, &fixed), 0);
    if (changed) {
      EXPECT_LT(Dist(At(fixed, 0.5 * (u0 + u1), 0.5 * (v0 + v1)), At(h, 0.5 * (u0 + u1), 0.5 * (v0 + v1))), 1e-9);
      nfFreNbf(&fixed);
    }
    const P3 q = {1, 2, 3};
    double pu, pv, foot[3], d;
    ASSERT_EQ(nfPrjPnt(nullptr, h, q.data(), &pu, &pv, foot, &d), 0);
    EXPECT_GE(pu, u0);
    EXPECT_LE(pu, u1);
    // The foot must be no further than the corner (u0, v0).
    EXPECT_LE(d, Dist(At(h, u0, v0), q) + 1e-9);
    nfFreNbf(&h);
  }
  EXPECT_GT(made, 30);
}

}  // namespace
