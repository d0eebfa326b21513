/*
 * Checks fkBoxPnt and fkBoxAdd against tables of inputs and expected boxes, including the empty
 * box, NaN coordinates and null arguments.
 */
#include "ferrik/Boxes.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <limits>

namespace {

using Box = std::array<double, 6>;
constexpr Box kEmpty = {DBL_MAX, DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX};

TEST(Boxes, BoxOfPoints) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::vector<double> points;
    Box expected;
  } cases[] = {
      {{}, kEmpty},
      {{1, 2, 3}, {1, 2, 3, 1, 2, 3}},
      {{1, 2, 3, -1, 5, 0}, {-1, 2, 0, 1, 5, 3}},
      {{0, 0, 0, kNaN, 7, kNaN}, {0, 0, 0, 0, 7, 0}},
  };
  for (const auto& c : cases) {
    Box box;
    // Filled with 123 so any entry the call failed to write shows up as a mismatch.
    box.fill(123.0);
    ASSERT_EQ(fkBoxPnt(static_cast<int>(c.points.size() / 3), c.points.data(), box.data()), 0);
    EXPECT_EQ(box, c.expected);
  }
  Box box{};
  EXPECT_EQ(fkBoxPnt(-1, nullptr, box.data()), 1);
  EXPECT_EQ(fkBoxPnt(1, nullptr, box.data()), 1);
  // With zero points a null pointer is accepted and the box becomes the empty box.
  EXPECT_EQ(fkBoxPnt(0, nullptr, box.data()), 0);
  EXPECT_EQ(box, kEmpty);
}

TEST(Boxes, UnionOfBoxes) {
  const Box unit = {0, 0, 0, 1, 1, 1};
  const struct {
    Box box;
    Box other;
    Box expected;
  } cases[] = {
      {kEmpty, kEmpty, kEmpty},
      {kEmpty, unit, unit},
      {unit, kEmpty, unit},
      {unit, {-1, 0.5, 0.5, 0.5, 0.5, 3}, {-1, 0, 0, 1, 1, 3}},
      {unit, {0.2, 0.2, 0.2, 0.8, 0.8, 0.8}, unit},
  };
  for (const auto& c : cases) {
    Box box = c.box;
    // Adding the empty box either way leaves the other side, and a box already inside unit adds
    // nothing.
    ASSERT_EQ(fkBoxAdd(c.other.data(), box.data()), 0);
    EXPECT_EQ(box, c.expected);
  }
  Box box = unit;
  EXPECT_EQ(fkBoxAdd(nullptr, box.data()), 1);
}

}  // namespace
