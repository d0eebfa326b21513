// The drawer's answers to the renderer: the interrupt protocol (wheel, keys,
// buttons, on a fake clock), closed views, view order and matrices.
#include <cmath>
#include <set>

#include "Nubra4RhinoData.h"
#include "Nubra4RhinoDraw.h"
#include "PlugInHostTest.h"
#include "nubrabase/NbmModel.h"
#include "win32/MessageQueue.h"
#include "win32/System.h"

namespace {

using namespace nubra4rhino_test;
using Getter = Nubra4RhinoDraw::ViewInfoGetter;

// Fixture that gives each test an empty message queue and a clock it moves by hand: the host reads
// the time from now, so a test puts a draw at any age by adding milliseconds to now before it
// asks.
struct PlugInViewCallbacksTest : PlugInHostTest {
  void SetUp() override {
    PlugInHostTest::SetUp();
    win32::ClearMessageQueueForHost();
    // The lambda reads this->now, so TearDown clears the time source before the fixture goes away.
    win32::SetTimeSourceForHost([this] { return now; });
  }
  void TearDown() override {
    // An empty function hands timekeeping back to the host, so no later test reads this fixture's
    // clock.
    win32::SetTimeSourceForHost({});
    win32::ClearMessageQueueForHost();
    PlugInHostTest::TearDown();
  }
  // With the defaults, ten points fit in one block; LoadWithCloud(40, 4) writes ten blocks of
  // four. Point i lies at x = i % 40 - 20, so 40 points cover x = -20 to 19 on the x axis, all
  // white.
  void LoadWithCloud(int points = 10, std::uint32_t block_capacity = 4096) {
    SaveWorkFolder(WorkDir());
    ASSERT_TRUE(Load()) << load_error;
    host.NewDocument();
    data = PlugInSymbol<Nubra4RhinoData*()>("_Z7GetDatav")();
    drawer = PlugInSymbol<Nubra4RhinoDraw*()>("_Z9GetDrawerv")();
    // A failed ASSERT here returns only from this helper, so its callers keep running after a
    // failed load.
    ASSERT_TRUE(data != nullptr && drawer != nullptr);
    // The manager's getter is cast to Nubra4RhinoDraw::ViewInfoGetter, whose counters and flags
    // the tests read directly.
    getter = static_cast<Getter*>(drawer->m_manager.GetViewInfoGetter());
    std::vector<CloudPoint> cloud;
    for (int i = 0; i < points; ++i) cloud.push_back({static_cast<float>(i % 40) - 20, 0, 0, {255, 255, 255, 255}});
    auto* c = new nbbase::NbmPointCloud();
    ASSERT_TRUE(c->Open(WriteCloud("cloud", cloud, block_capacity).c_str()));
    data->m_files.CreatePointCloud(c);
  }
  // Looks up the drawer's GetViewId by its exported symbol and calls it with the drawer, so the
  // ids match the ones the drawer uses.
  int ViewId(CRhinoView& view) {
    return PlugInSymbol<int(Nubra4RhinoDraw*, CRhinoView*)>("_ZN15Nubra4RhinoDraw9GetViewIdEP10CRhinoView")(drawer,
                                                                                                            &view);
  }
  // Each message is posted with lparam 0; a null window stands for no particular view.
  void Post(win32::UINT message, win32::WPARAM wparam = 0, win32::HWND window = nullptr) {
    win32::PostMessageW(window, message, wparam, 0);
  }
  // One interrupt question, 30 ms after the last one so the poll is real.
  bool Ask(int id) {
    // Per the keys test, a question within 20 ms of the last poll does not poll, so each Ask moves
    // the clock past that first.
    now += 30;
    return getter->ShouldInterruptDraw(id);
  }

  win32::DWORD now = 100000;
  Nubra4RhinoData* data = nullptr;
  Nubra4RhinoDraw* drawer = nullptr;
  Getter* getter = nullptr;
};

// A wheel turned during a draw stops it only once the draw has run 100 ms;
// the stopped view is invalidated once, and after 200 ms without wheel
// messages the active view is redrawn.
TEST_F(PlugInViewCallbacksTest, WheelStopsADrawAfter100MsAndSettlesAfter200QuietMs) {
  LoadWithCloud();
  CRhinoView& top = *host.FindView(L"Top");
  DrawView(top);  // the first frame after an invalidation is never stopped
  const int id = ViewId(top);

  // Draw starts at T = 100000; after the +20 and Ask's +30 the question is at T+50, then +70 and
  // +30 put the second at T+150.
  getter->MarkDrawStartTime();
  Post(win32::WM_MOUSEWHEEL);
  now += 20;
  EXPECT_FALSE(Ask(id)) << "50 ms into the draw";
  now += 70;
  EXPECT_TRUE(Ask(id)) << "150 ms into the draw";
  EXPECT_EQ(getter->m_iPendingInvalidate, 1);

  const auto invalidations = drawer->m_manager.GetInvalidateCount(id);
  const int top_invalidated = top.invalidate_count();
  getter->FlushPendingInvalidate(id);
  // The second flush must do nothing: both counts grow by exactly one.
  getter->FlushPendingInvalidate(id);
  EXPECT_EQ(getter->m_iPendingInvalidate, -1);
  EXPECT_EQ(drawer->m_manager.GetInvalidateCount(id), invalidations + 1);
  EXPECT_EQ(top.invalidate_count(), top_invalidated + 1);

  CRhinoView& active = *host.ActiveView();
  const int active_id = ViewId(active);
  const auto active_before = drawer->m_manager.GetInvalidateCount(active_id);
  // The wheel message is still queued, so no quiet period starts.
  host.Idle();  // the wheel still turns
  EXPECT_EQ(getter->m_iWheelQuietSince, -1);
  win32::ClearMessageQueueForHost();
  host.Idle();
  // With the queue empty, the quiet period starts at the current clock reading.
  EXPECT_EQ(getter->m_iWheelQuietSince, static_cast<int>(now));
  // 150 ms into the quiet period nothing happens; at 210 ms it has passed 200, so the active view
  // is invalidated and both markers are reset.
  now += 150;
  host.Idle();
  EXPECT_EQ(getter->m_iPendingInvalidate, -1) << "150 quiet ms are not enough";
  now += 60;
  host.Idle();
  EXPECT_EQ(getter->m_iPendingInvalidate, 0);
  EXPECT_EQ(getter->m_iWheelQuietSince, -1);
  EXPECT_EQ(drawer->m_manager.GetInvalidateCount(active_id), active_before + 1);
}

// The same through a real draw: the renderer asks after every block of four
// points, the clock runs 60 ms per reading, and a waiting wheel stops the
// draw at the second question.
TEST_F(PlugInViewCallbacksTest, WheelWaitingDuringADrawStopsItPartWay) {
  LoadWithCloud(40, 4);
  CRhinoView& top = *host.FindView(L"Top");
  host.SetActiveView(&top);
  // The first draw after loading is never stopped, so all 40 points are drawn.
  DrawView(top);
  const int id = ViewId(top);
  EXPECT_EQ(drawer->m_manager.GetViewStatus(id).m_iDrawnPoints, 40u);
  // Poll interval 1 and a clock that adds 60 ms per reading make every question a real poll on a
  // draw already past 100 ms.
  drawer->m_manager.SetInterruptPollInterval(1);
  win32::SetTimeSourceForHost([this] { return now += 60; });
  const auto invalidations = drawer->m_manager.GetInvalidateCount(id);
  Post(win32::WM_MOUSEWHEEL);
  DrawView(top);
  const auto status = drawer->m_manager.GetViewStatus(id);
  EXPECT_EQ(status.m_iStatus, 2);
  EXPECT_TRUE(status.m_bContinue);
  // Eight points is two blocks of four: the draw is stopped at the second question, with status 2
  // and m_bContinue set.
  EXPECT_EQ(status.m_iDrawnPoints, 8u);
  EXPECT_EQ(getter->m_iPendingInvalidate, -1) << "flushed at the end of the draw";
  EXPECT_EQ(drawer->m_manager.GetInvalidateCount(id), invalidations + 1);
}

TEST_F(PlugInViewCallbacksTest, KeysOtherThanShiftAndCtrlStopADrawAtMostOncePer20Ms) {
  LoadWithCloud();
  CRhinoView& top = *host.FindView(L"Top");
  DrawView(top);
  const int id = ViewId(top);
  const struct {
    win32::UINT message;
    win32::WPARAM key;
    bool stops;
  } cases[] = {{win32::WM_KEYDOWN, 16, false},
               {win32::WM_KEYUP, 17, false},
               {win32::WM_KEYDOWN, 'A', true},
               {win32::WM_KEYUP, 27, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Post(c.message, c.key);
    EXPECT_EQ(Ask(id), c.stops);
    // Cleared so that each case sees only its own message.
    win32::ClearMessageQueueForHost();
  }
  Post(win32::WM_KEYDOWN, 'A');
  EXPECT_TRUE(Ask(id));
  now += 10;
  // The 'A' posted above stopped the draw at the last poll, but only 10 ms have passed, so no poll
  // runs and the answer is false.
  EXPECT_FALSE(getter->ShouldInterruptDraw(id)) << "10 ms after the last poll";

  host.SetInterruptDrawing([] { return true; });
  win32::ClearMessageQueueForHost();
  // The host's callback says yes with an empty queue and no time passed, so it is checked before
  // the poll limit.
  EXPECT_TRUE(getter->ShouldInterruptDraw(id)) << "the host's own request needs no poll";
}

// Mouse buttons by the ("Draw", "InterruptByLbuttonDown") policy; without
// the key a left click in the drawing view itself does not stop it.
struct ButtonCase {
  // With a null policy the key is never written, so the plug-in's default applies.
  const wchar_t* policy;  // null: key missing
  win32::UINT message;
  bool own_window;
  bool stops;
};
// gtest prints a parameter through this, so a failing case reads as policy, message number and
// "own".
void PrintTo(const ButtonCase& c, std::ostream* os) {
  *os << (c.policy ? win32::WideToUtf8(c.policy) : "none") << " " << c.message << (c.own_window ? " own" : "");
}
struct PlugInButtonTest : PlugInViewCallbacksTest, ::testing::WithParamInterface<ButtonCase> {};

TEST_P(PlugInButtonTest, ButtonMessagesStopADrawByThePolicy) {
  const ButtonCase& c = GetParam();
  if (c.policy != nullptr) {
    // The setting goes into the user config before LoadWithCloud loads the plug-in.
    SaveWorkFolder(WorkDir());
    ASSERT_TRUE(NubraBaseEnv::WriteUserConfig(L"Draw", L"InterruptByLbuttonDown", c.policy));
  }
  LoadWithCloud();
  CRhinoView& top = *host.FindView(L"Top");
  DrawView(top);
  const int id = ViewId(top);
  win32::HWND other = host.FindView(L"Front")->GetSafeHwnd();
  Post(c.message, 0, c.own_window ? top.GetSafeHwnd() : other);
  EXPECT_EQ(Ask(id), c.stops);
}

// Without the key, a left click stops the draw only from another window. A right click stops it
// even in its own view. Policy "1" lets the own-view left click stop it; under "0" a left click
// elsewhere does not, while a double click or middle button still does.
INSTANTIATE_TEST_SUITE_P(Policies, PlugInButtonTest,
                         ::testing::Values(ButtonCase{nullptr, win32::WM_LBUTTONDOWN, true, false},
                                           ButtonCase{nullptr, win32::WM_LBUTTONDOWN, false, true},
                                           ButtonCase{nullptr, win32::WM_RBUTTONDOWN, true, true},
                                           ButtonCase{L"1", win32::WM_LBUTTONDOWN, true, true},
                                           ButtonCase{L"0", win32::WM_LBUTTONDOWN, false, false},
                                           ButtonCase{L"0", win32::WM_LBUTTONDBLCLK, true, true},
                                           ButtonCase{L"0", win32::WM_MBUTTONDOWN, false, true}));

// A view closed mid-session is forgotten at once: redrawing all views, the
// idle redraw and the renderer's questions never reach it again.
TEST_F(PlugInViewCallbacksTest, ClosedViewIsForgottenByTheDrawer) {
  LoadWithCloud();
  CRhinoView& top = *host.FindView(L"Top");
  CRhinoView* page = host.AddPageView(L"Page 1", 200, 150);
  ASSERT_NE(page, nullptr);
  DrawView(top);
  DrawView(*page);
  const int page_id = ViewId(*page);
  // The page becomes the operating view, so closing it must reset m_iOperatingViewId.
  drawer->m_iOperatingViewId = page_id;
  CRhinoView* floating = host.FindView(L"Right");
  const int right_id = ViewId(*floating);

  host.CloseView(page);
  host.CloseView(floating);
  EXPECT_EQ(drawer->m_mapIdToView.count(page_id), 0u);
  EXPECT_EQ(drawer->m_mapIdToView.count(right_id), 0u);
  // Both maps lose the closed views together, so their sizes stay equal.
  EXPECT_EQ(drawer->m_mapViewToId.size(), drawer->m_mapIdToView.size());
  EXPECT_EQ(drawer->m_iOperatingViewId, -1);
  EXPECT_FALSE(getter->CanDrawView(page_id));
  EXPECT_FALSE(getter->ShouldInterruptDraw(right_id));

  const int top_redraws = top.redraw_count();
  // With a null view, RedrawAllViews redraws every open view; Top's count rises by one, and the
  // closed page and Right are not touched.
  PlugInSymbol<void(Nubra4RhinoDraw*, CRhinoView*)>("_ZN15Nubra4RhinoDraw14RedrawAllViewsEP10CRhinoView")(drawer,
                                                                                                          nullptr);
  EXPECT_EQ(top.redraw_count(), top_redraws + 1);
  // A pending redraw makes the next idle redraw the views once more.
  data->m_bRedrawPending = true;
  host.Idle();
  EXPECT_EQ(top.redraw_count(), top_redraws + 2);
  drawer->m_manager.InvalidateGLDepthAndColorBuffer_For_AllViews();
  // Invalidating every view and drawing Top must go through without the closed views.
  DrawView(top);
}

// The order the renderer draws views in, and the perspective projection.
TEST_F(PlugInViewCallbacksTest, ViewsDrawActiveFirstThenParallelThenPerspective) {
  LoadWithCloud();
  CRhinoView& right = *host.FindView(L"Right");
  // Right switched to perspective, so it sorts after the parallel Top and Front.
  ON_Viewport vp = right.ActiveViewport().VP();
  vp.SetProjection(ON::perspective_view);
  right.ActiveViewport().SetVP(vp);
  std::vector<int> ids;
  getter->GetViewIdsToDraw(ids);
  const int perspective = ViewId(*host.FindView(L"Perspective"));
  EXPECT_EQ(ids, (std::vector<int>{perspective, ViewId(*host.FindView(L"Top")), ViewId(*host.FindView(L"Front")),
                                   ViewId(right)}));
  EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), 4u) << "two views never share an id";

  ON_Viewport drawing;
  drawing.SetProjection(ON::perspective_view);
  // With l = -1, r = 1, n = 1 and f = 101, m[0] = 2n/(r-l) = 1, m[10] = -(f+n)/(f-n) = -1.02,
  // m[14] = -2fn/(f-n) = -2.02 and m[11] = -1, in column order.
  ASSERT_TRUE(drawing.SetFrustum(-1, 1, -1, 1, 1, 101));
  drawer->m_drawViewport = drawing;
  // The matrix is asked for while m_bDrawing is set and m_drawViewport holds this frustum; the
  // flag is cleared right after.
  drawer->m_bDrawing = true;
  nbbase::NbbMatrix4 m;
  ASSERT_TRUE(getter->GetProjectionMatrix(perspective, m));
  drawer->m_bDrawing = false;
  const double expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.02, -1, 0, 0, -2.02, 0};
  double got[16];
  m.GetElements(got);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], expected[i], 1e-12) << i;
}

}  // namespace
