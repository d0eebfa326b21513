/*
 * Turns STEP2gav's command line, the [STEP2GAV] section of a configuration file and the
 * KOR_STEP2_* environment variables into one ko_QnStepToGavOpt record. The tables kFlags, kNumbers
 * and kTolerances pair each field with its configuration key and its variable, so the file reader
 * and the environment reader fill the same fields through the same mapping functions, and every
 * value lands in the range those functions allow. ParseCommandLine fills a frame::Direction with
 * pointers into the record and with lambdas over SetDefaultOptions, ScanOwnSwitch, ReadConfigFile,
 * ReadEnvironment, AdjustOptions and ShowSettings, then passes it to frame::ScanCommandLine. The
 * lambdas capture the record by reference, so it must outlive the scan.
 */
#include "StepToGavCommandLine.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "OptionSources.h"
#include "ProgramFrame.h"
#include "core/KernelCalls.h"

using option_sources::ConfigSection;
using option_sources::ReadSettings;
using option_sources::Setting;
using option_sources::SwitchDouble;
using option_sources::SwitchFlag;
using option_sources::SwitchLong;
using option_sources::SwitchMode;
namespace environment = option_sources::environment;

namespace {

using Options = ko_QnStepToGavOpt;

// One mapping per field, whatever the source, so that every value ends in the
// range the reader's rules are written for.
long ShortArcMode(long value) { return value == 1 || value == 2 ? value : 0; }
// Any value other than 0 or 2 becomes 1: a value of 5 or -1 reads as 1.
long SeamMode(long value) { return value == 0 || value == 2 ? value : 1; }
// Same rule as SeamMode: 0 and 2 stay as they are, and everything else is 1.
long LoopCheckMode(long value) { return value == 0 || value == 2 ? value : 1; }
// A value outside 0..3 would load faceted solids as B-rep without their shells.
long PolyLoopMode(long value) { return value == 0 || value == 1 || value == 3 ? value : 2; }
// Same rule again: for example, 3 becomes 1.
long DatumPlaneMode(long value) { return value == 0 || value == 2 ? value : 1; }
// Folds a number into a flag, so 7 gives 1 and 0 gives 0.
long OneIfSet(long value) { return value != 0 ? 1 : 0; }
// 1 also changes the locale before the pre-pass, 2 makes the pre-pass only;
// any other value that is set means 1.
long TwoByteMode(long value) { return value == 0 || value == 2 ? value : 1; }
// Clamps negatives to 0, so -3 gives 0. The environment readers below use it for masks and levels.
long NotNegative(long value) { return value < 0 ? 0 : value; }

// Bits of the surface kinds a B-spline surface may be promoted to (plane to tabulated cylinder).
long PromotionBits(long value) { return value & 127; }
// 0 no healing, 1 normal, 2 full; any other level is the normal one.
long HealLevelMode(long value) { return value == 0 || value == 2 ? value : 1; }

// SkipHealing takes precedence over FullHealing: when both are set, the level is 0.
long HealLevel(const ko_QnStepToGavOpt& options) { return options.SkipHealing ? 0 : options.FullHealing ? 2 : 1; }

// Sets both flags from one level, so afterwards at most one of them is true, and level 1 clears
// both.
void SetHealLevel(long level, ko_QnStepToGavOpt& options) {
  options.SkipHealing = level == 0;
  options.FullHealing = level == 2;
}

// Paths and the product name must be whole to mean anything: a value that does
// not fit its field leaves the field as it was.
void SetText(OptionText& field, const std::string& value) { SetOptionText(field, value); }

// One configuration key per bit of NurbsPromotionSurfaceType. The seven bits add up to 127, the
// mask that PromotionBits keeps.
struct NurbsPromotionKey {
  const char* key;
  long bit;
};
// Lets the file switch single surface kinds on or off without writing the whole bit mask.
constexpr NurbsPromotionKey kNurbsPromotionKeys[] = {
    {"NurbsPromotionToPlane", 1},   {"NurbsPromotionToSphere", 2}, {"NurbsPromotionToCylinder", 4},
    {"NurbsPromotionToCone", 8},    {"NurbsPromotionToTorus", 16}, {"NurbsPromotionToRevolution", 32},
    {"NurbsPromotionToTabcyl", 64},
};

// Each entry gives the configuration key, the environment variable and the member. ReadConfigFile
// and ReadEnvironment both walk this one table.
constexpr Setting<Options, bool> kFlags[] = {
    {"AttachKey", "KOR_STEP2_CONV_ENTITY_ID", &Options::AttachKey},
    {"XConvertSystemProperty", "KOR_STEP2_CONV_SYSTEM_PROPERTY", &Options::XConvertSystemProperty},
    {"XConvertUserProperty", "KOR_STEP2_CONV_USER_PROPERTY", &Options::XConvertUserProperty},
    {"XConvertMaterial", "KOR_STEP2_CONV_MATERIAL", &Options::XConvertMaterial},
    {"ConvertDensity", "KOR_STEP2_CONV_DENSITY", &Options::ConvertDensity},
    {"ConvertMassProperty", "KOR_STEP2_CONV_MASS_PROPERTY", &Options::ConvertMassProperty},
    {"ConvertLayer", "KOR_STEP2_CONVERT_LAYER", &Options::ConvertLayer},
    {"ConvertGroup", "KOR_STEP2_CONVERT_GROUP", &Options::ConvertGroup},
    {"ConvertVisibility", "KOR_STEP2_CONVERT_VISIBILITY", &Options::ConvertVisibility},
    {"ConvertLineType", "KOR_STEP2_CONVERT_LINE_TYPE", &Options::ConvertLineType},
    {"ConvertLineWidth", "KOR_STEP2_CONVERT_LINE_WIDTH", &Options::ConvertLineWidth},
    {"ConvertDatumCoordinateSystem", "KOR_STEP2_CONVERT_DATUM_COORDINATE_SYSTEM",
     &Options::ConvertDatumCoordinateSystem},
    {"ConvertDatumAxis", "KOR_STEP2_CONVERT_DATUM_AXIS", &Options::ConvertDatumAxis},
    {"XConvertView", "KOR_STEP2_CONVERT_VIEW", &Options::XConvertView},
    {"XConvertNote", "KOR_STEP2_CONVERT_NOTE", &Options::XConvertNote},
    {"XConvertGDT", "KOR_STEP2_CONVERT_GDT", &Options::XConvertGDT},
    {"XConvertDimension", "KOR_STEP2_CONVERT_DIMENSION", &Options::XConvertDimension},
    {"XConvertSurfFinish", "KOR_STEP2_CONVERT_SURF_FINISH", &Options::XConvertSurfFinish},
    {"XConvertSpotWeld", "KOR_STEP2_CONVERT_SPOT_WELD", &Options::XConvertSpotWeld},
    {"XConvertLineWeld", "KOR_STEP2_CONVERT_LINE_WELD", &Options::XConvertLineWeld},
    {"XConvertLocator", "KOR_STEP2_CONVERT_LOCATOR", &Options::XConvertLocator},
    {"XConvertSymbol", "KOR_STEP2_CONVERT_SYMBOL", &Options::XConvertSymbol},
    {"ReadRenamedStepFile", "KOR_STEP2_READ_RENAMED_STEP_FILE", &Options::ReadRenamedStepFile},
    {"Read1byteEncodedCharacter", "KOR_STEP2_READ_1BYTE_ENCODED_CHARACTER", &Options::Read1byteEncodedCharacter},
    {"UseAdvancedFaceName", "KOR_STEP2_USE_ADVANCED_FACE_NAME", &Options::UseAdvancedFaceName},
    {"UseStepFileUVData", "KOR_STEP2_USE_STEP_UV_DATA", &Options::UseStepFileUVData},
    {"SkipInvalidCompositeCurve", "KOR_STEP2_SKIP_INVALID_COMPOSITE_CURVE", &Options::SkipInvalidCompositeCurve},
    {"AvoidErrorForFailedValidationProperty", "KOR_STEP2_AVOID_ERROR_FOR_FAILED_VALIDATION_PROPERTY",
     &Options::AvoidErrorForFailedValidationProperty},
};

// The optional fourth element is one of the mapping functions above. The last entry has no
// configuration key: in the file, the promotion bits come only from the per-bit keys in
// kNurbsPromotionKeys.
constexpr Setting<Options, long> kNumbers[] = {
    {"WriteOldFile", "KOR_STEP2_WRITE_OLD_FILE", &Options::WriteOldFile},
    {"WriteOldFileRev", "KOR_STEP2_WRITE_OLD_FILE_REV", &Options::WriteOldFileRev},
    {"CalcMassProperty", "KOR_STEP2_CALC_MASS_PROPERTY", &Options::CalcMassProperty},
    {"ShortArcAsFull", "KOR_STEP2_SHORT_ARC_AS_FULL", &Options::ShortArcAsFull, ShortArcMode},
    {"CreateSeam", "KOR_STEP2_CREATE_SEAM", &Options::CreateSeam, SeamMode},
    {"CheckLoopType", "KOR_STEP2_CHECK_LOOP_TYPE", &Options::CheckLoopType, LoopCheckMode},
    {"ConvertPolyLoop", "KOR_STEP2_CONVERT_POLY_LOOP", &Options::ConvertPolyLoop, PolyLoopMode},
    {"DefaultLayerNumber", "KOR_STEP2_DEFAULT_LAYER_NUM", &Options::DefaultLayerNumber},
    {"ConvertDatumPlane", "KOR_STEP2_CONVERT_DATUM_PLANE", &Options::ConvertDatumPlane, DatumPlaneMode},
    {"DirectConvert2ByteCharacter", "KOR_STEP2_DIRECT_CONVERT_2BYTE_CHARACTER", &Options::DirectConvert2ByteCharacter,
     TwoByteMode},
    {nullptr, "KOR_STEP2_NURBS_PROMOTION_SURFACE_TYPE", &Options::NurbsPromotionSurfaceType, PromotionBits},
};

// Only CreateSeamTolerance has an environment variable here. The others come from the file or from
// the switches -1 to -6 and -T.
constexpr Setting<Options, double> kTolerances[] = {
    {"MaxAllowableFileTol", nullptr, &Options::MaxAllowableFileTol},
    {"PointTolerance", nullptr, &Options::PointTolerance},
    {"ApproximationTolerance", nullptr, &Options::ApproximationTolerance},
    {"AngleTolerance", nullptr, &Options::AngleTolerance},
    {"ShortCurveTolerance", nullptr, &Options::ShortCurveTolerance},
    {"MergeTolerance", nullptr, &Options::MergeTolerance},
    {"ShortSegmentTolerance", nullptr, &Options::ShortSegmentTolerance},
    {"CreateSeamTolerance", "KOR_STEP2_CREATE_SEAM_TOLERANCE", &Options::CreateSeamTolerance},
};

}  // namespace

// The instance set is moved out, the record is reset to its defaults, and the set is moved back
// in. Ids selected before this call therefore survive the reset.
void SetDefaultOptions(ko_QnStepToGavOpt& options) {
  // The set of entity ids belongs to main; only the other fields start over.
  std::set<long> ids = std::move(options.EntityID);
  options = ko_QnStepToGavOpt{};
  options.EntityID = std::move(ids);
}

namespace {

// An instance number as the programs' messages print it ("#790") or bare,
// from any source (named by `source`); a text that is none selects nothing,
// and converting the whole file instead would be a success the user did not
// ask for.
// An empty value (or one of blanks) selects nothing and changes nothing, as
// for every other setting; `name` names the switch, key or variable.
void SelectInstance(const std::string& name, const std::string& source, const std::string& value,
                    ko_QnStepToGavOpt& options) {
  // A value such as "  " or "\t" counts as no value, just like the empty text.
  if (value.find_first_not_of(" \t\r\n\v\f") == std::string::npos) {
    option_sources::Note(name + (value.empty() ? " has no value" : " has only blanks, which count as no value") +
                         "; it selects no instance and changes nothing");
    return;
  }
  // A leading '#' is skipped, so "#790" is parsed from "790".
  const char* digits = value.c_str() + (value[0] == '#' ? 1 : 0);
  char* end = nullptr;
  const long long id = std::strtoll(digits, &end, 10);
  // The first character must be a digit, which rejects " 5", "+5" and "-5" even though strtoll
  // would accept them. The parse must also end at the terminating null, which rejects "59abc".
  const bool whole = std::isdigit(static_cast<unsigned char>(digits[0])) != 0 && *end == '\0';
  // Accepts only 1 to INT32_MAX. For example, "0" and "3000000000" are refused, with a note.
  if (!whole || id <= 0 || id > INT32_MAX) {
    option_sources::Note(source + ": " + value +
                             " is not an instance number (a whole number above 0, '#' before it allowed); "
                             "nothing is converted",
                         true);
    return;
  }
  // Ids go into a set, so passing -e59 twice still selects 59 only once.
  options.EntityID.insert(static_cast<long>(id));
}

// -R and -h take nothing after their letter; what follows is not read, and said so
// ("-help" is no request for the usage: it switches full healing on).
void NoteTextAfterBareSwitch(char letter, const char* value, const char* effect) {
  // A bare -R or -h produces no note.
  if (value[0] == '\0') return;
  option_sources::Note(std::string("-") + letter + value + ": -" + letter + " takes no value; " + value +
                       " is not read, and -" + letter + " " + effect + " all the same" +
                       (letter == 'h' ? " (--help prints the usage)" : ""));
}

// A number other than 0 and 1 of a flag switch whose field is a number: 1.
void SwitchOneIfSet(char letter, const char* value, long& field) {
  long number = 0;
  // When SwitchFlagNumber yields no number, the function returns early and the field keeps its
  // value.
  if (!option_sources::SwitchFlagNumber(letter, value, number, option_sources::ShownNumber(field))) return;
  // For example, -J5 stores 1 and notes that 5 became 1, while -J0 stores 0 without a note.
  field = OneIfSet(number);
  if (field != number) option_sources::NoteMapped(std::string("-") + letter + value, number, field);
}

}  // namespace

// Returns true for every letter it handles, even when the value was refused, so the frame never
// treats these letters as unknown. It returns false only for other letters.
bool ScanOwnSwitch(char letter, const char* value, ko_QnStepToGavOpt& options) {
  switch (letter) {
    case '1': SwitchDouble(letter, value, options.PointTolerance); return true;
    case '2': SwitchDouble(letter, value, options.ApproximationTolerance); return true;
    case '3': SwitchDouble(letter, value, options.AngleTolerance); return true;
    case '4': SwitchDouble(letter, value, options.ShortCurveTolerance); return true;
    case '5': SwitchDouble(letter, value, options.MergeTolerance); return true;
    case '6': SwitchDouble(letter, value, options.ShortSegmentTolerance); return true;
    case 'A': {
      // An odd number switches system properties on; an even one leaves them.
      long number = 0;
      // The current setting is passed along as the value to show when no number is given.
      const long kept = options.XConvertSystemProperty ? 1 : 0;
      if (!option_sources::SwitchFlagNumber(letter, value, number, std::to_string(kept))) return true;
      // -A3 switches system properties on. An even number, including 0, never switches them off:
      // -A2 leaves the flag as it was.
      if (number % 2 != 0) options.XConvertSystemProperty = true;
      // Any number other than 0 or 1 produces a note with the resulting value. For example, -A4
      // reports the current value of the flag.
      if (number != 0 && number != 1)
        option_sources::NoteMapped(std::string("-A") + value, number, options.XConvertSystemProperty ? 1 : 0);
      return true;
    }
    case 'D': SwitchDouble(letter, value, options.CreateSeamTolerance); return true;
    case 'J': SwitchOneIfSet(letter, value, options.DirectConvert2ByteCharacter); return true;
    case 'L': SwitchLong(letter, value, options.DefaultLayerNumber); return true;
    case 'N': SwitchMode(letter, value, options.NurbsPromotionSurfaceType, PromotionBits); return true;
    case 'R':
      NoteTextAfterBareSwitch(letter, value, "skips healing");
      // FullHealing is left untouched. HealLevel still gives 0, because SkipHealing takes
      // precedence.
      options.SkipHealing = true;
      return true;
    case 'S': SwitchMode(letter, value, options.CreateSeam, SeamMode); return true;
    case 'T': SwitchDouble(letter, value, options.MaxAllowableFileTol); return true;
    case 'Y': SwitchMode(letter, value, options.ConvertPolyLoop, PolyLoopMode); return true;
    // The source text keeps what was written, for example "-e#790", so the note can quote it.
    case 'e': SelectInstance("-e", std::string("-e") + value, value, options); return true;
    case 'h':
      NoteTextAfterBareSwitch(letter, value, "switches full healing on");
      // Together with -R, the level stays 0, because HealLevel checks SkipHealing first.
      options.FullHealing = true;
      return true;
    case 'k': SwitchFlag(letter, value, options.AttachKey); return true;
    case 't': SwitchFlag(letter, value, options.ConvertLineType); return true;
    case 'w': SwitchFlag(letter, value, options.ConvertLineWidth); return true;
    case 'r': SwitchLong(letter, value, options.WriteOldFileRev); return true;
    case 'v': SwitchLong(letter, value, options.WriteOldFile); return true;
    default: return false;
  }
}

// An empty path reads no file and changes nothing.
void ReadConfigFile(const std::string& config_path, ko_QnStepToGavOpt& options) {
  if (config_path.empty()) return;
  // The path is handed to the kernel before the section is read.
  dv_SetConfigFile(config_path.c_str());
  const ConfigSection file(config_path, "STEP2GAV");
  std::string text;
  long number = 0;

  // The value goes into a local variable and is then discarded.
  file.Long("ProductMode", number);  // read for compatibility; STEP2gav has no use for it
  // The current field is passed in, and SetText runs only when FreeText reports a value. A path
  // too long for its field leaves the field as it was.
  if (file.FreeText("SchemaFilesPath", text, options.SchemaFilesPath)) SetText(options.SchemaFilesPath, text);
  if (file.FreeText("XmlLogFileName", text, options.XmlLogFileName)) SetText(options.XmlLogFileName, text);
  if (file.FreeText("TextLogFileName", text, options.TextLogFileName)) SetText(options.TextLogFileName, text);

  // The three tables are read in turn: flags, then numbers, then tolerances, each through its own
  // mapping.
  ReadSettings(file, kFlags, options);
  ReadSettings(file, kNumbers, options);
  ReadSettings(file, kTolerances, options);

  if (file.FreeText("ConvertStepProductName", text, options.ConvertStepProductName))
    SetText(options.ConvertStepProductName, text);
  // "EntityID=#59" reaches us empty (the '#' starts a comment): that selects nothing either.
  if (file.Text("EntityID", text)) {
    // An empty value has one of two causes. If CutAtComment finds nothing to cut in the raw text,
    // the key was written empty or with blanks, and SelectInstance notes that and changes nothing.
    // Otherwise a '#' or ';' cut the value away, and the note suggests writing EntityID=59
    // instead.
    const std::string in_file = " in the configuration file " + config_path;
    if (text.empty() && !ConfigSection::CutAtComment(file.Written("EntityID")))
      SelectInstance("EntityID" + in_file, "", file.Written("EntityID"), options);
    else if (text.empty())
      option_sources::Note("EntityID in the configuration file " + config_path +
                               " has no value (a '#' or ';' there starts a comment: write EntityID=59); nothing is "
                               "converted",
                           true);
    else
      SelectInstance("EntityID" + in_file, "EntityID=" + text + in_file, text, options);
  }
  // Read with no mapping, so any number the file gives is kept as it stands.
  file.Long("DebugLevel", options.DebugLevel);
  // The current level is the starting value, so a file without HealLevel changes nothing.
  // HealLevel=5 maps to 1 and clears both flags.
  number = HealLevel(options);
  if (file.Long("HealLevel", number, HealLevelMode)) SetHealLevel(number, options);

  // Each key changes only its own bit, starting from the bit's current state. For example,
  // NurbsPromotionToCone=1 sets 8, and an absent key leaves its bit as it was.
  for (const NurbsPromotionKey& key : kNurbsPromotionKeys) {
    bool on = (options.NurbsPromotionSurfaceType & key.bit) != 0;
    if (!file.Flag(key.key, on)) continue;
    if (on)
      options.NurbsPromotionSurfaceType |= key.bit;
    else
      options.NurbsPromotionSurfaceType &= ~key.bit;
  }

  // 0 or a negative mask becomes 7 here. The environment reader uses NotNegative instead, where 0
  // stays 0.
  file.Long("AnalyticCurveMask", options.AnalyticCurveMask, [](long mask) { return mask < 1 ? 7L : mask; });
  // Any level below 1 becomes 0.
  file.Long("MakeAssemblyFlat", options.MakeAssemblyFlat, [](long level) { return level < 1 ? 0L : level; });
  // A file without these keys resets them: the view rules are per file.
  options.SwapMDADR = 0;
  // Both fields are zeroed first, so a file that lacks these keys leaves 0 rather than what the
  // record held before.
  options.ViewWindowConversionRule = 0;
  file.Long("SwapMDADR", options.SwapMDADR);
  file.Long("ViewWindowConversionRule", options.ViewWindowConversionRule);
}

// Walks the same tables as ReadConfigFile, this time by variable name, then reads the variables
// that have no table entry.
void ReadEnvironment(ko_QnStepToGavOpt& options) {
  std::string text;
  long number = 0;
  environment::ReadSettings(kFlags, options);
  environment::ReadSettings(kNumbers, options);
  environment::ReadSettings(kTolerances, options);
  if (environment::FreeText("KOR_STEP2_CONVERT_STEP_PRODUCT_NAME", text, options.ConvertStepProductName))
    SetText(options.ConvertStepProductName, text);
  // environment::Source gives the text that SelectInstance quotes when it refuses the value.
  if (environment::Text("KOR_STEP2_ENTITY_ID", text))
    SelectInstance("KOR_STEP2_ENTITY_ID", environment::Source("KOR_STEP2_ENTITY_ID"), text, options);
  // Uses the same seeding as the file reader: an unset KOR_STEP2_HEAL_LEVEL keeps the current
  // level.
  number = HealLevel(options);
  if (environment::Long("KOR_STEP2_HEAL_LEVEL", number, HealLevelMode)) SetHealLevel(number, options);
  // Negative values become 0; for example, -1 gives 0.
  environment::Long("KOR_STEP2_ANALYTIC_CURVE", options.AnalyticCurveMask, NotNegative);
  environment::Long("KOR_STEP2_MAKE_ASSY_FLAT", options.MakeAssemblyFlat, NotNegative);
  environment::Long("KOR_STEP2_SWAP_MDADR", options.SwapMDADR, NotNegative);
  environment::Long("KOR_STEP2_VIEW_WINDOW_CONVERSION_RULE", options.ViewWindowConversionRule, NotNegative);

  environment::Long("KODBG", options.DebugLevel);
  // Read after KODBG into the same field, so KOR_STEP_DEBUG_LEVEL is read second when both are
  // set.
  environment::Long("KOR_STEP_DEBUG_LEVEL", options.DebugLevel);
}

// For example, a PointTolerance of -0.7 sets both PointTolerance and MaxAllowableFileTol to -1,
// while -0.2 sets only PointTolerance, to 0.
void AdjustOptions(ko_QnStepToGavOpt& options, const std::string& input) {
  // -0.5 and below mean "no file tolerance at all" (-1); small negatives are slips.
  if (options.PointTolerance <= -0.5) {
    options.PointTolerance = -1.0;
    options.MaxAllowableFileTol = -1.0;
  } else if (options.PointTolerance < 0.0) {
    options.PointTolerance = 0.0;
  }
  // Runs after the point tolerance, so a -1 set above stays -1. A MaxAllowableFileTol of 0 or 5e-7
  // becomes 0.01, and -0.5 becomes -1.
  if (options.MaxAllowableFileTol <= -0.5)
    options.MaxAllowableFileTol = -1.0;
  else if (options.MaxAllowableFileTol < 1e-6)
    options.MaxAllowableFileTol = 0.01;

  // An XML input must never be overwritten by an XML log of the same name.
  if (option_sources::EndsWithNoCase(input, ".xml") || option_sources::EndsWithNoCase(input, ".p28"))
    option_sources::KeepXmlLogApart(options.XmlLogFileName, input, "the input file");
}

// Prints each line as an info message through dv_ShowMessageString. Numbers are formatted with
// snprintf into a 64-byte buffer that snprintf never overruns.
void ShowSettings(const std::string& input, const std::string& output, const ko_QnStepToGavOpt& options) {
  auto line = [](const std::string& text) { dv_ShowMessageString(kInfoMessage, 1, text.c_str()); };
  char number[64];
  line("");
  line("Input File\t: " + input);
  line("Output File\t: " + output);
  // The reader's schemas are built in: SchemaFilesPath names no folder it reads.
  line("Schema path\t: built-in schemas (no folder is read)");
  line(std::string("Log File\t: ") + options.TextLogFileName);
  line(std::string("XML Log File\t: ") + options.XmlLogFileName);
  std::snprintf(number, sizeof number, "Product Id\t: %ld", options.ProductId);
  line(number);
  // The level is derived from the two flags, so it shows 0 whenever -R was given.
  std::snprintf(number, sizeof number, "Heal level\t: %ld", HealLevel(options));
  line(number);
  std::snprintf(number, sizeof number, "Maximum tol.\t: %g", options.MaxAllowableFileTol);
  line(number);
  line("");
}

namespace {

// The short usage the frame prints. The full list lives in the document it names.
constexpr const char* kUsage =
    "Usage: STEP2gav -i<input.stp> -o<output.gav> [switches]\n"
    "Translates a STEP file (AP203, AP214 or AP242; Part 21 or Part 28, plain or zipped) into a GAV file.\n"
    "A switch and its value are written together, with no blank: -ipart.stp, not -i part.stp.\n"
    "  -i<file>   the STEP file to read (required)\n"
    "  -o<file>   the GAV file to write (required)\n"
    "  -c<file>   configuration file, section [STEP2GAV]\n"
    "  -x<file>   XML log: the run's data and every warning and error\n"
    "  -l<file>   text log: the messages instead of the console, replaced by each run\n"
    "  -d<n>      debug level; 1 and above also print the settings of the run\n"
    "  -R         no healing; -h full healing\n"
    "  --help, -? this text\n"
    "Every switch, configuration key and KOR_STEP2_* variable: docs/programs.md.\n"
    "Exit codes: 0 written, 30 reading failed, 40 writing failed, 99 input or output unusable,\n"
    "110 to 320 a command-line error (see the README).\n";

}  // namespace

// The Direction lives only for this call, and the lambdas refer to options and to nothing else.
// ExportP28Xml and apply_product_profile stay unset, since they serve gav2STEP.
int ParseCommandLine(int argc, char** argv, std::string& input, std::string& output, ko_QnStepToGavOpt& options,
                     frame::ScanLog& log) {
  frame::Direction direction;
  direction.gav_to_step = false;
  direction.usage = kUsage;
  direction.SchemaFilesPath = &options.SchemaFilesPath;
  direction.XmlLogFileName = &options.XmlLogFileName;
  direction.TextLogFileName = &options.TextLogFileName;
  direction.ShareProgressInfoName = &options.ShareProgressInfoName;
  direction.DebugLevel = &options.DebugLevel;
  direction.ProductId = &options.ProductId;
  direction.set_defaults = [&] { SetDefaultOptions(options); };
  direction.own_switch = [&](char letter, const char* value) { return ScanOwnSwitch(letter, value, options); };
  direction.read_config_file = [&](const std::string& path) { ReadConfigFile(path, options); };
  direction.read_environment = [&] { ReadEnvironment(options); };
  direction.adjust_options = [&](const std::string& path) { AdjustOptions(options, path); };
  direction.show_settings = [&](const std::string& in, const std::string& out) { ShowSettings(in, out, options); };
  // The scan code is returned unchanged: 0, a warning, a stop code or kUsageShown.
  return frame::ScanCommandLine(argc, argv, input, output, direction, log);
}
