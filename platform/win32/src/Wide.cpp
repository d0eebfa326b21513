/*
 * Converts between wide strings and UTF-8 and builds wide-character fopen, atof and atoi on top.
 * Both directions go one code point at a time and turn any invalid value into U+FFFD, so neither
 * reports an error.
 */
#include "win32/Wide.h"

#include <cstdlib>
#include <cwchar>
#include <locale>
#include <sstream>

#include "win32/Files.h"

namespace win32 {

// Each wchar_t counts as a whole code point, so a surrogate half is replaced and never paired. For
// example, U+00E9 takes the two-byte branch: 0xC0|(0xE9>>6) is 0xC3, then 0x80|0x29 is 0xA9.
std::string WideToUtf8(const std::wstring& text) {
  std::string out;
  for (const wchar_t wc : text) {
    auto c = static_cast<char32_t>(wc);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string WideToUtf8(const wchar_t* text) { return text != nullptr ? WideToUtf8(std::wstring(text)) : ""; }

std::wstring Utf8ToWide(const char* text) {
  std::wstring out;
  if (text == nullptr) return out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  while (*s != 0) {
    const unsigned char lead = *s;
    // Lead 0x80..0xBF or 0xF8..0xFF gives -1. ok is then false, so kMinimum is never indexed with
    // it.
    const int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    bool ok = extra >= 0;
    char32_t c = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
    // A terminating zero fails the 10xxxxxx test, so a cut sequence stops here without reading
    // past the end.
    for (int i = 1; ok && i <= extra; ++i) {
      if ((s[i] & 0xC0) != 0x80)
        ok = false;
      else
        c = (c << 6) | (s[i] & 0x3F);
    }
    // An overlong C0 80 decodes to 0, below kMinimum[1]. It yields U+FFFD and skips only one byte,
    // so the 80 then yields a second U+FFFD.
    if (ok && (c < kMinimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    out.push_back(ok ? static_cast<wchar_t>(c) : L'\uFFFD');
    s += ok ? extra + 1 : 1;
  }
  return out;
}

std::FILE* _wfopen(const wchar_t* path, const wchar_t* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  return fopen(WideToUtf8(path).c_str(), WideToUtf8(mode).c_str());
}

double _wtof(const wchar_t* text) {
  if (text == nullptr) return 0;
  // A stream in the classic locale: the decimal point is "." whatever the
  // process locale says.
  std::wistringstream in{std::wstring(text)};
  in.imbue(std::locale::classic());
  double value = 0;
  in >> value;
  return in.fail() ? 0.0 : value;
}

int _wtoi(const wchar_t* text) {
  if (text == nullptr) return 0;
  const long value = std::wcstol(text, nullptr, 10);
  // Clamps to the int range where long is wider. Text without digits gives 0.
  return value > 2147483647L ? 2147483647 : value < -2147483647L - 1 ? -2147483647 - 1 : static_cast<int>(value);
}

}  // namespace win32
