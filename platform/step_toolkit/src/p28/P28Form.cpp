/*
 * Supports the ISO 10303-28 XML form. Kinds works out, from an attribute's or defined type's
 * EXPRESS type text, which simple value kind may be written as bare text, and caches each answer
 * by the attribute or type pointer in one shared map. The free functions map names to element
 * names, check names, convert reals and integers to and from text with XML Schema's INF, -INF and
 * NaN, and check that text is UTF-8 that XML 1.0 can carry.
 */
#include "P28Form.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace p28 {

namespace {
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
}  // namespace

// Attributes and types share one cache keyed by address; a null argument is answered without
// caching.
Expect Kinds::ofAttribute(const RoseAttribute* a) {
  if (!a) return Expect::None;
  auto it = m_cache.find(a);
  if (it != m_cache.end()) return it->second;
  Expect e = ofText(a->typeText, 0);
  m_cache.emplace(a, e);
  return e;
}

Expect Kinds::ofType(const RoseTypeInfo* t) {
  if (!t) return Expect::None;
  auto it = m_cache.find(t);
  if (it != m_cache.end()) return it->second;
  Expect e = Expect::None;
  // An enumeration is Enum and a defined type follows its underlying text from depth 1; any other
  // kind is None.
  if (t->kind == RoseTypeInfo::Kind::Enumeration)
    e = Expect::Enum;
  else if (t->kind == RoseTypeInfo::Kind::Defined)
    e = ofText(t->underlying, 1);
  m_cache.emplace(t, e);
  return e;
}

Expect Kinds::ofText(std::string_view text, int depth) {
  // The depth cap ends a chain of defined types, including one that leads back to itself. Past it
  // the answer is None, so the value carries its own element.
  if (depth > 16) return Expect::None;
  text = trim(text);
  // Nine characters are stripped: "OPTIONAL" and its space.
  if (startsWith(text, "OPTIONAL ")) text = trim(text.substr(9));
  // NUMBER and a REAL with a precision, such as "REAL(10)", count as Real. "STRING(80) FIXED"
  // below counts as String.
  if (text == "REAL" || text == "NUMBER" || startsWith(text, "REAL(") || startsWith(text, "REAL ")) return Expect::Real;
  if (text == "INTEGER") return Expect::Integer;
  if (startsWith(text, "STRING")) return Expect::String;
  if (text == "BOOLEAN" || text == "LOGICAL") return Expect::Logical;
  // Any other text with a space or parenthesis, such as an aggregate, is None; only a single type
  // name is looked up.
  if (text.find(' ') != std::string_view::npos || text.find('(') != std::string_view::npos) return Expect::None;
  const RoseTypeInfo* t = m_schema.findTypeInfo(text);
  if (!t) return Expect::None;
  if (t->kind == RoseTypeInfo::Kind::Enumeration) return Expect::Enum;
  if (t->kind == RoseTypeInfo::Kind::Defined) return ofText(t->underlying, depth + 1);
  return Expect::None;
}

// The kind must match exactly: an Integer value under Real is not bare, so it carries its own
// element.
bool Kinds::bare(Expect e, const RoseValue& v) {
  switch (e) {
    case Expect::None: return false;
    case Expect::Real: return v.kind == RoseValueKind::Real;
    case Expect::Integer: return v.kind == RoseValueKind::Integer;
    case Expect::String: return v.kind == RoseValueKind::String;
    case Expect::Logical: return v.kind == RoseValueKind::Logical;
    case Expect::Enum: return v.kind == RoseValueKind::Enum;
  }
  return false;
}

// Only ASCII letters change case, and everything else stays as it is: "CARTESIAN_POINT" becomes
// "Cartesian_point".
std::string elementName(std::string_view name) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); ++i) {
    char c = out[i];
    if (i == 0 && c >= 'a' && c <= 'z') out[i] = char(c - 'a' + 'A');
    if (i > 0 && c >= 'A' && c <= 'Z') out[i] = char(c - 'A' + 'a');
  }
  return out;
}

// "a1_b" passes; "_a", "1a" and an empty name do not.
bool isPlainName(std::string_view name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!(letter || (i > 0 && ((c >= '0' && c <= '9') || c == '_')))) return false;
  }
  return true;
}

void appendReal(double x, std::string& out) {
  if (std::isnan(x)) {
    out += "NaN";
    return;
  }
  if (std::isinf(x)) {
    out += x < 0 ? "-INF" : "INF";
    return;
  }
  char buf[40];
  // std::to_chars with no format gives the shortest text that reads back to the same double, well
  // within 40 characters.
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  out.append(buf, size_t(r.ptr - buf));
}

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

bool parseReal(std::string_view text, double& out) {
  text = trim(text);
  // The special spellings are matched before a '+' is stripped. "+NaN" and "-NaN" then fail on 'N'
  // in the loop below.
  if (text == "INF" || text == "+INF") {
    out = std::numeric_limits<double>::infinity();
    return true;
  }
  if (text == "-INF") {
    out = -std::numeric_limits<double>::infinity();
    return true;
  }
  if (text == "NaN") {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  // The length cap keeps the copy inside buf.
  if (text.empty() || text.size() > 400) return false;
  // from_chars takes neither "1." nor ".5E3" in every form XML Schema allows: normalise a copy.
  char buf[404];
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool digitBefore = i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9';
    // A dot ending the number or standing before the exponent is dropped if a digit precedes it.
    // "1." becomes "1" and "1.E3" becomes "1E3"; "." and ".E3" fail.
    if (c == '.' && (i + 1 == text.size() || text[i + 1] == 'E' || text[i + 1] == 'e')) {
      if (!digitBefore) return false;
      continue;
    }
    // Only digits, '.', 'e', 'E' and signs pass, so spaces, hex and other spellings of infinity
    // fail here.
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+')) return false;
    buf[n++] = c;
  }
  auto r = std::from_chars(buf, buf + n, out);
  // The whole copy must be consumed; a value out of range also fails.
  return r.ec == std::errc() && r.ptr == buf + n;
}

bool parseInteger(std::string_view text, int64_t& out) {
  text = trim(text);
  // std::from_chars refuses a leading '+', so one is stripped; "++5" still fails, as does a value
  // outside int64_t.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool isXmlSafe(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return false;
      ++i;
      continue;
    }
    // The lead byte sets the sequence length: 110xxxxx gives 2, 1110xxxx gives 3 and 11110xxx
    // gives 4. A stray continuation byte or a byte from F8 up gives 0 and fails.
    int len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (!len || i + size_t(len) > s.size()) return false;
    // The payload mask of the lead byte is 0x1F for a length of 2, 0x0F for 3 and 0x07 for 4.
    uint32_t cp = b & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
      unsigned char n = static_cast<unsigned char>(s[i + size_t(k)]);
      if ((n & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (n & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin rejects overlong forms; for example C0 80 decodes to 0, below 0x80. Code points past
    // U+10FFFF, surrogates, U+FFFE and U+FFFF are also rejected.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000) || cp == 0xFFFE || cp == 0xFFFF) return false;
    i += size_t(len);
  }
  return true;
}

}  // namespace p28
