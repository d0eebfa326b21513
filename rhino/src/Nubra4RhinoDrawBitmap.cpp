/*
 * Draws lines of text into the current GL viewport at a pixel position. RenderText draws the lines
 * with a GDI font into a one-bit DIB sized from the widest line and the line height. DrawTextAt
 * draws that DIB with glBitmap in the current GL colour under temporary identity and orthographic
 * matrices, restores the matrices, and deletes the bitmap.
 */
#include "Nubra4RhinoDrawBitmap.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "ZulDIBitmap.h"

// Splits only at LF (10); CR stays in the line. "a\nb" gives "a" and "b", a trailing LF adds an
// empty last line, and an empty text gives one empty line.
void Nubra4RhinoDrawBitmap::SplitLines(const wchar_t* text, int length, std::vector<std::wstring>& lines) {
  lines.clear();
  std::wstring line;
  for (int i = 0; i < length; ++i) {
    if (text[i] == 10) {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(text[i]);
    }
  }
  lines.push_back(line);
}

bool Nubra4RhinoDrawBitmap::RenderText(const wchar_t* text, int length, TextBitmap& out) {
  if (text == nullptr) return false;
  // -1 means a terminated text; a resulting length of 0 fails.
  if (length == -1) length = static_cast<int>(std::wcslen(text));
  if (length <= 0) return false;

  // The bitmap's rows per line are the height rounded up, while TextOutW places line i at i times
  // the unrounded height.
  const int line_height = static_cast<int>(std::ceil(m_lineHeight));
  // A negative height asks GDI for the character height rather than the cell height.
  win32::HFONT font =
      win32::CreateFontW(-std::abs(static_cast<int>(m_lineHeight)), static_cast<int>(m_charWidth), 0, 0,
                         win32::FW_NORMAL, 0, 0, 0, win32::SHIFTJIS_CHARSET, win32::OUT_DEFAULT_PRECIS,
                         win32::CLIP_DEFAULT_PRECIS, win32::DEFAULT_QUALITY, win32::DEFAULT_PITCH, m_faceName.c_str());
  win32::HDC dc = win32::CreateCompatibleDC(nullptr);
  // The font and the context are ours for this call only: the overlay draws
  // every frame, so nothing may outlive it.
  struct Cleanup {
    win32::HDC dc;
    win32::HFONT font;
    win32::HGDIOBJ old_font = nullptr;
    ~Cleanup() {
      if (dc != nullptr) {
        if (old_font != nullptr) win32::SelectObject(dc, old_font);
        win32::DeleteDC(dc);
      }
      if (font != nullptr) win32::DeleteObject(font);
    }
  } cleanup{dc, font};
  if (dc == nullptr) return false;
  if (font != nullptr) cleanup.old_font = win32::SelectObject(dc, font);

  std::vector<std::wstring> lines;
  SplitLines(text, length, lines);
  int text_width = 0;
  for (const std::wstring& line : lines) {
    win32::SIZE size{};
    if (!line.empty() && win32::GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size))
      text_width = std::max(text_width, static_cast<int>(size.cx));
  }
  // Rounds the width up to 32 pixels, so each one-bit row is a whole number of 4-byte words,
  // matching both DIB rows and the GL unpack alignment of 4. Example: a width of 70 gives 96
  // pixels, 12 bytes per row.
  const int bitmap_width = (text_width + 31) / 32 * 32;
  const int bitmap_height = static_cast<int>(lines.size()) * line_height;

  ZulDIBitmap bitmap(2);
  win32::BITMAPINFOHEADER& header = bitmap.Info()->bmiHeader;
  header.biSize = 40;
  header.biWidth = bitmap_width;
  // A positive height makes a bottom-up DIB, whose first row in memory is the bottom row, which is
  // the row glBitmap reads first.
  header.biHeight = bitmap_height;
  header.biPlanes = 1;
  header.biBitCount = 1;
  header.biCompression = win32::BI_RGB;
  header.biSizeImage = 0;
  header.biXPelsPerMeter = 0;
  header.biYPelsPerMeter = 0;
  header.biClrUsed = 2;
  header.biClrImportant = 2;
  if (!bitmap.Create()) return false;
  // Pending GDI work must finish before the bits are written directly.
  win32::GdiFlush();
  // The row count times width / 8 is the exact byte count, since the width is a multiple of 32.
  std::memset(bitmap.m_pBits, 0, static_cast<std::size_t>(bitmap_height) * bitmap_width / 8);

  win32::HGDIOBJ old_bitmap = win32::SelectObject(dc, bitmap.m_hBitmap);
  win32::RGBQUAD table[2];
  table[1].rgbRed = table[1].rgbGreen = table[1].rgbBlue = 204;
  win32::SetDIBColorTable(dc, 0, 2, table);
  win32::SetTextAlign(dc, win32::TA_LEFT);
  win32::SetBkColor(dc, win32::RGB(0, 0, 0));
  win32::SetTextColor(dc, win32::RGB(255, 255, 255));
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].empty())
      win32::TextOutW(dc, 0, static_cast<int>(static_cast<double>(i) * m_lineHeight), lines[i].c_str(),
                      static_cast<int>(lines[i].size()));
  win32::SelectObject(dc, old_bitmap);

  // Release hands the bitmap and its bits to out; from here the caller must delete the bitmap.
  out.m_hBitmap = bitmap.Release(&out.m_pBits);
  out.m_bitmapWidth = bitmap_width;
  out.m_bitmapHeight = bitmap_height;
  out.m_textWidth = text_width;
  out.m_textHeight = bitmap_height;
  return true;
}

void Nubra4RhinoDrawBitmap::DrawTextAt(const wchar_t* text, int length, const int position[2]) {
  if (text == nullptr || text[0] == 0) return;
  TextBitmap bitmap;
  if (!RenderText(text, length, bitmap)) return;

  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Top 0 and bottom at the viewport height make y point down, so the position is in pixels from
  // the top left.
  glOrtho(0, viewport[2], viewport[3], 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  glRasterPos2i(position[0], position[1]);
  GLboolean valid = GL_FALSE;
  glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
  // An invalid raster position makes glBitmap draw nothing. Instead the raster is placed at the
  // screen port's centre and moved by an empty glBitmap, whose y step is negated because window y
  // points up. Example: centre (400, 300) and target (-50, 100) give a move of (-450, 200).
  if (!valid && m_pView != nullptr) {
    // Outside the viewport: start from the centre and move there unseen.
    int left = 0, right = 0, bottom = 0, top = 0;
    m_pView->ActiveViewport().VP().GetScreenPort(&left, &right, &bottom, &top);
    const int cx = (left + right) / 2, cy = (bottom + top) / 2;
    glRasterPos2i(cx, cy);
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    if (valid)
      glBitmap(0, 0, 0, 0, static_cast<GLfloat>(position[0] - cx), static_cast<GLfloat>(cy - position[1]), nullptr);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Set bits are drawn in the current GL colour, and clear bits leave the frame unchanged.
  glBitmap(bitmap.m_bitmapWidth, bitmap.m_bitmapHeight, 0, 0, 0, 0, static_cast<const GLubyte*>(bitmap.m_pBits));

  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  // Frees the bitmap that RenderText handed over.
  win32::DeleteObject(bitmap.m_hBitmap);
}
