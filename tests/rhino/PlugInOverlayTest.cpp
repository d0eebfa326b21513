// The overlay's text bitmaps and number format, the unit texts, and the
// overlay in a view narrower than its box.
#include "Nubra4RhinoDrawBitmap.h"
#include "PlugInHostTest.h"
#include "nubrabase/NbmModel.h"
#include "win32/Gdi.h"

namespace {

using namespace nubra4rhino_test;
using PlugInOverlayTest = PlugInHostTest;

// The formatter and the unit lookup are module functions reached by symbol. The plug-in is loaded
// with a work folder first.
TEST_F(PlugInOverlayTest, GroupedNumbersAndUnitTexts) {
  SaveWorkFolder(WorkDir());
  ASSERT_TRUE(Load()) << load_error;
  auto format = PlugInSymbol<std::wstring(std::uint64_t)>("_Z19FormatGroupedNumberB5cxx11m");
  ASSERT_NE(format, nullptr);
  const struct {
    std::uint64_t count;
    const wchar_t* text;
  } numbers[] = {{1234567, L"  1,234,567"},
                 {1000, L"      1,000"},
                 {0, L"           "},
                 {5, L"          5"},
                 {1000000, L"  1,000,000"},
                 {999999999999, L"999,999,999,999"},
                 {1000000000000, L"  1,000,000,000,000"}};
  // Grouped digits are right-aligned in an eleven-character field, so 1,000 gets six leading
  // blanks. Texts longer than the field come out wider than eleven characters.
  for (const auto& n : numbers) EXPECT_EQ(format(n.count), n.text) << n.count;

  auto unit = PlugInSymbol<const wchar_t*(ON::LengthUnitSystem)>("_Z10UnitTextOfN2ON16LengthUnitSystemE");
  ASSERT_NE(unit, nullptr);
  const struct {
    int units;
    const wchar_t* text;
  } units[] = {{2, L"mm"}, {4, L"m"}, {7, L"mil"}, {8, L"in"}, {19, L"yd"}, {22, L"*"}, {24, L"*"}, {0, L"*"}};
  // Raw integers are cast to the unit enum. The values 22, 24 and 0 have no text of their own and
  // give "*".
  for (const auto& u : units)
    EXPECT_EQ(std::wstring(unit(static_cast<ON::LengthUnitSystem>(u.units))), u.text) << u.units;
}

TEST_F(PlugInOverlayTest, TextBitmapsAreWholeWordsWideAndWholeLinesHigh) {
  SaveWorkFolder(WorkDir());
  ASSERT_TRUE(Load()) << load_error;
  // A member function is called through a plain function pointer, with the object passed as the
  // first argument.
  auto render = PlugInSymbol<bool(Nubra4RhinoDrawBitmap*, const wchar_t*, int, TextBitmap&)>(
      "_ZN21Nubra4RhinoDrawBitmap10RenderTextEPKwiR10TextBitmap");
  auto split = PlugInSymbol<void(const wchar_t*, int, std::vector<std::wstring>&)>(
      "_ZN21Nubra4RhinoDrawBitmap10SplitLinesEPKwiRSt6vectorINSt7__cxx1112basic_stringIwSt11char_"
      "traitsIwESaIwEEESaIS8_EE");
  ASSERT_TRUE(render && split);

  const struct {
    const wchar_t* text;
    std::vector<std::wstring> lines;
  } splits[] = {
      {L"a\nb", {L"a", L"b"}}, {L"a\n", {L"a", L""}}, {L"\n\n", {L"", L"", L""}}, {L"a\r\nb", {L"a\r", L"b"}}};
  for (const auto& s : splits) {
    std::vector<std::wstring> lines;
    split(s.text, static_cast<int>(std::wcslen(s.text)), lines);
    EXPECT_EQ(lines, s.lines);
  }

  // The bitmap width is the text width rounded up to a multiple of 32: for example, 3 characters ×
  // 11 = 33, which becomes 64, and 20 × 6 = 120, which becomes 128. A trailing newline still
  // counts as a line, so "A\n" is 2 × 15 = 30 pixels high.
  const struct {
    const wchar_t* text;
    double char_width, line_height;
    int width, height, text_width;
  } cases[] = {{L"A\nB", 10, 15, 32, 30, 10},
               {L"A\n", 10, 15, 32, 30, 10},
               {L"A", 1, 15, 32, 15, 1},
               {L"ABC", 11, 15, 64, 15, 33},
               {L"a\nb\nc\nd", 6, 12.5, 32, 52, 6},
               {L"**** DEBUG INFO ****", 6, 12, 128, 12, 120}};
  // The live GDI count is taken before rendering and checked afterwards to catch fonts or device
  // contexts left behind.
  const std::size_t handles = win32::LiveGdiObjectCountForHost();
  for (const auto& c : cases) {
    SCOPED_TRACE(win32::WideToUtf8(c.text));
    Nubra4RhinoDrawBitmap bitmap(nullptr, c.char_width, c.line_height);
    TextBitmap out;
    ASSERT_TRUE(render(&bitmap, c.text, -1, out));
    EXPECT_EQ(out.m_bitmapWidth, c.width);
    EXPECT_EQ(out.m_bitmapHeight, c.height);
    EXPECT_EQ(out.m_textHeight, c.height);
    EXPECT_EQ(out.m_textWidth, c.text_width);
    // Some text pixels are set, in the bitmap's first line (rows run upwards).
    const auto* bits = static_cast<const std::uint8_t*>(out.m_pBits);
    // Each pixel is one bit, so a 64-pixel row takes 8 bytes. Widths that are multiples of 32
    // leave no row padding.
    const int row_bytes = c.width / 8;
    int set = 0;
    for (int i = 0; i < row_bytes * c.height; ++i) set += bits[i] != 0;
    EXPECT_GT(set, 0);
    // The caller owns the returned bitmap handle and must delete it.
    EXPECT_TRUE(win32::DeleteObject(out.m_hBitmap));
  }
  EXPECT_EQ(win32::LiveGdiObjectCountForHost(), handles) << "no font or context is left behind";
  Nubra4RhinoDrawBitmap bitmap(nullptr, 6, 12);
  TextBitmap out;
  // An empty text or a zero length makes rendering fail, without creating any GDI object.
  EXPECT_FALSE(render(&bitmap, L"", -1, out));
  EXPECT_FALSE(render(&bitmap, L"abc", 0, out));
  EXPECT_EQ(win32::LiveGdiObjectCountForHost(), handles);
}

// In a view narrower than the overlay box the text starts left of the view:
// it is still drawn, from the view's centre moved there unseen.
TEST_F(PlugInOverlayTest, OverlayTextStartingLeftOfTheViewIsStillDrawn) {
  SaveWorkFolder(WorkDir());
  ASSERT_TRUE(Load()) << load_error;
  host.NewDocument(ON::LengthUnitSystem::Millimeters, 100, 300);
  // Debug info mode turns on the text overlay that this test draws.
  Developer().m_debugInfoMode = true;
  CRhinoView& top = *host.FindView(L"Top");
  const gl_test_support::Image image = DrawView(top, "debug_overlay_narrow");
  // The box top is the image height minus 148 (14 × 10 + 8). White pixels are counted from 6 to 18
  // rows below it, across the full width.
  const int box_top = image.height - (14 * 10 + 8);
  const gl_test_support::Rgba white{255, 255, 255, 255};
  EXPECT_GT(gl_test_support::CountPixelsOfColour(image, 0, box_top + 6, image.width, box_top + 18, white), 10)
      << "the first line shows in the view";
  ExpectLikeReference(image, "debug_overlay_narrow");
}

}  // namespace
