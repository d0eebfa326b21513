#include "reader/STEP2VOD.h"
#include "reader/FileOddities.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "core/STEPErrorReporter.h"
#include "core/STEPUtilUnits.h"
#include "core/StepFilePasses.h"
#include "core/TextEncoding.h"
#include "core/ZipEntryInput.h"
#include "dravon/limits.h"
#include "reader/PreScanStepFile.h"
#include "reader/StepFileOpening.h"
#include "win32/Files.h"
#include "win32/Locale.h"
#include "win32/Process.h"
#include "win32/WindowsTypes.h"

namespace {

// Results of STEP2VOD::Read.
enum ReadResult : long {
  kReadDone = 0,
  kInputNotFound = 130,
  kInputNotOpened = 140,
  kInputNotRead = 501,
  kHealingFailed = 990,
};

constexpr int kKeepTemporaryFilesLevel = 3;

// A failure of the read with its code, naming the input.
pellam::Error ReadFailure(pellam::ErrorKind kind, long code, const std::string& step_path) {
  return {kind, code, step_path};
}

// Drive ("X:"), directory (up to and including the last "\\" or "/"), stem
// and extension (from the last period of the name) of a path, of any length.
struct SplitPath {
  std::string drive;
  std::string directory;
  std::string stem;
  std::string extension;
};

SplitPath Split(const std::string& path) {
  SplitPath parts;
  std::size_t rest = 0;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    parts.drive = path.substr(0, 2);
    rest = 2;
  }
  const std::size_t separator = path.find_last_of("\\/");
  const std::size_t name_start = separator == std::string::npos || separator < rest ? rest : separator + 1;
  parts.directory = path.substr(rest, name_start - rest);
  const std::string name = path.substr(name_start);
  const std::size_t period = name.rfind('.');
  parts.stem = name.substr(0, period);
  if (period != std::string::npos) parts.extension = name.substr(period);
  return parts;
}

// No body and no assembly in the kernel model.
bool IsModelEmpty() {
  int bodies = 0;
  dv_Handle* list = nullptr;
  if (dv_GetModelAllBody(dv_GetModel(), &bodies, &list) == 0) dv_free(&list);
  int assemblies = 0;
  if (dv_CollectTopAssembly(&assemblies, &list) == 0) dv_free(&list);
  return bodies == 0 && assemblies == 0;
}

bool HasNoBody() {
  int bodies = 0;
  dv_Handle* list = nullptr;
  if (dv_GetModelAllBody(dv_GetModel(), &bodies, &list) == 0) dv_free(&list);
  return bodies == 0;
}

// No body holds anything: every one the loaders made was left empty, also
// where an assembly places it.
bool AreAllBodiesEmpty() {
  int bodies = 0;
  dv_Handle* list = nullptr;
  if (dv_GetModelAllBody(dv_GetModel(), &bodies, &list) != 0) return false;
  bool all = true;
  for (int i = 0; i < bodies && all; ++i) {
    int empty = 0;
    all = dv_IsBodyContentEmpty(list[i], &empty) == 0 && empty != 0;
  }
  dv_free(&list);
  return all;
}

std::string WorkingFolderUtf8() {
  // Room for any path of this system; a folder that does not fit gives "".
  char folder[4096] = {};
  if (win32::_getcwd(folder, sizeof folder) == nullptr) return std::string();
  return STEPUtil::LocalToUtf8(folder);
}

}  // namespace

STEP2VOD::STEP2VOD(const ko_QnStepToGavOpt* options) : Options(options) {
  ToolkitHooks.schema = [this](RoseDesign* design, const std::vector<std::string>& schema_names) {
    return DetermineSchemaType(design, schema_names, &Rules.SchemaKind, &Rules.UnsupportedSchemaMet);
  };
  ToolkitHooks.progress = [this](RoseDesign* design, unsigned long count) { return ReportReadProgress(design, count); };
  ToolkitHooks.progressInterval = kReadProgressInterval;
  // Part 21 text tells how far it is read as it is; a read in pieces tells
  // its counts only once every piece is read.
  ToolkitHooks.position = [this](size_t done, size_t total) { Progress.ReportPosition(done, total); };
  Shape.DisplaySlots[kDisplayPoint].LineType = kNoMarker;
  for (DisplayAttributes& slot : Shape.DisplaySlots) STEPUtil::InitDisplayAttributes(&slot);
}

STEP2VOD::~STEP2VOD() = default;

bool STEP2VOD::IsPmiAsked() const {
  const ko_QnStepToGavOpt& o = *Options;
  return o.XConvertNote || o.XConvertGDT || o.XConvertDimension || o.XConvertSurfFinish || o.XConvertSpotWeld ||
         o.XConvertLineWeld || o.XConvertLocator || o.XConvertSymbol;
}

void STEP2VOD::ReportMissingConverters() const {
  const ko_QnStepToGavOpt& o = *Options;
  const bool pmi = IsPmiAsked();
  const bool properties = o.CalcMassProperty == 2 || o.XConvertUserProperty;
  if (pmi && Converters.Pmi == nullptr) ShowMessage(kErrorMessage, 0, "No PMI converter: PMI is not read.");
  if (properties && Converters.Properties == nullptr)
    ShowMessage(kErrorMessage, 0, "No property converter: user attributes and validation properties are not read.");
  if (o.XConvertView && Converters.Views == nullptr)
    ShowMessage(kErrorMessage, 0, "No view converter: saved views are not read.");
}

namespace {

// Two-byte text is read under the Japanese character-type locale, for the
// read only: the library must leave its caller's locale as it found it.
class TwoByteLocale {
 public:
  explicit TwoByteLocale(bool on) {
    const char* current = on ? win32::setlocale(LC_CTYPE, nullptr) : nullptr;
    if (current == nullptr) return;
    saved_ = current;
    active_ = true;
    win32::setlocale(LC_CTYPE, "japanese");
  }
  ~TwoByteLocale() {
    if (active_) win32::setlocale(LC_CTYPE, saved_.c_str());
  }
  TwoByteLocale(const TwoByteLocale&) = delete;
  TwoByteLocale& operator=(const TwoByteLocale&) = delete;

 private:
  std::string saved_;
  bool active_ = false;
};

// Enters the input among the files being read, with where it lies: the
// folder of an absolute path is the base for the files it references. The
// file's stem names a design without products.
std::string LocateInput(const std::string& step_path, ReferencedFiles* files) {
  files->OpenStepFiles.push_back(step_path);
  const SplitPath parts = Split(step_path);
  const bool network_path = parts.directory.compare(0, 2, "\\\\") == 0;
  const bool rooted = !parts.directory.empty() && (parts.directory[0] == '/' || parts.directory[0] == '\\');
  if (!parts.drive.empty() || network_path || rooted) {
    files->BaseDirectory = parts.drive + parts.directory;
    files->CurrentStepFilePath = files->BaseDirectory;
  } else if (parts.directory.empty()) {
    files->CurrentStepFilePath = WorkingFolderUtf8() + "/";
  } else {
    files->CurrentStepFilePath = WorkingFolderUtf8() + "/" + parts.directory;
  }
  files->CurrentStepFilePath += parts.stem + parts.extension;
  return parts.stem;
}

// Reports why the input gave no design, as an error, and returns the failure
// with the reader's code.
pellam::Status ReportInputNotOpened(const OpenedStepFile& opened, const std::string& step_path, dv_Handle model) {
  pellam::Error failure = opened.error;
  failure.code = kInputNotRead;
  std::string text;
  int category = kReadingCategory;
  switch (opened.failure) {
    case OpenFailure::kNotFound:
      ReportError(model, kInputFileCategory, 0, nullptr, ("Input file is not found: " + step_path).c_str());
      return ReadFailure(pellam::ErrorKind::kInputNotFound, kInputNotFound, step_path);
    case OpenFailure::kNotReadable:
      category = kInputFileCategory;
      text = "Cannot open input file: " + step_path;
      failure.code = kInputNotOpened;
      break;
    case OpenFailure::kOutOfMemory:
      // Out of memory (a limit on the address space) is the user's to know: the file itself may be sound.
      text = "Error in reading input file: out of memory (it could not be mapped)";
      break;
    case OpenFailure::kCopyFailed: text = "Error in reading input file: " + opened.detail; break;
    case OpenFailure::kNone:
    case OpenFailure::kNotRead: text = "Error in reading input file"; break;
    case OpenFailure::kCutShort: text = "The input STEP file " + Reason(opened); break;
    case OpenFailure::kGzip:
    case OpenFailure::kEmptyArchive:
    case OpenFailure::kNotStepInside:
    case OpenFailure::kArchiveInside:
    case OpenFailure::kChanged: text = "The input STEP file " + Reason(opened) + ": " + step_path; break;
  }
  ReportError(model, category, 0, nullptr, text.c_str());
  return failure;
}

// Whether what the loaders made counts as a read: a failure for each reason
// it does not, reported as an error (a reference chain too deep was reported
// where met).
pellam::Status CheckWhatWasRead(const std::string& step_path, bool unsupported_protocol, bool no_instances,
                                bool selected, const ReadCensus& census, const ReferencedFiles& files,
                                const ProductWalk& walk, dv_Handle model) {
  // A file of a protocol the reader does not know is read as far as the
  // merged schema allows; when that gives nothing, the read failed.
  if (unsupported_protocol && IsModelEmpty()) {
    ReportError(model, kReadingCategory, 0, nullptr,
                "Nothing could be read from the input STEP file: its application protocol is not supported");
    return ReadFailure(pellam::ErrorKind::kUnsupportedContent, kInputNotRead, step_path);
  }

  // What the user selected must be there: a selection missing a part of it
  // is no success.
  if (selected && !census.IdsSelectingNothing.empty()) {
    std::string text = "No shape selected by -e";
    for (std::size_t i = 0; i < census.IdsSelectingNothing.size(); ++i) {
      const pellam::Error& id = census.IdsSelectingNothing[i];
      text += (i == 0 ? " #" : ", #") + std::to_string(id.entity) + " (" +
              (id.entity_type.empty() ? std::string("no such instance") : id.entity_type) + ")";
    }
    text += ": -e takes faces, shells, solids, surface models, edges, curves and the elements of geometric sets";
    ReportError(model, kReadingCategory, 0, nullptr, text.c_str());
    pellam::Error failure = census.IdsSelectingNothing.front();
    failure.code = kInputNotRead;
    failure.file = step_path;
    return failure;
  }

  // Text the toolkit could not parse took what the file holds with it: that
  // is what failed, whatever the census then found unread.
  if (census.InstancesSkipped > 0 && IsModelEmpty()) {
    const std::string text =
        "Nothing could be read from the input STEP file: text of it could not be parsed, and the instances there "
        "were skipped (" +
        std::to_string(census.InstancesSkipped) + ", named above)";
    ReportError(model, kReadingCategory, 0, nullptr, text.c_str());
    return ReadFailure(pellam::ErrorKind::kInvalidContent, kInputNotRead, step_path);
  }

  // What lies deeper than the model holds is not read: that is what failed.
  if (walk.AssemblyTooDeep) {
    const std::string text = "The assembly structure is deeper than " + std::to_string(dv_MaxAssemblyDepth) + " levels";
    ReportError(model, kReadingCategory, 0, nullptr, text.c_str());
    return ReadFailure(pellam::ErrorKind::kLimitExceeded, kInputNotRead, step_path);
  }

  // The read was limited to a product of a name no part has: that is what
  // left the shapes unread.
  if (!selected && !walk.ProductNameAsked.empty() && !walk.ProductNameMatched && (IsModelEmpty() || HasNoBody())) {
    const std::string text = "Nothing could be read from the input STEP file: no part of it is named " +
                             walk.ProductNameAsked + ", the product name the read is limited to";
    ReportError(model, kReadingCategory, 0, nullptr, text.c_str());
    return ReadFailure(pellam::ErrorKind::kSelectionEmpty, kInputNotRead, step_path);
  }

  // Shapes were there, but none of a kind the reader reads: nothing useful.
  // Assemblies with no body to place are no more.
  if (census.ShapesNotRead > 0 && (IsModelEmpty() || HasNoBody())) {
    ReportError(model, kReadingCategory, 0, nullptr,
                "Nothing could be read from the input STEP file: its shapes are of kinds the reader does not read");
    return ReadFailure(pellam::ErrorKind::kUnsupportedContent, kInputNotRead, step_path);
  }

  // Shapes were there, but what they held gave nothing: each loss was named.
  if (census.ShapesLeftEmpty > 0 && AreAllBodiesEmpty()) {
    ReportError(model, kReadingCategory, 0, nullptr,
                selected
                    ? "Nothing could be read from the input STEP file: what -e selects holds nothing that could "
                      "be read"
                    : "Nothing could be read from the input STEP file: its shapes hold nothing that could be read");
    return ReadFailure(pellam::ErrorKind::kInvalidContent, kInputNotRead, step_path);
  }
  // A header and nothing else is no design.
  if (no_instances && IsModelEmpty()) {
    ReportError(model, kReadingCategory, 0, nullptr,
                "Nothing could be read from the input STEP file: it holds no instance");
    return ReadFailure(pellam::ErrorKind::kInvalidContent, kInputNotRead, step_path);
  }

  // The failure names the file that was not read, not the input.
  if (!files.TooDeepFile.empty())
    return ReadFailure(pellam::ErrorKind::kLimitExceeded, kInputNotRead, files.TooDeepFile);
  return pellam::Status();
}

}  // namespace

void STEP2VOD::ReportRawBytes(const PreScanRecord& record) {
  if (record.raw_byte_instances == 0 || RawBytesTold) return;
  RawBytesTold = true;
  const std::string first =
      record.first_raw_byte_instance == 0 ? "the header" : "#" + std::to_string(record.first_raw_byte_instance);
  const std::string text = "Strings of " + std::to_string(record.raw_byte_instances) +
                           (record.raw_byte_instances == 1 ? " instance" : " instances") +
                           " hold bytes outside the 7-bit alphabet of STEP files (the first: " + first +
                           "): read as text of the local code page, or each byte as its ISO 8859-1 character "
                           "where they are no such text";
  ShowMessage(kWarningMessage, 0, text.c_str());
}

OpenedStepFile STEP2VOD::OpenForLoading(const std::string& path, const std::string& toolkit_name,
                                        const StepFileRole& role) {
  // Messages name the user's file, whatever copy of it is read.
  RoseReadHooks hooks = ToolkitHooks;
  hooks.shownName = toolkit_name;
  Progress.PositionsTold = false;
  return OpenStepFile(path, role, hooks, [this](const PreScanRecord& record) {
    ReportEntityStatistics(&record);
    ReportRawBytes(record);
  });
}

pellam::Status STEP2VOD::Read(const std::string& step_path) {
  const ko_QnStepToGavOpt& options = *Options;
  dv_ShowMessageInStatusLog("Start of reading STEP file.");
  ReportMissingConverters();
  RawBytesTold = false;
  // Units and the writing system are this file's, never those of an earlier read.
  Geometry.Units = FileUnits{};
  Geometry.OriginatingCadId = kUnknownCadId;
  const std::string file_stem = LocateInput(step_path, &Files);

  dv_Handle model = dv_GetModel();
  const int process_id = win32::_getpid();
  // Copies left where this run makes its own by runs killed outright.
  STEPUtil::RemoveStaleTemporaryFiles(Files.TemporaryFolder);

  const TwoByteLocale locale(options.DirectConvert2ByteCharacter == 1);
  StepFileRole role;
  role.shown_name = step_path;
  role.copy_name = Files.TemporaryFolder + STEPUtil::PrePassCopyName(process_id);
  role.scan_copy_name = Files.TemporaryFolder + STEPUtil::PreScanCopyName(process_id);
  role.two_byte = options.DirectConvert2ByteCharacter != 0;
  role.plain_copy = options.ReadRenamedStepFile != 0;
  role.keep_copies = options.DebugLevel >= kKeepTemporaryFilesLevel;
  Rules.UnsupportedSchemaMet = false;
  Census.ShapesNotRead = 0;
  Census.ShapesLeftEmpty = 0;
  const OpenedStepFile opened = OpenForLoading(step_path, step_path, role);
  if (opened.design == nullptr) return ReportInputNotOpened(opened, step_path, model);
  RoseDesign* design = opened.design;
  RoseContext& toolkit = rose_context();
  Census.InstancesSkipped = opened.instances_skipped;

  ReportFileOddities(design);
  const bool no_instances = design->instanceCount() == 0;
  const bool unsupported_protocol = Rules.UnsupportedSchemaMet;
  Progress.MainMeterOverride = -1;
  LoadOriginatingSystem();
  model = dv_GetModel();
  long originating_id = 100;
  long destination_id = 100;
  dv_ParseProductID(options.ProductId, &originating_id, &destination_id);
  dv_SetModelOrgCadId(model, 198);
  dv_SetModelDstCadId(model, static_cast<int>(destination_id));
  dv_SetDefaultTolerance();
  ReportMessage("Translating", 1, "started translation...");
  Walk.AssemblyLevelsLoading = 0;
  Walk.AssemblyTooDeep = false;
  Walk.ProductNameAsked = options.ConvertStepProductName;
  Walk.ProductNameMatched = false;
  if (!options.EntityID.empty()) {
    LoadSelectedProduct(options.EntityID, file_stem);
  } else {
    LoadProducts(file_stem.c_str());
  }

  ReportReadProgress(nullptr,
                     static_cast<unsigned long>(Progress.TotalEntityCount < 0 ? 0 : Progress.TotalEntityCount));
  ReportTranslateProgress(this, 75);
  ReportMessage("Translating", 1, "finished translation");
  Edges.ForgetDesigns();
  try {
    toolkit.deleteAllDesigns();
  } catch (const std::exception&) {
    // What the toolkit could not free stays until the process ends.
  }
  if (pellam::Status enough = CheckWhatWasRead(step_path, unsupported_protocol, no_instances, !options.EntityID.empty(),
                                               Census, Files, Walk, model);
      !enough)
    return enough;

  dv_ShowMessageInStatusLog("End of reading STEP file.");
  dv_SetModelUnit(model, 1.0);
  ReportBodySummary();
  ReportTranslateProgress(this, 80);

  const int healing = PostProcessHealing();
  ReportTranslateProgress(this, 90);
  if (healing != 0) {
    ReportError(model, kInternalCategory, 0, nullptr, "Error in PostProcess Healing !!");
    return pellam::Error{pellam::ErrorKind::kKernelFailure, kHealingFailed, step_path, "PostProcessHealing"};
  }
  return pellam::Status();
}
