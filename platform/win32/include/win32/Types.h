#pragma once
// The few Windows integer types the calls of this library are declared with.

#include <cstdint>

namespace win32 {

using DWORD = std::uint32_t;
using UINT = unsigned int;
using LANGID = std::uint16_t;
using WCHAR = char16_t;  // one UTF-16 unit, whatever the size of wchar_t
using HMODULE = void*;

// Buffer size of a path, terminating zero included.
inline constexpr int MAX_PATH = 260;

}  // namespace win32
