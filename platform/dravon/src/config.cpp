// Configuration file: INI sections and keys through iniparser, parsed once per file.
extern "C" {
#include <iniparser/iniparser.h>
}

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dravon/message_channel.h"
#include "win32/Files.h"

namespace {
// iniparser's dictionary makes loading quadratic in the number of keys: a bound on the size keeps
// a hostile file to well under a second. Real files are a few kilobytes.
constexpr std::size_t kMaxFileBytes = 64 * 1024;
// iniparser reads lines into 1024 bytes, line feed and terminator included, and rejects the whole
// file when one does not fit.
constexpr std::size_t kMaxLineBytes = 1022;

struct ConfigCache {
  std::string registered;  // dv_SetConfigFile
  std::string loaded_path;
  bool loaded = false;  // loaded_path was tried; dict null when it could not be read
  dictionary* dict = nullptr;
  std::string text;  // what the dictionary was parsed from
  ~ConfigCache() { Forget(); }
  void Forget() {
    if (dict != nullptr) iniparser_freedict(dict);
    dict = nullptr;
    loaded = false;
    loaded_path.clear();
    text.clear();
  }
};

ConfigCache& Cache() {
  static ConfigCache cache;
  return cache;
}

void Warn(const std::string& text) { dv_ShowMessageString(2, 0, text.c_str()); }

// iniparser's complaints, kept to be told once with the file's own name.
std::string& ParserMessages() {
  static std::string messages;
  return messages;
}

int CollectParserMessage(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ParserMessages() += text;
  return 0;
}

// A line iniparser takes: empty, a comment, a section ("[...]") or a key and '=' (a value or none).
bool IsIniLine(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return true;
  const std::size_t last = line.find_last_not_of(" \t\r\n\v\f");
  line = line.substr(first, last - first + 1);
  if (line[0] == '#' || line[0] == ';') return true;
  if (line[0] == '[' && line.back() == ']') return true;
  return line[0] != '=' && line.find('=') != std::string_view::npos;
}

std::string_view TrimmedEnd(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// iniparser drops the whole file for one line it does not understand: such a line is named and
// emptied (the lines a trailing backslash joins to it too), so that the others are read. A key
// above the first section belongs to none that a program reads: it is named too.
void NoteLinesNotRead(const std::string& path, std::string& text) {
  bool in_section = false;
  struct Span {
    std::size_t start, end;
  };
  std::vector<Span> parts;  // the physical lines of one logical line
  std::string joined;
  int first_line = 0;
  int line = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++line;
    const std::string_view physical = TrimmedEnd(std::string_view(text).substr(start, end - start));
    const std::size_t next = end + 1;
    if (parts.empty()) first_line = line;
    parts.push_back({start, end});
    if (!physical.empty() && physical.back() == '\\' && next < text.size()) {
      joined += physical.substr(0, physical.size() - 1);
      start = next;
      continue;
    }
    joined += physical;
    std::string shown = joined.substr(0, 80);
    if (shown.size() < joined.size()) shown += "...";
    const std::string lines = parts.size() == 1 ? "line " + std::to_string(first_line)
                                                : "lines " + std::to_string(first_line) + " to " + std::to_string(line);
    const std::size_t first = joined.find_first_not_of(" \t\r\n\v\f");
    const char lead = first == std::string::npos ? '\0' : joined[first];
    const bool understood = IsIniLine(joined);
    if (understood && lead == '[') in_section = true;
    if (understood && !in_section && lead != '\0' && lead != '#' && lead != ';')
      Warn("configuration file " + path + ", " + lines + " (" + shown +
           ") lies above the first [section] and so belongs to none; it is ignored, the other lines are read");
    if (!understood) {
      Warn("configuration file " + path + ", " + lines + " (" + shown +
           ") is neither a [section] nor a key=value line; it is ignored, the other lines are read");
      // Emptied from the last, so that the earlier spans stay where they are; the line feeds stay.
      for (auto part = parts.rbegin(); part != parts.rend(); ++part) text.erase(part->start, part->end - part->start);
      std::size_t removed = 0;
      for (const Span& part : parts) removed += part.end - part.start;
      start = next - removed;
    } else {
      start = next;
    }
    parts.clear();
    joined.clear();
  }
}

// The file's text as iniparser can take it: without a UTF-8 byte-order mark, and with each line it
// would refuse (too long, or holding a NUL byte) emptied, so that line numbers stay. False with a
// warning when the file cannot be read at all.
bool ReadText(const std::string& path, std::string& text) {
  // The UTF-8 path to the name the system opens.
  const int fd = ::open(win32::ToNativePath(path.c_str()).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) Warn("configuration file " + path + " cannot be read: " + std::strerror(errno));
    return false;
  }
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) Warn("configuration file " + path + " is not a regular file; it is not read");
  text.clear();
  // A line too long to take is kept only as far as shows it too long (it is
  // named and emptied below): one long line does not cost the whole file.
  std::size_t line_start = 0;
  char block[65536];
  while (ok && text.size() <= kMaxFileBytes) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Warn("configuration file " + path + " cannot be read: " + std::strerror(errno));
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (std::string_view rest(block, static_cast<std::size_t>(n)); !rest.empty();) {
      const std::size_t feed = rest.find('\n');
      const std::string_view piece = rest.substr(0, feed == std::string_view::npos ? rest.size() : feed + 1);
      const std::size_t room = kMaxLineBytes + 1 - std::min(kMaxLineBytes + 1, text.size() - line_start);
      text.append(piece.substr(
          0, feed == std::string_view::npos ? std::min(room, piece.size()) : std::min(room, piece.size() - 1)));
      if (feed != std::string_view::npos) {
        text.push_back('\n');
        line_start = text.size();
      }
      rest.remove_prefix(piece.size());
    }
  }
  ::close(fd);
  if (!ok) return false;
  if (text.size() > kMaxFileBytes) {
    Warn("configuration file " + path + " is larger than " + std::to_string(kMaxFileBytes) +
         " bytes, the limit for a configuration file; it is not read");
    return false;
  }
  // Every line of UTF-16 text holds NUL bytes: one warning for the file, not one per line. Without
  // a byte-order mark its first character, ASCII in any configuration file, shows it.
  const bool utf16_without_mark = text.size() >= 2 && (text[0] == '\0') != (text[1] == '\0');
  if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0 || utf16_without_mark) {
    Warn("configuration file " + path + " is UTF-16 text, which is not read (save it as UTF-8 or ASCII)");
    return false;
  }
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::size_t start = 0;
  for (int line = 1; start < text.size(); ++line) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const char* problem = nullptr;
    if (std::memchr(text.data() + start, '\0', end - start) != nullptr)
      problem = "holds a NUL byte";
    else if (end - start > kMaxLineBytes)
      problem = "is longer than 1022 bytes";
    if (problem != nullptr) {
      Warn("configuration file " + path + ", line " + std::to_string(line) + " " + problem +
           "; the line is ignored, the other lines are read");
      text.erase(start, end - start);
      end = start;
    }
    start = end + 1;
  }
  NoteLinesNotRead(path, text);
  return true;
}

// iniparser reads only named files: the prepared text goes through an anonymous in-memory file.
dictionary* Parse(const std::string& path, const std::string& text) {
  const int fd = ::memfd_create("dravon-config", MFD_CLOEXEC);
  if (fd < 0) {
    Warn("configuration file " + path + " cannot be read: " + std::strerror(errno));
    return nullptr;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  dictionary* dict = nullptr;
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  if (done == text.size()) {
    ParserMessages().clear();
    iniparser_set_error_callback(CollectParserMessage);
    dict = iniparser_load(name.c_str());
  }
  ::close(fd);
  if (dict == nullptr) Warn("configuration file " + path + " is not read: its text cannot be parsed");
  return dict;
}

// The dictionary of path (or of the registered file), loading it when it changed. A file that
// cannot be read is remembered too, so that its warnings come once.
dictionary* Load(const char* path) {
  ConfigCache& c = Cache();
  std::string wanted = (path != nullptr && *path != '\0') ? path : c.registered;
  if (wanted.empty()) return nullptr;
  if (c.loaded && c.loaded_path == wanted) return c.dict;
  c.Forget();
  std::string text;
  if (ReadText(wanted, text)) c.dict = Parse(wanted, text);
  if (c.dict != nullptr) c.text = std::move(text);
  c.loaded = true;
  c.loaded_path = wanted;
  return c.dict;
}

int Find(const char* path, const char* section, const char* key, std::string* value) {
  if (section == nullptr || key == nullptr || *key == '\0') return dv_ErrArgument;
  dictionary* d = Load(path);
  if (d == nullptr) return dv_ErrIo;
  const std::string full = std::string(section) + ":" + key;  // iniparser folds case itself
  const char* raw = iniparser_getstring(d, full.c_str(), nullptr);
  if (raw == nullptr) return dv_ErrNotFound;
  *value = raw;
  return dv_OK;
}
}  // namespace

int dv_SetConfigFile(const char* path) {
  if (path == nullptr) return dv_ErrArgument;
  Cache().registered = path;
  Cache().Forget();
  return dv_CheckFileStatus2(path) == dv_OK ? dv_OK : dv_ErrIo;
}

int dv_RecordConfigOption(const char* path, const char* section, const char* key, std::string* value) {
  if (value == nullptr) return dv_ErrArgument;
  return Find(path, section, key, value);
}

int dv_RecordConfigOptionLong(const char* path, const char* section, const char* key, long* value) {
  if (value == nullptr) return dv_ErrArgument;
  std::string text;
  int rc = Find(path, section, key, &text);
  if (rc != dv_OK) return rc;
  errno = 0;
  char* end = nullptr;
  long parsed = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || errno == ERANGE) return dv_ErrFormat;
  *value = parsed;
  return dv_OK;
}

int dv_RecordConfigOptionDouble(const char* path, const char* section, const char* key, double* value) {
  if (value == nullptr) return dv_ErrArgument;
  std::string text;
  int rc = Find(path, section, key, &text);
  if (rc != dv_OK) return rc;
  errno = 0;
  char* end = nullptr;
  double parsed = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(parsed)) return dv_ErrFormat;
  *value = parsed;
  return dv_OK;
}

namespace {
std::string Stripped(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
}  // namespace

int dv_ConfigSectionEntries(const char* path, const char* section, std::vector<dv_ConfigEntry>* entries) {
  if (section == nullptr || entries == nullptr) return dv_ErrArgument;
  entries->clear();
  if (Load(path) == nullptr) return dv_ErrIo;
  // The lines as the parser takes them: a line ending in a backslash goes on
  // in the next, a line starting with '#' or ';' is a comment.
  const std::string& text = Cache().text;
  bool inside = false;
  std::string line;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    line += Stripped(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (!line.empty() && line.back() == '\\' && start < text.size()) {
      line.pop_back();
      continue;
    }
    const std::string whole = Stripped(line);
    line.clear();
    if (whole.empty() || whole[0] == '#' || whole[0] == ';') continue;
    if (whole[0] == '[') {
      const std::size_t close = whole.find(']');
      inside = close != std::string::npos && EqualNoCase(Stripped(whole.substr(1, close - 1)), section);
      continue;
    }
    const std::size_t equals = whole.find('=');
    if (!inside || equals == std::string::npos) continue;
    entries->push_back({Stripped(whole.substr(0, equals)), Stripped(whole.substr(equals + 1))});
  }
  return dv_OK;
}
