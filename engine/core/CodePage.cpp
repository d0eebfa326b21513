/*
 * Implements the codepage conversions on the win32 code-page calls, with CP_ACP standing for the
 * local code page and CP_UTF8 for UTF-8. Each direction first asks for the output size by passing
 * a null buffer. It then converts into a buffer of exactly that size. The strict error flags make
 * an invalid sequence fail instead of being replaced. LocalIsUtf8 reads the codeset of the current
 * locale directly.
 */
#include "core/CodePage.h"

#include <langinfo.h>
#include <strings.h>

#include <cstring>

#include "win32/CodePages.h"

namespace codepage {
namespace {

// Sized to the text: the conversions themselves set no length limit.
bool ToWide(win32::UINT code_page, std::string_view text, std::u16string& wide) {
  wide.clear();
  // Empty input returns success before any call is made, because the size query would return 0 for
  // it and the check below would read that as a failure.
  if (text.empty()) return true;
  // The code-page calls take an int length, so the size is narrowed here.
  const int length = static_cast<int>(text.size());
  const int units = win32::MultiByteToWideChar(code_page, win32::MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  // Zero or a negative count means the measuring pass failed, for example on an invalid byte under
  // MB_ERR_INVALID_CHARS.
  if (units <= 0) return false;
  wide.resize(static_cast<std::size_t>(units));
  // A second pass that writes a different count than was measured is treated as a failure, and the
  // partial result is cleared.
  if (win32::MultiByteToWideChar(code_page, win32::MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), units) !=
      units) {
    wide.clear();
    return false;
  }
  return true;
}

bool FromWide(win32::UINT code_page, std::u16string_view wide, std::string& text) {
  text.clear();
  if (wide.empty()) return true;
  const int length = static_cast<int>(wide.size());
  const int bytes = win32::WideCharToMultiByte(code_page, win32::WC_ERR_INVALID_CHARS, wide.data(), length, nullptr, 0,
                                               nullptr, nullptr);
  if (bytes <= 0) return false;
  text.resize(static_cast<std::size_t>(bytes));
  if (win32::WideCharToMultiByte(code_page, win32::WC_ERR_INVALID_CHARS, wide.data(), length, text.data(), bytes,
                                 nullptr, nullptr) != bytes) {
    text.clear();
    return false;
  }
  return true;
}

}  // namespace

bool LocalToWide(std::string_view text, std::u16string& wide) { return ToWide(win32::CP_ACP, text, wide); }
bool WideToLocal(std::u16string_view wide, std::string& text) { return FromWide(win32::CP_ACP, wide, text); }
bool Utf8ToWide(std::string_view text, std::u16string& wide) { return ToWide(win32::CP_UTF8, text, wide); }
bool WideToUtf8(std::u16string_view wide, std::string& text) { return FromWide(win32::CP_UTF8, wide, text); }

// The plain C locale counts as UTF-8, as it does for the code-page calls.
bool LocalIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  // A missing or empty codeset, or the ASCII name that glibc reports for the C locale, returns
  // true.
  if (codeset == nullptr || *codeset == '\0' || std::strcmp(codeset, "ANSI_X3.4-1968") == 0) return true;
  return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0;
}

}  // namespace codepage
