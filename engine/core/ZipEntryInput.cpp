/*
 * Implements ZipEntryInput and the archive checks on top of libzip. The constructor opens the
 * archive and takes the first entry whose name does not end in '/'. It refuses that entry when its
 * declared size exceeds the limit; otherwise it wraps the open entry in a fopencookie stream whose
 * read callback is Read, which counts the unpacked bytes and fails once they pass the limit.
 * ZipHoldsPart21, ZipEntriesOf and CheckZipContent each open the archive afresh and look only at
 * names and at most the first 64 bytes. CheckZipContent relies on ZipEntriesOf to learn which
 * entry the reader takes, and UnpackLimit derives the byte bound from the archive's size and the
 * free space where the output goes.
 */
#include "core/ZipEntryInput.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <zip.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "win32/Files.h"

namespace STEPUtil {
namespace {

// The allowed ratio of unpacked to archived bytes: a 1 MB archive may unpack to 200 MB.
constexpr std::uint64_t kMaxRatio = 200;

// The first entry that is a file, not a folder; -1 when there is none.
zip_int64_t FirstFileEntry(zip_t* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    if (name == nullptr) continue;
    const std::string entry = name;
    // An empty name or one ending in '/' is a folder entry and is skipped, as is an entry whose
    // name cannot be read.
    if (!entry.empty() && entry.back() != '/') return i;
  }
  return -1;
}

}  // namespace

ZipEntryInput::ZipEntryInput(const std::string& archive_path, std::uint64_t limit_bytes) : limit_(limit_bytes) {
  int error = 0;
  archive_ = zip_open(win32::ToNativePath(archive_path.c_str()).c_str(), ZIP_RDONLY, &error);
  if (archive_ == nullptr) return;
  const zip_int64_t index = FirstFileEntry(archive_);
  if (index < 0) return;
  // An entry that says it is larger than the limit is not unpacked at all;
  // one that says less is still stopped at the limit as it is read.
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The declared size is checked only when libzip marks it valid; an unknown size leaves the whole
  // check to Read.
  if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0 &&
      stat.size > limit_) {
    passed_limit_ = true;
    return;
  }
  entry_ = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
  if (entry_ == nullptr) {
    entry_unreadable_ = true;
    return;
  }
  cookie_io_functions_t io{};
  io.read = [](void* self, char* buffer, std::size_t size) -> ssize_t {
    return static_cast<ssize_t>(Read(self, buffer, size));
  };
  // The stream carries this object as its cookie, so the object must outlive the stream; if
  // fopencookie fails, file_ stays null even though entry_ is open.
  file_ = fopencookie(this, "r", io);
}

ZipEntryInput::~ZipEntryInput() {
  // The stream is closed first because it reads through entry_, then the entry, then the archive,
  // which is discarded rather than written back.
  if (file_ != nullptr) std::fclose(file_);
  if (entry_ != nullptr) zip_fclose(entry_);
  if (archive_ != nullptr) zip_discard(archive_);
}

// The count grows before the check, so the read that crosses the limit fails as a whole. With a
// limit of 100 and 80 bytes already unpacked, a read of 30 brings the count to 110 and returns -1
// with EFBIG, and those 30 bytes never reach the caller.
long ZipEntryInput::Read(void* self, char* buffer, std::size_t size) {
  auto* input = static_cast<ZipEntryInput*>(self);
  const zip_int64_t got = zip_fread(input->entry_, buffer, size);
  if (got < 0) {  // bad data or checksum
    errno = EIO;
    return -1;
  }
  input->unpacked_ += static_cast<std::uint64_t>(got);
  if (input->unpacked_ > input->limit_) {
    input->passed_limit_ = true;
    errno = EFBIG;
    return -1;
  }
  return static_cast<long>(got);
}

bool ZipHoldsPart21(const std::string& path) {
  // Only the first bytes are read: the limit is no concern here.
  ZipEntryInput entry(path, UINT64_MAX);
  if (entry.File() == nullptr) return false;
  char head[64];
  const std::size_t got = std::fread(head, 1, sizeof head, entry.File());
  std::string_view text(head, got);
  // A UTF-8 byte-order mark is dropped and leading white space is skipped before the 12-byte
  // signature is compared; an entry shorter than 64 bytes is read as far as it goes.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::size_t start = text.find_first_not_of(" \t\r\n\f\v");
  return start != std::string_view::npos && text.substr(start, 12) == "ISO-10303-21";
}

ZipEntries ZipEntriesOf(const std::string& path) {
  int error = 0;
  zip_t* archive = zip_open(win32::ToNativePath(path.c_str()).c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return {};
  std::vector<std::string> files;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    if (name != nullptr && *name != '\0' && std::string_view(name).back() != '/') files.emplace_back(name);
  }
  zip_discard(archive);
  if (files.empty()) return {};
  std::size_t read = 0;
  // An archive holding Part 21 keeps index 0. Otherwise the first name ending in .xml, .p28 or
  // .stpx, compared in lower case, is taken, and index 0 remains when none matches.
  if (!ZipHoldsPart21(path)) {
    const auto is_xml = [](std::string name) {
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (const char* extension : {".xml", ".p28", ".stpx"})
        if (name.size() >= std::strlen(extension) && name.ends_with(extension)) return true;
      return false;
    };
    for (std::size_t i = 0; i < files.size(); ++i)
      if (is_xml(files[i])) {
        read = i;
        break;
      }
  }
  ZipEntries entries{files[read], {}};
  // The chosen name goes to read, and the others keep their archive order in not_read.
  files.erase(files.begin() + static_cast<std::ptrdiff_t>(read));
  entries.not_read = std::move(files);
  return entries;
}

ZipContentCheck CheckZipContent(const std::string& path) {
  int error = 0;
  zip_t* archive = zip_open(win32::ToNativePath(path.c_str()).c_str(), ZIP_RDONLY, &error);
  // An archive that does not open gives the defaults: kNoArchive and no names.
  if (archive == nullptr) return {};
  const bool has_file = FirstFileEntry(archive) >= 0;
  zip_discard(archive);
  if (!has_file) return {ZipContent::kNoFile, {}, {}};
  ZipEntries entries = ZipEntriesOf(path);
  ZipContentCheck check{ZipContent::kText, entries.read, {}};
  // The head of the file the reader would take (the limit is no concern here).
  archive = zip_open(win32::ToNativePath(path.c_str()).c_str(), ZIP_RDONLY, &error);
  // The archive is opened again because ZipEntriesOf closed its own, and the chosen entry is found
  // by name.
  if (archive == nullptr) return check;
  char head[64];
  zip_int64_t got = -1;
  if (zip_file_t* entry = zip_fopen(archive, entries.read.c_str(), 0); entry != nullptr) {
    got = zip_fread(entry, head, sizeof head);
    zip_fclose(entry);
  }
  zip_discard(archive);
  // A damaged file is the unpacking's to report, with its reason.
  if (got < 0) return check;
  std::string_view text(head, static_cast<std::size_t>(got));
  // A head that starts with "PK" or with the two gzip magic bytes marks the chosen file as itself
  // compressed.
  if (text.substr(0, 2) == "PK" || text.substr(0, 2) == "\x1f\x8b") {
    check.content = ZipContent::kArchiveInside;
    return check;
  }
  // UTF-16 XML, as the toolkit takes it.
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") return check;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::size_t start = text.find_first_not_of(" \t\r\n\f\v");
  // After the mark and white space, either the Part 21 signature or a '<' counts as STEP text. Any
  // other start, an empty file included, gives kNotStep along with the other entries whose names
  // end in a STEP extension.
  if (start != std::string_view::npos && (text.substr(start, 12) == "ISO-10303-21" || text[start] == '<')) return check;
  check.content = ZipContent::kNotStep;
  const auto is_step_named = [](std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* extension : {".stp", ".step", ".ste", ".p21", ".stpx", ".p28"})
      if (name.ends_with(extension)) return true;
    return false;
  };
  for (const std::string& name : entries.not_read)
    if (is_step_named(name)) check.step_named.push_back(name);
  return check;
}

std::uint64_t UnpackLimit(const std::string& archive_path, const std::string& output_path, std::string* which) {
  struct stat archive {};
  std::uint64_t limit = UINT64_MAX;
  std::string bound;
  if (::stat(win32::ToNativePath(archive_path.c_str()).c_str(), &archive) == 0) {
    // When the archive cannot be stat'ed, the limit stays UINT64_MAX and the bound's name stays
    // empty.
    limit = kMaxRatio * static_cast<std::uint64_t>(archive.st_size);
    bound = std::to_string(kMaxRatio) + " times the size of the archive";
  }
  std::string folder = win32::ToNativePath(output_path.c_str());
  const std::size_t slash = folder.rfind('/');
  // The folder is what comes before the last '/' of the native output path: "out.stp" gives ".",
  // "/x.stp" gives "/", and "a/b/x.stp" gives "a/b".
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  struct statvfs space {};
  if (::statvfs(folder.c_str(), &space) == 0) {
    const std::uint64_t free_bytes = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    // The smaller bound wins and names itself: a 10 MB archive allows 2000 MB, but with 500 MB
    // free the limit becomes 500 MB and the name becomes the free space in that folder.
    if (free_bytes < limit) {
      limit = free_bytes;
      bound = "the free space in " + folder;
    }
  }
  if (which != nullptr) *which = bound;
  return limit;
}

}  // namespace STEPUtil
