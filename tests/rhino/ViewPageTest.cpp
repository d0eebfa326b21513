// The View page driven through its controls: what it loads from the active
// view's renderer settings and what each control sends back.
#include <cmath>
#include <optional>

#include "Nubra4RhinoData.h"
#include "Nubra4RhinoDraw.h"
#include "PlugInHostTest.h"
#include "mfc/afxwin.h"

namespace nubra4rhino_test {
namespace {

using nbbase::NbvDrawMethodManager;
using nbbase::NbvPointColorOverrideMethod;

// The index ShowPage uses for the View page. The rest are its control IDs.
constexpr int kViewTab = 1;
constexpr int kDensityText = 5008;
constexpr int kScaleDown = 5014;
constexpr int kScaleUp = 5015;
constexpr int kPointSize = 5017;
constexpr int kIntensityGroup = 5021;
constexpr int kTintsGroup = 5022;
constexpr int kContrast = 5026;
constexpr int kIntensityMin = 5030;
constexpr int kIntensityMax = 5031;
constexpr int kHeightTop = 5034;
constexpr int kHeightBottom = 5037;
constexpr int kOriginal = 5043;
constexpr int kIntensity = 5044;
constexpr int kTints = 5045;
constexpr int kCopy = 5046;
constexpr int kDensity = 5050;
constexpr int kColorBar = 5058;
constexpr int kEdge = 5106;
constexpr int kEdgeStrength = 5109;
constexpr int kEdgeStrengthValue = 5110;
constexpr int kEdgeWidth = 5112;

// SetUp loads the plug-in and makes a document but doesn't show the page, so tests can change the
// renderer first, as the height test does with the draw scale.
struct ViewPageTest : PlugInHostTest {
  void SetUp() override {
    PlugInHostTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(LoadWithWorkFolder());
    host.NewDocument();
    drawer = PlugInSymbol<Nubra4RhinoDraw*()>("_Z9GetDrawerv")();
    view = host.ActiveView();
  }
  void TearDown() override {
    // Responders are cleared here because some capture the test's locals by reference and must not
    // outlive the test.
    SetModalResponder(nullptr);
    SetColorDialogResponder(nullptr);
    PlugInHostTest::TearDown();
  }
  // The page shown; it registers the active view with the renderer.
  void Open() {
    page = ShowPage(kViewTab);
    ASSERT_NE(page, nullptr);
    // Per-view settings in the renderer are keyed by this id, which exists only once the page has
    // registered the view.
    id = IdOf(view);
    ASSERT_GE(id, 0);
  }
  int IdOf(CRhinoView* v) const {
    const auto it = drawer->m_mapViewToId.find(v);
    // -1 means the view isn't registered with the renderer.
    return it != drawer->m_mapViewToId.end() ? it->second : -1;
  }
  NbvDrawMethodManager& Renderer() { return drawer->m_manager; }
  NbvPointColorOverrideMethod& Colouring(CRhinoView* v = nullptr) {
    // Dereferences the manager's result without a check, so it is only used after Open has
    // registered the view.
    return *Renderer().GetColorOverrideMethod(IdOf(v != nullptr ? v : view));
  }
  CString Text(int control) {
    CString text;
    page->GetDlgItem(control)->GetWindowText(text);
    return text;
  }
  bool Enabled(int control) { return page->GetDlgItem(control)->IsWindowEnabled() != FALSE; }

  Nubra4RhinoDraw* drawer = nullptr;
  CRhinoView* view = nullptr;
  int id = -1;
  CWnd* page = nullptr;
};

TEST_F(ViewPageTest, DensityShowsTheNearestStepAndTheSliderSendsItsStep) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // Set directly on the renderer and shown through the settings-change refresh, not through the
  // slider.
  Renderer().SetMinDrawPixelReciprocal(id, 0.7);
  host.ChangeAppSettings();
  auto* slider = Item<CSliderCtrl>(page, kDensity);
  EXPECT_EQ(slider->GetPos(), 5);  // 0.8
  // The text keeps the exact 0.70 while the slider sits on its nearest step.
  EXPECT_EQ(Text(kDensityText), L"0.70");
  // Slider steps map to fixed values: position 0 gives 0.01, one step right 0.05, position 2 gives
  // 0.1, and the right end 2.0.
  slider->TestScroll(SB_THUMBTRACK, 0);
  EXPECT_DOUBLE_EQ(Renderer().GetMinDrawPixelReciprocal(id), 0.01);
  EXPECT_EQ(Text(kDensityText), L"0.01");
  slider->TestScroll(SB_LINERIGHT);
  EXPECT_DOUBLE_EQ(Renderer().GetMinDrawPixelReciprocal(id), 0.05);
  slider->TestScroll(SB_ENDSCROLL);  // changes nothing
  EXPECT_DOUBLE_EQ(Renderer().GetMinDrawPixelReciprocal(id), 0.05);
  // Home and End move the setting with the thumb.
  slider->TestScroll(SB_RIGHT);
  EXPECT_DOUBLE_EQ(Renderer().GetMinDrawPixelReciprocal(id), 2.0);
  slider->TestScroll(SB_LEFT);
  EXPECT_DOUBLE_EQ(Renderer().GetMinDrawPixelReciprocal(id), 0.01);
}

TEST_F(ViewPageTest, ScaleButtonsStepThroughThePointSizes) {
  ASSERT_NO_FATAL_FAILURE(Open());
  auto* sizes = Item<CComboBox>(page, kPointSize);
  // Each case types a size and clicks a button. Up picks the next listed size above the typed one
  // (3 gives 4.0, 0.5 gives 1.0) and down the one below (3 gives 2.0, 100 gives 8.0). At either
  // end (8 up, 1 down) the typed text stays and that size is sent.
  const struct {
    const wchar_t* typed;
    int button;
    const wchar_t* shown;
    float sent;
  } cases[] = {
      {L"3", kScaleUp, L"4.0", 4}, {L"8", kScaleUp, L"8", 8},       {L"0.5", kScaleUp, L"1.0", 1},
      {L"1", kScaleDown, L"1", 1}, {L"100", kScaleDown, L"8.0", 8}, {L"3", kScaleDown, L"2.0", 2},
  };
  for (const auto& c : cases) {
    sizes->TestType(c.typed);
    Item<CButton>(page, c.button)->TestClick();
    EXPECT_EQ(Text(kPointSize), c.shown) << c.typed;
    EXPECT_FLOAT_EQ(Renderer().GetPointSize(id), c.sent) << c.typed;
  }
  // List entry 1 is size 2, and entry 3 is 8, as the copy test uses.
  sizes->TestChoose(1);
  EXPECT_FLOAT_EQ(Renderer().GetPointSize(id), 2);
  sizes->TestType(L"0");  // ignored
  EXPECT_FLOAT_EQ(Renderer().GetPointSize(id), 2);
}

TEST_F(ViewPageTest, IntensityRangeSlidersCannotCross) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Item<CButton>(page, kIntensity)->TestClick();
  auto* low = Item<CSliderCtrl>(page, kIntensityMin);
  auto* high = Item<CSliderCtrl>(page, kIntensityMax);
  // High is set to 1000 first, so low's 2000 is held at 1000.
  high->TestScroll(SB_THUMBTRACK, 1000);
  low->TestScroll(SB_THUMBTRACK, 2000);
  EXPECT_EQ(low->GetPos(), 1000);
  EXPECT_EQ(Colouring().GetIntensityRangeMin(), 1000);
  // High can't go under low, so 10 becomes 1000.
  high->TestScroll(SB_THUMBTRACK, 10);
  EXPECT_EQ(high->GetPos(), 1000);
  EXPECT_EQ(Colouring().GetIntensityRangeMax(), 1000);

  // The contrast slider's position is sent unchanged as the coefficient.
  Item<CSliderCtrl>(page, kContrast)->TestScroll(SB_THUMBTRACK, 9);
  EXPECT_EQ(Colouring().GetUseColorIntensityContrastCoef(), 9);
}

TEST_F(ViewPageTest, HeightRangeIsTakenOnlyWhenTopIsNotBelowBottom) {
  Renderer().SetDrawScale(0.001);  // metres per millimetre
  ASSERT_NO_FATAL_FAILURE(Open());
  Item<CButton>(page, kTints)->TestClick();
  // Kept so the refused bottom can be shown to leave the value unchanged.
  const float bottom = Colouring().GetUseColorHeightBottom();
  // The bottom above the top is refused; so is the top below the bottom.
  Item<CEdit>(page, kHeightTop)->TestType(L"2", false);
  // Accepted: 2 typed with a scale of 0.001 is held as 2000.
  Item<CEdit>(page, kHeightTop)->TestPressKey(VK_RETURN);
  Item<CEdit>(page, kHeightBottom)->TestType(L"5", false);
  Item<CEdit>(page, kHeightBottom)->TestPressKey(VK_RETURN);
  EXPECT_FLOAT_EQ(Colouring().GetUseColorHeightBottom(), bottom);
  EXPECT_FLOAT_EQ(Colouring().GetUseColorHeightTop(), 2000);
  // Refused, so the top stays 2000.
  Item<CEdit>(page, kHeightTop)->TestType(L"-1", false);
  Item<CEdit>(page, kHeightTop)->TestPressKey(VK_RETURN);
  EXPECT_FLOAT_EQ(Colouring().GetUseColorHeightTop(), 2000);
  Item<CEdit>(page, kHeightTop)->TestType(L"7.5", false);
  Item<CEdit>(page, kHeightTop)->TestPressKey(VK_RETURN);
  EXPECT_FLOAT_EQ(Colouring().GetUseColorHeightTop(), 7500);  // held in millimetres
  // Now under the 7500 top, so 5 is taken as 5000.
  Item<CEdit>(page, kHeightBottom)->TestType(L"5", false);
  Item<CEdit>(page, kHeightBottom)->TestPressKey(VK_RETURN);
  EXPECT_FLOAT_EQ(Colouring().GetUseColorHeightBottom(), 5000);
}

TEST_F(ViewPageTest, ColouringButtonsSwitchTheirGroups) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(Item<CButton>(page, kOriginal)->GetCheck(), BST_CHECKED);
  EXPECT_FALSE(Enabled(kIntensityGroup));
  Item<CButton>(page, kIntensity)->TestClick();
  EXPECT_TRUE(Colouring().IsUseColorByIntensity());
  EXPECT_TRUE(Enabled(kIntensityGroup));
  EXPECT_TRUE(Enabled(kIntensityMax));
  EXPECT_EQ(Item<CButton>(page, kOriginal)->GetCheck(), BST_UNCHECKED);  // one colouring at a time
  Item<CButton>(page, kTints)->TestClick();
  EXPECT_TRUE(Colouring().IsUseColorByHeight());
  EXPECT_TRUE(Enabled(kTintsGroup));
  // Tints and intensity groups are never enabled together.
  EXPECT_FALSE(Enabled(kIntensityGroup));

  // The edge shader is switched per view, by the page's view id.
  Item<CButton>(page, kEdge)->TestClick();
  EXPECT_TRUE(Renderer().IsEnabledEDLshader(id));
  Item<CSliderCtrl>(page, kEdgeStrength)->TestScroll(SB_THUMBTRACK, 25);
  // Slider positions are tenths: position 25 gives a strength of 2.5, also shown as text.
  EXPECT_FLOAT_EQ(Renderer().GetEDLstrength(id), 2.5f);
  EXPECT_EQ(Text(kEdgeStrengthValue), L"2.5");
  const float radius = Renderer().GetEDLradius(id);
  // A negative width is refused, and the radius stays as read before.
  Item<CEdit>(page, kEdgeWidth)->TestType(L"-1", false);
  Item<CEdit>(page, kEdgeWidth)->TestPressKey(VK_RETURN);
  EXPECT_FLOAT_EQ(Renderer().GetEDLradius(id), radius);
  Item<CEdit>(page, kEdgeWidth)->TestType(L"3", false);
  EXPECT_FLOAT_EQ(Renderer().GetEDLradius(id), radius) << "taken when the typing ends";
  Item<CEdit>(page, kEdgeWidth)->TestPressKey(VK_RETURN);
  EXPECT_FLOAT_EQ(Renderer().GetEDLradius(id), 3.0f);
}

// Clicking the colouring in use switches it off: no button stays checked, no
// group is enabled, and a red scanned point is drawn white (no colour bar).
TEST_F(ViewPageTest, ClickingTheColouringInUseSwitchesItOff) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // One red point at the origin is added to the plug-in's data, so its drawn colour can be read
  // back.
  auto* data = PlugInSymbol<Nubra4RhinoData*()>("_Z7GetDatav")();
  auto* cloud = new nbbase::NbmPointCloud();
  ASSERT_TRUE(cloud->Open(WriteCloud("red", {{0, 0, 0, {255, 0, 0, 255}}}).c_str()));
  data->m_files.CreatePointCloud(cloud);
  ON_Xform to_screen;
  // The world-to-screen transform gives the pixel where the origin is drawn.
  ASSERT_TRUE(view->ActiveViewport().VP().GetXform(ON::world_cs, ON::screen_cs, to_screen));
  const ON_3dPoint at = to_screen * ON_3dPoint(0, 0, 0);
  // Pixels of a colour within one pixel of the point.
  auto drawn_in = [&](gl_test_support::Rgba colour) {
    const gl_test_support::Image image = DrawView(*view);
    // A small box around the floored position, so rounding of the projected point can't miss it.
    const int x = static_cast<int>(std::floor(at.x)), y = static_cast<int>(std::floor(at.y));
    return gl_test_support::CountPixelsOfColour(image, x - 1, y - 1, x + 2, y + 2, colour);
  };
  const gl_test_support::Rgba red{255, 0, 0, 255}, white{255, 255, 255, 255};
  // With the original colouring the point is drawn in its own red.
  EXPECT_EQ(drawn_in(red), 1);
  for (const int button : {kOriginal, kIntensity, kTints}) {
    SCOPED_TRACE(button);
    // The button is checked first if needed, so the following click is on the colouring in use.
    if (Item<CButton>(page, button)->GetCheck() != BST_CHECKED) Item<CButton>(page, button)->TestClick();
    ASSERT_EQ(Item<CButton>(page, button)->GetCheck(), BST_CHECKED);
    Item<CButton>(page, button)->TestClick();
    EXPECT_TRUE(Colouring().IsUseColorByNone());
    for (const int other : {kOriginal, kIntensity, kTints})
      EXPECT_EQ(Item<CButton>(page, other)->GetCheck(), BST_UNCHECKED) << other;
    EXPECT_FALSE(Enabled(kIntensityGroup));
    EXPECT_FALSE(Enabled(kTintsGroup));
    EXPECT_EQ(drawn_in(white), 1);
  }
  // Choosing the original colouring again restores the red.
  Item<CButton>(page, kOriginal)->TestClick();
  EXPECT_EQ(drawn_in(red), 1);
}

TEST_F(ViewPageTest, ColourBarDialogEditsTheActiveViewsColourBar) {
  // Alpha 128 here is replaced by 255 once a colour is chosen.
  const std::uint8_t half[4] = {9, 9, 9, 128};
  ASSERT_NO_FATAL_FAILURE(Open());
  Colouring().SetColorBarLineColor(half);
  // Cleared so the dialog's 5069 box, which mirrors this flag, can be seen to start unchecked.
  Colouring().m_bShowColorBar = false;
  SetColorDialogResponder([](const ColorDialogRequest&) { return std::optional<COLORREF>(RGB(40, 50, 60)); });
  COLORREF swatch = 0;
  int shown = -1;
  // Inside the dialog the responder records the 5069 box, clicks 5061 to pick the colour, and
  // reads its swatch bitmap. It then toggles 5069 and confirms.
  SetModalResponder([&](CDialog& dialog) {
    shown = dynamic_cast<CButton*>(dialog.GetDlgItem(5069))->GetCheck();
    auto* button = dynamic_cast<CButton*>(dialog.GetDlgItem(5061));
    button->TestClick();
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.m_hObject = button->GetBitmap();
    dc.SelectObject(&bitmap);
    swatch = dc.GetPixel(1, 1);
    dc.DeleteDC();
    bitmap.m_hObject = nullptr;  // the dialog owns it
    dynamic_cast<CButton*>(dialog.GetDlgItem(5069))->TestClick();
    return IDOK;
  });
  Item<CButton>(page, kColorBar)->TestClick();
  EXPECT_EQ(shown, BST_UNCHECKED);
  EXPECT_EQ(swatch, RGB(40, 50, 60));
  std::uint8_t line[4];
  Colouring().GetColorBarLineColor(line);
  EXPECT_EQ(std::vector<std::uint8_t>(line, line + 4), (std::vector<std::uint8_t>{40, 50, 60, 255}));
  EXPECT_TRUE(Colouring().m_bShowColorBar);

  // This time the toggle is cancelled, so the flag set by the first dialog stays true.
  SetModalResponder([](CDialog& dialog) {
    dynamic_cast<CButton*>(dialog.GetDlgItem(5069))->TestClick();
    return IDCANCEL;
  });
  Item<CButton>(page, kColorBar)->TestClick();
  EXPECT_TRUE(Colouring().m_bShowColorBar);
}

TEST_F(ViewPageTest, CopyingSendsOnlyTheCheckedGroupsToEveryStandardView) {
  ASSERT_NO_FATAL_FAILURE(Open());
  CRhinoView* top = host.FindView(L"Top");
  ASSERT_NE(top, nullptr);
  Item<CComboBox>(page, kPointSize)->TestChoose(3);                 // 8
  Item<CSliderCtrl>(page, kDensity)->TestScroll(SB_THUMBTRACK, 2);  // 0.1
  Item<CButton>(page, kIntensity)->TestClick();

  // Builds a modal responder that clicks each listed box in the copy dialog and confirms.
  const auto answer_with = [](std::vector<int> untick) {
    return [untick](CDialog& dialog) {
      for (int control : untick) dynamic_cast<CButton*>(dialog.GetDlgItem(control))->TestClick();
      return IDOK;
    };
  };
  SetModalResponder(answer_with({5048, 5049}));  // display precision only
  Item<CButton>(page, kCopy)->TestClick();
  const int top_id = IdOf(top);
  ASSERT_GE(top_id, 0);
  EXPECT_DOUBLE_EQ(Renderer().GetMinDrawPixelReciprocal(top_id), 0.1);
  // Point size and intensity colouring belong to groups unticked here, so Top keeps its own.
  EXPECT_NE(Renderer().GetPointSize(top_id), 8);
  EXPECT_FALSE(Colouring(top).IsUseColorByIntensity());

  CRhinoDoc* doc = host.ActiveDoc();
  const int redraws = doc->redraw_count();
  SetModalResponder(answer_with({5047, 5048, 5049}));  // nothing checked: nothing happens
  Item<CButton>(page, kCopy)->TestClick();
  // No redraw shows the copy did nothing.
  EXPECT_EQ(doc->redraw_count(), redraws);

  SetModalResponder(answer_with({}));
  Item<CButton>(page, kCopy)->TestClick();
  // With every group ticked, size and colouring reach Top as well.
  EXPECT_FLOAT_EQ(Renderer().GetPointSize(top_id), 8);
  EXPECT_TRUE(Colouring(top).IsUseColorByIntensity());
  EXPECT_EQ(doc->RedrawDisplayHint(), 3u);
  EXPECT_GT(doc->redraw_count(), redraws);
}

TEST_F(ViewPageTest, RefreshFollowsTheRendererWhenTheViewSettingsChange) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Renderer().SetPointSize(id, 6);
  Renderer().SetEDLradius(id, 2.25f);
  Colouring().SetUseColorByHeight();
  // The renderer is changed behind the page's back, and the settings-change refresh must copy it
  // into the controls.
  host.ChangeAppSettings();
  EXPECT_EQ(Text(kPointSize), L"6.0");
  // The width is shown to two decimals, as the 0.70 density above.
  EXPECT_EQ(Text(kEdgeWidth), L"2.25");
  EXPECT_EQ(Item<CButton>(page, kTints)->GetCheck(), BST_CHECKED);
  EXPECT_TRUE(Enabled(kTintsGroup));
}

}  // namespace
}  // namespace nubra4rhino_test
