#pragma once
// Drawing into memory: memory device contexts, bitmaps (1-bpp and 32-bpp
// device-independent sections, colour bitmaps), solid brushes and a built-in
// fixed bitmap font. Output is deterministic: a font is the built-in glyph set
// scaled to the requested cell, so text is (length × cell width) by cell
// height whatever face is named.

#include <cstddef>

#include "win32/WindowsTypes.h"

namespace win32 {

struct HGDIOBJ__;
using HGDIOBJ = HGDIOBJ__*;
using HDC = HGDIOBJ;
using HFONT = HGDIOBJ;
using HBITMAP = HGDIOBJ;
using HBRUSH = HGDIOBJ;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | static_cast<COLORREF>(g) << 8 | static_cast<COLORREF>(b) << 16;
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>(c >> 8); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>(c >> 16); }
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Fonts. Only the cell matters: height |height| pixels (a negative height is
// the character height, as here the cell), width pixels (0: half the height,
// at least 1). Weight, style, character set and face are kept but do not
// change the output. Null for a zero height or sizes above 4096.
inline constexpr DWORD FW_NORMAL = 400;
inline constexpr DWORD DEFAULT_CHARSET = 1;
inline constexpr DWORD SHIFTJIS_CHARSET = 128;
inline constexpr DWORD OUT_DEFAULT_PRECIS = 0;
inline constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
inline constexpr DWORD DEFAULT_QUALITY = 0;
inline constexpr DWORD DEFAULT_PITCH = 0;
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strike_out, DWORD char_set, DWORD out_precision, DWORD clip_precision, DWORD quality,
                  DWORD pitch_and_family, const wchar_t* face_name);

// A memory device context; it starts with a 1 × 1 monochrome bitmap, the
// default font (16 × 8 cell), a white brush, black text on a white opaque
// background and TA_LEFT | TA_TOP alignment. The reference context is ignored.
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);

// Selects a font, bitmap or brush into the context and returns the one of the
// same kind it replaces (null on failure). A bitmap can be selected into one
// context at a time.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Deletes a font, bitmap or brush; FALSE while it is selected into a context.
BOOL DeleteObject(HGDIOBJ object);

// cx = count × cell width, cy = cell height.
BOOL GetTextExtentPoint32W(HDC dc, const wchar_t* text, int count, SIZE* size);

struct BITMAPINFOHEADER {
  DWORD biSize = sizeof(BITMAPINFOHEADER);
  LONG biWidth = 0;
  LONG biHeight = 0;  // positive: rows bottom-up; negative: top-down
  WORD biPlanes = 1;
  WORD biBitCount = 0;
  DWORD biCompression = 0;
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};
struct RGBQUAD {
  BYTE rgbBlue = 0;
  BYTE rgbGreen = 0;
  BYTE rgbRed = 0;
  BYTE rgbReserved = 0;
};
// The colour table follows the header; a 1-bpp caller declares two entries.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
inline constexpr DWORD BI_RGB = 0;
inline constexpr UINT DIB_RGB_COLORS = 0;

// A section of 1 or 32 bits per pixel (BI_RGB), width and height 1..16384.
// *bits receives the pixel memory: rows of ((width × bpp + 31) / 32) × 4
// bytes, bottom row first unless the height is negative. A 1-bpp section
// takes its two colours from the table after the header (biClrUsed 0 or 2;
// black and white when 0). Null for anything else.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// A 32-bpp colour bitmap, initially black.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Sets entries [start, start + count) of the colour table of the 1-bpp
// section selected into the context; returns the number set (0 on failure).
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colours);
// Drawing is immediate here; always TRUE.
BOOL GdiFlush();

HBRUSH CreateSolidBrush(COLORREF colour);
// Fills [left, right) × [top, bottom) of the selected bitmap, clipped to it.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
// Each returns the previous value (GDI_ERROR / CLR_INVALID / 0 without a
// context).
inline constexpr UINT GDI_ERROR = 0xFFFFFFFF;
UINT SetTextAlign(HDC dc, UINT align);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF SetTextColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);

// Draws count characters, one cell each, into the selected bitmap: the cell
// in the background colour (when OPAQUE), the glyph's pixels in the text
// colour. The reference point is the cell's top left (TA_TOP), its bottom
// (TA_BOTTOM) or its baseline at 7/8 of the height (TA_BASELINE); horizontally
// its left, right or centre. ASCII 0x20..0x7E have glyphs; any other
// character is drawn as a box. On a 1-bpp bitmap a colour becomes the table
// entry nearest to it.
BOOL TextOutW(HDC dc, int x, int y, const wchar_t* text, int count);

// The pixel of the selected bitmap as a colour; CLR_INVALID outside it.
COLORREF GetPixel(HDC dc, int x, int y);

// Fonts, bitmaps, brushes and contexts created and not yet deleted (a host
// looking for leaked handles).
std::size_t LiveGdiObjectCountForHost();

}  // namespace win32
