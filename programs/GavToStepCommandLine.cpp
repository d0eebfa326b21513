/*
 * Fills `ko_QnGavToStepOpt` for gav2STEP from several sources: its own command-line switches, the
 * [GAV2STEP] section of a configuration file, a per-product profile, `KOR_2STEP_*` environment
 * variables and fixed consistency adjustments. `ParseCommandLine` hands each step to
 * `frame::ScanCommandLine` as a callback in a `frame::Direction`, and the frame decides when each
 * runs. Every source maps protocols, editions, modes and bit masks through the same helpers, so a
 * value means the same thing wherever it comes from. Values that are refused, clamped or mapped
 * are reported through `option_sources::Note`.
 */
#include "GavToStepCommandLine.h"

#include <string>

#include "OptionSources.h"
#include "ProgramFrame.h"
#include "core/KernelCalls.h"
#include "facade/Pellam.h"

using option_sources::ConfigSection;
using option_sources::CutOptionText;
using option_sources::ReadSettings;
using option_sources::Setting;
using option_sources::SwitchFlag;
using option_sources::SwitchLong;
using option_sources::SwitchMode;
namespace environment = option_sources::environment;

namespace {

using Options = ko_QnGavToStepOpt;

// Surface bits that go together: a degenerate torus is a torus first.
constexpr long kTorusBit = 16;
// Switching the torus off in `kSurfaceKeys` clears this bit too, and `AdjustOptions` drops it
// whenever the torus bit is off.
constexpr long kDegenerateTorusBit = 32;

// Turns a protocol constant back into a name for notes; every value not matched, `kAP214`
// included, reads as "AP214".
const char* ProtocolName(long protocol) {
  switch (protocol) {
    case kAP203: return "AP203";
    case kAP203Edition2: return "AP203 second edition";
    case kAP242: return "AP242";
    default: return "AP214";
  }
}

// One mapping from every source: 203, 214 and 242 name their protocols; any
// other number changes nothing, with a note naming it and the protocol used.
void SetProtocol(const std::string& source, long value, long& protocol) {
  switch (value) {
    case 203: protocol = kAP203; return;
    case 214: protocol = kAP214; return;
    case 242: protocol = kAP242; return;
    // For example, 215 with protocol `kAP214` leaves it unchanged and notes that 215 is not a
    // protocol and AP214 is used. `kAP203Edition2` is never set here; only `AdjustOptions` chooses
    // it.
    default:
      option_sources::Note(source + ": " + std::to_string(value) + " is not a protocol (203, 214 or 242); " +
                           ProtocolName(protocol) + " is used");
  }
}

// Compares without regard to case, so "ED2" gives 2 and "Tc" gives 1; any other text, empty
// included, gives 0.
long FileVersionFromText(const std::string& text) {
  if (option_sources::IsEqualNoCase(text.c_str(), "ed2")) return 2;
  if (option_sources::IsEqualNoCase(text.c_str(), "tc")) return 1;
  return 0;
}

// The edition named by a text: ed2 or tc; any other text sets none (0), and says so.
void SetFileVersion(const std::string& source, const std::string& text, long& version) {
  // The edition is always overwritten: an unknown text resets it to 0 rather than keeping the
  // earlier choice.
  version = FileVersionFromText(text);
  if (version == 0 && !text.empty())
    option_sources::Note(source + ": " + text + " is not an edition (ed2 or tc); none is set");
}
// The writer knows the editions 0, 1 and 2 and takes any other number as 0;
// the adjustments must see the same value it will.
long FileVersionFromNumber(long value) { return value == 1 || value == 2 ? value : 0; }

// Keeps only the four external-reference modes; 3 or -5 become 0, and `SwitchMode` then notes the
// change.
long ExternalReferenceMode(long value) { return value == 1 || value == 2 || value == -1 || value == -2 ? value : 0; }
// 0 and 1 stand as given; every other number, negatives included, becomes 2.
long LayerMode(long value) { return value == 0 || value == 1 ? value : 2; }
// A negative value turns on all four low bits (15); a non-negative one passes through unchanged,
// even above 15.
long VisibilityBits(long value) { return value < 0 ? 15 : value; }
// Used for environment numbers that must not go below 0; -3 becomes 0.
long NotNegative(long value) { return value < 0 ? 0 : value; }
// Validation properties: 1 geometric, 2 assembly, 4 user attribute, 8 PMI.
long ValidationBits(long value) { return value < 0 ? 0 : value & 15; }

// Bits of the curve kinds (line to parabola) and surface kinds (plane to
// tabulated cylinder) that can be written analytic.
constexpr long kCurveBits = 31;
// 255 covers the eight surface bits 1 to 128 named in `kSurfaceKeys`, just as 31 covers the five
// curve bits 1 to 16 in `kCurveKeys`.
constexpr long kSurfaceBits = 255;

// A negative mask asks for the unspecified form instead of any analytic kind;
// bits that name no kind are dropped, and said so.
void SetMask(const std::string& source, long value, long bits, long& mask, bool& force_unspecified) {
  // For example, 40 against `kCurveBits` (31) keeps 8 and notes that 40 is mapped to 8; -1 empties
  // the mask and forces the unspecified form.
  if (value < 0) {
    mask = 0;
    force_unspecified = true;
  } else {
    mask = value & bits;
    if (mask != value) option_sources::NoteMapped(source, value, mask);
  }
}

void ClearBits(long& mask, long bits) { mask &= ~bits; }

// Two spellings of one bit; the first present decides.
struct MaskKeys {
  // The current key name, tried first.
  const char* key;
  // The older spelling, tried only when `key` gives no value.
  const char* old_key;
  // Bits switched on when the chosen spelling reads true.
  long bits_set;
  // Bits switched off when it reads false; for the torus this includes the degenerate torus, which
  // needs it.
  long bits_cleared;
  // Optional third spelling; null entries are skipped by `ReadMask`.
  const char* old_misspelt_key = nullptr;  // read after the other two
};
// Existing configuration files spell the parabola's old key "ParabolaSiwtch";
// users who write it correctly are heard too.
constexpr MaskKeys kCurveKeys[] = {
    {"AnalyticLine", "LineSwitch", 1, 1},           {"AnalyticCircle", "CircleSwitch", 2, 2},
    {"AnalyticEllipse", "EllipseSwitch", 4, 4},     {"AnalyticParabola", "ParabolaSiwtch", 16, 16, "ParabolaSwitch"},
    {"AnalyticHyperbola", "HyperbolaSwitch", 8, 8},
};
// Order matters: with AnalyticTorus=0 and AnalyticDegenTorus=1, the torus row clears 16 and 32 and
// the next row sets 32 again, which `AdjustOptions` later clears because bit 16 is off.
constexpr MaskKeys kSurfaceKeys[] = {
    {"AnalyticPlane", "PlaneSwitch", 1, 1},
    {"AnalyticSphere", "SphereSwitch", 2, 2},
    {"AnalyticCylinder", "CylinderSwitch", 4, 4},
    {"AnalyticCone", "ConeSwitch", 8, 8},
    {"AnalyticTorus", "TorusSwitch", kTorusBit, kTorusBit | kDegenerateTorusBit},
    {"AnalyticDegenTorus", "DegenTorusSwitch", kDegenerateTorusBit, kDegenerateTorusBit},
    {"AnalyticRevolution", "RevolvedSwitch", 64, 64},
    {"AnalyticTabcyl", "TabulatedSwitch", 128, 128},
};

// For each row, the first spelling that `Flag` reads as a number decides. A spelling that is
// present but not a number is noted and the next one is tried. Spellings that follow the deciding
// one are noted as dropped.
template <std::size_t N>
void ReadMask(const ConfigSection& file, const MaskKeys (&keys)[N], long& mask) {
  for (const MaskKeys& pair : keys) {
    // Starting from the current bit makes the "kept" value in a non-number note the one that
    // really stays.
    bool value = (mask & pair.bits_set) != 0;
    const char* used = nullptr;
    for (const char* key : {pair.key, pair.old_key, pair.old_misspelt_key}) {
      if (key == nullptr) continue;
      if (used != nullptr) {
        file.NoteOtherSpellingDropped(key, used);
      } else if (file.Flag(key, value)) {
        used = key;
      }
    }
    // With no usable spelling the mask is left exactly as the earlier sources made it.
    if (used == nullptr) continue;
    if (value)
      mask |= pair.bits_set;
    else
      mask &= ~pair.bits_cleared;
  }
}

// A system that takes back neither circles, ellipses nor the rarer analytic surfaces.
void RestrictToBasicAnalytics(ko_QnGavToStepOpt& options) {
  // Clears circle (2) and ellipse (4) curves, and torus, degenerate torus, revolution and
  // tabulated cylinder surfaces.
  ClearBits(options.AnalyticCurveMask, 2 | 4);
  ClearBits(options.AnalyticSurfaceMask, 16 | 32 | 64 | 128);
  // 1 is the edition `FileVersionName` calls "tc"; a later FileVersion key or variable can still
  // replace it.
  options.FileVersion = 1;
}

// Each row gives a configuration key, an environment variable and the member it sets. The same
// table goes to `ReadSettings` for the file and to `environment::ReadSettings` for the variables,
// so a flag is added to both sources in one place.
constexpr Setting<Options, bool> kFlags[] = {
    {"UseDraughtingFont", "KOR_2STEP_USE_DRAUGHTING_FONT", &Options::UseDraughtingFont},
    {"UseDefaultColorForColorlessIsoCurve", "KOR_2STEP_USE_DEFAULT_COLOR_FOR_COLORLESS_ISOCURVE",
     &Options::UseDefaultColorForColorlessIsoCurve},
    {"ExportP28Xml", "KOR_2STEP_EXPORT_P28_XML", &Options::ExportP28Xml},
    {"ConvertToSolidModelAll", "KOR_2STEP_CONVERT_TO_SOLID_MODEL_ALL", &Options::ConvertToSolidModelAll},
    {"ConvertIsolatedFacesToAdvancedFace", "KOR_2STEP_CONVERT_ISOLATED_FACE_TO_ADVANCED_FACE",
     &Options::ConvertIsolatedFacesToAdvancedFace},
    {"XConvertSystemProperty", "KOR_2STEP_CONV_SYSTEM_PROPERTY", &Options::XConvertSystemProperty},
    {"XConvertUserProperty", "KOR_2STEP_CONV_USER_PROPERTY", &Options::XConvertUserProperty},
    {"XConvertMaterial", "KOR_2STEP_CONV_MATERIAL", &Options::XConvertMaterial},
    {"ConvertDensity", "KOR_2STEP_CONV_DENSITY", &Options::ConvertDensity},
    {"ConvertMassProperty", "KOR_2STEP_CONV_MASS_PROPERTY", &Options::ConvertMassProperty},
    {"ConvertPolygon", "KOR_2STEP_CONVERT_POLYGON", &Options::ConvertPolygon},
    {"ConvertDatumPlane", "KOR_2STEP_CONVERT_DATUM_PLANE", &Options::ConvertDatumPlane},
    {"ConvertDatumCoordinateSystem", "KOR_2STEP_CONVERT_DATUM_COORDINATE_SYSTEM",
     &Options::ConvertDatumCoordinateSystem},
    {"ConvertDatumAxis", "KOR_2STEP_CONVERT_DATUM_AXIS", &Options::ConvertDatumAxis},
    {"XConvertView", "KOR_2STEP_CONVERT_VIEW", &Options::XConvertView},
    {"XConvertNote", "KOR_2STEP_CONVERT_NOTE", &Options::XConvertNote},
    {"XConvertGDT", "KOR_2STEP_CONVERT_GDT", &Options::XConvertGDT},
    {"XConvertDimension", "KOR_2STEP_CONVERT_DIMENSION", &Options::XConvertDimension},
    {"XConvertSurfFinish", "KOR_2STEP_CONVERT_SURF_FINISH", &Options::XConvertSurfFinish},
    {"XConvertSpotWeld", "KOR_2STEP_CONVERT_SPOT_WELD", &Options::XConvertSpotWeld},
    {"XConvertLineWeld", "KOR_2STEP_CONVERT_LINE_WELD", &Options::XConvertLineWeld},
    {"XConvertLocator", "KOR_2STEP_CONVERT_LOCATOR", &Options::XConvertLocator},
    {"XConvertSymbol", "KOR_2STEP_CONVERT_SYMBOL", &Options::XConvertSymbol},
    {"WriteUVDataToStepFile", "KOR_2STEP_WRITE_UV_DATA_TO_STEP_FILE", &Options::WriteUVDataToStepFile},
    {"UseVolumeNameAsFaceName", "KOR_2STEP_USE_VOLUME_NAME_AS_FACE_NAME", &Options::UseVolumeNameAsFaceName},
    {"ConvertEmptyPart", "KOR_2STEP_CONVERT_EMPTY_PART", &Options::ConvertEmptyPart},
    {"AttachKey", "KOR_2STEP_CONV_ENTITY_ID", &Options::AttachKey},
    {"ModifyStepHeader", "KOR_2STEP_MODIFY_STEP_HEADER", &Options::ModifyStepHeader},
    {"RemoveStepEncodedStringLineFeed", "KOR_2STEP_REMOVE_STEP_ENCODED_STRING_LINE_FEED",
     &Options::RemoveStepEncodedStringLineFeed},
    {"UseAsciiFileName", "KOR_2STEP_USE_ASCII_FILE_NAME", &Options::UseAsciiFileName},
    {"UseOldAssemblyExpression", "KOR_2STEP_USE_OLD_ASSEMBLY_EXPRESSION", &Options::UseOldAssemblyExpression},
    {"AllowMirrorInstance", "KOR_2STEP_MIRROR_INSTANCE", &Options::AllowMirrorInstance},
    {"UseFileNameAsPartName", "KOR_2STEP_USE_FILENAME_AS_PARTNAME", &Options::UseFileNameAsPartName},
    {"AvoidErrorForFailedValidationProperty", "KOR_2STEP_AVOID_ERROR_FOR_FAILED_VALIDATION_PROPERTY",
     &Options::AvoidErrorForFailedValidationProperty},
    {"AP214RepresentationItemFormat", "KOR_2STEP_AP214_REPRESENTATION_ITEM_FORMAT",
     &Options::AP214RepresentationItemFormat},
};

// The fourth field maps the number read, using the same mappers as the -E and -L switches;
// `VisibilityBits` has no switch of its own.
constexpr Setting<Options, long> kNumbers[] = {
    {"ExternalReference", "KOR_2STEP_EXTERNAL_REFERENCE", &Options::ExternalReference, ExternalReferenceMode},
    {"ConvertLayer", "KOR_2STEP_CONVERT_LAYER", &Options::ConvertLayer, LayerMode},
    {"ConvertVisibility", "KOR_2STEP_CONVERT_VISIBILITY", &Options::ConvertVisibility, VisibilityBits},
};

}  // namespace

// Forwards to the `option_sources` version, which is false when either pointer is null.
bool IsEqualNoCase(const char* a, const char* b) { return option_sources::IsEqualNoCase(a, b); }

namespace {
// A header name from a switch; one with no text changes nothing.
void SetName(char letter, const char* value, OptionText& field) {
  // The value is converted from the local code page before the blank check. A blank value leaves
  // `field` as it was with a note, and a long one is cut at a UTF-8 character boundary.
  const std::string text = frame::LocalToUtf8(value);
  if (option_sources::SwitchText(letter, text, field)) CutOptionText(field, text);
}

// Also serves as the "kept" text in notes; "" makes the note say nothing is set.
const char* FileVersionName(long version) { return version == 2 ? "ed2" : version == 1 ? "tc" : ""; }
}  // namespace

// Value-initialises the whole struct, so every field returns to its in-class default or zero
// before any source is read.
void SetDefaultOptions(ko_QnGavToStepOpt& options) { options = ko_QnGavToStepOpt{}; }

// Returns true for each letter it owns, even when the value was refused, so the frame never treats
// a known letter as unknown; false passes the letter back.
bool ScanOwnSwitch(char letter, const char* value, ko_QnGavToStepOpt& options) {
  switch (letter) {
    case 'A': SetName(letter, value, options.User); return true;
    case 'O': SetName(letter, value, options.Organization); return true;
    case 'a': SetName(letter, value, options.Authorization); return true;
    case 'C': {
      // Starting from the current mask makes a non-number note show it as kept. For example, -C3
      // keeps lines and circles analytic, and -C-1 forces the unspecified form.
      long mask = options.AnalyticCurveMask;
      if (SwitchLong(letter, value, mask))
        SetMask(std::string("-C") + value, mask, kCurveBits, options.AnalyticCurveMask,
                options.ForceUnspecifiedCurveForm);
      return true;
    }
    case 'S': {
      long mask = options.AnalyticSurfaceMask;
      if (SwitchLong(letter, value, mask))
        SetMask(std::string("-S") + value, mask, kSurfaceBits, options.AnalyticSurfaceMask,
                options.ForceUnspecifiedSurfaceForm);
      return true;
    }
    case 'E': SwitchMode(letter, value, options.ExternalReference, ExternalReferenceMode); return true;
    case 'L': SwitchMode(letter, value, options.ConvertLayer, LayerMode); return true;
    case 'X': SwitchFlag(letter, value, options.ExportP28Xml); return true;
    case 'e': SwitchFlag(letter, value, options.ConvertEmptyPart); return true;
    case 'k': SwitchFlag(letter, value, options.AttachKey); return true;
    case 'f': {
      // The number starts at 0, but the kept text names the current protocol, so "-fxyz" notes
      // that, for example, AP214 is used.
      long protocol = 0;
      if (SwitchLong(letter, value, protocol, ProtocolName(options.Protocol)))
        SetProtocol(std::string("-f") + value, protocol, options.Protocol);
      return true;
    }
    // -v5 becomes edition 0 with a note, matching what the writer would make of it.
    case 'v': SwitchMode(letter, value, options.FileVersion, FileVersionFromNumber); return true;
    default: return false;
  }
}

// Reads the key on its own `ConfigSection`. Any non-zero number reads as true and applies the
// restriction; 0 or an absent key changes nothing.
void ReadCadmeisterOption(const std::string& config_path, ko_QnGavToStepOpt& options) {
  bool basic_only = false;
  if (ConfigSection(config_path, "GAV2STEP").Flag("CadmeisterOption", basic_only) && basic_only)
    RestrictToBasicAnalytics(options);
}

void ReadConfigFile(const std::string& config_path, ko_QnGavToStepOpt& options) {
  if (config_path.empty()) return;
  const ConfigSection file(config_path, "GAV2STEP");
  std::string text;
  long number = 0;

  // Only 0 or 1 forces AP214; other numbers are ignored without a note. The Protocole and Protocol
  // keys read later override this.
  if (file.Long("ProductMode", number, ProtocolName(options.Protocol)) && (number == 0 || number == 1))
    options.Protocol = kAP214;
  // Paths must be whole to name the right file: one that does not fit is refused.
  if (file.FreeText("SchemaFilesPath", text, options.SchemaFilesPath)) SetOptionText(options.SchemaFilesPath, text);
  // Log names go through `SetOptionText`, so they are stored whole or refused like the schema
  // path. User and organization names are cut to fit instead.
  if (file.FreeText("XmlLogFileName", text, options.XmlLogFileName)) SetOptionText(options.XmlLogFileName, text);
  if (file.FreeText("TextLogFileName", text, options.TextLogFileName)) SetOptionText(options.TextLogFileName, text);
  if (file.FreeText("User", text, options.User)) CutOptionText(options.User, text);
  if (file.FreeText("Organization", text, options.Organization)) CutOptionText(options.Organization, text);
  file.Long("DebugLevel", options.DebugLevel);

  // Runs before `ReadMask`, so explicit Analytic keys in the same file can set the bits it cleared
  // back on.
  ReadCadmeisterOption(config_path, options);
  ReadSettings(file, kFlags, options);
  ReadSettings(file, kNumbers, options);
  ReadMask(file, kCurveKeys, options.AnalyticCurveMask);
  ReadMask(file, kSurfaceKeys, options.AnalyticSurfaceMask);

  // The older key first; one without a number leaves the choice to the newer.
  const bool newer_key = file.Text("Protocol", text);
  // For example, Protocole=242 with Protocol=203 gives AP242 and notes Protocol as dropped.
  // Protocole=abc with Protocol=203 gives AP203.
  if (file.Long("Protocole", number, newer_key ? "the key Protocol" : ProtocolName(options.Protocol))) {
    SetProtocol(file.Source("Protocole", number), number, options.Protocol);
    file.NoteOtherSpellingDropped("Protocol", "Protocole");
  } else if (newer_key && file.Long("Protocol", number, ProtocolName(options.Protocol))) {
    SetProtocol(file.Source("Protocol", number), number, options.Protocol);
  }
  // The false argument suppresses the "only this part is read" note when a '#' or ';' cuts the
  // value.
  if (file.FreeText("FileVersion", text, FileVersionName(options.FileVersion), false))
    SetFileVersion("FileVersion=" + text + " in the configuration file " + config_path, text, options.FileVersion);
  // A file without these keys resets them: they are rules of the receiving system.
  options.ConvertValidationProperty = 0;
  // Reset before reading, so their values never carry over from an earlier source into this file's
  // reading.
  options.SwapMDADR = 0;
  options.ViewWindowConversionRule = 0;
  // `ValidationBits` keeps the four low bits: 20 becomes 4 and a negative value becomes 0.
  file.Long("ConvertValidationProperty", options.ConvertValidationProperty, ValidationBits);
  file.Long("SwapMDADR", options.SwapMDADR);
  file.Long("ViewWindowConversionRule", options.ViewWindowConversionRule);
}

void ApplyProductProfile(ko_QnGavToStepOpt& options) {
  // The last three digits name the receiving system; C's remainder keeps the
  // sign, so a negative product id matches no row.
  switch (options.ProductId % 1000) {
    // The switch takes the remainder by 1000, so 2031 and 31 choose this row alike.
    case 31:
      // The degenerate torus is dropped only when the protocol is first-edition AP203.
      if (options.Protocol == kAP203) ClearBits(options.AnalyticSurfaceMask, 32);
      break;
    case 41:
    case 711:
      options.ConvertDatumAxis = true;
      ClearBits(options.AnalyticSurfaceMask, 32 | 64 | 128);
      break;
    case 51:
    case 141:
    case 721:
      options.UseDefaultColorForColorlessIsoCurve = true;
      // Any external-reference mode that is on becomes 2; 0 stays off.
      if (options.ExternalReference != 0) options.ExternalReference = 2;
      options.ConvertToSolidModelAll = true;
      break;
    case 91:
      // Only mode 1 under AP203 changes; -1, 2 and -2 stay as they are.
      if (options.Protocol == kAP203 && options.ExternalReference == 1) options.ExternalReference = -1;
      break;
    case 101:
    case 121: ClearBits(options.AnalyticSurfaceMask, 32 | 64 | 128); break;
    case 171:
    case 701:
    case 951: options.RemoveStepEncodedStringLineFeed = true; break;
    case 211:
    case 231:
    case 671: RestrictToBasicAnalytics(options); break;
    case 381:
    case 641: ClearBits(options.AnalyticSurfaceMask, 32 | 64); break;
    case 421: options.UseOldAssemblyExpression = false; break;
    default: break;
  }
}

// Environment variables are applied in the order below, so the later of two variables setting one
// field wins.
void ReadEnvironment(ko_QnGavToStepOpt& options) {
  std::string text;
  long number = 0;
  // A value that is no number is noted with the current protocol name as kept and changes nothing.
  if (environment::Long("KOR_2STEP_PROTOCOL", number, ProtocolName(options.Protocol)))
    SetProtocol(environment::Source("KOR_2STEP_PROTOCOL"), number, options.Protocol);
  if (environment::FreeText("KOR_2STEP_FILEVERSION", text, FileVersionName(options.FileVersion)))
    SetFileVersion(environment::Source("KOR_2STEP_FILEVERSION"), text, options.FileVersion);
  environment::ReadSettings(kFlags, options);
  environment::ReadSettings(kNumbers, options);
  // Names typed by the user arrive in the local code page; the header wants UTF-8.
  if (environment::FreeText("KOR_2STEP_USER_NAME", text, options.User))
    CutOptionText(options.User, frame::LocalToUtf8(text.c_str()));
  // Like the user name, the text is converted to UTF-8 and then cut at a character boundary to fit
  // the field.
  if (environment::FreeText("KOR_2STEP_ORGANIZATION_NAME", text, options.Organization))
    CutOptionText(options.Organization, frame::LocalToUtf8(text.c_str()));
  // Starting from the current mask makes a non-number note show the mask that stays.
  number = options.AnalyticCurveMask;
  if (environment::Long("KOR_2STEP_ANALYTIC_CURVE", number))
    SetMask(environment::Source("KOR_2STEP_ANALYTIC_CURVE"), number, kCurveBits, options.AnalyticCurveMask,
            options.ForceUnspecifiedCurveForm);
  number = options.AnalyticSurfaceMask;
  if (environment::Long("KOR_2STEP_ANALYTIC_SURFACE", number))
    SetMask(environment::Source("KOR_2STEP_ANALYTIC_SURFACE"), number, kSurfaceBits, options.AnalyticSurfaceMask,
            options.ForceUnspecifiedSurfaceForm);
  environment::Long("KOR_2STEP_CONV_VALIDATION_PROPERTY", options.ConvertValidationProperty, ValidationBits);
  // `NotNegative` turns a negative value into 0 with a note, where the file's `SwapMDADR` key
  // takes any number.
  environment::Long("KOR_2STEP_SWAP_MDADR", options.SwapMDADR, NotNegative);
  environment::Long("KOR_2STEP_VIEW_WINDOW_CONVERSION_RULE", options.ViewWindowConversionRule, NotNegative);

  // Both variables are read; when both are set, `KOR_STEP_DEBUG_LEVEL`, read second, decides.
  environment::Long("KODBG", options.DebugLevel);
  environment::Long("KOR_STEP_DEBUG_LEVEL", options.DebugLevel);
}

void AdjustOptions(ko_QnGavToStepOpt& options, const std::string& output) {
  // Every protocol other than first-edition AP203 is written as edition 1, whatever edition was
  // asked for.
  if (options.Protocol != kAP203) options.FileVersion = 1;
  // External references under AP203 need edition 2, so a requested 0 or 1 is raised.
  if (options.ExternalReference != 0 && options.Protocol == kAP203) options.FileVersion = 2;
  // AP203 with edition 2, from -v2, the file or the line above, becomes `kAP203Edition2`.
  if (options.FileVersion == 2 && options.Protocol == kAP203) options.Protocol = kAP203Edition2;
  // AP203 first edition has no degenerate torus.
  if (options.Protocol == kAP203 && options.FileVersion <= 0)
    ClearBits(options.AnalyticSurfaceMask, kDegenerateTorusBit);
  // A degenerate torus is kept only together with the torus. The line before clears it under AP203
  // edition 0; edition 1 keeps it there. With Part 28 output, an XML log naming the same file as
  // the output gets "_log" appended.
  if ((options.AnalyticSurfaceMask & kTorusBit) == 0) ClearBits(options.AnalyticSurfaceMask, kDegenerateTorusBit);

  // Part 28 output is XML too: the XML log must not take the name the writer gives the output.
  if (options.ExportP28Xml)
    option_sources::KeepXmlLogApart(options.XmlLogFileName, Pellam::OutputFileName(output, dv_GavToStep, true),
                                    "the output file");
}

namespace {

constexpr const char* kUsage =
    "Usage: gav2STEP -i<input.gav> -o<output.stp> [switches]\n"
    "Translates a GAV file into a STEP file (AP214 unless -f names another protocol).\n"
    "A switch and its value are written together, with no blank: -ipart.gav, not -i part.gav.\n"
    "  -i<file>   the GAV file to read (required; <file>.gav is tried too)\n"
    "  -o<file>   the STEP file to write (required)\n"
    "  -f<n>      protocol: 203, 214 or 242\n"
    "  -X1        write Part 28 XML instead of Part 21\n"
    "  -E<n>      1, 2, -1 or -2: one file per body beside an assembly file\n"
    "  -c<file>   configuration file, section [GAV2STEP]\n"
    "  -x<file>   XML log: the run's data and every warning and error\n"
    "  -l<file>   text log: the messages instead of the console, replaced by each run\n"
    "  -d<n>      debug level\n"
    "  --help, -? this text\n"
    "Every switch, configuration key and KOR_2STEP_* variable: docs/programs.md.\n"
    "Exit codes: 0 written, 30 reading failed, 40 writing failed, 99 input or output unusable,\n"
    "110 to 320 a command-line error (see the README).\n";

}  // namespace

// Fills a `frame::Direction` with pointers into options for the switches the frame handles itself,
// and with callbacks for everything else. `frame::ScanCommandLine` then runs the scan. The
// pointers and lambdas refer to the caller's objects, so they are only used during this call.
int ParseCommandLine(int argc, char** argv, std::string& input, std::string& output, ko_QnGavToStepOpt& options,
                     frame::ScanLog& log, std::string* config_file) {
  frame::Direction direction;
  direction.gav_to_step = true;
  direction.usage = kUsage;
  direction.SchemaFilesPath = &options.SchemaFilesPath;
  direction.XmlLogFileName = &options.XmlLogFileName;
  direction.TextLogFileName = &options.TextLogFileName;
  direction.ShareProgressInfoName = &options.ShareProgressInfoName;
  direction.DebugLevel = &options.DebugLevel;
  direction.ProductId = &options.ProductId;
  direction.ExportP28Xml = &options.ExportP28Xml;
  direction.set_defaults = [&] { SetDefaultOptions(options); };
  direction.own_switch = [&](char letter, const char* value) { return ScanOwnSwitch(letter, value, options); };
  direction.read_config_file = [&](const std::string& path) {
    ReadConfigFile(path, options);
    // Records the path only when a configuration file was actually read through this callback.
    if (config_file != nullptr) *config_file = path;
  };
  direction.apply_product_profile = [&] { ApplyProductProfile(options); };
  direction.read_environment = [&] { ReadEnvironment(options); };
  direction.adjust_options = [&](const std::string& path) { AdjustOptions(options, path); };
  return frame::ScanCommandLine(argc, argv, input, output, direction, log);
}
