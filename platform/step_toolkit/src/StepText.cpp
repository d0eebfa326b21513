#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "step_toolkit/RoseP21.h"
#include "Utf8.h"

namespace rose_text {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads exactly digits hex digits at pos, e.g. "00E9" gives 0xE9; returns false past the end or at
// a non-hex digit, leaving v partial.
bool readHex(std::string_view s, size_t pos, size_t digits, uint32_t& v) {
  if (pos + digits > s.size()) return false;
  v = 0;
  for (size_t i = 0; i < digits; ++i) {
    int h = hexValue(s[pos + i]);
    if (h < 0) return false;
    v = v * 16 + uint32_t(h);
  }
  return true;
}

// The upper halves (0x80-0xFF) of ISO 8859 parts 1 to 9, which the page
// directives A to I select for the \S\ characters that follow; a byte a part
// leaves undefined is U+FFFD. Made once, from the C library's tables.
using UpperHalf = std::array<char32_t, 128>;
const UpperHalf& Iso8859UpperHalf(int part) {
  static const std::array<UpperHalf, 9> halves = [] {
    std::array<UpperHalf, 9> made{};
    for (int k = 0; k < 9; ++k) {
      const std::string name = "ISO-8859-" + std::to_string(k + 1);
      iconv_t converter = iconv_open("UTF-32LE", name.c_str());
      for (int byte = 0x80; byte <= 0xFF; ++byte) {
        char32_t& code = made[size_t(k)][size_t(byte - 0x80)];
        code = k == 0 ? char32_t(byte) : 0xFFFD;  // part 1 is the first 256 code points
        if (converter == reinterpret_cast<iconv_t>(-1) || k == 0) continue;
        char in = char(byte);
        unsigned char out[4] = {};
        char* in_at = &in;
        char* out_at = reinterpret_cast<char*>(out);
        size_t in_left = 1, out_left = sizeof out;
        // Kept only when iconv succeeded and wrote all four UTF-32LE bytes; they are assembled
        // least significant first.
        if (iconv(converter, &in_at, &in_left, &out_at, &out_left) != size_t(-1) && out_left == 0)
          code = char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 | char32_t(out[3]) << 24;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
      }
      if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
    }
    return made;
  }();
  return halves[size_t(part)];
}

// Length of a complete control directive starting at s[pos] == '\\', 0 when none.
size_t directiveLength(std::string_view s, size_t pos) {
  std::string_view r = s.substr(pos);
  if (r.size() >= 2 && r[1] == '\\') return 2;
  if (r.size() >= 4 && r[1] == 'S' && r[2] == '\\') return 4;
  if (r.size() >= 4 && r[1] == 'P' && r[3] == '\\' && r[2] >= 'A' && r[2] <= 'I') return 4;
  uint32_t v;
  if (r.size() >= 5 && r.substr(0, 3) == "\\X\\" && readHex(r, 3, 2, v)) return 5;
  if (r.substr(0, 4) == "\\X2\\" || r.substr(0, 4) == "\\X4\\") {
    size_t digits = r[2] == '2' ? 4 : 8;
    size_t p = 4;
    while (p + digits <= r.size() && readHex(r, p, digits, v)) p += digits;
    if (r.substr(p, 4) == "\\X0\\") return p + 4;
  }
  return 0;
}
}  // namespace

bool decode(std::string_view raw, std::string& out) {
  out.clear();
  out.reserve(raw.size());
  bool ok = true;
  int part = 0;  // of ISO 8859, from 0 for part 1 (\PA\, the default)
  for (size_t i = 0; i < raw.size();) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c == '\'') {  // '' stands for one apostrophe
      out += '\'';
      // A lone apostrophe is also taken as one.
      i += (i + 1 < raw.size() && raw[i + 1] == '\'') ? 2 : 1;
    } else if (c == '\r' || c == '\n') {
      ++i;
    } else if (c >= 0x80) {
      // A raw byte from 0x80 up is taken as a Latin-1 code point: 0xE9 becomes C3 A9.
      putUtf8(c, out);
      ++i;
    } else if (c != '\\') {
      out += char(c);
      ++i;
    } else if (raw.substr(i, 2) == "\\\\") {
      out += '\\';
      i += 2;
    } else if (raw.substr(i, 3) == "\\S\\" && i + 3 < raw.size()) {
      putUtf8(Iso8859UpperHalf(part)[static_cast<unsigned char>(raw[i + 3]) & 0x7F], out);
      i += 4;
    } else if (raw.size() > i + 3 && raw[i + 1] == 'P' && raw[i + 3] == '\\') {
      // Any other character in the letter's place is consumed without changing the part or
      // clearing ok.
      if (raw[i + 2] >= 'A' && raw[i + 2] <= 'I') part = raw[i + 2] - 'A';
      i += 4;
    } else if (raw.substr(i, 3) == "\\X\\") {
      uint32_t v;
      // Without two hex digits, the backslash is kept, ok is cleared, and reading resumes at the
      // next character.
      if (!readHex(raw, i + 3, 2, v)) {
        ok = false;
        out += '\\';
        ++i;
        continue;
      }
      putUtf8(v, out);
      i += 5;
    } else if (raw.substr(i, 4) == "\\X2\\" || raw.substr(i, 4) == "\\X4\\") {
      const size_t digits = raw[i + 2] == '2' ? 4 : 8;
      const size_t decoded_from = out.size();
      size_t p = i + 4;
      uint32_t v, high = 0;
      while (true) {
        while (p < raw.size() && (raw[p] == '\r' || raw[p] == '\n')) ++p;
        if (!readHex(raw, p, digits, v)) break;
        p += digits;
        // A high surrogate waits for the low one; if anything else follows, the high one is
        // dropped.
        if (digits == 4 && v >= 0xD800 && v < 0xDC00) {
          high = v;
          continue;
        }
        if (digits == 4 && v >= 0xDC00 && v < 0xE000 && high) {
          // e.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A low surrogate with no
          // high one before it is written as is.
          v = 0x10000 + ((high - 0xD800) << 10) + (v - 0xDC00);
        }
        high = 0;
        putUtf8(v > 0x10FFFF ? 0xFFFD : v, out);
      }
      if (raw.substr(p, 4) != "\\X0\\") {
        // Kept as written: the group's text, not what its first digits made.
        ok = false;
        out.resize(decoded_from);
        out.append(raw.substr(i, p - i));
        i = p;
        continue;
      }
      i = p + 4;
    } else {
      ok = false;  // a lone backslash: keep it
      out += '\\';
      ++i;
    }
  }
  return ok;
}

// Appends the escaped form of UTF-8 text s to out; breakLongGroups starts a new line after every
// 16 code points of a group.
void encode(std::string_view s, std::string& out, bool breakLongGroups) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\'') {
      out += "''";
      ++i;
    } else if (c == '\\') {
      // A backslash that already begins a complete directive is copied along with it, so the
      // output keeps any escape the input spells; any other backslash is doubled.
      size_t n = directiveLength(s, i);
      if (n)
        out.append(s.substr(i, n));
      else
        out += "\\\\";
      i += n ? n : 1;
    } else if (c >= 0x20 && c < 0x7F) {
      out += char(c);
      ++i;
    } else if (c < 0x80) {
      static const char* hex = "0123456789ABCDEF";
      out += "\\X\\";
      out += hex[c >> 4];
      out += hex[c & 15];
      ++i;
    } else {
      // A run of non-ASCII characters becomes one \X2\ (or \X4\) group.
      std::u32string run;
      while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x80) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        uint32_t cp = 0;
        bool good = len > 0 && i + size_t(len) <= s.size();
        if (good) {
          // Keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
          // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
          cp = b & (0x7F >> len);
          for (int k = 1; k < len; ++k) {
            unsigned char n = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((n & 0xC0) != 0x80) {
              good = false;
              break;
            }
            cp = (cp << 6) | (n & 0x3F);
          }
        }
        if (!good) {
          cp = b;
          len = 1;
        }  // stray byte: taken as Latin-1
        run += char32_t(cp);
        i += size_t(len);
      }
      bool wide = false;
      // A single code point above U+FFFF puts the whole run in \X4\, with eight digits each.
      for (char32_t cp : run) wide = wide || cp > 0xFFFF;
      char buf[16];
      out += wide ? "\\X4\\" : "\\X2\\";
      size_t n = 0;
      for (char32_t cp : run) {
        // Inserts a line break before the 17th, 33rd and later code points; decode skips these
        // breaks.
        if (breakLongGroups && n && n % 16 == 0) out += '\n';
        std::snprintf(buf, sizeof buf, wide ? "%08X" : "%04X", unsigned(cp));
        out += buf;
        ++n;
      }
      out += "\\X0\\";
    }
  }
}

void encode(std::string_view s, std::string& out) { encode(s, out, false); }

}  // namespace rose_text
