#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/Error.h"
#include "step_toolkit/RoseDesign.h"

struct PreScanRecord;
class TemporaryCopy;

// Opening a STEP file for the loaders, the same for the input and for every
// file it references: the copy read in its place (two-byte text re-encoded,
// an archive's Part 21 text unpacked), the checks of what the file is (there,
// readable, compressed, an archive that gives STEP text), the archive report,
// the header pre-scan, the toolkit's read (again on a cleaned copy when the
// file as it stands gives no design), and the checks of what was read (the
// file unchanged meanwhile, its text not cut short). Each caller keeps what
// differs: the names of its copies, how it reports a failure, what it does
// with the design.

// What differs between the input and a referenced file.
struct StepFileRole {
  std::string shown_name;      // the file as the user knows it, in messages
  std::string copy_name;       // the copy read in the file's place
  std::string scan_copy_name;  // the copy a second pre-scan reads
  bool two_byte = false;       // raw two-byte text is re-encoded into the copy first
  bool plain_copy = false;     // a copy is read even where no text needs changing
  bool keep_copies = false;    // temporary files stay (for debugging)
};

// Why a file gave no design. Each caller words it for its file; Reason gives
// the words both share.
enum class OpenFailure {
  kNone,
  kNotFound,
  kNotReadable,    // there, but it cannot be opened
  kGzip,           // a gzip stream: only ZIP archives are unpacked
  kEmptyArchive,   // a ZIP archive that holds no file
  kNotStepInside,  // the archive's file read is no STEP file (detail: its name, and STEP files beside it)
  kArchiveInside,  // the archive's file read is an archive itself (detail: its name)
  kOutOfMemory,    // the file could not be mapped
  kCopyFailed,     // the copy read in its place could not be made (detail: the system's reason)
  kNotRead,        // the toolkit read no design, of the file nor of a cleaned copy
  kChanged,        // the file changed while it was read
  kCutShort,       // the text ends before END-ISO-10303-21;
};

struct OpenedStepFile {
  OpenedStepFile();
  ~OpenedStepFile();
  OpenedStepFile(OpenedStepFile&&) noexcept;
  OpenedStepFile& operator=(OpenedStepFile&&) noexcept;

  RoseDesign* design = nullptr;  // the toolkit's current design; null on a failure
  OpenFailure failure = OpenFailure::kNone;
  std::string detail;              // see OpenFailure
  pellam::Error error;             // the failure as a value (kind, the file it names)
  unsigned instances_skipped = 0;  // instances of text the toolkit could not parse
  // The copy read, removed when this goes (unless kept for debugging).
  std::unique_ptr<TemporaryCopy> copy;
};

// The reason a file was not opened, after its name: "is gzip-compressed and
// is not read (...)"; empty for kNone.
std::string Reason(const OpenedStepFile& opened);

// Opens path (UTF-8). The toolkit reads with hooks; messages about the file
// name it as hooks.shownName, with the user's line numbers. report_scan
// receives the pre-scan's record (statistics, raw bytes) before the read.
// Failures are values: the caller reports them, except what a step reports
// where it is met (an archive too large to unpack, invalid multibyte text).
OpenedStepFile OpenStepFile(const std::string& path, const StepFileRole& role, const RoseReadHooks& hooks,
                            const std::function<void(const PreScanRecord&)>& report_scan);
