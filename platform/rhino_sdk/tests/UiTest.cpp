// The host's dialog helpers: tab pages and the item resizer.
#include <gtest/gtest.h>

#include "rhino_sdk/DockBar.h"

namespace {

struct Page : CRhinoUiTabCtrlPage {
  std::vector<std::string>* log;
  std::string name;
  bool allow_leave = true;
  Page(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {
    CWnd::Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), nullptr, 0);
  }
  BOOL OnSetActive() override { return log->push_back("set " + name), TRUE; }
  BOOL OnKillActive() override { return log->push_back("kill " + name), allow_leave ? TRUE : FALSE; }
};

TEST(TabPageCtrl, ActivatingAPageLeavesTheOldOneFirst) {
  std::vector<std::string> log;
  Page a(&log, "a"), b(&log, "b");
  CRhinoUiTabPageCtrl tabs;
  tabs.CWnd::Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 5015);
  ASSERT_TRUE(tabs.AddPage(&a, L"File"));
  ASSERT_TRUE(tabs.AddPage(&b, L"View"));
  EXPECT_TRUE(a.IsWindowVisible());
  EXPECT_FALSE(b.IsWindowVisible());
  ASSERT_TRUE(tabs.SetActivePage(1));
  EXPECT_EQ(log, (std::vector<std::string>{"set a", "kill a", "set b"}));
  EXPECT_FALSE(a.IsWindowVisible());
  EXPECT_TRUE(b.IsWindowVisible());
  b.allow_leave = false;
  EXPECT_FALSE(tabs.SetActivePage(0)) << "a page may refuse to be left";
  EXPECT_EQ(tabs.ActivePageIndex(), 1);
  EXPECT_EQ(tabs.GetItemTitle(0), L"File");
}

TEST(ItemResizer, AnchorsMoveOrStretchControls) {
  CWnd dialog;
  dialog.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 1);
  CWnd stretch, follow_bottom, follow_right, stay;
  for (CWnd* w : {&stretch, &follow_bottom, &follow_right, &stay})
    w->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 50, 30), &dialog, 2);
  CRhinoUiDialogItemResizer resizer;
  resizer.Start(200, 100);
  resizer.Add(&stretch, CRhinoUiDialogItemResizer::Kind::kStretch);
  resizer.Add(&follow_bottom, CRhinoUiDialogItemResizer::Kind::kFollowBottom);
  resizer.Add(&follow_right, 6);  // right and bottom kept: moves both ways
  resizer.Add(&stay, CRhinoUiDialogItemResizer::Kind::kStay);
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

}  // namespace
