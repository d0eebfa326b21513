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
      {
        // The page fills the bar beside the tab strip, never below its
        // design size; the bar's client never below its own.
        CRect bar_client;
        bar->DockBarClientWnd()->GetClientRect(&bar_client);
        if (size.width > 0) {
          EXPECT_EQ(bar_client.Width(), std::max(client_min.cx, static_cast<LONG>(size.width))) << at;
          EXPECT_EQ(bar_client.Height(), std::max(client_min.cy, static_cast<LONG>(size.height))) << at;
        }
        const CRect area = dynamic_cast<CRhinoUiTabPageCtrl*>(page->GetParent())->PageArea();
        EXPECT_GT(area.left + area.top, 0) << tab << at << ": the page covers the tab strip";
        EXPECT_EQ(client.Width(), std::max(design.cx, area.Width())) << tab << at;
        EXPECT_EQ(client.Height(), std::max(design.cy, area.Height())) << tab << at;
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
        int columns = 0;
        for (int c = 0; list->GetColumnWidth(c) > 0; ++c) columns += list->GetColumnWidth(c);
        if (tab == 0) {
          EXPECT_LE(columns, r.Width()) << name << ": the columns overflow the list";
        }
        // The Layer page's names take what the other columns, the borders
        // and the scroll bar leave, never less than their heading's width
        // (the list then scrolls sideways).
        if (tab == 3) {
          const int others = columns - list->GetColumnWidth(1);
          const int heading = list->GetStringWidth(list->GetColumnHeading(1).GetString()) + 12;
          EXPECT_EQ(list->GetColumnWidth(1), std::max(static_cast<int>(r.Width()) - 21 - others, heading)) << name;
          if (size.width >= 900) {
            EXPECT_EQ(columns + 21, r.Width()) << name << ": a wide list is filled";
          }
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
          // Image buttons without a border between them would read as one.
          const bool buttons = dynamic_cast<CMFCButton*>(boxes[i].first) != nullptr &&
                               dynamic_cast<CMFCButton*>(boxes[j].first) != nullptr;
          EXPECT_FALSE(buttons && a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom)
              << "page " << tab << ": " << boxes[i].first->GetDlgCtrlID() << " and " << boxes[j].first->GetDlgCtrlID()
              << " touch" << at;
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

// The bar as made (the runner's size) drawn whole: a tab with its title
// beside the page for each page, the File page's controls all inside.
TEST_F(PageLayoutTest, BarPictureShowsTheTabStripBesideTheWholeFilePage) {
  ASSERT_NO_FATAL_FAILURE(LoadWithWorkFolder());
  host.NewDocument();
  CWnd* page = ShowPage(0);
  ASSERT_NE(page, nullptr);
  CWnd* client = DockBar()->bar->DockBarClientWnd();
  auto* tabs = dynamic_cast<CRhinoUiTabPageCtrl*>(page->GetParent());
  ASSERT_NE(tabs, nullptr);
  gl_test_support::Image picture;
  std::string error;
  ASSERT_TRUE(rhino_host::DrawWindowPicture(*client, &picture, &error)) << error;
  CRect tabs_rect;
  tabs->GetWindowRect(&tabs_rect);
  client->ScreenToClient(&tabs_rect);
  const rhino_host::TabStrip strip =
      rhino_host::LayOutTabStrip(*tabs, static_cast<int>(tabs_rect.Width()), static_cast<int>(tabs_rect.Height()));
  ASSERT_EQ(strip.tabs.size(), 5u);
  for (std::size_t i = 0; i < strip.tabs.size(); ++i) {
    CRect tab = strip.tabs[i];
    tab.OffsetRect(tabs_rect.left, tabs_rect.top);
    EXPECT_GT(gl_test_support::CountPixelsOfColour(picture, tab.left + 1, tab.top + 1, tab.right - 1, tab.bottom - 1,
                                                   gl_test_support::Rgba{0, 0, 0, 255}),
              10)
        << "tab " << i << " shows no title";
    // The page stands beside the strip, not over it.
    EXPECT_FALSE(tab.right > strip.page.left && tab.bottom > strip.page.top) << "tab " << i;
  }
  CRect bar;
  client->GetClientRect(&bar);
  for (CWnd* child : page->Children()) {
    CRect r;
    child->GetWindowRect(&r);
    client->ScreenToClient(&r);
    EXPECT_TRUE(r.left >= bar.left && r.top >= bar.top && r.right <= bar.right && r.bottom <= bar.bottom)
        << "control " << child->GetDlgCtrlID() << " is cut by the bar";
  }
}

// Every caption of every page fits its control at the page's design size, and
// a label's text keeps clear of the control beside it,
// measured as pictures draw text (as wide as the platform's dialog font), in
// each language: a group's caption between its frame's ends, a check box's
// beside its box, a button's inside its edges; a caption of more lines than
// its control holds is cut too; the Section and Layer lists' headings fit their
// columns.
struct CaptionFitTest : PageLayoutTest, ::testing::WithParamInterface<unsigned> {};

TEST_P(CaptionFitTest, EveryCaptionFitsItsControlAtTheDesignSize) {
  fs::copy_file(NUBRA4RHINO_STRING_POOL, root / "plugin" / "Nubra4Rhino.str", fs::copy_options::overwrite_existing);
  RhinoApp().AppSettings().AppearanceSettings().m_language_identifier = GetParam();
  ASSERT_NO_FATAL_FAILURE(LoadWithWorkFolder(true));
  host.NewDocument();
  auto* tabs = dynamic_cast<CRhinoUiTabPageCtrl*>(ShowDockBarTabs());
  ASSERT_NE(tabs, nullptr);
  for (int tab = 0; tab < tabs->PageCount(); ++tab) {
    CWnd* page = tabs->Page(tab);
    const CSize design = MinSizeOf(page);
    page->MoveWindow(0, 0, design.cx, design.cy);
    for (CWnd* child : page->Children()) {
      CString caption;
      child->GetWindowText(caption);
      // The Section and Layer lists' headings between the header's margins
      // (4 pixels before the text, 2 after).
      if (auto* list = dynamic_cast<CListCtrl*>(child);
          list != nullptr && (child->GetDlgCtrlID() == 5064 || child->GetDlgCtrlID() == 5065))
        for (int column = 0; column < list->GetColumnCount(); ++column) {
          const CString heading = list->GetColumnHeading(column);
          EXPECT_LE(rhino_host::PictureTextWidth(heading.GetString()), list->GetColumnWidth(column) - 6)
              << "page " << tab << " list " << child->GetDlgCtrlID() << " heading \""
              << win32::WideToUtf8(heading.GetString()) << "\" is cut";
        }
      if (caption.IsEmpty() || dynamic_cast<CEdit*>(child) != nullptr) continue;
      const CRect r = RectInParent(*child);
      int room = static_cast<int>(r.Width());
      if (dynamic_cast<CButton*>(child) != nullptr) {
        const DWORD type = child->GetStyle() & 0xF;
        const bool box =
            type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
        room -= type == BS_GROUPBOX ? 16 : box ? 17 : 4;
      }
      const int lines = std::max<int>(1, static_cast<int>(r.Height()) / rhino_host::kPictureCharHeight);
      const int width = rhino_host::PictureTextWidth(caption.GetString());
      EXPECT_LE(width, room * lines) << "page " << tab << " control " << child->GetDlgCtrlID() << " \""
                                     << win32::WideToUtf8(caption.GetString()) << "\" is cut";
      // A label's text ends 2 pixels or more before the control beside it.
      if (dynamic_cast<CStatic*>(child) == nullptr) continue;
      for (CWnd* other : page->Children()) {
        if (other == child || dynamic_cast<CToolTipCtrl*>(other) != nullptr || IsGroupBox(*other)) continue;
        const CRect o = RectInParent(*other);
        if (o.top >= r.bottom || r.top >= o.bottom || o.left <= r.left) continue;
        EXPECT_LE(r.left + std::min(width, room) + 2, o.left)
            << "page " << tab << " label " << child->GetDlgCtrlID() << " \"" << win32::WideToUtf8(caption.GetString())
            << "\" runs into control " << other->GetDlgCtrlID();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, CaptionFitTest, ::testing::Values(1033u, 1041u, 2052u));

}  // namespace
}  // namespace nubra4rhino_test
