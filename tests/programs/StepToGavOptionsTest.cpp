/*
 * Checks how the STEP2GAV option set is filled by each of its sources: SetDefaultOptions,
 * ReadConfigFile on the [STEP2GAV] section of a file, ReadEnvironment, ScanOwnSwitch for
 * single-letter switches, AdjustOptions, and ParseCommandLine, which uses them together. Most
 * cases start from Defaults(), a freshly defaulted copy, so no case inherits another's values.
 * Boolean flags are driven from the kFlags table, one row per field. Numeric fields are driven
 * from parameterised NumberCase rows that name the source, the key or variable, the text and the
 * expected value. Other tests pin the range and fallback rules, and LaterSourcesWin pins the order
 * among the sources.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "OptionTestSupport.h"
#include "ProgramRunner.h"
#include "StepToGavCommandLine.h"

namespace {

using Options = ko_QnStepToGavOpt;
using testing_support::Arguments;
using testing_support::OptionEnvironment;
using testing_support::ScratchFolder;

using FlagRow = testing_support::FlagRow<Options>;

// One row per boolean field: its key in the [STEP2GAV] section, its environment variable, its
// member pointer and the value SetDefaultOptions gives it; the three flag tests walk every row, so
// a wrong default or a key bound to another field fails them.
const FlagRow kFlags[] = {
    {"AttachKey", "KOR_STEP2_CONV_ENTITY_ID", &Options::AttachKey, false},
    {"XConvertSystemProperty", "KOR_STEP2_CONV_SYSTEM_PROPERTY", &Options::XConvertSystemProperty, false},
    {"XConvertUserProperty", "KOR_STEP2_CONV_USER_PROPERTY", &Options::XConvertUserProperty, false},
    {"XConvertMaterial", "KOR_STEP2_CONV_MATERIAL", &Options::XConvertMaterial, true},
    {"ConvertDensity", "KOR_STEP2_CONV_DENSITY", &Options::ConvertDensity, true},
    {"ConvertMassProperty", "KOR_STEP2_CONV_MASS_PROPERTY", &Options::ConvertMassProperty, true},
    {"ConvertLayer", "KOR_STEP2_CONVERT_LAYER", &Options::ConvertLayer, true},
    {"ConvertGroup", "KOR_STEP2_CONVERT_GROUP", &Options::ConvertGroup, false},
    {"ConvertVisibility", "KOR_STEP2_CONVERT_VISIBILITY", &Options::ConvertVisibility, true},
    {"ConvertLineType", "KOR_STEP2_CONVERT_LINE_TYPE", &Options::ConvertLineType, true},
    {"ConvertLineWidth", "KOR_STEP2_CONVERT_LINE_WIDTH", &Options::ConvertLineWidth, true},
    {"ConvertDatumCoordinateSystem", "KOR_STEP2_CONVERT_DATUM_COORDINATE_SYSTEM",
     &Options::ConvertDatumCoordinateSystem, true},
    {"ConvertDatumAxis", "KOR_STEP2_CONVERT_DATUM_AXIS", &Options::ConvertDatumAxis, true},
    {"XConvertView", "KOR_STEP2_CONVERT_VIEW", &Options::XConvertView, false},
    {"XConvertNote", "KOR_STEP2_CONVERT_NOTE", &Options::XConvertNote, false},
    {"XConvertGDT", "KOR_STEP2_CONVERT_GDT", &Options::XConvertGDT, false},
    {"XConvertDimension", "KOR_STEP2_CONVERT_DIMENSION", &Options::XConvertDimension, false},
    {"XConvertSurfFinish", "KOR_STEP2_CONVERT_SURF_FINISH", &Options::XConvertSurfFinish, false},
    {"XConvertSpotWeld", "KOR_STEP2_CONVERT_SPOT_WELD", &Options::XConvertSpotWeld, false},
    {"XConvertLineWeld", "KOR_STEP2_CONVERT_LINE_WELD", &Options::XConvertLineWeld, false},
    {"XConvertLocator", "KOR_STEP2_CONVERT_LOCATOR", &Options::XConvertLocator, false},
    {"XConvertSymbol", "KOR_STEP2_CONVERT_SYMBOL", &Options::XConvertSymbol, false},
    {"UseAdvancedFaceName", "KOR_STEP2_USE_ADVANCED_FACE_NAME", &Options::UseAdvancedFaceName, false},
    {"UseStepFileUVData", "KOR_STEP2_USE_STEP_UV_DATA", &Options::UseStepFileUVData, false},
    {"SkipInvalidCompositeCurve", "KOR_STEP2_SKIP_INVALID_COMPOSITE_CURVE", &Options::SkipInvalidCompositeCurve, true},
    {"ReadRenamedStepFile", "KOR_STEP2_READ_RENAMED_STEP_FILE", &Options::ReadRenamedStepFile, false},
    {"Read1byteEncodedCharacter", "KOR_STEP2_READ_1BYTE_ENCODED_CHARACTER", &Options::Read1byteEncodedCharacter, false},
    {"AvoidErrorForFailedValidationProperty", "KOR_STEP2_AVOID_ERROR_FOR_FAILED_VALIDATION_PROPERTY",
     &Options::AvoidErrorForFailedValidationProperty, false},
};

// Gives a fully defaulted option set, so any field a reader leaves alone has a known value to
// compare with.
Options Defaults() {
  Options options;
  SetDefaultOptions(options);
  return options;
}

// Passes kFlags so the shared helper checks the flipped row against the whole table, not just the
// one field set.
void ExpectOnlyFlipped(const Options& options, const FlagRow& flipped) {
  testing_support::ExpectOnlyFlipped(options, kFlags, flipped);
}

// Gives the text that moves a flag off its default: "0" for a flag that defaults on, "7" for one
// that defaults off, so the tests also expect a non-zero value other than 1 to read as on.
std::string FlipValue(const FlagRow& row) { return row.default_value ? "0" : "7"; }

TEST(StepToGavOptions, FlagDefaults) {
  const Options options = Defaults();
  // The streamed key names the row that failed.
  for (const FlagRow& row : kFlags) EXPECT_EQ(options.*row.field, row.default_value) << row.key;
}

TEST(StepToGavOptions, EachFlagKeySetsItsOwnField) {
  ScratchFolder folder;
  for (const FlagRow& row : kFlags) {
    // Each row gets its own file, so the file read holds only that row's key.
    const std::string name = std::string(row.key) + ".ini";
    folder.Write(name, std::string("[STEP2GAV]\n") + row.key + " = " + FlipValue(row) + "\n");
    // A fresh default set per row; reusing one would carry the previous row's flip into this
    // check.
    Options options = Defaults();
    ReadConfigFile((folder / name).string(), options);
    ExpectOnlyFlipped(options, row);
  }
}

TEST(StepToGavOptions, EachFlagVariableSetsItsOwnField) {
  for (const FlagRow& row : kFlags) {
    // Built anew on each pass, holding only this row's variable while ReadEnvironment runs.
    OptionEnvironment environment({{row.variable, FlipValue(row)}});
    Options options = Defaults();
    ReadEnvironment(options);
    ExpectOnlyFlipped(options, row);
  }
}

// Pins the default of each numeric and text field; the range cases below lean on these, since many
// out-of-range values fall back to the default given here (CreateSeam 1, ConvertPolyLoop 2,
// MaxAllowableFileTol 0.01).
TEST(StepToGavOptions, NumberDefaults) {
  const Options o = Defaults();
  EXPECT_STREQ(o.SchemaFilesPath, "");
  EXPECT_EQ(o.DebugLevel, 0);
  EXPECT_EQ(o.ProductId, 198001);
  EXPECT_EQ(o.WriteOldFile, -1);
  EXPECT_EQ(o.WriteOldFileRev, -1);
  EXPECT_EQ(o.CalcMassProperty, 0);
  EXPECT_EQ(o.ShortArcAsFull, 0);
  EXPECT_FALSE(o.FullHealing);
  EXPECT_FALSE(o.SkipHealing);
  EXPECT_EQ(o.CreateSeam, 1);
  EXPECT_EQ(o.CheckLoopType, 1);
  EXPECT_EQ(o.ConvertPolyLoop, 2);
  EXPECT_EQ(o.DefaultLayerNumber, -1);
  EXPECT_EQ(o.ConvertDatumPlane, 1);
  EXPECT_EQ(o.DirectConvert2ByteCharacter, 0);
  EXPECT_EQ(o.MaxAllowableFileTol, 0.01);
  EXPECT_EQ(o.PointTolerance, 0.0);
  EXPECT_EQ(o.ShortSegmentTolerance, 0.0);
  EXPECT_EQ(o.CreateSeamTolerance, -1.0);
  // 127 has the seven low bits set, one for each NurbsPromotionTo* key in the file cases below.
  EXPECT_EQ(o.NurbsPromotionSurfaceType, 127);
  EXPECT_EQ(o.AnalyticCurveMask, 7);
  EXPECT_EQ(o.MakeAssemblyFlat, 0);
  EXPECT_EQ(o.SwapMDADR, 0);
  EXPECT_EQ(o.ViewWindowConversionRule, 0);
}

// SetDefaultOptions resets ordinary fields, as CreateSeam going from 2 back to 1 shows, but leaves
// the EntityID set as it was.
TEST(StepToGavOptions, DefaultsLeaveTheEntityIdsToMain) {
  Options options;
  options.EntityID = {4, 9};
  options.CreateSeam = 2;
  SetDefaultOptions(options);
  EXPECT_EQ(options.EntityID, (std::set<long>{4, 9}));
  EXPECT_EQ(options.CreateSeam, 1);
}

using Getter = std::function<double(const Options&)>;
// Turns a field into a getter returning double, so bool, integer and floating fields share one
// Getter type and one expected column; every value of the integer fields is exact in a double, so
// EXPECT_EQ stays exact.
#define FIELD(name) [](const Options& o) { return static_cast<double>(o.name); }

using NumberCase = testing_support::NumberCase<Options>;
using testing_support::Source;

class StepToGavNumber : public ::testing::TestWithParam<NumberCase> {};

// ReadCase is given the section name, a defaulted set and both readers, and the case's Source
// picks the one that takes the text.
TEST_P(StepToGavNumber, EndsInTheFieldsRange) {
  const NumberCase& c = GetParam();
  const Options options = testing_support::ReadCase(c, "STEP2GAV", Defaults(), ReadConfigFile, ReadEnvironment);
  EXPECT_EQ(c.field(options), c.expected);
}

// INT32_MAX as a double: what an integer field is expected to hold for some too-large texts, such
// as DebugLevel "99999999999999" in a file or -v99999999999.
constexpr double kLargest = INT32_MAX;

// Out-of-range rows mostly expect the field's default back (CreateSeam 5 gives 1, ConvertPolyLoop
// -1 gives 2), but not all: DirectConvert2ByteCharacter 5 gives 1 though it defaults to 0, and
// AnalyticCurveMask 0 keeps 7. Each NurbsPromotionTo* key set to 0 clears its own bit of 127, from
// 1 for plane to 64 for tabcyl. A 14-digit DebugLevel gives INT32_MAX but a 24-digit one gives 0.
// The name generator appends the row index because keys repeat across rows and gtest needs unique
// names.
INSTANTIATE_TEST_SUITE_P(
    ConfigurationKeys, StepToGavNumber,
    ::testing::Values(
        NumberCase{Source::kConfig, "WriteOldFile", "3", FIELD(WriteOldFile), 3},
        NumberCase{Source::kConfig, "WriteOldFileRev", "2", FIELD(WriteOldFileRev), 2},
        NumberCase{Source::kConfig, "CalcMassProperty", "2", FIELD(CalcMassProperty), 2},
        NumberCase{Source::kConfig, "DebugLevel", "4", FIELD(DebugLevel), 4},
        NumberCase{Source::kConfig, "DefaultLayerNumber", "12", FIELD(DefaultLayerNumber), 12},
        NumberCase{Source::kConfig, "ShortArcAsFull", "2", FIELD(ShortArcAsFull), 2},
        NumberCase{Source::kConfig, "ShortArcAsFull", "5", FIELD(ShortArcAsFull), 0},
        NumberCase{Source::kConfig, "CreateSeam", "0", FIELD(CreateSeam), 0},
        NumberCase{Source::kConfig, "CreateSeam", "5", FIELD(CreateSeam), 1},
        NumberCase{Source::kConfig, "CheckLoopType", "2", FIELD(CheckLoopType), 2},
        NumberCase{Source::kConfig, "CheckLoopType", "9", FIELD(CheckLoopType), 1},
        NumberCase{Source::kConfig, "ConvertPolyLoop", "3", FIELD(ConvertPolyLoop), 3},
        NumberCase{Source::kConfig, "ConvertPolyLoop", "-1", FIELD(ConvertPolyLoop), 2},
        NumberCase{Source::kConfig, "ConvertDatumPlane", "2", FIELD(ConvertDatumPlane), 2},
        NumberCase{Source::kConfig, "ConvertDatumPlane", "3", FIELD(ConvertDatumPlane), 1},
        NumberCase{Source::kConfig, "DirectConvert2ByteCharacter", "5", FIELD(DirectConvert2ByteCharacter), 1},
        NumberCase{Source::kConfig, "DirectConvert2ByteCharacter", "2", FIELD(DirectConvert2ByteCharacter), 2},
        NumberCase{Source::kConfig, "DirectConvert2ByteCharacter", "1", FIELD(DirectConvert2ByteCharacter), 1},
        NumberCase{Source::kConfig, "MaxAllowableFileTol", "0.5", FIELD(MaxAllowableFileTol), 0.5},
        NumberCase{Source::kConfig, "PointTolerance", "0.02", FIELD(PointTolerance), 0.02},
        NumberCase{Source::kConfig, "ApproximationTolerance", "0.03", FIELD(ApproximationTolerance), 0.03},
        NumberCase{Source::kConfig, "AngleTolerance", "0.04", FIELD(AngleTolerance), 0.04},
        NumberCase{Source::kConfig, "ShortCurveTolerance", "0.05", FIELD(ShortCurveTolerance), 0.05},
        NumberCase{Source::kConfig, "MergeTolerance", "0.06", FIELD(MergeTolerance), 0.06},
        NumberCase{Source::kConfig, "ShortSegmentTolerance", "0.07", FIELD(ShortSegmentTolerance), 0.07},
        NumberCase{Source::kConfig, "CreateSeamTolerance", "0.08", FIELD(CreateSeamTolerance), 0.08},
        NumberCase{Source::kConfig, "NurbsPromotionToPlane", "0", FIELD(NurbsPromotionSurfaceType), 127 - 1},
        NumberCase{Source::kConfig, "NurbsPromotionToSphere", "0", FIELD(NurbsPromotionSurfaceType), 127 - 2},
        NumberCase{Source::kConfig, "NurbsPromotionToCylinder", "0", FIELD(NurbsPromotionSurfaceType), 127 - 4},
        NumberCase{Source::kConfig, "NurbsPromotionToCone", "0", FIELD(NurbsPromotionSurfaceType), 127 - 8},
        NumberCase{Source::kConfig, "NurbsPromotionToTorus", "0", FIELD(NurbsPromotionSurfaceType), 127 - 16},
        NumberCase{Source::kConfig, "NurbsPromotionToRevolution", "0", FIELD(NurbsPromotionSurfaceType), 127 - 32},
        NumberCase{Source::kConfig, "NurbsPromotionToTabcyl", "0", FIELD(NurbsPromotionSurfaceType), 127 - 64},
        NumberCase{Source::kConfig, "AnalyticCurveMask", "0", FIELD(AnalyticCurveMask), 7},
        NumberCase{Source::kConfig, "AnalyticCurveMask", "5", FIELD(AnalyticCurveMask), 5},
        NumberCase{Source::kConfig, "MakeAssemblyFlat", "-1", FIELD(MakeAssemblyFlat), 0},
        NumberCase{Source::kConfig, "MakeAssemblyFlat", "2", FIELD(MakeAssemblyFlat), 2},
        NumberCase{Source::kConfig, "SwapMDADR", "3", FIELD(SwapMDADR), 3},
        NumberCase{Source::kConfig, "ViewWindowConversionRule", "1", FIELD(ViewWindowConversionRule), 1},
        // Key names ignore case, as on the systems the files come from.
        NumberCase{Source::kConfig, "createseam", "2", FIELD(CreateSeam), 2},
        // Malformed and out-of-range values.
        NumberCase{Source::kConfig, "ConvertPolyLoop", "abc", FIELD(ConvertPolyLoop), 2},
        NumberCase{Source::kConfig, "CreateSeam", "1.5", FIELD(CreateSeam), 1},
        NumberCase{Source::kConfig, "DebugLevel", "99999999999999", FIELD(DebugLevel), kLargest},
        NumberCase{Source::kConfig, "DebugLevel", "999999999999999999999999", FIELD(DebugLevel), 0},
        NumberCase{Source::kConfig, "MaxAllowableFileTol", "nan", FIELD(MaxAllowableFileTol), 0.01},
        NumberCase{Source::kConfig, "MaxAllowableFileTol", "1e999", FIELD(MaxAllowableFileTol), 0.01},
        NumberCase{Source::kConfig, "PointTolerance", "", FIELD(PointTolerance), 0.0}),
    [](const auto& info) { return std::string(info.param.name) + "_" + std::to_string(info.index); });

// Variables are read like atol and atof: "12abc" gives 12, while "", "abc" and "nan" leave the
// field as it was. Negative AnalyticCurveMask, MakeAssemblyFlat, SwapMDADR and
// ViewWindowConversionRule values end as 0, not as the default 7 of AnalyticCurveMask, and
// too-large values clamp to INT32_MAX or INT32_MIN.
INSTANTIATE_TEST_SUITE_P(
    EnvironmentVariables, StepToGavNumber,
    ::testing::Values(
        NumberCase{Source::kEnvironment, "KOR_STEP2_WRITE_OLD_FILE", "3", FIELD(WriteOldFile), 3},
        NumberCase{Source::kEnvironment, "KOR_STEP2_WRITE_OLD_FILE_REV", "2", FIELD(WriteOldFileRev), 2},
        NumberCase{Source::kEnvironment, "KOR_STEP2_CALC_MASS_PROPERTY", "2", FIELD(CalcMassProperty), 2},
        NumberCase{Source::kEnvironment, "KOR_STEP2_SHORT_ARC_AS_FULL", "1", FIELD(ShortArcAsFull), 1},
        NumberCase{Source::kEnvironment, "KOR_STEP2_SHORT_ARC_AS_FULL", "3", FIELD(ShortArcAsFull), 0},
        NumberCase{Source::kEnvironment, "KOR_STEP2_CREATE_SEAM", "2", FIELD(CreateSeam), 2},
        NumberCase{Source::kEnvironment, "KOR_STEP2_CREATE_SEAM", "-1", FIELD(CreateSeam), 1},
        NumberCase{Source::kEnvironment, "KOR_STEP2_CHECK_LOOP_TYPE", "0", FIELD(CheckLoopType), 0},
        NumberCase{Source::kEnvironment, "KOR_STEP2_CONVERT_POLY_LOOP", "1", FIELD(ConvertPolyLoop), 1},
        NumberCase{Source::kEnvironment, "KOR_STEP2_CONVERT_POLY_LOOP", "7", FIELD(ConvertPolyLoop), 2},
        NumberCase{Source::kEnvironment, "KOR_STEP2_DEFAULT_LAYER_NUM", "-5", FIELD(DefaultLayerNumber), -5},
        NumberCase{Source::kEnvironment, "KOR_STEP2_CONVERT_DATUM_PLANE", "0", FIELD(ConvertDatumPlane), 0},
        NumberCase{Source::kEnvironment, "KOR_STEP2_CONVERT_DATUM_PLANE", "5", FIELD(ConvertDatumPlane), 1},
        NumberCase{Source::kEnvironment, "KOR_STEP2_DIRECT_CONVERT_2BYTE_CHARACTER", "3",
                   FIELD(DirectConvert2ByteCharacter), 1},
        NumberCase{Source::kEnvironment, "KOR_STEP2_DIRECT_CONVERT_2BYTE_CHARACTER", "2",
                   FIELD(DirectConvert2ByteCharacter), 2},
        NumberCase{Source::kEnvironment, "KOR_STEP2_DIRECT_CONVERT_2BYTE_CHARACTER", "0",
                   FIELD(DirectConvert2ByteCharacter), 0},
        NumberCase{Source::kEnvironment, "KOR_STEP2_CREATE_SEAM_TOLERANCE", "0.02", FIELD(CreateSeamTolerance), 0.02},
        NumberCase{Source::kEnvironment, "KOR_STEP2_NURBS_PROMOTION_SURFACE_TYPE", "3",
                   FIELD(NurbsPromotionSurfaceType), 3},
        NumberCase{Source::kEnvironment, "KOR_STEP2_ANALYTIC_CURVE", "-3", FIELD(AnalyticCurveMask), 0},
        NumberCase{Source::kEnvironment, "KOR_STEP2_ANALYTIC_CURVE", "3", FIELD(AnalyticCurveMask), 3},
        NumberCase{Source::kEnvironment, "KOR_STEP2_MAKE_ASSY_FLAT", "-2", FIELD(MakeAssemblyFlat), 0},
        NumberCase{Source::kEnvironment, "KOR_STEP2_MAKE_ASSY_FLAT", "3", FIELD(MakeAssemblyFlat), 3},
        NumberCase{Source::kEnvironment, "KOR_STEP2_SWAP_MDADR", "-1", FIELD(SwapMDADR), 0},
        NumberCase{Source::kEnvironment, "KOR_STEP2_SWAP_MDADR", "2", FIELD(SwapMDADR), 2},
        NumberCase{Source::kEnvironment, "KOR_STEP2_VIEW_WINDOW_CONVERSION_RULE", "-1", FIELD(ViewWindowConversionRule),
                   0},
        NumberCase{Source::kEnvironment, "KOR_STEP2_VIEW_WINDOW_CONVERSION_RULE", "1", FIELD(ViewWindowConversionRule),
                   1},
        NumberCase{Source::kEnvironment, "KODBG", "3", FIELD(DebugLevel), 3},
        NumberCase{Source::kEnvironment, "KOR_STEP_DEBUG_LEVEL", "2", FIELD(DebugLevel), 2},
        // Read like atol and atof, but a value without a leading number
        // changes nothing, as in the other sources.
        NumberCase{Source::kEnvironment, "KOR_STEP2_CREATE_SEAM", "abc", FIELD(CreateSeam), 1},
        NumberCase{Source::kEnvironment, "KOR_STEP2_WRITE_OLD_FILE", "12abc", FIELD(WriteOldFile), 12},
        NumberCase{Source::kEnvironment, "KOR_STEP2_DEFAULT_LAYER_NUM", "", FIELD(DefaultLayerNumber), -1},
        NumberCase{Source::kEnvironment, "KOR_STEP2_CREATE_SEAM_TOLERANCE", "nan", FIELD(CreateSeamTolerance), -1.0},
        NumberCase{Source::kEnvironment, "KODBG", "99999999999", FIELD(DebugLevel), kLargest},
        NumberCase{Source::kEnvironment, "KODBG", "-99999999999999999999999", FIELD(DebugLevel), INT32_MIN}),
    [](const auto& info) { return std::string(info.param.name) + "_" + std::to_string(info.index); });

// With both debug variables set, KOR_STEP_DEBUG_LEVEL's value is the one kept, so ReadEnvironment
// must take it after KODBG.
TEST(StepToGavOptions, TheSecondDebugVariableWins) {
  OptionEnvironment environment({{"KODBG", "3"}, {"KOR_STEP_DEBUG_LEVEL", "1"}});
  Options options = Defaults();
  ReadEnvironment(options);
  EXPECT_EQ(options.DebugLevel, 1);
}

// One HealLevel text and the SkipHealing and FullHealing values it must leave.
struct HealCase {
  const char* level;
  bool skip;
  bool full;
};

TEST(StepToGavOptions, HealLevelSetsBothHealingFlags) {
  // 0 skips healing and 2 asks for full healing, while 1 and the out-of-range 5 clear both flags.
  const HealCase cases[] = {{"0", true, false}, {"2", false, true}, {"1", false, false}, {"5", false, false}};
  ScratchFolder folder;
  for (const HealCase& c : cases) {
    // Names the level in any failure from this pass.
    SCOPED_TRACE(c.level);
    const std::string name = std::string("heal") + c.level + ".ini";
    folder.Write(name, std::string("[STEP2GAV]\nHealLevel = ") + c.level + "\n");
    Options from_file = Defaults();
    // Both flags start true, so the check proves the reader writes each of them and not just the
    // one it turns on.
    from_file.SkipHealing = from_file.FullHealing = true;
    ReadConfigFile((folder / name).string(), from_file);
    EXPECT_EQ(from_file.SkipHealing, c.skip);
    EXPECT_EQ(from_file.FullHealing, c.full);

    // The same level through KOR_STEP2_HEAL_LEVEL must give the same pair.
    OptionEnvironment environment({{"KOR_STEP2_HEAL_LEVEL", c.level}});
    Options from_environment = Defaults();
    from_environment.SkipHealing = from_environment.FullHealing = true;
    ReadEnvironment(from_environment);
    EXPECT_EQ(from_environment.SkipHealing, c.skip);
    EXPECT_EQ(from_environment.FullHealing, c.full);
  }
}

// Instance ids are gathered, not replaced: -e switches, the EntityID key of the -c file and
// KOR_STEP2_ENTITY_ID all add to one set. a.stp is written so that the -i input exists.
TEST(StepToGavOptions, EntityIdsAboveZeroComeFromEverySource) {
  ScratchFolder folder;
  folder.Write("a.stp", "");
  folder.Write("ids.ini", "[STEP2GAV]\nEntityID = 5\n");
  folder.Write("bad.ini", "[STEP2GAV]\nEntityID = -3\n");
  OptionEnvironment environment({{"KOR_STEP2_ENTITY_ID", "9"}});
  Options options = Defaults();
  std::string input, output;
  frame::ScanLog log;
  // "#7" is how the programs' own messages name an instance.
  Arguments arguments({"STEP2gav", "-i" + (folder / "a.stp").string(), "-oout.gav", "-e12", "-e#7",
                       "-c" + (folder / "ids.ini").string()});
  // 12 and #7 from switches, 5 from ids.ini and 9 from the variable end in one set, though -c
  // comes last on the line.
  EXPECT_EQ(ParseCommandLine(arguments.argc(), arguments.argv(), input, output, options, log), 0);
  EXPECT_EQ(options.EntityID, (std::set<long>{5, 7, 9, 12}));

  // A switch value that is no instance number selects nothing: the run fails
  // rather than convert the whole file, naming the value.
  for (const char* value : {"0", "-4", "abc", "#", "12x", "#-3"}) {
    // Fresh options per value; the log is shared across passes, so each check reads only its last
    // entry.
    Options refused = Defaults();
    Arguments bad({"STEP2gav", "-i" + (folder / "a.stp").string(), "-oout.gav", std::string("-e") + value});
    // Expects kValueError and an error entry whose text repeats both the switch and the value.
    EXPECT_EQ(ParseCommandLine(bad.argc(), bad.argv(), input, output, refused, log), frame::kValueError) << value;
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().text, std::string("-e") + value + ": " + value +
                                   " is not an instance number (a whole number above 0, '#' before it allowed); "
                                   "nothing is converted");
    EXPECT_TRUE(log.back().error);
  }

  // An empty value selects nothing and changes nothing, from every source.
  for (const char* value : {"", "  "}) {
    // -e12 before the empty switch still counts and 9 comes from the variable still set, giving
    // {9, 12}; the empty switch adds only a non-error entry and the kIgnoredArgument result.
    Options kept = Defaults();
    Arguments empty({"STEP2gav", "-i" + (folder / "a.stp").string(), "-oout.gav", "-e12", std::string("-e") + value});
    EXPECT_EQ(ParseCommandLine(empty.argc(), empty.argv(), input, output, kept, log), frame::kIgnoredArgument);
    EXPECT_EQ(kept.EntityID, (std::set<long>{9, 12}));
    ASSERT_FALSE(log.empty());
    // Empty and blank-only values get different wording.
    EXPECT_EQ(log.back().text, std::string("-e ") +
                                   (*value == '\0' ? "has no value" : "has only blanks, which count as no value") +
                                   "; it selects no instance and changes nothing");
    EXPECT_FALSE(log.back().error);
  }

  // A 0 from the variable and -3 from bad.ini add nothing, leaving the set empty.
  environment.Set("KOR_STEP2_ENTITY_ID", "0");
  Options none = Defaults();
  ReadConfigFile((folder / "bad.ini").string(), none);
  ReadEnvironment(none);
  EXPECT_TRUE(none.EntityID.empty());
}

// Text keys are copied whole or not at all: the empty TextLogFileName keeps "keep.log", and the
// 261-character product name is dropped, leaving "Bracket" rather than a cut copy.
TEST(StepToGavOptions, ConfigurationTextsAreTakenWholeAndOnlyWhenNotEmpty) {
  ScratchFolder folder;
  folder.Write("texts.ini",
               "[STEP2GAV]\nSchemaFilesPath = C:/schemas\nXmlLogFileName = run.xml\nTextLogFileName =\n"
               "ConvertStepProductName = " +
                   std::string(261, 'n') + "\n");
  Options options = Defaults();
  SetOptionText(options.TextLogFileName, "keep.log");
  SetOptionText(options.ConvertStepProductName, "Bracket");
  ReadConfigFile((folder / "texts.ini").string(), options);
  EXPECT_STREQ(options.SchemaFilesPath, "C:/schemas");
  EXPECT_STREQ(options.XmlLogFileName, "run.xml");
  EXPECT_STREQ(options.TextLogFileName, "keep.log");
  EXPECT_STREQ(options.ConvertStepProductName, "Bracket");  // a cut name would match no product

  // A name that fits replaces the earlier one in the same option set.
  folder.Write("name.ini", "[STEP2GAV]\nConvertStepProductName = Housing\n");
  ReadConfigFile((folder / "name.ini").string(), options);
  EXPECT_STREQ(options.ConvertStepProductName, "Housing");
}

// Blanks inside the variable's value are kept.
TEST(StepToGavOptions, TheProductNameVariableIsTakenAsItIs) {
  OptionEnvironment environment({{"KOR_STEP2_CONVERT_STEP_PRODUCT_NAME", "Housing A"}});
  Options options = Defaults();
  ReadEnvironment(options);
  EXPECT_STREQ(options.ConvertStepProductName, "Housing A");
}

// A read file that leaves out SwapMDADR and ViewWindowConversionRule resets both to 0; an empty
// file name reads nothing, so the 5 survives there.
TEST(StepToGavOptions, AFileWithoutTheViewRulesResetsThem) {
  ScratchFolder folder;
  folder.Write("empty.ini", "[STEP2GAV]\nConvertLayer = 1\n");
  Options options = Defaults();
  options.SwapMDADR = 5;
  options.ViewWindowConversionRule = 3;
  ReadConfigFile((folder / "empty.ini").string(), options);
  EXPECT_EQ(options.SwapMDADR, 0);
  EXPECT_EQ(options.ViewWindowConversionRule, 0);

  Options untouched = Defaults();
  untouched.SwapMDADR = 5;
  ReadConfigFile("", untouched);  // no file named: nothing is read
  EXPECT_EQ(untouched.SwapMDADR, 5);
}

// Keys under [GAV2STEP] have no effect: ConvertLayer keeps its default true, and CreateSeam takes
// 0 from [STEP2GAV], not 2.
TEST(StepToGavOptions, OnlyTheStep2gavSectionCounts) {
  ScratchFolder folder;
  folder.Write("both.ini", "[GAV2STEP]\nConvertLayer = 0\nCreateSeam = 2\n[STEP2GAV]\nCreateSeam = 0\n");
  Options options = Defaults();
  ReadConfigFile((folder / "both.ini").string(), options);
  EXPECT_TRUE(options.ConvertLayer);
  EXPECT_EQ(options.CreateSeam, 0);
}

// One switch letter, its value text, the field it must reach and the value expected there.
struct SwitchCase {
  char letter;
  const char* value;
  Getter field;
  double expected;
};

TEST(StepToGavOptions, OwnSwitches) {
  // Notable rows: -J2 gives 1 although the file and variable keep 2, and -A2 gives 0 while -A3 and
  // -A-1 give 1. An out-of-range -S or -Y keeps the default, and -R and -h set their flag whatever
  // follows. A value with no number, or inf or nan, leaves the field at its default.
  const SwitchCase cases[] = {
      {'1', "0.5", FIELD(PointTolerance), 0.5},
      {'2', "0.25", FIELD(ApproximationTolerance), 0.25},
      {'3', "0.125", FIELD(AngleTolerance), 0.125},
      {'4', "2", FIELD(ShortCurveTolerance), 2},
      {'5', "3", FIELD(MergeTolerance), 3},
      {'6', "4", FIELD(ShortSegmentTolerance), 4},
      {'D', "0.02", FIELD(CreateSeamTolerance), 0.02},
      {'T', "0.3", FIELD(MaxAllowableFileTol), 0.3},
      {'L', "7", FIELD(DefaultLayerNumber), 7},
      {'N', "3", FIELD(NurbsPromotionSurfaceType), 3},
      {'r', "2", FIELD(WriteOldFileRev), 2},
      {'v', "5", FIELD(WriteOldFile), 5},
      {'J', "2", FIELD(DirectConvert2ByteCharacter), 1},
      {'S', "2", FIELD(CreateSeam), 2},
      {'S', "5", FIELD(CreateSeam), 1},  // the range every other source keeps to
      {'Y', "1", FIELD(ConvertPolyLoop), 1},
      {'Y', "9", FIELD(ConvertPolyLoop), 2},
      {'Y', "-1", FIELD(ConvertPolyLoop), 2},
      {'A', "2", FIELD(XConvertSystemProperty), 0},
      {'A', "3", FIELD(XConvertSystemProperty), 1},
      {'A', "-1", FIELD(XConvertSystemProperty), 1},
      {'k', "1", FIELD(AttachKey), 1},
      {'t', "0", FIELD(ConvertLineType), 0},
      {'t', "", FIELD(ConvertLineType), 0},  // a flag without a number is 0
      {'w', "0", FIELD(ConvertLineWidth), 0},
      // -R and -h take no number: what follows them is not read.
      {'R', "", FIELD(SkipHealing), 1},
      {'R', "0", FIELD(SkipHealing), 1},
      {'h', "0", FIELD(FullHealing), 1},
      {'h', "anything", FIELD(FullHealing), 1},
      // No number: the field keeps its value.
      {'T', "abc", FIELD(MaxAllowableFileTol), 0.01},
      {'S', "", FIELD(CreateSeam), 1},
      {'L', "x", FIELD(DefaultLayerNumber), -1},
      {'1', "inf", FIELD(PointTolerance), 0.0},
      {'1', "nan", FIELD(PointTolerance), 0.0},
      {'v', "99999999999", FIELD(WriteOldFile), kLargest},
  };
  for (const SwitchCase& c : cases) {
    Options options = Defaults();
    // True means the letter is handled here; the getter then checks where the value went.
    EXPECT_TRUE(ScanOwnSwitch(c.letter, c.value, options));
    EXPECT_EQ(c.field(options), c.expected) << "-" << c.letter << c.value;
  }
  // Letters ScanOwnSwitch must refuse, -c and -e among them, which ParseCommandLine takes in the
  // tests above.
  Options options = Defaults();
  for (char letter : {'Z', 'C', 'X', 'f', 'E', 'O', 'a', '7', '0'})
    EXPECT_FALSE(ScanOwnSwitch(letter, "1", options)) << letter;
}

// PointTolerance and MaxAllowableFileTol given to AdjustOptions, and the values expected after it.
struct ToleranceCase {
  double point_in, file_in, point_out, file_out;
};

TEST(StepToGavOptions, AdjustmentsKeepTheTolerancesUsable) {
  // A point tolerance of -0.5 or -0.7 sets both to -1, e.g. -0.7 with 0.5 gives -1, -1. A point
  // tolerance of -0.2 becomes 0 and leaves the file tolerance, so -0.2 with 0.5 gives 0, 0.5. A
  // file tolerance of -0.5 or -0.7 becomes -1. The tested -0.2, 0 and 5e-7 become 0.01, while 1e-6
  // and 0.05 are kept.
  const ToleranceCase cases[] = {
      {0.0, 0.0, 0.0, 0.01},  {-0.7, 0.5, -1.0, -1.0},    {-0.5, 0.3, -1.0, -1.0}, {-0.2, 0.5, 0.0, 0.5},
      {0.0, -0.7, 0.0, -1.0}, {0.0, -0.5, 0.0, -1.0},     {0.0, -0.2, 0.0, 0.01},  {0.0, 5e-7, 0.0, 0.01},
      {0.0, 1e-6, 0.0, 1e-6}, {0.002, 0.05, 0.002, 0.05},
  };
  for (const ToleranceCase& c : cases) {
    Options options = Defaults();
    options.PointTolerance = c.point_in;
    options.MaxAllowableFileTol = c.file_in;
    // The input name a.stp is no XML name, so the log-renaming rule plays no part in these rows.
    AdjustOptions(options, "a.stp");
    EXPECT_EQ(options.PointTolerance, c.point_out) << c.point_in << " " << c.file_in;
    EXPECT_EQ(options.MaxAllowableFileTol, c.file_out) << c.point_in << " " << c.file_in;
  }
}

// Input name, the XML log name set before AdjustOptions, and the log name expected after it.
struct LogNameCase {
  const char* input;
  std::string log;
  std::string expected;
};

// Only a log that names the XML input itself is renamed.
TEST(StepToGavOptions, AnXmlInputKeepsItsNameFromTheXmlLog) {
  // 254 'r's plus ".xml" make 258 bytes, so all of "_log" would pass 260; only "_l" fits, giving
  // 260.
  const std::string long_name = std::string(254, 'r') + ".xml";
  // "_log" is appended only when the log names the input itself: an .xml input in any letter case,
  // or a .p28 one. A "./" prefix and backslash or slash count as the same path, and the result
  // keeps the log's own spelling. A different log name, a .stp input, a name with no extension and
  // an empty log stay as they are.
  const LogNameCase cases[] = {
      {"a.xml", "a.xml", "a.xml_log"},
      {"a.XML", "a.XML", "a.XML_log"},
      {"a.p28", "./a.p28", "./a.p28_log"},
      {"dir\\b.Xml", "dir/b.Xml", "dir/b.Xml_log"},
      {"a.xml", "run", "run"},
      {"a.xml", "run.xml", "run.xml"},
      {"a.stp", "a.stp", "a.stp"},  // not written at all: the scan refuses it
      {"xml", "xml", "xml"},
      {"a.xml", "", ""},
      {long_name.c_str(), long_name, long_name + "_l"},  // at most 260 bytes
  };
  for (const LogNameCase& c : cases) {
    Options options = Defaults();
    SetOptionText(options.XmlLogFileName, c.log);
    AdjustOptions(options, c.input);
    EXPECT_EQ(std::string(options.XmlLogFileName), c.expected) << c.input;
  }
}

// defaults < switches < configuration file < environment < adjustments
TEST(StepToGavOptions, LaterSourcesWin) {
  // -c comes last on the line, yet the file still outranks -S0, -d2, -Y1 and -T0.5, so precedence
  // goes by source, not position. MaxAllowableFileTol traces the whole chain: the file's 0
  // replaces -T0.5, and the adjustment turns it into 0.01.
  ScratchFolder folder;
  folder.Write("a.stp", "");
  folder.Write("options.ini",
               "[STEP2GAV]\nCreateSeam = 2\nConvertLayer = 0\nMaxAllowableFileTol = 0\nDebugLevel = 3\n"
               "ConvertPolyLoop = 3\nAnalyticCurveMask = 3\n");
  // Variables for ConvertLayer, ConvertPolyLoop and DebugLevel override values the file also sets.
  OptionEnvironment environment(
      {{"KOR_STEP2_CONVERT_LAYER", "1"}, {"KOR_STEP2_CONVERT_POLY_LOOP", "0"}, {"KODBG", "4"}});
  Options options = Defaults();
  std::string input, output;
  frame::ScanLog log;
  Arguments arguments({"STEP2gav", "-i" + (folder / "a.stp").string(), "-oout.gav", "-S0", "-T0.5", "-d2", "-Y1",
                       "-c" + (folder / "options.ini").string()});
  // One ParseCommandLine call takes the switches, the -c file and the environment and applies the
  // adjustments; it returns 0 here.
  EXPECT_EQ(ParseCommandLine(arguments.argc(), arguments.argv(), input, output, options, log), 0);
  EXPECT_EQ(options.CreateSeam, 2);              // file over switch
  EXPECT_TRUE(options.ConvertLayer);             // environment over file over default
  EXPECT_EQ(options.ConvertPolyLoop, 0);         // environment over file over switch
  EXPECT_EQ(options.DebugLevel, 4);              // environment over file over switch
  EXPECT_EQ(options.MaxAllowableFileTol, 0.01);  // adjustment over file over switch
  EXPECT_EQ(options.AnalyticCurveMask, 3);       // file over default
}

// A -c naming a file that does not exist makes ParseCommandLine return 60 instead of 0, and
// CreateSeam stays at its default 1.
TEST(StepToGavOptions, NoConfigurationFileNoKeys) {
  ScratchFolder folder;
  folder.Write("a.stp", "");
  Options options = Defaults();
  std::string input, output;
  frame::ScanLog log;
  Arguments arguments(
      {"STEP2gav", "-i" + (folder / "a.stp").string(), "-oout.gav", "-c" + (folder / "none.ini").string()});
  EXPECT_EQ(ParseCommandLine(arguments.argc(), arguments.argv(), input, output, options, log), 60);
  EXPECT_EQ(options.CreateSeam, 1);
}

}  // namespace
