// The Layer page driven through its list, buttons, context menu and dialogs;
// the layer table it changes is the data singleton's.
#include <optional>

#include "Nubra4RhinoData.h"
#include "PlugInHostTest.h"
#include "mfc/afxwin.h"
#include "rhino_sdk/WindowPicture.h"

namespace nubra4rhino_test {
namespace {

constexpr int kLayerTab = 3;
constexpr int kList = 5065;
constexpr int kAll = 5066;
constexpr int kInv = 5067;
constexpr int kNameEdit = 5068;

struct LayerPageTest : PlugInHostTest {
  void SetUp() override {
    PlugInHostTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(LoadWithWorkFolder());
    host.NewDocument();
    files = &PlugInSymbol<Nubra4RhinoData*()>("_Z7GetDatav")()->m_files;
    SetColorDialogResponder([this](const ColorDialogRequest& request) {
      colour_requests.push_back(request.initial);
      return colour_answer;
    });
    win32::SetPopupMenuResponder([this](const win32::PopupMenuRequest& request) {
      menu.clear();
      for (const MenuItem& item : MenuItemsOf(request.menu)) menu.push_back(item.text.Text());
      return menu_answer;
    });
  }
  void TearDown() override {
    SetColorDialogResponder(nullptr);
    SetModalResponder(nullptr);
    win32::SetPopupMenuResponder(nullptr);
    PlugInHostTest::TearDown();
  }
  // The page shown; its rows follow the layer table from the next idle on.
  void Open() {
    page = ShowPage(kLayerTab);
    ASSERT_NE(page, nullptr);
    list = Item<CListCtrl>(page, kList);
    ASSERT_NE(list, nullptr);
    host.Idle();
  }
  bool Visible(int n) const {
    const std::uint8_t* visible = files->GetPointCloudLayerVisibleArray();
    return visible == nullptr || visible[n] != 0;
  }
  std::vector<std::uint8_t> ColourH(int n) const {
    const std::uint8_t* c = files->GetPointCloudLayerColorHRGBAArray() + n * 4;
    return {c[0], c[1], c[2], c[3]};
  }
  std::vector<std::uint8_t> ColourL(int n) const {
    const std::uint8_t* c = files->GetPointCloudLayerColorLRGBAArray() + n * 4;
    return {c[0], c[1], c[2], c[3]};
  }
  // The context menu over a row, answered with command (0: none).
  void ContextMenu(int row, int command) {
    menu_answer = command;
    list->TestRightClick(row, 1);
  }

  CWnd* page = nullptr;
  CListCtrl* list = nullptr;
  nbbase::NbmFiles* files = nullptr;
  std::vector<COLORREF> colour_requests;
  std::optional<COLORREF> colour_answer;
  std::vector<std::wstring> menu;
  int menu_answer = 0;
};

TEST_F(LayerPageTest, RowsShowTheLayerTable) {
  files->SetPointCloudLayerName(7, L"Walls");
  files->ChangePointCloudLayerVisible(9, false);
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(list->GetItemCount(), 256);
  EXPECT_EQ(list->GetItemText(0, 0), L"0");
  EXPECT_EQ(list->GetItemText(255, 0), L"255");
  EXPECT_EQ(list->GetItemData(200), 200u);
  EXPECT_EQ(list->GetItemText(7, 1), L"Walls");
  EXPECT_TRUE(list->GetCheck(8));
  EXPECT_FALSE(list->GetCheck(9));
  EXPECT_EQ(list->GetItemText(3, 2), L"-");
  EXPECT_EQ(list->GetItemText(3, 3), L"-");
}

TEST_F(LayerPageTest, ColourCellsTakeTheColourDialogAndShowTheColours) {
  const std::uint8_t low[4] = {1, 2, 3, 255};
  files->ChangePointCloudLayerColorLRGBA(5, low);
  ASSERT_NO_FATAL_FAILURE(Open());
  // Without colour H the L cell shows "-" and takes no click, even with L set.
  EXPECT_EQ(list->GetItemText(5, 3), L"-");
  list->TestClickSubItem(5, 3);
  EXPECT_TRUE(colour_requests.empty());

  colour_answer = RGB(10, 20, 30);
  list->TestClickSubItem(5, 2);
  ASSERT_EQ(colour_requests.size(), 1u);
  EXPECT_EQ(colour_requests[0], RGB(0, 0, 0));
  EXPECT_EQ(ColourH(5), (std::vector<std::uint8_t>{10, 20, 30, 255}));
  EXPECT_EQ(list->GetSelectedCount(), 0u);  // the click did not select the row
  host.Idle();
  EXPECT_EQ(list->GetItemText(5, 2), L"");
  EXPECT_EQ(list->GetItemText(5, 3), L"");
  for (const auto& cell : list->TestPaint()) {
    if (cell.item != 5 && cell.item != 6) continue;
    COLORREF expected = GetSysColor(COLOR_WINDOW);
    if (cell.item == 5 && cell.sub_item == 2) expected = RGB(10, 20, 30);
    if (cell.item == 5 && cell.sub_item == 3) expected = RGB(1, 2, 3);
    EXPECT_EQ(cell.background, expected) << cell.item << "," << cell.sub_item;
    EXPECT_EQ(cell.text, GetSysColor(COLOR_WINDOWTEXT));
  }

  colour_answer.reset();  // cancel changes nothing
  list->TestClickSubItem(5, 3);
  EXPECT_EQ(ColourL(5), (std::vector<std::uint8_t>{1, 2, 3, 255}));
}

TEST_F(LayerPageTest, UntickingOneOfTheSelectedRowsHidesThemAll) {
  ASSERT_NO_FATAL_FAILURE(Open());
  CRhinoDoc* doc = host.ActiveDoc();
  const int redraws = doc->redraw_count();
  list->TestToggleCheck(3);
  EXPECT_FALSE(Visible(3));
  EXPECT_TRUE(Visible(4));
  EXPECT_GT(doc->redraw_count(), redraws);

  list->TestSelectRows({10, 11, 12});
  list->TestToggleCheck(11);
  for (int n : {10, 11, 12}) {
    EXPECT_FALSE(Visible(n)) << n;
    EXPECT_FALSE(list->GetCheck(n)) << n;
  }
  EXPECT_TRUE(Visible(13));
}

TEST_F(LayerPageTest, InvertWithoutHiddenLayersHidesAllAndAllShowsThemAgain) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(files->GetPointCloudLayerVisibleArray(), nullptr);
  Item<CButton>(page, kInv)->TestClick();
  for (int n = 0; n < 256; ++n) ASSERT_FALSE(Visible(n)) << n;
  EXPECT_FALSE(list->GetCheck(0));  // rewritten at once, not at the next idle

  Item<CButton>(page, kAll)->TestClick();
  for (int n = 0; n < 256; ++n) ASSERT_TRUE(Visible(n)) << n;

  files->ChangePointCloudLayerVisible(2, false);
  Item<CButton>(page, kInv)->TestClick();
  EXPECT_TRUE(Visible(2));
  EXPECT_FALSE(Visible(3));
}

TEST_F(LayerPageTest, ContextMenuEntriesFollowTheSelection) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ContextMenu(0, 0);
  EXPECT_EQ(menu, std::vector<std::wstring>{L"Layer.ContextMenuSelectAllItems"});

  list->TestSelectRows({4});
  ContextMenu(4, 0);
  EXPECT_EQ(menu,
            (std::vector<std::wstring>{L"Layer.ContextMenuChangeName", L"", L"Layer.ContextMenuSetColorH",
                                       L"Layer.ContextMenuSetColorL", L"Layer.ContextMenuClearColor",
                                       L"Layer.ContextMenuClearColorL", L"", L"Layer.ContextMenuSelectAllItems"}));
  list->TestSelectRows({4, 5});
  ContextMenu(4, 0);  // no renaming: the separator would lead and goes
  ASSERT_EQ(menu.size(), 6u);
  EXPECT_EQ(menu[0], L"Layer.ContextMenuSetColorH");

  ContextMenu(4, 205);
  EXPECT_EQ(list->GetSelectedCount(), 256u);
}

TEST_F(LayerPageTest, ContextMenuSetsAndClearsColoursOfTheSelectedLayers) {
  ASSERT_NO_FATAL_FAILURE(Open());
  list->TestSelectRows({1, 2});
  colour_answer = RGB(200, 100, 50);
  ContextMenu(1, 202);  // colour L may be set through the menu while H is not
  EXPECT_EQ(ColourL(1), (std::vector<std::uint8_t>{200, 100, 50, 255}));
  EXPECT_EQ(ColourL(2), (std::vector<std::uint8_t>{200, 100, 50, 255}));
  ContextMenu(1, 201);
  EXPECT_EQ(ColourH(2), (std::vector<std::uint8_t>{200, 100, 50, 255}));

  list->TestSelectRows({1});
  ContextMenu(1, 204);  // clear L only
  EXPECT_EQ(ColourL(1)[3], 0);
  EXPECT_EQ(ColourH(1)[3], 255);
  list->TestSelectRows({2});
  ContextMenu(2, 203);  // clear both
  EXPECT_EQ(ColourL(2)[3], 0);
  EXPECT_EQ(ColourH(2)[3], 0);
}

TEST_F(LayerPageTest, RenamingGoesThroughTheNameDialog) {
  files->SetPointCloudLayerName(6, L"Old");
  ASSERT_NO_FATAL_FAILURE(Open());
  std::wstring shown;
  SetModalResponder([&shown](CDialog& dialog) {
    CString text;
    dialog.GetDlgItem(kNameEdit)->GetWindowText(text);
    shown = text.Text();
    dynamic_cast<CEdit*>(dialog.GetDlgItem(kNameEdit))->TestType(L"New name", false);
    return IDOK;
  });
  list->TestSelectRows({6});
  ContextMenu(6, 200);
  EXPECT_EQ(shown, L"Old");
  EXPECT_STREQ(files->GetPointCloudLayerName(6), L"New name");
  EXPECT_EQ(list->GetItemText(6, 1), L"Old");  // the row follows at the next idle
  host.Idle();
  EXPECT_EQ(list->GetItemText(6, 1), L"New name");

  SetModalResponder([](CDialog&) { return IDCANCEL; });
  ContextMenu(6, 200);
  EXPECT_STREQ(files->GetPointCloudLayerName(6), L"New name");
}

// At the page's design size the columns are wider than the list: a scroll bar
// shows along its bottom, scrolling fully right brings the last heading whole
// into view, and a click at a cell's place on screen reaches that column.
TEST_F(LayerPageTest, ColumnsWiderThanTheListScrollSideways) {
  const std::uint8_t high[4] = {9, 9, 9, 255};
  files->ChangePointCloudLayerColorHRGBA(0, high);
  ASSERT_NO_FATAL_FAILURE(Open());
  const CSize design = dynamic_cast<CRhinoUiDialog*>(page)->MinSize();
  page->MoveWindow(0, 0, design.cx, design.cy);
  CRect r;
  list->GetWindowRect(&r);
  page->ScreenToClient(&r);
  const int view = static_cast<int>(r.Width()) - 2;  // inside the 1-pixel border
  int columns = 0;
  for (int c = 0; c < list->GetColumnCount(); ++c) columns += list->GetColumnWidth(c);
  ASSERT_GT(columns, view);
  const int last_left = columns - list->GetColumnWidth(3);

  // Picture coordinates: the bar's middle row, just inside its arrow buttons.
  const int bar_y = static_cast<int>(r.bottom) - 1 - CListCtrl::kScrollBarSize / 2;
  const int track_left = static_cast<int>(r.left) + 1 + CListCtrl::kScrollBarSize + 1;
  const int track_right = static_cast<int>(r.right) - 1 - CListCtrl::kScrollBarSize - 2;
  const gl_test_support::Rgba thumb{0, 122, 217, 255}, ink{0, 0, 0, 255};
  auto picture = [&] {
    gl_test_support::Image image;
    std::string error;
    EXPECT_TRUE(rhino_host::DrawWindowPicture(*page, &image, &error)) << error;
    return image;
  };
  const gl_test_support::Image before = picture();
  EXPECT_EQ(before.At(track_left, bar_y), thumb);
  EXPECT_NE(before.At(track_right, bar_y), thumb);

  list->Scroll(CSize(10000, 0));
  ASSERT_EQ(list->GetHorizontalScroll(), columns - view);
  const gl_test_support::Image after = picture();
  EXPECT_NE(after.At(track_left, bar_y), thumb);
  EXPECT_EQ(after.At(track_right, bar_y), thumb);
  // The heading's text 4 pixels into its column; its last character inked
  // and inside the view.
  const std::wstring heading = list->GetColumnHeading(3).GetString();
  const int text_end = static_cast<int>(r.left) + 1 + last_left - list->GetHorizontalScroll() + 4 +
                       rhino_host::PictureTextWidth(heading);
  EXPECT_LE(text_end, r.right - 1);
  EXPECT_GT(gl_test_support::CountPixelsOfColour(after, text_end - rhino_host::kPictureCharWidth, r.top + 1, text_end,
                                                 r.top + 1 + CListCtrl::kHeaderHeight, ink),
            3);

  // A click a little inside the last column's left edge on screen, row 0.
  colour_answer = RGB(40, 50, 60);
  const int x = last_left - list->GetHorizontalScroll() + 3, y = CListCtrl::kHeaderHeight + 4;
  list->SendMessage(WM_LBUTTONDOWN, 0, static_cast<LPARAM>(MAKEWPARAM(x, y)));
  ASSERT_EQ(colour_requests.size(), 1u);
  EXPECT_EQ(ColourL(0), (std::vector<std::uint8_t>{40, 50, 60, 255}));
  EXPECT_EQ(ColourH(0), (std::vector<std::uint8_t>{9, 9, 9, 255}));

  // A click on the scroll bar reaches no row.
  list->SendMessage(WM_LBUTTONDOWN, 0, static_cast<LPARAM>(MAKEWPARAM(x, r.Height() - 1 - 4)));
  EXPECT_EQ(colour_requests.size(), 1u);
}

}  // namespace
}  // namespace nubra4rhino_test
