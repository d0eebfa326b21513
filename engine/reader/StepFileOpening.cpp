#include "reader/StepFileOpening.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "core/FileReadability.h"
#include "core/Messages.h"
#include "core/STEPErrorReporter.h"
#include "core/StepFilePasses.h"
#include "core/ZipEntryInput.h"
#include "reader/PreScanStepFile.h"
#include "step_toolkit/RoseContext.h"
#include "win32/Files.h"

// A temporary copy of a file read, in the folder of the run's copies. The
// copy is created under a new name only, never over an existing file or
// through a link, and only a file this run made itself is ever removed: a
// file already there under the same name belongs to someone else (another
// process that had the same id) and is neither overwritten, read nor removed.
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
  // by name): the pre-pass of path; an error naming the copy when the name is
  // taken or it cannot be written, the pass's error otherwise. A second fill
  // starts the file afresh. as_it_stands: the text unchanged (of an archive:
  // unpacked), for the toolkit to read as it reads the file itself.
  pellam::Status Fill(const std::string& path, bool as_it_stands = false) {
    const pellam::Error copy_not_made{pellam::ErrorKind::kOutputNotWritable, 0, name_};
    write_error_ = 0;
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
      write_error_ = errno != 0 ? errno : EIO;
      return copy_not_made;
    }
    const pellam::Result<PrePassText> copied = PrePass(path.c_str(), file_, name_.c_str(), as_it_stands);
    if (copied.kind() == pellam::ErrorKind::kOutputNotWritable) write_error_ = errno != 0 ? errno : EIO;
    cut_short_ = copied.ok() && copied.value().cut_short;
    lines_ = copied.ok() ? copied.value().lines : 0;
    return copied.ok() ? pellam::Status() : pellam::Status(copied.error());
  }
  // Lines of the file the last fill copied; after them come the lines it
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
  // Why the last Fill could not create the copy, or write it; 0 when it could.
  int CreateError() const { return create_error_; }
  int WriteError() const { return write_error_; }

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
  int write_error_ = 0;
};

OpenedStepFile::OpenedStepFile() = default;
OpenedStepFile::~OpenedStepFile() = default;
OpenedStepFile::OpenedStepFile(OpenedStepFile&&) noexcept = default;
OpenedStepFile& OpenedStepFile::operator=(OpenedStepFile&&) noexcept = default;

namespace {

// What tells one state of a file from another: a file rewritten, grown or
// put in its place between two of the read's passes differs here.
struct FileState {
  bool known = false;
  struct stat info {};

  static FileState Of(const std::string& path) {
    FileState state;
    state.known = ::stat(win32::ToNativePath(path.c_str()).c_str(), &state.info) == 0;
    return state;
  }
  bool SameAs(const FileState& other) const {
    return known == other.known &&
           (!known || (info.st_dev == other.info.st_dev && info.st_ino == other.info.st_ino &&
                       info.st_size == other.info.st_size && info.st_mtim.tv_sec == other.info.st_mtim.tv_sec &&
                       info.st_mtim.tv_nsec == other.info.st_mtim.tv_nsec));
  }
};

// The toolkit's messages while a file is read, told as the user's file's:
// a second read (of a copy) shows no message the first one showed, and none
// about lines the copy added after the user's last one.
class ReadMessages {
 public:
  explicit ReadMessages(const std::string& shown_name)
      : prefix_(shown_name + ":"), filter_([this](std::string& text) { return Show(text); }) {}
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

// The copy read in place of the file: the pre-pass of two-byte text, else
// (when asked) a plain copy. False, with the reason in the status log, when
// neither could be made: the file itself is read.
bool MakeReadCopy(const std::string& path, const StepFileRole& role, TemporaryCopy* copy, std::string* read_path) {
  bool ready = false;
  if (!copy->Taken()) {
    if (role.two_byte) {
      ready = copy->Fill(path).ok();
      if (!ready) copy->Remove();
    }
    if (!ready && role.plain_copy) {
      ready = win32::CopyToTemporaryFile(path.c_str(), copy->Name().c_str());
      copy->Claim();
    }
  }
  if (ready) {
    *read_path = copy->Name();
    return true;
  }
  copy->Remove();
  dv_ShowMessageInStatusLog(role.two_byte ? "Fail to read copied file, so 2byte character may not be converted soundly."
                                          : "Fail to rename STEP file, so read base specified STEP file.");
  return false;
}

// The pre-scan of record->path; a file the scan cannot open may still be
// copied (another process may hold it), and the copy scanned.
bool PreScan(const std::string& path, const StepFileRole& role, PreScanRecord* record) {
  if (PreScanStepFile(record) == kPreScanDone) return true;
  // No room to map the file: a copy takes no less.
  if (record->system_error == ENOMEM) return false;
  bool scanned = false;
  const std::string read_path = record->path;
  TemporaryCopy info(role.scan_copy_name);
  if (!info.Taken() && win32::CopyToTemporaryFile(path.c_str(), info.Name().c_str())) {
    info.Claim();
    FreePreScanTable(record);
    record->path = info.Name();
    scanned = PreScanStepFile(record) == kPreScanDone;
    record->path = read_path;
    if (role.keep_copies) info.Keep();
  }
  return scanned;
}

// Names files of an archive as the reason lists them: at most five.
std::string NameList(const std::vector<std::string>& names) {
  constexpr std::size_t kNamesShown = 5;
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) text += (i == 0 ? "" : ", ") + names[i];
  return names.size() > kNamesShown ? text + ", ..." : text;
}

}  // namespace

std::string Reason(const OpenedStepFile& opened) {
  switch (opened.failure) {
    case OpenFailure::kNone: return std::string();
    case OpenFailure::kNotFound: return "is not found";
    case OpenFailure::kNotReadable:
      return "cannot be opened" + (opened.detail.empty() ? "" : " (" + opened.detail + ")");
    case OpenFailure::kGzip:
      return "is gzip-compressed and is not read (of compressed files only ZIP archives are read)";
    case OpenFailure::kEmptyArchive: return "is a ZIP archive that holds no file";
    case OpenFailure::kNotStepInside: return "is a ZIP archive whose first file, " + opened.detail;
    case OpenFailure::kArchiveInside:
      return "is a ZIP archive whose first file, " + opened.detail +
             ", is an archive itself (archives inside an archive are not unpacked)";
    case OpenFailure::kOutOfMemory: return "cannot be read: out of memory (it could not be mapped)";
    case OpenFailure::kCopyFailed: return "cannot be read: " + opened.detail;
    case OpenFailure::kNotRead: return "cannot be read as STEP";
    case OpenFailure::kChanged: return "changed while it was read";
    case OpenFailure::kCutShort: return "is cut short: its text ends before END-ISO-10303-21;";
  }
  return std::string();
}

OpenedStepFile OpenStepFile(const std::string& path, const StepFileRole& role, const RoseReadHooks& hooks,
                            const std::function<void(const PreScanRecord&)>& report_scan) {
  OpenedStepFile opened;
  opened.copy = std::make_unique<TemporaryCopy>(role.copy_name);
  TemporaryCopy& copy = *opened.copy;
  if (role.keep_copies) copy.Keep();
  const auto fail = [&](OpenFailure failure, pellam::ErrorKind kind) {
    opened.failure = failure;
    opened.error = pellam::Error{kind, 0, path};
    return std::move(opened);
  };

  // The file is read more than once (a copy, its pre-scan, the toolkit, a
  // cleaned copy): a file changed meanwhile gives no design.
  const FileState before = FileState::Of(path);
  std::string read_path = path;
  bool copy_in_use = false;
  if (role.two_byte || role.plain_copy) copy_in_use = MakeReadCopy(path, role, &copy, &read_path);

  if (!rose_file::exists(read_path)) return fail(OpenFailure::kNotFound, pellam::ErrorKind::kInputNotFound);
  // A folder, a FIFO or a file this user may not read is named with why.
  if (const std::string why = WhyNotReadable(read_path); !why.empty()) {
    opened.detail = why;
    return fail(OpenFailure::kNotReadable, pellam::ErrorKind::kInputNotReadable);
  }

  // Only ZIP archives are unpacked: a gzip file is said to be one, where its
  // bytes would otherwise be taken for a header of 8-bit text.
  if (IsGzipFile(path)) return fail(OpenFailure::kGzip, pellam::ErrorKind::kUnsupportedContent);
  // An archive that gives no STEP text is named for what it holds, not
  // handed on to fail as text of another kind. Only the first file is read:
  // the STEP files beside it are named too.
  const STEPUtil::ZipContentCheck archive = STEPUtil::CheckZipContent(path);
  switch (archive.content) {
    case STEPUtil::ZipContent::kNoFile: return fail(OpenFailure::kEmptyArchive, pellam::ErrorKind::kInvalidContent);
    case STEPUtil::ZipContent::kArchiveInside:
      opened.detail = archive.entry;
      return fail(OpenFailure::kArchiveInside, pellam::ErrorKind::kUnsupportedContent);
    case STEPUtil::ZipContent::kNotStep:
      opened.detail = archive.entry + ", is not a STEP file";
      if (!archive.step_named.empty())
        opened.detail += " (only the first file of an archive is read, not " + NameList(archive.step_named) + ")";
      return fail(OpenFailure::kNotStepInside, pellam::ErrorKind::kInvalidContent);
    case STEPUtil::ZipContent::kNoArchive:
    case STEPUtil::ZipContent::kText: break;
  }
  // An archive's files beside the one read are named, not passed over.
  ReportZipEntriesNotRead(path, role.shown_name);

  PreScanRecord record;
  struct FreeTable {
    PreScanRecord& record;
    ~FreeTable() { FreePreScanTable(&record); }
  } free_table{record};
  record.path = read_path;
  if (!PreScan(path, role, &record))
    return fail(record.system_error == ENOMEM ? OpenFailure::kOutOfMemory : OpenFailure::kNotRead,
                pellam::ErrorKind::kInputNotReadable);
  report_scan(record);

  RoseContext& toolkit = rose_context();
  ReadMessages read_messages(hooks.shownName);
  if (copy_in_use) read_messages.ReadingCopy(copy.Lines());
  // The toolkit takes only XML from an archive: Part 21 text in one is
  // unpacked into the copy (the pre-pass bounds what it unpacks) and read as
  // the same text outside an archive is, raw 8-bit bytes and all.
  const bool zipped_part21 = !copy_in_use && STEPUtil::ZipHoldsPart21(read_path);
  // Instances the toolkit skips (text it cannot parse) are its errors while it reads.
  const unsigned errors_before_read = toolkit.errorReporter()->count(ROSE_ERROR);
  // Why the file is not read: what the pre-pass met, else text the toolkit refused.
  opened.error = pellam::Error{pellam::ErrorKind::kInvalidContent, 0, path};
  bool second_try = true;
  RoseDesign* design = nullptr;
  // Reads the temporary copy of the file, as it stands or cleaned; false
  // when the copy could not be made, its reason kept as the failure.
  const auto read_copy = [&](bool as_it_stands) {
    copy_in_use = true;
    read_path = copy.Name();
    const pellam::Status filled = copy.Fill(path, as_it_stands);
    if (!filled) {
      opened.error = filled.error();
      opened.error.code = 0;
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
      // A copy that could not be made is named with its reason: the file itself may be sound.
      opened.failure = OpenFailure::kNotRead;
      if (copy.CreateError() != 0) {
        opened.failure = OpenFailure::kCopyFailed;
        opened.detail =
            std::string("the temporary copy it is read from could not be made: ") + std::strerror(copy.CreateError());
      } else if (copy.WriteError() != 0) {
        opened.failure = OpenFailure::kCopyFailed;
        opened.detail =
            std::string("the temporary copy it is read from could not be written: ") + std::strerror(copy.WriteError());
      }
      return opened;
    }
  }
  read_messages.Stop();

  if (!FileState::Of(path).SameAs(before)) {
    toolkit.deleteDesign(design);
    return fail(OpenFailure::kChanged, pellam::ErrorKind::kInvalidContent);
  }
  opened.instances_skipped = toolkit.errorReporter()->count(ROSE_ERROR) - errors_before_read;

  // The pre-pass closes a text cut short so that the toolkit reads it, but
  // what was cut off is lost: the read fails rather than give a part of it.
  if (copy_in_use && copy.CutShort()) {
    toolkit.deleteDesign(design);
    return fail(OpenFailure::kCutShort, pellam::ErrorKind::kInvalidContent);
  }
  opened.design = design;
  opened.error = pellam::Error();
  return opened;
}
