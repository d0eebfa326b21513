// Each control verb raises what a user's action raises, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mfc/afxwin.h"

namespace {

// The IDs after kCheck count up by one, so kRadio1 to kRadio3 form the range that OnRadio handles.
// That handler logs the offset from kRadio1, so kRadio2 logs 1.
enum : UINT { kDialog = 900, kCheck = 1001, kRadio1, kRadio2, kRadio3, kEdit, kCombo, kList, kSlider, kSpin, kPush };

// Records every routed notification as text.
class RecordingDialog : public CDialog {
 public:
  // The template with this ID must be registered before Create.
  RecordingDialog() : CDialog(kDialog) {}
  std::vector<std::string> log;
  std::vector<std::string> focus_log;  // kept apart: every verb may move the focus
  // When set, PreTranslateMessage takes Enter.
  bool take_enter = false;
  // When set, OnItemChanging returns 1, which the list treats as a veto and keeps the old state.
  bool veto_changing = false;
  // These members are bound to the template's controls by DoDataExchange.
  CListCtrl list;
  CSliderCtrl slider;
  CSpinButtonCtrl spin;
  CEdit edit;
  CComboBox combo;
  // Applied by the custom-draw handler to column 1 of odd rows.
  COLORREF odd_row_colour = RGB(200, 0, 0);

 protected:
  // Each DDX_Control puts the member in place of the template's control, so GetDlgItem returns the
  // member itself.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, kList, list);
    DDX_Control(dx, kSlider, slider);
    DDX_Control(dx, kSpin, spin);
    DDX_Control(dx, kEdit, edit);
    DDX_Control(dx, kCombo, combo);
  }
  void OnCheck() { log.push_back("BN_CLICKED check"); }
  void OnRadio(UINT id) { log.push_back("BN_CLICKED radio " + std::to_string(id - kRadio1)); }
  void OnEditChange() { log.push_back("EN_CHANGE"); }
  void OnEditLeft() { focus_log.push_back("EN_KILLFOCUS"); }
  void OnComboLeft() { focus_log.push_back("CBN_KILLFOCUS"); }
  // Logs every key press with its code, marking keys aimed at the edit. It takes only Enter, and
  // only when take_enter is set, so Tab passes on to focus movement. Example: Enter on the edit
  // logs "WM_KEYDOWN 13 edit".
  BOOL PreTranslateMessage(MSG* message) override {
    if (message->message != WM_KEYDOWN) return FALSE;
    focus_log.push_back("WM_KEYDOWN " + std::to_string(message->wParam) +
                        (message->hwnd == edit.GetSafeHwnd() ? " edit" : ""));
    return take_enter && message->wParam == VK_RETURN;
  }
  void OnComboSel() { log.push_back("CBN_SELCHANGE " + std::to_string(combo.GetCurSel())); }
  void OnComboEdit() { log.push_back("CBN_EDITUPDATE"); }
  // Logs the row with its old and new state as numbers; the result it sets decides whether the
  // change goes ahead.
  void OnItemChanging(NMHDR* h, LRESULT* result) {
    auto* c = reinterpret_cast<NMLISTVIEW*>(h);
    log.push_back("LVN_ITEMCHANGING " + std::to_string(c->iItem) + " " + std::to_string(c->uOldState) + "->" +
                  std::to_string(c->uNewState));
    *result = veto_changing ? 1 : 0;
  }
  void OnItemChanged(NMHDR* h, LRESULT*) {
    auto* c = reinterpret_cast<NMLISTVIEW*>(h);
    log.push_back("LVN_ITEMCHANGED " + std::to_string(c->iItem));
  }
  void OnListClick(NMHDR* h, LRESULT*) {
    auto* c = reinterpret_cast<NMITEMACTIVATE*>(h);
    log.push_back("NM_CLICK " + std::to_string(c->iItem) + "," + std::to_string(c->iSubItem));
  }
  void OnListRClick(NMHDR*, LRESULT*) { log.push_back("NM_RCLICK"); }
  void OnContextMenu(CWnd* w, CPoint) { log.push_back(std::string("WM_CONTEXTMENU ") + (w == &list ? "list" : "?")); }
  // The prepaint stage asks for item notifications, and the item stage asks for sub-item
  // notifications. At the sub-item stage, column 1 of odd rows gets odd_row_colour, and every cell
  // reports CDRF_NEWFONT.
  void OnCustomDraw(NMHDR* h, LRESULT* result) {
    auto* d = reinterpret_cast<NMLVCUSTOMDRAW*>(h);
    if (d->nmcd.dwDrawStage == CDDS_PREPAINT)
      *result = CDRF_NOTIFYITEMDRAW;
    else if (d->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
      *result = CDRF_NOTIFYSUBITEMDRAW;
    else {
      if (d->nmcd.dwItemSpec % 2 == 1 && d->iSubItem == 1) d->clrTextBk = odd_row_colour;
      *result = CDRF_NEWFONT;
    }
  }
  // Logs the scroll code, the position the message carries, the slider's position after the
  // scroll, and whether the bar is the slider.
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    log.push_back("WM_HSCROLL " + std::to_string(code) + " " + std::to_string(pos) + " " +
                  std::to_string(slider.GetPos()) + (reinterpret_cast<CWnd*>(bar) == &slider ? " slider" : " ?"));
  }
  void OnSpin(NMHDR* h, LRESULT*) {
    auto* c = reinterpret_cast<NMUPDOWN*>(h);
    log.push_back("UDN_DELTAPOS " + std::to_string(c->iPos) + " " + std::to_string(c->iDelta));
  }
  void OnSize(UINT, int cx, int cy) { log.push_back("WM_SIZE " + std::to_string(cx) + "x" + std::to_string(cy)); }
  DECLARE_MESSAGE_MAP()
};

// WM_COMMAND and WM_NOTIFY entries match on both code and control ID; the three WM_ entries route
// by message alone.
BEGIN_MESSAGE_MAP(RecordingDialog, CDialog)
ON_BN_CLICKED(kCheck, OnCheck)
ON_COMMAND_RANGE(kRadio1, kRadio3, OnRadio)
ON_EN_CHANGE(kEdit, OnEditChange)
ON_EN_KILLFOCUS(kEdit, OnEditLeft)
ON_CBN_KILLFOCUS(kCombo, OnComboLeft)
ON_CBN_SELCHANGE(kCombo, OnComboSel)
ON_CBN_EDITUPDATE(kCombo, OnComboEdit)
ON_NOTIFY(LVN_ITEMCHANGING, kList, OnItemChanging)
ON_NOTIFY(LVN_ITEMCHANGED, kList, OnItemChanged)
ON_NOTIFY(NM_CLICK, kList, OnListClick)
ON_NOTIFY(NM_RCLICK, kList, OnListRClick)
ON_NOTIFY(NM_CUSTOMDRAW, kList, OnCustomDraw)
ON_NOTIFY(UDN_DELTAPOS, kSpin, OnSpin)
ON_WM_CONTEXTMENU()
ON_WM_HSCROLL()
ON_WM_SIZE()
END_MESSAGE_MAP()

void RegisterTemplate() {
  // Ten controls in dialog units; their order here becomes the dialog's child order.
  DialogTemplate t{L"Test", {0, 0, 200, 200}, {}};
  t.items = {
      {ControlKind::kButton, kCheck, L"Check", {4, 4, 60, 14}, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX},
      {ControlKind::kButton, kRadio1, L"A", {4, 20, 60, 30}, WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON},
      {ControlKind::kButton, kRadio2, L"B", {4, 32, 60, 42}, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON},
      {ControlKind::kButton, kRadio3, L"C", {4, 44, 60, 54}, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON},
      {ControlKind::kEdit, kEdit, L"", {4, 60, 100, 72}, WS_CHILD | WS_VISIBLE | WS_GROUP},
      {ControlKind::kComboBox, kCombo, L"", {4, 76, 100, 90}, WS_CHILD | WS_VISIBLE | CBS_DROPDOWN},
      {ControlKind::kListCtrl, kList, L"", {4, 94, 196, 160}},
      {ControlKind::kSlider, kSlider, L"", {4, 164, 100, 176}},
      {ControlKind::kSpin, kSpin, L"", {104, 164, 114, 176}},
      {ControlKind::kButton, kPush, L"Push", {120, 164, 160, 176}, WS_CHILD | WS_VISIBLE | WS_DISABLED},
  };
  // Registered again before each test; registration replaces any earlier template with the same
  // ID.
  RegisterDialogTemplate(kDialog, t);
}

// Each test gets a created dialog with two columns and three rows.
struct DialogFixture : ::testing::Test {
  void SetUp() override {
    RegisterTemplate();
    ASSERT_TRUE(dialog.Create(kDialog));
    dialog.list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES);
    dialog.list.InsertColumn(0, L"Name", LVCFMT_LEFT, 80);
    dialog.list.InsertColumn(1, L"Value", LVCFMT_LEFT, 60);
    for (int i = 0; i < 3; ++i) dialog.list.InsertItem(i, L"row");
    // Drops whatever setup logged, so tests see only their own actions.
    dialog.log.clear();
  }
  RecordingDialog dialog;
};

// The focus moves with the verbs as with a person's hands: the control it
// leaves tells its parent first; a key goes through the parents'
// PreTranslateMessage, and a Tab no one takes moves the focus on.
TEST_F(DialogFixture, TheFocusFollowsTheVerbsAndTheControlItLeavesTells) {
  // Shown first, so its controls count as visible for Tab.
  dialog.ShowWindow(SW_SHOW);
  // Typing the whole text at once gives the edit the focus.
  dialog.edit.TestType(L"1", false);
  EXPECT_EQ(CWnd::GetFocus(), &dialog.edit);
  dialog.edit.TestType(L"2", true);  // typing on: no focus change
  EXPECT_TRUE(dialog.focus_log.empty());
  // The click takes the focus, so the edit reports leaving before the button's click is logged.
  static_cast<CButton*>(dialog.GetDlgItem(kCheck))->TestClick();
  EXPECT_EQ(dialog.focus_log, std::vector<std::string>{"EN_KILLFOCUS"});
  EXPECT_EQ(dialog.log.back(), "BN_CLICKED check") << "the click comes after the edit was left";
  // The combo takes the focus by typing, then loses it to the slider.
  dialog.combo.TestType(L"x");
  dialog.slider.TestScroll(SB_LINERIGHT);
  EXPECT_EQ(dialog.focus_log.back(), "CBN_KILLFOCUS");

  dialog.focus_log.clear();
  dialog.edit.TestType(L"3", false);
  dialog.take_enter = true;
  // The dialog's PreTranslateMessage takes Enter, so no Tab handling follows.
  dialog.edit.TestPressKey(VK_RETURN);
  EXPECT_EQ(dialog.focus_log, std::vector<std::string>{"WM_KEYDOWN 13 edit"});
  EXPECT_EQ(CWnd::GetFocus(), &dialog.edit) << "Enter leaves the focus where it is";
  // Tab is not taken; the combo, next in child order after the edit, gets the focus, and the edit
  // reports leaving after the key is logged.
  dialog.edit.TestPressKey(VK_TAB);
  EXPECT_EQ(dialog.focus_log, (std::vector<std::string>{"WM_KEYDOWN 13 edit", "WM_KEYDOWN 9 edit", "EN_KILLFOCUS"}));
  EXPECT_EQ(CWnd::GetFocus(), &dialog.combo) << "the next control";

  dialog.focus_log.clear();
  // Hiding the dialog makes the focused combo invisible, so the focus is cleared and the combo is
  // told.
  dialog.ShowWindow(SW_HIDE);
  EXPECT_EQ(dialog.focus_log, std::vector<std::string>{"CBN_KILLFOCUS"}) << "hidden with its page";
  EXPECT_EQ(CWnd::GetFocus(), nullptr);
  dialog.edit.TestType(L"4", false);
  // Destruction clears any focus inside the dialog without a message, so the log keeps only the
  // earlier entry.
  dialog.DestroyWindow();
  EXPECT_EQ(CWnd::GetFocus(), nullptr);
  EXPECT_EQ(dialog.focus_log, std::vector<std::string>{"CBN_KILLFOCUS"}) << "destroyed without a word";
}

TEST_F(DialogFixture, EachVerbRaisesItsNotificationsInOrder) {
  using Log = std::vector<std::string>;
  struct Case {
    const char* verb;
    std::function<void(RecordingDialog&)> act;
    Log expected;
  };
  // Selection adds the selected and focused states.
  const UINT sel = LVIS_SELECTED | LVIS_FOCUSED;
  // Unchecked and checked values as the log prints them, combined with sel to build the expected
  // strings.
  const std::string unchecked = std::to_string(1u << 12), checked = std::to_string(2u << 12);
  // Worked values: selecting row 2 goes from unchecked to unchecked plus sel. SB_LINERIGHT from 0
  // on range 0..10 logs code 1, message position 0 and slider position 1. SB_PAGELEFT stops at 0.
  // SB_THUMBTRACK carries 7 in the message. The spin logs the position before the change, 0, with
  // delta -1. The disabled button logs nothing.
  std::vector<Case> cases = {
      {"click check box",
       [](auto& d) { static_cast<CButton*>(d.GetDlgItem(kCheck))->TestClick(); },
       {"BN_CLICKED check"}},
      {"click radio",
       [](auto& d) { static_cast<CButton*>(d.GetDlgItem(kRadio2))->TestClick(); },
       {"BN_CLICKED radio 1"}},
      {"click disabled", [](auto& d) { static_cast<CButton*>(d.GetDlgItem(kPush))->TestClick(); }, {}},
      {"type per keystroke", [](auto& d) { d.edit.TestType(L"ab", true); }, {"EN_CHANGE", "EN_CHANGE"}},
      {"type whole", [](auto& d) { d.edit.TestType(L"abc", false); }, {"EN_CHANGE"}},
      {"choose combo item",
       [](auto& d) { d.combo.AddString(L"x"), d.combo.AddString(L"y"), d.combo.TestChoose(1); },
       {"CBN_SELCHANGE 1"}},
      {"type into combo", [](auto& d) { d.combo.TestType(L"5"); }, {"CBN_EDITUPDATE"}},
      {"select rows",
       [](auto& d) { d.list.TestSelectRows({2}); },
       {"LVN_ITEMCHANGING 2 " + unchecked + "->" + std::to_string((1u << 12) | sel), "LVN_ITEMCHANGED 2"}},
      {"toggle row check",
       [](auto& d) { d.list.TestToggleCheck(1); },
       {"LVN_ITEMCHANGING 1 " + unchecked + "->" + checked, "LVN_ITEMCHANGED 1", "NM_CLICK 1,0"}},
      {"click sub-item",
       [](auto& d) { d.list.TestClickSubItem(0, 1); },
       {"LVN_ITEMCHANGING 0 " + unchecked + "->" + std::to_string((1u << 12) | sel), "LVN_ITEMCHANGED 0",
        "NM_CLICK 0,1"}},
      {"right click", [](auto& d) { d.list.TestRightClick(0, 0); }, {"NM_RCLICK", "WM_CONTEXTMENU list"}},
      {"slider line right",
       [](auto& d) { d.slider.SetRange(0, 10), d.slider.TestScroll(SB_LINERIGHT); },
       {"WM_HSCROLL 1 0 1 slider"}},
      {"slider page left clamps",
       [](auto& d) { d.slider.SetRange(0, 10), d.slider.TestScroll(SB_PAGELEFT); },
       {"WM_HSCROLL 2 0 0 slider"}},
      {"slider thumb track",
       [](auto& d) { d.slider.SetRange(0, 10), d.slider.TestScroll(SB_THUMBTRACK, 7); },
       {"WM_HSCROLL 5 7 7 slider"}},
      {"slider end scroll", [](auto& d) { d.slider.TestScroll(SB_ENDSCROLL); }, {"WM_HSCROLL 8 0 0 slider"}},
      {"spin", [](auto& d) { d.spin.SetRange(-1, 1), d.spin.TestSpin(-1); }, {"UDN_DELTAPOS 0 -1"}},
      {"resize", [](auto& d) { d.MoveWindow(0, 0, 300, 200); }, {"WM_SIZE 300x200"}},
  };
  // Each case gets a fresh dialog, so a checked radio or a moved slider from one case cannot reach
  // the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verb);
    RecordingDialog d;
    ASSERT_TRUE(d.Create(kDialog));
    // Only checkboxes here, unlike the fixture's list, which also has full-row selection and grid
    // lines.
    d.list.SetExtendedStyle(LVS_EX_CHECKBOXES);
    d.list.InsertColumn(0, L"Name", LVCFMT_LEFT, 80);
    d.list.InsertColumn(1, L"Value", LVCFMT_LEFT, 60);
    for (int i = 0; i < 3; ++i) d.list.InsertItem(i, L"row");
    d.log.clear();
    c.act(d);
    EXPECT_EQ(d.log, c.expected);
  }
}

TEST_F(DialogFixture, ListStateFollowsVerbsAndVetoes) {
  CListCtrl& list = dialog.list;
  // The selection mark is the first row selected, and the positions list rows in ascending order.
  list.TestSelectRows({0, 2});
  EXPECT_EQ(list.GetSelectedCount(), 2u);
  std::vector<int> selected;
  for (POSITION p = list.GetFirstSelectedItemPosition(); p != nullptr;) selected.push_back(list.GetNextSelectedItem(p));
  EXPECT_EQ(selected, (std::vector<int>{0, 2}));
  EXPECT_EQ(list.GetSelectionMark(), 0);

  list.TestToggleCheck(1);
  EXPECT_TRUE(list.GetCheck(1));
  dialog.veto_changing = true;
  // The second toggle is vetoed, so row 1 stays checked.
  list.TestToggleCheck(1);
  EXPECT_TRUE(list.GetCheck(1)) << "a vetoed change keeps the state";
  dialog.veto_changing = false;

  LVHITTESTINFO hit;
  // x 85 is past the first column's width of 80, so it lands in column 1; y is 3 pixels into the
  // third row, so it lands on row 2.
  hit.pt = {85, CListCtrl::kHeaderHeight + CListCtrl::kRowHeight * 2 + 3};
  EXPECT_EQ(list.SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 2);
  EXPECT_EQ(hit.iSubItem, 1);
  // Just below the header and 5 pixels from the left, the point falls on the row's checkbox image.
  hit.pt = {5, CListCtrl::kHeaderHeight + 1};
  list.SubItemHitTest(&hit);
  EXPECT_EQ(hit.flags, LVHT_ONITEMSTATEICON);
  hit.pt = {5, 5};
  EXPECT_EQ(list.SubItemHitTest(&hit), -1) << "the header is no row";
}

TEST_F(DialogFixture, PaintRecordsTheColoursCustomDrawSets) {
  // Three rows times two columns; only row 1, column 1 gets the custom colour.
  auto cells = dialog.list.TestPaint();
  ASSERT_EQ(cells.size(), 6u);
  for (const auto& c : cells) {
    bool coloured = c.item % 2 == 1 && c.sub_item == 1;
    EXPECT_EQ(c.background, coloured ? RGB(200, 0, 0) : GetSysColor(COLOR_WINDOW)) << c.item << "," << c.sub_item;
    EXPECT_EQ(c.text, GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_TRUE(c.new_font);
  }
}

TEST_F(DialogFixture, RadioGroupKeepsOneChecked) {
  auto* a = static_cast<CButton*>(dialog.GetDlgItem(kRadio1));
  auto* c = static_cast<CButton*>(dialog.GetDlgItem(kRadio3));
  a->TestClick();
  // Radio 1 starts the group with WS_GROUP, so checking radio 3 unchecks it.
  c->TestClick();
  EXPECT_EQ(a->GetCheck(), BST_UNCHECKED);
  EXPECT_EQ(c->GetCheck(), BST_CHECKED);
}

TEST_F(DialogFixture, WindowTreeKeepsOrderRectsAndState) {
  CWnd* first = dialog.GetWindow(GW_CHILD);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetDlgCtrlID(), static_cast<int>(kCheck));
  EXPECT_EQ(first->GetWindow(GW_HWNDNEXT)->GetDlgCtrlID(), static_cast<int>(kRadio1));
  // Still ten children after five were swapped for members, because the swap keeps each child's
  // place.
  EXPECT_EQ(dialog.Children().size(), 10u);
  EXPECT_EQ(dialog.GetDlgItem(kList), &dialog.list) << "DDX_Control puts the member in the template's place";
  CRect r;
  dialog.list.GetWindowRect(&r);
  EXPECT_EQ(r, CRect(6, 152, 294, 260));  // dialog units (4, 94, 196, 160) through base units 6/4 and 13/8
  EXPECT_FALSE(dialog.GetDlgItem(kPush)->IsWindowEnabled());
  // The member's handle maps back to the member itself.
  EXPECT_EQ(CWnd::FromHandle(dialog.list.GetSafeHwnd()), &dialog.list);
}

TEST(Menu, TrackPopupMenuShowsItemsAndSendsTheChosenCommand) {
  struct Owner : CWnd {
    std::vector<UINT> commands;
    // Takes the command before the message map, so the test records the ID that TrackPopupMenu
    // sends.
    BOOL OnCommand(WPARAM w, LPARAM) override { return commands.push_back(LOWORD(w)), TRUE; }
  } owner;
  owner.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 10, 10), nullptr, 1);
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, 200, L"One");
  menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING, 201, L"Two");
  menu.AppendMenu(MF_SEPARATOR);
  EXPECT_EQ(menu.GetMenuItemCount(), 4u);
  // Dropping the trailing separator leaves three items, with "Two" at position 2.
  menu.RemoveMenu(3, MF_BYPOSITION);
  EXPECT_EQ(menu.GetMenuItemID(2), 201u);
  std::vector<std::wstring> shown;
  // The responder answers the popup in place of a user, records the item texts it is shown and
  // picks 201.
  win32::SetPopupMenuResponder([&](const win32::PopupMenuRequest& r) {
    for (const auto& item : MenuItemsOf(r.menu)) shown.push_back(item.text.Text());
    return 201;
  });
  // TPM_RETURNCMD is not requested, so the choice goes to the owner as WM_COMMAND and the call
  // returns TRUE.
  EXPECT_TRUE(menu.TrackPopupMenu(TPM_LEFTBUTTON, 5, 5, &owner));
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"One", L"", L"Two"}));
  EXPECT_EQ(owner.commands, (std::vector<UINT>{201}));
  // Reset so later tests do not answer through this lambda.
  win32::SetPopupMenuResponder(nullptr);
}

}  // namespace

namespace {

TEST(Gdi, MemoryContextFillsTheSelectedBitmap) {
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 8, 4));
  ASSERT_NE(dc.SelectObject(&bitmap), nullptr);
  CBrush brush(RGB(10, 20, 30));
  // Covers columns 2 to 4 and rows 1 to 2; the right and bottom edges stay unfilled.
  CRect r(2, 1, 5, 3);
  dc.FillRect(&r, &brush);
  EXPECT_EQ(dc.GetPixel(2, 1), RGB(10, 20, 30));
  EXPECT_EQ(dc.GetPixel(4, 2), RGB(10, 20, 30));
  EXPECT_NE(dc.GetPixel(5, 1), RGB(10, 20, 30)) << "right and bottom edges are outside";
  EXPECT_TRUE(dc.DeleteDC());
  // The context is deleted first, so the bitmap is no longer selected when it is deleted.
  EXPECT_TRUE(bitmap.DeleteObject()) << "the bitmap is no longer selected once the context is gone";
}

TEST(ToolTip, RelayedMessagesShowTheToolOfTheirWindow) {
  CWnd page;
  page.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 1);
  CButton button;
  button.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &page, 2);
  CToolTipCtrl tips;
  ASSERT_TRUE(tips.Create(&page));
  tips.AddTool(&button, L"Import");
  MSG message;
  message.hwnd = button.GetSafeHwnd();
  // Relaying the button's message makes its tool current, but nothing shows while the tips are
  // inactive.
  tips.RelayEvent(&message);
  EXPECT_EQ(tips.ShownText(), L"") << "inactive tips show nothing";
  // Activating shows the text of the tool for the last relayed window.
  tips.Activate(TRUE);
  EXPECT_EQ(tips.ShownText(), L"Import");
}

}  // namespace

namespace {

TEST(Resources, ImagesAndDialogsShareNumbersButNotKeys) {
  RegisterResource(L"PNG", 5016, {0x89, 'P', 'N', 'G'});
  // The same number also names a dialog template, which is kept apart from the resource bytes.
  RegisterDialogTemplate(5016, DialogTemplate{L"SdkCheck", {0, 0, 10, 10}, {}});
  ASSERT_NE(FindResourceBytes(L"PNG", 5016), nullptr);
  EXPECT_EQ(FindResourceBytes(L"PNG", 5017), nullptr);
  EXPECT_NE(FindDialogTemplate(5016), nullptr);
  CMFCButton button;
  EXPECT_TRUE(button.SetImage(5016));
  EXPECT_EQ(button.image_id(), 5016u);
  // A number with no PNG fails and resets the image ID to 0.
  EXPECT_FALSE(button.SetImage(5017));
  EXPECT_EQ(button.image_id(), 0u);
}

}  // namespace
