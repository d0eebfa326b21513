// What every page of the dock bar shows: controls of a real size inside the
// page, none over another, and an image on every image button.
#include "PlugInHostTest.h"
#include "mfc/afxwin.h"
#include "rhino_sdk/WindowPicture.h"

namespace nubra4rhino_test {
namespace {

// A combo box's window includes its dropped list; closed, it is one line.
constexpr int kClosedComboHeight = 20;  // 12 dialog units

struct PageLayoutTest : PlugInHostTest {};

CRect RectInParent(CWnd& control) {
  CRect r;
  control.GetWindowRect(&r);
  control.GetParent()->ScreenToClient(&r);
  if (dynamic_cast<CComboBox*>(&control) != nullptr) r.bottom = std::min<LONG>(r.bottom, r.top + kClosedComboHeight);
  return r;
}

bool IsGroupBox(const CWnd& control) { return (control.GetStyle() & 0xF) == BS_GROUPBOX; }

// Dock-bar sizes in pixels, from below the pages' design sizes to a large
// bar; 0 x 0 is the bar as made, never resized.
struct BarSize {
  int width, height;
};
constexpr BarSize kBarSizes[] = {{0, 0}, {120, 150}, {250, 520}, {400, 800}, {900, 500}, {1600, 1400}};

CSize MinSizeOf(CWnd* window) {
  auto* dialog = dynamic_cast<CRhinoUiDialog*>(window);
  return dialog != nullptr ? dialog->MinSize() : CSize();
}

TEST_F(PageLayoutTest, EveryControlHasASizeInsideItsPageAndCoversNoOtherAtEveryBarSize) {
  ASSERT_NO_FATAL_FAILURE(LoadWithWorkFolder(true));  // developer mode: the SdkCheck page too
  host.NewDocument();
  ASSERT_NE(ShowPage(0), nullptr);
  CRhinoUiDockBar* bar = DockBar()->bar.get();
  const CSize client_min = MinSizeOf(bar->DockBarClientWnd());
  for (const BarSize& size : kBarSizes) {
    if (size.width > 0) bar->MoveWindow(0, 0, size.width, size.height);
    for (int tab = 0; tab < 6; ++tab) {
      CWnd* page = ShowPage(tab);
      ASSERT_NE(page, nullptr) << tab;
      const std::string at = " at " + std::to_string(size.width) + " x " + std::to_string(size.height);
      CRect client;
      page->GetClientRect(&client);
      const CSize design = MinSizeOf(page);
      if (size.width > 0) {
        // The page fills the bar, never below its design size.
        EXPECT_EQ(client.Width(), std::max({design.cx, client_min.cx, static_cast<LONG>(size.width)})) << tab << at;
        EXPECT_EQ(client.Height(), std::max({design.cy, client_min.cy, static_cast<LONG>(size.height)})) << tab << at;
      }
      std::vector<std::pair<CWnd*, CRect>> boxes;
      for (CWnd* child : page->Children()) {
        if (dynamic_cast<CToolTipCtrl*>(child) != nullptr) continue;
        const CRect r = RectInParent(*child);
        const std::string name =
            "page " + std::to_string(tab) + " control " + std::to_string(child->GetDlgCtrlID()) + at;
        EXPECT_GT(r.Width(), 0) << name;
        EXPECT_GT(r.Height(), 0) << name;
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
            << name << " at " << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << " outside "
            << client.right << " x " << client.bottom;
        boxes.emplace_back(child, r);
        // A list grows with its page, and columns that follow its width
        // stay inside it.
        auto* list = dynamic_cast<CListCtrl*>(child);
        if (list == nullptr) continue;
        EXPECT_LE(client.right - r.right, 20) << name << ": the list does not follow the page's width";
        if (tab == 0 || tab == 3) {
          int columns = 0;
          for (int c = 0; list->GetColumnWidth(c) > 0; ++c) columns += list->GetColumnWidth(c);
          EXPECT_LE(columns, r.Width()) << name << ": the columns overflow the list";
        }
      }
      // Group boxes frame other controls; they must not cross each other, and
      // no two other controls may share a pixel.
      for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
          if (IsGroupBox(*boxes[i].first) != IsGroupBox(*boxes[j].first)) continue;
          const CRect& a = boxes[i].second;
          const CRect& b = boxes[j].second;
          EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
              << "page " << tab << ": " << boxes[i].first->GetDlgCtrlID() << " and " << boxes[j].first->GetDlgCtrlID()
              << " overlap" << at;
        }
    }
  }
}

// Every image button shows a 24 x 24 picture of the module with something
// drawn in it, and no button of a page is left without one.
TEST_F(PageLayoutTest, EveryImageButtonShowsADrawnPicture) {
  ASSERT_NO_FATAL_FAILURE(LoadWithWorkFolder());
  host.NewDocument();
  int buttons = 0;
  for (int tab = 0; tab < 5; ++tab) {
    CWnd* page = ShowPage(tab);
    ASSERT_NE(page, nullptr);
    for (CWnd* child : page->Children()) {
      auto* button = dynamic_cast<CMFCButton*>(child);
      if (button == nullptr) continue;
      ++buttons;
      const std::string name = "button " + std::to_string(button->GetDlgCtrlID());
      ASSERT_NE(button->image_id(), 0u) << name;
      const std::vector<std::uint8_t>* png = FindResourceBytes(L"PNG", button->image_id());
      ASSERT_NE(png, nullptr) << name;
      const fs::path file = root / (std::to_string(button->image_id()) + ".png");
      std::ofstream(file, std::ios::binary)
          .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
      std::string error;
      const auto image = gl_test_support::ReadPng(file.string(), &error);
      ASSERT_TRUE(image.has_value()) << name << ": " << error;
      EXPECT_EQ(image->width, 24) << name;
      EXPECT_EQ(image->height, 24) << name;
      int drawn = 0;
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) drawn += image->At(x, y).a != 0;
      EXPECT_GT(drawn, 40) << name << " is nearly blank";
      EXPECT_EQ(button->GetWindowTextLength(), 0) << name;
    }
  }
  EXPECT_EQ(buttons, 24);  // File 5, View 8, Section 9, Layer 2
}

// The colour buttons show their scales inside their frames: intensity dark
// on the left and light on the right, height tints and the colour bar red at
// the top and blue at the bottom.
TEST_F(PageLayoutTest, TheColourButtonsShowTheirScales) {
  ASSERT_NO_FATAL_FAILURE(LoadWithWorkFolder());
  const struct {
    UINT id;
    int x0, y0, x1, y1;  // a low and a high end of the scale
    gl_test_support::Rgba low, high;
  } cases[] = {{5004, 3, 12, 20, 12, {0, 0, 0, 255}, {255, 255, 255, 255}},
               {5005, 11, 20, 11, 3, {0, 0, 255, 255}, {255, 0, 0, 255}},
               {5020, 11, 20, 11, 3, {0, 0, 255, 255}, {255, 0, 0, 255}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::vector<std::uint8_t>* png = FindResourceBytes(L"PNG", c.id);
    ASSERT_NE(png, nullptr);
    std::string error;
    const auto image = gl_test_support::DecodePng(png->data(), png->size(), &error);
    ASSERT_TRUE(image.has_value()) << error;
    auto near = [](gl_test_support::Rgba a, gl_test_support::Rgba b) {
      return std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40 && a.a == 255;
    };
    EXPECT_TRUE(near(image->At(c.x0, c.y0), c.low));
    EXPECT_TRUE(near(image->At(c.x1, c.y1), c.high));
  }
}

// A picture of each page, at its design size and in a large bar: every
// image button shows its own picture where the button is, and every caption
// is drawn as text. With $PELLAM_GL_TEST_OUTPUT set the pictures go there.
TEST_F(PageLayoutTest, EveryPageDrawsItsButtonImagesAndCaptionsInPlace) {
  ASSERT_NO_FATAL_FAILURE(LoadWithWorkFolder(true));
  host.NewDocument();
  ASSERT_NE(ShowPage(0), nullptr);
  const char* out = std::getenv("PELLAM_GL_TEST_OUTPUT");
  for (const BarSize& size : {kBarSizes[0], kBarSizes[3]}) {
    if (size.width > 0) DockBar()->bar->MoveWindow(0, 0, size.width, size.height);
    for (int tab = 0; tab < 6; ++tab) {
      CWnd* page = ShowPage(tab);
      ASSERT_NE(page, nullptr);
      gl_test_support::Image picture;
      std::string error;
      ASSERT_TRUE(rhino_host::DrawWindowPicture(*page, &picture, &error)) << error;
      const std::string name = "page" + std::to_string(tab) + "_" + std::to_string(size.width);
      if (out != nullptr) gl_test_support::WritePng(picture, std::string(out) + "/" + name + ".png", &error);
      for (CWnd* child : page->Children()) {
        const CRect r = RectInParent(*child);
        const std::string control = name + " control " + std::to_string(child->GetDlgCtrlID());
        if (auto* button = dynamic_cast<CMFCButton*>(child)) {
          const std::vector<std::uint8_t>* png = FindResourceBytes(L"PNG", button->image_id());
          ASSERT_NE(png, nullptr) << control;
          const auto image = gl_test_support::DecodePng(png->data(), png->size(), &error);
          ASSERT_TRUE(image.has_value()) << error;
          // Every opaque pixel of the image, centred on the button.
          const int x0 = r.left + (r.Width() - image->width) / 2, y0 = r.top + (r.Height() - image->height) / 2;
          int opaque = 0, same = 0;
          for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
              const gl_test_support::Rgba want = image->At(x, y), got = picture.At(x0 + x, y0 + y);
              if (want.a != 255) continue;
              ++opaque;
              same += want.r == got.r && want.g == got.g && want.b == got.b;
            }
          EXPECT_GT(opaque, 0) << control;
          EXPECT_EQ(same, opaque) << control << ": the button's image is not where the button is";
          continue;
        }
        CString caption;
        child->GetWindowText(caption);
        if (caption.IsEmpty() || dynamic_cast<CEdit*>(child) != nullptr) continue;
        // Black glyph pixels (grey when disabled) inside the control.
        const gl_test_support::Rgba ink =
            child->IsWindowEnabled() ? gl_test_support::Rgba{0, 0, 0, 255} : gl_test_support::Rgba{160, 160, 160, 255};
        EXPECT_GT(gl_test_support::CountPixelsOfColour(picture, r.left, r.top, r.right, r.bottom, ink), 5)
            << control << " shows no caption";
      }
    }
  }
}

}  // namespace
}  // namespace nubra4rhino_test
