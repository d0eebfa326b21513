// Streaming ISO 10303-21 reader: one pass over the text, values straight into
// the design's arena, references resolved once at the end.
#include <bit>
#include <cctype>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "step_toolkit/FileMapping.h"
#include "P21Pieces.h"
#include "ReaderSupport.h"
#include "RoseArena.h"
#include "step_toolkit/RoseContext.h"
#include "step_toolkit/RoseP21.h"

namespace {
constexpr int kMaxDepth = RoseReaderSupport::kMaxDepth;
constexpr size_t kMaxSlots = 65535;  // parameters of one entity record
// Elements of one kind a list starts with before the rest of it is kept
// compact: shorter lists, nearly all of them, take the plain path.
constexpr size_t kCompactFrom = 64;

struct ParseError {
  const char* at;
  std::string message;
};

inline bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isKeywordStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '!'; }
inline bool isKeywordChar(char c) { return isKeywordStart(c) || isDigit(c) || c == '-'; }

// The value of eight ASCII digits loaded little-endian (the first digit in the
// lowest byte), in three multiplications.
inline uint64_t eightDigitsValue(uint64_t w) {
  w -= 0x3030303030303030ull;
  w = w * 10 + (w >> 8);
  return (((w & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
          (((w >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
         32;
}

RoseP21ReadSplit g_split;
}  // namespace

void RoseP21Reader::split(const RoseP21ReadSplit& s) { g_split = s; }
const RoseP21ReadSplit& RoseP21Reader::split() { return g_split; }

namespace {

// How far a read has got, told to the position hook on the caller's thread.
// Pieces read on other threads add the bytes they parse to `parsed`.
struct LivePosition {
  const RoseReadHooks* hooks = nullptr;
  size_t total = 0;
  size_t told = 0;
  size_t base = 0;  // where the pieces start
  std::atomic<size_t> parsed{0};

  bool wanted() const { return hooks && hooks->position; }
  void tell(size_t done) {
    if (!wanted() || done <= told || done > total) return;
    told = done;
    hooks->position(done, total);
  }
  void tellPieces() { tell(base + parsed.load(std::memory_order_relaxed)); }
};

// Bytes a piece parses between two reports of its position.
constexpr size_t kPositionStep = size_t(1) << 16;

}  // namespace

struct RoseP21Reader::Parser {
  const char* begin;
  const char* end;
  const char* p;
  std::string fileName;
  FileMapping* mapping = nullptr;
  RoseDesign* design = nullptr;
  RoseSchema* schema = nullptr;
  RoseReadResult result;
  RoseErrorReporter* reporter = nullptr;
  const RoseReadHooks* hooks = nullptr;  // this read's; null: none

  RoseValueStack stack;
  CompactListBuffer longList;  // the innermost list being read, once long and of one kind
  RoseReaderSupport::InstanceTable ids;
  bool unresolved = false;
  uint32_t currentId = 0;    // the instance being read, 0 in the header
  bool splitTried = false;   // only the first DATA section is read in pieces
  unsigned threadsUsed = 1;  // by the split read, for resolving too

  // Line numbers are counted lazily, only for messages, moving forward.
  const char* lineMark;
  unsigned long lineAtMark = 1;

  // Set when this parser reads one piece of the DATA section on a thread of
  // its own: values go to the piece's store, messages to its log.
  rose_p21::Piece* piece = nullptr;
  // The read's position: the whole text's parser owns it, pieces point to it.
  LivePosition ownPosition;
  LivePosition* position = &ownPosition;
  bool onCallerThread = true;  // a piece read here tells the position as it goes

  Parser(const char* b, size_t n, std::string name, RoseDesign& d)
      : begin(b),
        end(b + n),
        p(b),
        fileName(std::move(name)),
        design(&d),
        schema(d.schema()),
        reporter(RoseContext::instance().errorReporter()),
        ids(d, n),
        lineMark(b) {
    // Sized once from the file, so growing them neither copies nor touches
    // fresh memory twice; a short instance takes some 48 bytes of text.
    d.arena().expect(n);
    d.m_instances.reserve(n / 48);
    ids.reserve(n / 48);
    RoseArena::adviseHugePages(d.m_instances.data(), d.m_instances.capacity() * sizeof(RoseObject*));
    // The number table stays on small pages: it ends at the largest number,
    // well short of what it reserves, and its last huge page would be mostly
    // zeros nobody reads (4 MB of it for a million instances: a few faults more).
  }

  // Reads `pc` of `whole`'s DATA section: its stop is this parser's end.
  Parser(const Parser& whole, rose_p21::Piece& pc)
      : begin(whole.begin),
        end(pc.stop),
        p(pc.start),
        fileName(whole.fileName),
        mapping(whole.mapping),
        design(whole.design),
        schema(whole.schema),
        reporter(whole.reporter),
        hooks(whole.hooks),
        ids(*whole.design, 0),
        lineMark(whole.begin),
        piece(&pc),
        position(whole.position) {}

  // Where values are made: the design, or the piece's own store.
  template <class F>
  auto made(F&& f) {
    return piece ? f(*piece->store) : f(*design);
  }

  unsigned long lineOf(const char* at) {
    if (at < lineMark) {
      lineMark = begin;
      lineAtMark = 1;
    }
    for (const char* q = lineMark; q < at && q < end; ++q)
      if (*q == '\n') ++lineAtMark;
    lineMark = at;
    return lineAtMark;
  }

  void message(int severity, const char* at, const std::string& text) {
    if (piece) {
      piece->note(severity, at, text, RoseReaderSupport::kMaxDetailedErrors);
      return;
    }
    RoseReaderSupport::message(result, *reporter, fileName, severity, long(lineOf(at)), text);
  }

  [[noreturn]] void fail(const char* at, std::string text) { throw ParseError{at, std::move(text)}; }

  // ---- lexical -------------------------------------------------------
  void skipSpace() {
    for (;;) {
      while (p < end && isSpace(*p)) ++p;
      if (p + 1 < end && p[0] == '/' && p[1] == '*') {
        const char* start = p;
        p += 2;
        while (p + 1 < end && !(p[0] == '*' && p[1] == '/')) ++p;
        if (p + 1 >= end) {
          p = end;
          fail(start, "unterminated comment");
        }
        p += 2;
        continue;
      }
      return;
    }
  }

  bool peek(char c) {
    skipSpace();
    return p < end && *p == c;
  }

  void expect(char c) {
    skipSpace();
    if (p >= end) fail(p, std::string("unexpected end of file, expected '") + c + "'");
    if (*p != c) fail(p, std::string("expected '") + c + "', found " + describe(p));
    ++p;
  }

  std::string describe(const char* at) {
    if (at >= end) return "end of file";
    unsigned char c = static_cast<unsigned char>(*at);
    if (c < 0x20 || c >= 0x7F) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "byte 0x%02X", c);
      return buf;
    }
    return std::string("'") + char(c) + "'";
  }

  std::string_view keyword() {
    skipSpace();
    const char* start = p;
    if (p >= end || !isKeywordStart(*p)) fail(p, "expected a keyword, found " + describe(p));
    while (p < end && isKeywordChar(*p)) ++p;
    return std::string_view(start, size_t(p - start));
  }

  bool atKeyword(std::string_view k) {
    skipSpace();
    if (size_t(end - p) < k.size() || std::string_view(p, k.size()) != k) return false;
    const char* after = p + k.size();
    return after == end || !isKeywordChar(*after);
  }

  // A keyword of the file's structure (ISO-10303-21, HEADER, DATA, ENDSEC,
  // ...). Part 21 spells them in upper case; one in another case means the
  // same and is read, the first with a warning.
  bool sectionKeywordWarned = false;
  bool atSectionKeyword(std::string_view k) {
    if (atKeyword(k)) return true;
    if (size_t(end - p) < k.size()) return false;
    for (size_t i = 0; i < k.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(p[i])) != k[i]) return false;
    const char* after = p + k.size();
    if (after != end && isKeywordChar(*after)) return false;
    std::string text = "keyword " + std::string(p, k.size()) + " is not in upper case, read as " + std::string(k);
    if (piece) {
      piece->noteOnce(p, std::move(text));
    } else if (!sectionKeywordWarned) {
      sectionKeywordWarned = true;
      message(ROSE_WARNING, p, text);
    }
    return true;
  }

  uint32_t instanceNumber() {
    // At '#'.
    const char* start = p++;
    const char* digits = p;
    uint64_t fast = 0;
    int count = 0;
    const char* after = digitRun(p, fast, count);
    if (count >= 1 && count <= 10 && fast <= 0xFFFFFFFFull && fast != 0) {
      p = after;
      return uint32_t(fast);
    }
    // Zero or more than ten digits: one at a time, stopping where the number overflows.
    uint64_t v = 0;
    while (p < end && isDigit(*p)) {
      v = v * 10 + uint64_t(*p - '0');
      if (v > 0xFFFFFFFFull) fail(start, "instance number too large");
      ++p;
    }
    if (p == digits) fail(start, "'#' without an instance number");
    if (v == 0) fail(start, "instance number #0");
    return uint32_t(v);
  }

  // A reference at '#' to a number larger than any instance can have (they
  // end at 2^32 - 1) names none: it is read as a reference to no instance,
  // with a warning, rather than costing the instance that holds it.
  int64_t referenceNumber() {
    const char* last = p + 1;
    while (last < end && isDigit(*last)) ++last;
    const char* first = p + 1;
    while (first < last && *first == '0') ++first;
    const std::string_view significant(first, size_t(last - first));
    if (significant.size() < 10 || (significant.size() == 10 && significant <= "4294967295")) return instanceNumber();
    message(ROSE_WARNING, p, "reference to an instance number too large for any instance, read as a reference to none");
    p = last;
    return int64_t(RoseReaderSupport::kNoInstance);
  }

  // ---- values ----------------------------------------------------------
  RoseValue stringValue() {
    const char* start = p++;  // opening quote
    const char* body = p;
    bool plain = true;
    for (;;) {
      if (p >= end) fail(start, "unterminated string");
      char c = *p;
      if (c == '\'') {
        if (p + 1 < end && p[1] == '\'') {
          plain = false;
          p += 2;
          continue;
        }
        break;
      }
      if (c == '\\' || c == '\n' || c == '\r' || static_cast<unsigned char>(c) >= 0x80) plain = false;
      ++p;
    }
    std::string_view raw(body, size_t(p - body));
    ++p;  // closing quote
    if (plain) return made([&](auto& s) { return RoseReaderSupport::copiedText(s, RoseValueKind::String, raw); });
    std::string decoded;
    if (!rose_text::decode(raw, decoded)) {
      // A broken directive is often a writer's broken escaping: when the
      // apostrophe after it ends no parameter, the string runs on to one
      // that does on the same line, and the instance is kept.
      if (const char* close = closingAfterBrokenText(p)) {
        raw = std::string_view(body, size_t(close - body));
        p = close + 1;
        rose_text::decode(raw, decoded);
      }
      std::string shown(raw.substr(0, 80));
      if (raw.size() > shown.size()) shown += "...";
      message(ROSE_WARNING, start,
              "bad control directive in string '" + shown + "'" +
                  (currentId != 0 ? " of #" + std::to_string(currentId) : std::string()) + ", kept as written");
    }
    return made([&](auto& s) { return RoseReaderSupport::copiedText(s, RoseValueKind::String, decoded); });
  }

  // From just after a string's closing apostrophe: null when a parameter
  // ends there (a comma or a parenthesis follows), else the next apostrophe
  // on the line that is followed by one.
  const char* closingAfterBrokenText(const char* after) const {
    const auto ends_parameter = [this](const char* q) {
      while (q < end && (*q == ' ' || *q == '\t')) ++q;
      return q < end && (*q == ',' || *q == ')');
    };
    if (ends_parameter(after)) return nullptr;
    for (const char* q = after; q < end && *q != '\n' && *q != '\r'; ++q)
      if (*q == '\'' && ends_parameter(q + 1)) return q;
    return nullptr;
  }

  RoseValue binaryValue() {
    const char* start = p++;
    const char* body = p;
    while (p < end && *p != '"') {
      char c = *p;
      if (!(isDigit(c) || (c >= 'A' && c <= 'F'))) fail(p, "bad character in binary value");
      ++p;
    }
    if (p >= end) fail(start, "unterminated binary value");
    std::string_view raw(body, size_t(p - body));
    ++p;
    if (raw.empty() || raw[0] > '3') fail(start, "bad binary value");
    return made([&](auto& s) { return RoseReaderSupport::copiedText(s, RoseValueKind::Binary, raw); });
  }

  RoseValue enumValue() {
    const char* start = p++;
    const char* body = p;
    while (p < end && isKeywordChar(*p)) ++p;
    if (p >= end || *p != '.' || p == body) fail(start, "bad enumeration value");
    std::string_view name(body, size_t(p - body));
    ++p;
    if (name == "T" || name == "F" || name == "U") {
      return RoseValue::logical(name == "T"   ? RoseLogical::True
                                : name == "F" ? RoseLogical::False
                                              : RoseLogical::Unknown);
    }
    return made([&](auto& s) { return RoseReaderSupport::enumValue(s, name); });
  }

  // Adds the decimal digits from `q` on to `value` (modulo 2^64, as one digit
  // at a time would) and to `count`; returns the first byte that is not a
  // digit. Reads up to eight digits at once where the text allows.
  const char* digitRun(const char* q, uint64_t& value, int& count) const {
    static constexpr uint64_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if constexpr (std::endian::native == std::endian::little) {
      while (end - q >= 8) {
        uint64_t w;
        std::memcpy(&w, q, 8);
        // A zero byte for each digit; a byte after a non-digit may be wrong, but only the first non-digit counts.
        const uint64_t notDigits =
            ((w & 0xF0F0F0F0F0F0F0F0ull) | (((w + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) ^
            0x3333333333333333ull;
        const int n = notDigits ? std::countr_zero(notDigits) / 8 : 8;
        if (n == 0) return q;
        // The n digits move to the low end of an eight-digit number led by zeros.
        if (n < 8) w = (w << (8 * (8 - n))) | (0x3030303030303030ull >> (8 * n));
        value = value * kScale[n] + eightDigitsValue(w);
        count += n;
        q += n;
        if (n < 8) return q;
      }
    }
    for (; q < end && isDigit(*q); ++q, ++count) value = value * 10 + uint64_t(*q - '0');
    return q;
  }

  RoseValue numberValue() {
    // A local cursor: stores through `p` would be redone after every byte read.
    const char* q = p;
    const char* start = q;
    const bool negative = *q == '-';
    if (*q == '+' || *q == '-') ++q;
    const char* digits = q;
    // The digits and the exponent are gathered on the way for the exact fast path below.
    uint64_t mantissa = 0;
    int mantissaDigits = 0, fractionDigits = 0, exponent = 0;
    q = digitRun(q, mantissa, mantissaDigits);
    bool real = false;
    if (q < end && *q == '.') {
      real = true;
      ++q;
      const int before = mantissaDigits;
      q = digitRun(q, mantissa, mantissaDigits);
      fractionDigits = mantissaDigits - before;
    }
    if (q < end && (*q == 'E' || *q == 'e')) {
      real = true;
      ++q;
      const bool negativeExponent = q < end && *q == '-';
      if (q < end && (*q == '+' || *q == '-')) ++q;
      const char* exp = q;
      for (; q < end && isDigit(*q); ++q)
        if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
      p = q;
      if (q == exp) fail(start, "bad exponent in number");
      if (negativeExponent) exponent = -exponent;
    }
    p = q;
    if (p == digits || !isDigit(*digits)) fail(start, "bad number");
    if (real && mantissaDigits <= 19 && mantissa <= (uint64_t(1) << 53)) {
      // Both the digits and the power of ten are exact doubles, so one
      // multiplication or division rounds once: the correctly rounded value,
      // the same one from_chars gives.
      static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
      const int scale = exponent - fractionDigits;
      if (scale >= -22 && scale <= 22) {
        double x = double(mantissa);
        x = scale < 0 ? x / kPowers[-scale] : x * kPowers[scale];
        return RoseValue::real(negative ? -x : x);
      }
    }
    if (real) {
      double x = 0;
      const char* from = *start == '+' ? start + 1 : start;
      auto r = std::from_chars(from, p, x);
      // "1." and "1.E5" are valid here but not for from_chars: parse a copy without the dot.
      if (r.ec != std::errc() || r.ptr != p) {
        char buf[400];
        if (size_t(p - from) >= sizeof buf) fail(start, "real value too long");
        size_t n = 0;
        for (const char* t = from; t < p && n + 1 < sizeof buf; ++t)
          if (!(*t == '.' && (t + 1 == p || t[1] == 'E' || t[1] == 'e'))) buf[n++] = *t;
        r = std::from_chars(buf, buf + n, x);
        if (r.ec == std::errc::result_out_of_range) fail(start, "real value out of range");
        if (r.ec != std::errc() || r.ptr != buf + n) fail(start, "bad real value");
      }
      return RoseValue::real(x);
    }
    // Up to 18 digits cannot overflow.
    if (mantissaDigits <= 18) return RoseValue::integer(negative ? -int64_t(mantissa) : int64_t(mantissa));
    int64_t i = 0;
    auto r = std::from_chars(*start == '+' ? start + 1 : start, p, i);
    if (r.ec != std::errc()) fail(start, "integer value out of range");
    return RoseValue::integer(i);
  }

  // Parses one parameter and pushes it on the stack.
  void parameter(int depth) {
    if (depth > kMaxDepth) fail(p, "values nested too deeply");
    skipSpace();
    if (p >= end) fail(p, "unexpected end of file in a parameter list");
    char c = *p;
    switch (c) {
      case '$':
        ++p;
        stack.push_back(RoseValue());
        return;
      case '*':
        ++p;
        stack.push_back(RoseValue::derived());
        return;
      case '#': {
        RoseValue v;
        v.kind = RoseValueKind::Unresolved;
        v.i = referenceNumber();
        unresolved = true;
        stack.push_back(v);
        return;
      }
      case '\'': stack.push_back(stringValue()); return;
      case '"': stack.push_back(binaryValue()); return;
      case '.': stack.push_back(enumValue()); return;
      case '(': {
        ++p;
        size_t first = stack.size();
        RoseAggregate* a = aggregateElements(depth + 1, first)
                               ? made([&](auto& s) { return RoseReaderSupport::makeAggregate(s, longList); })
                               : made([&](auto& s) { return RoseReaderSupport::makeAggregate(s, stack, first); });
        stack.push_back(RoseValue::aggregate(a));
        return;
      }
      default: break;
    }
    if (isDigit(c) || c == '+' || c == '-') {
      stack.push_back(numberValue());
      return;
    }
    if (isKeywordStart(c)) {
      std::string_view name = keyword();
      expect('(');
      size_t first = stack.size();
      parameter(depth + 1);
      expect(')');
      RoseValue inner = stack[first];
      stack.resize(first);
      stack.push_back(typedValue(name, inner));
      return;
    }
    fail(p, "unexpected " + describe(p) + " in a parameter list");
  }

  RoseValue typedValue(std::string_view name, const RoseValue& inner) {
    std::string upper = rose_upper(name);
    const RoseTypeInfo* info = schema->findTypeInfo(upper);
    return made([&](auto& s) { return RoseReaderSupport::typedValue(s, info, upper, inner); });
  }

  // After '(' : parameters up to and including ')'.
  void parameterList(int depth) {
    skipSpace();
    if (p < end && *p == ')') {
      ++p;
      return;
    }
    do parameter(depth);
    while (nextInList());
  }

  // After a list's element: past ',' (true, another follows) or ')' (false,
  // the list ends); anything else fails.
  bool nextInList() {
    skipSpace();
    if (p >= end) fail(p, "unexpected end of file in a parameter list");
    if (*p == ',' || *p == ')') return *p++ == ',';
    fail(p, "expected ',' or ')', found " + describe(p));
  }

  // After '(' of an aggregate whose elements go on the stack from `first`:
  // its elements up to and including ')'. True when they ended up in
  // `longList` instead (a long list of one kind); false: on the stack.
  bool aggregateElements(int depth, size_t first) {
    skipSpace();
    if (p < end && *p == ')') {
      ++p;
      return false;
    }
    for (;;) {
      parameter(depth);
      if (stack.size() - first == kCompactFrom) [[unlikely]] {
        CompactListBuffer::Kind kind;
        if (compactKind(first, kind) && compactRest(depth, first, kind)) return true;
      }
      if (!nextInList()) return false;
    }
  }

  // Whether stack[first..] are all references to possible instances, all
  // 32-bit integers or all reals, and which.
  bool compactKind(size_t first, CompactListBuffer::Kind& kind) const {
    const RoseValueKind k = stack[first].kind;
    for (size_t i = first; i < stack.size(); ++i) {
      const RoseValue& v = stack[i];
      if (v.kind != k) return false;
      if (k == RoseValueKind::Unresolved && uint64_t(v.i) > 0xFFFFFFFFull) return false;
      if (k == RoseValueKind::Integer && (v.i < INT32_MIN || v.i > INT32_MAX)) return false;
    }
    if (k == RoseValueKind::Unresolved)
      kind = CompactListBuffer::Kind::References;
    else if (k == RoseValueKind::Integer)
      kind = CompactListBuffer::Kind::Integers;
    else if (k == RoseValueKind::Real)
      kind = CompactListBuffer::Kind::Reals;
    else
      return false;
    return true;
  }

  // The rest of a list whose elements stack[first..] are all of `kind`,
  // moved to `longList` with them, while its elements stay of that kind:
  // true when the list ends so. Otherwise (false) every element so far is
  // back on the stack as from parameterList and p is after the last one.
  // Messages and failures are those of the plain path, at the same places.
  bool compactRest(int depth, size_t first, CompactListBuffer::Kind kind) {
    longList.start(kind);
    for (size_t i = first; i < stack.size(); ++i) {
      if (kind == CompactListBuffer::Kind::Reals)
        longList.appendReal(stack[i].r);
      else
        longList.append(uint32_t(stack[i].i));
    }
    stack.resize(first);
    // The text of a list that takes megabytes is let go as it is read, as
    // between instances.
    const char* released = p;
    for (;;) {
      skipSpace();
      if (p >= end) fail(p, "unexpected end of file in a parameter list");
      if (*p == ')') {
        ++p;
        return true;
      }
      if (*p != ',') fail(p, "expected ',' or ')', found " + describe(p));
      ++p;
      if (mapping && size_t(p - released) > FileMapping::kReleaseStep) {
        mapping->releaseRange(size_t(released - begin), size_t(p - begin));
        released = p;
      }
      skipSpace();
      if (p >= end) fail(p, "unexpected end of file in a parameter list");
      const char c = *p;
      if (kind == CompactListBuffer::Kind::References && c == '#') {
        RoseValue v;
        v.kind = RoseValueKind::Unresolved;
        v.i = referenceNumber();
        if (uint64_t(v.i) <= 0xFFFFFFFFull) [[likely]] {
          longList.append(uint32_t(v.i));
          continue;
        }
        spill();
        stack.push_back(v);
        return false;
      }
      if (kind != CompactListBuffer::Kind::References && (isDigit(c) || c == '+' || c == '-')) {
        const RoseValue v = numberValue();
        if (kind == CompactListBuffer::Kind::Reals && v.kind == RoseValueKind::Real) {
          longList.appendReal(v.r);
          continue;
        }
        if (kind == CompactListBuffer::Kind::Integers && v.kind == RoseValueKind::Integer && v.i >= INT32_MIN &&
            v.i <= INT32_MAX) {
          longList.append(uint32_t(int32_t(v.i)));
          continue;
        }
        spill();
        stack.push_back(v);
        return false;
      }
      // Any other element (a nested list may need `longList` itself).
      spill();
      parameter(depth);
      return false;
    }
  }

  // Puts the elements of `longList` back on the stack as values.
  void spill() {
    const CompactListBuffer::Kind kind = longList.kind();
    longList.drain([&](uint64_t w) {
      RoseValue v;
      v.kind = kind == CompactListBuffer::Kind::References ? RoseValueKind::Unresolved
               : kind == CompactListBuffer::Kind::Integers ? RoseValueKind::Integer
                                                           : RoseValueKind::Real;
      v.i = int64_t(w);
      stack.push_back(v);
    });
  }

  // ---- instances -----------------------------------------------------------
  RoseObject* entityInstance(uint32_t id, const char* at) {
    skipSpace();
    if (p < end && *p == '(') return complexInstance(id, at);
    std::string_view name = keyword();
    expect('(');
    size_t first = stack.size();
    parameterList(1);
    size_t n = stack.size() - first;
    if (n > kMaxSlots) fail(at, "too many parameters");
    const RoseEntityType* type = schema->findTypeUpper(name);
    if (!type) {
      std::string upper = rose_upper(name);
      type = schema->findTypeUpper(upper);
      if (!type)
        type = piece ? piece->store->lateBoundType(upper, unsigned(n)) : design->lateBoundType(upper, unsigned(n));
    } else if (n != type->slotCount()) {
      message(ROSE_WARNING, at,
              "#" + std::to_string(id) + ": " + type->upperName() + " has " + std::to_string(n) +
                  " parameters, the schema " + std::to_string(type->slotCount()));
    }
    return store(type, first, n, id);
  }

  RoseObject* complexInstance(uint32_t id, const char* at) {
    ++p;  // '('
    std::vector<RoseTypeFactory::Partial> parts;
    size_t first = stack.size();
    for (;;) {
      skipSpace();
      if (p < end && *p == ')') {
        ++p;
        break;
      }
      std::string_view name = keyword();
      std::string upper = rose_upper(name);
      expect('(');
      size_t before = stack.size();
      parameterList(1);
      const RoseEntityType* e = schema->findTypeUpper(upper);
      size_t count = stack.size() - before;
      if (count > kMaxSlots || stack.size() - first > kMaxSlots) fail(at, "too many parameters");
      parts.push_back({upper, e, unsigned(count)});
      if (parts.size() > 1000) fail(at, "too many partial types in a complex instance");
    }
    if (parts.empty()) fail(at, "empty complex instance");
    const RoseEntityType* type = piece ? piece->store->complexType(parts) : design->complexType(parts);
    return store(type, first, stack.size() - first, id);
  }

  RoseObject* store(const RoseEntityType* type, size_t first, size_t n, uint32_t id) {
    RoseObject* o = piece ? piece->store->allocateObject(type, unsigned(n)) : design->allocateObject(type, unsigned(n));
    RoseSlot* slots = o->values();
    for (size_t i = 0; i < n; ++i)
      slots[i] = made([&](auto& s) { return RoseReaderSupport::slotFor(s, stack[first + i]); });
    stack.resize(first);
    o->m_id = id;
    return o;
  }

  bool registerId(uint32_t id, const char* at) {
    if (ids.add(id)) return true;
    message(ROSE_ERROR, at, "duplicate instance number #" + std::to_string(id) + ", instance skipped");
    return false;
  }

  // Skips to just after the ';' that ends the current instance; false when
  // there is none before the end.
  bool recover() {
    while (p < end) {
      char c = *p;
      if (c == '\'') {
        ++p;
        while (p < end && !(*p == '\'' && !(p + 1 < end && p[1] == '\''))) p += (*p == '\'') ? 2 : 1;
        if (p < end) ++p;
      } else if (c == '/' && p + 1 < end && p[1] == '*') {
        p += 2;
        while (p + 1 < end && !(p[0] == '*' && p[1] == '/')) ++p;
        p = p + 1 < end ? p + 2 : end;
      } else if (c == ';') {
        ++p;
        return true;
      } else {
        ++p;
      }
    }
    return false;
  }

  void dataSection() {
    skipSpace();
    if (peek('(')) {  // DATA section parameters (third edition)
      ++p;
      size_t first = stack.size();
      parameterList(1);
      stack.resize(first);
    }
    expect(';');
    if (!splitTried) {
      splitTried = true;
      if (instancesInPieces()) return;
    }
    instancesUntil(nullptr);
  }

  // Reads instances, registering them, until ENDSEC (true: the section is
  // read) or until the next one would start at or after `stopAt` (false: p
  // is left there). Null `stopAt`: up to ENDSEC.
  bool instancesUntil(const char* stopAt) {
    const std::function<int(RoseDesign*, unsigned long)> progress = hooks ? hooks->progress : nullptr;
    const unsigned interval = hooks && hooks->progressInterval ? hooks->progressInterval : 100;
    for (;;) {
      skipSpace();
      if (stopAt && p >= stopAt) return false;
      if (p >= end) fail(p, "unexpected end of file in the DATA section");
      if (*p != '#') {
        if (atSectionKeyword("ENDSEC")) {
          p += 6;
          expect(';');
          return true;
        }
        const char* at = p;
        message(ROSE_ERROR, at, "expected an instance, found " + describe(at) + ", text skipped");
        recover();
        continue;
      }
      const char* at = p;
      try {
        uint32_t id = instanceNumber();
        currentId = id;
        expect('=');
        stack.clear();
        RoseObject* o = entityInstance(id, at);
        expect(';');
        if (registerId(id, at)) {
          design->appendInstance(o);
          if (progress && design->m_instances.size() % interval == 0 &&
              progress(design, design->m_instances.size()) != 0)
            fail(p, "reading stopped by the progress hook");
        }
      } catch (ParseError& e) {
        if (e.at >= end || p >= end) throw;
        if (e.message == "reading stopped by the progress hook") throw;
        message(ROSE_ERROR, e.at, e.message + ", instance skipped");
        stack.clear();
        if (p < e.at) p = e.at;
        if (*p != ';')
          recover();
        else
          ++p;
      }
      if ((design->m_instances.size() & 0xFFF) == 0) {
        if (mapping) mapping->release(size_t(at - begin));
        design->arena().progress(size_t(at - begin), size_t(end - begin));
        position->tell(size_t(at - begin));
      }
    }
  }

  // ---- reading in pieces ------------------------------------------------------
  // The instances of the DATA section from p on, read in pieces on several
  // threads and put together in file order, so that the design, the messages
  // and the progress calls are those of one pass. False (nothing read) when
  // the section is too small to split.
  bool instancesInPieces() {
    const RoseP21ReadSplit& split = RoseP21Reader::split();
    const size_t bytes = size_t(end - p);
    const size_t wanted = std::min<size_t>(split.pieces ? split.pieces : rose_p21::coreCount(),
                                           bytes / std::max<size_t>(split.minimumPieceBytes, 1));
    if (wanted < 2) return false;
    std::vector<const char*> starts = rose_p21::pieceStarts(p, end, unsigned(std::min<size_t>(wanted, 4096)));
    if (starts.empty()) return false;

    std::vector<rose_p21::Piece> pieces(starts.size() + 1);
    std::mutex shared;  // the design's names and run-time types
    position->base = size_t(p - begin);
    for (size_t i = 0; i < pieces.size(); ++i) {
      rose_p21::Piece& pc = pieces[i];
      pc.start = i ? starts[i - 1] : p;
      pc.stop = i < starts.size() ? starts[i] : end;
      pc.landing = pc.start;
      pc.store = std::make_unique<RoseReaderStore>(*design, shared, size_t(pc.stop - pc.start));
      // Sized once, as the instance list is: growing would copy and touch fresh
      // memory twice. On small pages: each piece's log would waste most of its last huge page.
      pc.events.reserve(size_t(pc.stop - pc.start) / 48 + 16);
    }
    auto readOne = [this](rose_p21::Piece& pc, bool onCaller) {
      try {
        Parser part(*this, pc);
        part.onCallerThread = onCaller;
        part.readPiece();
        pc.unresolved = part.unresolved;
        pc.store->finish();
      } catch (...) {
        // Out of memory or threads: the closing pass reads this piece itself.
        pc.rollBack({0, 0, 0, 0});
        pc.landing = pc.start;
      }
    };
    // Threads that have read their piece, for the position told meanwhile.
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    size_t threadsDone = 0;
    auto readOnThread = [&](rose_p21::Piece& pc) {
      readOne(pc, false);
      std::lock_guard<std::mutex> lock(doneMutex);
      ++threadsDone;
      doneChanged.notify_one();
    };
    std::vector<std::thread> threads;
    std::vector<rose_p21::Piece*> here;
    threads.reserve(pieces.size());  // nothing may throw while threads run but their start
    here.reserve(pieces.size());
    for (size_t i = 1; i < pieces.size(); ++i) {
      bool started = false;
      if (split.threads) {
        try {
          threads.emplace_back(readOnThread, std::ref(pieces[i]));
          started = true;
        } catch (const std::system_error&) {
        }
      }
      if (!started) here.push_back(&pieces[i]);
    }
    readOne(pieces[0], true);
    for (rose_p21::Piece* pc : here) readOne(*pc, true);
    if (position->wanted()) {
      // The position follows the threads' parsing until the last is done.
      std::unique_lock<std::mutex> lock(doneMutex);
      while (threadsDone < threads.size()) {
        doneChanged.wait_for(lock, std::chrono::milliseconds(100));
        position->tellPieces();
      }
    }
    for (std::thread& t : threads) t.join();
    position->tellPieces();

    // A piece counts when the text before it ends exactly at its start;
    // whatever the pieces left (a wrong start, an instance across a stop,
    // ENDSEC) is read here, in one pass, up to the next piece that may count.
    const char* pos = pieces[0].start;
    size_t i = 0;
    for (;;) {
      if (i < pieces.size() && pieces[i].start == pos) {
        replay(pieces[i]);
        pos = pieces[i].landing;
        const bool whole = pos == pieces[i].stop && i + 1 < pieces.size();
        ++i;
        if (whole) continue;
      }
      while (i < pieces.size() && pieces[i].start <= pos) ++i;
      p = pos;
      if (instancesUntil(i < pieces.size() ? pieces[i].start : nullptr)) break;
      pos = p;
    }
    setPositions(pieces.size(), split.threads);
    if (split.threads) threadsUsed = unsigned(pieces.size());
    return true;
  }

  // Every instance's position in the instance list, in `parts` ranges on as
  // many threads (or in turn on this one).
  void setPositions(size_t parts, bool onThreads) {
    std::vector<RoseObject*>& list = design->m_instances;
    auto range = [&list, parts](size_t k) {
      for (size_t i = list.size() * k / parts, last = list.size() * (k + 1) / parts; i < last; ++i)
        list[i]->m_index = uint32_t(i);
    };
    std::vector<std::thread> threads;
    threads.reserve(parts);
    size_t k = 1;
    for (; onThreads && k < parts; ++k) {
      try {
        threads.emplace_back(range, k);
      } catch (const std::system_error&) {
        break;
      }
    }
    for (; k < parts; ++k) range(k);
    range(0);
    for (std::thread& t : threads) t.join();
  }

  // Reads the instances of `piece` (from p to end, its stop) into its log.
  // Anything that runs into the stop (an instance or comment across it, a
  // skip that finds no ';', ENDSEC) ends the piece at the last position
  // between two instances; the closing pass reads on from there.
  void readPiece() {
    rose_p21::Piece& pc = *piece;
    const char* released = p;
    // What the piece has parsed counts in the read's position as it goes.
    const char* counted = p;
    struct CountRest {
      Parser& parser;
      const char*& counted;
      ~CountRest() { parser.countParsed(counted, parser.piece->stop); }
    } countRest{*this, counted};
    for (;;) {
      const rose_p21::Piece::Mark mark = pc.mark();
      pc.countFloor = mark.events;
      const char* top = p;
      if (size_t(p - counted) >= kPositionStep) {
        countParsed(counted, p);
        if (onCallerThread) position->tellPieces();
      }
      try {
        skipSpace();
        // Offsets in the log are 32 bits: a longer piece leaves the rest to the closing pass.
        if (p >= end || (*p != '#' && atSectionKeyword("ENDSEC")) || size_t(p - pc.start) > 0xFFFFFFFFu) {
          pc.landing = p;
          return;
        }
        if (*p != '#') {
          message(ROSE_ERROR, p, "expected an instance, found " + describe(p) + ", text skipped");
          if (!recover()) fail(end, "");
          continue;
        }
        const char* at = p;
        try {
          uint32_t id = instanceNumber();
          currentId = id;
          expect('=');
          stack.clear();
          RoseObject* o = entityInstance(id, at);
          expect(';');
          o->m_index = uint32_t(at - pc.start);  // until replay places it
          pc.events.push_back({reinterpret_cast<uintptr_t>(o)});
        } catch (ParseError& e) {
          if (e.at >= end || p >= end) throw;
          message(ROSE_ERROR, e.at, e.message + ", instance skipped");
          stack.clear();
          if (p < e.at) p = e.at;
          if (*p != ';') {
            if (!recover()) fail(end, "");
          } else {
            ++p;
          }
        }
      } catch (ParseError&) {
        pc.rollBack(mark);
        pc.landing = top;
        return;
      }
      if (mapping && size_t(p - released) > FileMapping::kReleaseStep) {
        mapping->releaseRange(size_t(released - begin), size_t(p - begin));
        released = p;
      }
    }
  }

  // Adds the bytes from `counted` to `to` to the read's position.
  void countParsed(const char*& counted, const char* to) {
    if (to > counted) position->parsed.fetch_add(size_t(to - counted), std::memory_order_relaxed);
    counted = to;
  }

  // Registers the instances of a piece that counts, with its messages and
  // the progress calls in between, as one pass would have.
  void replay(rose_p21::Piece& pc) {
    pc.store->handOver();
    design->m_byIdReady = false;
    const std::function<int(RoseDesign*, unsigned long)> progress = hooks ? hooks->progress : nullptr;
    const unsigned interval = hooks && hooks->progressInterval ? hooks->progressInterval : 100;
    for (const rose_p21::Piece::Event& e : pc.events) {
      if (e.what & 1) {
        const rose_p21::Piece::Message& m = pc.messages[e.what >> 1];
        if (m.once) {
          if (sectionKeywordWarned) continue;
          sectionKeywordWarned = true;
        }
        if (m.text.empty())
          RoseReaderSupport::count(result, m.severity, m.count);
        else
          message(m.severity, m.at, m.text);
        continue;
      }
      auto* o = reinterpret_cast<RoseObject*>(e.what);
      const char* at = pc.start + o->m_index;
      if (!registerId(o->m_id, at)) continue;
      if (!progress) {
        // Positions are set afterwards on all cores (setPositions).
        design->m_instances.push_back(o);
        continue;
      }
      design->appendInstance(o);  // the hook may look at them
      if (design->m_instances.size() % interval == 0 && progress(design, design->m_instances.size()) != 0) {
        p = at;
        recover();  // one pass stops just after the instance's ';'
        fail(p, "reading stopped by the progress hook");
      }
    }
    unresolved = unresolved || pc.unresolved;
    std::vector<rose_p21::Piece::Event>().swap(pc.events);
    std::vector<rose_p21::Piece::Message>().swap(pc.messages);
  }

  // ---- header ----------------------------------------------------------
  std::vector<std::string> strings(const RoseValue& v) {
    std::vector<std::string> out;
    if (v.kind == RoseValueKind::String) out.emplace_back(v.s, v.aux);
    if (v.kind == RoseValueKind::Aggregate)
      for (size_t i = 0; i < v.agg->size(); ++i)
        if (const char* s = v.agg->getString(i)) out.emplace_back(s);
    return out;
  }

  std::string text(const RoseValue& v) {
    return v.kind == RoseValueKind::String ? std::string(v.s, v.aux) : std::string();
  }

  void headerSection() {
    RoseHeader& h = design->header();
    for (;;) {
      skipSpace();
      if (atSectionKeyword("ENDSEC")) {
        p += 6;
        expect(';');
        return;
      }
      const char* at = p;
      std::string name = rose_upper(keyword());
      expect('(');
      stack.clear();
      parameterList(1);
      expect(';');
      std::vector<RoseValue> v(stack.begin(), stack.end());
      v.resize(std::max<size_t>(v.size(), 7));
      if (name == "FILE_DESCRIPTION") {
        h.hasDescription = true;
        h.description = strings(v[0]);
        h.implementationLevel = text(v[1]);
        // "2;1" and "3;1": written back in the same edition.
        if (!h.implementationLevel.empty()) design->p21Edition(h.implementationLevel[0] - '0');
      } else if (name == "FILE_NAME") {
        h.hasName = true;
        h.name = text(v[0]);
        h.timeStamp = text(v[1]);
        h.author = strings(v[2]);
        h.organization = strings(v[3]);
        h.preprocessorVersion = text(v[4]);
        h.originatingSystem = text(v[5]);
        h.authorization = text(v[6]);
      } else if (name == "FILE_SCHEMA") {
        h.schemas = strings(v[0]);
      } else {
        message(ROSE_MINOR, at, "header entity " + name + " ignored");
      }
      stack.clear();
    }
  }

  void skipSection() {
    // ANCHOR and REFERENCE sections: kept out of the model.
    while (p < end) {
      skipSpace();
      if (atSectionKeyword("ENDSEC")) {
        p += 6;
        expect(';');
        return;
      }
      recover();
    }
    fail(p, "unexpected end of file in a section");
  }

  bool run() {
    // A UTF-8 byte-order mark before the first keyword is allowed.
    if (end - p >= 3 && std::string_view(p, 3) == "\xEF\xBB\xBF") p += 3;
    skipSpace();
    if (p == end)
      fail(p,
           p == begin ? "the file is empty" : "the file is empty (it holds nothing but blanks, line ends or comments)");
    if (!atSectionKeyword("ISO-10303-21")) fail(p, "not an ISO 10303-21 file (no ISO-10303-21; at the start)");
    p += 12;
    expect(';');
    skipSpace();
    if (!atSectionKeyword("HEADER")) fail(p, "expected HEADER;");
    p += 6;
    expect(';');
    headerSection();

    if (hooks && hooks->schema && hooks->schema(design, design->header().schemas) != 0)
      fail(p, "schema not accepted: the design cannot be read");
    bool sawData = false;
    for (;;) {
      skipSpace();
      if (p >= end) fail(p, "unexpected end of file: END-ISO-10303-21; missing");
      if (atSectionKeyword("DATA")) {
        if (sawData) message(ROSE_WARNING, p, "a second DATA section, its instances read with those of the first");
        position->tell(size_t(p - begin));
        p += 4;
        dataSection();
        sawData = true;
      } else if (atSectionKeyword("ANCHOR") || atSectionKeyword("REFERENCE")) {
        keyword();
        expect(';');
        skipSection();
      } else if (atSectionKeyword("END-ISO-10303-21")) {
        p += 16;
        expect(';');
        break;  // whatever follows is not ours
      } else {
        fail(p, "expected DATA; or END-ISO-10303-21;, found " + describe(p));
      }
    }
    if (!sawData) message(ROSE_WARNING, p, "no DATA section");
    position->tell(size_t(end - begin));
    resolve();
    return true;
  }

  // Runs over the file; the result holds `owned` when the file was read.
  RoseReadResult read(std::unique_ptr<RoseDesign> owned) {
    bool read = false;
    try {
      run();
      read = true;
    } catch (ParseError& e) {
      message(ROSE_ERROR, e.at, e.message);
    } catch (std::bad_alloc&) {
      message(ROSE_ERROR, p, "out of memory");
    }
    design->arena().expectNoMore();
    if (read) result.design = std::move(owned);
    return std::move(result);
  }

  // ---- references ---------------------------------------------------------
  void resolve() {
    // Every value is checked there, a file without references too.
    RoseReaderSupport::resolve(
        *design, ids, result, *reporter, fileName,
        [this](const RoseObject* user, uint64_t id) {
          return fileName + ": #" + std::to_string(user->entityId()) + " refers to #" + std::to_string(id) +
                 ", which is not in the file";
        },
        threadsUsed);
  }
};

RoseReadResult RoseP21Reader::readBuffer(std::string_view text, const std::string& name, const RoseReadHooks* hooks) {
  auto design = std::make_unique<RoseDesign>(rose_file::stem(name));
  design->fileExtension(rose_file::extension(name));
  Parser parser(text.data(), text.size(), name, *design);
  parser.hooks = hooks;
  parser.ownPosition.hooks = hooks;
  parser.ownPosition.total = text.size();
  return parser.read(std::move(design));
}

RoseReadResult RoseP21Reader::readFile(const std::string& path, const RoseReadHooks* hooks) {
  const std::string& shown = hooks != nullptr && !hooks->shownName.empty() ? hooks->shownName : path;
  FileMapping map(path);
  if (!map.ok()) {
    RoseReadResult r;
    r.errors = 1;
    r.firstError = "cannot open " + shown + ": " + map.error();
    RoseContext::instance().error(ROSE_ERROR, "Cannot open %s: %s", shown.c_str(), map.error().c_str());
    return r;
  }
  auto design = std::make_unique<RoseDesign>(rose_file::stem(path));
  design->fileExtension(rose_file::extension(path));
  std::string dir = rose_file::nativePath(path);
  size_t slash = dir.rfind('/');
  design->directory(slash == std::string::npos ? "" : dir.substr(0, slash + 1));
  Parser parser(map.data(), map.size(), shown, *design);
  parser.mapping = &map;
  parser.hooks = hooks;
  parser.ownPosition.hooks = hooks;
  parser.ownPosition.total = map.size();
  RoseReadResult result = parser.read(std::move(design));
  if (map.changed()) {
    // Bytes read after another process cut or rewrote the file are not the file.
    result.design.reset();
    ++result.errors;
    result.firstError = shown + ": the file changed while it was read";
    RoseContext::instance().error(ROSE_ERROR, "%s: the file changed while it was read", shown.c_str());
  }
  return result;
}
