/*
 * Runs the View page, which edits the per-view draw settings the renderer keeps, always for
 * Rhino's active view. Controls come from kControls as a template, are captioned from kCaptions
 * and are filled in OnInitDialog. LoadFromRenderer copies one view's settings into page members
 * and controls, and ApplyViewSettings writes back only the settings a ViewSettingMask selects.
 * Clicks, combo selections and sliders apply at once through ApplyToActiveView, while the four
 * number boxes apply only when typing ends. m_bRefreshing marks updates the page makes itself so
 * their notifications are not taken as input. An idle watcher reloads the page when
 * m_pending.m_bViewSettingsChanged is set.
 */
#include "DockBarPropPageView.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "ColorBarSettingDialog.h"
#include "CopySettingDialog.h"
#include "Nubra4RhinoData.h"
#include "Nubra4RhinoDraw.h"
#include "Ids.h"
#include "PlugInServices.h"
#include "ScopedFlag.h"
#include "UiText.h"
#include "win32/Wide.h"

using nb4rhino::PoolText;
using nbbase::NbvPointColorOverrideMethod;
using win32::_wtof;

namespace {

// UpdateControlStates enables whole ID ranges: kIntensityColorsLabel..kIntensityMax,
// kRangeLabel..kRepeat, kDirectionLabel..kDirection and kEdgeGroup..kEdgePixel. Every control of a
// group must keep an ID inside its range, and no control of another group may fall inside it.
// kEdge sits just below kEdgeGroup so the button that turns edges on is never disabled by its own
// group.
enum : UINT {
  kPrecisionGroup = 5006,
  kPrecisionLabel = 5007,
  kDensityText = 5008,
  kDensityUnit = 5009,
  kPointSizeLabel = 5010,
  kColorGroup = 5013,
  kScaleDown = 5014,
  kScaleUp = 5015,
  kPointSize = 5017,
  kIntensityGroup = 5021,
  kTintsGroup = 5022,
  kIntensityColorsLabel = 5023,
  kIntensityColors = 5024,
  kContrastLabel = 5025,
  kContrast = 5026,
  kIntensityRangeLabel = 5027,
  kIntensityMinLabel = 5028,
  kIntensityMaxLabel = 5029,
  kIntensityMin = 5030,
  kIntensityMax = 5031,
  kRangeLabel = 5032,
  kTopLabel = 5033,
  kHeightTop = 5034,
  kTopUnit = 5035,
  kBottomLabel = 5036,
  kHeightBottom = 5037,
  kBottomUnit = 5038,
  kHeightColorsLabel = 5039,
  kHeightColors = 5040,
  kRepeatLabel = 5041,
  kRepeat = 5042,
  kOriginal = 5043,
  kIntensity = 5044,
  kTints = 5045,
  kCopy = 5046,
  kDensity = 5050,
  kDirectionLabel = 5056,
  kDirection = 5057,
  kColorBar = 5058,
  kAdaptive = 5104,
  kEdge = 5106,
  kEdgeGroup = 5107,
  kEdgeStrengthLabel = 5108,
  kEdgeStrength = 5109,
  kEdgeStrengthValue = 5110,
  kEdgeWidthLabel = 5111,
  kEdgeWidth = 5112,
  kEdgePixel = 5113,
};

// The intensity range row, left to right.
constexpr UINT kRangeRow[3] = {kIntensityMin, kIntensityMaxLabel, kIntensityMax};

constexpr DWORD kPlain = WS_CHILD | WS_VISIBLE;
// Checkboxes drawn as push buttons, so the colouring buttons and the edge button toggle in and
// out.
constexpr DWORD kPushCheck = kPlain | BS_AUTOCHECKBOX | BS_PUSHLIKE;

// One row per child control; resize anchors are listed in OnInitDialog, and captions come from
// kCaptions.
struct Control {
  ControlKind kind;
  UINT id;
  RECT place;  // x, y, width, height in dialog units
  DWORD style;
};

const Control kControls[] = {
    {ControlKind::kButton, kPrecisionGroup, {4, 3, 155, 68}, kPlain | BS_GROUPBOX},
    {ControlKind::kStatic, kPrecisionLabel, {10, 14, 70, 8}, kPlain},
    {ControlKind::kEdit, kDensityText, {82, 12, 30, 12}, kPlain | ES_READONLY},
    {ControlKind::kStatic, kDensityUnit, {115, 14, 40, 8}, kPlain},
    {ControlKind::kSlider, kDensity, {10, 27, 145, 12}, kPlain},
    {ControlKind::kStatic, kPointSizeLabel, {10, 43, 40, 8}, kPlain},
    {ControlKind::kComboBox, kPointSize, {52, 41, 40, 60}, kPlain | CBS_DROPDOWN},
    {ControlKind::kButton, kScaleDown, {96, 40, 18, 14}, kPlain},
    {ControlKind::kButton, kScaleUp, {116, 40, 18, 14}, kPlain},
    {ControlKind::kButton, kAdaptive, {10, 57, 140, 10}, kPlain | BS_AUTOCHECKBOX},
    {ControlKind::kButton, kColorGroup, {4, 74, 155, 28}, kPlain | BS_GROUPBOX},
    {ControlKind::kButton, kOriginal, {10, 84, 22, 14}, kPushCheck},
    {ControlKind::kButton, kIntensity, {34, 84, 22, 14}, kPushCheck},
    {ControlKind::kButton, kTints, {58, 84, 22, 14}, kPushCheck},
    {ControlKind::kButton, kEdge, {82, 84, 22, 14}, kPushCheck},
    {ControlKind::kButton, kColorBar, {110, 84, 22, 14}, kPlain},
    {ControlKind::kButton, kCopy, {134, 84, 22, 14}, kPlain},
    {ControlKind::kButton, kIntensityGroup, {4, 105, 155, 70}, kPlain | BS_GROUPBOX},
    {ControlKind::kStatic, kIntensityColorsLabel, {10, 116, 40, 8}, kPlain},
    {ControlKind::kComboBox, kIntensityColors, {52, 114, 60, 40}, kPlain | CBS_DROPDOWNLIST},
    {ControlKind::kStatic, kContrastLabel, {10, 132, 50, 8}, kPlain},
    {ControlKind::kSlider, kContrast, {62, 130, 90, 12}, kPlain},
    {ControlKind::kStatic, kIntensityRangeLabel, {10, 146, 60, 8}, kPlain},
    {ControlKind::kStatic, kIntensityMinLabel, {10, 158, 20, 8}, kPlain},
    {ControlKind::kSlider, kIntensityMin, {32, 156, 50, 12}, kPlain},
    {ControlKind::kStatic, kIntensityMaxLabel, {84, 158, 20, 8}, kPlain},
    {ControlKind::kSlider, kIntensityMax, {106, 156, 50, 12}, kPlain},
    {ControlKind::kButton, kTintsGroup, {4, 178, 155, 90}, kPlain | BS_GROUPBOX},
    {ControlKind::kStatic, kDirectionLabel, {10, 189, 50, 8}, kPlain},
    {ControlKind::kComboBox, kDirection, {62, 187, 60, 40}, kPlain | CBS_DROPDOWNLIST},
    {ControlKind::kStatic, kRangeLabel, {10, 203, 40, 8}, kPlain},
    {ControlKind::kStatic, kTopLabel, {10, 215, 25, 8}, kPlain},
    {ControlKind::kEdit, kHeightTop, {37, 213, 60, 12}, kPlain},
    {ControlKind::kStatic, kTopUnit, {100, 215, 30, 8}, kPlain},
    {ControlKind::kStatic, kBottomLabel, {10, 229, 25, 8}, kPlain},
    {ControlKind::kEdit, kHeightBottom, {37, 227, 60, 12}, kPlain},
    {ControlKind::kStatic, kBottomUnit, {100, 229, 30, 8}, kPlain},
    {ControlKind::kStatic, kHeightColorsLabel, {10, 243, 40, 8}, kPlain},
    {ControlKind::kComboBox, kHeightColors, {52, 241, 60, 40}, kPlain | CBS_DROPDOWNLIST},
    {ControlKind::kStatic, kRepeatLabel, {10, 256, 66, 8}, kPlain},
    {ControlKind::kComboBox, kRepeat, {78, 254, 60, 40}, kPlain | CBS_DROPDOWNLIST},
    {ControlKind::kButton, kEdgeGroup, {4, 272, 155, 48}, kPlain | BS_GROUPBOX},
    {ControlKind::kStatic, kEdgeStrengthLabel, {10, 283, 50, 8}, kPlain},
    {ControlKind::kSlider, kEdgeStrength, {62, 281, 70, 12}, kPlain},
    {ControlKind::kStatic, kEdgeStrengthValue, {134, 283, 20, 8}, kPlain},
    {ControlKind::kStatic, kEdgeWidthLabel, {10, 299, 50, 8}, kPlain},
    {ControlKind::kEdit, kEdgeWidth, {62, 297, 30, 12}, kPlain},
    {ControlKind::kStatic, kEdgePixel, {95, 299, 34, 8}, kPlain},
};

// Same conversion as the System page: kDensity's {10, 27, 145, 12} becomes {10, 27, 155, 39}.
const bool template_registered = [] {
  DialogTemplate t{L"View", {0, 0, 163, 325}, {}};
  for (const Control& c : kControls) {
    const RECT r = c.place;
    t.items.push_back({c.kind, c.id, L"", {r.left, r.top, r.left + r.right, r.top + r.bottom}, c.style});
  }
  RegisterDialogTemplate(CNubra4RhinoDockBarPropPageView::IDD, std::move(t));
  return true;
}();

// Captions from the pool's "View" section. Controls not listed keep empty text or have it set
// elsewhere: the units in UpdateControlStates, the edge-strength value in LoadFromRenderer and
// OnHScroll, and the icon buttons cleared in OnInitDialog.
const struct {
  UINT id;
  const wchar_t* key;
} kCaptions[] = {
    {kPrecisionGroup, L"DisplayPrecision"},
    {kPrecisionLabel, L"ThinnedOutPixcelReciprocal"},
    {kDensityUnit, L"ThinnedOutPixcelReciprocalUnit"},
    {kPointSizeLabel, L"PointSize"},
    {kAdaptive, L"PointSizeAdaptive"},
    {kColorGroup, L"DisplayColor"},
    {kIntensityGroup, L"SettingIntensity"},
    {kIntensityColorsLabel, L"Colors"},
    {kContrastLabel, L"Contrast"},
    {kIntensityRangeLabel, L"IntensityRange"},
    {kIntensityMinLabel, L"IntensityRangeMin"},
    {kIntensityMaxLabel, L"IntensityRangeMax"},
    {kTintsGroup, L"SettingTints"},
    {kDirectionLabel, L"TintsDirection"},
    {kRangeLabel, L"Range"},
    {kTopLabel, L"Top"},
    {kBottomLabel, L"Bottom"},
    {kHeightColorsLabel, L"Colors"},
    {kRepeatLabel, L"RepeatRange"},
    {kEdgeGroup, L"SettingEdgeEnhancement"},
    {kEdgeStrengthLabel, L"EdgeEnhancementStrength"},
    {kEdgeWidthLabel, L"EdgeEnhancementThickness"},
    {kEdgePixel, L"Pixel"},
};

// The renderer keeps these settings as floats. The tint heights' ranges
// follow each other (EndTyping).
const nb4rhino::NumberRule kPointSizeRule{0, false, FLT_MAX, false, L"View", L"InvalidPointSize"};
// Only starting ranges for the heights: EndTyping narrows each one with SetRange from the other
// box's value before taking it.
const nb4rhino::NumberRule kTopRule{-FLT_MAX, true, FLT_MAX, false, L"View", L"InvalidTop"};
const nb4rhino::NumberRule kBottomRule{-FLT_MAX, true, FLT_MAX, false, L"View", L"InvalidBottom"};
const nb4rhino::NumberRule kEdgeWidthRule{0, true, FLT_MAX, false, L"View", L"InvalidEdgeWidth"};

// Each index names one setting in ApplyViewSettings; for example, MaskOf({2, 8, 9, 18}) selects
// density, contrast, intensity range and edge strength.
ViewSettingMask MaskOf(std::initializer_list<int> flags) {
  ViewSettingMask mask{};
  for (int flag : flags) mask[static_cast<std::size_t>(flag)] = true;
  return mask;
}

bool Checked(const CButton& button) { return button.GetCheck() == BST_CHECKED; }
int CheckOf(bool on) { return on ? BST_CHECKED : BST_UNCHECKED; }

// For example, Formatted(L"%.2f", 0.5) gives "0.50".
CString Formatted(const wchar_t* format, double value) {
  CString text;
  text.Format(format, value);
  return text;
}

// A missing control is skipped, and TextOf then returns an empty string.
void SetText(CWnd& page, UINT id, const CString& text) {
  if (CWnd* control = page.GetDlgItem(static_cast<int>(id)); control != nullptr) control->SetWindowText(text);
}

CString TextOf(const CWnd& page, UINT id) {
  CString text;
  if (CWnd* control = page.GetDlgItem(static_cast<int>(id)); control != nullptr) control->GetWindowText(text);
  return text;
}

}  // namespace

// Each number box reports text changes and focus loss separately, and only focus loss takes its
// value. All sliders arrive through OnHScroll.
BEGIN_MESSAGE_MAP(CNubra4RhinoDockBarPropPageView, CRhinoUiTabCtrlPage)
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_CBN_SELCHANGE(kPointSize, OnPointSizeSelected)
ON_CBN_EDITUPDATE(kPointSize, OnPointSizeTyped)
ON_BN_CLICKED(kScaleDown, OnScaleDown)
ON_BN_CLICKED(kScaleUp, OnScaleUp)
ON_BN_CLICKED(kAdaptive, OnAdaptive)
ON_BN_CLICKED(kOriginal, OnColorByOriginal)
ON_BN_CLICKED(kIntensity, OnColorByIntensity)
ON_BN_CLICKED(kTints, OnColorByHeight)
ON_BN_CLICKED(kEdge, OnEdgeEnhancement)
ON_CBN_SELCHANGE(kIntensityColors, OnIntensityColors)
ON_CBN_SELCHANGE(kHeightColors, OnHeightColors)
ON_CBN_SELCHANGE(kRepeat, OnRepeat)
ON_CBN_SELCHANGE(kDirection, OnDirection)
ON_EN_CHANGE(kHeightTop, OnHeightTopChanged)
ON_EN_CHANGE(kHeightBottom, OnHeightBottomChanged)
ON_EN_CHANGE(kEdgeWidth, OnEdgeWidthChanged)
ON_CBN_KILLFOCUS(kPointSize, OnNumberBoxLeft)
ON_EN_KILLFOCUS(kHeightTop, OnNumberBoxLeft)
ON_EN_KILLFOCUS(kHeightBottom, OnNumberBoxLeft)
ON_EN_KILLFOCUS(kEdgeWidth, OnNumberBoxLeft)
ON_BN_CLICKED(kCopy, OnCopySetting)
ON_BN_CLICKED(kColorBar, OnColorBarSetting)
END_MESSAGE_MAP()

CNubra4RhinoDockBarPropPageView::CNubra4RhinoDockBarPropPageView()
    : CRhinoUiTabCtrlPage(IDD),
      m_pointSizeNumber(kPointSize, kPointSizeRule),
      m_topNumber(kHeightTop, kTopRule),
      m_bottomNumber(kHeightBottom, kBottomRule),
      m_edgeWidthNumber(kEdgeWidth, kEdgeWidthRule) {
  (void)template_registered;
  // The watcher lives as long as the page; the destructor disables and unregisters it before
  // releasing it, the reverse of this order.
  m_pIdleWatcher = std::make_unique<IdleWatcher>(nb4rhino::PlugInId(), this);
  m_pIdleWatcher->Register();
  m_pIdleWatcher->Enable(true);
}

CNubra4RhinoDockBarPropPageView::~CNubra4RhinoDockBarPropPageView() {
  m_pIdleWatcher->Enable(false);
  m_pIdleWatcher->UnRegister();
  m_pIdleWatcher.reset();
}

// DDX_Control ties members to the controls. The number boxes are only written here, and the
// density slider is left out of the slider list: LoadFromRenderer sets it and OnHScroll reads it
// directly.
void CNubra4RhinoDockBarPropPageView::DoDataExchange(CDataExchange* dx) {
  CRhinoUiTabCtrlPage::DoDataExchange(dx);
  DDX_Control(dx, kPointSize, m_pointSizeBox);
  DDX_Control(dx, kScaleDown, m_scaleDownButton);
  DDX_Control(dx, kScaleUp, m_scaleUpButton);
  DDX_Control(dx, kAdaptive, m_adaptiveBox);
  DDX_Control(dx, kOriginal, m_originalButton);
  DDX_Control(dx, kIntensity, m_intensityButton);
  DDX_Control(dx, kTints, m_tintsButton);
  DDX_Control(dx, kEdge, m_edgeButton);
  DDX_Control(dx, kColorBar, m_colorBarButton);
  DDX_Control(dx, kCopy, m_copyButton);
  DDX_Control(dx, kDensity, m_densitySlider);
  DDX_Control(dx, kIntensityColors, m_intensityColorsBox);
  DDX_Control(dx, kContrast, m_contrastSlider);
  DDX_Control(dx, kIntensityMax, m_intensityMaxSlider);
  DDX_Control(dx, kIntensityMin, m_intensityMinSlider);
  DDX_Control(dx, kEdgeStrength, m_edgeStrengthSlider);
  DDX_Control(dx, kHeightColors, m_heightColorsBox);
  DDX_Control(dx, kRepeat, m_repeatBox);
  DDX_Control(dx, kDirection, m_directionBox);
  DDX_Text(dx, kDensityText, m_strMinDrawPixelReciprocal);
  // What is typed in the number boxes is taken when the typing ends.
  ShowNumber(dx, m_pointSizeNumber, m_strPointSize);
  ShowNumber(dx, m_topNumber, m_strHeightTop);
  ShowNumber(dx, m_bottomNumber, m_strHeightBottom);
  ShowNumber(dx, m_edgeWidthNumber, m_strEdgeWidth);
  const struct {
    CSliderCtrl& slider;
    int& value;
  } sliders[] = {{m_contrastSlider, m_iContrast},
                 {m_intensityMaxSlider, m_iIntensityMax},
                 {m_intensityMinSlider, m_iIntensityMin},
                 {m_edgeStrengthSlider, m_iEdgeStrength}};
  // On save each slider's position goes into its member; on load the member moves the slider.
  for (const auto& s : sliders) {
    if (dx->m_bSaveAndValidate)
      s.value = s.slider.GetPos();
    else
      s.slider.SetPos(s.value);
  }
}

BOOL CNubra4RhinoDockBarPropPageView::OnInitDialog() {
  AddResizeControl(true);
  SetMinSizeToCurrentSize();
  {
    // Text set while the page builds itself is no user input.
    nb4rhino::ScopedFlag refreshing(m_bRefreshing);
    CRhinoUiTabCtrlPage::OnInitDialog();
  }
  CRect client;
  GetClientRect(&client);
  m_resizer.Start(client.Width(), client.Height());
  // These stretch with the page; the intensity range row is left out and laid out by hand in
  // OnSize.
  for (UINT id : {kPrecisionGroup, kColorGroup, kIntensityGroup, kTintsGroup, kEdgeGroup, kDensity, kAdaptive,
                  kIntensityColors, kContrast, kEdgeStrength})
    m_resizer.Add(GetDlgItem(static_cast<int>(id)), CRhinoUiDialogItemResizer::resize_lockleftright);
  // Two sliders share one row: both stretching would run the first over the
  // second's label, so OnSize gives each half of the extra width.
  m_designWidth = client.Width();
  // Keeps the design-time rectangles, in client coordinates, that OnSize offsets from.
  for (int i = 0; i < 3; ++i) {
    GetDlgItem(static_cast<int>(kRangeRow[i]))->GetWindowRect(&m_rangeRow[i]);
    ScreenToClient(&m_rangeRow[i]);
  }
  // The strength value label stays pinned to the right edge next to the stretching slider.
  m_resizer.Add(GetDlgItem(kEdgeStrengthValue), CRhinoUiDialogItemResizer::resize_lockright);
  for (UINT id : {kDirection, kHeightColors, kRepeat})
    m_resizer.Add(GetDlgItem(static_cast<int>(id)), CRhinoUiDialogItemResizer::resize_lockleftright);

  for (const auto& caption : kCaptions) nb4rhino::SetItemCaption(*this, caption.id, L"View", caption.key);

  // ScalePointSize steps through these entries in list order, so they must stay ascending.
  for (const wchar_t* size : {L"1", L"2", L"4", L"8"}) m_pointSizeBox.AddString(size);
  // Entry indexes are what ApplyViewSettings accepts: 0..1 for both colour lists, 0..2 for repeat,
  // and 0..3 for direction, where 3 is the work plane.
  for (CComboBox* box : {&m_intensityColorsBox, &m_heightColorsBox}) {
    box->AddString(PoolText(L"View", L"Grayscale"));
    box->AddString(PoolText(L"View", L"Hue"));
  }
  for (const wchar_t* key : {L"Repeat", L"NoRepeat", L"InRange"}) m_repeatBox.AddString(PoolText(L"View", key));
  for (const wchar_t* axis : {L"x", L"y", L"z"}) m_directionBox.AddString(axis);
  m_directionBox.AddString(PoolText(L"View", L"WorkPlane"));

  // Density positions index m_adDensitySteps. Intensity positions 0..65535 fit the uint16 cast in
  // ApplyViewSettings. Edge strength counts tenths, so position 25 means 2.5.
  m_densitySlider.SetRange(0, kDensityStepCount - 1);
  m_contrastSlider.SetRange(0, 15);
  for (CSliderCtrl* slider : {&m_densitySlider, &m_contrastSlider}) {
    slider->SetTicFreq(1), slider->SetPageSize(1), slider->SetLineSize(1);
  }
  for (CSliderCtrl* slider : {&m_intensityMaxSlider, &m_intensityMinSlider}) {
    slider->SetRange(0, 65535);
    slider->SetTicFreq(15), slider->SetPageSize(15), slider->SetLineSize(15);
  }
  m_edgeStrengthSlider.SetRange(0, 1000);
  m_edgeStrengthSlider.SetTicFreq(1), m_edgeStrengthSlider.SetPageSize(10), m_edgeStrengthSlider.SetLineSize(1);

  const struct {
    CMFCButton& button;
    UINT image;
    const wchar_t* tip;
  } buttons[] = {{m_scaleDownButton, 5001, L"ScaleDown"},      {m_scaleUpButton, 5002, L"ScaleUp"},
                 {m_originalButton, 5003, L"DisplayRGB"},      {m_intensityButton, 5004, L"DisplayIntensity"},
                 {m_tintsButton, 5005, L"DisplayTints"},       {m_edgeButton, 5114, L"DisplayEdgeEnhancement"},
                 {m_colorBarButton, 5020, L"ColorBarSetting"}, {m_copyButton, 5028, L"CopyViewSetting"}};
  // Icon-only buttons: the text is cleared, and a missing image is logged without stopping
  // initialization.
  for (const auto& b : buttons) {
    b.button.SetWindowText(L"");
    if (!b.button.SetImage(b.image)) NB4RHINO_LOG_ERROR();
  }

  Nubra4RhinoDraw* drawer = GetDrawer();
  CRhinoView* view = RhinoApp().ActiveView();
  if (drawer != nullptr && view != nullptr) {
    nb4rhino::ScopedFlag refreshing(m_bRefreshing);
    // Called without edge settings, so the edge button, slider and width are not loaded here; they
    // wait for a later RefreshFromActiveView.
    LoadFromRenderer(drawer->GetViewId(view), false);
  }

  m_toolTip.Create(this);
  m_toolTip.Activate(TRUE);
  for (const auto& b : buttons) m_toolTip.AddTool(&b.button, PoolText(L"View", b.tip));

  {
    nb4rhino::ScopedFlag refreshing(m_bRefreshing);
    // Pushes the loaded strings and slider members into the controls; the text changes this raises
    // are ignored.
    UpdateData(FALSE);
  }
  UpdateControlStates();
  m_bInitialized = true;
  return TRUE;
}

// Callers check GetDrawer first; the drawer is used here without a check.
void CNubra4RhinoDockBarPropPageView::LoadFromRenderer(int id, bool with_edge_settings) {
  Nubra4RhinoDraw* drawer = GetDrawer();
  nbbase::NbvDrawMethodManager& renderer = drawer->m_manager;
  const double density = renderer.GetMinDrawPixelReciprocal(id);
  // The slider is snapped to the nearest step while the text shows the renderer's value. With edge
  // settings that value is first narrowed to float.
  m_densitySlider.SetPos(FindNearestDensityStep(density));
  m_strMinDrawPixelReciprocal =
      Formatted(L"%.2f", with_edge_settings ? static_cast<double>(static_cast<float>(density)) : density);
  m_strPointSize = Formatted(L"%.1f", renderer.GetPointSize(id));
  m_adaptiveBox.SetCheck(CheckOf(renderer.IsEnabledAdaptivePointSize(id)));
  // With no colouring method, the colouring controls keep what they showed.
  if (const NbvPointColorOverrideMethod* colouring = renderer.GetColorOverrideMethod(id); colouring != nullptr) {
    m_originalButton.SetCheck(CheckOf(colouring->IsUseColorByOriginal()));
    m_intensityButton.SetCheck(CheckOf(colouring->IsUseColorByIntensity()));
    m_tintsButton.SetCheck(CheckOf(colouring->IsUseColorByHeight()));
    m_intensityColorsBox.SetCurSel(colouring->GetUseColorIntensityColors());
    m_iContrast = colouring->GetUseColorIntensityContrastCoef();
    m_iIntensityMax = colouring->GetIntensityRangeMax();
    m_iIntensityMin = colouring->GetIntensityRangeMin();
    m_contrastSlider.SetPos(m_iContrast);
    m_intensityMaxSlider.SetPos(m_iIntensityMax);
    m_intensityMinSlider.SetPos(m_iIntensityMin);
    m_heightColorsBox.SetCurSel(colouring->GetUseColorHeightColors());
    m_repeatBox.SetCurSel(colouring->GetUseColorHeightRepeatType());
    // Heights are kept in renderer units and shown multiplied by the draw scale: top 1.5 with
    // scale 1000 shows "1500.00". EndTyping and ApplyViewSettings divide by scale again.
    const double scale = renderer.GetDrawScale();
    m_strHeightTop = Formatted(L"%.2f", colouring->GetUseColorHeightTop() * scale);
    m_strHeightBottom = Formatted(L"%.2f", colouring->GetUseColorHeightBottom() * scale);
    m_directionBox.SetCurSel(colouring->GetHeightTintsDirectionType());
  }
  // The strength text is always refreshed, but the slider only when edge settings load. The slider
  // value is the strength times ten, truncated, so 2.5 gives 25.
  const float strength = renderer.GetEDLstrength(id);
  SetText(*this, kEdgeStrengthValue, Formatted(L"%.1f", strength));
  if (!with_edge_settings) return;
  m_edgeButton.SetCheck(CheckOf(renderer.IsEnabledEDLshader(id)));
  m_iEdgeStrength = static_cast<int>(strength * 10);
  m_edgeStrengthSlider.SetPos(m_iEdgeStrength);
  m_strEdgeWidth = Formatted(L"%.2f", renderer.GetEDLradius(id));
}

void CNubra4RhinoDockBarPropPageView::ShowNumber(CDataExchange* dx, nb4rhino::NumberBox& box, const CString& value) {
  if (!dx->m_bSaveAndValidate) box.Show(*this, value.GetString());
}

// Takes each number box whose NumberBox::EndTyping yields a value: the box's trimmed text becomes
// the page string and its mask index is added (0 point size, 10 top, 11 bottom, 19 edge width).
// Only those settings are applied, and only when an active view exists. Without a drawer the scale
// is 1.
void CNubra4RhinoDockBarPropPageView::EndTyping() {
  if (m_bRefreshing) return;
  Nubra4RhinoDraw* drawer = GetDrawer();
  const double scale = drawer != nullptr ? drawer->m_manager.GetDrawScale() : 1;
  std::vector<int> flags;
  const auto take = [&](nb4rhino::NumberBox& box, CString& value, double box_scale, int flag) {
    if (!box.EndTyping(*this, box_scale, value.GetString()).has_value()) return;
    value = TextOf(*this, box.id());
    value.Trim();
    flags.push_back(flag);
  };
  take(m_pointSizeNumber, m_strPointSize, 1, 0);
  // The renderer tints between the heights: the top may not fall below the
  // bottom (values in the renderer's units, as the box shows value x scale).
  m_topNumber.SetRange(_wtof(m_strHeightBottom) / scale, FLT_MAX);
  take(m_topNumber, m_strHeightTop, scale, 10);
  m_bottomNumber.SetRange(-FLT_MAX, _wtof(m_strHeightTop) / scale);
  take(m_bottomNumber, m_strHeightBottom, scale, 11);
  take(m_edgeWidthNumber, m_strEdgeWidth, 1, 19);
  CRhinoView* view = RhinoApp().ActiveView();
  if (flags.empty() || view == nullptr) return;
  ViewSettingMask mask{};
  for (int flag : flags) mask[static_cast<std::size_t>(flag)] = true;
  ApplyViewSettings(view, mask);
  view->Invalidate(true);
  nb4rhino::ScopedFlag refreshing(m_bRefreshing);
  // Redisplays the taken values, for example as the box reformats them; text changes from this are
  // ignored.
  UpdateData(FALSE);
}

// Pending typing is taken and applied first, so it is not lost when LoadFromRenderer overwrites
// the page strings. This path loads the edge settings as well.
bool CNubra4RhinoDockBarPropPageView::RefreshFromActiveView() {
  Nubra4RhinoDraw* drawer = GetDrawer();
  CRhinoView* view = RhinoApp().ActiveView();
  if (!m_bInitialized || drawer == nullptr || view == nullptr) return false;
  EndTyping();
  {
    nb4rhino::ScopedFlag refreshing(m_bRefreshing);
    LoadFromRenderer(drawer->GetViewId(view), true);
    UpdateData(FALSE);
  }
  UpdateControlStates();
  return true;
}

BOOL CNubra4RhinoDockBarPropPageView::OnSetActive() {
  RefreshFromActiveView();
  return TRUE;
}

void CNubra4RhinoDockBarPropPageView::OnIdle() {
  Nubra4RhinoData* data = GetData();
  if (data == nullptr || !data->m_pending.m_bViewSettingsChanged) return;
  // Cleared before refreshing, so one notice gives one refresh, even when the refresh does nothing
  // because the page is not initialized.
  data->m_pending.m_bViewSettingsChanged = false;
  RefreshFromActiveView();
}

BOOL CNubra4RhinoDockBarPropPageView::PreTranslateMessage(MSG* message) {
  // The tooltip only sees mouse messages that it gets relayed.
  if (message->message == WM_MOUSEMOVE || message->message == WM_LBUTTONDOWN || message->message == WM_LBUTTONUP)
    m_toolTip.RelayEvent(message);
  // Enter in any of the four boxes ends typing in all of them, and returning TRUE keeps the key
  // from reaching the dialog.
  for (const nb4rhino::NumberBox* box : {&m_pointSizeNumber, &m_topNumber, &m_bottomNumber, &m_edgeWidthNumber})
    if (box->IsEnter(*this, *message)) {
      EndTyping();
      return TRUE;
    }
  return CRhinoUiTabCtrlPage::PreTranslateMessage(message);
}

void CNubra4RhinoDockBarPropPageView::OnSize(UINT type, int cx, int cy) {
  CRhinoUiTabCtrlPage::OnSize(type, cx, cy);
  m_resizer.Resize(cx, cy);
  if (m_designWidth == 0) return;
  // Worked example: design width 326 and cx 337 give extra 11, half 5, rest 6. The min slider
  // widens by 5, the max label shifts 5, and the max slider shifts 5 and widens 6. Narrower than
  // design gives extra 0, which restores the design layout.
  const int extra = std::max(0, cx - m_designWidth), half = extra / 2, rest = extra - half;
  const int shift[] = {0, half, half}, grow[] = {half, 0, rest};
  for (int i = 0; i < 3; ++i) {
    const CRect& r = m_rangeRow[i];
    if (CWnd* control = GetDlgItem(static_cast<int>(kRangeRow[i])))
      control->MoveWindow(r.left + shift[i], r.top, r.Width() + grow[i], r.Height(), TRUE);
  }
}

// Linear search; on a tie the lower step wins, because only a strictly closer step replaces best.
int CNubra4RhinoDockBarPropPageView::FindNearestDensityStep(double value) const {
  int best = 0;
  for (int i = 1; i < kDensityStepCount; ++i)
    if (std::fabs(m_adDensitySteps[i] - value) < std::fabs(m_adDensitySteps[best] - value)) best = i;
  return best;
}

void CNubra4RhinoDockBarPropPageView::UpdateControlStates() {
  const auto enable = [this](UINT first, UINT last, bool on) {
    for (UINT id = first; id <= last; ++id)
      if (CWnd* control = GetDlgItem(static_cast<int>(id)); control != nullptr) control->EnableWindow(on);
  };
  const bool intensity = Checked(m_intensityButton);
  enable(kIntensityGroup, kIntensityGroup, intensity);
  enable(kIntensityColorsLabel, kIntensityMax, intensity);
  const bool tints = Checked(m_tintsButton);
  enable(kTintsGroup, kTintsGroup, tints);
  enable(kRangeLabel, kRepeat, tints);
  enable(kDirectionLabel, kDirection, tints);
  enable(kEdgeGroup, kEdgePixel, Checked(m_edgeButton));
  Nubra4RhinoDraw* drawer = GetDrawer();
  // Adaptive point size is offered only while the renderer's simple point-cloud draw is on.
  m_adaptiveBox.EnableWindow(drawer != nullptr && drawer->m_manager.IsEnabledPointCloudSimpleDraw());
  const CString unit = drawer != nullptr ? CString(drawer->m_manager.GetDrawScaleUnitString()) : CString();
  SetText(*this, kTopUnit, unit);
  SetText(*this, kBottomUnit, unit);
}

// Writes the page members into the renderer for one view, one mask index per setting: 0 point
// size, 1 adaptive, 2 density, 3 to 5 original, intensity and height colouring, 6 edge on, 7
// intensity colours, 8 contrast, 9 intensity range, 10 and 11 top and bottom, 12 height colours,
// 13 repeat, 14 direction, 15 and 16 colour-bar line and text colours, 17 show colour bar, 18 edge
// strength, 19 edge width. Nothing is written while refreshing.
void CNubra4RhinoDockBarPropPageView::ApplyViewSettings(CRhinoView* view, const ViewSettingMask& mask) {
  Nubra4RhinoDraw* drawer = GetDrawer();
  if (m_bRefreshing || drawer == nullptr || view == nullptr) return;
  nbbase::NbvDrawMethodManager& renderer = drawer->m_manager;
  const int id = drawer->GetViewId(view);
  if (mask[2]) renderer.SetMinDrawPixelReciprocal(id, _wtof(m_strMinDrawPixelReciprocal));
  if (mask[0]) renderer.SetPointSize(id, static_cast<float>(_wtof(m_strPointSize)));
  if (mask[1]) renderer.SetEnabledAdaptivePointSize(id, Checked(m_adaptiveBox));
  // Without a colouring method, indexes 3 to 5 and 7 to 17 are skipped, but the others still
  // apply.
  if (NbvPointColorOverrideMethod* colouring = renderer.GetColorOverrideMethod(id); colouring != nullptr) {
    // The renderer keeps one colouring: the checked button of the three sets
    // it, and unchecking the one in use leaves none.
    if (mask[3]) {
      if (Checked(m_originalButton))
        colouring->SetUseColorByOriginal();
      else if (colouring->IsUseColorByOriginal())
        colouring->SetUseColorByNone();
    }
    if (mask[4]) {
      if (Checked(m_intensityButton))
        colouring->SetUseColorByIntensity();
      else if (colouring->IsUseColorByIntensity())
        colouring->SetUseColorByNone();
    }
    if (mask[5]) {
      if (Checked(m_tintsButton))
        colouring->SetUseColorByHeight();
      else if (colouring->IsUseColorByHeight())
        colouring->SetUseColorByNone();
    }
    // An index out of range, such as -1 with nothing selected, leaves the renderer's value
    // unchanged.
    const int intensity_colors = m_intensityColorsBox.GetCurSel();
    if (mask[7] && (intensity_colors == 0 || intensity_colors == 1))
      colouring->SetUseColorIntensityColors(
          static_cast<NbvPointColorOverrideMethod::UseColorSetColorsType>(intensity_colors));
    if (mask[8]) colouring->SetUseColorIntensityContrastCoef(m_iContrast);
    if (mask[9]) {
      colouring->SetIntensityRangeMin(static_cast<std::uint16_t>(m_iIntensityMin));
      colouring->SetIntensityRangeMax(static_cast<std::uint16_t>(m_iIntensityMax));
    }
    const double scale = renderer.GetDrawScale();
    // Inverse of LoadFromRenderer: 1500 typed with scale 1000 stores 1.5.
    if (mask[10]) colouring->SetUseColorHeightTop(static_cast<float>(_wtof(m_strHeightTop) / scale));
    if (mask[11]) colouring->SetUseColorHeightBottom(static_cast<float>(_wtof(m_strHeightBottom) / scale));
    const int height_colors = m_heightColorsBox.GetCurSel();
    if (mask[12] && (height_colors == 0 || height_colors == 1))
      colouring->SetUseColorHeightColors(
          static_cast<NbvPointColorOverrideMethod::UseColorSetColorsType>(height_colors));
    const int repeat = m_repeatBox.GetCurSel();
    if (mask[13] && repeat >= 0 && repeat <= 2) colouring->SetUseColorHeightRepeatType(repeat);
    const int direction = m_directionBox.GetCurSel();
    if (mask[14] && direction >= 0 && direction <= 3) {
      colouring->SetHeightTintsDirectionType(direction);
      // The work plane is read from the given view's active construction plane and passed as the
      // scale, its origin and its z axis.
      if (direction == 3) {
        const ON_Plane& plane = view->ActiveViewport().ConstructionPlane().m_plane;
        const double origin[3] = {plane.origin.x, plane.origin.y, plane.origin.z};
        const double normal[3] = {plane.zaxis.x, plane.zaxis.y, plane.zaxis.z};
        colouring->SetHeightWorkPlane(scale, origin, normal);
      }
    }
    if (mask[15]) colouring->SetColorBarLineColor(m_aColorBarLineColor);
    if (mask[16]) colouring->SetColorBarStringColor(m_aColorBarStringColor);
    if (mask[17]) colouring->m_bShowColorBar = m_bShowColorBar;
  }
  if (mask[6]) renderer.SetEnabledEDLshader(id, Checked(m_edgeButton));
  // Tenths to units: 25 gives 2.5.
  if (mask[18]) renderer.SetEDLstrength(id, static_cast<float>(m_iEdgeStrength * 0.1));
  if (mask[19]) renderer.SetEDLradius(id, static_cast<float>(_wtof(m_strEdgeWidth)));
}

// UpdateData(TRUE) first reads every slider and the density text into the members, so the values
// written are the ones the controls show.
void CNubra4RhinoDockBarPropPageView::ApplyToActiveView(std::initializer_list<int> flags) {
  CRhinoView* view = RhinoApp().ActiveView();
  if (m_bRefreshing || view == nullptr) return;
  UpdateData(TRUE);
  ApplyViewSettings(view, MaskOf(flags));
  view->Invalidate(true);
}

// The renderer keeps a single colouring, so after a colour button click the three buttons are
// reset from it. For example, clicking tints while intensity is on leaves only tints checked.
void CNubra4RhinoDockBarPropPageView::ShowColouringOfActiveView() {
  Nubra4RhinoDraw* drawer = GetDrawer();
  CRhinoView* view = RhinoApp().ActiveView();
  if (drawer == nullptr || view == nullptr) return;
  const NbvPointColorOverrideMethod* colouring = drawer->m_manager.GetColorOverrideMethod(drawer->GetViewId(view));
  if (colouring == nullptr) return;
  m_originalButton.SetCheck(CheckOf(colouring->IsUseColorByOriginal()));
  m_intensityButton.SetCheck(CheckOf(colouring->IsUseColorByIntensity()));
  m_tintsButton.SetCheck(CheckOf(colouring->IsUseColorByHeight()));
}

void CNubra4RhinoDockBarPropPageView::OnPointSizeSelected() {
  if (m_bRefreshing) return;
  const int selected = m_pointSizeBox.GetCurSel();
  // The list text is copied because during CBN_SELCHANGE the edit part still holds the old text.
  if (selected >= 0) m_pointSizeBox.GetLBText(selected, m_strPointSize);
  ApplyToActiveView({0});
  nb4rhino::ScopedFlag refreshing(m_bRefreshing);
  UpdateData(FALSE);
}

void CNubra4RhinoDockBarPropPageView::OnPointSizeTyped() {
  if (!m_bRefreshing) m_pointSizeNumber.OnTextChanged();
}

// Worked example with presets 1, 2, 4, 8: from 3, up picks 4 and down picks 2. From 0.5, up picks
// 1; from 10, down picks 8. Up from 8 or higher, and down from 1 or lower, do nothing.
void CNubra4RhinoDockBarPropPageView::ScalePointSize(bool up) {
  const int count = m_pointSizeBox.GetCount();
  if (m_bRefreshing || count == 0 || RhinoApp().ActiveView() == nullptr) return;
  const auto item = [this](int i) {
    CString text;
    m_pointSizeBox.GetLBText(i, text);
    return static_cast<float>(_wtof(text));
  };
  // The arrows go on from the size typed.
  EndTyping();
  const float c = static_cast<float>(_wtof(m_strPointSize));
  const float a = item(0), b = item(count - 1);
  int chosen = -1;
  if (up) {
    if (c >= b) return;
    if (c < a) chosen = 0;
    for (int i = 0; chosen < 0 && i + 1 < count; ++i)
      if (c >= item(i) && c < item(i + 1)) chosen = i + 1;
  } else {
    if (c <= a) return;
    if (c > b) chosen = count - 1;
    for (int i = 0; chosen < 0 && i + 1 < count; ++i)
      if (c > item(i) && c <= item(i + 1)) chosen = i;
  }
  if (chosen < 0) return;
  m_pointSizeBox.SetCurSel(chosen);
  m_strPointSize = Formatted(L"%.1f", item(chosen));
  {
    nb4rhino::ScopedFlag refreshing(m_bRefreshing);
    // Shown first so the UpdateData(TRUE) inside ApplyToActiveView reads controls that agree with
    // the members.
    UpdateData(FALSE);
  }
  ApplyToActiveView({0});
  nb4rhino::ScopedFlag refreshing(m_bRefreshing);
  UpdateData(FALSE);
}

void CNubra4RhinoDockBarPropPageView::OnScaleDown() { ScalePointSize(false); }
void CNubra4RhinoDockBarPropPageView::OnScaleUp() { ScalePointSize(true); }

// Adaptive has no dependent controls; the enabled states are recomputed from the current controls
// after the change is applied.
void CNubra4RhinoDockBarPropPageView::OnAdaptive() {
  ApplyToActiveView({1});
  UpdateControlStates();
}

void CNubra4RhinoDockBarPropPageView::OnColorByOriginal() {
  // Writes the changed colouring, then reads back which one the renderer kept, before the groups
  // are enabled from the buttons.
  ApplyToActiveView({3});
  ShowColouringOfActiveView();
  UpdateControlStates();
}

void CNubra4RhinoDockBarPropPageView::OnColorByIntensity() {
  ApplyToActiveView({4});
  ShowColouringOfActiveView();
  UpdateControlStates();
}

void CNubra4RhinoDockBarPropPageView::OnColorByHeight() {
  ApplyToActiveView({5});
  ShowColouringOfActiveView();
  UpdateControlStates();
}

void CNubra4RhinoDockBarPropPageView::OnEdgeEnhancement() {
  ApplyToActiveView({6});
  UpdateControlStates();
}

// Combo changes apply at once, and ApplyViewSettings skips them when nothing is selected.
void CNubra4RhinoDockBarPropPageView::OnIntensityColors() { ApplyToActiveView({7}); }
void CNubra4RhinoDockBarPropPageView::OnHeightColors() { ApplyToActiveView({12}); }
void CNubra4RhinoDockBarPropPageView::OnRepeat() { ApplyToActiveView({13}); }
void CNubra4RhinoDockBarPropPageView::OnDirection() { ApplyToActiveView({14}); }

void CNubra4RhinoDockBarPropPageView::OnHeightTopChanged() {
  if (!m_bRefreshing) m_topNumber.OnTextChanged();
}

void CNubra4RhinoDockBarPropPageView::OnHeightBottomChanged() {
  if (!m_bRefreshing) m_bottomNumber.OnTextChanged();
}

void CNubra4RhinoDockBarPropPageView::OnEdgeWidthChanged() {
  if (!m_bRefreshing) m_edgeWidthNumber.OnTextChanged();
}

void CNubra4RhinoDockBarPropPageView::OnHScroll(UINT code, UINT, CScrollBar* bar) {
  // Home and End (SB_LEFT, SB_RIGHT) move the thumb to an end like any other
  // key; only the end of a scroll moves nothing.
  if (code != SB_LINELEFT && code != SB_LINERIGHT && code != SB_PAGELEFT && code != SB_PAGERIGHT &&
      code != SB_THUMBTRACK && code != SB_LEFT && code != SB_RIGHT)
    return;
  // UpdateData(TRUE) reads the four DDX sliders; the density slider is read directly below.
  if (m_bRefreshing || RhinoApp().ActiveView() == nullptr) return;
  UpdateData(TRUE);
  const CWnd* moved = reinterpret_cast<CWnd*>(bar);
  // The moved thumb is held back so the minimum never passes the maximum: dragging the min to
  // 40000 with max at 30000 sets min to 30000.
  if (moved == &m_intensityMinSlider && m_iIntensityMin > m_iIntensityMax) {
    m_iIntensityMin = m_iIntensityMax;
    m_intensityMinSlider.SetPos(m_iIntensityMin);
  }
  if (moved == &m_intensityMaxSlider && m_iIntensityMax < m_iIntensityMin) {
    m_iIntensityMax = m_iIntensityMin;
    m_intensityMaxSlider.SetPos(m_iIntensityMax);
  }
  if (moved == &m_edgeStrengthSlider) SetText(*this, kEdgeStrengthValue, Formatted(L"%.1f", m_iEdgeStrength * 0.1));
  // The position is clamped to a valid step before it indexes the table, and the text shows that
  // step's value.
  const int step = std::min(std::max(m_densitySlider.GetPos(), 0), kDensityStepCount - 1);
  m_strMinDrawPixelReciprocal = Formatted(L"%.2f", m_adDensitySteps[step]);
  {
    nb4rhino::ScopedFlag refreshing(m_bRefreshing);
    UpdateData(FALSE);
  }
  // All four slider-driven settings are applied whichever slider moved.
  ApplyToActiveView({2, 8, 9, 18});
  nb4rhino::ScopedFlag refreshing(m_bRefreshing);
  UpdateData(FALSE);
}

// The dialog starts from the active view's colour-bar settings. The active view is read again
// after the modal dialog, since it may have changed, and only the three colour-bar indexes are
// applied.
void CNubra4RhinoDockBarPropPageView::ShowColorBarDialog() {
  Nubra4RhinoDraw* drawer = GetDrawer();
  CRhinoView* view = RhinoApp().ActiveView();
  if (drawer == nullptr || view == nullptr) return;
  const NbvPointColorOverrideMethod* colouring = drawer->m_manager.GetColorOverrideMethod(drawer->GetViewId(view));
  if (colouring == nullptr) return;
  CNubra4RhinoColorBarSettingDialog dialog;
  colouring->GetColorBarLineColor(dialog.m_aColorBarLineColor);
  colouring->GetColorBarStringColor(dialog.m_aColorBarStringColor);
  dialog.m_bShowColorBar = colouring->m_bShowColorBar;
  if (dialog.DoModal() != IDOK) return;
  view = RhinoApp().ActiveView();
  if (view == nullptr) return;
  // Four components per colour are copied into the page members that ApplyViewSettings writes.
  std::copy(dialog.m_aColorBarLineColor, dialog.m_aColorBarLineColor + 4, m_aColorBarLineColor);
  std::copy(dialog.m_aColorBarStringColor, dialog.m_aColorBarStringColor + 4, m_aColorBarStringColor);
  m_bShowColorBar = dialog.m_bShowColorBar;
  ApplyViewSettings(view, MaskOf({15, 16, 17}));
  view->Invalidate(true);
}

// Density selects index 2, point size selects 0 and 1, and colour selects 3 to 19, which includes
// the edge settings. The values written are the page members as last read from the controls,
// applied to each view from GetViewList, and one redraw of the document follows.
void CNubra4RhinoDockBarPropPageView::ShowCopySettingDialog() {
  Nubra4RhinoDraw* drawer = GetDrawer();
  if (drawer == nullptr) return;
  CNubra4RhinoCopySettingDialog dialog;
  if (dialog.DoModal() != IDOK) return;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!(dialog.m_bCopyDensity || dialog.m_bCopyPointSize || dialog.m_bCopyColor) || doc == nullptr) return;
  ViewSettingMask mask{};
  if (dialog.m_bCopyDensity) mask[2] = true;
  if (dialog.m_bCopyPointSize) mask[0] = mask[1] = true;
  if (dialog.m_bCopyColor)
    for (int flag = 3; flag <= 19; ++flag) mask[static_cast<std::size_t>(flag)] = true;
  ON_SimpleArray<CRhinoView*> views;
  doc->GetViewList(views, true, false);
  for (int i = 0; i < views.Count(); ++i) {
    if (views[i] == nullptr) continue;
    drawer->GetViewId(views[i]);
    ApplyViewSettings(views[i], mask);
  }
  doc->SetRedrawDisplayHint(3);
  doc->Redraw();
}
