/*
 * Brings the win32 types and a few message, style and colour numbers into the global namespace
 * under their framework names, and adds the framework's small value types. The packing helpers
 * build and take apart the WPARAM, LPARAM and COLORREF values that message-map thunks and drawing
 * code pass around. CRect converts both from and to RECT pointers, so it can be passed wherever
 * win32-style calls expect a RECT. CString wraps std::wstring and treats a null wide pointer as
 * empty text in its constructor, appends and concatenations.
 */
#pragma once
// The Windows types and numbers a module built on the framework sees
// unqualified, and the framework's small value types.

#include <cstdint>
#include <string>

#include "win32/Gdi.h"
#include "win32/MessageQueue.h"
#include "win32/Shell.h"
#include "win32/WindowsTypes.h"

using win32::BOOL;
using win32::BYTE;
using win32::COLORREF;
using win32::DWORD;
using win32::FALSE;
using win32::HBITMAP;
using win32::HBRUSH;
using win32::HDC;
using win32::HMENU;
using win32::HWND;
using win32::LONG;
using win32::LPARAM;
using win32::LRESULT;
using win32::MSG;
using win32::POINT;
using win32::RECT;
using win32::SIZE;
using win32::TRUE;
using win32::UINT;
using win32::WORD;
using win32::WPARAM;
using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using LPCWSTR = const wchar_t*;
using LPCTSTR = const wchar_t*;
using LPWSTR = wchar_t*;

// Each takes 16 bits of the value: for 0x00120034, LOWORD gives 0x34 and HIWORD gives 0x12. HIWORD
// masks after shifting, so bits above 32 in a 64-bit value are dropped.
inline constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// Inverse of LOWORD/HIWORD: MAKEWPARAM(1, 0x0300) is 0x03000001. Each half is masked first, so a
// low part above 0xFFFF cannot spill into the high word.
inline constexpr WPARAM MAKEWPARAM(unsigned low, unsigned high) {
  return static_cast<WPARAM>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}
// Red is the low byte, then green, then blue: RGB(255, 128, 0) is 0x0080FF, and GetRValue,
// GetGValue and GetBValue read those bytes back. A channel above 255 keeps only its low byte, so
// 256 becomes 0.
inline constexpr COLORREF RGB(unsigned r, unsigned g, unsigned b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
inline constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
inline constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// Messages and notification codes the framework routes.
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
using win32::WM_KEYDOWN;
using win32::WM_LBUTTONDOWN;
using win32::WM_LBUTTONUP;
using win32::WM_MOUSEMOVE;
using win32::WM_RBUTTONDOWN;
using win32::WM_USER;

// Equal to the code field that ON_COMMAND entries carry, which is 0.
inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT EN_CHANGE = 0x0300;
inline constexpr UINT EN_UPDATE = 0x0400;
inline constexpr UINT EN_KILLFOCUS = 0x0200;
inline constexpr UINT CBN_KILLFOCUS = 4;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT CBN_EDITCHANGE = 5;
inline constexpr UINT CBN_EDITUPDATE = 6;

inline constexpr UINT SB_LINELEFT = 0;
inline constexpr UINT SB_LINERIGHT = 1;
inline constexpr UINT SB_PAGELEFT = 2;
inline constexpr UINT SB_PAGERIGHT = 3;
inline constexpr UINT SB_THUMBPOSITION = 4;
inline constexpr UINT SB_THUMBTRACK = 5;
// SB_LEFT and SB_TOP share 6, and SB_RIGHT and SB_BOTTOM share 7. The message, WM_HSCROLL or
// WM_VSCROLL, is what tells the direction apart.
inline constexpr UINT SB_LEFT = 6;
inline constexpr UINT SB_RIGHT = 7;
inline constexpr UINT SB_TOP = 6;
inline constexpr UINT SB_BOTTOM = 7;
inline constexpr UINT SB_ENDSCROLL = 8;

inline constexpr UINT SIZE_RESTORED = 0;

inline constexpr int IDOK = 1;
using win32::IDCANCEL;
inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_ICONERROR = 0x0010;
inline constexpr UINT MB_ICONEXCLAMATION = 0x0030;

// Window styles the controls look at.
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_CHECKBOX = 0x2;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_RADIOBUTTON = 0x4;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
inline constexpr DWORD BS_GROUPBOX = 0x7;
// The low four bits hold a single button type, so compare (style & BS_TYPEMASK) for equality. A
// plain bit test goes wrong: BS_GROUPBOX 0x7 & BS_RADIOBUTTON 0x4 is non-zero.
inline constexpr DWORD BS_TYPEMASK = 0xF;
inline constexpr DWORD BS_PUSHLIKE = 0x1000;
inline constexpr DWORD BS_MULTILINE = 0x2000;
inline constexpr DWORD BS_BITMAP = 0x80;
inline constexpr DWORD ES_MULTILINE = 0x4;
inline constexpr DWORD ES_READONLY = 0x800;
inline constexpr DWORD CBS_DROPDOWN = 0x2;
// 0x3 contains the 0x2 bit of CBS_DROPDOWN, so a drop-down list also passes a bit test for
// CBS_DROPDOWN.
inline constexpr DWORD CBS_DROPDOWNLIST = 0x3;
inline constexpr DWORD TCS_VERTICAL = 0x80;
inline constexpr DWORD TCS_MULTILINE = 0x200;

inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;

inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
// Classic scheme values: black text on white.
COLORREF GetSysColor(int index);

class CPoint : public POINT {
 public:
  CPoint() = default;
  CPoint(int x_, int y_) { x = x_, y = y_; }
};

class CSize : public SIZE {
 public:
  CSize() = default;
  CSize(int cx_, int cy_) { cx = cx_, cy = cy_; }
};

class CRect : public RECT {
 public:
  CRect() = default;
  CRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
  // The implicit conversion lets a RECT returned by win32-style calls initialise or compare as a
  // CRect.
  CRect(const RECT& r) : RECT(r) {}  // NOLINT: implicit as the framework's
  // No normalising is done: a rectangle with right < left gives a negative width.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  // Half-open: CRect(0, 0, 10, 10) contains (0, 0) and (9, 9) but not (10, 5).
  bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void OffsetRect(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
  // Lets a CRect be passed straight to calls such as GetClientRect(RECT*).
  operator RECT*() { return this; }              // NOLINT
  operator const RECT*() const { return this; }  // NOLINT
  friend bool operator==(const CRect& a, const CRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
};

// Wide text. Built on wchar_t, which holds one code point per unit here.
class CString {
 public:
  CString() = default;
  // A null pointer becomes empty text instead of undefined behaviour in std::wstring.
  CString(const wchar_t* text) : text_(text != nullptr ? text : L"") {}  // NOLINT: implicit as the framework's
  CString(const std::wstring& text) : text_(text) {}                     // NOLINT
  // A negative count yields an empty string.
  CString(wchar_t c, int count) : text_(static_cast<std::size_t>(count < 0 ? 0 : count), c) {}
  // Narrows the size_t length to int.
  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }
  const wchar_t* GetString() const { return text_.c_str(); }
  operator const wchar_t*() const { return text_.c_str(); }  // NOLINT
  const std::wstring& Text() const { return text_; }
  // std::wstring::at throws std::out_of_range for an index past the end. A negative index converts
  // to a huge size_t, so it throws as well.
  wchar_t GetAt(int i) const { return text_.at(static_cast<std::size_t>(i)); }
  void Format(const wchar_t* format, ...);
  void AppendFormat(const wchar_t* format, ...);
  CString Left(int count) const;
  CString Mid(int first, int count = -1) const;
  CString Right(int count) const;
  int Find(const wchar_t* what, int start = 0) const;
  int ReverseFind(wchar_t c) const;
  CString& Trim();
  int CompareNoCase(const wchar_t* other) const;
  CString& operator+=(const CString& s) { return text_ += s.text_, *this; }
  CString& operator+=(const wchar_t* s) { return text_ += (s != nullptr ? s : L""), *this; }
  CString& operator+=(wchar_t c) { return text_ += c, *this; }
  friend CString operator+(const CString& a, const CString& b) { return CString(a.text_ + b.text_); }
  friend CString operator+(const CString& a, const wchar_t* b) { return CString(a.text_ + (b ? b : L"")); }
  friend CString operator+(const wchar_t* a, const CString& b) { return CString((a ? a : L"") + b.text_); }
  friend bool operator==(const CString& a, const CString& b) { return a.text_ == b.text_; }
  friend bool operator==(const CString& a, const wchar_t* b) { return a.text_ == (b ? b : L""); }
  // Orders by wchar_t code units, case-sensitive, which is enough for CString to serve as a
  // std::map or std::set key.
  friend bool operator<(const CString& a, const CString& b) { return a.text_ < b.text_; }

 private:
  std::wstring text_;
};
