// Windows drawn into pictures: rectangles straight into a 32-bit section,
// text through win32's memory GDI and its built-in font.
#include "rhino_sdk/WindowPicture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "win32/Gdi.h"

namespace rhino_host {

namespace {

// These are the fixed colours every Draw function uses; disabled controls switch to kGreyText, and
// checked push-like buttons switch to the pressed pair.
constexpr COLORREF kFace = RGB(240, 240, 240);
constexpr COLORREF kField = RGB(255, 255, 255);
constexpr COLORREF kBorder = RGB(122, 122, 122);
constexpr COLORREF kLightBorder = RGB(204, 204, 204);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kGreyText = RGB(160, 160, 160);
constexpr COLORREF kButtonFace = RGB(225, 225, 225);
constexpr COLORREF kPressedFace = RGB(204, 228, 247);
constexpr COLORREF kPressedBorder = RGB(0, 84, 153);
constexpr COLORREF kSelection = RGB(0, 120, 215);
constexpr COLORREF kTrack = RGB(231, 234, 234);
constexpr COLORREF kThumb = RGB(0, 122, 217);
// A combo box's window includes its dropped list; closed it is one line.
constexpr int kClosedComboHeight = 20;
// The box is centred vertically in the control, and its label starts 4 pixels to its right.
constexpr int kCheckBoxSize = 13;

// The advance and the first inked column of each printable ASCII character,
// read once from win32's font drawn into a cell of its own.
struct Glyph {
  // Characters that leave no ink, and every character when the GDI objects cannot be made, keep
  // these defaults.
  int advance = 3;  // a blank
  int ink_left = 0;
};
const std::array<Glyph, 95>& AsciiGlyphs() {
  // The table is built on the first call only, as a function-local static. Each character is drawn
  // white at (0, 0) in a cleared cell, and the inked columns are scanned. The advance is the ink
  // width plus one column of gap: ink in columns 1..4 gives an advance of 5 and an ink_left of 1.
  static const std::array<Glyph, 95> table = [] {
    std::array<Glyph, 95> glyphs{};
    win32::HDC dc = win32::CreateCompatibleDC(nullptr);
    win32::BITMAPINFO info{};
    info.bmiHeader.biWidth = kPictureCharWidth;
    // A negative height makes the section top-down, so row y starts at pixels[y * width].
    info.bmiHeader.biHeight = -kPictureCharHeight;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    win32::HBITMAP bitmap = win32::CreateDIBSection(dc, &info, win32::DIB_RGB_COLORS, &bits, nullptr, 0);
    win32::HFONT font = win32::CreateFontW(kPictureCharHeight, kPictureCharWidth, 0, 0, win32::FW_NORMAL, 0, 0, 0,
                                           win32::DEFAULT_CHARSET, 0, 0, 0, 0, L"MS UI Gothic");
    if (dc != nullptr && bitmap != nullptr && font != nullptr) {
      win32::HGDIOBJ old_bitmap = win32::SelectObject(dc, bitmap);
      win32::HGDIOBJ old_font = win32::SelectObject(dc, font);
      win32::SetBkMode(dc, win32::TRANSPARENT);
      win32::SetTextColor(dc, RGB(255, 255, 255));
      auto* pixels = static_cast<std::uint32_t*>(bits);
      for (int i = 0; i < 95; ++i) {
        // The cell is cleared before each character so the previous glyph's ink is not counted
        // again.
        std::fill(pixels, pixels + kPictureCharWidth * kPictureCharHeight, 0u);
        const wchar_t c = static_cast<wchar_t>(0x20 + i);
        win32::TextOutW(dc, 0, 0, &c, 1);
        int left = kPictureCharWidth, right = -1;
        for (int y = 0; y < kPictureCharHeight; ++y)
          for (int x = 0; x < kPictureCharWidth; ++x)
            if ((pixels[y * kPictureCharWidth + x] & 0xFFFFFFu) != 0)
              left = std::min(left, x), right = std::max(right, x);
        if (right >= left) glyphs[i] = Glyph{right - left + 2, left};
      }
      win32::SelectObject(dc, old_font);
      win32::SelectObject(dc, old_bitmap);
    }
    if (font != nullptr) win32::DeleteObject(font);
    if (bitmap != nullptr) win32::DeleteObject(bitmap);
    if (dc != nullptr) win32::DeleteDC(dc);
    return glyphs;
  }();
  return table;
}

bool IsAscii(wchar_t c) { return c >= 0x20 && c <= 0x7E; }
// Non-ASCII characters advance a full kPictureCharHeight, matching the wide font whose width
// equals its height.
int Advance(wchar_t c) { return IsAscii(c) ? AsciiGlyphs()[c - 0x20].advance : kPictureCharHeight; }

// A 32-bit top-down section with a memory context and the picture font.
class Canvas {
 public:
  // Two fonts are made: the narrow one for ASCII and the square wide one for everything else. On
  // any failure the error names the size, and the destructor frees whatever was made. The clip
  // starts as the whole picture.
  bool Create(int width, int height, std::string* error) {
    dc_ = win32::CreateCompatibleDC(nullptr);
    win32::BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap_ = win32::CreateDIBSection(dc_, &info, win32::DIB_RGB_COLORS, &bits, nullptr, 0);
    font_ = win32::CreateFontW(kPictureCharHeight, kPictureCharWidth, 0, 0, win32::FW_NORMAL, 0, 0, 0,
                               win32::DEFAULT_CHARSET, 0, 0, 0, 0, L"MS UI Gothic");
    wide_font_ = win32::CreateFontW(kPictureCharHeight, kPictureCharHeight, 0, 0, win32::FW_NORMAL, 0, 0, 0,
                                    win32::DEFAULT_CHARSET, 0, 0, 0, 0, L"MS UI Gothic");
    if (dc_ == nullptr || bitmap_ == nullptr || font_ == nullptr || wide_font_ == nullptr) {
      *error = "cannot make a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
      return false;
    }
    old_bitmap_ = win32::SelectObject(dc_, bitmap_);
    old_font_ = win32::SelectObject(dc_, font_);
    win32::SetBkMode(dc_, win32::TRANSPARENT);
    bits_ = static_cast<std::uint8_t*>(bits);
    width_ = width;
    height_ = height;
    clip_ = CRect(0, 0, width, height);
    return true;
  }
  // The original bitmap and font are selected back before the context is deleted, and only then
  // are the section and fonts deleted.
  ~Canvas() {
    if (dc_ != nullptr) {
      if (old_bitmap_ != nullptr) win32::SelectObject(dc_, old_bitmap_);
      if (old_font_ != nullptr) win32::SelectObject(dc_, old_font_);
      win32::DeleteDC(dc_);
    }
    if (bitmap_ != nullptr) win32::DeleteObject(bitmap_);
    if (font_ != nullptr) win32::DeleteObject(font_);
    if (wide_font_ != nullptr) win32::DeleteObject(wide_font_);
  }

  // Drawing stays inside r (and the picture) until the next call.
  void Clip(const CRect& r) {
    // The clip is r cut to the picture and replaces the previous clip rather than narrowing it:
    // Clip(-5, 10, 900, 50) on 400 x 300 gives (0, 10, 400, 50).
    clip_ = CRect(std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, width_),
                  std::min<LONG>(r.bottom, height_));
  }
  void Put(int x, int y, COLORREF c) {
    // Pixels outside the clip are dropped. The bytes are stored blue, green, red, then an opaque
    // alpha.
    if (x < clip_.left || x >= clip_.right || y < clip_.top || y >= clip_.bottom) return;
    std::uint8_t* p = bits_ + (static_cast<std::size_t>(y) * width_ + x) * 4;
    p[0] = win32::GetBValue(c), p[1] = win32::GetGValue(c), p[2] = win32::GetRValue(c), p[3] = 255;
  }
  void Fill(const CRect& r, COLORREF c) {
    // The loop bounds are already cut to the clip, so an oversized rectangle only visits the
    // pixels it can change.
    for (LONG y = std::max(r.top, clip_.top); y < std::min(r.bottom, clip_.bottom); ++y)
      for (LONG x = std::max(r.left, clip_.left); x < std::min(r.right, clip_.right); ++x)
        Put(static_cast<int>(x), static_cast<int>(y), c);
  }
  void Frame(const CRect& r, COLORREF c) {
    // The border is one pixel wide and lies inside r, so the right and bottom edges are at r.right
    // - 1 and r.bottom - 1.
    Fill(CRect(r.left, r.top, r.right, r.top + 1), c);
    Fill(CRect(r.left, r.bottom - 1, r.right, r.bottom), c);
    Fill(CRect(r.left, r.top, r.left + 1, r.bottom), c);
    Fill(CRect(r.right - 1, r.top, r.right, r.bottom), c);
  }
  // One line from (x, y), as many whole characters as fit before right and
  // inside the clip.
  void Text(int x, int y, const std::wstring& text, COLORREF c, int right) {
    // A line whose row does not fit vertically, or that starts left of the clip, is skipped
    // entirely rather than cut.
    if (y < clip_.top || y + kPictureCharHeight > clip_.bottom || x < clip_.left) return;
    const int limit = std::min<int>(right, clip_.right);
    win32::SetTextColor(dc_, c);
    int pen = x;
    for (const wchar_t ch : text) {
      const int advance = Advance(ch);
      // The line stops at the first character that would cross the limit, so no character is drawn
      // in part.
      if (pen + advance > limit) break;
      if (IsAscii(ch)) {
        win32::SelectObject(dc_, font_);
        // Each ASCII glyph is drawn shifted left by its ink_left, so its ink starts at the pen,
        // matching how its advance was measured.
        win32::TextOutW(dc_, pen - AsciiGlyphs()[ch - 0x20].ink_left, y, &ch, 1);
      } else {
        win32::SelectObject(dc_, wide_font_);
        win32::TextOutW(dc_, pen, y, &ch, 1);
      }
      pen += advance;
    }
    // The narrow font is left selected, as Create left it.
    win32::SelectObject(dc_, font_);
  }
  // One line reading upwards, its baseline along the column x + 12, its
  // first character ending at y_bottom.
  void TextUp(int x, int y_bottom, const std::wstring& text, COLORREF c) {
    // The line is drawn flat into a scratch canvas filled with a key colour, then turned: the
    // source pixel (sx, sy) goes to (x + sy, y_bottom - sx). So (0, 0) lands at (x, y_bottom) and
    // the text runs upwards. Every inked pixel is painted in solid c.
    const int width = PictureTextWidth(text);
    Canvas line;
    std::string error;
    if (width <= 0 || !line.Create(width, kPictureCharHeight, &error)) return;
    constexpr COLORREF kKey = RGB(1, 2, 3);
    line.Fill(CRect(0, 0, width, kPictureCharHeight), kKey);
    line.Text(0, 0, text, c, width);
    for (int sy = 0; sy < kPictureCharHeight; ++sy)
      for (int sx = 0; sx < width; ++sx)
        if (line.At(sx, sy) != kKey) Put(x + sy, y_bottom - sx, c);
  }
  COLORREF At(int x, int y) const {
    // Bytes stored as blue, green, red are read back into a COLORREF.
    const std::uint8_t* p = bits_ + (static_cast<std::size_t>(y) * width_ + x) * 4;
    return RGB(p[2], p[1], p[0]);
  }
  // The picture's pixels alpha-blended at (x, y).
  void Blend(int x, int y, const gl_test_support::Image& image) {
    for (int iy = 0; iy < image.height; ++iy)
      for (int ix = 0; ix < image.width; ++ix) {
        const gl_test_support::Rgba s = image.At(ix, iy);
        const int px = x + ix, py = y + iy;
        if (s.a == 0 || px < clip_.left || px >= clip_.right || py < clip_.top || py >= clip_.bottom) continue;
        std::uint8_t* p = bits_ + (static_cast<std::size_t>(py) * width_ + px) * 4;
        auto mix = [&](std::uint8_t src, std::uint8_t dst) {
          return static_cast<std::uint8_t>((src * s.a + dst * (255 - s.a)) / 255);
        };
        p[0] = mix(s.b, p[0]), p[1] = mix(s.g, p[1]), p[2] = mix(s.r, p[2]), p[3] = 255;
      }
  }
  // Red and blue are swapped into RGBA order, and alpha is forced to 255.
  gl_test_support::Image Picture() const {
    gl_test_support::Image image;
    image.width = width_;
    image.height = height_;
    image.rgba.resize(static_cast<std::size_t>(width_) * height_ * 4);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
      image.rgba[i] = bits_[i + 2], image.rgba[i + 1] = bits_[i + 1], image.rgba[i + 2] = bits_[i];
      image.rgba[i + 3] = 255;
    }
    return image;
  }

 private:
  win32::HDC dc_ = nullptr;
  win32::HBITMAP bitmap_ = nullptr;
  win32::HFONT font_ = nullptr;
  win32::HFONT wide_font_ = nullptr;
  win32::HGDIOBJ old_bitmap_ = nullptr;
  win32::HGDIOBJ old_font_ = nullptr;
  std::uint8_t* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  CRect clip_;
};

std::wstring TextOf(const CWnd& window) {
  CString text;
  window.GetWindowText(text);
  return text.GetString();
}

// Lines of at most width pixels, broken at the last blank that fits (or,
// with none, after the last character that fits) and at line breaks.
std::vector<std::wstring> WrapLines(const std::wstring& text, int width) {
  // Each line break starts a new paragraph, and a trailing carriage return is dropped. Empty text
  // gives one empty line, and a text ending in a newline gives an empty last line.
  std::vector<std::wstring> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring paragraph = text.substr(start, end - start);
    if (!paragraph.empty() && paragraph.back() == L'\r') paragraph.pop_back();
    while (PictureTextWidth(paragraph) > width) {
      std::size_t fits = 0;
      // Suppose every character advances 5 and width is 12, with paragraph "aa bb". Then fits
      // stops at 2 and the blank at index 2 is the cut. The result is "aa", and then "bb" once the
      // blank is erased.
      for (int used = 0; fits < paragraph.size() && used + Advance(paragraph[fits]) <= width; ++fits)
        used += Advance(paragraph[fits]);
      // At least one character is always taken, so a character wider than the line still makes
      // progress.
      fits = std::max<std::size_t>(fits, 1);
      std::size_t cut = paragraph.rfind(L' ', fits);
      // rfind from fits also finds a blank sitting exactly at the first character that does not
      // fit. A blank at index 0 would give an empty line, so the cut falls back to fits.
      if (cut == std::wstring::npos || cut == 0) cut = fits;
      lines.push_back(paragraph.substr(0, cut));
      paragraph.erase(0, cut < paragraph.size() && paragraph[cut] == L' ' ? cut + 1 : cut);
    }
    lines.push_back(paragraph);
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

// Text in r: wrapped at its width or one line; from the left or centred;
// from the top or centred vertically.
struct TextLayout {
  bool wrap, centre_x, centre_y;
};
// Without wrap, the text stays one line even if it holds line breaks. Vertical centring applies
// only when the lines fit; taller text starts at the top and Text drops the rows that overflow.
// Centring never moves a line left of r.left.
void DrawTextBlock(Canvas& canvas, const CRect& r, const std::wstring& text, COLORREF colour, TextLayout layout) {
  std::vector<std::wstring> lines = {text};
  if (layout.wrap) lines = WrapLines(text, static_cast<int>(r.Width()));
  const int height = static_cast<int>(lines.size()) * kPictureCharHeight;
  int y = r.top;
  if (layout.centre_y && height < r.Height()) y += (r.Height() - height) / 2;
  for (const std::wstring& line : lines) {
    const int width = PictureTextWidth(line);
    const int x = layout.centre_x ? r.left + std::max(0, (r.Width() - width) / 2) : r.left;
    canvas.Text(x, y, line, colour, r.right);
    y += kPictureCharHeight;
  }
}

// A triangle pointing down (or up) of the given half width, its tip at
// (cx, tip_y).
void Arrow(Canvas& canvas, int cx, int tip_y, int half, bool down, COLORREF colour) {
  // Row i is 2i + 1 pixels wide; a half of 3 gives rows of 1, 3, 5 and 7 pixels, with the tip row
  // first.
  for (int i = 0; i <= half; ++i) {
    const int y = down ? tip_y - i : tip_y + i;
    canvas.Fill(CRect(cx - i, y, cx + i + 1, y + 1), colour);
  }
}

void DrawCheckMark(Canvas& canvas, const CRect& box, COLORREF colour) {
  // A tick: down-right from the left third, then up to the right.
  const int x0 = static_cast<int>(box.left) + 3, y0 = static_cast<int>(box.top) + 6;
  // The downward stroke is three columns, each 2 pixels tall. The upward stroke is five columns
  // starting at x0 + 3, rising one pixel per column.
  for (int i = 0; i < 3; ++i) canvas.Fill(CRect(x0 + i, y0 + i, x0 + i + 1, y0 + i + 2), colour);
  for (int i = 0; i < 5; ++i) canvas.Fill(CRect(x0 + 3 + i, y0 + 1 - i, x0 + 4 + i, y0 + 3 - i), colour);
}

// A missing resource or an undecodable PNG draws nothing. The image is centred in r, and Blend
// cuts whatever spills past the clip.
void DrawButtonImage(Canvas& canvas, const CRect& r, UINT png_id) {
  const std::vector<std::uint8_t>* bytes = FindResourceBytes(L"PNG", png_id);
  if (bytes == nullptr) return;
  std::string error;
  const auto image = gl_test_support::DecodePng(bytes->data(), bytes->size(), &error);
  if (!image) return;
  canvas.Blend(static_cast<int>(r.left + (r.Width() - image->width) / 2),
               static_cast<int>(r.top + (r.Height() - image->height) / 2), *image);
}

// A win32 bitmap's pixels, read through a context of its own.
void DrawButtonBitmap(Canvas& canvas, const CRect& r, win32::HBITMAP bitmap) {
  // The bitmap's size is found by probing the first row and column until GetPixel fails, capped at
  // r's size, so a larger bitmap is cropped. Pixels are copied one by one with no transparency. If
  // the bitmap cannot be selected, nothing is drawn.
  win32::HDC dc = win32::CreateCompatibleDC(nullptr);
  win32::HGDIOBJ old = win32::SelectObject(dc, bitmap);
  if (old != nullptr) {
    int width = 0, height = 0;
    while (width < r.Width() && win32::GetPixel(dc, width, 0) != win32::CLR_INVALID) ++width;
    while (height < r.Height() && win32::GetPixel(dc, 0, height) != win32::CLR_INVALID) ++height;
    const int x0 = static_cast<int>(r.left + (r.Width() - width) / 2),
              y0 = static_cast<int>(r.top + (r.Height() - height) / 2);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) canvas.Put(x0 + x, y0 + y, win32::GetPixel(dc, x, y));
    win32::SelectObject(dc, old);
  }
  win32::DeleteDC(dc);
}

// Buttons fall into three kinds: group boxes, check and radio buttons that are not push-like, and
// all other buttons drawn as push buttons.
void DrawButton(Canvas& canvas, CButton& button, const CRect& r) {
  const DWORD style = button.GetStyle();
  const DWORD type = style & BS_TYPEMASK;
  const bool enabled = button.IsWindowEnabled() != FALSE;
  const COLORREF text_colour = enabled ? kText : kGreyText;
  const std::wstring caption = TextOf(button);
  const bool check = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX;
  const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  // Button captions are one line unless the button says otherwise.
  const bool multiline = (style & BS_MULTILINE) != 0;

  if (type == BS_GROUPBOX) {
    // The frame runs through the middle of the caption's line.
    const int mid = static_cast<int>(r.top) + kPictureCharHeight / 2;
    canvas.Frame(CRect(r.left, mid, r.right, r.bottom), kLightBorder);
    if (!caption.empty()) {
      // The width is capped at r's width minus 16. The fill from left + 6 to left + 10 + width
      // erases the frame under the caption, leaving a 2-pixel gap on each side of the text.
      const int width = std::min<int>(PictureTextWidth(caption), static_cast<int>(r.Width()) - 16);
      canvas.Fill(CRect(r.left + 6, r.top, r.left + 10 + std::max(width, 0), r.top + kPictureCharHeight), kFace);
      canvas.Text(static_cast<int>(r.left) + 8, static_cast<int>(r.top), caption, text_colour,
                  static_cast<int>(r.right) - 8);
    }
    return;
  }
  if ((check || radio) && !(style & BS_PUSHLIKE)) {
    const int top = r.top + (r.Height() - kCheckBoxSize) / 2;
    const CRect box(r.left, top, r.left + kCheckBoxSize, top + kCheckBoxSize);
    if (radio) {
      // A disc: the square with its corners cut.
      canvas.Fill(CRect(box.left + 3, box.top, box.right - 3, box.bottom), kBorder);
      canvas.Fill(CRect(box.left, box.top + 3, box.right, box.bottom - 3), kBorder);
      canvas.Fill(CRect(box.left + 1, box.top + 1, box.right - 1, box.bottom - 1), kBorder);
      canvas.Fill(CRect(box.left + 3, box.top + 1, box.right - 3, box.bottom - 1), kField);
      canvas.Fill(CRect(box.left + 1, box.top + 3, box.right - 1, box.bottom - 3), kField);
      canvas.Fill(CRect(box.left + 2, box.top + 2, box.right - 2, box.bottom - 2), kField);
      if (button.GetCheck() == BST_CHECKED)
        canvas.Fill(CRect(box.left + 4, box.top + 4, box.right - 4, box.bottom - 4), text_colour);
    } else {
      canvas.Fill(box, kField);
      canvas.Frame(box, enabled ? kText : kGreyText);
      if (button.GetCheck() == BST_CHECKED) DrawCheckMark(canvas, box, text_colour);
    }
    const CRect label(r.left + kCheckBoxSize + 4, r.top, r.right, r.bottom);
    DrawTextBlock(canvas, label, caption, text_colour, {multiline, false, true});
    return;
  }
  // Push buttons, push-like check boxes and image buttons.
  const bool pressed = (style & BS_PUSHLIKE) && button.GetCheck() == BST_CHECKED;
  canvas.Fill(r, pressed ? kPressedFace : kButtonFace);
  canvas.Frame(r, pressed ? kPressedBorder : kBorder);
  // An image id on a CMFCButton takes precedence over a bitmap, and the caption is drawn over
  // either one.
  if (auto* image_button = dynamic_cast<CMFCButton*>(&button); image_button != nullptr && image_button->image_id() != 0)
    DrawButtonImage(canvas, r, image_button->image_id());
  else if (button.GetBitmap() != nullptr)
    DrawButtonBitmap(canvas, CRect(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2), button.GetBitmap());
  DrawTextBlock(canvas, CRect(r.left + 2, r.top + 1, r.right - 2, r.bottom - 1), caption, text_colour,
                {multiline, true, true});
}

void DrawEdit(Canvas& canvas, CEdit& edit, const CRect& r) {
  // Both disabled and read-only edits get the face colour, but only a disabled edit greys its
  // text.
  const bool writable = edit.IsWindowEnabled() && !(edit.GetStyle() & ES_READONLY);
  canvas.Fill(r, writable ? kField : kFace);
  canvas.Frame(r, kBorder);
  const CRect inside(r.left + 3, r.top + 1, r.right - 3, r.bottom - 1);
  const COLORREF colour = edit.IsWindowEnabled() ? kText : kGreyText;
  if (edit.GetStyle() & ES_MULTILINE) {
    // The last lines, as an edit scrolled to its end shows them.
    auto lines = WrapLines(TextOf(edit), static_cast<int>(inside.Width()));
    // Only whole lines that fit are counted; an inside shorter than one line shows nothing.
    const std::size_t shown = static_cast<std::size_t>(std::max<LONG>(inside.Height() / kPictureCharHeight, 0));
    if (lines.size() > shown) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(shown));
    int y = static_cast<int>(inside.top);
    for (const std::wstring& line : lines) {
      canvas.Text(static_cast<int>(inside.left), y, line, colour, static_cast<int>(inside.right));
      y += kPictureCharHeight;
    }
    return;
  }
  canvas.Text(static_cast<int>(inside.left), static_cast<int>(r.top + (r.Height() - kPictureCharHeight) / 2),
              TextOf(edit), colour, static_cast<int>(inside.right));
}

void DrawCombo(Canvas& canvas, CComboBox& combo, CRect r) {
  // Only the closed field is painted; the rest of the window, which holds the dropped list, is
  // left to whatever lies beneath.
  r.bottom = std::min<LONG>(r.bottom, r.top + kClosedComboHeight);
  const bool enabled = combo.IsWindowEnabled() != FALSE;
  canvas.Fill(r, enabled ? kField : kFace);
  canvas.Frame(r, kBorder);
  // The arrow button is 16 pixels wide inside the right border, and the text stops one pixel
  // before it.
  const CRect button(r.right - 17, r.top + 1, r.right - 1, r.bottom - 1);
  canvas.Fill(button, kButtonFace);
  Arrow(canvas, static_cast<int>(button.left + button.Width() / 2),
        static_cast<int>(button.top + button.Height() / 2 + 2), 3, true, enabled ? kText : kGreyText);
  canvas.Text(static_cast<int>(r.left) + 3, static_cast<int>(r.top + (r.Height() - kPictureCharHeight) / 2),
              TextOf(combo), enabled ? kText : kGreyText, static_cast<int>(button.left) - 1);
}

void DrawSlider(Canvas& canvas, CSliderCtrl& slider, const CRect& r) {
  const int mid = static_cast<int>(r.top + r.Height() / 2);
  const CRect track(r.left + 5, mid - 2, r.right - 5, mid + 2);
  canvas.Fill(track, kTrack);
  canvas.Frame(track, kLightBorder);
  // A span of at least 1 keeps an empty range from dividing by zero. With range 0..100, pos 25 and
  // a track 101 wide, the thumb centre is track.left + 25. The thumb is 7 pixels wide around x.
  const int span = std::max(1, slider.GetRangeMax() - slider.GetRangeMin());
  const double at = std::clamp(static_cast<double>(slider.GetPos() - slider.GetRangeMin()) / span, 0.0, 1.0);
  const int x = static_cast<int>(track.left + at * static_cast<double>(track.Width() - 1));
  canvas.Fill(CRect(x - 3, r.top + 1, x + 4, r.bottom - 1), slider.IsWindowEnabled() ? kThumb : kGreyText);
}

void DrawSpin(Canvas& canvas, CSpinButtonCtrl& spin, const CRect& r) {
  const COLORREF colour = spin.IsWindowEnabled() ? kText : kGreyText;
  const LONG mid = r.top + r.Height() / 2;
  // Each half is framed on its own, so the two buttons share a border row at mid.
  for (const CRect& half : {CRect(r.left, r.top, r.right, mid), CRect(r.left, mid, r.right, r.bottom)}) {
    canvas.Fill(half, kButtonFace);
    canvas.Frame(half, kBorder);
  }
  const int cx = static_cast<int>(r.left + r.Width() / 2);
  Arrow(canvas, cx, static_cast<int>(r.top + 2), 2, false, colour);
  Arrow(canvas, cx, static_cast<int>(r.bottom - 3), 2, true, colour);
}

// The sideways scroll bar: arrow buttons at the ends, the thumb as long as
// the view's share of the columns and placed at the scroll position.
void DrawListScrollBar(Canvas& canvas, const CListCtrl& list, const CRect& bar) {
  // The thumb is the track times view / columns, at least 8 pixels, and moves over the rest of the
  // track as scroll / (columns - view). A track of 100 with view 200 and columns 400 gives a thumb
  // of 50, and a scroll of 100 puts it 25 pixels in. No thumb is drawn when the columns fit.
  const COLORREF colour = list.IsWindowEnabled() ? kText : kGreyText;
  canvas.Fill(bar, kTrack);
  const int size = CListCtrl::kScrollBarSize;
  const CRect left(bar.left, bar.top, bar.left + size, bar.bottom),
      right(bar.right - size, bar.top, bar.right, bar.bottom);
  const int mid = static_cast<int>(bar.top + bar.Height() / 2);
  for (const CRect& button : {left, right}) canvas.Fill(button, kButtonFace);
  for (int i = 0; i <= 3; ++i) {  // triangles pointing out, tips 5 pixels in from the ends
    canvas.Fill(CRect(left.left + 5 + i, mid - i, left.left + 6 + i, mid + i + 1), colour);
    canvas.Fill(CRect(right.right - 6 - i, mid - i, right.right - 5 - i, mid + i + 1), colour);
  }
  CRect client;
  list.GetClientRect(&client);
  const int view = static_cast<int>(client.Width()) - 2;
  int columns = 0;
  for (int c = 0; c < list.GetColumnCount(); ++c) columns += list.GetColumnWidth(c);
  const int track = static_cast<int>(right.left - left.right);
  if (track <= 0 || columns <= view) return;
  const int thumb = std::max(8, track * view / columns);
  const int at = static_cast<int>(left.right) + (track - thumb) * list.GetHorizontalScroll() / (columns - view);
  canvas.Fill(CRect(at, bar.top + 2, at + thumb, bar.bottom - 2), list.IsWindowEnabled() ? kThumb : kGreyText);
}

// Rows are drawn first, clipped between the header and the scroll bar. The headings come next,
// clipped to the list's inside, so rows never cover them. The frame is drawn last, over the full
// rectangle.
void DrawList(Canvas& canvas, CListCtrl& list, const CRect& r) {
  canvas.Fill(r, kField);
  const bool checks = (list.GetExtendedStyle() & LVS_EX_CHECKBOXES) != 0;
  const bool grid = (list.GetExtendedStyle() & LVS_EX_GRIDLINES) != 0;
  const int columns = list.GetColumnCount();
  // Cell colours as the list's owner draws them.
  const auto colours = list.TestPaint();
  auto colour_of = [&](int item, int sub) -> const CListCtrl::CellColours* {
    for (const auto& c : colours)
      if (c.item == item && c.sub_item == sub) return &c;
    return nullptr;
  };
  const CRect header(r.left + 1, r.top + 1, r.right - 1, r.top + 1 + CListCtrl::kHeaderHeight);
  const bool scroll_bar = list.HasHorizontalScrollBar();
  const LONG rows_bottom = r.bottom - 1 - (scroll_bar ? CListCtrl::kScrollBarSize : 0);
  canvas.Fill(header, kField);
  canvas.Fill(CRect(header.left, header.bottom - 1, header.right, header.bottom), kLightBorder);
  for (int row = 0; row < list.GetItemCount(); ++row) {
    const bool selected = (list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    // At least one cell per row is drawn, even when the list has no columns.
    for (int sub = 0; sub < std::max(columns, 1); ++sub) {
      CRect cell = list.CellRect(row, sub);
      cell.OffsetRect(r.left + 1, r.top + 1);
      const auto* c = colour_of(row, sub);
      COLORREF back = c != nullptr ? c->background : kField, text = c != nullptr ? c->text : kText;
      // Selection overrides the owner's cell colours.
      if (selected) back = kSelection, text = kField;
      canvas.Clip(CRect(r.left + 1, header.bottom, r.right - 1, rows_bottom));
      canvas.Fill(cell, back);
      int x = static_cast<int>(cell.left) + 2;
      if (sub == 0 && checks) {
        const CRect box(cell.left + 2, cell.top + 2, cell.left + 2 + 12, cell.top + 14);
        canvas.Fill(box, kField);
        canvas.Frame(box, kBorder);
        // The tick is drawn in the box grown one pixel up and left, because DrawCheckMark's
        // offsets are made for the 13-pixel box.
        if (list.GetCheck(row)) DrawCheckMark(canvas, CRect(box.left - 1, box.top - 1, box.right, box.bottom), kText);
        x = static_cast<int>(cell.left) + CListCtrl::kCheckBoxWidth + 2;
      }
      canvas.Text(x, static_cast<int>(cell.top + (cell.Height() - kPictureCharHeight) / 2),
                  list.GetItemText(row, sub).GetString(), text, static_cast<int>(cell.right) - 2);
      if (grid) {
        canvas.Fill(CRect(cell.left, cell.bottom - 1, cell.right, cell.bottom), kLightBorder);
        canvas.Fill(CRect(cell.right - 1, cell.top, cell.right, cell.bottom), kLightBorder);
      }
    }
  }
  canvas.Clip(CRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1));
  // The headings shift left by the horizontal scroll, and a separator line ends each column.
  int x = static_cast<int>(header.left) - list.GetHorizontalScroll();
  for (int c = 0; c < columns; ++c) {
    const int width = list.GetColumnWidth(c);
    canvas.Text(x + 4, static_cast<int>(header.top + (header.Height() - kPictureCharHeight) / 2),
                list.GetColumnHeading(c).GetString(), list.IsWindowEnabled() ? kText : kGreyText, x + width - 2);
    x += width;
    canvas.Fill(CRect(x - 1, header.top + 2, x, header.bottom - 2), kLightBorder);
  }
  if (scroll_bar) DrawListScrollBar(canvas, list, CRect(r.left + 1, rows_bottom, r.right - 1, r.bottom - 1));
  canvas.Clip(r);
  canvas.Frame(r, kBorder);
}

void DrawTabs(Canvas& canvas, CTabCtrl& tabs, const CRect& r) {
  // The strip is laid out in the control's own coordinates, and each rectangle is then moved by
  // r's origin.
  const TabStrip strip = LayOutTabStrip(tabs, static_cast<int>(r.Width()), static_cast<int>(r.Height()));
  const bool vertical = (tabs.GetStyle() & TCS_VERTICAL) != 0;
  CRect page = strip.page;
  page.OffsetRect(r.left, r.top);
  // The page frame lies one pixel outside the page rectangle.
  canvas.Frame(CRect(page.left - 1, page.top - 1, page.right + 1, page.bottom + 1), kLightBorder);
  for (int i = 0; i < static_cast<int>(strip.tabs.size()); ++i) {
    CRect tab = strip.tabs[i];
    tab.OffsetRect(r.left, r.top);
    const std::wstring title = tabs.GetItemTitle(i).GetString();
    canvas.Fill(tab, i == tabs.GetCurSel() ? kField : kFace);
    canvas.Frame(tab, kLightBorder);
    // Vertical titles read upwards, starting 7 pixels above the tab's bottom.
    if (vertical)
      canvas.TextUp(static_cast<int>(tab.left) + 4, static_cast<int>(tab.bottom) - 7, title, kText);
    else
      canvas.Text(static_cast<int>(tab.left) + 6, static_cast<int>(tab.top) + 4, title, kText,
                  static_cast<int>(tab.right));
  }
}

// The window's screen rectangle is turned into root's client coordinates, the canvas's
// coordinates.
CRect RectIn(const CWnd& root, const CWnd& window) {
  CRect r;
  window.GetWindowRect(&r);
  root.ScreenToClient(&r);
  return r;
}

// The walk is depth-first, and each window is drawn before its children, so children paint on top.
// A child's clip is its rectangle cut to its parent's clip, so no descendant escapes an ancestor,
// and a child with an empty clip is skipped with its whole subtree. Tooltips are skipped with
// everything under them.
void DrawChildren(Canvas& canvas, const CWnd& root, const CWnd& parent, const CRect& parent_clip, bool only_visible) {
  for (CWnd* child : parent.Children()) {
    if (dynamic_cast<CToolTipCtrl*>(child) != nullptr) continue;
    if (only_visible && !child->IsWindowVisible()) continue;
    const CRect r = RectIn(root, *child);
    const CRect clip(std::max(r.left, parent_clip.left), std::max(r.top, parent_clip.top),
                     std::min(r.right, parent_clip.right), std::min(r.bottom, parent_clip.bottom));
    if (clip.Width() <= 0 || clip.Height() <= 0) continue;
    canvas.Clip(clip);
    if (auto* button = dynamic_cast<CButton*>(child)) {
      DrawButton(canvas, *button, r);
    } else if (auto* edit = dynamic_cast<CEdit*>(child)) {
      DrawEdit(canvas, *edit, r);
    } else if (auto* combo = dynamic_cast<CComboBox*>(child)) {
      DrawCombo(canvas, *combo, r);
    } else if (auto* slider = dynamic_cast<CSliderCtrl*>(child)) {
      DrawSlider(canvas, *slider, r);
    } else if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(child)) {
      DrawSpin(canvas, *spin, r);
    } else if (auto* list = dynamic_cast<CListCtrl*>(child)) {
      DrawList(canvas, *list, r);
    } else if (auto* tabs = dynamic_cast<CTabCtrl*>(child)) {
      DrawTabs(canvas, *tabs, r);
    } else if (dynamic_cast<CStatic*>(child) != nullptr || dynamic_cast<CDialog*>(child) == nullptr) {
      // Static text wraps at spaces, as a left-aligned static does.
      DrawTextBlock(canvas, r, TextOf(*child), child->IsWindowEnabled() ? kText : kGreyText, {true, false, false});
    } else {
      canvas.Fill(r, kFace);  // a dialog inside: a page of a tab control
    }
    DrawChildren(canvas, root, *child, clip, only_visible);
  }
}

}  // namespace

// This uses the same advances Text uses, so the measured width equals the drawn width.
int PictureTextWidth(const std::wstring& text) {
  int width = 0;
  for (const wchar_t c : text) width += Advance(c);
  return width;
}

// For example, horizontal and multiline at width 100 with three tabs each 40 long: the first two
// take 2..42 and 42..82, and the third (82 + 40 > 98) starts a new row at 2, one tab thickness
// down. Without multiline, tabs run on past the edge. Vertical strips always wrap.
TabStrip LayOutTabStrip(const CTabCtrl& tabs, int width, int height) {
  // A tab is a line of text high, its title's width long, with margins.
  constexpr int kThickness = kPictureCharHeight + 8, kMargin = 12;
  const bool vertical = (tabs.GetStyle() & TCS_VERTICAL) != 0;
  const bool multiline = (tabs.GetStyle() & TCS_MULTILINE) != 0 || vertical;
  // Along the strip from 2 to the far edge less 2; a new row when full.
  const int room = (vertical ? height : width) - 2;
  TabStrip strip;
  int along = 2, row = 0;
  for (int i = 0; i < tabs.GetItemCount(); ++i) {
    const int length = PictureTextWidth(tabs.GetItemTitle(i).GetString()) + kMargin;
    if (multiline && along > 2 && along + length > room) along = 2, ++row;
    const int across = 2 + row * kThickness;
    strip.tabs.push_back(vertical ? CRect(across, along, across + kThickness, along + length)
                                  : CRect(along, across, along + length, across + kThickness));
    along += length;
  }
  // The page starts one pixel past the rows used; with no tabs it starts at 1. The max calls keep
  // its far edges from crossing its near ones.
  const int used = tabs.GetItemCount() > 0 ? 2 + (row + 1) * kThickness : 0;
  strip.page = vertical ? CRect(used + 1, 2, std::max(used + 1, width - 2), std::max(2, height - 2))
                        : CRect(2, used + 1, std::max(2, width - 2), std::max(used + 1, height - 2));
  return strip;
}

bool DrawWindowPicture(CWnd& window, gl_test_support::Image* image, std::string* error) {
  CRect client;
  window.GetClientRect(&client);
  // A window with no client area is refused with an error, and image is left untouched.
  if (client.Width() <= 0 || client.Height() <= 0) {
    *error = "the window has no client area";
    return false;
  }
  Canvas canvas;
  if (!canvas.Create(static_cast<int>(client.Width()), static_cast<int>(client.Height()), error)) return false;
  canvas.Fill(client, kFace);
  // A hidden window is drawn as it would look shown; inside a shown one the
  // hidden controls stay away.
  DrawChildren(canvas, window, window, client, window.IsWindowVisible() != FALSE);
  *image = canvas.Picture();
  return true;
}

}  // namespace rhino_host
