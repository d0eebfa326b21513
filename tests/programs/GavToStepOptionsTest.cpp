/*
 * Tests how the gav-to-STEP options are filled in and corrected: their defaults, the [GAV2STEP]
 * section of a configuration file, environment variables, the program's own switches, product
 * profiles and the final adjustments, each alone and then together through ParseCommandLine. Each
 * test starts from Defaults(), applies one source or step to an Options value, and checks fields,
 * bit masks or texts afterwards. Configuration files are written to a ScratchFolder, one new file
 * per read. Environment variables are set through OptionEnvironment for the life of that object,
 * so cases do not leak into one another.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "GavToStepCommandLine.h"
#include "OptionTestSupport.h"
#include "ProgramRunner.h"

namespace {

using Options = ko_QnGavToStepOpt;
using testing_support::Arguments;
using testing_support::OptionEnvironment;
using testing_support::ScratchFolder;

using FlagRow = testing_support::FlagRow<Options>;

// Every boolean option: its configuration key, its environment variable, the member it sets and
// its default. The flag tests flip one row at a time and then check every other row still holds
// its default, so a flag left out of this table is neither tested nor guarded against being
// changed by another key.
const FlagRow kFlags[] = {
    {"ExportP28Xml", "KOR_2STEP_EXPORT_P28_XML", &Options::ExportP28Xml, false},
    {"ConvertToSolidModelAll", "KOR_2STEP_CONVERT_TO_SOLID_MODEL_ALL", &Options::ConvertToSolidModelAll, false},
    {"ConvertIsolatedFacesToAdvancedFace", "KOR_2STEP_CONVERT_ISOLATED_FACE_TO_ADVANCED_FACE",
     &Options::ConvertIsolatedFacesToAdvancedFace, true},
    {"XConvertSystemProperty", "KOR_2STEP_CONV_SYSTEM_PROPERTY", &Options::XConvertSystemProperty, true},
    {"XConvertUserProperty", "KOR_2STEP_CONV_USER_PROPERTY", &Options::XConvertUserProperty, false},
    {"XConvertMaterial", "KOR_2STEP_CONV_MATERIAL", &Options::XConvertMaterial, false},
    {"ConvertDensity", "KOR_2STEP_CONV_DENSITY", &Options::ConvertDensity, false},
    {"ConvertMassProperty", "KOR_2STEP_CONV_MASS_PROPERTY", &Options::ConvertMassProperty, false},
    {"ConvertPolygon", "KOR_2STEP_CONVERT_POLYGON", &Options::ConvertPolygon, false},
    {"ConvertDatumPlane", "KOR_2STEP_CONVERT_DATUM_PLANE", &Options::ConvertDatumPlane, true},
    {"ConvertDatumCoordinateSystem", "KOR_2STEP_CONVERT_DATUM_COORDINATE_SYSTEM",
     &Options::ConvertDatumCoordinateSystem, true},
    {"ConvertDatumAxis", "KOR_2STEP_CONVERT_DATUM_AXIS", &Options::ConvertDatumAxis, false},
    {"XConvertView", "KOR_2STEP_CONVERT_VIEW", &Options::XConvertView, false},
    {"XConvertNote", "KOR_2STEP_CONVERT_NOTE", &Options::XConvertNote, false},
    {"XConvertGDT", "KOR_2STEP_CONVERT_GDT", &Options::XConvertGDT, false},
    {"XConvertDimension", "KOR_2STEP_CONVERT_DIMENSION", &Options::XConvertDimension, false},
    {"XConvertSurfFinish", "KOR_2STEP_CONVERT_SURF_FINISH", &Options::XConvertSurfFinish, false},
    {"XConvertSpotWeld", "KOR_2STEP_CONVERT_SPOT_WELD", &Options::XConvertSpotWeld, false},
    {"XConvertLineWeld", "KOR_2STEP_CONVERT_LINE_WELD", &Options::XConvertLineWeld, false},
    {"XConvertLocator", "KOR_2STEP_CONVERT_LOCATOR", &Options::XConvertLocator, false},
    {"XConvertSymbol", "KOR_2STEP_CONVERT_SYMBOL", &Options::XConvertSymbol, false},
    {"WriteUVDataToStepFile", "KOR_2STEP_WRITE_UV_DATA_TO_STEP_FILE", &Options::WriteUVDataToStepFile, false},
    {"UseVolumeNameAsFaceName", "KOR_2STEP_USE_VOLUME_NAME_AS_FACE_NAME", &Options::UseVolumeNameAsFaceName, true},
    {"ConvertEmptyPart", "KOR_2STEP_CONVERT_EMPTY_PART", &Options::ConvertEmptyPart, true},
    {"AttachKey", "KOR_2STEP_CONV_ENTITY_ID", &Options::AttachKey, false},
    {"ModifyStepHeader", "KOR_2STEP_MODIFY_STEP_HEADER", &Options::ModifyStepHeader, true},
    {"RemoveStepEncodedStringLineFeed", "KOR_2STEP_REMOVE_STEP_ENCODED_STRING_LINE_FEED",
     &Options::RemoveStepEncodedStringLineFeed, true},
    {"UseAsciiFileName", "KOR_2STEP_USE_ASCII_FILE_NAME", &Options::UseAsciiFileName, true},
    {"UseOldAssemblyExpression", "KOR_2STEP_USE_OLD_ASSEMBLY_EXPRESSION", &Options::UseOldAssemblyExpression, false},
    {"UseFileNameAsPartName", "KOR_2STEP_USE_FILENAME_AS_PARTNAME", &Options::UseFileNameAsPartName, false},
    {"AllowMirrorInstance", "KOR_2STEP_MIRROR_INSTANCE", &Options::AllowMirrorInstance, false},
    {"UseDraughtingFont", "KOR_2STEP_USE_DRAUGHTING_FONT", &Options::UseDraughtingFont, true},
    {"UseDefaultColorForColorlessIsoCurve", "KOR_2STEP_USE_DEFAULT_COLOR_FOR_COLORLESS_ISOCURVE",
     &Options::UseDefaultColorForColorlessIsoCurve, false},
    {"AvoidErrorForFailedValidationProperty", "KOR_2STEP_AVOID_ERROR_FOR_FAILED_VALIDATION_PROPERTY",
     &Options::AvoidErrorForFailedValidationProperty, false},
    {"AP214RepresentationItemFormat", "KOR_2STEP_AP214_REPRESENTATION_ITEM_FORMAT",
     &Options::AP214RepresentationItemFormat, false},
};

// The baseline for nearly every case, so each expectation below is a change from SetDefaultOptions
// rather than from an uninitialized struct.
Options Defaults() {
  Options options;
  SetDefaultOptions(options);
  return options;
}

// Passes the whole table, so one call checks both that the chosen field changed and that no other
// flag did.
void ExpectOnlyFlipped(const Options& options, const FlagRow& flipped) {
  testing_support::ExpectOnlyFlipped(options, kFlags, flipped);
}

// A default-true flag is turned off with "0"; a default-false flag is turned on with "-2", so the
// tests also expect a negative nonzero value to count as true.
std::string FlipValue(const FlagRow& row) { return row.default_value ? "0" : "-2"; }

// Each call gets a file of its own: the kernel keeps the last file it parsed.
std::string WriteConfig(const ScratchFolder& folder, const std::string& name, const std::string& lines) {
  // The reader only looks inside the [GAV2STEP] section, so every file gets that header first.
  folder.Write(name, "[GAV2STEP]\n" + lines);
  return (folder / name).string();
}

// Starts from fields set to non-default values (Protocol 1, a nonempty User) to show that
// SetDefaultOptions overwrites every field, texts included, not just fields left unset.
TEST(GavToStepOptions, Defaults) {
  Options dirty;
  dirty.Protocol = 1;
  dirty.User[0] = 'x';
  SetDefaultOptions(dirty);
  const Options& o = dirty;
  for (const FlagRow& row : kFlags) EXPECT_EQ(o.*row.field, row.default_value) << row.key;
  EXPECT_EQ(o.DebugLevel, 0);
  EXPECT_EQ(o.ProductId, 100981);
  EXPECT_EQ(o.Protocol, 3);
  EXPECT_EQ(o.FileVersion, 0);
  EXPECT_EQ(o.ExternalReference, 0);
  EXPECT_EQ(o.ConvertLayer, 1);
  EXPECT_EQ(o.ConvertVisibility, 15);
  EXPECT_EQ(o.AnalyticCurveMask, 7);
  EXPECT_FALSE(o.ForceUnspecifiedCurveForm);
  EXPECT_EQ(o.AnalyticSurfaceMask, 255);
  EXPECT_FALSE(o.ForceUnspecifiedSurfaceForm);
  EXPECT_STREQ(o.User, "");
  EXPECT_STREQ(o.Organization, "");
  EXPECT_STREQ(o.Authorization, "");
  EXPECT_EQ(o.ConvertValidationProperty, 0);
  EXPECT_EQ(o.SwapMDADR, 0);
  EXPECT_EQ(o.ViewWindowConversionRule, 0);
}

// Each configuration file holds only the one key, so any second field that changes can only have
// been set by that key.
TEST(GavToStepOptions, EachFlagKeySetsItsOwnField) {
  ScratchFolder folder;
  for (const FlagRow& row : kFlags) {
    Options options = Defaults();
    ReadConfigFile(WriteConfig(folder, std::string(row.key) + ".ini", std::string(row.key) + " = " + FlipValue(row)),
                   options);
    ExpectOnlyFlipped(options, row);
  }
}

TEST(GavToStepOptions, EachFlagVariableSetsItsOwnField) {
  for (const FlagRow& row : kFlags) {
    // The variable exists only while this iteration's OptionEnvironment is alive, so each row is
    // read alone.
    OptionEnvironment environment({{row.variable, FlipValue(row)}});
    Options options = Defaults();
    ReadEnvironment(options);
    ExpectOnlyFlipped(options, row);
  }
}

using Getter = std::function<double(const Options&)>;
// Casts every field, whether long, bool or mask, to double, so one NumberCase type can check any
// of them with a single comparison.
#define FIELD(name) [](const Options& o) { return static_cast<double>(o.name); }

using NumberCase = testing_support::NumberCase<Options>;
using testing_support::Source;

class GavToStepNumber : public ::testing::TestWithParam<NumberCase> {};

// ReadCase gets the section name and both readers, so one case type covers configuration keys and
// environment variables; the source stored in the case picks which one is used.
TEST_P(GavToStepNumber, EndsInTheFieldsRange) {
  const NumberCase& c = GetParam();
  const Options options = testing_support::ReadCase(c, "GAV2STEP", Defaults(), ReadConfigFile, ReadEnvironment);
  EXPECT_EQ(c.field(options), c.expected);
}

// Protocol keys map 203 to 1, 214 to 3 and 242 to 4, and other numbers leave the default 3.
// FileVersion "ed2" gives 2 and "TC" gives 1. Out-of-range values fall back to a default or are
// clamped: ConvertLayer 5 becomes 2. Each mask bit has two keys: clearing Line takes the curve
// mask 7 to 6, and setting Parabola takes it to 7|16 = 23. AnalyticTorus = 0 clears both 16 and
// 32, so the mask is 255-48 = 207. Values that are not whole numbers, such as "1e3", leave the
// field as it was.
INSTANTIATE_TEST_SUITE_P(
    ConfigurationKeys, GavToStepNumber,
    ::testing::Values(NumberCase{Source::kConfig, "Protocol", "203", FIELD(Protocol), 1},
                      NumberCase{Source::kConfig, "Protocol", "242", FIELD(Protocol), 4},
                      NumberCase{Source::kConfig, "Protocol", "214", FIELD(Protocol), 3},
                      NumberCase{Source::kConfig, "Protocol", "5", FIELD(Protocol), 3},
                      NumberCase{Source::kConfig, "Protocole", "203", FIELD(Protocol), 1},
                      NumberCase{Source::kConfig, "FileVersion", "ed2", FIELD(FileVersion), 2},
                      NumberCase{Source::kConfig, "FileVersion", "TC", FIELD(FileVersion), 1},
                      NumberCase{Source::kConfig, "FileVersion", "ed3", FIELD(FileVersion), 0},
                      NumberCase{Source::kConfig, "ExternalReference", "-2", FIELD(ExternalReference), -2},
                      NumberCase{Source::kConfig, "ExternalReference", "3", FIELD(ExternalReference), 0},
                      NumberCase{Source::kConfig, "ConvertLayer", "0", FIELD(ConvertLayer), 0},
                      NumberCase{Source::kConfig, "ConvertLayer", "5", FIELD(ConvertLayer), 2},
                      NumberCase{Source::kConfig, "ConvertVisibility", "-1", FIELD(ConvertVisibility), 15},
                      NumberCase{Source::kConfig, "ConvertVisibility", "3", FIELD(ConvertVisibility), 3},
                      NumberCase{Source::kConfig, "ConvertValidationProperty", "5", FIELD(ConvertValidationProperty),
                                 5},
                      NumberCase{Source::kConfig, "SwapMDADR", "1", FIELD(SwapMDADR), 1},
                      NumberCase{Source::kConfig, "ViewWindowConversionRule", "1", FIELD(ViewWindowConversionRule), 1},
                      NumberCase{Source::kConfig, "DebugLevel", "2", FIELD(DebugLevel), 2},
                      NumberCase{Source::kConfig, "AnalyticLine", "0", FIELD(AnalyticCurveMask), 6},
                      NumberCase{Source::kConfig, "LineSwitch", "0", FIELD(AnalyticCurveMask), 6},
                      NumberCase{Source::kConfig, "AnalyticCircle", "0", FIELD(AnalyticCurveMask), 5},
                      NumberCase{Source::kConfig, "CircleSwitch", "0", FIELD(AnalyticCurveMask), 5},
                      NumberCase{Source::kConfig, "AnalyticEllipse", "0", FIELD(AnalyticCurveMask), 3},
                      NumberCase{Source::kConfig, "EllipseSwitch", "0", FIELD(AnalyticCurveMask), 3},
                      NumberCase{Source::kConfig, "AnalyticParabola", "1", FIELD(AnalyticCurveMask), 23},
                      NumberCase{Source::kConfig, "ParabolaSiwtch", "1", FIELD(AnalyticCurveMask), 23},
                      NumberCase{Source::kConfig, "ParabolaSwitch", "1", FIELD(AnalyticCurveMask), 23},
                      NumberCase{Source::kConfig, "AnalyticHyperbola", "1", FIELD(AnalyticCurveMask), 15},
                      NumberCase{Source::kConfig, "HyperbolaSwitch", "1", FIELD(AnalyticCurveMask), 15},
                      NumberCase{Source::kConfig, "AnalyticPlane", "0", FIELD(AnalyticSurfaceMask), 254},
                      NumberCase{Source::kConfig, "PlaneSwitch", "0", FIELD(AnalyticSurfaceMask), 254},
                      NumberCase{Source::kConfig, "AnalyticSphere", "0", FIELD(AnalyticSurfaceMask), 253},
                      NumberCase{Source::kConfig, "SphereSwitch", "0", FIELD(AnalyticSurfaceMask), 253},
                      NumberCase{Source::kConfig, "AnalyticCylinder", "0", FIELD(AnalyticSurfaceMask), 251},
                      NumberCase{Source::kConfig, "CylinderSwitch", "0", FIELD(AnalyticSurfaceMask), 251},
                      NumberCase{Source::kConfig, "AnalyticCone", "0", FIELD(AnalyticSurfaceMask), 247},
                      NumberCase{Source::kConfig, "ConeSwitch", "0", FIELD(AnalyticSurfaceMask), 247},
                      NumberCase{Source::kConfig, "AnalyticTorus", "0", FIELD(AnalyticSurfaceMask), 207},
                      NumberCase{Source::kConfig, "TorusSwitch", "0", FIELD(AnalyticSurfaceMask), 207},
                      NumberCase{Source::kConfig, "AnalyticDegenTorus", "0", FIELD(AnalyticSurfaceMask), 223},
                      NumberCase{Source::kConfig, "DegenTorusSwitch", "0", FIELD(AnalyticSurfaceMask), 223},
                      NumberCase{Source::kConfig, "AnalyticRevolution", "0", FIELD(AnalyticSurfaceMask), 191},
                      NumberCase{Source::kConfig, "RevolvedSwitch", "0", FIELD(AnalyticSurfaceMask), 191},
                      NumberCase{Source::kConfig, "AnalyticTabcyl", "0", FIELD(AnalyticSurfaceMask), 127},
                      NumberCase{Source::kConfig, "TabulatedSwitch", "0", FIELD(AnalyticSurfaceMask), 127},
                      // Malformed values change nothing.
                      NumberCase{Source::kConfig, "ConvertLayer", "x", FIELD(ConvertLayer), 1},
                      NumberCase{Source::kConfig, "Protocol", "abc", FIELD(Protocol), 3},
                      NumberCase{Source::kConfig, "ExternalReference", "1e3", FIELD(ExternalReference), 0}),
    [](const auto& info) { return std::string(info.param.name) + "_" + std::to_string(info.index); });

// The same fields read from variables. Editions are matched without regard to case ("Ed2", "tc"),
// but the bare number "2" is not an edition. A mask of -1 gives mask 0 and also sets the
// force-unspecified flag. A layer of -1 becomes 2. The debug level comes from either of two
// variables, and a value too large for an int saturates at INT32_MAX.
INSTANTIATE_TEST_SUITE_P(
    EnvironmentVariables, GavToStepNumber,
    ::testing::Values(
        NumberCase{Source::kEnvironment, "KOR_2STEP_PROTOCOL", "203", FIELD(Protocol), 1},
        NumberCase{Source::kEnvironment, "KOR_2STEP_PROTOCOL", "242", FIELD(Protocol), 4},
        NumberCase{Source::kEnvironment, "KOR_2STEP_PROTOCOL", "999", FIELD(Protocol), 3},
        NumberCase{Source::kEnvironment, "KOR_2STEP_PROTOCOL", "abc", FIELD(Protocol), 3},
        NumberCase{Source::kEnvironment, "KOR_2STEP_FILEVERSION", "Ed2", FIELD(FileVersion), 2},
        NumberCase{Source::kEnvironment, "KOR_2STEP_FILEVERSION", "tc", FIELD(FileVersion), 1},
        NumberCase{Source::kEnvironment, "KOR_2STEP_FILEVERSION", "2", FIELD(FileVersion), 0},
        NumberCase{Source::kEnvironment, "KOR_2STEP_EXTERNAL_REFERENCE", "-1", FIELD(ExternalReference), -1},
        NumberCase{Source::kEnvironment, "KOR_2STEP_EXTERNAL_REFERENCE", "7", FIELD(ExternalReference), 0},
        NumberCase{Source::kEnvironment, "KOR_2STEP_CONVERT_LAYER", "2", FIELD(ConvertLayer), 2},
        NumberCase{Source::kEnvironment, "KOR_2STEP_CONVERT_LAYER", "-1", FIELD(ConvertLayer), 2},
        NumberCase{Source::kEnvironment, "KOR_2STEP_CONVERT_VISIBILITY", "-4", FIELD(ConvertVisibility), 15},
        NumberCase{Source::kEnvironment, "KOR_2STEP_CONVERT_VISIBILITY", "1", FIELD(ConvertVisibility), 1},
        NumberCase{Source::kEnvironment, "KOR_2STEP_ANALYTIC_CURVE", "3", FIELD(AnalyticCurveMask), 3},
        NumberCase{Source::kEnvironment, "KOR_2STEP_ANALYTIC_CURVE", "-1", FIELD(AnalyticCurveMask), 0},
        NumberCase{Source::kEnvironment, "KOR_2STEP_ANALYTIC_CURVE", "-1", FIELD(ForceUnspecifiedCurveForm), 1},
        NumberCase{Source::kEnvironment, "KOR_2STEP_ANALYTIC_SURFACE", "12", FIELD(AnalyticSurfaceMask), 12},
        NumberCase{Source::kEnvironment, "KOR_2STEP_ANALYTIC_SURFACE", "-1", FIELD(AnalyticSurfaceMask), 0},
        NumberCase{Source::kEnvironment, "KOR_2STEP_ANALYTIC_SURFACE", "-1", FIELD(ForceUnspecifiedSurfaceForm), 1},
        NumberCase{Source::kEnvironment, "KOR_2STEP_CONV_VALIDATION_PROPERTY", "-1", FIELD(ConvertValidationProperty),
                   0},
        NumberCase{Source::kEnvironment, "KOR_2STEP_CONV_VALIDATION_PROPERTY", "15", FIELD(ConvertValidationProperty),
                   15},
        NumberCase{Source::kEnvironment, "KOR_2STEP_SWAP_MDADR", "-1", FIELD(SwapMDADR), 0},
        NumberCase{Source::kEnvironment, "KOR_2STEP_SWAP_MDADR", "1", FIELD(SwapMDADR), 1},
        NumberCase{Source::kEnvironment, "KOR_2STEP_VIEW_WINDOW_CONVERSION_RULE", "-2", FIELD(ViewWindowConversionRule),
                   0},
        NumberCase{Source::kEnvironment, "KOR_2STEP_VIEW_WINDOW_CONVERSION_RULE", "1", FIELD(ViewWindowConversionRule),
                   1},
        NumberCase{Source::kEnvironment, "KODBG", "2", FIELD(DebugLevel), 2},
        NumberCase{Source::kEnvironment, "KOR_STEP_DEBUG_LEVEL", "3", FIELD(DebugLevel), 3},
        NumberCase{Source::kEnvironment, "KOR_STEP_DEBUG_LEVEL", "99999999999", FIELD(DebugLevel), INT32_MAX}),
    [](const auto& info) { return std::string(info.param.name) + "_" + std::to_string(info.index); });

// Both keys are present with different values, and the older "Protocole" wins: 242 gives 4.
TEST(GavToStepOptions, TheFirstProtocolKeyPresentDecides) {
  ScratchFolder folder;
  Options options = Defaults();
  ReadConfigFile(WriteConfig(folder, "both.ini", "Protocole = 242\nProtocol = 203\n"), options);
  EXPECT_EQ(options.Protocol, 4);

  // The older key is read first; a newer "Protocol" only counts without it.
  Options malformed = Defaults();
  // A malformed "Protocole" counts as absent here, so "Protocol = 203" decides and gives 1.
  ReadConfigFile(WriteConfig(folder, "bad.ini", "Protocole = x\nProtocol = 203\n"), malformed);
  EXPECT_EQ(malformed.Protocol, 1);
}

// ProductMode 0 or 1 selects AP214 (3). ProductMode 2 leaves the protocol alone. A later Protocol
// key still overrides it.
TEST(GavToStepOptions, ProductModeMeansAP214UntilAProtocolKeySaysOtherwise) {
  struct Case {
    const char* lines;
    long protocol;
  };
  const Case cases[] = {{"ProductMode = 0\n", 3},
                        {"ProductMode = 1\n", 3},
                        {"ProductMode = 2\n", 1},
                        {"ProductMode = 1\nProtocol = 242\n", 4}};
  ScratchFolder folder;
  int n = 0;
  for (const Case& c : cases) {
    Options options = Defaults();
    // Starts from protocol 1 rather than the default 3, so a ProductMode that selects AP214 is
    // seen to change the field.
    options.Protocol = 1;
    ReadConfigFile(WriteConfig(folder, "mode" + std::to_string(n++) + ".ini", c.lines), options);
    EXPECT_EQ(options.Protocol, c.protocol) << c.lines;
  }
}

// AnalyticTorus = 0 clears bits 16 and 32, and then AnalyticDegenTorus = 1 sets 32 again, giving
// 239.
TEST(GavToStepOptions, TorusKeysAndTheAdjustments) {
  ScratchFolder folder;
  Options options = Defaults();
  ReadConfigFile(WriteConfig(folder, "torus.ini", "AnalyticTorus = 0\nAnalyticDegenTorus = 1\n"), options);
  EXPECT_EQ(options.AnalyticSurfaceMask, 255 - 16);  // the degenerate torus came back
  // AdjustOptions clears bit 32 whenever bit 16 is clear, so 239 becomes 207.
  AdjustOptions(options, "out.stp");
  EXPECT_EQ(options.AnalyticSurfaceMask, 255 - 16 - 32);  // but not without the torus

  Options first_key_wins = Defaults();
  // Two keys for one bit: the first one present decides, so LineSwitch = 0 is ignored and the mask
  // stays at the default 7.
  ReadConfigFile(WriteConfig(folder, "pair.ini", "AnalyticLine = 1\nLineSwitch = 0\n"), first_key_wins);
  EXPECT_EQ(first_key_wins.AnalyticCurveMask, 7);
}

TEST(GavToStepOptions, CadmeisterOptionComesBeforeTheMaskKeys) {
  ScratchFolder folder;
  Options options = Defaults();
  // CadmeisterOption = 1 sets the curve mask to lines and circles, the surface mask to 15 and the
  // edition to 1. AnalyticCircle = 1 leaves the circle bit set, so the curve mask stays 3.
  ReadConfigFile(WriteConfig(folder, "cad.ini", "CadmeisterOption = 1\nAnalyticCircle = 1\n"), options);
  EXPECT_EQ(options.AnalyticCurveMask, 1 | 2);
  EXPECT_EQ(options.AnalyticSurfaceMask, 15);
  EXPECT_EQ(options.FileVersion, 1);

  Options off = Defaults();
  // Reads the option alone; a value of 0 changes neither the masks nor the edition.
  ReadCadmeisterOption(WriteConfig(folder, "off.ini", "CadmeisterOption = 0\n"), off);
  EXPECT_EQ(off.AnalyticCurveMask, 7);
  EXPECT_EQ(off.FileVersion, 0);
}

// Log file names are set first so the test can see whether an empty or overlong value replaces
// them.
TEST(GavToStepOptions, ConfigurationTexts) {
  ScratchFolder folder;
  Options options = Defaults();
  SetOptionText(options.TextLogFileName, "keep.log");
  SetOptionText(options.XmlLogFileName, "keep.xml");
  // Values arrive as they are, in whatever code page the file was written in.
  ReadConfigFile(WriteConfig(folder, "texts.ini",
                             "SchemaFilesPath = C:/schemas\nTextLogFileName =\nUser = \x93\xFA\n"
                             "Organization = " +
                                 std::string(300, 'o') + "\nXmlLogFileName = " + std::string(300, 'x') + "\n"),
                 options);
  EXPECT_STREQ(options.SchemaFilesPath, "C:/schemas");
  // An empty value keeps the earlier name rather than clearing it.
  EXPECT_STREQ(options.TextLogFileName, "keep.log");
  EXPECT_STREQ(options.XmlLogFileName, "keep.xml");  // a cut path would name another file
  EXPECT_STREQ(options.User, "\x93\xFA");
  // A header text longer than the field is cut to 260 characters, unlike the log path above, which
  // is left whole.
  EXPECT_EQ(std::string(options.Organization), std::string(260, 'o'));
}

// These three receiver rules are set to non-default values first; reading any file that lacks
// their keys sets them back to 0.
TEST(GavToStepOptions, AFileWithoutTheReceiverRulesResetsThem) {
  ScratchFolder folder;
  Options options = Defaults();
  options.ConvertValidationProperty = 15;
  options.SwapMDADR = 1;
  options.ViewWindowConversionRule = 1;
  ReadConfigFile(WriteConfig(folder, "plain.ini", "ConvertLayer = 1\n"), options);
  EXPECT_EQ(options.ConvertValidationProperty, 0);
  EXPECT_EQ(options.SwapMDADR, 0);
  EXPECT_EQ(options.ViewWindowConversionRule, 0);
}

// One switch: its letter, the text after it, the field to read and the value expected there.
struct SwitchCase {
  char letter;
  const char* value;
  Getter field;
  double expected;
};

// Each case runs on fresh defaults, so a switch's result never depends on an earlier case. Masks
// keep only their valid bits: 999 & 31 = 7 and 999 & 255 = 231. Out-of-range numbers fall back:
// -E3 and -v7 both give 0, and -L7 is clamped to 2. A flag switch with no number sets 0, while a
// number switch with no number or a bad number leaves its field alone.
TEST(GavToStepOptions, OwnSwitches) {
  const SwitchCase cases[] = {
      {'C', "3", FIELD(AnalyticCurveMask), 3},
      {'C', "-1", FIELD(AnalyticCurveMask), 0},
      {'C', "-1", FIELD(ForceUnspecifiedCurveForm), 1},
      {'C', "", FIELD(AnalyticCurveMask), 7},
      {'S', "12", FIELD(AnalyticSurfaceMask), 12},
      {'S', "-5", FIELD(AnalyticSurfaceMask), 0},
      {'S', "-5", FIELD(ForceUnspecifiedSurfaceForm), 1},
      {'E', "1", FIELD(ExternalReference), 1},
      {'E', "2", FIELD(ExternalReference), 2},
      {'E', "-1", FIELD(ExternalReference), -1},
      {'E', "-2", FIELD(ExternalReference), -2},
      {'E', "3", FIELD(ExternalReference), 0},
      {'L', "0", FIELD(ConvertLayer), 0},
      {'L', "1", FIELD(ConvertLayer), 1},
      {'L', "7", FIELD(ConvertLayer), 2},
      {'L', "", FIELD(ConvertLayer), 1},  // no number changes nothing (noted)
      {'L', "abc", FIELD(ConvertLayer), 1},
      {'C', "abc", FIELD(AnalyticCurveMask), 7},
      {'e', "abc", FIELD(ConvertEmptyPart), 1},
      {'e', "", FIELD(ConvertEmptyPart), 0},  // a flag switch without a number is 0
      {'C', "999", FIELD(AnalyticCurveMask), 999 & 31},
      {'S', "999", FIELD(AnalyticSurfaceMask), 999 & 255},
      {'X', "2", FIELD(ExportP28Xml), 1},
      {'X', "1", FIELD(ExportP28Xml), 1},
      {'e', "0", FIELD(ConvertEmptyPart), 0},
      {'k', "1", FIELD(AttachKey), 1},
      {'f', "214", FIELD(Protocol), 3},
      {'f', "242", FIELD(Protocol), 4},
      {'f', "203", FIELD(Protocol), 1},
      // A number that names no protocol changes nothing (the default is AP214).
      {'f', "0", FIELD(Protocol), 3},
      {'f', "", FIELD(Protocol), 3},
      {'v', "2", FIELD(FileVersion), 2},
      {'v', "1", FIELD(FileVersion), 1},
      // The writer knows no other edition; the adjustments must not see one.
      {'v', "7", FIELD(FileVersion), 0},
      {'v', "-1", FIELD(FileVersion), 0},
  };
  for (const SwitchCase& c : cases) {
    Options options = Defaults();
    EXPECT_TRUE(ScanOwnSwitch(c.letter, c.value, options));
    EXPECT_EQ(c.field(options), c.expected) << "-" << c.letter << c.value;
  }
  Options options = Defaults();
  // These letters are not among the program's own, so ScanOwnSwitch returns false and leaves them
  // to the shared scanner.
  for (char letter : {'T', 'Y', 'R', 'h', '1', 'N', 'D', 'J', 't', 'w', 'r', 'Z'})
    EXPECT_FALSE(ScanOwnSwitch(letter, "1", options)) << letter;
}

// -A, -O and -a fill User, Organization and Authorization; the 300-character authorization is cut
// to 260.
TEST(GavToStepOptions, HeaderTextSwitches) {
  Options options = Defaults();
  EXPECT_TRUE(ScanOwnSwitch('A', "Jane Doe", options));
  EXPECT_TRUE(ScanOwnSwitch('O', "Works", options));
  EXPECT_TRUE(ScanOwnSwitch('a', std::string(300, 'a').c_str(), options));
  EXPECT_STREQ(options.User, "Jane Doe");
  EXPECT_STREQ(options.Organization, "Works");
  EXPECT_EQ(std::string(options.Authorization), std::string(260, 'a'));
}

// Input fields for the product id, protocol and external reference, followed by the values
// expected after ApplyProductProfile.
struct ProfileCase {
  long product_id;
  long protocol;
  long external_reference;
  // Expected afterwards:
  long curves, surfaces, file_version, external_reference_after;
  bool datum_axis, default_colour, solid_all, remove_line_feed, old_assembly;
};

// Only the last three digits of the product id choose a profile: id 31 behaves like 100031. A
// profile may depend on the protocol. For 100031, protocol 1 clears the degenerate-torus bit (223)
// but protocol 3 keeps 255. For 100091 with external reference 1, protocol 1 gives -1 and protocol
// 3 keeps 1. No profile changes the protocol itself.
TEST(GavToStepOptions, ProductProfiles) {
  const ProfileCase cases[] = {
      {100031, 1, 0, 7, 223, 0, 0, false, false, false, false, true},
      {100031, 3, 0, 7, 255, 0, 0, false, false, false, false, true},
      {100041, 3, 0, 7, 31, 0, 0, true, false, false, false, true},
      {100711, 3, 0, 7, 31, 0, 0, true, false, false, false, true},
      {100051, 3, 1, 7, 255, 0, 2, false, true, true, false, true},
      {100141, 3, -1, 7, 255, 0, 2, false, true, true, false, true},
      {100721, 3, 0, 7, 255, 0, 0, false, true, true, false, true},
      {100091, 1, 1, 7, 255, 0, -1, false, false, false, false, true},
      {100091, 3, 1, 7, 255, 0, 1, false, false, false, false, true},
      {100101, 3, 0, 7, 31, 0, 0, false, false, false, false, true},
      {100121, 3, 0, 7, 31, 0, 0, false, false, false, false, true},
      {100171, 3, 0, 7, 255, 0, 0, false, false, false, true, true},
      {100701, 3, 0, 7, 255, 0, 0, false, false, false, true, true},
      {100951, 3, 0, 7, 255, 0, 0, false, false, false, true, true},
      {100211, 3, 0, 1, 15, 1, 0, false, false, false, false, true},
      {100231, 3, 0, 1, 15, 1, 0, false, false, false, false, true},
      {100671, 3, 0, 1, 15, 1, 0, false, false, false, false, true},
      {100381, 3, 0, 7, 159, 0, 0, false, false, false, false, true},
      {100641, 3, 0, 7, 159, 0, 0, false, false, false, false, true},
      {100421, 3, 0, 7, 255, 0, 0, false, false, false, false, false},
      {31, 1, 0, 7, 223, 0, 0, false, false, false, false, true},  // the last three digits decide
      {100981, 1, 1, 7, 255, 0, 1, false, false, false, false, true},
      {-100031, 1, 0, 7, 255, 0, 0, false, false, false, false, true},  // negative ids match nothing
  };
  for (const ProfileCase& c : cases) {
    Options options = Defaults();
    options.ProductId = c.product_id;
    options.Protocol = c.protocol;
    options.ExternalReference = c.external_reference;
    // These two start opposite to what profiles set them to, so a profile that sets line-feed
    // removal or clears the old assembly form shows up as a change.
    options.RemoveStepEncodedStringLineFeed = false;
    options.UseOldAssemblyExpression = true;
    ApplyProductProfile(options);
    SCOPED_TRACE(c.product_id);
    EXPECT_EQ(options.AnalyticCurveMask, c.curves);
    EXPECT_EQ(options.AnalyticSurfaceMask, c.surfaces);
    EXPECT_EQ(options.FileVersion, c.file_version);
    EXPECT_EQ(options.ExternalReference, c.external_reference_after);
    EXPECT_EQ(options.ConvertDatumAxis, c.datum_axis);
    EXPECT_EQ(options.UseDefaultColorForColorlessIsoCurve, c.default_colour);
    EXPECT_EQ(options.ConvertToSolidModelAll, c.solid_all);
    EXPECT_EQ(options.RemoveStepEncodedStringLineFeed, c.remove_line_feed);
    EXPECT_EQ(options.UseOldAssemblyExpression, c.old_assembly);
    EXPECT_EQ(options.Protocol, c.protocol);
  }
}

struct AdjustCase {
  long protocol, file_version, external_reference, surfaces;
  long protocol_after, file_version_after, surfaces_after;
};

// Each row gives protocol, edition, external reference and surface mask, then the expected
// protocol, edition and mask. AP214 (3) and AP242 (4) end at edition 1. AP203 (1) with edition 0
// loses bit 32 (255 becomes 223). AP203 with any external reference or with edition 2 becomes
// protocol 2, edition 2. Bit 32 without bit 16 is cleared: 239 becomes 207, and 32 alone becomes
// 0.
TEST(GavToStepOptions, AdjustmentsAgreeOnProtocolEditionAndMasks) {
  const AdjustCase cases[] = {
      {3, 0, 0, 255, 3, 1, 255},  {4, 2, 0, 255, 4, 1, 255}, {1, 0, 0, 255, 1, 0, 223},
      {1, 1, 0, 255, 1, 1, 255},  {1, 0, 1, 255, 2, 2, 255}, {1, 2, 0, 255, 2, 2, 255},
      {1, 0, -2, 255, 2, 2, 255}, {3, 0, 0, 239, 3, 1, 207}, {1, 1, 0, 32, 1, 1, 0},
  };
  for (const AdjustCase& c : cases) {
    Options options = Defaults();
    options.Protocol = c.protocol;
    options.FileVersion = c.file_version;
    options.ExternalReference = c.external_reference;
    options.AnalyticSurfaceMask = c.surfaces;
    AdjustOptions(options, "out.stp");
    SCOPED_TRACE(::testing::Message() << c.protocol << "/" << c.file_version << "/" << c.external_reference);
    EXPECT_EQ(options.Protocol, c.protocol_after);
    EXPECT_EQ(options.FileVersion, c.file_version_after);
    EXPECT_EQ(options.AnalyticSurfaceMask, c.surfaces_after);
  }
}

struct LogNameCase {
  bool part28;
  const char* output;
  const char* log;
  const char* expected;
};

// Only a log that names the file the Part 28 output is written to is renamed.
TEST(GavToStepOptions, APart28OutputKeepsItsNameFromTheXmlLog) {
  // The cases imply that the Part 28 file is the output name with ".xml" added, unless it already
  // ends in .p28 (in either case) or .xml. A log naming that file gets "_log" added, and "./" or a
  // backslash separator still counts as the same name. Logs that name other files, runs without
  // Part 28 output and an empty log are left as they were.
  const LogNameCase cases[] = {
      {true, "part.stp", "part.stp.xml", "part.stp.xml_log"},
      {true, "part.stp", "run", "run"},
      {true, "part.stp", "run.xml", "run.xml"},
      {true, "part.stp", "part.stp", "part.stp"},
      {true, "part.p28", "part.p28", "part.p28_log"},
      {true, "part.P28", "part.P28", "part.P28_log"},
      {true, "run", "run.xml", "run.xml_log"},
      {true, "part.xml", "./part.xml", "./part.xml_log"},
      {true, "dir\\part.xml", "dir/part.xml", "dir/part.xml_log"},
      {false, "part.xml", "part.xml", "part.xml"},
      {true, "part.xml", "", ""},
  };
  for (const LogNameCase& c : cases) {
    Options options = Defaults();
    options.ExportP28Xml = c.part28;
    SetOptionText(options.XmlLogFileName, c.log);
    AdjustOptions(options, c.output);
    EXPECT_STREQ(options.XmlLogFileName, c.expected) << c.output;
  }
}

// Runs the whole command line: SetUp writes an empty a.gav so that -i names an existing file, and
// variables set through environment_ stay set for the test.
class GavToStepScan : public ::testing::Test {
 protected:
  void SetUp() override { folder_.Write("a.gav", ""); }
  // Program name, input and output come first and the test's switches follow, so each test
  // supplies only what it changes.
  int Scan(std::vector<std::string> extra) {
    std::vector<std::string> texts = {"gav2STEP", "-i" + (folder_ / "a.gav").string(), "-oout.stp"};
    texts.insert(texts.end(), extra.begin(), extra.end());
    Arguments arguments(texts);
    std::string input, output;
    frame::ScanLog log;
    return ParseCommandLine(arguments.argc(), arguments.argv(), input, output, options_, log);
  }
  // Returns a -c switch naming a new file, since the kernel keeps the last file it parsed.
  std::string Config(const std::string& name, const std::string& lines) {
    return "-c" + WriteConfig(folder_, name, lines);
  }
  ScratchFolder folder_;
  OptionEnvironment environment_;
  Options options_;
};

// defaults < switches < configuration file < product profile < environment < adjustments
TEST_F(GavToStepScan, LaterSourcesWin) {
  environment_.Set("KOR_2STEP_PROTOCOL", "214");
  environment_.Set("KOR_2STEP_ANALYTIC_SURFACE", "255");
  environment_.Set("KOR_2STEP_FILEVERSION", "ed2");
  // Protocol goes from 1 (-f203) to 4 (file) to 3 (environment). The surface mask goes 255
  // (-S255), then 247 (AnalyticCone = 0), then 15 (profile 100671), then 255 (environment). The
  // curve mask goes 1, then 3 from AnalyticCircle, then back to 1 from the profile. The
  // environment's edition 2 is then set to 1 by the AP214 adjustment.
  EXPECT_EQ(Scan({"-f203", "-S255", "-P100671", "-C1",
                  Config("chain.ini", "Protocol = 242\nAnalyticCone = 0\nAnalyticCircle = 1\n")}),
            0);
  EXPECT_EQ(options_.Protocol, 3);               // environment over file over switch
  EXPECT_EQ(options_.AnalyticSurfaceMask, 255);  // environment over profile over file over switch
  EXPECT_EQ(options_.AnalyticCurveMask, 1);      // profile over file over switch
  EXPECT_EQ(options_.FileVersion, 1);            // adjustment over environment
}

// Profile 100421 clears UseOldAssemblyExpression although the file set it, and the variable set
// afterwards turns it back on.
TEST_F(GavToStepScan, TheProfileOverridesTheFileAndTheEnvironmentTheProfile) {
  EXPECT_EQ(Scan({"-P100421", Config("old.ini", "UseOldAssemblyExpression = 1\n")}), 0);
  EXPECT_FALSE(options_.UseOldAssemblyExpression);
  environment_.Set("KOR_2STEP_USE_OLD_ASSEMBLY_EXPRESSION", "1");
  // Reset to a value-initialized struct: the expectation relies on the scan setting every field
  // itself rather than keeping the previous run's values.
  options_ = Options{};
  EXPECT_EQ(Scan({"-P100421", Config("old2.ini", "UseOldAssemblyExpression = 1\n")}), 0);
  EXPECT_TRUE(options_.UseOldAssemblyExpression);
}

TEST_F(GavToStepScan, ProtocolAndEditionFromTheSwitches) {
  struct Case {
    std::vector<std::string> switches;
    long protocol, file_version;
    int scan_code = 0;
  };
  // -f203 with -E1 or -v2 becomes protocol 2, edition 2 through the adjustments. With AP214 and
  // AP242 the edition ends at 1 whatever -v says. An unknown edition or protocol number leaves the
  // field alone and makes the scan return kIgnoredArgument.
  const Case cases[] = {
      {{"-f203", "-E1"}, 2, 2},
      {{"-f214", "-v2"}, 3, 1},
      {{"-f203"}, 1, 0},
      {{"-f203", "-v2"}, 2, 2},
      {{"-f203", "-v9"}, 1, 0, frame::kIgnoredArgument},
      {{"-f242"}, 4, 1},
      {{"-f999"}, 3, 1, frame::kIgnoredArgument},
  };
  for (const Case& c : cases) {
    options_ = Options{};
    EXPECT_EQ(Scan(c.switches), c.scan_code) << c.switches.back();
    EXPECT_EQ(options_.Protocol, c.protocol) << c.switches[0];
    EXPECT_EQ(options_.FileVersion, c.file_version) << c.switches[0];
  }
}

// Numbers too large for an int saturate in either direction: -d gives INT32_MAX and a hugely
// negative -P gives INT32_MIN.
TEST_F(GavToStepScan, SharedNumberSwitchesStayInRange) {
  EXPECT_EQ(Scan({"-d99999999999", "-P-99999999999"}), 0);
  EXPECT_EQ(options_.DebugLevel, INT32_MAX);
  EXPECT_EQ(options_.ProductId, INT32_MIN);
}

TEST_F(GavToStepScan, TheAdjustmentsRunBeforeTheOutputCheck) {
  std::string input, output;
  frame::ScanLog log;
  Arguments arguments({"gav2STEP", "-i" + (folder_ / "a.gav").string(), "-f203", "-E1"});
  // With no -o the scan fails with 210, yet Protocol is already 2, which shows the adjustments ran
  // before the missing output was found.
  EXPECT_EQ(ParseCommandLine(arguments.argc(), arguments.argv(), input, output, options_, log), 210);
  EXPECT_EQ(options_.Protocol, 2);
}

TEST(GavToStepEnvironment, HeaderNamesAreConvertedFromTheLocalCodePage) {
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  // The conversion depends on the process locale, so the test is skipped where that locale is not
  // installed.
  if (std::setlocale(LC_CTYPE, "ja_JP.SJIS") == nullptr) GTEST_SKIP() << "ja_JP.SJIS not installed";
  OptionEnvironment environment({{"KOR_2STEP_USER_NAME", "\x93\xFA"}, {"KOR_2STEP_ORGANIZATION_NAME", "A\x96\x7B"}});
  Options options = Defaults();
  ReadEnvironment(options);
  // The earlier locale is restored before any expectation, so a failing check does not leave it
  // set for later tests.
  std::setlocale(LC_CTYPE, previous.c_str());
  EXPECT_STREQ(options.User, "\xE6\x97\xA5");           // 日
  EXPECT_STREQ(options.Organization, "A\xE6\x9C\xAC");  // A本
}

TEST(GavToStepEnvironment, HeaderNamesLongerThanTheFieldAreCut) {
  OptionEnvironment environment({{"KOR_2STEP_USER_NAME", std::string(300, 'u')},
                                 {"KOR_2STEP_ORGANIZATION_NAME", std::string(259, 'o') + "\xC3\xA9"}});
  Options options = Defaults();
  ReadEnvironment(options);
  EXPECT_EQ(std::string(options.User), std::string(260, 'u'));
  // The last character needs two bytes and would end past the 260-byte field, so it is dropped
  // whole, leaving 259 bytes.
  EXPECT_EQ(std::string(options.Organization), std::string(259, 'o'));  // never half a character
}

}  // namespace
