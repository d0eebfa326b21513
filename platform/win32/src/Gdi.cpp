/*
 * Emulates a small part of GDI in memory. Fonts, brushes, bitmaps and device contexts are heap
 * objects behind opaque handles, recorded in one set under one mutex, so every call can check a
 * handle before casting it. A new context holds the stock font, bitmap and brush; SelectObject
 * swaps these pointers and records which context holds each bitmap. FillRect and TextOutW write
 * pixels into the selected bitmap, which is either 32-bit BGRX or 1-bit with a two-entry colour
 * table, and GetPixel reads them back. Text comes from a fixed glyph grid scaled to each font
 * cell.
 */
#include "win32/Gdi.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "GdiFont.h"

// The kind tag lets Find check the type before a static_cast. The virtual destructor lets delete
// through a base handle free the whole derived object.
struct win32::HGDIOBJ__ {
  enum class Kind { Font, Bitmap, Brush, Dc } kind;
  explicit HGDIOBJ__(Kind k) : kind(k) {}
  virtual ~HGDIOBJ__() = default;
};

namespace win32 {

namespace {

using Kind = HGDIOBJ__::Kind;

// Every character advances by the same width, so text extents are count × width.
struct Font : HGDIOBJ__ {
  Font(int h, int w, std::wstring f) : HGDIOBJ__(Kind::Font), height(h), width(w), face(std::move(f)) {}
  int height;
  int width;
  std::wstring face;
};

struct Bitmap : HGDIOBJ__ {
  Bitmap(int w, int h, int b, bool down) : HGDIOBJ__(Kind::Bitmap), width(w), height(h), bpp(b), top_down(down) {
    // Each row is rounded up to a multiple of 4 bytes. Example: width 10 gives 4 bytes at 1 bpp
    // and 40 bytes at 32 bpp.
    stride = static_cast<std::size_t>((width * bpp + 31) / 32) * 4;
    bits.assign(stride * static_cast<std::size_t>(height), 0);
    // Default 1-bit palette: index 0 is black and index 1 is white.
    table[0] = {0, 0, 0, 0};
    table[1] = {255, 255, 255, 0};
  }
  int width, height, bpp;
  bool top_down;
  std::size_t stride = 0;
  std::vector<std::uint8_t> bits;
  RGBQUAD table[2];
  // The context this bitmap is selected into, if any; SelectObject uses it to refuse a bitmap
  // already held by another context.
  HDC selected_in = nullptr;
};

struct Brush : HGDIOBJ__ {
  explicit Brush(COLORREF c) : HGDIOBJ__(Kind::Brush), colour(c) {}
  COLORREF colour;
};

// Stock objects: what a new context holds; never deleted.
Font stock_font(16, 8, L"");
// A 1×1 bitmap, so drawing on a fresh context has a target and simply clips.
Bitmap stock_bitmap(1, 1, 1, false);
Brush stock_brush(RGB(255, 255, 255));

struct Dc : HGDIOBJ__ {
  Dc() : HGDIOBJ__(Kind::Dc) {}
  Bitmap* bitmap = &stock_bitmap;
  Font* font = &stock_font;
  Brush* brush = &stock_brush;
  UINT align = TA_LEFT | TA_TOP;
  COLORREF background = RGB(255, 255, 255);
  COLORREF text = RGB(0, 0, 0);
  int background_mode = OPAQUE;
};

std::mutex objects_mutex;
// Every object created here and not yet deleted; stock objects are never in it. Callers must hold
// objects_mutex.
std::set<HGDIOBJ__*> live_objects;

bool IsStock(const HGDIOBJ__* object) {
  return object == &stock_font || object == &stock_bitmap || object == &stock_brush;
}

// Membership is checked before kind is read, so a deleted or unknown handle is never dereferenced.
// The caller must hold objects_mutex.
template <typename T>
T* Find(HGDIOBJ handle, Kind kind) {
  if (handle == nullptr) return nullptr;
  if (!IsStock(handle) && live_objects.count(handle) == 0) return nullptr;
  return handle->kind == kind ? static_cast<T*>(handle) : nullptr;
}

template <typename T>
T* Register(T* object) {
  live_objects.insert(object);
  return object;
}

int ColourDistance(COLORREF c, const RGBQUAD& q) {
  return std::abs(GetRValue(c) - q.rgbRed) + std::abs(GetGValue(c) - q.rgbGreen) + std::abs(GetBValue(c) - q.rgbBlue);
}

std::uint8_t* PixelRow(Bitmap& b, int y) {
  // Bottom-up bitmaps store the last row first: with height 4, y = 0 is stored in row 3.
  const int row = b.top_down ? y : b.height - 1 - y;
  return b.bits.data() + static_cast<std::size_t>(row) * b.stride;
}

void PutPixel(Bitmap& b, int x, int y, COLORREF colour) {
  if (x < 0 || y < 0 || x >= b.width || y >= b.height) return;
  std::uint8_t* row = PixelRow(b, y);
  if (b.bpp == 32) {
    row[4 * x] = GetBValue(colour);
    row[4 * x + 1] = GetGValue(colour);
    row[4 * x + 2] = GetRValue(colour);
    row[4 * x + 3] = 0;
    return;
  }
  // A 1-bit pixel takes the nearest table colour by summed channel difference; a tie goes to index
  // 0.
  const bool one = ColourDistance(colour, b.table[1]) < ColourDistance(colour, b.table[0]);
  // Pixels are packed with the most significant bit first: x = 10 gives byte 1 and mask 0x20.
  const auto mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
  if (one)
    row[x / 8] |= mask;
  else
    row[x / 8] &= static_cast<std::uint8_t>(~mask);
}

COLORREF PixelColour(Bitmap& b, int x, int y) {
  if (x < 0 || y < 0 || x >= b.width || y >= b.height) return CLR_INVALID;
  std::uint8_t* row = PixelRow(b, y);
  if (b.bpp == 32) return RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
  const RGBQUAD& q = b.table[(row[x / 8] >> (7 - x % 8)) & 1];
  return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

constexpr int kMaxDibSide = 16384;

}  // namespace

HFONT CreateFontW(int height, int width, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  const wchar_t* face_name) {
  const int h = std::abs(height);
  if (h == 0 || h > 4096 || width < 0 || width > 4096) return nullptr;
  // A negative height means the same size. Width 0 becomes half the height, at least 1: height -16
  // gives a 16×8 cell. The other attributes are ignored.
  const int w = width > 0 ? width : std::max(1, h / 2);
  std::lock_guard lock(objects_mutex);
  return Register(new Font(h, w, face_name != nullptr ? face_name : L""));
}

HDC CreateCompatibleDC(HDC) {
  std::lock_guard lock(objects_mutex);
  return Register(new Dc());
}

BOOL DeleteDC(HDC handle) {
  std::lock_guard lock(objects_mutex);
  Dc* dc = Find<Dc>(handle, Kind::Dc);
  if (dc == nullptr) return FALSE;
  // Releases the bitmap, so another context may select it. Selected fonts and brushes stay alive.
  if (dc->bitmap != &stock_bitmap) dc->bitmap->selected_in = nullptr;
  live_objects.erase(dc);
  delete dc;
  return TRUE;
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
  std::lock_guard lock(objects_mutex);
  Dc* dc = Find<Dc>(handle, Kind::Dc);
  if (dc == nullptr || object == nullptr || (!IsStock(object) && live_objects.count(object) == 0)) return nullptr;
  switch (object->kind) {
    case Kind::Font: return std::exchange(dc->font, static_cast<Font*>(object));
    case Kind::Brush: return std::exchange(dc->brush, static_cast<Brush*>(object));
    case Kind::Bitmap: {
      auto* bitmap = static_cast<Bitmap*>(object);
      // A bitmap that is held by another context is refused; reselecting it into the same context
      // is allowed.
      if (bitmap != &stock_bitmap && bitmap->selected_in != nullptr && bitmap->selected_in != handle) return nullptr;
      Bitmap* previous = dc->bitmap;
      if (previous != &stock_bitmap) previous->selected_in = nullptr;
      if (bitmap != &stock_bitmap) bitmap->selected_in = handle;
      dc->bitmap = bitmap;
      // The previous object is returned so the caller can select it back, as GDI expects before
      // deleting.
      return previous;
    }
    case Kind::Dc: break;
  }
  return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard lock(objects_mutex);
  if (object == nullptr) return FALSE;
  // Stock objects report success but are never freed.
  if (IsStock(object)) return TRUE;
  if (live_objects.count(object) == 0 || object->kind == Kind::Dc) return FALSE;
  // Still selected somewhere: the system refuses too.
  for (HGDIOBJ__* o : live_objects) {
    if (o->kind != Kind::Dc) continue;
    const auto* dc = static_cast<Dc*>(o);
    if (dc->font == object || dc->bitmap == object || dc->brush == object) return FALSE;
  }
  live_objects.erase(object);
  delete object;
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC handle, const wchar_t* text, int count, SIZE* size) {
  std::lock_guard lock(objects_mutex);
  Dc* dc = Find<Dc>(handle, Kind::Dc);
  if (dc == nullptr || size == nullptr || count < 0 || (text == nullptr && count > 0)) return FALSE;
  // Example: three characters in an 8×16 font give 24×16.
  size->cx = static_cast<LONG>(count) * dc->font->width;
  size->cy = dc->font->height;
  return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  if (bits != nullptr) *bits = nullptr;
  if (info == nullptr || usage != DIB_RGB_COLORS || section != nullptr) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const int bpp = h.biBitCount;
  // A negative biHeight marks a top-down bitmap; the absolute value is the height.
  const LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB || (bpp != 1 && bpp != 32) || h.biWidth < 1 ||
      h.biWidth > kMaxDibSide || height < 1 || height > kMaxDibSide)
    return nullptr;
  // biClrUsed 0 means the default two entries, so the black and white table is kept.
  if (bpp == 1 && h.biClrUsed != 0 && h.biClrUsed != 2) return nullptr;
  auto* bitmap = new Bitmap(h.biWidth, height, bpp, h.biHeight < 0);
  if (bpp == 1 && h.biClrUsed == 2) {
    // The table follows the header, wherever biSize says the header ends.
    const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const char*>(info) + h.biSize);
    bitmap->table[0] = table[0];
    bitmap->table[1] = table[1];
  }
  // The bits pointer stays valid until the bitmap is deleted, because the vector is never resized.
  if (bits != nullptr) *bits = bitmap->bits.data();
  // The bitmap is built before locking; only registering it needs the mutex.
  std::lock_guard lock(objects_mutex);
  return Register(bitmap);
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  if (width < 1 || height < 1 || width > kMaxDibSide || height > kMaxDibSide) return nullptr;
  std::lock_guard lock(objects_mutex);
  // Always 32-bit top-down, whatever the context holds.
  return Register(new Bitmap(width, height, 32, true));
}

UINT SetDIBColorTable(HDC handle, UINT start, UINT count, const RGBQUAD* colours) {
  std::lock_guard lock(objects_mutex);
  Dc* dc = Find<Dc>(handle, Kind::Dc);
  if (dc == nullptr || colours == nullptr || dc->bitmap->bpp != 1 || dc->bitmap == &stock_bitmap || start >= 2)
    return 0;
  // Example: start 1 with count 5 sets one entry and returns 1. Stored bits keep their indices, so
  // GetPixel sees the new colours at once.
  const UINT n = std::min<UINT>(count, 2 - start);
  for (UINT i = 0; i < n; ++i) dc->bitmap->table[start + i] = colours[i];
  return n;
}

// Drawing is written straight into memory, so there is nothing to flush.
BOOL GdiFlush() { return TRUE; }

HBRUSH CreateSolidBrush(COLORREF colour) {
  std::lock_guard lock(objects_mutex);
  // The top byte is cleared, so only the RGB value is stored.
  return Register(new Brush(colour & 0x00FFFFFF));
}

int FillRect(HDC handle, const RECT* rect, HBRUSH brush_handle) {
  std::lock_guard lock(objects_mutex);
  Dc* dc = Find<Dc>(handle, Kind::Dc);
  Brush* brush = Find<Brush>(brush_handle, Kind::Brush);
  if (dc == nullptr || brush == nullptr || rect == nullptr) return 0;
  Bitmap& b = *dc->bitmap;
  // right and bottom are exclusive, and the rectangle is clipped to the bitmap.
  const int x0 = std::max<int>(rect->left, 0), x1 = std::min<int>(rect->right, b.width);
  const int y0 = std::max<int>(rect->top, 0), y1 = std::min<int>(rect->bottom, b.height);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) PutPixel(b, x, y, brush->colour);
  return 1;
}

UINT SetTextAlign(HDC handle, UINT align) {
  std::lock_guard lock(objects_mutex);
  Dc* dc = Find<Dc>(handle, Kind::Dc);
  if (dc == nullptr) return GDI_ERROR;
  // Returns the previous alignment; the value is not checked.
  return std::exchange(dc->align, align);
}

COLORREF SetBkColor(HDC handle, COLORREF colour) {
  std::lock_guard lock(objects_mutex);
  Dc* dc = Find<Dc>(handle, Kind::Dc);
  return dc == nullptr ? CLR_INVALID : std::exchange(dc->background, colour & 0x00FFFFFF);
}

COLORREF SetTextColor(HDC handle, COLORREF colour) {
  std::lock_guard lock(objects_mutex);
  Dc* dc = Find<Dc>(handle, Kind::Dc);
  return dc == nullptr ? CLR_INVALID : std::exchange(dc->text, colour & 0x00FFFFFF);
}

int SetBkMode(HDC handle, int mode) {
  std::lock_guard lock(objects_mutex);
  Dc* dc = Find<Dc>(handle, Kind::Dc);
  if (dc == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  // Returns the previous mode, or 0 for a bad handle or mode.
  return std::exchange(dc->background_mode, mode);
}

BOOL TextOutW(HDC handle, int x, int y, const wchar_t* text, int count) {
  std::lock_guard lock(objects_mutex);
  Dc* dc = Find<Dc>(handle, Kind::Dc);
  if (dc == nullptr || count < 0 || (text == nullptr && count > 0)) return FALSE;
  const Font& f = *dc->font;
  const long total_width = static_cast<long>(count) * f.width;
  long left = x;
  // TA_CENTER shares its bit with TA_RIGHT, so it is tested first. Example: three characters of
  // width 8 start at x - 12.
  if ((dc->align & TA_CENTER) == TA_CENTER)
    left -= total_width / 2;
  else if ((dc->align & TA_RIGHT) != 0)
    left -= total_width;
  long top = y;
  // The baseline sits 7/8 of the way down the cell: height 16 moves the text up by 14.
  if ((dc->align & TA_BASELINE) == TA_BASELINE)
    top -= f.height * 7 / 8;
  else if ((dc->align & TA_BOTTOM) != 0)
    top -= f.height;
  Bitmap& b = *dc->bitmap;
  for (int i = 0; i < count; ++i) {
    const long cell_left = left + static_cast<long>(i) * f.width;
    // Character cells lying wholly outside the bitmap are skipped.
    if (cell_left >= b.width || cell_left + f.width <= 0) continue;
    const auto character = static_cast<char32_t>(text[i]);
    for (int py = 0; py < f.height; ++py) {
      const long sy = top + py;
      if (sy < 0 || sy >= b.height) continue;
      // Sampled at pixel centres: every grid column survives down to 4 pixels.
      const int row = (2 * py + 1) * detail::kGlyphGridHeight / (2 * f.height);
      for (int px = 0; px < f.width; ++px) {
        const long sx = cell_left + px;
        if (sx < 0 || sx >= b.width) continue;
        const int column = (2 * px + 1) * detail::kGlyphGridWidth / (2 * f.width);
        // With OPAQUE, non-ink pixels get the background colour; with TRANSPARENT they keep their
        // current value.
        if (detail::GlyphInk(character, column, row)) {
          PutPixel(b, static_cast<int>(sx), static_cast<int>(sy), dc->text);
        } else if (dc->background_mode == OPAQUE) {
          PutPixel(b, static_cast<int>(sx), static_cast<int>(sy), dc->background);
        }
      }
    }
  }
  return TRUE;
}

COLORREF GetPixel(HDC handle, int x, int y) {
  std::lock_guard lock(objects_mutex);
  Dc* dc = Find<Dc>(handle, Kind::Dc);
  return dc == nullptr ? CLR_INVALID : PixelColour(*dc->bitmap, x, y);
}

// Counts only live non-stock objects, because stock objects are never registered.
std::size_t LiveGdiObjectCountForHost() {
  std::lock_guard lock(objects_mutex);
  return live_objects.size();
}

}  // namespace win32
