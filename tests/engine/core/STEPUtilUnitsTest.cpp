/*
 * Checks how STEPUtil turns STEP units into scale factors and kind codes. The expected factors are
 * relative to the millimetre, the gram and the radian, and the kind codes in the tables are 0 for
 * length, 1 for plane angle, 2 for mass and -1 otherwise. Units come from data sections read
 * through StepSnippet, or from corpus files under the shared data folder. A conversion-based
 * unit's factor is its measure's value times its SI unit's factor, and a degree given close to
 * pi/180 is snapped to it exactly.
 */
#include "SharedDir.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "StepSnippet.h"
#include "core/STEPUtilUnits.h"

namespace {

// pi/180, the radians in one degree.
constexpr double kDegree = 0.017453292519943295;

// #1-#5, #18 and #25 are SI units; #8, #11, #13, #15 and #17 are conversion-based units on
// measures of differing subtype; #20, #26 and #27 are contexts with unit lists; #23 is kilogram
// per cubic millimetre and #24 per cubic millimetre alone.
const char* const kUnits =
    "#1=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n"
    "#2=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));\n"
    "#3=(NAMED_UNIT(*)SI_UNIT($,.STERADIAN.)SOLID_ANGLE_UNIT());\n"
    "#4=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));\n"
    "#5=(MASS_UNIT()NAMED_UNIT(*)SI_UNIT(.KILO.,.GRAM.));\n"
    "#6=DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.);\n"
    "#7=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#1);\n"
    "#8=(CONVERSION_BASED_UNIT('INCH',#7)LENGTH_UNIT()NAMED_UNIT(#6));\n"
    "#9=PLANE_ANGLE_MEASURE_WITH_UNIT(PLANE_ANGLE_MEASURE(0.0174533),#2);\n"
    "#10=DIMENSIONAL_EXPONENTS(0.,0.,0.,0.,0.,0.,0.);\n"
    "#11=(CONVERSION_BASED_UNIT('DEGREE',#9)NAMED_UNIT(#10)PLANE_ANGLE_UNIT());\n"
    "#12=PLANE_ANGLE_MEASURE_WITH_UNIT(PLANE_ANGLE_MEASURE(0.0175),#2);\n"
    "#13=(CONVERSION_BASED_UNIT('ROUGH DEGREE',#12)NAMED_UNIT(#10)PLANE_ANGLE_UNIT());\n"
    "#14=MEASURE_WITH_UNIT(POSITIVE_LENGTH_MEASURE(25.4),#1);\n"
    "#15=(CONVERSION_BASED_UNIT('INCH',#14)LENGTH_UNIT()NAMED_UNIT(#6));\n"
    "#16=MEASURE_WITH_UNIT(RATIO_MEASURE(25.4),#1);\n"
    "#17=(CONVERSION_BASED_UNIT('ODD',#16)LENGTH_UNIT()NAMED_UNIT(#6));\n"
    "#18=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MICRO.,.METRE.));\n"
    "#19=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(0.01),#8,'distance_accuracy_value','');\n"
    "#20=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#19))"
    "GLOBAL_UNIT_ASSIGNED_CONTEXT((#8,#11,#3))REPRESENTATION_CONTEXT('',''));\n"
    "#21=DERIVED_UNIT_ELEMENT(#5,1.);\n"
    "#22=DERIVED_UNIT_ELEMENT(#1,-3.);\n"
    "#23=DERIVED_UNIT((#21,#22));\n"
    "#24=DERIVED_UNIT((#22));\n"
    "#25=(NAMED_UNIT(*)SI_UNIT(.KILO.,.SECOND.)TIME_UNIT());\n"
    "#26=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT(())REPRESENTATION_CONTEXT('',''));\n"
    "#27=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#4,#2,#1))REPRESENTATION_CONTEXT('',''));\n";

// Wraps an entity as the unit select that GetNamedUnitFactor and GetDerivedUnitFactor take.
stp_unit UnitOf(RoseObject* object) { return stp_unit(RoseValue::ref(object)); }

TEST(STEPUtilUnits, FactorsAndKindsOfUnits) {
  StepSnippet step(kUnits);
  // Worked numbers: the metre is 1000 millimetres, the micrometre 1e-3; the inch is 25.4 times the
  // 1 of #1; the degree is 0.0174533 times the radian's 1, near enough to pi/180 to snap, while
  // 0.0175 is not.
  const struct {
    std::uint32_t id;
    double factor;
    int kind;
  } cases[] = {
      {1, 1.0, 0},       // millimetre
      {4, 1000.0, 0},    // metre
      {18, 1e-3, 0},     // micrometre
      {5, 1000.0, 2},    // kilogram in grams
      {2, 1.0, 1},       // radian
      {3, 1.0, -1},      // steradian
      {25, 1.0, -1},     // kilosecond: a prefix does not make an unknown unit count
      {8, 25.4, 0},      // inch
      {15, 25.4, 0},     // inch stated as a positive length
      {17, 1.0, 0},      // a ratio is not a length: the bare SI factor
      {11, kDegree, 1},  // degree given with six digits snaps to pi/180
      {13, 0.0175, 1},   // too far from a degree to snap
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("#" + std::to_string(c.id));
    int kind = -1;
    EXPECT_DOUBLE_EQ(STEPUtil::GetUnitFactor(step[c.id], &kind), c.factor);
    EXPECT_EQ(kind, c.kind);
    // 7 is no kind code, so each expected kind proves the call wrote it.
    kind = 7;
    EXPECT_DOUBLE_EQ(STEPUtil::GetNamedUnitFactor(UnitOf(step[c.id]), &kind), c.factor);
    EXPECT_EQ(kind, c.kind);
  }
  // Exact comparison: the snapped degree is pi/180 to the last bit, and a null kind pointer is
  // accepted.
  EXPECT_EQ(STEPUtil::GetUnitFactor(step[11], nullptr) == kDegree, true);

  int kind = 5;
  // A null SI unit gives factor 1 and leaves kind unwritten.
  EXPECT_EQ(STEPUtil::GetSiUnitFactor(nullptr, &kind), 1.0);
  EXPECT_EQ(kind, 5);
  EXPECT_EQ(STEPUtil::GetSiUnitFactor(step.Get<stp_si_unit>(1), nullptr), 1.0);
  // Dimensional exponents are no unit, so the factor is 1.
  EXPECT_EQ(STEPUtil::GetUnitFactor(step[6], &kind), 1.0);  // not a unit
  // A derived unit through the named-unit path gives factor 1 and kind -1.
  EXPECT_EQ(STEPUtil::GetNamedUnitFactor(UnitOf(step[23]), &kind), 1.0);
  EXPECT_EQ(kind, -1);
}

TEST(STEPUtilUnits, ContextAndDerivedUnits) {
  StepSnippet step(kUnits);
  // Returns the unit list of the unit-assigned context with the given id.
  const auto units = [&](std::uint32_t id) { return step.Get<stp_global_unit_assigned_context>(id)->units(); };
  double length = 0.0, angle = 0.0;
  // #20 lists inch, degree and steradian.
  STEPUtil::GetContextUnitFactors(units(20), &length, &angle);
  EXPECT_DOUBLE_EQ(length, 25.4);
  EXPECT_EQ(angle, kDegree);
  // An empty list gives a length factor of 1 and an angle factor of one degree.
  STEPUtil::GetContextUnitFactors(units(26), &length, &angle);
  EXPECT_EQ(length, 1.0);
  EXPECT_EQ(angle, kDegree);
  // #27 lists metre, radian and millimetre, so the millimetre's 1 replaces the metre's 1000.
  STEPUtil::GetContextUnitFactors(units(27), &length, &angle);  // the last length unit wins
  EXPECT_EQ(length, 1.0);
  EXPECT_EQ(angle, 1.0);

  const auto* density = step.Get<stp_derived_unit>(23);
  // The kilogram element of the density gives 1000 grams.
  EXPECT_EQ(STEPUtil::GetMassUnitFactor(density->elements()->get(0)), 1000.0);
  EXPECT_EQ(STEPUtil::GetLengthUnitFactor(density->elements()->get(1)), 1.0);
  EXPECT_EQ(STEPUtil::GetLengthUnitFactor(density->elements()->get(0)), 1.0);  // a mass is no length
  EXPECT_EQ(STEPUtil::GetLengthUnitFactor(nullptr), 1.0);
  // Derived units, and an inch passed in their place, all give 1 here.
  EXPECT_EQ(STEPUtil::GetDerivedUnitFactor(UnitOf(step[23])), 1.0);
  EXPECT_EQ(STEPUtil::GetDerivedUnitFactor(UnitOf(step[24])), 1.0);
  EXPECT_EQ(STEPUtil::GetDerivedUnitFactor(UnitOf(step[8])), 1.0);
}

// With default FileUnits the record holds 0.001, 1e-12 and 0.0005; its first and third entries
// follow UnitPointTolerance and UnitApproximateTolerance, and a null record is accepted.
TEST(STEPUtilUnits, DefaultTolerancesFollowTheFileUnits) {
  double record[3] = {0, 0, 0};
  FileUnits units;
  STEPUtil::GetDefaultTolerances(units, record);
  EXPECT_EQ(record[0], 0.001);
  EXPECT_EQ(record[1], 1e-12);
  EXPECT_EQ(record[2], 0.0005);
  units.UnitPointTolerance = 0.01;
  units.UnitApproximateTolerance = 0.002;
  STEPUtil::GetDefaultTolerances(units, record);
  EXPECT_EQ(record[0], 0.01);
  EXPECT_EQ(record[2], 0.002);
  STEPUtil::GetDefaultTolerances(units, nullptr);
}

// A conversion-based unit may rest on any measure_with_unit subtype the
// protocols define; each must be known, or the unit loses its factor and kind
// (a pound read as factor 1 of no kind).
TEST(STEPUtilUnits, ConversionBasedUnitsOnEveryMeasureSubtype) {
  // SI units the measures rest on: millimetre, radian, gram, kilogram and second, with #6 as the
  // zero exponents of every conversion unit.
  const std::string si =
      "#1=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n"
      "#2=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));\n"
      "#3=(MASS_UNIT()NAMED_UNIT(*)SI_UNIT($,.GRAM.));\n"
      "#4=(MASS_UNIT()NAMED_UNIT(*)SI_UNIT(.KILO.,.GRAM.));\n"
      "#5=(NAMED_UNIT(*)SI_UNIT($,.SECOND.)TIME_UNIT());\n"
      "#6=DIMENSIONAL_EXPONENTS(0.,0.,0.,0.,0.,0.,0.);\n";
  // One measure subtype with its value, the id of its SI unit and the expected factor and kind;
  // for example a tonne is 1000 times the kilogram's 1000 grams, 1e6, and a time of 60 seconds has
  // factor 1 and kind -1.
  struct Case {
    const char* subtype;
    const char* value;
    int si_unit;
    double factor;
    int kind;
  } cases[] = {
      {"MASS_MEASURE_WITH_UNIT", "MASS_MEASURE(453.59237)", 3, 453.59237, 2},  // pound
      {"MASS_MEASURE_WITH_UNIT", "MASS_MEASURE(1000.)", 4, 1e6, 2},            // tonne
      {"MASS_MEASURE_WITH_UNIT", "MASS_MEASURE(0.45359237)", 4, 453.59237, 2},
      {"LENGTH_MEASURE_WITH_UNIT", "LENGTH_MEASURE(25.4)", 1, 25.4, 0},
      {"POSITIVE_LENGTH_MEASURE_WITH_UNIT", "POSITIVE_LENGTH_MEASURE(304.8)", 1, 304.8, 0},
      {"PLANE_ANGLE_MEASURE_WITH_UNIT", "PLANE_ANGLE_MEASURE(0.0174533)", 2, kDegree, 1},
      {"POSITIVE_PLANE_ANGLE_MEASURE_WITH_UNIT", "POSITIVE_PLANE_ANGLE_MEASURE(0.0174533)", 2, kDegree, 1},
      {"TIME_MEASURE_WITH_UNIT", "TIME_MEASURE(60.)", 5, 1.0, -1},  // no kind the reader converts
  };
  // Every other subtype: known to the schema, no kind the reader converts.
  const char* const others[] = {"ABSORBED_DOSE",
                                "ACCELERATION",
                                "AMOUNT_OF_SUBSTANCE",
                                "AREA",
                                "CAPACITANCE",
                                "CELSIUS_TEMPERATURE",
                                "CONDUCTANCE",
                                "CURRENCY",
                                "DIELECTRIC_CONSTANT",
                                "DOSE_EQUIVALENT",
                                "ELECTRIC_CHARGE",
                                "ELECTRIC_CURRENT",
                                "ELECTRIC_POTENTIAL",
                                "ENERGY",
                                "FORCE",
                                "FREQUENCY",
                                "ILLUMINANCE",
                                "INDUCTANCE",
                                "LOSS_TANGENT",
                                "LUMINOUS_FLUX",
                                "LUMINOUS_INTENSITY",
                                "MAGNETIC_FLUX_DENSITY",
                                "MAGNETIC_FLUX",
                                "POWER",
                                "PRESSURE",
                                "RADIOACTIVITY",
                                "RATIO",
                                "RESISTANCE",
                                "SOLID_ANGLE",
                                "THERMAL_RESISTANCE",
                                "THERMODYNAMIC_TEMPERATURE",
                                "VELOCITY",
                                "VOLUME"};
  std::vector<Case> all(std::begin(cases), std::end(cases));
  std::vector<std::string> texts;
  // All strings are pushed before the next loop takes their c_str pointers, and texts is left
  // alone afterwards, so the pointers held in all stay valid.
  texts.reserve(2 * std::size(others));
  for (const char* kind : others) {
    texts.push_back(std::string(kind) + "_MEASURE_WITH_UNIT");
    // Every other subtype carries a ratio of 2 on the second, #5, with expected factor 1 and kind
    // -1.
    texts.push_back("RATIO_MEASURE(2.)");
  }
  for (std::size_t i = 0; i < std::size(others); ++i)
    all.push_back({texts[2 * i].c_str(), texts[2 * i + 1].c_str(), 5, 1.0, -1});

  std::string data = si;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Each case takes two ids: the measure at 100 + 2i and its unit at the next, so case 0 is #100
    // and #101.
    const std::size_t id = 100 + 2 * i;
    data += "#" + std::to_string(id) + "=" + all[i].subtype + "(" + all[i].value + ",#" +
            std::to_string(all[i].si_unit) + ");\n";
    // The unit has NAMED_UNIT but no length, mass or angle subtype, so each expected kind rests on
    // the measure subtype.
    data += "#" + std::to_string(id + 1) + "=(CONVERSION_BASED_UNIT('U" + std::to_string(i) + "',#" +
            std::to_string(id) + ")NAMED_UNIT(#6));\n";
  }
  StepSnippet step(data);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto id = static_cast<std::uint32_t>(100 + 2 * i);
    SCOPED_TRACE(std::string(all[i].subtype) + " " + all[i].value);
    ASSERT_NE(step[id], nullptr);
    // The measure must be read as a known type and as a measure_with_unit.
    EXPECT_TRUE(step[id]->isTypeKnown());
    EXPECT_NE(rose_cast<stp_measure_with_unit>(step[id]), nullptr);
    int kind = -1;
    // The tolerance is relative, as the factors run from 1 to 1e6.
    EXPECT_NEAR(STEPUtil::GetUnitFactor(step[id + 1], &kind), all[i].factor, 1e-9 * all[i].factor);
    EXPECT_EQ(kind, all[i].kind);
  }
}

// The masses of real files: pounds and tons on kilograms.
TEST(STEPUtilUnits, MassUnitsOfCorpusFiles) {
  const std::filesystem::path shared = pellam_test::SharedDir();
  // A corpus file, the id of its mass unit, and that unit's size in grams.
  const struct {
    const char* file;
    std::uint32_t id;
    double grams;
  } cases[] = {
      {"corpus/cax-if/trj9_ap209-td.stp", 12, 453.59237},
      {"corpus/stepcode/dm1-id-214.stp", 560, 453.6},
      {"corpus/nist/nist_ftc_07_asme1_ap242-e2.stp", 13604, 1e6},
  };
  for (const auto& c : cases) {
    const std::filesystem::path path = shared / c.file;
    if (!std::filesystem::exists(path)) SHARED_DATA_ABSENT() << path;
    SCOPED_TRACE(c.file);
    RoseReadResult r = RoseP21Reader::readFile(path.string());
    // A read that yields no design stops this case and prints its first error.
    ASSERT_TRUE(r.design) << r.firstError;
    int kind = -1;
    EXPECT_NEAR(STEPUtil::GetUnitFactor(r.design->findById(c.id), &kind), c.grams, 1e-9 * c.grams);
    EXPECT_EQ(kind, STEPUtil::kMassUnit);
  }
}

}  // namespace
