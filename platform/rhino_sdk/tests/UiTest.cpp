// The host's dialog helpers: tab pages, the item resizer and pictures of
// windows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "rhino_sdk/DockBar.h"
#include "rhino_sdk/WindowPicture.h"

namespace {

// Records each activation and deactivation in the shared log under its name; allow_leave decides
// whether OnKillActive lets the tab control move away.
struct Page : CRhinoUiTabCtrlPage {
  std::vector<std::string>* log;
  std::string name;
  bool allow_leave = true;
  Page(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {
    // Each page makes its own 50 x 50 window with no parent before it is handed to AddPage.
    CWnd::Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), nullptr, 0);
  }
  // The comma operator logs first and then returns TRUE.
  BOOL OnSetActive() override { return log->push_back("set " + name), TRUE; }
  // The kill is logged even when the page refuses, so a refused switch still leaves a trace.
  BOOL OnKillActive() override { return log->push_back("kill " + name), allow_leave ? TRUE : FALSE; }
};

TEST(TabPageCtrl, ActivatingAPageLeavesTheOldOneFirst) {
  std::vector<std::string> log;
  Page a(&log, "a"), b(&log, "b");
  CRhinoUiTabPageCtrl tabs;
  tabs.CWnd::Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 5015);
  ASSERT_TRUE(tabs.AddPage(&a, L"File"));
  ASSERT_TRUE(tabs.AddPage(&b, L"View"));
  // Adding the first page activates it, which is where the log's first entry comes from; the later
  // page stays hidden.
  EXPECT_TRUE(a.IsWindowVisible());
  EXPECT_FALSE(b.IsWindowVisible());
  ASSERT_TRUE(tabs.SetActivePage(1));
  // The old page is asked to leave before the new one is set active.
  EXPECT_EQ(log, (std::vector<std::string>{"set a", "kill a", "set b"}));
  EXPECT_FALSE(a.IsWindowVisible());
  EXPECT_TRUE(b.IsWindowVisible());
  b.allow_leave = false;
  // After the refusal the active index stays at 1, though OnKillActive still ran and logged "kill
  // b".
  EXPECT_FALSE(tabs.SetActivePage(0)) << "a page may refuse to be left";
  EXPECT_EQ(tabs.ActivePageIndex(), 1);
  EXPECT_EQ(tabs.GetItemTitle(0), L"File");
}

// A page whose minimum size is its size when made.
struct SizedPage : CRhinoUiTabCtrlPage {
  explicit SizedPage(int width, int height) {
    CWnd::Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, height), nullptr, 0);
    // Taken after Create, so the minimum equals the width and height passed in.
    SetMinSizeToCurrentSize();
  }
};

TEST(TabPageCtrl, AResizedControlGivesItsPagesTheAreaBesideItsTabsButNotLessThanTheirMinimum) {
  SizedPage small(80, 60), tall(80, 300);
  CRhinoUiTabPageCtrl tabs;
  tabs.CWnd::Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 5015);
  tabs.AddPage(&small, L"a");
  tabs.AddPage(&tall, L"b");
  // One row of two tabs along the top, 20 pixels high: the pages below it.
  const rhino_host::TabStrip strip = rhino_host::LayOutTabStrip(tabs, 100, 100);
  ASSERT_EQ(strip.tabs.size(), 2u);
  EXPECT_EQ(strip.tabs[0].top, strip.tabs[1].top);
  EXPECT_EQ(strip.tabs[0].right, strip.tabs[1].left);
  // In a 100 x 100 control the page area leaves 2 pixels at the left, right and bottom and 23 at
  // the top, under the tabs.
  EXPECT_EQ(strip.page, CRect(2, 23, 98, 98));
  // Each page gets the control's size less 4 across and 25 down, but never less than its minimum:
  // 50 x 40 gives 46 x 15, so both pages keep their minimum sizes, while 900 x 700 gives 896 x
  // 675, larger than the tall page's 300.
  const struct {
    int width, height;
    CSize small, tall;
  } cases[] = {
      {100, 100, {96, 75}, {96, 300}},
      {200, 150, {196, 125}, {196, 300}},
      {50, 40, {80, 60}, {80, 300}},
      {900, 700, {896, 675}, {896, 675}},
  };
  for (const auto& c : cases) {
    tabs.MoveWindow(0, 0, c.width, c.height);
    for (const auto& [page, size] : {std::pair{&small, c.small}, std::pair{&tall, c.tall}}) {
      CRect r;
      page->GetWindowRect(&r);
      // Window rectangles come back in screen coordinates; converting them to the control's client
      // space lets them be compared with the page area.
      tabs.ScreenToClient(&r);
      EXPECT_EQ(r, CRect(2, 23, 2 + size.cx, 23 + size.cy)) << c.width << " x " << c.height;
    }
  }
}

TEST(ItemResizer, AnchorsMoveOrStretchControls) {
  CWnd dialog;
  dialog.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 1);
  CWnd stretch, follow_bottom, follow_right, stay;
  for (CWnd* w : {&stretch, &follow_bottom, &follow_right, &stay})
    w->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 50, 30), &dialog, 2);
  CRhinoUiDialogItemResizer resizer;
  // Start records the size that a later Resize measures its change from.
  resizer.Start(200, 100);
  resizer.Add(&stretch, CRhinoUiDialogItemResizer::Kind::kStretch);
  resizer.Add(&follow_bottom, CRhinoUiDialogItemResizer::Kind::kFollowBottom);
  resizer.Add(&follow_right, 6);  // right and bottom kept: moves both ways
  resizer.Add(&stay, CRhinoUiDialogItemResizer::Kind::kStay);
  // The dialog grows by 60 across and 40 down: stretch adds both to its right and bottom edges,
  // follow_bottom moves down by 40, follow_right moves by both, and stay keeps its rectangle.
  resizer.Resize(260, 140);
  auto rect_of = [](CWnd& w) {
    CRect r;
    w.GetWindowRect(&r);
    return r;
  };
  EXPECT_EQ(rect_of(stretch), CRect(10, 10, 110, 70));
  EXPECT_EQ(rect_of(follow_bottom), CRect(10, 50, 50, 70));
  EXPECT_EQ(rect_of(follow_right), CRect(70, 50, 110, 70));
  EXPECT_EQ(rect_of(stay), CRect(10, 10, 50, 30));
}

// A picture of a window: each control drawn where it is, probed at
// positions computed from the controls' rectangles.
struct WindowPictureTest : ::testing::Test {
  static constexpr UINT kImageId = 7001;
  // The image is written to a temporary PNG, read back as bytes and registered as resource 7001 of
  // type PNG so a button can load it by id; the file is removed once its bytes are registered.
  void SetUp() override {
    // A 24 x 24 image, red with a transparent border of 4 pixels.
    gl_test_support::Image red{24, 24, std::vector<std::uint8_t>(24 * 24 * 4, 0)};
    // Rows and columns 4 to 19 make the 16 x 16 opaque middle; the zero-filled rest stays fully
    // transparent.
    for (int y = 4; y < 20; ++y)
      for (int x = 4; x < 20; ++x) {
        // Four bytes per pixel in rows of 24; the size_t cast makes the multiply happen in that
        // type.
        std::uint8_t* p = &red.rgba[(static_cast<std::size_t>(y) * 24 + x) * 4];
        // Only red and alpha are set; green and blue keep the zero fill.
        p[0] = 255, p[3] = 255;
      }
    const std::string file =
        (std::filesystem::temp_directory_path() / ("window_picture_" + std::to_string(::getpid()) + ".png")).string();
    std::string error;
    ASSERT_TRUE(gl_test_support::WritePng(red, file, &error)) << error;
    std::ifstream in(file, std::ios::binary);
    RegisterResource(L"PNG", kImageId, {std::istreambuf_iterator<char>(in), {}});
    std::filesystem::remove(file);
    root.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 200, 120), nullptr, 1);
  }
  static int Count(const gl_test_support::Image& image, const CRect& r, gl_test_support::Rgba colour) {
    return gl_test_support::CountPixelsOfColour(image, r.left, r.top, r.right, r.bottom, colour);
  }
  CWnd root;
};

TEST_F(WindowPictureTest, ControlsAreDrawnWhereTheyAre) {
  const DWORD shown = WS_CHILD | WS_VISIBLE;
  CMFCButton image_button;
  const CRect button_rect(10, 10, 40, 40);
  image_button.Create(nullptr, L"", shown, button_rect, &root, 2);
  ASSERT_TRUE(image_button.SetImage(kImageId));
  CStatic label, hidden, disabled;
  const CRect label_rect(50, 10, 150, 24), hidden_rect(50, 30, 150, 44), disabled_rect(50, 50, 150, 64);
  label.Create(nullptr, L"Hi", shown, label_rect, &root, 3);
  hidden.Create(nullptr, L"Hidden", shown, hidden_rect, &root, 4);
  hidden.ShowWindow(SW_HIDE);
  disabled.Create(nullptr, L"Off", shown, disabled_rect, &root, 5);
  disabled.EnableWindow(FALSE);
  CButton checked, clear;
  const CRect checked_rect(10, 70, 100, 84), clear_rect(10, 90, 100, 104);
  checked.Create(nullptr, L"On", shown | BS_AUTOCHECKBOX, checked_rect, &root, 6);
  checked.SetCheck(BST_CHECKED);
  clear.Create(nullptr, L"On", shown | BS_AUTOCHECKBOX, clear_rect, &root, 7);
  CSliderCtrl slider;
  const CRect slider_rect(110, 70, 190, 90);
  slider.Create(nullptr, L"", shown, slider_rect, &root, 8);
  slider.SetRange(0, 10);
  slider.SetPos(10);

  gl_test_support::Image image;
  std::string error;
  // The picture covers root and its child controls, so its size must equal root's 200 x 120.
  ASSERT_TRUE(rhino_host::DrawWindowPicture(root, &image, &error)) << error;
  ASSERT_EQ(image.width, 200);
  ASSERT_EQ(image.height, 120);
  const gl_test_support::Rgba red{255, 0, 0, 255}, black{0, 0, 0, 255}, thumb{0, 122, 217, 255};
  // The image's 16 x 16 red middle, centred on the button.
  EXPECT_EQ(Count(image, button_rect, red), 16 * 16);
  EXPECT_EQ(image.At(25, 25), red);
  // Counting over the whole picture gives the same total, so no red is drawn outside the button.
  EXPECT_EQ(Count(image, CRect(0, 0, 200, 120), red), 16 * 16) << "nowhere else";
  // Text: black glyph pixels in the label's first two cells only.
  const CRect text_cells(label_rect.left, label_rect.top, label_rect.left + 2 * rhino_host::kPictureCharWidth,
                         label_rect.top + rhino_host::kPictureCharHeight);
  EXPECT_GT(Count(image, text_cells, black), 10);
  // Equal counts show that the label draws no black beyond the cells of its two characters.
  EXPECT_EQ(Count(image, label_rect, black), Count(image, text_cells, black));
  EXPECT_EQ(Count(image, hidden_rect, black), 0) << "a hidden control is not drawn";
  EXPECT_EQ(Count(image, disabled_rect, black), 0) << "disabled text is grey";
  EXPECT_GT(Count(image, disabled_rect, {160, 160, 160, 255}), 10);
  // The check mark: black inside the checked box's frame only.
  auto inside_box = [](const CRect& r) {
    // The check box is 13 pixels tall and centred in the control; for these 14-pixel rows (14 -
    // 13) / 2 is 0, so the box starts at the row's top and its inside is the 11 x 11 square within
    // its one-pixel frame.
    const int top = r.top + (r.Height() - 13) / 2;
    return CRect(r.left + 1, top + 1, r.left + 12, top + 12);
  };
  EXPECT_GT(Count(image, inside_box(checked_rect), black), 5);
  EXPECT_EQ(Count(image, inside_box(clear_rect), black), 0);
  // The slider at its maximum: the thumb at the right end of the track.
  const int mid = slider_rect.left + slider_rect.Width() / 2;
  EXPECT_GT(Count(image, CRect(mid, slider_rect.top, slider_rect.right, slider_rect.bottom), thumb), 20);
  EXPECT_EQ(Count(image, CRect(slider_rect.left, slider_rect.top, mid, slider_rect.bottom), thumb), 0);

  CWnd empty;
  // A window of zero width cannot be pictured: DrawWindowPicture fails and fills in an error
  // message.
  empty.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 0, 10), nullptr, 9);
  EXPECT_FALSE(rhino_host::DrawWindowPicture(empty, &image, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
