// Rules the reader takes from a STEP file: its schema, the system that wrote
// it, and the units and uncertainty of its representation contexts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "StepSnippet.h"
#include "core/Messages.h"
#include "core/STEPUtilUnits.h"
#include "reader/STEP2VOD.h"

namespace {

namespace fs = std::filesystem;

struct OrgFileVersion {
  int version = 0;
  int edition = 0;
};

OrgFileVersion ModelOrgFileVersion() {
  OrgFileVersion v;
  int spare1 = 0;
  int spare2 = 0;
  dv_GetModelOrgFileVer(dv_GetModel(), &v.version, &v.edition, &spare1, &spare2);
  return v;
}

struct SchemaCase {
  const char* name;
  std::vector<std::string> header_names;
  int kind_before;
  int kind_after;
  OrgFileVersion version;  // {1, 1}: left as it was
  bool unknown;
};

void PrintTo(const SchemaCase& c, std::ostream* out) { *out << c.name; }

class SchemaDetection : public ::testing::TestWithParam<SchemaCase> {};

// The model version and the design's schema are both reset before the call, so each expectation
// below shows something DetermineSchemaType itself wrote or left alone.
TEST_P(SchemaDetection, RecordsTheProtocolAndAttachesTheMergedSchema) {
  const SchemaCase& c = GetParam();
  dv_SetFuncShowMessageString(ShowMessage);
  // The same merged schema object is fetched here and compared by address after the call, so the
  // check proves the design was given exactly this instance.
  RoseSchema::merged();
  int kind = c.kind_before;
  bool unsupported = false;
  // The model is shared by every case, so without this reset one case's recorded version would
  // carry into the next; {1, 1} is the marker that cases expecting "left as it was" compare
  // against.
  dv_SetModelOrgFileVer(dv_GetModel(), 1, 1, 0, 0);
  RoseDesign design("schema_test");
  // With the schema cleared, finding the merged schema afterwards can only come from
  // DetermineSchemaType.
  design.schema(nullptr);

  CaptureConsole();
  // The return stays 0 even for an unknown schema; only the first header name is quoted in the
  // status and warning lines.
  EXPECT_EQ(DetermineSchemaType(&design, c.header_names, &kind, &unsupported), 0);
  const std::string console = GetCapturedConsole();

  EXPECT_EQ(design.schema(), &RoseSchema::merged());
  EXPECT_EQ(kind, c.kind_after);
  EXPECT_EQ(unsupported, c.unknown);
  EXPECT_EQ(ModelOrgFileVersion().version, c.version.version);
  EXPECT_EQ(ModelOrgFileVersion().edition, c.version.edition);
  EXPECT_NE(console.find("STATUS : Reading: Schema string in header \"" + c.header_names.front() + "\"\n"),
            std::string::npos)
      << console;
  // Read all the same: a warning, not an error.
  const std::string unknown =
      "WARNING: DetermineSchemaType: Unknown STEP file schema \"" + c.header_names.front() + "\" encountered\n";
  // The warning appears exactly in the cases that expect unknown, and no case may print an ERROR
  // line.
  EXPECT_EQ(console.find(unknown) != std::string::npos, c.unknown) << console;
  EXPECT_EQ(console.find("ERROR"), std::string::npos) << console;
}

// Traces: the lower-case name matches like the upper-case one; a kind of 4 going in with an
// older-protocol name stays 4 and keeps version {1, 1}; the merged-schema name records {214, 0}
// but keeps kind 4; with two names only the first is checked, so a known second name still gives
// kind 0, version untouched and the unknown warning.
INSTANTIATE_TEST_SUITE_P(
    HeaderNames, SchemaDetection,
    ::testing::Values(
        SchemaCase{"Ap214WithObjectIdentifier", {"AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }"}, 0, 3, {214, 0}, false},
        SchemaCase{"Ap203LowerCase", {"config_control_design"}, 0, 1, {203, 0}, false},
        SchemaCase{"Ap203SecondEdition",
                   {"AP203_CONFIGURATION_CONTROLLED_3D_DESIGN_OF_MECHANICAL_PARTS_AND_ASSEMBLIES_MIM"},
                   0,
                   2,
                   {203, 2},
                   false},
        SchemaCase{"Ap203AfterAp242KeepsTheRecordedVersion", {"CONFIG_CONTROL_DESIGN"}, 4, 4, {1, 1}, false},
        SchemaCase{"Ap242LongForm",
                   {"AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF { 1 0 10303 442 1 1 4 }"},
                   1,
                   4,
                   {242, 0},
                   false},
        SchemaCase{"MergedKeepsTheKind", {"MERGED_203_214_SCHEMA"}, 4, 4, {214, 0}, false},
        SchemaCase{"OnlyTheFirstNameCounts", {"STRUCTURAL_ANALYSIS_DESIGN", "AUTOMOTIVE_DESIGN"}, 0, 0, {1, 1}, true}),
    [](const ::testing::TestParamInfo<SchemaCase>& info) { return std::string(info.param.name); });

// An empty list of header names returns 2013 and prints nothing; kind and unsupported are passed
// but not checked here.
TEST(SchemaDetectionHeader, NoSchemaNameRefusesTheDesignSilently) {
  dv_SetFuncShowMessageString(ShowMessage);
  RoseDesign design("schema_test");
  CaptureConsole();
  int kind = 0;
  bool unsupported = false;
  EXPECT_EQ(DetermineSchemaType(&design, {}, &kind, &unsupported), 2013);
  EXPECT_EQ(GetCapturedConsole(), "");
}

// ---- Originating system ----------------------------------------------------------------------

struct SystemCase {
  const char* name;
  const char* system;
  const char* preprocessor;
  long create_seam;
  long check_loop_type;
  int cad_id;  // -100: unchanged
  int seam_mode;
  bool ignore_outer_bound;
};

void PrintTo(const SystemCase& c, std::ostream* out) { *out << c.name; }

class OriginatingSystem : public ::testing::TestWithParam<SystemCase> {};

// The rule files are not beside the test program: the built-in lists decide.
TEST_P(OriginatingSystem, ChoosesCadIdSeamModeAndLoopTrust) {
  // Each case supplies the header's system and preprocessor strings together with the user's seam
  // and loop options, then checks the CAD id, seam mode and outer-bound trust the reader picks.
  const SystemCase& c = GetParam();
  ASSERT_FALSE(fs::exists(GetSeamRuleFilePath("NoSeamImprintCAD.txt")));
  ASSERT_FALSE(fs::exists(GetSeamRuleFilePath("ForceSeamImprintCAD.txt")));
  // LoadOriginatingSystem takes no design argument, so the header it reads is set on a design made
  // in the shared rose context; it is deleted at the end so later cases start without it.
  RoseDesign* design = rose_context().createDesign("system_test");
  design->header().hasDescription = true;
  design->header().hasName = true;
  design->header().originatingSystem = c.system;
  design->header().preprocessorVersion = c.preprocessor;
  ko_QnStepToGavOpt options;
  // CreateSeam and CheckLoopType of 1 leave the choice to the originating system; the cases with 0
  // and 2 show those values override it whatever the system is.
  options.CreateSeam = c.create_seam;
  options.CheckLoopType = c.check_loop_type;
  STEP2VOD reader(&options);

  reader.LoadOriginatingSystem();
  EXPECT_EQ(reader.Geometry.OriginatingCadId, c.cad_id);
  EXPECT_EQ(reader.Rules.SeamMode, c.seam_mode);
  EXPECT_EQ(reader.Rules.IgnoreFaceOuterBound, c.ignore_outer_bound);
  rose_context().deleteDesign(design);
}

// Traces: a release number in the system string changes the seam mode (an old release gives 0, a
// recent one 2) while the CAD id stays; a system named only in the preprocessor field is still
// recognised; an unknown system keeps the CAD id (-100), gets seam mode 1 and distrusts the outer
// bound; a name found only on the force-seam list gets seam mode 2 without a CAD id.
INSTANTIATE_TEST_SUITE_P(
    Headers, OriginatingSystem,
    ::testing::Values(SystemCase{"CatiaV5", "CATIA V5 R21", "", 1, 1, 117, 0, false},
                      SystemCase{"CatiaLowerCase", "catia v5", "", 1, 1, 117, 0, false},
                      SystemCase{"InventorRecent", "Autodesk Inventor 2012", "", 1, 1, 142, 2, true},
                      SystemCase{"InventorOld", "Autodesk Inventor 9", "", 1, 1, 142, 0, true},
                      SystemCase{"AutodeskWithoutNumber", "Autodesk Mechanical Desktop", "", 1, 1, 142, 2, true},
                      SystemCase{"SolidWorksByPreprocessor", "", "SolidWorks 2019", 1, 1, 109, 2, true},
                      SystemCase{"UnknownSystem", "Nobody CAD 1.0", "nothing", 1, 1, -100, 1, true},
                      SystemCase{"ForceSeamOnlyList", "Open CASCADE 7.5", "", 1, 1, -100, 2, true},
                      SystemCase{"UserForcesNoSeam", "SolidWorks", "", 0, 0, 109, 0, false},
                      SystemCase{"UserForcesSeamAndDistrust", "CATIA V5", "", 2, 2, 117, 2, true}),
    [](const ::testing::TestParamInfo<SystemCase>& info) { return std::string(info.param.name); });

// What the user forces holds even when the header names no system.
TEST(OriginatingSystemHeader, ForcedChoicesHoldWithoutFileName) {
  RoseDesign* design = rose_context().createDesign("no_name");
  design->header().hasDescription = true;
  // With no file name in the header, the options still decide: 2 forces seam mode 2 and distrust.
  // By contrast 1 gives seam mode 1 and a trusted outer bound, which differs from the
  // unknown-system case, where the outer bound is distrusted.
  design->header().hasName = false;
  ko_QnStepToGavOpt options;
  options.CreateSeam = 2;
  options.CheckLoopType = 2;
  STEP2VOD forced(&options);
  forced.LoadOriginatingSystem();
  EXPECT_EQ(forced.Rules.SeamMode, 2);
  EXPECT_TRUE(forced.Rules.IgnoreFaceOuterBound);

  options.CreateSeam = 1;
  options.CheckLoopType = 1;
  // A second reader is built after the options change, so its choices come from the new values.
  STEP2VOD by_system(&options);
  by_system.LoadOriginatingSystem();
  EXPECT_EQ(by_system.Rules.SeamMode, 1);
  EXPECT_FALSE(by_system.Rules.IgnoreFaceOuterBound);
  rose_context().deleteDesign(design);
}

TEST(SeamRuleFiles, LieBesideTheRunningProgramAndFallBackToBuiltInLists) {
  // Reading the /proc/self/exe link gives the running program's path, which is Linux-specific;
  // both sides are lexically normalised so that "." or ".." parts do not make equal paths compare
  // unequal.
  const fs::path program = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(fs::path(GetSeamRuleFilePath("NoSeamImprintCAD.txt")).lexically_normal(),
            (program.parent_path() / "NoSeamImprintCAD.txt").lexically_normal());
  std::vector<std::string> no_seam;
  std::vector<std::string> force_seam;
  // With no rule files beside the program, these counts and the pinned first and last entries come
  // from the built-in lists, so any reordering or change of those lists fails here.
  EXPECT_EQ(LoadNoSeamImprintCAD(&no_seam), 14);
  EXPECT_EQ(LoadForceSeamImprintCAD(&force_seam), 26);
  EXPECT_EQ(no_seam.back(), "Koravel");
  EXPECT_EQ(force_seam.front(), "Autodesk");
  EXPECT_EQ(force_seam.back(), "Spatial InterOp 3D");
}

// ---- Units and uncertainty of a context -------------------------------------------------------

constexpr double kDegree = 0.017453292519943295;

// Contexts by id: #11 uses inches (#6, 25.4 mm via #5) with 0.0001 inch uncertainty; #21
// millimetres with 0.5 mm; #31 metres with 1e-10 m; #41 inch units with an uncertainty given in
// mm; #51 and #61 have no uncertainty; #71 metres with 1e-5 m.
const char* const kContexts =
    "#1=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n"
    "#2=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));\n"
    "#3=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));\n"
    "#4=DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.);\n"
    "#5=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#1);\n"
    "#6=(CONVERSION_BASED_UNIT('INCH',#5)LENGTH_UNIT()NAMED_UNIT(#4));\n"
    "#10=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(0.0001),#6,'distance_accuracy_value','');\n"
    "#11=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#10))"
    "GLOBAL_UNIT_ASSIGNED_CONTEXT((#6,#2))REPRESENTATION_CONTEXT('inch',''));\n"
    "#20=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(0.5),#1,'distance_accuracy_value','');\n"
    "#21=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#20))"
    "GLOBAL_UNIT_ASSIGNED_CONTEXT((#1,#2))REPRESENTATION_CONTEXT('coarse',''));\n"
    "#30=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-10),#3,'distance_accuracy_value','');\n"
    "#31=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#30))"
    "GLOBAL_UNIT_ASSIGNED_CONTEXT((#3,#2))REPRESENTATION_CONTEXT('metre',''));\n"
    "#40=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(0.01),#1,'distance_accuracy_value','');\n"
    "#41=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#40))"
    "GLOBAL_UNIT_ASSIGNED_CONTEXT((#6,#2))REPRESENTATION_CONTEXT('inch, mm uncertainty',''));\n"
    "#51=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#1))"
    "REPRESENTATION_CONTEXT('no uncertainty',''));\n"
    "#61=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#6))"
    "REPRESENTATION_CONTEXT('inch, no uncertainty',''));\n"
    "#70=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-05),#3,'distance_accuracy_value','');\n"
    "#71=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#70))"
    "GLOBAL_UNIT_ASSIGNED_CONTEXT((#3,#2))REPRESENTATION_CONTEXT('metre, 0.01 mm',''));\n";

class ContextUnits : public ::testing::Test {
 protected:
  // Messages are routed to ShowMessage so the reader's warnings reach the captured console that
  // Load returns.
  void SetUp() override { dv_SetFuncShowMessageString(ShowMessage); }
  // Reads a context as a body's start does, inheriting the uncertainty of
  // units_, and leaves what it read in units_ and read_.
  std::string Load(std::uint32_t id, double maximum_mm = 0.01) {
    options_.MaxAllowableFileTol = maximum_mm;
    STEP2VOD reader(&options_);
    CaptureConsole();
    // The inherited uncertainty is passed in millimetres, as the unit factor times the uncertainty
    // in file units; after the inch context, for example, that is 25.4 × 0.0001 = 0.00254 mm.
    read_ = reader.LoadContextUnits(step_[id], units_.LengthUnitFactor * units_.UnitPointTolerance);
    // Writing the results back into units_ makes the next Load inherit them, which the test for
    // contexts without an uncertainty depends on.
    units_.LengthUnitFactor = read_.length_mm;
    units_.AngleUnitFactor = read_.angle_rad;
    units_.UnitPointTolerance = read_.uncertainty;
    return GetCapturedConsole();
  }
  // Load(0) asks for an id that kContexts does not define, which the null-context test uses.
  StepSnippet step_{kContexts};
  FileUnits units_;
  ::ContextUnits read_;
  // Declared last, but it is only read inside Load, after construction, so member order does not
  // matter for it.
  ko_QnStepToGavOpt options_;
};

TEST_F(ContextUnits, InchContextKeepsItsUncertaintyInInches) {
  // 0.0001 inch is 0.00254 mm, under the 0.01 mm maximum, so it stays in inches and nothing is
  // printed.
  EXPECT_EQ(Load(11), "");
  EXPECT_DOUBLE_EQ(units_.LengthUnitFactor, 25.4);
  EXPECT_DOUBLE_EQ(units_.AngleUnitFactor, 1.0);
  EXPECT_DOUBLE_EQ(units_.UnitPointTolerance, 0.0001);
}

TEST_F(ContextUnits, CoarseUncertaintyIsCutToTheMaximum) {
  // 0.5 mm exceeds 0.01 mm, so the value is cut to 0.01, both values are reported in millimetres,
  // and reset_from_mm keeps the original 0.5.
  EXPECT_EQ(Load(21), "WARNING: Translating: Original STEP file tolerance of 0.5 mm > 0.01 mm. Reset to 0.01 mm\n");
  EXPECT_DOUBLE_EQ(units_.UnitPointTolerance, 0.01);
  EXPECT_TRUE(read_.UncertaintyReset());
  EXPECT_DOUBLE_EQ(read_.reset_from_mm, 0.5);
  // A maximum of 0 switches the limit off.
  EXPECT_EQ(Load(21, 0.0), "");
  EXPECT_DOUBLE_EQ(units_.UnitPointTolerance, 0.5);
  EXPECT_FALSE(read_.UncertaintyReset());
}

// 1e-5 m is 0.01 mm, though 1000 x 1e-5 is a little more in doubles: no message.
TEST_F(ContextUnits, UncertaintyEqualToTheMaximumIsKept) {
  EXPECT_EQ(Load(71), "");
  EXPECT_DOUBLE_EQ(units_.LengthUnitFactor, 1000.0);
  EXPECT_DOUBLE_EQ(units_.UnitPointTolerance, 1e-5);
  // Lowering the maximum to 0.00999 makes the same 0.01 mm exceed it, which shows the comparison
  // is made in millimetres.
  EXPECT_EQ(Load(71, 0.00999),
            "WARNING: Translating: Original STEP file tolerance of 0.01 mm > 0.00999 mm. Reset to 0.00999 mm\n");
}

TEST_F(ContextUnits, TinyUncertaintyIsRaisedToOneMillionthOfAMillimetre) {
  // 1e-10 m is 1e-7 mm; it is raised to 1e-6 mm, which is 1e-9 in metres. This raise prints
  // nothing and does not count as a reset.
  EXPECT_EQ(Load(31), "");
  EXPECT_DOUBLE_EQ(units_.LengthUnitFactor, 1000.0);
  EXPECT_DOUBLE_EQ(units_.UnitPointTolerance, 1e-6 / 1000.0);
  EXPECT_FALSE(read_.UncertaintyReset());
}

// An uncertainty stated in another unit than the context's scales into the
// context's unit; it never changes the unit of the geometry.
TEST_F(ContextUnits, UncertaintyInItsOwnUnitLeavesTheLengthUnitAlone) {
  // 0.01 mm in an inch context becomes 0.01 / 25.4 ≈ 0.000394 inch, while the length factor stays
  // 25.4.
  EXPECT_EQ(Load(41), "");
  EXPECT_DOUBLE_EQ(units_.LengthUnitFactor, 25.4);
  EXPECT_DOUBLE_EQ(units_.UnitPointTolerance, 0.01 / 25.4);
}

// A context without uncertainty keeps the one in force, in millimetres.
TEST_F(ContextUnits, ContextWithoutUncertaintyKeepsTheMillimetresInForce) {
  // The starting state is metres with 0.002 mm. Context #51 is in mm, so the uncertainty becomes
  // 0.002; #61 is in inches, so it becomes 0.002 / 25.4, checked through the product.
  units_.LengthUnitFactor = 1000.0;
  units_.UnitPointTolerance = 0.002 / 1000.0;  // 0.002 mm
  EXPECT_EQ(Load(51), "");
  EXPECT_DOUBLE_EQ(units_.LengthUnitFactor, 1.0);
  EXPECT_DOUBLE_EQ(units_.UnitPointTolerance, 0.002);
  EXPECT_EQ(Load(61), "");
  EXPECT_DOUBLE_EQ(units_.LengthUnitFactor, 25.4);
  EXPECT_DOUBLE_EQ(units_.LengthUnitFactor * units_.UnitPointTolerance, 0.002);
}

TEST_F(ContextUnits, NullContextGivesMillimetresAndDegrees) {
  // The return is ignored; only the defaults are checked: 1 mm, one degree in radians (pi / 180)
  // and 0.001 mm.
  Load(0);
  EXPECT_DOUBLE_EQ(units_.LengthUnitFactor, 1.0);
  EXPECT_DOUBLE_EQ(units_.AngleUnitFactor, kDegree);
  EXPECT_DOUBLE_EQ(units_.UnitPointTolerance, 0.001);
}

}  // namespace

// A line's two vertices are one point when nearer than the rounding of the
// model's coordinates (64 units in the last place of its largest; at most a
// thousandth of the uncertainty) or than 1e-11, ten times the kernel's
// shortest line: never a bound of 0, even where both points lie at the
// origin.
struct OnePointCase {
  const char* name;
  double at;         // both points' coordinates start here
  double length;     // the second lies this far along x
  double magnitude;  // the model's largest coordinate
  // The expected answer for both argument orders.
  bool one_point;
  // The default of 0.01 applies to every case except the last two.
  double uncertainty = 0.01;
};

void PrintTo(const OnePointCase& c, std::ostream* out) { *out << c.name; }

class VerticesAtOnePointRule : public ::testing::TestWithParam<OnePointCase> {};

TEST_P(VerticesAtOnePointRule, HoldsUpToTheModelsRounding) {
  const OnePointCase& c = GetParam();
  const double p1[3] = {c.at, c.at, c.at};
  const double p2[3] = {c.at + c.length, c.at, c.at};
  // Both orders are checked, so the rule must be symmetric in its two points.
  EXPECT_EQ(VerticesAtOnePoint(p1, p2, c.magnitude, c.uncertainty), c.one_point);
  EXPECT_EQ(VerticesAtOnePoint(p2, p1, c.magnitude, c.uncertainty), c.one_point);
}

// Traces: with magnitude 1e3 the bound is about 64 × 2.22e-16 × 1e3 ≈ 1.42e-11, so 1.4e-11 is one
// point and 1.5e-11 is not. Cases at 1e6 with magnitude 0 still use the 1e6 scale, so the points'
// own coordinates count too. At magnitude 1e300 the cap is uncertainty / 1000 (1e-5), but it never
// drops below 1e-11 (an uncertainty of 1e-9 still accepts 1e-11). A length of exactly 1e-11 counts
// as one point.
INSTANTIATE_TEST_SUITE_P(
    LengthsAndPositions, VerticesAtOnePointRule,
    ::testing::Values(OnePointCase{"NoLengthAtTheOrigin", 0, 0, 0, true},
                      OnePointCase{"CosineOfARightAngleAtTheOrigin", 0, 6.123e-17, 20, true},
                      OnePointCase{"CosineOfARightAngleInNoModel", 0, 6.123e-17, 0, true},
                      OnePointCase{"ShortestLineAtTheOrigin", 0, 1e-11, 20, true},
                      OnePointCase{"PastTheShortestLine", 0, 1.1e-11, 20, false},
                      OnePointCase{"NanometreAtTheOrigin", 0, 1e-9, 20, false},
                      OnePointCase{"NanometreAtTheOriginOfAModelOf1e6", 0, 1e-9, 1e6, true},
                      OnePointCase{"MicrometreAtTheOriginOfAModelOf1e6", 0, 1e-6, 1e6, false},
                      OnePointCase{"RoundingOf1e3", 1e3, 1.4e-11, 1e3, true},
                      OnePointCase{"PastTheRoundingOf1e3", 1e3, 1.5e-11, 1e3, false},
                      OnePointCase{"NanometreAt1e6", 1e6, 1e-9, 0, true},
                      OnePointCase{"MicrometreAt1e6", 1e6, 1e-6, 0, false},
                      OnePointCase{"FiveMicrometresAt1", 1, 5e-3, 20, false},
                      OnePointCase{"CappedByAThousandthOfTheUncertainty", 0, 9e-6, 1e300, true},
                      OnePointCase{"PastTheCap", 0, 1.1e-5, 1e300, false},
                      OnePointCase{"CapOfAFineUncertainty", 0, 1e-8, 1e300, false, 1e-6},
                      OnePointCase{"ShortestLineUnderAFineUncertainty", 0, 1e-11, 1e300, true, 1e-9}),
    [](const ::testing::TestParamInfo<OnePointCase>& info) { return std::string(info.param.name); });

// The model's magnitude is that of its vertices, wherever the line lies;
// other points (a placement far away, a control point) do not count.
TEST(VertexMagnitude, IsTheLargestCoordinateOfTheDesignsVertexPoints) {
  // #3's -1e6 makes the magnitude 1e6, so absolute values count; #4 at 1e9 is used only by a
  // placement, not by a vertex, so it is ignored.
  const StepSnippet step(
      "#1=CARTESIAN_POINT('',(0.,0.,0.));\n"
      "#2=CARTESIAN_POINT('',(6.123E-17,0.,0.));\n"
      "#3=CARTESIAN_POINT('',(20.,-1.E6,5.));\n"
      "#4=CARTESIAN_POINT('',(1.E9,0.,0.));\n"
      "#11=VERTEX_POINT('',#1);\n#12=VERTEX_POINT('',#2);\n#13=VERTEX_POINT('',#3);\n"
      "#20=DIRECTION('',(0.,0.,1.));\n#21=AXIS2_PLACEMENT_3D('',#4,#20,$);\n");
  EdgeCaches edges;
  EXPECT_DOUBLE_EQ(edges.VertexMagnitude(step.design()), 1e6);
  // A null design gives magnitude 0 rather than failing.
  EXPECT_DOUBLE_EQ(edges.VertexMagnitude(nullptr), 0.0);
  const double origin[3] = {0, 0, 0};
  const double cosine[3] = {6.123e-17, 0, 0};
  // At the design's magnitude of 1e6 the bound is about 1.42e-8, so an offset of 6.123e-17 from
  // the origin is one point.
  EXPECT_TRUE(VerticesAtOnePoint(origin, cosine, edges.VertexMagnitude(step.design()), 0.01));
  edges.ForgetDesign(step.design());
}
