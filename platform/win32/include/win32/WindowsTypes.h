#pragma once
// The few Windows integer types the calls of this library are declared with.

#include <cstdint>

namespace win32 {

using DWORD = std::uint32_t;
using UINT = unsigned int;
using LANGID = std::uint16_t;
using WCHAR = char16_t;  // one UTF-16 unit, whatever the size of wchar_t
using HMODULE = void*;
using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using SHORT = std::int16_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using HRESULT = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using COLORREF = DWORD;  // 0x00BBGGRR

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

// Handles are opaque pointers; the objects behind them belong to this
// library (processes, GDI objects) or to the host (windows).
struct HWND__;
using HWND = HWND__*;
using HANDLE = void*;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

struct POINT {
  LONG x = 0;
  LONG y = 0;
};
struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};
struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};

// Buffer size of a path, terminating zero included.
inline constexpr int MAX_PATH = 260;

}  // namespace win32
