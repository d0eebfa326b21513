/*
 * Tests fkVecNrm, fkVecUnt and fkVecPtL: results, lengths and outputs per case, a length exactly
 * at the tolerance, non-finite input, very large components, calls whose output is also the input,
 * and outputs left unchanged on failure.
 */
#include "ferrik/Vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Put in outputs beforehand so failing calls can be seen to leave them as they were.
constexpr double kUntouched = -77.0;
constexpr double kHalfSqrt2 = std::numbers::sqrt2 / 2;

TEST(Vectors, UnitVectorAndLength) {
  const struct {
    double tol;
    double v[3];
    int result;
    double unit[3];  // expected on success
    double length;
  } cases[] = {
      {1e-6, {3, 4, 0}, 0, {0.6, 0.8, 0}, 5},
      {1e-6, {0, 0, -2}, 0, {0, 0, -1}, 2},
      {1e-12, {1e-7, 0, 0}, 0, {1, 0, 0}, 1e-7},        // short but above 1e-12
      {1e-6, {1e-7, 0, 0}, 2, {}, 1e-7},                // below the STEP direction tolerance
      {1e-6, {6e-7, 8e-7, 0}, 0, {0.6, 0.8, 0}, 1e-6},  // exactly the tolerance passes
      {0.0, {0, 0, 0}, 2, {}, 0},                       // zero fails whatever the tolerance
      {-1.0, {0, 0, 0}, 2, {}, 0},
      {1e-12, {1e200, 1e200, 0}, 0, {kHalfSqrt2, kHalfSqrt2, 0}, 1e200 * std::numbers::sqrt2},  // no overflow
  };
  for (const auto& c : cases) {
    double unit[3] = {kUntouched, kUntouched, kUntouched};
    double length = kUntouched;
    EXPECT_EQ(fkVecNrm(c.tol, c.v, unit, &length), c.result) << c.v[0] << " " << c.v[1] << " " << c.v[2];
    // The length is checked even for failing cases, as fkVecNrm reports it before the tolerance
    // test; the tolerance 1e-12 * length scales from 1e-7 up to 1e200.
    EXPECT_NEAR(length, c.length, 1e-12 * c.length);
    double only_unit[3] = {kUntouched, kUntouched, kUntouched};
    EXPECT_EQ(fkVecUnt(c.tol, c.v, only_unit), c.result);
    for (int k = 0; k < 3; ++k) {
      // On failure the sentinel is expected, since fkVecNrm returns before writing unit.
      const double expected = c.result == 0 ? c.unit[k] : kUntouched;
      EXPECT_NEAR(unit[k], expected, 1e-15);
      EXPECT_NEAR(only_unit[k], expected, 1e-15);
    }
  }
}

TEST(Vectors, NonFiniteVectorsFail) {
  const double bad[][3] = {{kNaN, 0, 0}, {kInf, 0, 0}, {1, -kInf, 0}};
  for (const auto& v : bad) {
    double unit[3] = {kUntouched, kUntouched, kUntouched};
    // hypot of a vector holding NaN or infinity is not finite, so LongEnough refuses it.
    EXPECT_EQ(fkVecUnt(1e-12, v, unit), 2);
    EXPECT_EQ(unit[0], kUntouched);
  }
}

TEST(Vectors, NormaliseInPlace) {
  double v[3] = {0, 5, 0};
  double length = 0;
  // v is both input and output; length 5 and unit (0,1,0) show the components were read before
  // being replaced.
  ASSERT_EQ(fkVecNrm(1e-12, v, v, &length), 0);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(v[1], 1);
  EXPECT_EQ(fkVecNrm(1e-12, v, v, nullptr), 0);
  EXPECT_EQ(fkVecUnt(1e-12, nullptr, v), 1);
}

TEST(Vectors, FootOfPointOnLine) {
  const struct {
    double point[3];
    double line_point[3];
    double direction[3];
    int result;
    double foot[3];
  } cases[] = {
      {{1, 1, 0}, {0, 0, 0}, {2, 0, 0}, 0, {1, 0, 0}},    // direction need not be unit
      {{-3, 4, 5}, {0, 0, 0}, {1, 0, 0}, 0, {-3, 0, 0}},  // behind the line point
      {{1, 2, 3}, {1, 2, 3}, {0, 1, 1}, 0, {1, 2, 3}},    // on the line
      {{0, 0, 0}, {1, 0, 0}, {-1, 1, 0}, 0, {0.5, 0.5, 0}},
      {{1, 1, 1}, {0, 0, 0}, {1e-13, 0, 0}, 2, {}},  // no direction
  };
  for (const auto& c : cases) {
    double foot[3] = {kUntouched, kUntouched, kUntouched};
    // For point (0,0,0), line point (1,0,0) and direction (-1,1,0), t = 1/2 and the foot is
    // (0.5,0.5,0).
    EXPECT_EQ(fkVecPtL(1e-12, c.point, c.line_point, c.direction, foot), c.result);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(foot[k], c.result == 0 ? c.foot[k] : kUntouched, 1e-12);
  }
  double point[3] = {1, 1, 0};
  const double origin[3] = {0, 0, 0}, x[3] = {1, 0, 0};
  // point is also the foot; (1,1,0) projects onto the x axis at (1,0,0).
  ASSERT_EQ(fkVecPtL(1e-12, point, origin, x, point), 0);
  EXPECT_EQ(point[1], 0);
}

}  // namespace
