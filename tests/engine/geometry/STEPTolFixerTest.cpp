/*
 * Tests that STEPTolFixer, while it lives, sets the kernel and NURBS tolerances to those from
 * FileUnits, and that its destructor puts back what it found. This holds when its scope ends
 * normally, when an exception leaves it, and when fixers are nested. The fixture first sets model
 * tolerances unlike any file default, so each restore can be seen, and TearDown reinstates the
 * original state.
 */
#include "geometry/STEPTolFixer.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "core/STEPUtilUnits.h"
#include "dravon/dravon.h"
#include "nimbrel/tolerance.h"

namespace {

// Snapshot of the three kernel tolerances and the NURBS tolerances; the defaulted == compares
// every field.
struct Tolerances {
  std::array<double, 3> kernel{};
  std::array<double, 3> nurbs{};
  double nurbs_value = 0.0;
  bool operator==(const Tolerances&) const = default;
};

Tolerances Now() {
  Tolerances t;
  for (int i = 0; i < 3; ++i) dv_GetTolByIndex(i, &t.kernel[i]);
  nfGetTol(t.nurbs.data(), &t.nurbs_value);
  return t;
}

// Tolerances of some earlier model, different from every file default.
class ModelTolerances : public ::testing::Test {
 protected:
  // saved_ is what TearDown restores; before_ is the model state every fixer must hand back.
  void SetUp() override {
    saved_ = Now();
    const double model[3] = {0.02, 1e-10, 0.004};
    for (int i = 0; i < 3; ++i) dv_SetModelTolerance(dv_GetModel(), i, model[i]);
    nfSetTol(model, 0.003);
    before_ = Now();
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) dv_SetModelTolerance(dv_GetModel(), i, saved_.kernel[i]);
    nfSetTol(saved_.nurbs.data(), saved_.nurbs_value);
  }
  Tolerances saved_, before_;
};

TEST_F(ModelTolerances, OverridesWithTheFileTolerancesAndRestores) {
  FileUnits units;
  {
    STEPTolFixer fixer(units);
    const Tolerances inside = Now();
    EXPECT_EQ(inside.kernel, (std::array<double, 3>{0.001, 1e-12, 0.0005}));
    EXPECT_EQ(inside.nurbs, inside.kernel);
    EXPECT_EQ(inside.nurbs_value, 0.0005);
  }
  EXPECT_EQ(Now(), before_);
}

TEST_F(ModelTolerances, RestoresWhenAnExceptionLeaves) {
  FileUnits units;
  // These values show up at kernel indices 0 and 2, while index 1 stays at 1e-12.
  units.UnitPointTolerance = 0.0254;
  units.UnitApproximateTolerance = 0.01;
  try {
    STEPTolFixer fixer(units);
    EXPECT_EQ(Now().kernel, (std::array<double, 3>{0.0254, 1e-12, 0.01}));
    throw std::runtime_error("conversion failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(Now(), before_);
}

TEST_F(ModelTolerances, NestedOverridesRestoreTheOuterOne) {
  FileUnits units;
  STEPTolFixer* outer = new STEPTolFixer(units);
  const Tolerances in_outer = Now();
  {
    STEPTolFixer inner(units);
    // The inner fixer applies the same file values, so nothing changes while it lives.
    EXPECT_EQ(Now(), in_outer);
  }
  // The inner destructor restores what it found, which is the outer fixer's values, not before_.
  EXPECT_EQ(Now(), in_outer);
  delete outer;  // the deleting destructor restores as well
  EXPECT_EQ(Now(), before_);
}

}  // namespace
