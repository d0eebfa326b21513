#include "opennurbs/String.h"

#include <cstdarg>
#include <cwchar>
#include <vector>

ON_wString ON_wString::FromUtf8(const char* utf8) {
  std::wstring out;
  if (utf8 == nullptr) return out;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  while (*s != 0) {
    const unsigned char lead = *s;
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    char32_t c = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
    bool ok = extra >= 0;
    int used = 1;
    for (int i = 1; ok && i <= extra; ++i, ++used) {
      if ((s[i] & 0xC0) != 0x80)
        ok = false;
      else
        c = (c << 6) | (s[i] & 0x3F);
    }
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (ok && (c < kMinimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    out.push_back(ok ? static_cast<wchar_t>(c) : L'\uFFFD');
    s += ok ? used : 1;
  }
  return out;
}

std::string ON_wString::ToUtf8() const {
  std::string out;
  for (const wchar_t wc : text_) {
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

bool ON_wString::Format(const wchar_t* format, ...) {
  text_.clear();
  if (format == nullptr) return false;
  // vswprintf reports neither the size needed nor truncation apart from -1:
  // grow until the text fits.
  std::vector<wchar_t> buffer(256);
  for (;;) {
    va_list args;
    va_start(args, format);
    const int n = std::vswprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    if (n >= 0) {
      text_.assign(buffer.data(), static_cast<std::size_t>(n));
      return true;
    }
    if (buffer.size() >= (1u << 24)) return false;  // a bad format, not a long text
    buffer.resize(buffer.size() * 4);
  }
}

void ON_wString::SplitPath(const wchar_t* path, ON_wString* drive, ON_wString* directory, ON_wString* file_name,
                           ON_wString* extension) {
  std::wstring p = path != nullptr ? path : L"";
  std::wstring d, dir, name, ext;
  if (p.size() >= 2 && p[1] == L':' && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z'))) {
    d = p.substr(0, 2);
    p.erase(0, 2);
  }
  const std::size_t slash = p.find_last_of(L"\\/");
  if (slash != std::wstring::npos) {
    dir = p.substr(0, slash + 1);
    p.erase(0, slash + 1);
  }
  const std::size_t dot = p.rfind(L'.');
  if (dot != std::wstring::npos && dot > 0) {
    ext = p.substr(dot);
    p.erase(dot);
  }
  name = p;
  if (drive != nullptr) *drive = d;
  if (directory != nullptr) *directory = dir;
  if (file_name != nullptr) *file_name = name;
  if (extension != nullptr) *extension = ext;
}
