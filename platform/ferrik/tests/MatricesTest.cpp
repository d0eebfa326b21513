/*
 * Tests fkMtxPrd, vmM44x41 and fkMtxInv on 4 x 4 transformations and other shapes: composition
 * order, mapping points, calls whose output shares storage with an input, inverses checked by
 * multiplying back to the identity, and failures that must leave the output untouched.
 */
#include "ferrik/Matrices.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

using Matrix = std::array<double, 16>;

constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Rotation by 90 degrees about z (x axis to (0,1,0)) and translation (10, 20, 30).
constexpr Matrix kPlacement = {0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};

// Absolute tolerance per element, with the index named on failure.
void ExpectNear(const double* actual, const double* expected, int count, double tolerance = 1e-12) {
  for (int i = 0; i < count; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

TEST(Matrices, ProductComposesAndMapsPoints) {
  const Matrix translate = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
  Matrix product{};
  // translate times kPlacement applies kPlacement first, so its translation (10, 20, 30) gains (1,
  // 2, 3) and the rotation is unchanged.
  ASSERT_EQ(fkMtxPrd(4, 4, 4, translate.data(), kPlacement.data(), product.data()), 0);
  // First the placement, then the translation.
  const Matrix expected = {0, -1, 0, 11, 1, 0, 0, 22, 0, 0, 1, 33, 0, 0, 0, 1};
  ExpectNear(product.data(), expected.data(), 16);

  const double point[4] = {1, 0, 0, 1};
  double mapped[4] = {};
  // (1,0,0) rotates to (0,1,0) and is then moved by (10,20,30), giving (10,21,30).
  ASSERT_EQ(fkMtxPrd(4, 4, 1, kPlacement.data(), point, mapped), 0);
  const double expected_point[4] = {10, 21, 30, 1};
  ExpectNear(mapped, expected_point, 4);
  double again[4] = {};
  ASSERT_EQ(vmM44x41(kPlacement.data(), point, again), 0);
  ExpectNear(again, expected_point, 4);
}

TEST(Matrices, ProductOfOtherShapesAndAliasing) {
  const double a[6] = {1, 2, 3, 4, 5, 6};     // 2 x 3
  const double b[6] = {7, 8, 9, 10, 11, 12};  // 3 x 2
  double c[4] = {};
  ASSERT_EQ(fkMtxPrd(2, 3, 2, a, b, c), 0);
  // Row (1,2,3) by column (7,9,11) gives 58; row (4,5,6) by column (8,10,12) gives 154.
  const double expected[4] = {58, 64, 139, 154};
  ExpectNear(c, expected, 4);

  Matrix m = kPlacement;
  ASSERT_EQ(fkMtxPrd(4, 4, 4, m.data(), m.data(), m.data()), 0);  // rotation by 180 degrees
  // The translation is R·(10,20,30) + (10,20,30) = (-20,10,30) + (10,20,30) = (-10,30,60).
  const Matrix squared = {-1, 0, 0, -10, 0, -1, 0, 30, 0, 0, 1, 60, 0, 0, 0, 1};
  ExpectNear(m.data(), squared.data(), 16);

  double point[4] = {1, 0, 0, 1};
  ASSERT_EQ(vmM44x41(kPlacement.data(), point, point), 0);
  // Writing x first in place would give y = 10 + 20 = 30, so 21 shows the product was computed
  // before the input was overwritten.
  EXPECT_EQ(point[1], 21);

  EXPECT_EQ(fkMtxPrd(0, 4, 4, a, b, c), 1);
  EXPECT_EQ(fkMtxPrd(4, 4, 4, nullptr, b, c), 1);
}

TEST(Matrices, InverseUndoesTheMatrix) {
  const Matrix cases[] = {
      kIdentity,
      kPlacement,
      {2, 0, 0, 5, 0, 0.5, 0, -5, 0, 0, 4, 1e6, 0, 0, 0, 1},  // scaled, far from the origin
      {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1},       // zero diagonal: needs row swaps
      {1, 2, 3, 4, 0, 1, 5, 6, 7, 0, 1, 8, 1, 1, 1, 1},
  };
  for (const Matrix& m : cases) {
    Matrix inverse{};
    ASSERT_EQ(fkMtxInv(4, m.data(), 1e-12, inverse.data()), 0);
    Matrix product{};
    ASSERT_EQ(fkMtxPrd(4, 4, 4, m.data(), inverse.data(), product.data()), 0);
    // 1e-9 leaves room for rounding in the case with translation 1e6 and the general matrix.
    ExpectNear(product.data(), kIdentity.data(), 16, 1e-9);
  }
  Matrix in_place = kPlacement;
  ASSERT_EQ(fkMtxInv(4, in_place.data(), 1e-12, in_place.data()), 0);
  const double point[4] = {10, 21, 30, 1};
  double back[4] = {};
  // The inverse must send (10,21,30) back to (1,0,0), the point kPlacement mapped there.
  vmM44x41(in_place.data(), point, back);
  const double original[4] = {1, 0, 0, 1};
  ExpectNear(back, original, 4);
}

TEST(Matrices, InverseOfSingularMatrixFails) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const Matrix cases[] = {
      {},                                                            // zero
      {1, 0, 0, 1, 0, 0, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1},              // y axis flattened
      {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1},              // two rows alike
      {1e-13, 0, 0, 0, 0, 1e-13, 0, 0, 0, 0, 1e-13, 0, 0, 0, 0, 1},  // below the tolerance
      {kNaN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
  };
  for (const Matrix& m : cases) {
    Matrix inverse;
    // Filled with -77 so the test can see that a failed inversion writes nothing.
    inverse.fill(-77.0);
    EXPECT_EQ(fkMtxInv(4, m.data(), 1e-12, inverse.data()), 2) << m[0] << " " << m[5];
    EXPECT_EQ(inverse[0], -77.0);
    EXPECT_EQ(inverse[15], -77.0);
  }
  Matrix inverse{};
  EXPECT_EQ(fkMtxInv(0, kIdentity.data(), 1e-12, inverse.data()), 1);
  EXPECT_EQ(fkMtxInv(4, nullptr, 1e-12, inverse.data()), 1);
}

}  // namespace
