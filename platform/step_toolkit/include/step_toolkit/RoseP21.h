// ISO 10303-21 reading and writing.
#pragma once
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include "step_toolkit/RoseDesign.h"

struct RoseReadResult {
  std::unique_ptr<RoseDesign> design;  // null when the file could not be read
  unsigned errors = 0;                 // instances skipped or values lost
  unsigned warnings = 0;               // dangling references and the like
  std::string firstError;              // "line N: ..." of the first error
};

// How the reader splits a big DATA section to read it on several cores. The
// result is the same whatever the split: instances, values, messages and
// progress calls in file order.
struct RoseP21ReadSplit {
  unsigned pieces = 0;                         // 0: one per core; 1: one piece, one thread
  size_t minimumPieceBytes = size_t(2) << 20;  // smaller files stay whole
  bool threads = true;                         // false: pieces are read in turn on the caller's thread
};

class RoseP21Reader {
 public:
  // Process-wide; set before reading.
  static void split(const RoseP21ReadSplit& s);
  static const RoseP21ReadSplit& split();

  // Reads a file (memory-mapped). Errors go to the context's reporter; the
  // hooks, when given, are this read's.
  static RoseReadResult readFile(const std::string& path, const RoseReadHooks* hooks = nullptr);
  // Reads text already in memory; `name` is used in messages and as design name.
  static RoseReadResult readBuffer(std::string_view text, const std::string& name,
                                   const RoseReadHooks* hooks = nullptr);

 private:
  struct Parser;
};

// Output with a known position, for the file-offset hook.
class RoseOutputStream {
 public:
  explicit RoseOutputStream(FILE* f);
  ~RoseOutputStream();
  void write(const char* p, size_t n) {
    if (n > sizeof(m_buf) - m_len) return writeLong(p, n);
    std::memcpy(m_buf + m_len, p, n);
    m_len += n;
  }
  void write(std::string_view s) { write(s.data(), s.size()); }
  void put(char c) {
    if (m_len == sizeof(m_buf)) flush();
    m_buf[m_len++] = c;
  }
  // Room for n bytes (at most the buffer's size) to be written in place, then
  // commit()ted up to where they end: short text made straight where it goes.
  char* reserve(size_t n) {
    if (n > sizeof(m_buf) - m_len) flush();
    return m_buf + m_len;
  }
  void commit(const char* end) { m_len = size_t(end - m_buf); }
  uint64_t position() const { return m_written + m_len; }
  bool flush();
  bool failed() const { return m_failed; }
  // The system's reason (errno) the first failed write gave; 0 when none or not known.
  int error() const { return m_error; }
  FILE* file() const { return m_file; }

 private:
  void writeLong(const char* p, size_t n);
  void fail();

  FILE* m_file;
  char m_buf[1 << 16];
  size_t m_len = 0;
  uint64_t m_written = 0;
  bool m_failed = false;
  int m_error = 0;
};

class RoseP21Writer {
 public:
  // Writes the design; false (with errors reported) when the file cannot be
  // written or a hook stops the write.
  static bool writeFile(RoseDesign& design, const std::string& path);
  static bool write(RoseDesign& design, RoseOutputStream& out);
  static std::string writeString(RoseDesign& design);

  // Length of the comment block the writer puts first in the header,
  // counting the newline before it.
  static constexpr size_t kCommentBlockSize = 100;
};

// STEP string text <-> UTF-8.
namespace rose_text {
// Decodes the body of a STEP string (between the quotes) to UTF-8: '' and \\,
// \S\ in the ISO 8859 part that the last \PA\ to \PI\ selects (part 1 by
// default), \X\hh, \X2\...\X0\ and \X4\...\X0\; other bytes >= 0x80 are
// taken as Latin-1. Line breaks inside the string are dropped. False on a bad directive.
bool decode(std::string_view raw, std::string& out);
// Encodes UTF-8 text for a STEP string body. Complete \X2\, \X4\, \X\, \S\ and
// \P directives in the text are kept; other backslashes are doubled.
void encode(std::string_view utf8, std::string& out);
// Same; groups of more than 16 characters get a line break every 16.
void encode(std::string_view utf8, std::string& out, bool breakLongGroups);
}  // namespace rose_text

// File helpers on UTF-8 paths.
namespace rose_file {
std::string nativePath(const std::string& path);  // the one place that maps path separators
bool exists(const std::string& path);
bool isReadable(const std::string& path);
std::string extension(const std::string& path);  // after the last "." behind the last "\", "/" or ":"
std::string stem(const std::string& path);       // no folder, no extension
FILE* open(const std::string& path, const char* mode);
}  // namespace rose_file
