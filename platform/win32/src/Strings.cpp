/*
 * Case-insensitive ASCII comparison, in which only A–Z fold and every other byte compares by its
 * value.
 */
#include "win32/Strings.h"

namespace win32 {
namespace {

inline int Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

}  // namespace

int _strnicmp(const char* a, const char* b, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const int x = Lower(static_cast<unsigned char>(a[i]));
    const int y = Lower(static_cast<unsigned char>(b[i]));
    // Stops at the first difference or at a shared terminator. _stricmp passes the largest size_t,
    // so only the terminator ends its comparison.
    if (x != y || x == 0) return x - y;
  }
  return 0;
}

int _stricmp(const char* a, const char* b) { return _strnicmp(a, b, static_cast<std::size_t>(-1)); }

}  // namespace win32
