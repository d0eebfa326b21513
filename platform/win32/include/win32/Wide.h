#pragma once
// Wide-character text and the wide C-runtime calls. A wchar_t here holds one
// Unicode code point (32 bits on Linux), unlike WCHAR, which is one UTF-16
// unit (CodePages.h). Wide paths follow the narrow ones: UTF-8 inside, "\" a
// separator, the local code page outside (Files.h).
//
// The rest of the wide C runtime is used directly from the C library:
// swprintf, swscanf, wcslen, wcscpy... Note glibc's rules: in a wide format
// "%s" takes a narrow string and "%ls" a wide one.

#include <cstdio>
#include <string>

#include "win32/WindowsTypes.h"

namespace win32 {

// Code points to UTF-8; a value that is no code point (a surrogate, above
// U+10FFFF) becomes U+FFFD. Null gives "".
std::string WideToUtf8(const wchar_t* text);
std::string WideToUtf8(const std::wstring& text);
// UTF-8 to code points; invalid bytes become U+FFFD each. Null gives L"".
std::wstring Utf8ToWide(const char* text);

// fopen with wide path and mode (the mode is ASCII: "r", "w", "rb", ...).
std::FILE* _wfopen(const wchar_t* path, const wchar_t* mode);

// The number at the start of the text as strtod reads it in the "C" locale
// (leading blanks skipped, "." the decimal point); 0 when there is none.
double _wtof(const wchar_t* text);
int _wtoi(const wchar_t* text);

}  // namespace win32
