#include "win32/Gdi.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The overlay's way: a 1-bpp section with a two-colour table, text drawn
// white on black with a font of a chosen cell.
struct MonoInfo {
  win32::BITMAPINFOHEADER header;
  win32::RGBQUAD colours[2];
};

TEST(Gdi, TextIntoAOneBitSectionIsTheBuiltInFontScaledToTheCell) {
  win32::HFONT font = win32::CreateFontW(-16, 8, 0, 0, 400, 0, 0, 0, win32::SHIFTJIS_CHARSET, 0, 0, 0, 0, L"MS Gothic");
  ASSERT_NE(font, nullptr);
  win32::HDC dc = win32::CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  win32::HGDIOBJ old_font = win32::SelectObject(dc, font);
  ASSERT_NE(old_font, nullptr);
  win32::SIZE extent;
  ASSERT_TRUE(win32::GetTextExtentPoint32W(dc, L"A\u70B9c", 3, &extent));
  EXPECT_EQ(extent.cx, 24);
  EXPECT_EQ(extent.cy, 16);

  MonoInfo info;
  info.header.biWidth = extent.cx;
  info.header.biHeight = -extent.cy;  // top-down
  info.header.biBitCount = 1;
  info.header.biClrUsed = 2;
  void* bits = nullptr;
  win32::HBITMAP bitmap = win32::CreateDIBSection(nullptr, reinterpret_cast<const win32::BITMAPINFO*>(&info),
                                                  win32::DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_NE(bits, nullptr);
  win32::HGDIOBJ old_bitmap = win32::SelectObject(dc, bitmap);
  const win32::RGBQUAD table[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  EXPECT_EQ(win32::SetDIBColorTable(dc, 0, 2, table), 2u);
  EXPECT_EQ(win32::SetTextAlign(dc, win32::TA_LEFT), win32::TA_LEFT | win32::TA_TOP);
  win32::SetBkColor(dc, win32::RGB(0, 0, 0));
  win32::SetTextColor(dc, win32::RGB(255, 255, 255));
  ASSERT_TRUE(win32::TextOutW(dc, 0, 0, L"A\u70B9c", 3));
  EXPECT_TRUE(win32::GdiFlush());

  // Rows are 4 bytes (24 bits padded to 32). Pixel centres sample the 6 x 8
  // glyph grid: columns 0 1 1 2 3 4 4 5 across the 8 pixels, rows halved.
  const auto* row = static_cast<const std::uint8_t*>(bits);
  EXPECT_EQ(row[0], 0x78);      // "A" top row 01110
  EXPECT_EQ(row[4 * 4], 0x86);  // pixel row 4 = glyph row 2: 10001
  // The unknown character is a box: its top row full over the 5 columns.
  EXPECT_EQ(row[1], 0xFE);
  EXPECT_EQ(row[4 * 6 + 1], 0x86);
  EXPECT_EQ(row[4 * 15 + 1], 0x00);  // the grid's last row is spacing
  EXPECT_EQ(win32::GetPixel(dc, 1, 0), win32::RGB(255, 255, 255));
  EXPECT_EQ(win32::GetPixel(dc, 0, 0), win32::RGB(0, 0, 0));
  EXPECT_EQ(win32::GetPixel(dc, 24, 0), win32::CLR_INVALID);

  EXPECT_FALSE(win32::DeleteObject(bitmap));  // still selected
  EXPECT_EQ(win32::SelectObject(dc, old_bitmap), bitmap);
  EXPECT_EQ(win32::SelectObject(dc, old_font), font);
  EXPECT_TRUE(win32::DeleteObject(bitmap));
  EXPECT_TRUE(win32::DeleteObject(font));
  EXPECT_FALSE(win32::DeleteObject(font));  // gone
  EXPECT_TRUE(win32::DeleteDC(dc));
}

TEST(Gdi, SwatchFillAndAlignment) {
  win32::HDC dc = win32::CreateCompatibleDC(nullptr);
  win32::HBITMAP swatch = win32::CreateCompatibleBitmap(dc, 20, 10);
  ASSERT_NE(swatch, nullptr);
  win32::HGDIOBJ old = win32::SelectObject(dc, swatch);
  win32::HBRUSH brush = win32::CreateSolidBrush(win32::RGB(10, 200, 30));
  const win32::RECT all{0, 0, 20, 10};
  const win32::RECT part{15, 5, 40, 40};  // clipped to the bitmap
  EXPECT_EQ(win32::GetPixel(dc, 0, 0), win32::RGB(0, 0, 0));
  win32::FillRect(dc, &all, brush);
  EXPECT_EQ(win32::GetPixel(dc, 19, 9), win32::RGB(10, 200, 30));
  win32::HBRUSH red = win32::CreateSolidBrush(win32::RGB(255, 0, 0));
  win32::FillRect(dc, &part, red);
  EXPECT_EQ(win32::GetPixel(dc, 14, 5), win32::RGB(10, 200, 30));
  EXPECT_EQ(win32::GetPixel(dc, 15, 5), win32::RGB(255, 0, 0));

  // Right-aligned transparent text ends at x; a zero width is half the height.
  win32::HFONT font = win32::CreateFontW(-8, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, L"");
  win32::SelectObject(dc, font);
  win32::SetBkMode(dc, win32::TRANSPARENT);
  win32::SetTextAlign(dc, win32::TA_RIGHT | win32::TA_TOP);
  win32::SetTextColor(dc, win32::RGB(0, 0, 255));
  win32::SIZE size;
  win32::GetTextExtentPoint32W(dc, L"||", 2, &size);
  EXPECT_EQ(size.cx, 8);
  win32::TextOutW(dc, 20, 0, L"||", 2);
  EXPECT_EQ(win32::GetPixel(dc, 13, 0), win32::RGB(0, 0, 255));    // "|" in the 2nd of 4 columns
  EXPECT_EQ(win32::GetPixel(dc, 12, 0), win32::RGB(10, 200, 30));  // transparent background
  EXPECT_EQ(win32::GetPixel(dc, 14, 0), win32::RGB(10, 200, 30));
  EXPECT_EQ(win32::GetPixel(dc, 17, 0), win32::RGB(0, 0, 255));

  win32::SelectObject(dc, old);
  EXPECT_TRUE(win32::DeleteObject(swatch));
  EXPECT_TRUE(win32::DeleteObject(brush));
  EXPECT_TRUE(win32::DeleteObject(red));
  EXPECT_TRUE(win32::DeleteDC(dc));
  EXPECT_FALSE(win32::DeleteDC(dc));
  EXPECT_EQ(win32::CreateFontW(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), nullptr);
  MonoInfo bad;
  bad.header.biWidth = 8;
  bad.header.biHeight = 8;
  bad.header.biBitCount = 8;
  void* bits = nullptr;
  EXPECT_EQ(win32::CreateDIBSection(nullptr, reinterpret_cast<const win32::BITMAPINFO*>(&bad), win32::DIB_RGB_COLORS,
                                    &bits, nullptr, 0),
            nullptr);
}

}  // namespace
