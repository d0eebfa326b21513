/*
 * Runs the Section page: a list of the data's sections, each row with an activity checkbox, a
 * colour cell and the normal, plus controls for the slice area, slice lines, stepping and placing.
 * Nubra4RhinoData is the shared store. UpdateControls copies it into the list and the page's
 * members, ApplyControls copies the members back, and UpdateControlStates enables controls from
 * the members and the list selection. m_bUpdating guards these paths, because changing rows raises
 * notifications that reach OnItemChanged. Number boxes show model values times DrawScale() and
 * take typed text only in EndTyping. Typed slice positions and changes from elsewhere are picked
 * up in OnIdle.
 */
#include "DockBarPropPageSection.h"

#include <algorithm>
#include <cmath>
#include <cfloat>
#include <cstdio>
#include <cwchar>
#include <set>
#include <string>

#include "Nubra4RhinoData.h"
#include "Nubra4RhinoDraw.h"
#include "Ids.h"
#include "Nubra4RhinoSectionData.h"
#include "nubrabase/NubraBaseEnv.h"

using nb4rhino::CNubra4RhinoSectionData;
using nbbase::NubraBaseEnv;

namespace {

// Writes a log entry tagged with the class name and the caller's line number.
void LogPageFault(int line) { nbbase::g_NbWriteLog(2, nullptr, 0, false, "Nubra4RhinoDockBarPropPageSection", line); }

enum : UINT {
  kList = 5064,
  kAddNormal = 5070,
  kAdd2Points = 5087,
  kAddCurve = 5088,
  kDelete = 5003,
  kRemoveAll = 5091,
  kUpdateAllViews = 5004,
  kAreaGroup = 5072,
  kPlusSide = 5073,
  kMinusSide = 5074,
  kWithThickness = 5071,
  kThicknessLabel = 5075,
  kThicknessEdit = 5076,
  kThicknessSpin = 5078,
  kUnitLabel = 5077,
  kLinesGroup = 5079,
  kShowLines = 5080,
  kShowBoundary = 5081,
  kFixLines = 5082,
  kStepLabel = 5093,
  kStepEdit = 5094,
  kPrev = 5097,
  kNext = 5092,
  kPositionLabel = 5095,
  kPositionEdit = 5096,
  kSetPosition = 5098,
  kOptionGroup = 5083,
  kInterlock = 5084,
  kUseColor = 5085,
  kColorButton = 5086,
};

// A control at x, y of the size w x h, in dialog units.
DialogItemTemplate Item(ControlKind kind, UINT id, const wchar_t* text, int x, int y, int w, int h, DWORD style = 0) {
  // Turns width and height into right and bottom edges; for example, x 5 with w 152 gives a right
  // edge of 157. Every control gets WS_CHILD | WS_VISIBLE added to its style.
  return {kind, id, text, {x, y, x + w, y + h}, WS_CHILD | WS_VISIBLE | style};
}

// Dialog resource 5010, 163 x 303 dialog units.
const bool template_registered = [] {
  const auto button = ControlKind::kButton;
  const auto label = ControlKind::kStatic;
  const auto edit = ControlKind::kEdit;
  // The captions of the image buttons are cleared in OnInitDialog, and the group and option
  // captions are replaced by loaded strings. WS_GROUP on Plus side starts the radio group read by
  // DDX_Radio, and WS_GROUP on the thickness label ends it.
  RegisterDialogTemplate(
      CNubra4RhinoDockBarPropPageSection::IDD,
      {L"Section",
       {0, 0, 163, 303},
       {
           Item(ControlKind::kListCtrl, kList, L"", 5, 4, 152, 49),
           Item(button, kAddNormal, L"Add", 5, 56, 17, 19, BS_PUSHBUTTON),
           Item(button, kAdd2Points, L"Add", 23, 56, 17, 19, BS_PUSHBUTTON),
           Item(button, kAddCurve, L"Add", 41, 56, 17, 19, BS_PUSHBUTTON),
           Item(button, kDelete, L"Del", 59, 56, 17, 19, BS_PUSHBUTTON),
           Item(button, kRemoveAll, L"Del", 77, 56, 17, 19, BS_PUSHBUTTON),
           Item(button, kUpdateAllViews, L"Update all views", 103, 56, 17, 19, BS_PUSHBUTTON),
           Item(button, kAreaGroup, L"Display area", 5, 78, 152, 59, BS_GROUPBOX),
           Item(button, kPlusSide, L"Plus side", 12, 86, 128, 10, BS_AUTORADIOBUTTON | WS_GROUP),
           Item(button, kMinusSide, L"Minus side", 12, 97, 127, 10, BS_AUTORADIOBUTTON),
           Item(button, kWithThickness, L"With thickness", 12, 109, 128, 10, BS_AUTORADIOBUTTON),
           Item(label, kThicknessLabel, L"Thickness", 18, 123, 35, 8, WS_GROUP),
           Item(edit, kThicknessEdit, L"", 55, 120, 43, 14),
           Item(ControlKind::kSpin, kThicknessSpin, L"", 98, 120, 10, 14),
           Item(label, kUnitLabel, L"mm", 110, 123, 11, 8),
           Item(button, kLinesGroup, L"Slice Lines", 5, 138, 152, 83, BS_GROUPBOX),
           Item(button, kShowLines, L"Show slice lines", 12, 148, 127, 10, BS_AUTOCHECKBOX),
           Item(button, kShowBoundary, L"Show slice boundary lines", 25, 159, 114, 10, BS_AUTOCHECKBOX),
           Item(button, kFixLines, L"Fix slice lines", 12, 170, 122, 10, BS_AUTOCHECKBOX),
           Item(label, kStepLabel, L"Slice Step", 12, 186, 50, 8),
           Item(edit, kStepEdit, L"", 63, 183, 32, 14),
           Item(button, kPrev, L"Prev", 98, 180, 17, 19, BS_PUSHBUTTON),
           Item(button, kNext, L"Next", 116, 180, 17, 19, BS_PUSHBUTTON),
           Item(label, kPositionLabel, L"Slice Position", 12, 204, 50, 8),
           Item(edit, kPositionEdit, L"", 63, 201, 32, 14),
           Item(button, kSetPosition, L"Set", 98, 201, 17, 19, BS_PUSHBUTTON),
           Item(button, kOptionGroup, L"Option", 5, 222, 152, 37, BS_GROUPBOX),
           Item(button, kInterlock, L"Interlock with construction plane", 12, 228, 116, 17,
                BS_AUTOCHECKBOX | BS_MULTILINE),
           Item(button, kUseColor, L"Set section color", 12, 247, 116, 10, BS_AUTOCHECKBOX),
           Item(button, kColorButton, L"", 130, 239, 17, 19, BS_PUSHBUTTON | BS_BITMAP),
       }});
  return true;
}();

double DrawScale() { return nb4rhino::SectionDrawScale(); }

std::wstring ShownNumber(double value) {
  wchar_t text[64];
  // %g with 15 significant digits drops trailing zeros; for example, 0.5 prints as "0.5" and 1e-20
  // as "1e-20".
  std::swprintf(text, 64, L"%.*g", 15, value);
  return text;
}

// A component that rounds to zero shows as 0.000, whatever its sign.
double ShownComponent(double value) {
  // For example, -0.0004 rounds to -0.0, which compares equal to 0 and is replaced by +0.0, so
  // "%.3lf" prints "0.000" and not "-0.000".
  const double rounded = std::round(value * 1000) / 1000;
  return rounded == 0 ? 0.0 : rounded;
}

void RunCommand(const wchar_t* name) {
  // Runs the command on the active document. Without an active document nothing happens.
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) RhinoApp().ExecuteCommand(doc->RuntimeSerialNumber(), name);
}

void RedrawDocument(unsigned int hint) {
  // Without an active document nothing is redrawn.
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) {
    doc->SetRedrawDisplayHint(hint, false);
    doc->Redraw();
  }
}

// The renderer forgets what it drew of a section's view.
void InvalidateSectionView(CRhinoView* view) {
  view->SetRedrawDisplayHint(3);
  // Without a drawer only the view's redraw hint is set.
  if (Nubra4RhinoDraw* drawer = GetDrawer()) drawer->m_manager.InvalidateGLDepthAndColorBuffer(drawer->GetViewId(view));
}

// A thickness or step of 0 or less would stall or reverse the stepping.
const nb4rhino::NumberRule kAboveZero{0, false, DBL_MAX, false, L"Section", L"InvalidNumber"};
const nb4rhino::NumberRule kAlongTheCurve{0, true, DBL_MAX, false, L"Section", L"InvalidSlicePosition"};

// Two-point and curve sections have views that follow them. When one is activated or placed, its
// view is marked for update and its view state is saved.
bool IsFollowing(const CNubra4RhinoSectionData& section) {
  return section.m_type == nb4rhino::SECTION_TWO_POINTS || section.m_type == nb4rhino::SECTION_CURVE;
}

}  // namespace

// Message maps

BEGIN_MESSAGE_MAP(CNubra4RhinoDockBarPropPageSection::SectionListCtrl, CListCtrl)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CNubra4RhinoDockBarPropPageSection, CRhinoUiTabCtrlPage)
ON_BN_CLICKED(kAddNormal, OnAddNormalSection)
ON_BN_CLICKED(kAdd2Points, OnAdd2PointsSection)
ON_BN_CLICKED(kAddCurve, OnAddCurveSection)
ON_BN_CLICKED(kDelete, OnDeleteButton)
ON_BN_CLICKED(kRemoveAll, OnRemoveAllSections)
ON_BN_CLICKED(kUpdateAllViews, OnUpdateAllViews)
ON_BN_CLICKED(kPlusSide, OnSliceAreaChanged)
ON_BN_CLICKED(kMinusSide, OnSliceAreaChanged)
ON_BN_CLICKED(kWithThickness, OnSliceAreaChanged)
ON_BN_CLICKED(kUseColor, OnSliceAreaChanged)
ON_EN_CHANGE(kThicknessEdit, OnThicknessTyped)
ON_EN_KILLFOCUS(kThicknessEdit, OnNumberBoxLeft)
ON_NOTIFY(UDN_DELTAPOS, kThicknessSpin, OnThicknessSpin)
ON_BN_CLICKED(kShowLines, OnSliceLineChanged)
ON_BN_CLICKED(kShowBoundary, OnSliceLineChanged)
ON_BN_CLICKED(kFixLines, OnSliceLineChanged)
ON_EN_CHANGE(kStepEdit, OnStepTyped)
ON_EN_KILLFOCUS(kStepEdit, OnNumberBoxLeft)
ON_BN_CLICKED(kPrev, OnPrevSlice)
ON_BN_CLICKED(kNext, OnNextSlice)
ON_EN_CHANGE(kPositionEdit, OnSlicePositionTyped)
ON_EN_KILLFOCUS(kPositionEdit, OnNumberBoxLeft)
ON_BN_CLICKED(kSetPosition, OnSetSlicePosition)
ON_BN_CLICKED(kInterlock, OnInterlockChanged)
ON_BN_CLICKED(kColorButton, OnSectionColor)
ON_NOTIFY(NM_CUSTOMDRAW, kList, OnCustomDrawList)
ON_NOTIFY(LVN_ITEMCHANGING, kList, OnItemChanging)
ON_NOTIFY(LVN_ITEMCHANGED, kList, OnItemChanged)
ON_WM_CONTEXTMENU()
ON_COMMAND(CNubra4RhinoDockBarPropPageSection::kDeleteCommand, OnDeleteButton)
ON_WM_SIZE()
END_MESSAGE_MAP()

// Life

CNubra4RhinoDockBarPropPageSection::CNubra4RhinoDockBarPropPageSection()
    : CRhinoUiTabCtrlPage(IDD),
      m_thicknessBox(kThicknessEdit, kAboveZero),
      m_stepBox(kStepEdit, kAboveZero),
      m_positionBox(kPositionEdit, kAlongTheCurve) {
  (void)template_registered;
  // The list's click handler returns early while this is null.
  m_list.m_pPage = this;
  // The idle watcher lives from construction to destruction, so OnIdle can run before
  // OnInitDialog, which is why it checks m_bInitialized. The destructor disables and unregisters
  // it before deleting it.
  m_pIdleWatcher = new IdleWatcher(nb4rhino::PlugInId(), this);
  m_pIdleWatcher->Register();
  m_pIdleWatcher->Enable(true);
}

CNubra4RhinoDockBarPropPageSection::~CNubra4RhinoDockBarPropPageSection() {
  m_pIdleWatcher->Enable(false);
  m_pIdleWatcher->UnRegister();
  delete m_pIdleWatcher;
}

void CNubra4RhinoDockBarPropPageSection::DoDataExchange(CDataExchange* dx) {
  CRhinoUiTabCtrlPage::DoDataExchange(dx);
  // Binds the member controls to the template's items. OnInitDialog relies on this binding for the
  // list, the spin control and the buttons.
  DDX_Control(dx, kList, m_list);
  DDX_Control(dx, kAddNormal, m_btnAddNormal);
  DDX_Control(dx, kAdd2Points, m_btnAdd2Points);
  DDX_Control(dx, kAddCurve, m_btnAddCurve);
  DDX_Control(dx, kDelete, m_btnDelete);
  DDX_Control(dx, kRemoveAll, m_btnRemoveAll);
  DDX_Control(dx, kUpdateAllViews, m_btnUpdateAllViews);
  DDX_Control(dx, kPrev, m_btnPrev);
  DDX_Control(dx, kNext, m_btnNext);
  DDX_Control(dx, kSetPosition, m_btnSetPosition);
  DDX_Control(dx, kThicknessSpin, m_spinThickness);
  DDX_Control(dx, kColorButton, m_btnColor);
  // Plus side, Minus side and With thickness become 0, 1 and 2. On save, DDV_MinMaxInt rejects any
  // other value, which makes UpdateData(TRUE) return FALSE.
  DDX_Radio(dx, kPlusSide, m_sliceMode);
  DDV_MinMaxInt(dx, m_sliceMode, 0, 2);
  // The number boxes are no part of the exchange: what is typed in them is
  // taken when the typing ends (EndTyping), and UpdateControls shows them.
  DDX_Check(dx, kShowLines, m_bShowSliceLines);
  DDX_Check(dx, kShowBoundary, m_bShowSliceBoundary);
  DDX_Check(dx, kFixLines, m_bFixSliceLines);
  DDX_Check(dx, kInterlock, m_bInterlockCPlane);
  DDX_Check(dx, kUseColor, m_bUseSectionColor);
}

BOOL CNubra4RhinoDockBarPropPageSection::PreTranslateMessage(MSG* message) {
  // The tooltip control sees only the mouse messages relayed here.
  if (message->message == WM_MOUSEMOVE || message->message == WM_LBUTTONDOWN || message->message == WM_LBUTTONUP)
    m_toolTip.RelayEvent(message);
  // Enter in any of the three boxes ends the typing of all three at once and is consumed. Before
  // initialisation no box is checked.
  for (const nb4rhino::NumberBox* box : {&m_thicknessBox, &m_stepBox, &m_positionBox})
    if (m_bInitialized && box->IsEnter(*this, *message)) {
      EndTyping();
      return TRUE;
    }
  return CRhinoUiTabCtrlPage::PreTranslateMessage(message);
}

BOOL CNubra4RhinoDockBarPropPageSection::OnInitDialog() {
  AddResizeControl(true);
  SetMinSizeToCurrentSize();
  CRhinoUiTabCtrlPage::OnInitDialog();  // binds the controls

  CRect client;
  GetClientRect(&client);
  // The resizer starts from the client size after the base initialisation.
  m_resizer.Start(client.Width(), client.Height());
  // The list takes the page's extra height and width; everything below it
  // keeps its distance to the bottom edge, so a taller page cannot grow the
  // list over the buttons (with the controls held at the top it would).
  // Groups and the captions inside them stretch across; the colour button
  // follows the right edge.
  using Resizer = CRhinoUiDialogItemResizer;
  constexpr int kBelow = Resizer::resize_lockbottomleft;
  constexpr int kBelowAcross = Resizer::resize_lockbottomleft | Resizer::resize_lockright;
  constexpr int kBelowRight = Resizer::resize_lockbottomright;
  const struct {
    UINT id;
    int anchors;
  } anchors[] = {
      {kList, Resizer::resize_lockall},
      {kAddNormal, kBelow},
      {kAdd2Points, kBelow},
      {kAddCurve, kBelow},
      {kDelete, kBelow},
      {kRemoveAll, kBelow},
      {kUpdateAllViews, kBelow},
      {kThicknessLabel, kBelow},
      {kThicknessEdit, kBelow},
      {kThicknessSpin, kBelow},
      {kUnitLabel, kBelow},
      {kStepLabel, kBelow},
      {kStepEdit, kBelow},
      {kPrev, kBelow},
      {kNext, kBelow},
      {kPositionLabel, kBelow},
      {kPositionEdit, kBelow},
      {kSetPosition, kBelow},
      {kAreaGroup, kBelowAcross},
      {kLinesGroup, kBelowAcross},
      {kOptionGroup, kBelowAcross},
      {kPlusSide, kBelowAcross},
      {kMinusSide, kBelowAcross},
      {kWithThickness, kBelowAcross},
      {kShowLines, kBelowAcross},
      {kShowBoundary, kBelowAcross},
      {kFixLines, kBelowAcross},
      {kInterlock, kBelowAcross},
      {kUseColor, kBelowAcross},
      {kColorButton, kBelowRight},
  };
  // Controls not found in the template are skipped.
  for (const auto& a : anchors)
    if (CWnd* control = GetDlgItem(static_cast<int>(a.id))) m_resizer.Add(control, a.anchors);
  // Records every child's client rectangle at the initial layout, in Children() order. OnSize puts
  // these rectangles back when the page is less than 470 pixels tall.
  m_controlRects.clear();
  for (CWnd* child : Children()) {
    CRect r;
    child->GetWindowRect(&r);
    ScreenToClient(&r);
    m_controlRects.push_back(r);
  }

  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES);
  const struct {
    const wchar_t* key;
    int width;
  } columns[] = {{L"ViewName", 86}, {L"Color", 28}, {L"Direction", 116}};
  for (int i = 0; i < 3; ++i) {
    // A heading wider than its column in the user's language widens it (the
    // header's margins take 12 pixels).
    const std::wstring heading = NubraBaseEnv::LoadStringW(L"Section", columns[i].key);
    // For example, a view-name heading measuring 100 pixels gives max(86, 112) = 112.
    const int width = std::max(columns[i].width, m_list.GetStringWidth(heading.c_str()) + 12);
    // InsertColumn returns the inserted index. Any other result returns FALSE before
    // m_bInitialized is set, so handlers that check that flag do nothing afterwards.
    if (m_list.InsertColumn(i, heading.c_str(), LVCFMT_LEFT, width) != i) {
      LogPageFault(__LINE__);
      return FALSE;
    }
  }

  m_spinThickness.SetBuddy(GetDlgItem(kThicknessEdit));
  // The range -1..1 around 0 only gives a direction. OnThicknessSpin reads the sign of iDelta and
  // scales the thickness by 1.2.
  m_spinThickness.SetRange(-1, 1);
  m_spinThickness.SetPos(0);
  if (Nubra4RhinoDraw* drawer = GetDrawer())
    GetDlgItem(kUnitLabel)->SetWindowText(drawer->m_manager.GetDrawScaleUnitString());
  const struct {
    UINT id;
    const wchar_t* key;
  } texts[] = {
      {kAreaGroup, L"SectionArea"},
      {kPlusSide, L"SectionAreaPlusSide"},
      {kMinusSide, L"SectionAreaMinusSide"},
      {kWithThickness, L"SectionAreaWithThickness"},
      {kThicknessLabel, L"SectionAreaThickness"},
      {kLinesGroup, L"SliceLine"},
      {kShowLines, L"ShowSliceLine"},
      {kShowBoundary, L"ShowSliceBoundaryLine"},
      {kFixLines, L"FixSliceLine"},
      {kStepLabel, L"SliceStep"},
      {kPositionLabel, L"SlicePosition"},
      {kOptionGroup, L"Option"},
      {kInterlock, L"InterlockWithCPlane"},
      {kUseColor, L"UseSectionColor"},
  };
  for (const auto& t : texts)
    GetDlgItem(static_cast<int>(t.id))->SetWindowText(NubraBaseEnv::LoadStringW(L"Section", t.key).c_str());

  CRect button;
  m_btnColor.GetClientRect(&button);
  CClientDC dc(this);
  // The bitmap is 6 pixels narrower and lower than the button's client area, and at least 1 by 1.
  // PaintColorButton fills it with the section colour.
  m_colorBitmap.CreateCompatibleBitmap(&dc, std::max(1, button.Width() - 6), std::max(1, button.Height() - 6));

  const struct {
    CMFCButton* button;
    UINT image;
    const wchar_t* tip;
  } images[] = {
      {&m_btnAddNormal, 5023, L"TooltipAddNormalSection"},
      {&m_btnAdd2Points, 5021, L"TooltipAdd2PointsSection"},
      {&m_btnAddCurve, 5022, L"TooltipAddCurveSection"},
      {&m_btnDelete, 5024, L"TooltipRemove"},
      {&m_btnRemoveAll, 5025, L"TooltipRemoveAll"},
      {&m_btnUpdateAllViews, 5026, L"TooltipUpdateAllViews"},
      {&m_btnPrev, 5019, L"TooltipSlicePrev"},
      {&m_btnNext, 5018, L"TooltipSliceNext"},
      {&m_btnSetPosition, 5027, L"TooltipSetSlicePosition"},
  };
  m_toolTip.Create(this);
  m_toolTip.Activate(TRUE);
  for (const auto& i : images) {
    // A failed SetImage is logged, but the caption is still cleared and the tooltip added.
    if (!i.button->SetImage(i.image)) LogPageFault(__LINE__);
    i.button->SetWindowText(L"");
    m_toolTip.AddTool(i.button, NubraBaseEnv::LoadStringW(L"Section", i.tip).c_str());
  }

  UpdateControls();
  UpdateControlStates();
  m_bInitialized = true;
  return TRUE;
}

BOOL CNubra4RhinoDockBarPropPageSection::OnSetActive() {
  // Before OnInitDialog has finished, nothing is refreshed.
  if (m_bInitialized) {
    EndTyping();
    UpdateControls();
    UpdateControlStates();
  }
  return TRUE;
}

// Refreshing and applying

void CNubra4RhinoDockBarPropPageSection::UpdateControls() {
  // A call made while a refresh or step is running returns at once.
  if (m_bUpdating) return;
  Nubra4RhinoData* data = GetData();
  if (data == nullptr) {
    LogPageFault(__LINE__);
    return;
  }
  m_bUpdating = true;
  const auto& sections = data->m_sections;
  // This is computed before the loop, because the loop clears each m_bSelected after selecting its
  // row.
  const bool any_selected =
      std::any_of(sections.begin(), sections.end(), [](const auto& s) { return s != nullptr && s->m_bSelected; });
  bool ok = true;
  // Rows follow section indices one to one, and each row's item data holds its section's index. A
  // null section does not touch its row.
  for (std::size_t i = 0; i < sections.size() && ok; ++i) {
    CNubra4RhinoSectionData* section = sections[i].get();
    if (section == nullptr) continue;
    const int row = static_cast<int>(i);
    // A row is inserted only when the list is too short. An insert that returns another index
    // stops the refresh, so the trailing rows and controls are left as they were.
    if (m_list.GetItemCount() < row + 1) {
      if (m_list.InsertItem(row, L"") != row) {
        LogPageFault(__LINE__);
        ok = false;
        break;
      }
    }
    m_list.SetItemData(row, i);
    wchar_t direction[128];
    // For example, a normal of (0.0004, -0.0002, 1) shows as (0.000,0.000,1.000).
    std::swprintf(direction, 128, L"(%.3lf,%.3lf,%.3lf)", ShownComponent(section->m_normal[0]),
                  ShownComponent(section->m_normal[1]), ShownComponent(section->m_normal[2]));
    // A failed text update breaks without clearing ok, so the trailing rows and controls are still
    // refreshed.
    if (!m_list.SetItemText(row, 0, section->GetViewName().c_str()) || !m_list.SetItemText(row, 2, direction)) {
      LogPageFault(__LINE__);
      break;
    }
    m_list.SetCheck(row, section->m_bActive ? TRUE : FALSE);
    // m_bSelected is a one-shot request: the row is selected and focused, then the flag is
    // cleared, so later refreshes keep the user's selection.
    if (section->m_bSelected) {
      m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      m_list.SetSelectionMark(row);
      section->m_bSelected = false;
    } else if (any_selected) {
      m_list.SetItemState(row, 0, LVIS_SELECTED | LVIS_FOCUSED);
    }
  }
  if (ok) {
    // Rows past the last section index are deleted from the end.
    for (int row = m_list.GetItemCount() - 1; row >= static_cast<int>(sections.size()); --row) m_list.DeleteItem(row);

    const UINT radios[3] = {kPlusSide, kMinusSide, kWithThickness};
    // An out-of-range slice mode leaves the radios as they are, although m_sliceMode still takes
    // the value.
    if (data->m_sliceMode >= 0 && data->m_sliceMode <= 2)
      for (int i = 0; i < 3; ++i)
        if (auto* radio = dynamic_cast<CButton*>(GetDlgItem(static_cast<int>(radios[i]))))
          radio->SetCheck(i == data->m_sliceMode ? BST_CHECKED : BST_UNCHECKED);
    m_sliceMode = data->m_sliceMode;

    // A box being typed in keeps its text: a refresh by an event is no end
    // of the typing.
    const double s = DrawScale();
    const struct {
      nb4rhino::NumberBox& box;
      double value;
    } boxes[] = {{m_thicknessBox, data->m_sliceThickness},
                 {m_stepBox, data->m_sliceStep},
                 {m_positionBox, data->m_slicePosition}};
    for (const auto& b : boxes)
      if (!b.box.IsTyping()) b.box.Show(*this, ShownNumber(b.value * s));

    const struct {
      UINT id;
      bool value;
      BOOL& member;
    } checks[] = {{kShowLines, data->m_bShowSliceLines, m_bShowSliceLines},
                  {kShowBoundary, data->m_bShowSliceBoundary, m_bShowSliceBoundary},
                  {kFixLines, data->m_bFixSliceLines, m_bFixSliceLines},
                  {kInterlock, data->m_bInterlockCPlane, m_bInterlockCPlane},
                  {kUseColor, data->m_bUseSectionColor, m_bUseSectionColor}};
    for (const auto& c : checks) {
      if (auto* box = dynamic_cast<CButton*>(GetDlgItem(static_cast<int>(c.id))))
        box->SetCheck(c.value ? BST_CHECKED : BST_UNCHECKED);
      // Keeping the members in step lets a later UpdateData(TRUE) read the same values the checks
      // show.
      c.member = c.value ? TRUE : FALSE;
    }
    // The members hold model values. The boxes show them multiplied by DrawScale().
    m_sliceThickness = data->m_sliceThickness;
    m_sliceStep = data->m_sliceStep;
    m_slicePosition = data->m_slicePosition;
    PaintColorButton();
  }
  m_bUpdating = false;
}

void CNubra4RhinoDockBarPropPageSection::ApplyControls() {
  // Nothing is written back during a refresh or a step.
  if (m_bUpdating) return;
  Nubra4RhinoData* data = GetData();
  if (data == nullptr) {
    LogPageFault(__LINE__);
    return;
  }
  // Copies every member back, the number values included. Callers first fill the members through
  // UpdateData(TRUE), EndTyping or the spin handler.
  data->m_sliceMode = m_sliceMode;
  data->m_sliceThickness = m_sliceThickness;
  data->m_bShowSliceLines = m_bShowSliceLines != FALSE;
  data->m_bShowSliceBoundary = m_bShowSliceBoundary != FALSE;
  data->m_bFixSliceLines = m_bFixSliceLines != FALSE;
  data->m_sliceStep = m_sliceStep;
  data->m_slicePosition = m_slicePosition;
  data->m_bInterlockCPlane = m_bInterlockCPlane != FALSE;
  data->m_bUseSectionColor = m_bUseSectionColor != FALSE;
}

void CNubra4RhinoDockBarPropPageSection::UpdateControlStates() {
  // Before the controls are bound, nothing is enabled or disabled.
  if (m_btnAddNormal.GetSafeHwnd() == nullptr) return;
  Nubra4RhinoData* data = GetData();
  if (data == nullptr) {
    LogPageFault(__LINE__);
    return;
  }
  const auto enable = [this](UINT id, bool on) {
    if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->EnableWindow(on ? TRUE : FALSE);
  };
  CRhinoView* active = RhinoApp().ActiveView();
  // A normal section can be added only when the active view has a parallel projection.
  enable(kAddNormal, active != nullptr && active->ActiveViewport().IsParallelProjection());
  enable(kAdd2Points, true);
  enable(kAddCurve, true);
  // The thickness controls work only in the With thickness mode. The boundary option also needs
  // slice lines to be shown.
  const bool slab = m_sliceMode == nb4rhino::SLICE_WITH_THICKNESS;
  for (UINT id : {kThicknessLabel, kThicknessEdit, kThicknessSpin, kUnitLabel}) enable(id, slab);
  enable(kShowBoundary, slab && m_bShowSliceLines);
  enable(kFixLines, m_bShowSliceLines != FALSE);
  enable(kDelete, m_list.GetSelectedCount() > 0);
  enable(kRemoveAll, m_list.GetItemCount() > 0);
  const CNubra4RhinoSectionData* current = GetCurrentSection();
  // Stepping and Set need exactly one selected, active section. The position box additionally
  // needs a curve section.
  for (UINT id : {kStepLabel, kStepEdit, kPrev, kNext, kSetPosition}) enable(id, current != nullptr);
  const bool curve = current != nullptr && current->m_type == nb4rhino::SECTION_CURVE;
  enable(kPositionLabel, curve);
  enable(kPositionEdit, curve);
  enable(kColorButton, m_bUseSectionColor != FALSE);
  if (Nubra4RhinoDraw* drawer = GetDrawer()) {
    CWnd* unit = GetDlgItem(kUnitLabel);
    CString old;
    unit->GetWindowText(old);
    // The unit text is rewritten only when it differs from the drawer's unit string.
    if (std::wstring(old.GetString()) != drawer->m_manager.GetDrawScaleUnitString())
      unit->SetWindowText(drawer->m_manager.GetDrawScaleUnitString());
  }
}

CNubra4RhinoSectionData* CNubra4RhinoDockBarPropPageSection::GetCurrentSection() {
  Nubra4RhinoData* data = GetData();
  if (data == nullptr) {
    LogPageFault(__LINE__);
    return nullptr;
  }
  // Returns null unless exactly one row is selected, its item data is a valid index, and that
  // section is active.
  if (m_list.GetSelectedCount() != 1) return nullptr;
  POSITION position = m_list.GetFirstSelectedItemPosition();
  const int row = m_list.GetNextSelectedItem(position);
  if (row < 0) return nullptr;
  const DWORD_PTR index = m_list.GetItemData(row);
  if (index >= data->m_sections.size()) return nullptr;
  CNubra4RhinoSectionData* section = data->m_sections[index].get();
  return section != nullptr && section->m_bActive ? section : nullptr;
}

// The list

void CNubra4RhinoDockBarPropPageSection::OnItemChanging(NMHDR*, LRESULT* result) { *result = 0; }

void CNubra4RhinoDockBarPropPageSection::OnItemChanged(NMHDR* header, LRESULT* result) {
  *result = 0;
  // Notifications raised while the page itself is refreshing or stepping are ignored.
  if (m_bUpdating) return;
  Nubra4RhinoData* data = GetData();
  if (data == nullptr) LogPageFault(__LINE__);
  // Control states follow every selection or check change, even when there is no data.
  UpdateControlStates();
  if (data == nullptr) return;
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
  const int row = change->iItem;
  if (row < 0 || row >= m_list.GetItemCount()) return;
  const DWORD_PTR index = m_list.GetItemData(row);
  if (index >= data->m_sections.size() || data->m_sections[index] == nullptr) {
    LogPageFault(__LINE__);
    return;
  }
  CNubra4RhinoSectionData* section = data->m_sections[index].get();
  const bool was_active = section->m_bActive;
  const bool checked = m_list.GetCheck(row) != FALSE;
  // A notification that leaves the checkbox equal to m_bActive is a selection change, so only the
  // page is refreshed.
  if (checked == was_active) {
    UpdateControls();
    return;
  }
  // Checking goes through SetActiveSection; unchecking only clears the flag.
  if (checked)
    data->SetActiveSection(static_cast<int>(index), true);
  else
    section->m_bActive = false;
  if (CRhinoView* view = section->m_pView) {
    InvalidateSectionView(view);
    // A deactivated section asks for its view back. A newly active following section marks its
    // view for update and saves the view state.
    if (!section->m_bActive) {
      section->RequestViewRestore();
    } else if (IsFollowing(*section)) {
      section->m_bViewUpdatePending = true;
      section->SaveViewState();
    }
    section->SyncConstructionPlane(true);
  }
  // The redraw is only flagged here, not performed.
  data->m_bRedrawPending = true;
  UpdateControls();
}

void CNubra4RhinoDockBarPropPageSection::SectionListCtrl::OnLButtonDown(UINT flags, CPoint point) {
  if (m_pPage == nullptr) {
    LogPageFault(__LINE__);
    return;
  }
  Nubra4RhinoData* data = GetData();
  if (data == nullptr) return;
  LVHITTESTINFO hit;
  hit.pt = point;
  // Hit-tests the click against cells. A click outside every cell, or on a row whose index has no
  // section, does nothing, not even a selection.
  SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  if (hit.iItem < 0 || hit.iSubItem < 0) return;
  const DWORD_PTR index = GetItemData(hit.iItem);
  if (index >= data->m_sections.size() || data->m_sections[index] == nullptr) return;
  // Only the colour column (sub-item 1) opens the colour dialog. A click there never changes the
  // row's selection or checkbox.
  if (hit.iSubItem != 1) {
    CListCtrl::OnLButtonDown(flags, point);
    return;
  }
  // The dialog starts at black. Cancelling it leaves the section's colour as it was.
  CColorDialog dialog(RGB(0, 0, 0));
  if (dialog.DoModal() != IDOK) return;
  const COLORREF colour = dialog.GetColor();
  std::uint8_t* rgba = data->m_sections[index]->m_color;
  // The chosen RGB is stored with alpha 255.
  rgba[0] = GetRValue(colour), rgba[1] = GetGValue(colour), rgba[2] = GetBValue(colour), rgba[3] = 255;
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->Redraw();
  // Invalidating the list repaints it, so OnCustomDrawList shows the new colour.
  Invalidate();
}

void CNubra4RhinoDockBarPropPageSection::OnCustomDrawList(NMHDR* header, LRESULT* result) {
  auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
  *result = CDRF_DODEFAULT;
  const DWORD stage = draw->nmcd.dwDrawStage;
  // Asks for item and then sub-item notifications, so each cell can get its own colours.
  if (stage == CDDS_PREPAINT) {
    *result = CDRF_NOTIFYITEMDRAW;
  } else if (stage == CDDS_ITEMPREPAINT) {
    *result = CDRF_NOTIFYSUBITEMDRAW;
  } else if (stage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
    // Every cell starts with the system window colours. The colour column's background then
    // becomes the section's RGB.
    draw->clrText = GetSysColor(COLOR_WINDOWTEXT);
    draw->clrTextBk = GetSysColor(COLOR_WINDOW);
    const Nubra4RhinoData* data = GetData();
    const auto row = static_cast<int>(draw->nmcd.dwItemSpec);
    if (data != nullptr && draw->iSubItem == 1 && row >= 0 && row < m_list.GetItemCount()) {
      const DWORD_PTR index = m_list.GetItemData(row);
      if (index < data->m_sections.size() && data->m_sections[index] != nullptr) {
        const std::uint8_t* c = data->m_sections[index]->m_color;
        draw->clrTextBk = RGB(c[0], c[1], c[2]);
      }
    }
    *result = CDRF_NEWFONT;
  }
}

void CNubra4RhinoDockBarPropPageSection::DeleteSelectedSections() {
  if (!m_bInitialized) return;
  Nubra4RhinoData* data = GetData();
  if (data == nullptr) {
    LogPageFault(__LINE__);
    return;
  }
  // Indices are gathered first, in a set that also drops duplicates. Removing a section shifts the
  // ones after it, so going from the highest index down keeps the rest valid.
  std::set<std::size_t> indices;
  m_bUpdating = true;
  POSITION position = m_list.GetFirstSelectedItemPosition();
  while (position != nullptr) {
    const int row = m_list.GetNextSelectedItem(position);
    if (row < 0) break;
    const DWORD_PTR index = m_list.GetItemData(row);
    if (index < data->m_sections.size()) indices.insert(index);
  }
  m_bUpdating = false;
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
    CNubra4RhinoSectionData* section = data->m_sections[*it].get();
    // A section with a view gets that view reset and restored, and its construction plane synced,
    // before the section is removed.
    if (section != nullptr && section->m_pView != nullptr) {
      InvalidateSectionView(section->m_pView);
      section->RequestViewRestore();
      section->SyncConstructionPlane(true);
    }
    data->RemoveSection(static_cast<int>(*it));
  }
  data->m_bRedrawPending = true;
}

void CNubra4RhinoDockBarPropPageSection::OnContextMenu(CWnd*, CPoint point) {
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  // The single Del item sends kDeleteCommand, which the message map routes to OnDeleteButton.
  menu.AppendMenu(MF_STRING, kDeleteCommand, NubraBaseEnv::LoadStringW(L"Section", L"Del").c_str());
  menu.TrackPopupMenu(TPM_LEFTBUTTON, point.x, point.y, this);
}

// Buttons

void CNubra4RhinoDockBarPropPageSection::OnAddNormalSection() { RunCommand(L"Nubra4Rhino_AddNormalSection"); }
// Like the other add buttons and remove-all, this only runs a command. OnEndCommand refreshes the
// page when that command succeeds.
void CNubra4RhinoDockBarPropPageSection::OnAdd2PointsSection() { RunCommand(L"Nubra4Rhino_Add2PointsSection"); }
void CNubra4RhinoDockBarPropPageSection::OnAddCurveSection() { RunCommand(L"Nubra4Rhino_AddCurveSection"); }
void CNubra4RhinoDockBarPropPageSection::OnRemoveAllSections() { RunCommand(L"Nubra4Rhino_RemoveAllSection"); }
void CNubra4RhinoDockBarPropPageSection::OnUpdateAllViews() { RedrawDocument(3); }

void CNubra4RhinoDockBarPropPageSection::OnDeleteButton() {
  if (!m_bInitialized) return;
  DeleteSelectedSections();
  // The list is rebuilt from the data, whose sections have already been removed.
  UpdateControls();
  UpdateControlStates();
}

void CNubra4RhinoDockBarPropPageSection::OnSliceAreaChanged() {
  if (!m_bInitialized) return;
  // UpdateData(TRUE) reads the radios and checks. The number boxes are not part of the exchange,
  // so ApplyControls writes their last taken values.
  UpdateData(TRUE);
  ApplyControls();
  if (Nubra4RhinoData* data = GetData()) data->m_bRedrawPending = true;
  UpdateControlStates();
}

void CNubra4RhinoDockBarPropPageSection::OnSliceLineChanged() {
  if (!m_bInitialized) return;
  UpdateData(TRUE);
  ApplyControls();
  // Slice line options redraw the document at once instead of flagging a redraw.
  if (GetData() != nullptr) RedrawDocument(4);
  UpdateControlStates();
}

void CNubra4RhinoDockBarPropPageSection::OnInterlockChanged() {
  if (!m_bInitialized) return;
  // The checkbox values are applied first. When interlock is turned on, every active section's
  // construction plane is then aligned.
  OnSliceLineChanged();
  Nubra4RhinoData* data = GetData();
  if (!m_bInterlockCPlane || data == nullptr) return;
  for (const auto& section : data->m_sections)
    if (section != nullptr && section->m_bActive) section->SyncConstructionPlane(true);
}

void CNubra4RhinoDockBarPropPageSection::OnThicknessTyped() { m_thicknessBox.OnTextChanged(); }
void CNubra4RhinoDockBarPropPageSection::OnStepTyped() { m_stepBox.OnTextChanged(); }
void CNubra4RhinoDockBarPropPageSection::OnSlicePositionTyped() { m_positionBox.OnTextChanged(); }

void CNubra4RhinoDockBarPropPageSection::OnNumberBoxLeft() {
  if (m_bInitialized) EndTyping();
}

void CNubra4RhinoDockBarPropPageSection::EndTyping() {
  Nubra4RhinoData* data = GetData();
  if (data == nullptr) {
    LogPageFault(__LINE__);
    return;
  }
  const double s = DrawScale();
  bool taken = false;
  // Each EndTyping gets the draw scale and the text the current value shows as. A value returned
  // is stored as the model value whose shown text is that value times the scale.
  if (const auto thickness = m_thicknessBox.EndTyping(*this, s, ShownNumber(m_sliceThickness * s))) {
    m_sliceThickness = *thickness;
    // A thickness taken flags a redraw. A position taken is only flagged, and OnIdle applies it.
    data->m_bRedrawPending = taken = true;
  }
  const auto step = m_stepBox.EndTyping(*this, s, ShownNumber(m_sliceStep * s));
  // A step taken leads to an immediate redraw below.
  if (step.has_value()) m_sliceStep = *step;
  if (const auto position = m_positionBox.EndTyping(*this, s, ShownNumber(m_slicePosition * s))) {
    m_slicePosition = *position;
    m_bSlicePositionPending = taken = true;
  }
  // When nothing was taken, no value is applied, nothing is redrawn, and the boxes are not
  // rewritten.
  if (!taken && !step.has_value()) return;
  // A number taken shows as every value does ("0.5" for ".5").
  m_thicknessBox.Show(*this, ShownNumber(m_sliceThickness * s));
  m_stepBox.Show(*this, ShownNumber(m_sliceStep * s));
  m_positionBox.Show(*this, ShownNumber(m_slicePosition * s));
  ApplyControls();
  if (step.has_value()) RedrawDocument(4);
  UpdateControlStates();
}

void CNubra4RhinoDockBarPropPageSection::OnThicknessSpin(NMHDR* header, LRESULT* result) {
  *result = 0;
  if (!m_bInitialized) return;
  // The arrows go on from the thickness typed.
  EndTyping();
  const auto* spin = reinterpret_cast<const NMUPDOWN*>(header);
  // Each click multiplies or divides by 1.2, so 10 goes to 12 and then 14.4. The floor of 0.001
  // keeps the value above zero.
  if (spin->iDelta > 0)
    m_sliceThickness *= 1.2;
  else if (spin->iDelta < 0)
    m_sliceThickness /= 1.2;
  m_sliceThickness = std::max(m_sliceThickness, 0.001);
  m_thicknessBox.Show(*this, ShownNumber(m_sliceThickness * DrawScale()));
  ApplyControls();
  if (Nubra4RhinoData* data = GetData()) data->m_bRedrawPending = true;
  UpdateControlStates();
}

void CNubra4RhinoDockBarPropPageSection::OnSectionColor() {
  if (!m_bInitialized) return;
  Nubra4RhinoData* data = GetData();
  if (data == nullptr) {
    LogPageFault(__LINE__);
    return;
  }
  std::uint8_t* c = data->m_sectionColor;
  CColorDialog dialog(RGB(c[0], c[1], c[2]));
  if (dialog.DoModal() != IDOK) return;
  const COLORREF chosen = dialog.GetColor();
  // Only the first three bytes of the colour are written.
  c[0] = GetRValue(chosen), c[1] = GetGValue(chosen), c[2] = GetBValue(chosen);
  PaintColorButton();
  data->m_bRedrawPending = true;
  UpdateControlStates();
}

void CNubra4RhinoDockBarPropPageSection::PaintColorButton() {
  const Nubra4RhinoData* data = GetData();
  // Needs the bound button and the bitmap created in OnInitDialog.
  if (data == nullptr || m_btnColor.GetSafeHwnd() == nullptr || m_colorBitmap.GetSafeHandle() == nullptr) return;
  CClientDC window_dc(this);
  CDC memory;
  if (!memory.CreateCompatibleDC(&window_dc)) return;
  memory.SelectObject(&m_colorBitmap);
  CRect rect;
  m_btnColor.GetClientRect(&rect);
  CBrush brush(RGB(data->m_sectionColor[0], data->m_sectionColor[1], data->m_sectionColor[2]));
  // Fills the button's whole client rectangle into the smaller bitmap; GDI clips what falls
  // outside it.
  memory.FillRect(&rect, &brush);
  m_btnColor.RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
  m_btnColor.SendMessage(win32::BM_SETIMAGE, win32::IMAGE_BITMAP,
                         reinterpret_cast<LPARAM>(static_cast<HBITMAP>(m_colorBitmap)));
}

// Stepping and placing

// The selected section with the controls' values applied to it, or null when
// there is nothing to edit.
CNubra4RhinoSectionData* CNubra4RhinoDockBarPropPageSection::BeginSectionEdit(Nubra4RhinoData*& data) {
  if (!m_bInitialized) return nullptr;
  data = GetData();
  if (data == nullptr) {
    LogPageFault(__LINE__);
    return nullptr;
  }
  // The step or position being typed is judged before it is used.
  EndTyping();
  CNubra4RhinoSectionData* section = GetCurrentSection();
  if (section == nullptr) return nullptr;
  // The radio and check choices are written to the data before the section is edited.
  UpdateData(TRUE);
  ApplyControls();
  return section;
}

void CNubra4RhinoDockBarPropPageSection::OnPrevSlice() { StepSlice(false); }

void CNubra4RhinoDockBarPropPageSection::OnNextSlice() { StepSlice(true); }

void CNubra4RhinoDockBarPropPageSection::StepSlice(bool forward) {
  Nubra4RhinoData* data = nullptr;
  CNubra4RhinoSectionData* section = BeginSectionEdit(data);
  if (section == nullptr) return;
  // While stepping, OnItemChanged, UpdateControls, ApplyControls, ViewNamesChanged and the
  // position pass of OnIdle all return early. UpdateControls then shows the result.
  m_bUpdating = true;
  if (forward)
    section->StepForward();
  else
    section->StepBackward();
  if (m_bInterlockCPlane) section->SyncConstructionPlane(true);
  m_bUpdating = false;
  data->m_bRedrawPending = true;
  UpdateControls();
  UpdateControlStates();
}

void CNubra4RhinoDockBarPropPageSection::OnSetSlicePosition() {
  Nubra4RhinoData* data = nullptr;
  CNubra4RhinoSectionData* section = BeginSectionEdit(data);
  if (section == nullptr) return;
  const bool curve_section = section->m_type == nb4rhino::SECTION_CURVE;
  const ON_Curve* curve = nullptr;
  // For a curve section, the pick is constrained to its path curve. A curve section without a
  // curve stops here.
  if (curve_section) {
    curve = section->m_pPathCurve != nullptr ? section->m_pPathCurve->Curve() : nullptr;
    if (curve == nullptr) return;
  }
  CRhinoGetPoint get;
  if (curve != nullptr) get.Constrain(*curve, false);
  // Anything other than a picked point, such as a cancel, ends the edit.
  if (get.GetPoint() != CRhinoGet::point) return;
  const double s = DrawScale();
  const ON_3dPoint picked = get.Point();
  if (!curve_section) {
    const ON_3dVector n(section->m_normal);
    const ON_3dPoint origin(section->m_origin[0], section->m_origin[1], section->m_origin[2]);
    // Moves the origin along the normal to the pick's level; the pick is divided by the draw
    // scale. For example, with scale 1, origin (0,0,0), normal (0,0,1) and a pick at (3,4,5), the
    // origin becomes (0,0,5).
    const ON_3dPoint moved = origin + (((picked / s) - origin) * n) * n;
    const double values[3] = {moved.x, moved.y, moved.z};
    section->SetOrigin(values);
  } else {
    double t = 0, length = 0;
    // The pick is located on the curve by parameter t. The arc length from the domain start to t,
    // divided by the draw scale, becomes the sample's distance.
    if (!curve->GetClosestPoint(picked, &t)) return;
    const ON_Interval part(curve->Domain()[0], t);
    if (!curve->GetLength(&length, 1e-8, &part)) {
      LogPageFault(__LINE__);
      return;
    }
    section->CaptureViewOffset();
    section->MoveToSample({t, length / s, picked / s});
    // Only an active following section with a view marks that view for update and saves its state.
    if (section->m_bActive && section->m_pView != nullptr && IsFollowing(*section)) {
      section->m_bViewUpdatePending = true;
      section->SaveViewState();
    }
  }
  if (m_bInterlockCPlane) section->SyncConstructionPlane(true);
  data->m_bRedrawPending = true;
  UpdateControls();
  UpdateControlStates();
}

// Idle and events

// Views are renamed without an event: by the sections themselves (a view
// turned to a section is "Section" until it is given back) and by commands.
bool CNubra4RhinoDockBarPropPageSection::ViewNamesChanged(const Nubra4RhinoData& data) {
  if (m_bUpdating) return false;
  const auto& sections = data.m_sections;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const int row = static_cast<int>(i);
    // Rows are matched to sections by index. Null sections and missing rows are not compared.
    if (sections[i] == nullptr || row >= m_list.GetItemCount()) continue;
    if (std::wstring(m_list.GetItemText(row, 0).GetString()) != sections[i]->GetViewName()) return true;
  }
  return false;
}

void CNubra4RhinoDockBarPropPageSection::OnIdle() {
  if (!m_bInitialized) return;
  Nubra4RhinoData* data = GetData();
  if (data == nullptr) return;
  // Sections changed elsewhere, or renamed views, refresh the page before the pending flag is
  // cleared.
  if (data->m_pending.m_bSectionsChanged || ViewNamesChanged(*data)) {
    UpdateControls();
    UpdateControlStates();
    data->m_pending.m_bSectionsChanged = false;
  }
  // A slice position taken by EndTyping is applied here, by distance, to every selected active
  // curve section.
  if (m_bUpdating || !m_bSlicePositionPending) return;
  m_bSlicePositionPending = false;
  m_bUpdating = true;
  POSITION position = m_list.GetFirstSelectedItemPosition();
  while (position != nullptr) {
    const int row = m_list.GetNextSelectedItem(position);
    if (row < 0) break;
    const DWORD_PTR index = m_list.GetItemData(row);
    if (index >= data->m_sections.size()) continue;
    CNubra4RhinoSectionData* section = data->m_sections[index].get();
    if (section != nullptr && section->m_bActive && section->m_type == nb4rhino::SECTION_CURVE)
      section->MoveToDistance(m_slicePosition);
  }
  m_bUpdating = false;
  data->m_bRedrawPending = true;
  UpdateControlStates();
}

void CNubra4RhinoDockBarPropPageSection::OnCloseDocument(CRhinoDoc&) {
  // Closing the document removes all sections and clears the saved views.
  RemoveAllSections();
  if (Nubra4RhinoData* data = GetData()) data->m_savedViews.clear();
}

void CNubra4RhinoDockBarPropPageSection::OnAppSettingsChanged() {
  if (!m_bInitialized) return;
  UpdateControls();
  UpdateControlStates();
}

void CNubra4RhinoDockBarPropPageSection::OnSetActiveView(CRhinoView*) {
  if (!m_bInitialized) return;
  UpdateControls();
  UpdateControlStates();
}

void CNubra4RhinoDockBarPropPageSection::OnDestroyView(CRhinoView* view) {
  if (!m_bInitialized) return;
  // The data deals with the destroyed view first, and the page then refreshes from the data.
  if (Nubra4RhinoData* data = GetData())
    data->OnDestroyView(view);
  else
    LogPageFault(__LINE__);
  UpdateControls();
}

void CNubra4RhinoDockBarPropPageSection::OnRenameView(CRhinoView*) {
  if (m_bInitialized) UpdateControls();
}

void CNubra4RhinoDockBarPropPageSection::OnEndCommand(const CRhinoCommand& command, const CRhinoCommandContext&,
                                                      CRhinoCommand::result result) {
  // Only successful runs of the four section commands refresh the page. Names are compared without
  // regard to case.
  if (!m_bInitialized || result != CRhinoCommand::success) return;
  const wchar_t* name = const_cast<CRhinoCommand&>(command).EnglishCommandName();
  static const wchar_t* const kSectionCommands[] = {L"Nubra4Rhino_AddNormalSection", L"Nubra4Rhino_Add2PointsSection",
                                                    L"Nubra4Rhino_AddCurveSection", L"Nubra4Rhino_RemoveAllSection"};
  for (const wchar_t* known : kSectionCommands)
    if (CString(name).CompareNoCase(known) == 0) {
      UpdateControls();
      UpdateControlStates();
      return;
    }
}

void CNubra4RhinoDockBarPropPageSection::OnDeleteObject(CRhinoDoc& doc, CRhinoObject& object) {
  if (!m_bInitialized) return;
  // The data handles the deleted object first, and the list then shows what is left.
  if (Nubra4RhinoData* data = GetData())
    data->OnDeleteObject(doc, object);
  else
    LogPageFault(__LINE__);
  UpdateControls();
}

void CNubra4RhinoDockBarPropPageSection::OnSize(UINT type, int cx, int cy) {
  // Before the controls exist, nothing is laid out.
  if (m_list.GetSafeHwnd() == nullptr) return;
  // At a height of 470 pixels or more, the resizer lays the controls out. Below that, each child
  // returns to the rectangle recorded in OnInitDialog, matched by position in Children().
  if (cy >= 470) {
    CRhinoUiDialog::OnSize(type, cx, cy);
    m_resizer.Resize(cx, cy);
    return;
  }
  const auto& children = Children();
  for (std::size_t i = 0; i < children.size() && i < m_controlRects.size(); ++i)
    children[i]->MoveWindow(&m_controlRects[i], TRUE);
}
