// What every page of the dock bar shows: controls of a real size inside the
// page, none over another, and an image on every image button.
#include "PlugInHostTest.h"
#include "mfc/afxwin.h"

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

TEST_F(PageLayoutTest, EveryControlHasASizeInsideItsPageAndCoversNoOther) {
  ASSERT_NO_FATAL_FAILURE(LoadWithWorkFolder(true));  // developer mode: the SdkCheck page too
  host.NewDocument();
  for (int tab = 0; tab < 6; ++tab) {
    CWnd* page = ShowPage(tab);
    ASSERT_NE(page, nullptr) << tab;
    CRect client;
    page->GetClientRect(&client);
    std::vector<std::pair<CWnd*, CRect>> boxes;
    for (CWnd* child : page->Children()) {
      if (dynamic_cast<CToolTipCtrl*>(child) != nullptr) continue;
      const CRect r = RectInParent(*child);
      const std::string name = "page " + std::to_string(tab) + " control " + std::to_string(child->GetDlgCtrlID());
      EXPECT_GT(r.Width(), 0) << name;
      EXPECT_GT(r.Height(), 0) << name;
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
          << name << " at " << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << " outside "
          << client.right << " x " << client.bottom;
      boxes.emplace_back(child, r);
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
            << " overlap";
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

}  // namespace
}  // namespace nubra4rhino_test
