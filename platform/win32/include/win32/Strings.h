#pragma once
// Case-insensitive compares. Only ASCII letters fold, whatever the locale, so
// the bytes of two-byte characters compare as they are.

#include <cstddef>

namespace win32 {

// <0, 0, >0 as strcmp, comparing lower-case forms. Null is not allowed.
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, std::size_t count);

}  // namespace win32
