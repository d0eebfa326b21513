/*
 * Builds a zip archive in memory from a written XML file, and reads one document entry out of a
 * zip archive held in a file or a buffer. archiveBytes writes the XML file through libzip into a
 * growable buffer source, then copies that buffer's bytes out. Input is opened with openFile or
 * openBuffer, both of which end in openEntry to choose and open the entry. Repeated read calls
 * then stream the entry, and read stops once the unpacked total passes a limit tied to the
 * archive's size.
 */
#include "P28Zip.h"

#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace p28zip {

namespace {
// Turns a libzip error code into its text through a temporary error object.
std::string zipErrorText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

// Only s is lower-cased, so the suffix must be given in lower case; "A.XML" matches ".xml".
bool endsWithNoCase(const std::string& s, const char* suffix) {
  std::string_view x(suffix);
  if (s.size() < x.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - x.size() + i])) != x[i]) return false;
  return true;
}
}  // namespace

// Tests for the zip local header signature in the first four bytes.
bool isZip(std::string_view b) { return b.size() >= 4 && b.substr(0, 4) == std::string_view("PK\3\4", 4); }

bool archiveBytes(const std::string& entryName, const std::string& xmlPath, std::string& archive, std::string& error) {
  // Built in memory: a file archive would go through a temporary name of
  // libzip's own, which an interrupted run could not remove.
  zip_error_t ze;
  zip_error_init(&ze);
  // An empty growable buffer that the archive is written into.
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &ze);
  zip_t* za = buffer ? zip_open_from_source(buffer, ZIP_CREATE | ZIP_TRUNCATE, &ze) : nullptr;
  if (!za) {
    error = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    // Freed here because the archive was never opened from it.
    if (buffer) zip_source_free(buffer);
    return false;
  }
  zip_error_fini(&ze);
  zip_source_keep(buffer);  // the archive's bytes are read from it after the close
  zip_source_t* src = zip_source_file(za, xmlPath.c_str(), 0, -1);
  // The entry name is stored as UTF-8, and an entry already of that name is replaced.
  zip_int64_t index = src ? zip_file_add(za, entryName.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
  bool ok = index >= 0;
  if (ok) {
    // Fast deflate: XML still shrinks about eightfold, in half the default level's time.
    zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    ok = zip_close(za) == 0;
  } else if (src) {
    // Freed only when adding failed; once added, the source belongs to the archive.
    zip_source_free(src);
  }
  if (!ok) {
    error = zip_strerror(za);
    zip_discard(za);
    // Drops the reference taken by zip_source_keep.
    zip_source_free(buffer);
    return false;
  }
  archive.clear();
  if (zip_source_open(buffer) < 0) {
    error = zip_error_strerror(zip_source_error(buffer));
    zip_source_free(buffer);
    return false;
  }
  char block[1 << 16];
  zip_int64_t n;
  while ((n = zip_source_read(buffer, block, sizeof block)) > 0) archive.append(block, size_t(n));
  if (n < 0) error = zip_error_strerror(zip_source_error(buffer));
  zip_source_close(buffer);
  zip_source_free(buffer);
  // Zero means the buffer was read to its end; a negative value is a read error already stored in
  // error.
  return n == 0;
}

Input::~Input() {
  if (m_file) zip_fclose(m_file);
  if (m_archive) zip_discard(m_archive);
}

bool Input::openFile(const std::string& path) {
  struct stat st {};
  // The file's size sets the unpack limit in read; if stat fails, the size is left as it was.
  if (::stat(path.c_str(), &st) == 0) m_archiveSize = (unsigned long long)st.st_size;
  int code = 0;
  // ZIP_CHECKCONS runs extra consistency checks on the archive as it opens.
  m_archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!m_archive) {
    m_error = "not a readable zip archive: " + zipErrorText(code);
    return false;
  }
  return openEntry();
}

bool Input::openBuffer(std::string_view data) {
  m_archiveSize = data.size();
  zip_error_t e;
  zip_error_init(&e);
  zip_source_t* src = zip_source_buffer_create(data.data(), data.size(), 0, &e);
  if (src) m_archive = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &e);
  if (!m_archive) {
    m_error = std::string("not a readable zip archive: ") + zip_error_strerror(&e);
    if (src) zip_source_free(src);
    zip_error_fini(&e);
    return false;
  }
  zip_error_fini(&e);
  return openEntry();
}

bool Input::openEntry() {
  // The document is the first entry named *.xml, *.p28 or *.stpx, else the first file.
  zip_int64_t n = zip_get_num_entries(m_archive, 0);
  zip_int64_t chosen = -1;
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(m_archive, zip_uint64_t(i), 0);
    if (!name) continue;
    std::string s(name);
    // Nameless entries and directories, which end in '/', are skipped; with "doc/", "a.txt" and
    // "b.XML", b.XML is chosen, and without it a.txt.
    if (s.empty() || s.back() == '/') continue;
    if (endsWithNoCase(s, ".xml") || endsWithNoCase(s, ".p28") || endsWithNoCase(s, ".stpx")) {
      chosen = i;
      break;
    }
    if (chosen < 0) chosen = i;
  }
  if (chosen < 0) {
    m_error = "the zip archive holds no file";
    return false;
  }
  zip_stat_t st;
  // The name and size are taken only when libzip reports them valid; otherwise they stay as they
  // were.
  if (zip_stat_index(m_archive, zip_uint64_t(chosen), 0, &st) == 0) {
    if (st.valid & ZIP_STAT_NAME) m_entry = st.name;
    if (st.valid & ZIP_STAT_SIZE) m_size = st.size;
  }
  m_file = zip_fopen_index(m_archive, zip_uint64_t(chosen), 0);
  if (!m_file) {
    m_error = std::string("cannot open ") + m_entry + " in the zip archive: " + zip_strerror(m_archive);
    return false;
  }
  return true;
}

long Input::read(char* buffer, size_t size) {
  if (!m_file) return -1;
  zip_int64_t n = zip_fread(m_file, buffer, size);
  if (n < 0) {
    m_error = std::string("damaged zip entry ") + m_entry + ": " + zip_file_strerror(m_file);
    return -1;
  }
  m_unpacked += (unsigned long long)n;
  // The limit is kMaxRatio times the archive's size, but never below 1 MiB, so small archives can
  // still be read.
  const unsigned long long limit = std::max(kMaxRatio * m_archiveSize, 1ULL << 20);
  // The chunk just read is counted but not returned once the total passes the limit.
  if (m_unpacked > limit) {
    m_error = "the zip entry " + m_entry + " unpacks to more than " + std::to_string(limit) + " bytes (" +
              std::to_string(kMaxRatio) + " times the archive's size): not read";
    return -1;
  }
  return long(n);
}

}  // namespace p28zip
