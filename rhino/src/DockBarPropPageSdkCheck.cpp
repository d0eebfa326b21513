/*
 * Mirrors two renderer settings into the SdkCheck page: the draw way, chosen with three radio
 * buttons, and the point number used by the automatic way. LoadDrawWay reads both from the
 * drawer's manager and shows them through DoDataExchange. OnDrawWay and EndTyping send them back.
 * The point number sits in a NumberBox, so typed text becomes m_nFineForSmallPointNum only when
 * the typing ends: on Enter, when the box loses focus, when a radio button is clicked, or when the
 * page is activated. m_bNeedsLoad is set only by OnInitDialog, so the calls from OnSetActive
 * return at once once that first load has been done.
 */
#include "DockBarPropPageSdkCheck.h"

#include <string>

#include "Nubra4RhinoData.h"
#include "Nubra4RhinoDraw.h"
#include "SystemSettings.h"
#include "nubrabase/NubraBaseEnv.h"

namespace {

enum : UINT { kGroup = 5098, kSpeed = 5099, kAll = 5100, kAuto = 5101, kPointNumLabel = 5102, kPointNum = 5103 };

// The lambda runs during static initialisation and registers the page's template under IDD.
// Rectangles are left, top, right, bottom in dialog units.
const bool template_registered = [] {
  const DWORD plain = WS_CHILD | WS_VISIBLE;
  RegisterDialogTemplate(
      CNubra4RhinoDockBarPropPageSdkCheck::IDD,
      {L"SdkCheck",
       {0, 0, 109, 117},
       {{ControlKind::kButton, kGroup, L"Draw Control", {4, 4, 105, 80}, plain | BS_GROUPBOX},
        {ControlKind::kButton, kSpeed, L"Speed", {12, 16, 100, 26}, plain | WS_GROUP | BS_AUTORADIOBUTTON},
        {ControlKind::kButton, kAll, L"All", {12, 30, 100, 40}, plain | BS_AUTORADIOBUTTON},
        {ControlKind::kButton, kAuto, L"Auto", {12, 44, 100, 54}, plain | BS_AUTORADIOBUTTON},
        {ControlKind::kStatic, kPointNumLabel, L"Points Num.", {12, 60, 52, 68}, plain | WS_GROUP},
        {ControlKind::kEdit, kPointNum, L"", {55, 58, 100, 70}, plain}}});
  return true;
}();

// Writes a log entry tagged with the class name and the line number the caller passes in.
void LogError(int line) { nbbase::g_NbWriteLog(2, nullptr, 0, false, "Nubra4RhinoDockBarPropPageSdkCheck", line); }

}  // namespace

BEGIN_MESSAGE_MAP(CNubra4RhinoDockBarPropPageSdkCheck, CRhinoUiTabCtrlPage)
ON_WM_SIZE()
ON_BN_CLICKED(kSpeed, OnDrawWay)
ON_BN_CLICKED(kAll, OnDrawWay)
ON_BN_CLICKED(kAuto, OnDrawWay)
ON_EN_CHANGE(kPointNum, OnPointNumberTyped)
ON_EN_KILLFOCUS(kPointNum, EndTyping)
END_MESSAGE_MAP()

CNubra4RhinoDockBarPropPageSdkCheck::CNubra4RhinoDockBarPropPageSdkCheck()
    : CRhinoUiTabCtrlPage(IDD), m_pointNumber(kPointNum, nb4rhino::kPointNumberRule) {
  (void)template_registered;
}

void CNubra4RhinoDockBarPropPageSdkCheck::DoDataExchange(CDataExchange* dx) {
  CRhinoUiTabCtrlPage::DoDataExchange(dx);
  // The checked button of the group starting at Speed becomes 0, 1 or 2, and back again when
  // loading.
  DDX_Radio(dx, kSpeed, m_iDrawWay);
  // What is typed in the point number is taken when the typing ends.
  dx->PrepareCtrl(kPointNum);
  // The number is shown only when loading. When saving, the box's text is left for EndTyping to
  // judge.
  if (!dx->m_bSaveAndValidate) m_pointNumber.Show(*this, std::to_wstring(m_nFineForSmallPointNum));
}

void CNubra4RhinoDockBarPropPageSdkCheck::EndTyping() {
  Nubra4RhinoDraw* drawer = GetDrawer();
  // The scale argument is 1 here, and the last argument is the text the current number shows as.
  // An empty result means nothing new was taken, and the page keeps its number.
  const auto number = m_pointNumber.EndTyping(*this, 1, std::to_wstring(m_nFineForSmallPointNum));
  if (!number.has_value()) return;
  m_nFineForSmallPointNum = static_cast<unsigned long long>(*number);
  // Without a drawer the taken number is only kept in the page.
  if (drawer != nullptr) drawer->m_manager.SetDrawWayAuto_NumberForFineForSmallPointNum(m_nFineForSmallPointNum);
}

BOOL CNubra4RhinoDockBarPropPageSdkCheck::PreTranslateMessage(MSG* message) {
  // Enter in the point number box ends the typing and is consumed, so the message is not
  // dispatched any further.
  if (m_pointNumber.IsEnter(*this, *message)) {
    EndTyping();
    return TRUE;
  }
  return CRhinoUiTabCtrlPage::PreTranslateMessage(message);
}

BOOL CNubra4RhinoDockBarPropPageSdkCheck::OnInitDialog() {
  AddResizeControl(true);
  SetMinSizeToCurrentSize();
  CRect client;
  GetClientRect(&client);
  // The resizer starts from the initial client size. The group, radios and edit follow both side
  // edges, and the label stays at the left.
  m_resizer.Start(client.Width(), client.Height());
  for (UINT id : {kGroup, kSpeed, kAll, kAuto, kPointNum})
    m_resizer.Add(GetDlgItem(static_cast<int>(id)), CRhinoUiDialogItemResizer::resize_lockleftright);
  m_resizer.Add(GetDlgItem(kPointNumLabel), CRhinoUiDialogItemResizer::resize_lockleft);
  // The base OnInitDialog runs the data exchange that first fills the controls.
  CRhinoUiTabCtrlPage::OnInitDialog();
  m_bInitialized = true;
  // Both flags must be set before LoadDrawWay, which returns early unless both are true.
  m_bNeedsLoad = true;
  LoadDrawWay();
  return TRUE;
}

BOOL CNubra4RhinoDockBarPropPageSdkCheck::OnSetActive() {
  // A number still being typed is taken before anything is loaded.
  EndTyping();
  if (m_bInitialized) LoadDrawWay();
  return TRUE;
}

void CNubra4RhinoDockBarPropPageSdkCheck::OnSize(UINT type, int cx, int cy) {
  CRhinoUiTabCtrlPage::OnSize(type, cx, cy);
  m_resizer.Resize(cx, cy);
}

void CNubra4RhinoDockBarPropPageSdkCheck::LoadDrawWay() {
  Nubra4RhinoDraw* drawer = GetDrawer();
  // Missing data or a missing drawer returns before m_bNeedsLoad is cleared, so a later call still
  // loads.
  if (GetData() == nullptr || drawer == nullptr || !m_bInitialized || !m_bNeedsLoad) return;
  m_bNeedsLoad = false;
  const int way = drawer->m_manager.GetDrawWay();
  // A draw way outside 0..2 is logged, and the page keeps its previous choice (2, Auto, at first).
  if (way >= 0 && way <= 2)
    m_iDrawWay = way;
  else
    LogError(__LINE__);
  m_nFineForSmallPointNum = drawer->m_manager.GetDrawWayAuto_NumberForFineForSmallPointNum();
  UpdateData(FALSE);
}

void CNubra4RhinoDockBarPropPageSdkCheck::OnDrawWay() {
  EndTyping();
  Nubra4RhinoDraw* drawer = GetDrawer();
  // UpdateData(TRUE) reads the radio choice. If the exchange fails, the renderer is left
  // untouched.
  if (drawer == nullptr || !UpdateData(TRUE)) return;
  if (m_iDrawWay >= 0 && m_iDrawWay <= 2)
    drawer->m_manager.SetDrawWay(m_iDrawWay);
  else
    LogError(__LINE__);
  // The point number is sent again on every draw way click.
  drawer->m_manager.SetDrawWayAuto_NumberForFineForSmallPointNum(m_nFineForSmallPointNum);
}
