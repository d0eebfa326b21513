#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct zip;
struct zip_file;

namespace STEPUtil {

// The first file entry of a ZIP archive (folders skipped) as a read-only C
// stream, unpacked block by block as it is read: nothing goes to disk. Reading
// fails (ferror) on damaged data or once the entry has given more than
// `limit_bytes`, so an archive that unpacks to far more than any input of its
// size can be (a zip bomb) costs no more than the limit.
class ZipEntryInput {
 public:
  ZipEntryInput(const std::string& archive_path, std::uint64_t limit_bytes);
  ~ZipEntryInput();
  ZipEntryInput(const ZipEntryInput&) = delete;
  ZipEntryInput& operator=(const ZipEntryInput&) = delete;

  // Null when the archive cannot be opened, holds no file entry, or its
  // entry says it unpacks to more than the limit (PassedLimit).
  std::FILE* File() const { return file_; }
  // True when the archive opened but its first file entry did not.
  bool EntryUnreadable() const { return entry_unreadable_; }
  // True when reading stopped because the entry passed the limit.
  bool PassedLimit() const { return passed_limit_; }
  std::uint64_t Limit() const { return limit_; }

 private:
  static long Read(void* self, char* buffer, std::size_t size);

  ::zip* archive_ = nullptr;
  ::zip_file* entry_ = nullptr;
  std::FILE* file_ = nullptr;
  std::uint64_t limit_;
  std::uint64_t unpacked_ = 0;
  bool entry_unreadable_ = false;
  bool passed_limit_ = false;
};

// True when the file is a ZIP archive whose first file entry begins (after a
// UTF-8 byte-order mark and white space) with Part 21's "ISO-10303-21": text
// the pre-pass unpacks, where the toolkit takes only XML from an archive.
bool ZipHoldsPart21(const std::string& path);

// The file entries of a ZIP archive (folders left out): the one read, and
// the others. Part 21 text is read from the first file entry, Part 28 XML
// from the first entry named *.xml, *.p28 or *.stpx (else the first file), as
// the toolkit chooses it. Nothing for a file that is no archive.
struct ZipEntries {
  std::string read;
  std::vector<std::string> not_read;
};
ZipEntries ZipEntriesOf(const std::string& path);

// What the file an archive gives the reader holds, told before it is read:
// an archive that gives no STEP text is named for what it holds instead.
enum class ZipContent {
  kNoArchive,      // not a ZIP archive (or none that opens): read as any file is
  kText,           // the file read begins as STEP text does (Part 21 or XML)
  kNoFile,         // no file at all (folders at most)
  kNotStep,        // the file read is of another kind (a text, a drawing)
  kArchiveInside,  // the file read is itself a compressed archive (ZIP or gzip)
};
struct ZipContentCheck {
  ZipContent content = ZipContent::kNoArchive;
  std::string entry;                    // the file read (kNotStep, kArchiveInside)
  std::vector<std::string> step_named;  // files beside it named as STEP files are (.stp, .step, ...)
};
ZipContentCheck CheckZipContent(const std::string& path);

// How many bytes an archive may unpack to when the text lands in
// `output_path`: 200 times the archive's size (STEP and XML text deflate about
// tenfold), and no more than the free space where the output goes.
// `which` names the bound that holds.
std::uint64_t UnpackLimit(const std::string& archive_path, const std::string& output_path, std::string* which);

}  // namespace STEPUtil
