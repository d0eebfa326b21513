#include "reader/PreScanStepFile.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "core/ZipEntryInput.h"
#include "reader/ReadProgress.h"
#include "step_toolkit/FileMapping.h"
#include "step_toolkit/RoseP21.h"
#include "win32/Files.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Identifier characters: digits are allowed anywhere in a name.
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '!';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string UpperCase(const char* begin, const char* end) {
  std::string key(begin, end);
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

// The scan is a longest-match lexer with four start states. Every rule is
// decided from the bytes in front of it and nothing is copied, so the pass is
// linear in the file: positions known to be followed by a "dirty" line rest
// are remembered instead of being looked at again.
//
// Text read from a stream comes in pieces that each end at a newline; the
// scan of a piece that is not the last stops where a rule would look past
// its end (white space between the parts of an instance start, or after a
// name), and the next piece starts there.
class Scanner {
 public:
  explicit Scanner(PreScanRecord* record) : record_(record) {}

  // Scans [begin, end), the last piece of the text when `last`; returns where
  // the next piece must start (end, unless a rule looked past it).
  const char* Scan(const char* begin, const char* end, bool last) {
    p_ = begin;
    end_ = end;
    last_ = last;
    incomplete_ = false;
    dirty_until_ = begin;
    recent_.fill(Recent{});  // spellings point into the text of the piece before
    while (p_ < end_ && !incomplete_) {
      switch (state_) {
        case State::kTop: Top(); break;
        case State::kComplex: Complex(); break;
        case State::kString: String(); break;
        case State::kComment: Comment(); break;
      }
    }
    return p_;
  }

 private:
  enum class State { kTop, kComplex, kString, kComment };

  // White space between tokens; a carriage return before a newline counts as
  // part of the newline (the file is text, whatever its line ends).
  const char* SkipWhite(const char* p) const {
    while (p < end_) {
      if (*p == ' ' || *p == '\t' || *p == '\n') {
        ++p;
      } else if (*p == '\r' && p + 1 < end_ && p[1] == '\n') {
        p += 2;
      } else {
        break;
      }
    }
    return p;
  }
  const char* SkipName(const char* p) const {
    while (p < end_ && IsNameChar(*p)) ++p;
    return p;
  }
  bool AtCommentStart(const char* p) const { return *p == '/' && p + 1 < end_ && p[1] == '*'; }

  // First quote, asterisk, equals sign or newline from p (end_ when none).
  const char* FirstStop(const char* p) const {
#if defined(__SSE2__)
    // Sixteen bytes a step: most of a file is text between such stops.
    const __m128i quote = _mm_set1_epi8('\''), star = _mm_set1_epi8('*'), equals = _mm_set1_epi8('='),
                  newline = _mm_set1_epi8('\n');
    for (; end_ - p >= 16; p += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, star)),
                                       _mm_or_si128(_mm_cmpeq_epi8(bytes, equals), _mm_cmpeq_epi8(bytes, newline)));
      if (const int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    while (p < end_ && *p != '\'' && *p != '*' && *p != '=' && *p != '\n') ++p;
    return p;
  }

  void Tally(const char* begin, const char* end) {
    // Names met before, as spelt in the file, go straight to their entry:
    // no upper-case copy and no map look-up for the common case.
    const std::string_view spelt(begin, static_cast<std::size_t>(end - begin));
    std::size_t hash = 14695981039346656037ull;
    for (char c : spelt) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    Recent& recent = recent_[hash % kRecent];
    if (recent.entry != kNone && recent.spelt == spelt) {
      ++record_->table[recent.entry].count;
      return;
    }
    recent.spelt = spelt;
    recent.entry = TallyByName(begin, end);
  }

  // The entry of the name, upper-cased, counted once more.
  std::size_t TallyByName(const char* begin, const char* end) {
    std::string key = UpperCase(begin, end);
    auto found = record_->index.find(key);
    if (found != record_->index.end()) {
      ++record_->table[found->second].count;
      return found->second;
    }
    record_->index.emplace(std::move(key), record_->table.size());
    record_->table.push_back(PreScanTypeEntry{1, std::string(begin, end)});
    return record_->table.size() - 1;
  }

  // True (the piece's scan stops) when a rule looks past the end of a piece
  // that is not the last.
  bool PastPiece(const char* q) {
    if (q < end_ || last_) return false;
    incomplete_ = true;
    return true;
  }

  // "#", digits, white, "=", white, then either "(" (complex) or a name,
  // white and "(" (simple). Null when the text is no instance start.
  const char* MatchInstance(const char* p) {
    const char* q = p + 1;
    if (PastPiece(q) || q >= end_ || !IsDigit(*q)) return nullptr;
    std::uint64_t number = 0;
    for (; q < end_ && IsDigit(*q); ++q)
      number = number < (1ull << 40) ? number * 10 + std::uint64_t(*q - '0') : number;
    q = SkipWhite(q);
    if (PastPiece(q) || q >= end_ || *q != '=') return nullptr;
    q = SkipWhite(q + 1);
    if (PastPiece(q) || q >= end_) return nullptr;
    instance_ = number;
    if (*q == '(') {
      ++record_->total;
      ++record_->complex;
      state_ = State::kComplex;
      return q + 1;
    }
    const char* name = q;
    q = SkipName(q);
    if (q == name) return nullptr;
    const char* name_end = q;
    q = SkipWhite(q);
    if (PastPiece(q) || q >= end_ || *q != '(') return nullptr;
    ++record_->total;
    ++record_->simple;
    Tally(name, name_end);
    return q + 1;
  }

  void Top() {
    if (*p_ == '#') {
      if (const char* after = MatchInstance(p_)) {
        p_ = after;
        return;
      }
      if (incomplete_) return;
    } else if (*p_ == '\'') {
      Enter(State::kString, 1);
      return;
    } else if (AtCommentStart(p_)) {
      Enter(State::kComment, 2);
      return;
    }
    if (p_ >= dirty_until_) {
      const char* stop = FirstStop(p_);
      if (stop < end_ && *stop == '\n') {
        // Whole lines free of quotes, asterisks and equals signs make one
        // ignored token, whatever they begin with.
        do {
          p_ = stop + 1;
          stop = FirstStop(p_);
        } while (stop < end_ && *stop == '\n');
        dirty_until_ = stop;
        return;
      }
      dirty_until_ = stop;
    }
    // One ignored character; then on to the next one that can start something.
    ++p_;
    while (p_ < dirty_until_ && *p_ != '#' && !AtCommentStart(p_)) ++p_;
  }

  void Complex() {
    const char c = *p_;
    if (IsNameChar(c)) {
      const char* name_end = SkipName(p_);
      const char* after = SkipWhite(name_end);
      if (PastPiece(after)) return;
      if (after < end_ && *after == '(') {
        Tally(p_, name_end);
        p_ = after + 1;
      } else {
        // No suffix of this name is followed by "(" either.
        p_ = name_end;
      }
      return;
    }
    if (c == '\'') {
      Enter(State::kString, 1);
    } else if (AtCommentStart(p_)) {
      Enter(State::kComment, 2);
    } else if (c == ';') {
      state_ = State::kTop;
      dirty_until_ = p_;
      ++p_;
    } else {
      ++p_;
    }
  }

  void String() {
    const void* quote = std::memchr(p_, '\'', static_cast<std::size_t>(end_ - p_));
    const char* stop = quote != nullptr ? static_cast<const char*>(quote) : end_;
    NoteRawBytes(p_, stop);
    if (quote == nullptr) {
      p_ = end_;
      return;
    }
    p_ = stop + 1;
    Leave();
  }

  // Bytes outside the 7-bit alphabet of the exchange structure in a string:
  // each instance holding such strings counts once.
  void NoteRawBytes(const char* begin, const char* end) {
    if (raw_counted_ == instance_ + 1) return;
    for (const char* c = begin; c < end; ++c) {
      if (static_cast<unsigned char>(*c) < 0x80) continue;
      if (record_->raw_byte_instances++ == 0) record_->first_raw_byte_instance = instance_;
      raw_counted_ = instance_ + 1;
      return;
    }
  }

  void Comment() {
    while (p_ < end_) {
      const void* star = std::memchr(p_, '*', static_cast<std::size_t>(end_ - p_));
      if (star == nullptr) {
        p_ = end_;
        return;
      }
      p_ = static_cast<const char*>(star) + 1;
      if (p_ < end_ && *p_ == '/') {
        ++p_;
        Leave();
        return;
      }
    }
  }

  void Enter(State state, int length) {
    remembered_ = state_;
    state_ = state;
    p_ += length;
  }
  void Leave() {
    state_ = remembered_;
    dirty_until_ = p_;
  }

  // A name's spelling (in the mapped text) and its table entry.
  struct Recent {
    std::string_view spelt;
    std::size_t entry = kNone;
  };
  static constexpr std::size_t kNone = ~std::size_t(0);
  static constexpr std::size_t kRecent = 256;

  const char* p_ = nullptr;
  const char* end_ = nullptr;
  bool last_ = true;
  bool incomplete_ = false;
  PreScanRecord* record_;
  std::array<Recent, kRecent> recent_{};
  State state_ = State::kTop;
  State remembered_ = State::kTop;
  std::uint64_t instance_ = 0;     // number of the instance being scanned, 0 in the header
  std::uint64_t raw_counted_ = 0;  // that number plus 1 once its raw bytes are counted
  // Below this position the rest of the current line holds a quote, an
  // asterisk or an equals sign (or no newline follows): no line token starts there.
  const char* dirty_until_ = nullptr;
};

// The text of the first entry of a ZIP archive, unpacked as it is scanned:
// the archive's own bytes are no text. Damaged data, or more than the
// unpacking bound, ends the scan where it is: the pre-pass, which unpacks the
// entry again to read it, names the failure.
void ScanArchiveEntry(PreScanRecord* record) {
  STEPUtil::ZipEntryInput entry(record->path, STEPUtil::UnpackLimit(record->path, record->path, nullptr));
  if (entry.File() == nullptr) return;
  constexpr std::size_t kPiece = std::size_t(1) << 20;
  Scanner scanner(record);
  std::vector<char> text;
  std::size_t held = 0;  // bytes of text not yet scanned
  for (;;) {
    if (text.size() < held + kPiece) text.resize(held + kPiece);
    const std::size_t got = std::fread(text.data() + held, 1, kPiece, entry.File());
    held += got;
    const bool last = got < kPiece;
    std::size_t piece = held;
    if (!last) {
      // Up to the last newline; the rest waits for the next read.
      const char* newline = static_cast<const char*>(memrchr(text.data(), '\n', held));
      if (newline == nullptr) continue;
      piece = static_cast<std::size_t>(newline - text.data()) + 1;
    }
    const char* next = scanner.Scan(text.data(), text.data() + piece, last);
    if (last) return;
    const std::size_t scanned = static_cast<std::size_t>(next - text.data());
    std::memmove(text.data(), text.data() + scanned, held - scanned);
    held -= scanned;
  }
}

// A ZIP archive begins with the signature of a local file header.
bool IsArchive(const char* data, std::size_t size) { return size >= 2 && data[0] == 'P' && data[1] == 'K'; }

}  // namespace

int PreScanStepFile(PreScanRecord* record) {
  if (record == nullptr) return kPreScanCannotOpen;
  // The toolkit's mapping: a file cut short by another process while it is
  // scanned reads as zeros and is reported, instead of raising SIGBUS.
  FileMapping file(record->path);
  record->system_error = file.systemError();
  if (!file.ok()) return kPreScanCannotOpen;

  record->total = record->simple = record->complex = 0;
  if (IsArchive(file.data(), file.size())) {
    ScanArchiveEntry(record);
  } else {
    Scanner(record).Scan(file.data(), file.data() + file.size(), true);
  }
  record->types = static_cast<std::int64_t>(record->table.size());
  return file.changed() ? kPreScanReadError : kPreScanDone;
}

void FreePreScanTable(PreScanRecord* record) {
  if (record == nullptr) return;
  std::vector<PreScanTypeEntry>().swap(record->table);
  std::unordered_map<std::string, std::size_t>().swap(record->index);
  record->types = 0;
}

void ReadProgress::ReportEntityStatistics(const PreScanRecord* record) {
  if (record == nullptr) return;
  TotalEntityCount = record->total;
  for (int i = 0; i < kEntityCountCategories; ++i) ExpectedEntityCounts[i] = TranslatedEntityCounts[i] = 0;

  char text[512];
  std::snprintf(text, sizeof text, "\tNumber of STEP entity types = %lld, Total entity count = %lld",
                static_cast<long long>(record->types), static_cast<long long>(record->total));
  ReportMessage("Preview", 1, text);
  ReportMessage("Preview", 1, "");

  static const std::map<std::string, int> kCategoryOfName = {
      {"PRODUCT", kProductCount},     {"PRDCT", kProductCount},
      {"ADVANCED_FACE", kFaceCount},  {"ADVFC", kFaceCount},
      {"FACE", kFaceCount},           {"POLY_LOOP", kFaceCount},
      {"PLYLP", kFaceCount},          {"EDGE_CURVE", kEdgeCurveCount},
      {"EDGCRV", kEdgeCurveCount},    {"TRIMMED_CURVE", kEdgeCurveCount},
      {"TRMCRV", kEdgeCurveCount},    {"ORIENTED_EDGE", kOrientedEdgeCount},
      {"ORNEDG", kOrientedEdgeCount}, {"VERTEX", kVertexCount},
      {"VERTEX_POINT", kVertexCount}, {"VRTPNT", kVertexCount},
  };
  std::map<std::string, std::int64_t> sorted;
  for (const PreScanTypeEntry& entry : record->table) {
    sorted[entry.name] += entry.count;
    auto category = kCategoryOfName.find(entry.name);
    if (category != kCategoryOfName.end()) ExpectedEntityCounts[category->second] += entry.count;
  }
  for (const auto& [name, count] : sorted) {
    // The name comes from the file: the line is built without a size limit.
    std::string line = "\t" + std::to_string(count) + " \t" + name;
    ReportMessage("Preview", 1, line.c_str());
  }
  ReportMessage("Preview", 1, "");
}

// A gzip stream begins with the bytes 1f 8b.
bool IsGzipFile(const std::string& path) {
  std::FILE* file = win32::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  unsigned char head[2] = {0, 0};
  const bool gzip = std::fread(head, 1, 2, file) == 2 && head[0] == 0x1f && head[1] == 0x8b;
  std::fclose(file);
  return gzip;
}

void ReportZipEntriesNotRead(const std::string& path, const std::string& shown_name) {
  const STEPUtil::ZipEntries entries = STEPUtil::ZipEntriesOf(path);
  if (entries.not_read.empty()) return;
  const std::size_t count = entries.not_read.size() + 1;
  std::string text = "The archive " + shown_name + " holds " + std::to_string(count) + " files; only " + entries.read +
                     " is read, " + std::to_string(entries.not_read.size()) +
                     (entries.not_read.size() == 1 ? " file" : " files") + " not read (";
  constexpr std::size_t kNamesShown = 5;
  for (std::size_t i = 0; i < entries.not_read.size() && i < kNamesShown; ++i)
    text += (i == 0 ? "" : ", ") + entries.not_read[i];
  text += entries.not_read.size() > kNamesShown ? ", ...)" : ")";
  ShowMessage(kWarningMessage, 0, text.c_str());
}
