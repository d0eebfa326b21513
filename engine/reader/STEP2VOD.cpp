#include "reader/STEP2VOD.h"
#include "reader/FileOddities.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <set>

#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "core/STEPErrorReporter.h"
#include "core/STEPUtilUnits.h"
#include "core/StepFilePasses.h"
#include "core/TextEncoding.h"
#include "core/ZipEntryInput.h"
#include "dravon/limits.h"
#include "reader/PreScanStepFile.h"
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

// What tells one state of the input from another: a file rewritten, grown or
// put in its place between two of the read's passes differs here.
struct InputState {
  bool known = false;
  struct stat info {};

  static InputState Of(const std::string& path) {
    InputState state;
    state.known = ::stat(win32::ToNativePath(path.c_str()).c_str(), &state.info) == 0;
    return state;
  }
  bool SameAs(const InputState& other) const {
    return known == other.known &&
           (!known || (info.st_dev == other.info.st_dev && info.st_ino == other.info.st_ino &&
                       info.st_size == other.info.st_size && info.st_mtim.tv_sec == other.info.st_mtim.tv_sec &&
                       info.st_mtim.tv_nsec == other.info.st_mtim.tv_nsec));
  }
};

// A temporary copy of the input in the working folder. The copy is created
// under a new name only, never over an existing file or through a link, and
// only a file this run made itself is ever removed: a file already there
// under the same name belongs to someone else (another process that had the
// same id) and is neither overwritten, read nor removed.
class TemporaryCopy {
 public:
  explicit TemporaryCopy(std::string name) : name_(std::move(name)), taken_(Exists(name_)) {}
  ~TemporaryCopy() {
    Close();
    if (kept_)
      win32::ForgetTemporaryFile(name_.c_str());
    else
      Remove();
  }
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;
  const std::string& Name() const { return name_; }
  bool Taken() const { return taken_; }
  // Fills the copy through the stream it was created with (never reopened
  // by name): the pre-pass of step_path; an error naming the copy when the
  // name is taken or it cannot be written, the pass's error otherwise. A
  // second fill starts the file afresh. as_it_stands: the text unchanged (of
  // an archive: unpacked), for the toolkit to read as it reads the input.
  pellam::Status Fill(const std::string& step_path, bool as_it_stands = false) {
    const pellam::Error copy_not_made{pellam::ErrorKind::kOutputNotWritable, 0, name_};
    if (file_ == nullptr) {
      if (taken_) return copy_not_made;
      Remove();  // a plain copy made earlier is made again
      file_ = win32::CreateTemporaryFile(name_.c_str());
      if (file_ == nullptr) {
        create_error_ = errno != 0 ? errno : EIO;
        return copy_not_made;
      }
      ours_ = true;
      Lock(fileno(file_));
    } else if (std::fflush(file_) != 0 || ::ftruncate(fileno(file_), 0) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
      return copy_not_made;
    }
    const pellam::Result<PrePassText> copied = PrePass(step_path.c_str(), file_, name_.c_str(), as_it_stands);
    cut_short_ = copied.ok() && copied.value().cut_short;
    lines_ = copied.ok() ? copied.value().lines : 0;
    return copied.ok() ? pellam::Status() : pellam::Status(copied.error());
  }
  // Lines of the input the last fill copied; after them come the lines it
  // added to close a text cut short. 0: not known.
  long Lines() const { return lines_; }
  // The last fill met a text that ends before its end keyword.
  bool CutShort() const { return cut_short_; }
  // Counts the file as ours when this run created it.
  void Claim() {
    if (taken_ || !win32::IsTemporaryFile(name_.c_str())) return;
    ours_ = true;
    lock_fd_ = ::open(win32::ToNativePath(name_.c_str()).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (lock_fd_ >= 0) Lock(lock_fd_);
  }
  void Remove() {
    Close();
    if (ours_) win32::RemoveTemporaryFile(name_.c_str());
    ours_ = false;
  }
  // Left in the folder at the end (for debugging).
  void Keep() { kept_ = true; }
  // Why the last Fill could not create the copy; 0 when it could.
  int CreateError() const { return create_error_; }

 private:
  // A dangling link counts as taken too.
  static bool Exists(const std::string& name) {
    struct stat info {};
    return lstat(win32::ToNativePath(name.c_str()).c_str(), &info) == 0;
  }
  void Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
  }
  // Held locked while the run lives: another run's sweep of stale temporary
  // files passes it over even where it cannot see this process (another
  // process-id namespace on the same folder).
  static void Lock(int fd) { ::flock(fd, LOCK_EX | LOCK_NB); }
  std::string name_;
  std::FILE* file_ = nullptr;
  int lock_fd_ = -1;  // a copy made by name (not through file_), held for its lock
  bool taken_;
  bool ours_ = false;
  bool kept_ = false;
  bool cut_short_ = false;
  long lines_ = 0;
  int create_error_ = 0;
};

// The toolkit's messages while the input is read, told as the user's file's:
// a second read (of a copy) shows no message the first one showed, and none
// about lines the copy added after the user's last one.
class ReadMessages {
 public:
  explicit ReadMessages(const std::string& step_path)
      : prefix_(step_path + ":"), filter_([this](std::string& text) { return Show(text); }) {}
  // The file is read: later messages are the loaders' own.
  void Stop() { filter_.Stop(); }
  // From here on the copy is read, of which the user's file has `lines` (0: all).
  void ReadingCopy(long lines) { lines_ = lines; }

 private:
  bool Show(const std::string& text) {
    if (lines_ > 0 && text.compare(0, prefix_.size(), prefix_) == 0) {
      const long line = std::strtol(text.c_str() + prefix_.size(), nullptr, 10);
      if (line > lines_) return false;
    }
    return shown_.insert(text).second;
  }
  std::string prefix_;
  long lines_ = 0;
  std::set<std::string> shown_;
  ToolkitMessageFilter filter_;  // last: it goes first, before what it uses
};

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

// The copy read in place of the input: the pre-pass of two-byte text, else
// (when asked) a plain copy. False, with the reason in the status log, when
// neither could be made: the input itself is read.
bool MakeReadCopy(const std::string& step_path, bool two_byte, const ko_QnStepToGavOpt& options, TemporaryCopy* copy,
                  std::string* read_path) {
  bool ready = false;
  if (!copy->Taken()) {
    if (two_byte) {
      ready = copy->Fill(step_path).ok();
      if (!ready) copy->Remove();
    }
    if (!ready && options.ReadRenamedStepFile) {
      ready = win32::CopyToTemporaryFile(step_path.c_str(), copy->Name().c_str());
      copy->Claim();
    }
  }
  if (ready) {
    *read_path = copy->Name();
    return true;
  }
  copy->Remove();
  dv_ShowMessageInStatusLog(two_byte ? "Fail to read copied file, so 2byte character may not be converted soundly."
                                     : "Fail to rename STEP file, so read base specified STEP file.");
  return false;
}

// The pre-scan of record->path; a file the scan cannot open may still be
// copied (another process may hold it), and the copy (copy_name) scanned.
bool PreScanInput(const std::string& step_path, const std::string& copy_name, long debug_level, PreScanRecord* record) {
  if (PreScanStepFile(record) == kPreScanDone) return true;
  // No room to map the file: a copy takes no less.
  if (record->system_error == ENOMEM) return false;
  bool scanned = false;
  const std::string read_path = record->path;
  TemporaryCopy info(copy_name);
  if (!info.Taken() && win32::CopyToTemporaryFile(step_path.c_str(), info.Name().c_str())) {
    info.Claim();
    FreePreScanTable(record);
    record->path = info.Name();
    scanned = PreScanStepFile(record) == kPreScanDone;
    record->path = read_path;
    if (debug_level >= kKeepTemporaryFilesLevel) info.Keep();
  }
  return scanned;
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

pellam::Status STEP2VOD::Read(const std::string& step_path) {
  const ko_QnStepToGavOpt& options = *Options;
  dv_ShowMessageInStatusLog("Start of reading STEP file.");
  ReportMissingConverters();
  RawBytesTold = false;
  // Units and the writing system are this file's, never those of an earlier read.
  Geometry.Units = FileUnits{};
  Geometry.OriginatingCadId = kUnknownCadId;
  const std::string file_stem = LocateInput(step_path, &Files);

  PreScanRecord record;
  dv_Handle model = dv_GetModel();
  const int process_id = win32::_getpid();
  // Copies left where this run makes its own by runs killed outright.
  STEPUtil::RemoveStaleTemporaryFiles(Files.TemporaryFolder);

  // The file actually read: the input, or a temporary copy of it.
  const bool two_byte = options.DirectConvert2ByteCharacter != 0;
  const TwoByteLocale locale(options.DirectConvert2ByteCharacter == 1);
  TemporaryCopy copy(Files.TemporaryFolder + STEPUtil::PrePassCopyName(process_id));
  // The input is read more than once (a copy, its pre-scan, the toolkit, a cleaned
  // copy): a file changed meanwhile gives no design.
  const InputState input_before = InputState::Of(step_path);
  std::string read_path = step_path;
  bool copy_in_use = false;
  if (two_byte || options.ReadRenamedStepFile)
    copy_in_use = MakeReadCopy(step_path, two_byte, options, &copy, &read_path);

  if (!rose_file::exists(read_path)) {
    ReportError(model, kInputFileCategory, 0, nullptr, ("Input file is not found: " + step_path).c_str());
    return ReadFailure(pellam::ErrorKind::kInputNotFound, kInputNotFound, step_path);
  }

  auto finish = [&](pellam::Status status) {
    if (copy_in_use && options.DebugLevel >= kKeepTemporaryFilesLevel) copy.Keep();
    FreePreScanTable(&record);
    return status;
  };

  if (!rose_file::isReadable(read_path)) {
    ReportError(model, kInputFileCategory, 0, nullptr, ("Cannot open input file: " + step_path).c_str());
    return finish(ReadFailure(pellam::ErrorKind::kInputNotReadable, kInputNotOpened, step_path));
  }

  // Only ZIP archives are unpacked: a gzip file is said to be one, where its
  // bytes would otherwise be taken for a header of 8-bit text.
  if (IsGzipFile(read_path)) {
    const std::string text =
        "The input STEP file is gzip-compressed and is not read (of compressed files only ZIP archives are read): " +
        step_path;
    ReportError(model, kReadingCategory, 0, nullptr, text.c_str());
    return finish(ReadFailure(pellam::ErrorKind::kUnsupportedContent, kInputNotRead, step_path));
  }

  // An archive's files beside the one read are named, not passed over.
  ReportZipEntriesNotRead(read_path, step_path);

  record.path = read_path;
  if (!PreScanInput(step_path, Files.TemporaryFolder + STEPUtil::PreScanCopyName(process_id), options.DebugLevel,
                    &record)) {
    // Out of memory (a limit on the address space) is the user's to know: the file itself may be sound.
    ReportError(model, kReadingCategory, 0, nullptr,
                record.system_error == ENOMEM ? "Error in reading input file: out of memory (it could not be mapped)"
                                              : "Error in reading input file");
    return finish(ReadFailure(pellam::ErrorKind::kInputNotReadable, kInputNotRead, step_path));
  }
  ReportEntityStatistics(&record);
  ReportRawBytes(record);

  RoseContext& toolkit = rose_context();
  Rules.UnsupportedSchemaMet = false;
  Census.ShapesNotRead = 0;
  Census.ShapesLeftEmpty = 0;
  // Messages name the user's file, whatever copy of it is read.
  RoseReadHooks hooks = ToolkitHooks;
  hooks.shownName = step_path;
  ReadMessages read_messages(step_path);
  if (copy_in_use) read_messages.ReadingCopy(copy.Lines());
  // The toolkit takes only XML from an archive: Part 21 text in one is
  // unpacked into the copy (the pre-pass bounds what it unpacks) and read as
  // the same text outside an archive is, raw 8-bit bytes and all.
  const bool zipped_part21 = !copy_in_use && STEPUtil::ZipHoldsPart21(read_path);
  // Instances the toolkit skips (text it cannot parse) are its errors while it reads.
  const unsigned errors_before_read = toolkit.errorReporter()->count(ROSE_ERROR);
  Progress.PositionsTold = false;
  // Why the file is not read: what the pre-pass met, else text the toolkit refused.
  pellam::Error failure = ReadFailure(pellam::ErrorKind::kInvalidContent, kInputNotRead, step_path);
  bool second_try = true;
  RoseDesign* design = nullptr;
  // Reads the temporary copy of the input, as it stands or cleaned; false
  // when the copy could not be made, its reason kept as the failure.
  const auto read_copy = [&](bool as_it_stands) {
    copy_in_use = true;
    read_path = copy.Name();
    const pellam::Status filled = copy.Fill(step_path, as_it_stands);
    if (!filled) {
      failure = filled.error();
      failure.code = kInputNotRead;
      return false;
    }
    read_messages.ReadingCopy(copy.Lines());
    design = toolkit.readDesign(read_path, &hooks);
    return true;
  };
  if (!zipped_part21) {
    design = toolkit.readDesign(read_path, &hooks);
  } else if (!copy.Taken()) {
    // An archive that itself failed: the pre-pass would meet the same.
    second_try = read_copy(true);
  }
  if (design == nullptr) {
    // A second try on a cleaned copy: a file cut short or holding raw
    // multibyte text often reads once it has been through the pre-pass.
    if (second_try && !copy.Taken()) read_copy(false);
    if (design == nullptr) {
      // A copy that could not be made is named with its reason: the input itself may be sound.
      if (copy.CreateError() != 0) {
        const std::string text =
            "Cannot create the temporary copy " + copy.Name() + ": " + std::strerror(copy.CreateError());
        ReportError(model, kReadingCategory, 0, nullptr, text.c_str());
      }
      ReportError(model, kReadingCategory, 0, nullptr, "Error in reading input file");
      return finish(failure);
    }
  }

  read_messages.Stop();

  if (!InputState::Of(step_path).SameAs(input_before)) {
    try {
      toolkit.deleteAllDesigns();
    } catch (const std::exception&) {
      // What the toolkit could not free stays until the process ends.
    }
    ReportError(model, kReadingCategory, 0, nullptr,
                ("The input STEP file changed while it was read: " + step_path).c_str());
    return finish(ReadFailure(pellam::ErrorKind::kInvalidContent, kInputNotRead, step_path));
  }
  Census.InstancesSkipped = toolkit.errorReporter()->count(ROSE_ERROR) - errors_before_read;

  // The pre-pass closes a text cut short so that the toolkit reads it, but
  // what was cut off is lost: the read fails rather than give a part of it.
  if (copy_in_use && copy.CutShort()) {
    try {
      toolkit.deleteAllDesigns();
    } catch (const std::exception&) {
      // What the toolkit could not free stays until the process ends.
    }
    ReportError(model, kReadingCategory, 0, nullptr,
                "The input STEP file is cut short: its text ends before END-ISO-10303-21;");
    return finish(ReadFailure(pellam::ErrorKind::kInvalidContent, kInputNotRead, step_path));
  }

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
    return finish(enough);

  dv_ShowMessageInStatusLog("End of reading STEP file.");
  dv_SetModelUnit(model, 1.0);
  ReportBodySummary();
  ReportTranslateProgress(this, 80);

  const int healing = PostProcessHealing();
  ReportTranslateProgress(this, 90);
  if (healing != 0) {
    ReportError(model, kInternalCategory, 0, nullptr, "Error in PostProcess Healing !!");
    return finish(pellam::Error{pellam::ErrorKind::kKernelFailure, kHealingFailed, step_path, "PostProcessHealing"});
  }
  return finish(pellam::Status());
}
