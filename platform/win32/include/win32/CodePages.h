#pragma once
// Code pages. The local ("ANSI") code page is the character set of the C
// library's LC_CTYPE locale at the time of the call. Two exceptions: the plain
// "C"/"POSIX" locale (7-bit ASCII) counts as UTF-8, the usual file-name
// encoding of this system, and Shift_JIS counts as Windows code page 932.
//
// Conversions never substitute a default character: text that cannot be
// converted, or does not fit, makes the call fail.

#include <cstddef>
#include <optional>
#include <string>

#include "win32/WindowsTypes.h"

namespace win32 {

inline constexpr UINT CP_ACP = 0;  // the local code page
inline constexpr UINT CP_UTF8 = 65001;
// Accepted and ignored: invalid input always fails here.
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;

// Bytes of code_page to UTF-16. length is in bytes; -1 means up to and
// including the terminating zero. With wide_units 0 nothing is written and
// the number of units needed is returned. Returns the number of units written,
// 0 on failure (bad arguments, invalid input, output too small, code page
// other than CP_ACP and CP_UTF8).
int MultiByteToWideChar(UINT code_page, DWORD flags, const char* text, int length, WCHAR* wide, int wide_units);

// UTF-16 to bytes of code_page. length is in units; -1 means up to and
// including the terminating zero. With text_bytes 0 the number of bytes
// needed is returned. default_char must be null (no substitution); when
// used_default is given it is set to false. Returns the number of bytes
// written, 0 on failure (as above, and unpaired surrogates, characters the
// code page lacks).
int WideCharToMultiByte(UINT code_page, DWORD flags, const WCHAR* wide, int length, char* text, int text_bytes,
                        const char* default_char, bool* used_default);

// Text of one code page to another through a wide form of at most MAX_PATH
// units and a byte form of at most MAX_PATH bytes, terminating zeros
// included: so at most 259 characters come through. Null text gives "".
// Empty when the text cannot be converted or does not fit.
std::optional<std::string> ConvertCodePage(UINT from_code_page, UINT to_code_page, const char* text);

// True when the bytes are valid text of the local code page (the mbstowcs
// test of a line). An empty text is valid.
bool IsValidMultibyteText(const char* text, std::size_t length);

// Byte classes of a double-byte code page as the STEP text passes and the
// writer's name rules use them (the code page 932 layout): 0x00-0x7E single,
// 0xA1-0xDF single-byte katakana, 0x7F, 0x80-0xA0 and 0xE0-0xFF begin a
// two-byte character.
enum class DoubleByteClass { Single, SingleKatakana, LeadByte };
constexpr DoubleByteClass ClassifyDoubleByte(unsigned char byte) {
  if (byte <= 0x7E) return DoubleByteClass::Single;
  if (byte >= 0xA1 && byte <= 0xDF) return DoubleByteClass::SingleKatakana;
  return DoubleByteClass::LeadByte;
}

}  // namespace win32
