/*
 * Converts ON_wString text to and from UTF-8 through the win32 wide-string helpers, fills a string
 * from a printf-style wide format, and splits a path into drive, directory, base name and
 * extension.
 */
#include "opennurbs/String.h"

#include <cstdarg>
#include <cwchar>
#include <vector>

#include "win32/Wide.h"

ON_wString ON_wString::FromUtf8(const char* utf8) { return win32::Utf8ToWide(utf8); }

std::string ON_wString::ToUtf8() const { return win32::WideToUtf8(text_); }

// text_ is cleared before anything else, so every failure leaves it empty. Buffer sizes tried run
// 256, 1024, 4096 and so on up to 16,777,216 wide characters (1u << 24), and a failure at that
// size returns false.
bool ON_wString::Format(const wchar_t* format, ...) {
  text_.clear();
  if (format == nullptr) return false;
  // vswprintf reports neither the size needed nor truncation apart from -1:
  // grow until the text fits.
  std::vector<wchar_t> buffer(256);
  for (;;) {
    va_list args;
    // The argument list is restarted on every pass because vswprintf consumes it.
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
  // Only a letter followed by a colon counts as a drive: C:\a\b.txt gives drive "C:", directory
  // "\a\", name "b" and extension ".txt".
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
  // dot > 0 keeps a leading dot in the name, so ".cfg" has no extension; only the last dot splits,
  // so "a.tar.gz" gives ".gz".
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
