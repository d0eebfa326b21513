// ".nbprojx" projects: one record a line, checked strictly, ending with "end".
#include "nubrabase/ProjectFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "RegularFile.h"

namespace nbbase {
namespace {

// These caps apply before any record is read: the whole text, one line after its break and
// carriage return are removed, and the count of non-blank records. Each breach fails with its own
// message.
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;
constexpr std::size_t kMaxLineBytes = 8192;
constexpr std::size_t kMaxRecords = 100000;

// Splits a line into words; "..." is one word with \" and \\ escapes. Any
// other backslash is itself, so a Windows path written by hand reads as
// meant. On failure why says what is wrong.
bool Tokenize(const std::string& line, std::vector<std::string>& words, std::vector<bool>& quoted, std::string& why) {
  // Both outputs are cleared first, so after a failure they hold the words read before the fault.
  // quoted[k] says whether words[k] came from a quoted text, which ParseProject requires for
  // labels, names and paths.
  words.clear();
  quoted.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    // A quoted word may hold blanks and may be empty: "" gives an empty word marked quoted. It
    // must be followed by a blank or by the line's end.
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
          word += line[i++];
        } else {
          word += c;
        }
      }
      if (!closed) {
        why = "text not closed by a double quote";
        return false;
      }
      if (i < line.size() && line[i] != ' ' && line[i] != '\t') {
        why = "no blank after a closing double quote";
        return false;
      }
      quoted.push_back(true);
    } else {
      // An unquoted word runs to the next blank or tab. A double quote inside it is refused, so
      // ab"c fails.
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
        if (line[i] == '"') {
          why = "double quote inside a word";
          return false;
        }
        word += line[i++];
      }
      quoted.push_back(false);
    }
    words.push_back(std::move(word));
  }
  return true;
}

// Only a whole base-10 word inside [low, high] is accepted. Words longer than 12 characters are
// refused before strtol runs, so the 20-digit revision id in the tests fails here.
bool Integer(const std::string& w, long low, long high, long& out) {
  if (w.empty() || w.size() > 12) return false;
  char* end = nullptr;
  const long v = std::strtol(w.c_str(), &end, 10);
  // *end != 0 refuses trailing text such as 12x. The empty word is caught above, because strtol
  // would give 0 having consumed nothing.
  if (*end != 0 || v < low || v > high) return false;
  out = v;
  return true;
}

// strtod also reads nan and inf, which isfinite then refuses. The 40-character cap still fits
// every %.17g text that Number writes.
bool Real(const std::string& w, double& out) {
  if (w.empty() || w.size() > 40) return false;
  char* end = nullptr;
  const double v = std::strtod(w.c_str(), &end);
  if (*end != 0 || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Only the exact words 0 and 1 are accepted; true or 01 are refused.
bool Flag(const std::string& w, bool& out) {
  if (w != "0" && w != "1") return false;
  out = w == "1";
  return true;
}

// Matrix values beyond this (a million kilometres in mm) place nothing a
// survey holds and overflow the single-precision points they move.
constexpr double kMaxMatrixValue = 1e12;

// The caller must have checked the word count, since w[first + i] is not bounds-checked: cloud
// needs 5 + 16 = 21 words and refmodel needs 4 + 16 = 20. On failure, m is left partly
// overwritten.
bool Matrix(const std::vector<std::string>& w, std::size_t first, std::array<double, 16>& m) {
  for (std::size_t i = 0; i < 16; ++i)
    if (!Real(w[first + i], m[i]) || std::fabs(m[i]) > kMaxMatrixValue) return false;
  return true;
}

// Relative, and inside the project's folder: no ".." component, so a project
// cannot make the engine open files elsewhere.
bool RelativePath(const std::string& p) {
  // This refuses an empty path, a leading slash or backslash, and the drive form X:. Each
  // component is then checked, split on either separator.
  if (p.empty() || p[0] == '/' || p[0] == '\\' || (p.size() > 1 && p[1] == ':')) return false;
  std::size_t start = 0;
  while (start <= p.size()) {
    const std::size_t end = std::min(p.find_first_of("/\\", start), p.size());
    // Only a component that is exactly .. is refused: north..v2.poc passes, while
    // CadModel\..\S.gav fails at its second component. Because start may equal size, a trailing
    // empty component is visited too, and it passes.
    if (p.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// This is the inverse of Tokenize's quoted form, escaping only " and \, so a\b is written "a\\b"
// and reads back unchanged. Line breaks become spaces, so such a text does not come back exactly.
std::string Quote(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') q += '\\';
    q += (c == '\n' || c == '\r') ? ' ' : c;  // one record a line
  }
  return q + "\"";
}

// %.17g gives enough digits for strtod to read back the same double; -0.1 is written
// -0.10000000000000001. This keeps format, parse, format identical, as the round-trip test checks.
std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

}  // namespace

// The result is built in a local ProjectData and moved into out only once the whole text passes,
// so any failure leaves out untouched. fail prefixes the current line number, which is 0 for a
// failure before the first line.
bool ParseProject(const std::string& text, ProjectData& out, std::string* error) {
  ProjectData project;
  std::size_t lineNumber = 0, position = 0, records = 0;
  bool ended = false;
  // Revision ids are kept for uniqueness and for cloud and refmodel records to name, so those
  // records must come after their revision. Layer and plane ids are kept only for uniqueness.
  std::set<int> revisionIds, layerIds, planeIds;
  std::vector<std::string> w;
  std::vector<bool> quoted;
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  if (text.size() > kMaxFileBytes) return fail("file too large");
  // Lines are split on \n. A final line without a break is still read, and a trailing \n adds no
  // extra line.
  while (position < text.size()) {
    const std::size_t eol = text.find('\n', position);
    std::string line = text.substr(position, eol == std::string::npos ? std::string::npos : eol - position);
    position = eol == std::string::npos ? text.size() : eol + 1;
    ++lineNumber;
    // One carriage return is stripped so CRLF files pass, the header line included.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLineBytes) return fail("line too long");
    if (line.find('\0') != std::string::npos) return fail("NUL byte");
    // After end, only truly empty lines are allowed; a line holding a blank is refused.
    if (ended) {
      if (!line.empty()) return fail("text after \"end\"");
      continue;
    }
    // The first line must be this exact header, so a leading blank line or comment also fails.
    if (lineNumber == 1) {
      if (line != "NBPROJX " + std::to_string(kProjectFormatVersion)) return fail("not a version 1 .nbprojx file");
      continue;
    }
    // A comment counts only when # is the first character. An indented # reaches Tokenize and
    // fails as an unknown record.
    if (line.empty() || line[0] == '#') continue;
    std::string why;
    if (!Tokenize(line, w, quoted, why)) return fail(why);
    if (w.empty()) continue;  // blanks only
    // The end record counts too, as does each record before a failure.
    if (++records > kMaxRecords) return fail("too many records");
    const std::string& kind = w[0];
    long v = 0;
    // Each branch matches the kind together with an exact word count and the words that must be
    // quoted. Any mismatch, such as a short matrix or an unquoted path, falls to the final branch.
    if (kind == "end" && w.size() == 1) {
      ended = true;
    } else if (kind == "revision" && w.size() == 3 && quoted[2]) {
      if (!Integer(w[1], 0, 1000000, v) || !revisionIds.insert(static_cast<int>(v)).second)
        return fail("bad or repeated revision id");
      project.revisions.push_back({static_cast<int>(v), w[2]});
    } else if (kind == "cloud" && w.size() == 21 && quoted[2] && quoted[4]) {
      ProjectData::Cloud c;
      // The revision must already have appeared; a later revision line does not help.
      if (!Integer(w[1], 0, 1000000, v) || !revisionIds.count(static_cast<int>(v))) return fail("unknown revision");
      c.revision = static_cast<int>(v);
      c.path = w[2];
      if (!RelativePath(c.path)) return fail("cloud path must be relative, inside the project's folder");
      if (!Flag(w[3], c.show)) return fail("bad shown flag");
      c.name = w[4];
      if (!Matrix(w, 5, c.matrix)) return fail("bad matrix: 16 finite numbers of at most 1e12");
      project.clouds.push_back(std::move(c));
    } else if (kind == "refmodel" && w.size() == 20 && quoted[2]) {
      ProjectData::RefModel r;
      if (!Integer(w[1], 0, 1000000, v) || !revisionIds.count(static_cast<int>(v))) return fail("unknown revision");
      r.revision = static_cast<int>(v);
      r.gavPath = w[2];
      if (!RelativePath(r.gavPath)) return fail("model path must be relative, inside the project's folder");
      if (!Flag(w[3], r.show)) return fail("bad shown flag");
      if (!Matrix(w, 4, r.matrix)) return fail("bad matrix: 16 finite numbers of at most 1e12");
      project.refModels.push_back(std::move(r));
    } else if (kind == "layer" && w.size() == 12 && quoted[2]) {
      ProjectData::Layer l;
      if (!Integer(w[1], 0, 255, v) || !layerIds.insert(static_cast<int>(v)).second)
        return fail("bad or repeated layer");
      l.index = static_cast<int>(v);
      l.name = w[2];
      if (!Flag(w[3], l.visible)) return fail("bad visible flag");
      // Words 4 to 7 fill colorH and words 8 to 11 fill colorL, each 0 to 255.
      for (int i = 0; i < 8; ++i) {
        if (!Integer(w[4 + static_cast<std::size_t>(i)], 0, 255, v)) return fail("bad colour");
        (i < 4 ? l.colorH[static_cast<std::size_t>(i)] : l.colorL[static_cast<std::size_t>(i - 4)]) =
            static_cast<std::uint8_t>(v);
      }
      project.layers.push_back(std::move(l));
    } else if (kind == "condition" && w.size() == 6) {
      // At most one condition record is allowed. hasCondition tells the writer whether to emit it.
      if (project.hasCondition) return fail("repeated condition");
      double size = 0, reciprocal = 0;
      long mode = 0, way = 0;
      bool showRef = true;
      // Size must lie in (0, 1000], mode and way in 0..2, and the reciprocal must be above 0.
      // Nothing caps the reciprocal.
      if (!Real(w[1], size) || size <= 0 || size > 1000 || !Integer(w[2], 0, 2, mode) || !Real(w[3], reciprocal) ||
          reciprocal <= 0 || !Integer(w[4], 0, 2, way) || !Flag(w[5], showRef))
        return fail("bad view condition");
      project.hasCondition = true;
      project.condition = {static_cast<float>(size), static_cast<int>(mode), reciprocal, static_cast<int>(way),
                           showRef};
    } else if (kind == "clipplane" && w.size() == 7) {
      ProjectData::ClipPlane p;
      // Plane indexes run 0 to 5 and are unique. The normal and d may be any finite numbers and
      // are not normalised.
      if (!Integer(w[1], 0, 5, v) || !planeIds.insert(static_cast<int>(v)).second)
        return fail("bad or repeated clip plane");
      p.index = static_cast<int>(v);
      if (!Flag(w[2], p.enabled) || !Real(w[3], p.normal[0]) || !Real(w[4], p.normal[1]) || !Real(w[5], p.normal[2]) ||
          !Real(w[6], p.d))
        return fail("bad clip plane");
      project.clipPlanes.push_back(p);
    } else {
      return fail("unknown or malformed record \"" + kind.substr(0, 40) + "\"");
    }
  }
  if (lineNumber == 0) return fail("empty file");
  if (!ended) return fail("missing \"end\": the file is truncated");
  out = std::move(project);
  return true;
}

// Checks the path, reads at most just past the size cap, then hands the text to ParseProject.
// Errors name the path, except for size and parse errors.
bool ReadProjectFile(const std::string& nativePath, ProjectData& project, std::string* error) {
  std::error_code ec;
  // With an error code, is_regular_file reports false for a missing path, a folder or a FIFO, so
  // these fail before any open.
  if (!std::filesystem::is_regular_file(nativePath, ec)) {
    if (error != nullptr) *error = "cannot open " + nativePath;
    return false;
  }
  // On failure, file_size with an error code returns the largest value, which this test also
  // refuses.
  if (std::filesystem::file_size(nativePath, ec) > kMaxFileBytes) {
    if (error != nullptr) *error = "file too large";
    return false;
  }
  // The opener opens without blocking and checks the opened descriptor again, so a path swapped
  // for a FIFO after the check above still gives null.
  std::FILE* in = nubrabase_detail::OpenRegularFileForReading(nativePath);
  std::string text;
  bool read = in != nullptr;
  if (read) {
    char block[4096];
    std::size_t n = 0;
    // A file that grew meanwhile is read just past the limit, which the parser refuses.
    while (text.size() <= kMaxFileBytes && (n = std::fread(block, 1, sizeof block, in)) > 0) text.append(block, n);
    // ferror tells a read error from end of file. fclose runs in both cases.
    read = std::ferror(in) == 0;
    std::fclose(in);
  }
  if (!read) {
    if (error != nullptr) *error = "cannot read " + nativePath;
    return false;
  }
  return ParseProject(text, project, error);
}

// The records are written in the order revisions, clouds, models, layers, condition, planes, end.
// Revisions come first because the parser needs them before clouds and models. No value is checked
// here, so data breaking the parser's rules gives a file that ParseProject refuses.
std::string FormatProject(const ProjectData& p) {
  std::ostringstream o;
  o << "NBPROJX " << kProjectFormatVersion << "\n";
  for (const auto& r : p.revisions) o << "revision " << r.id << " " << Quote(r.label) << "\n";
  for (const auto& c : p.clouds) {
    o << "cloud " << c.revision << " " << Quote(c.path) << " " << (c.show ? 1 : 0) << " " << Quote(c.name);
    for (double v : c.matrix) o << " " << Number(v);
    o << "\n";
  }
  for (const auto& r : p.refModels) {
    o << "refmodel " << r.revision << " " << Quote(r.gavPath) << " " << (r.show ? 1 : 0);
    for (double v : r.matrix) o << " " << Number(v);
    o << "\n";
  }
  for (const auto& l : p.layers) {
    o << "layer " << l.index << " " << Quote(l.name) << " " << (l.visible ? 1 : 0);
    // int{c} makes a uint8_t print as a number rather than as a character.
    for (auto c : l.colorH) o << " " << int{c};
    for (auto c : l.colorL) o << " " << int{c};
    o << "\n";
  }
  // pointSize is widened to double before %.17g; 2.5f prints as 2.5.
  if (p.hasCondition)
    o << "condition " << Number(p.condition.pointSize) << " " << p.condition.colorMode << " "
      << Number(p.condition.minDrawPixelReciprocal) << " " << p.condition.drawWay << " "
      << (p.condition.showRefModel ? 1 : 0) << "\n";
  for (const auto& c : p.clipPlanes)
    o << "clipplane " << c.index << " " << (c.enabled ? 1 : 0) << " " << Number(c.normal[0]) << " "
      << Number(c.normal[1]) << " " << Number(c.normal[2]) << " " << Number(c.d) << "\n";
  o << "end\n";
  return o.str();
}

// The whole text goes to nativePath.tmp, and only the rename replaces the target. fclose's result
// counts, since buffered bytes may fail only at close. On any failure the temporary file is
// removed.
bool WriteProjectFile(const std::string& nativePath, const ProjectData& project, std::string* error) {
  const std::string text = FormatProject(project);
  const std::string temporary = nativePath + ".tmp";
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f != nullptr) ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), nativePath.c_str()) != 0) {
    std::remove(temporary.c_str());
    if (error != nullptr) *error = "cannot write " + nativePath;
    return false;
  }
  return true;
}

}  // namespace nbbase
