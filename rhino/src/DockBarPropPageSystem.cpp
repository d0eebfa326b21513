/*
 * Runs the System settings page. A table of controls becomes a dialog template during static
 * initialization, and the same table later supplies each control's resize anchor and caption.
 * Settings go from m_data (loaded in OnInitDialog) into the page members through
 * RecordToPageSettings, and into the controls by DDX in ShowPageSettings. They come back through
 * UpdateData(TRUE) and PageSettingsToRecord before SaveSettings writes them. Each checkbox or
 * radio click goes through ApplySystemSettingChange, so a change is saved as soon as it is made,
 * while the point-number edit is taken only when its typing ends. m_bInitialized and m_bShowing
 * keep the handlers from saving while the page is being built or filled.
 */
#include "DockBarPropPageSystem.h"

#include <string>

#include "FolderBrowser.h"
#include "PlugInServices.h"
#include "ScopedFlag.h"
#include "UiText.h"
#include "win32/Shell.h"

using nb4rhino::PoolText;
using Anchor = CRhinoUiDialogItemResizer::Kind;

namespace {

// Control IDs shared by the template table, the message map and DDX; a control's ID must match in
// all three places or its messages and data are lost.
enum : UINT {
  kPathGroup = 5051,
  kWorkLabel = 5052,
  kWorkEdit = 5053,
  kSelectPath = 5054,
  kApply = 5055,
  kDrawGroup = 5089,
  kFlicker = 5090,
  kWaySpeed = 5099,
  kWayFine = 5100,
  kWayAuto = 5101,
  kFineSmall = 1008,
  kPointNumEdit = 5103,
  kPointNumLabel = 5102,
  kFine1Poc = 1009,
  kMemorySaving = 1010,
  kPickGroup = 5091,
  kSnap = 5093,
  kSnapPrecisely = 5094,
};

// One row per child control: the fields build the template item, give the resizer its anchor and
// name the caption to load.
struct Control {
  ControlKind kind;
  UINT id;
  RECT place;  // x, y, width, height in dialog units
  DWORD style;
  Anchor anchor;
  const wchar_t* key;  // caption in the string pool's "System" section, or null
};

constexpr DWORD kPlain = WS_CHILD | WS_VISIBLE;
constexpr DWORD kCheck = kPlain | BS_AUTOCHECKBOX;
constexpr DWORD kMultiLineCheck = kCheck | 0x2000;  // BS_MULTILINE
// Items reach the template in this order. DDX_Radio walks the controls from kWaySpeed up to the
// next WS_GROUP, which is kFineSmall, so m_iDrawWay reads 0, 1 and 2 for speed, fine and auto.
// UpdateControlStates relies on that when it treats 2 as automatic.
const Control kControls[] = {
    {ControlKind::kButton, kPathGroup, {4, 3, 156, 65}, kPlain | BS_GROUPBOX, Anchor::kStretchAcross, L"Path"},
    {ControlKind::kStatic, kWorkLabel, {11, 15, 65, 8}, kPlain, Anchor::kStay, L"Work"},
    {ControlKind::kEdit, kWorkEdit, {11, 28, 75, 14}, kPlain, Anchor::kStretchAcross, nullptr},
    {ControlKind::kButton, kSelectPath, {89, 27, 36, 16}, kPlain, Anchor::kFollowRight, L"SelectPath"},
    {ControlKind::kButton, kApply, {89, 45, 36, 16}, kPlain, Anchor::kFollowRight, L"Apply"},
    {ControlKind::kButton, kDrawGroup, {4, 72, 156, 151}, kPlain | BS_GROUPBOX, Anchor::kStretchAcross, L"Draw"},
    {ControlKind::kButton, kFlicker, {12, 84, 114, 10}, kCheck, Anchor::kStay, L"FlickerReduction"},
    {ControlKind::kButton,
     kWaySpeed,
     {12, 100, 101, 10},
     kPlain | WS_GROUP | BS_AUTORADIOBUTTON,
     Anchor::kStay,
     L"DrawWaySpeed"},
    {ControlKind::kButton, kWayFine, {12, 114, 101, 10}, kPlain | BS_AUTORADIOBUTTON, Anchor::kStay, L"DrawWayFine"},
    {ControlKind::kButton, kWayAuto, {12, 128, 114, 10}, kPlain | BS_AUTORADIOBUTTON, Anchor::kStay, L"DrawWayAuto"},
    {ControlKind::kButton,
     kFineSmall,
     {23, 138, 134, 22},
     kMultiLineCheck | WS_GROUP,
     Anchor::kStretchAcross,
     L"DrawWayAuto_FineForSmallPointNum"},
    {ControlKind::kEdit, kPointNumEdit, {43, 162, 51, 14}, kPlain, Anchor::kStay, nullptr},
    {ControlKind::kStatic, kPointNumLabel, {105, 165, 32, 9}, kPlain, Anchor::kStay, L"DrawWayPointNum"},
    {ControlKind::kButton,
     kFine1Poc,
     {23, 177, 134, 22},
     kMultiLineCheck,
     Anchor::kStretchAcross,
     L"DrawWayAuto_FineFor1Poc"},
    {ControlKind::kButton, kMemorySaving, {9, 205, 148, 11}, kCheck, Anchor::kStay, L"MemorySavingMode"},
    {ControlKind::kButton, kPickGroup, {4, 226, 156, 44}, kPlain | BS_GROUPBOX, Anchor::kStretchAcross, L"Pick"},
    {ControlKind::kButton, kSnap, {12, 238, 130, 10}, kCheck, Anchor::kStay, L"SnapToPoint"},
    {ControlKind::kButton, kSnapPrecisely, {27, 254, 109, 10}, kCheck, Anchor::kStay, L"SnapToPointPrecisely"},
};

// Runs once during static initialization. Captions are left empty here and are filled from the
// string pool in OnInitDialog.
const bool template_registered = [] {
  DialogTemplate t{L"System", {0, 0, 163, 275}, {}};
  for (const Control& c : kControls) {
    const RECT r = c.place;
    // Turns width and height into right and bottom: kWorkEdit's {11, 28, 75, 14} becomes {11, 28,
    // 86, 42}.
    t.items.push_back({c.kind, c.id, L"", {r.left, r.top, r.left + r.right, r.top + r.bottom}, c.style});
  }
  RegisterDialogTemplate(CNubra4RhinoDockBarPropPageSystem::IDD, std::move(t));
  return true;
}();

// A control that is not found is skipped without any report.
void EnableItem(CWnd& page, UINT id, bool on) {
  if (CWnd* control = page.GetDlgItem(static_cast<int>(id)); control != nullptr) control->EnableWindow(on);
}

}  // namespace

// Every setting control routes to ApplySystemSettingChange, but the work-folder edit has no
// handler. Typed folder text is therefore read by whichever click comes next, through
// UpdateData(TRUE), or by Apply.
BEGIN_MESSAGE_MAP(CNubra4RhinoDockBarPropPageSystem, CRhinoUiTabCtrlPage)
ON_WM_SIZE()
ON_BN_CLICKED(kSelectPath, OnSelectPath)
ON_BN_CLICKED(kApply, OnApplyClicked)
ON_BN_CLICKED(kFlicker, ApplySystemSettingChange)
ON_BN_CLICKED(kWaySpeed, ApplySystemSettingChange)
ON_BN_CLICKED(kWayFine, ApplySystemSettingChange)
ON_BN_CLICKED(kWayAuto, ApplySystemSettingChange)
ON_BN_CLICKED(kFineSmall, ApplySystemSettingChange)
ON_BN_CLICKED(kFine1Poc, ApplySystemSettingChange)
ON_BN_CLICKED(kMemorySaving, ApplySystemSettingChange)
ON_BN_CLICKED(kSnap, ApplySystemSettingChange)
ON_BN_CLICKED(kSnapPrecisely, ApplySystemSettingChange)
ON_EN_CHANGE(kPointNumEdit, OnPointNumberTyped)
ON_EN_KILLFOCUS(kPointNumEdit, EndTyping)
END_MESSAGE_MAP()

CNubra4RhinoDockBarPropPageSystem::CNubra4RhinoDockBarPropPageSystem()
    : CRhinoUiTabCtrlPage(IDD), m_pointNumber(kPointNumEdit, nb4rhino::kPointNumberRule) {
  (void)template_registered;
}

// The point number is not read back here; DDX order otherwise follows the template, and
// ExchangePointNumber only writes to the control.
void CNubra4RhinoDockBarPropPageSystem::DoDataExchange(CDataExchange* dx) {
  CRhinoUiTabCtrlPage::DoDataExchange(dx);
  DDX_Text(dx, kWorkEdit, m_workFolder);
  DDX_Check(dx, kFlicker, m_iUseFlickerReduction);
  DDX_Radio(dx, kWaySpeed, m_iDrawWay);
  DDX_Check(dx, kFineSmall, m_iFineForSmallPointNum);
  ExchangePointNumber(dx);
  DDX_Check(dx, kFine1Poc, m_iFineFor1Poc);
  DDX_Check(dx, kMemorySaving, m_iMemorySavingMode);
  DDX_Check(dx, kSnap, m_iSnapToPoint);
  DDX_Check(dx, kSnapPrecisely, m_iSnapToPointPrecisely);
}

// The resizer is given the template's client size and every control's anchor before the base
// OnInitDialog, which runs UpdateData(FALSE) with the member defaults. m_bShowing is set for that
// call so its edit-change notices are ignored. Only then are the real settings loaded, shown and
// used to set the enabled states.
BOOL CNubra4RhinoDockBarPropPageSystem::OnInitDialog() {
  AddResizeControl(true);
  SetMinSizeToCurrentSize();
  CRect client;
  GetClientRect(&client);
  m_resizer.Start(client.Width(), client.Height());
  for (const Control& c : kControls) m_resizer.Add(GetDlgItem(static_cast<int>(c.id)), c.anchor);
  {
    nb4rhino::ScopedFlag showing(m_bShowing);
    CRhinoUiTabCtrlPage::OnInitDialog();
  }
  // Rows with a null key (the two edits) keep their empty text; the others get their caption from
  // the pool's "System" section.
  for (const Control& c : kControls)
    if (c.key != nullptr) nb4rhino::SetItemCaption(*this, c.id, L"System", c.key);

  m_data.LoadSystemSettings();
  RecordToPageSettings();
  UpdateControlStates();
  ShowPageSettings();
  // Set last, so EndTyping and ApplySystemSettingChange save nothing until the controls hold the
  // loaded settings.
  m_bInitialized = true;
  return TRUE;
}

// Does nothing before initialization. Afterwards it first takes any pending point-number typing,
// so that value is saved before RecordToPageSettings overwrites the page members from m_data.
BOOL CNubra4RhinoDockBarPropPageSystem::OnSetActive() {
  if (m_bInitialized) {
    EndTyping();
    RecordToPageSettings();
    UpdateControlStates();
  }
  return TRUE;
}

void CNubra4RhinoDockBarPropPageSystem::OnSize(UINT type, int cx, int cy) {
  CRhinoUiTabCtrlPage::OnSize(type, cx, cy);
  m_resizer.Resize(cx, cy);
}

// Booleans become 0 or 1 for DDX_Check. A stored draw way outside 0..2 is logged and m_iDrawWay
// keeps its previous value, which starts as -1 with no radio checked.
void CNubra4RhinoDockBarPropPageSystem::RecordToPageSettings() {
  m_workFolder = m_data.m_workFolder.c_str();
  m_iUseFlickerReduction = m_data.m_bUseFlickerReduction ? 1 : 0;
  if (m_data.m_bUseDrawWay >= 0 && m_data.m_bUseDrawWay <= 2)
    m_iDrawWay = m_data.m_bUseDrawWay;
  else
    NB4RHINO_LOG_ERROR();
  m_iFineForSmallPointNum = m_data.m_bUseDrawWayAuto_FineForSmallPointNum ? 1 : 0;
  m_nNumberForFineForSmallPointNum = m_data.m_bUseDrawWayAuto_NumberForFineForSmallPointNum;
  m_iFineFor1Poc = m_data.m_bUseDrawWayAuto_FineFor1Poc ? 1 : 0;
  m_iMemorySavingMode = m_data.m_bUseMemorySavingMode ? 1 : 0;
  m_iSnapToPoint = m_data.m_bSnapToPoint ? 1 : 0;
  m_iSnapToPointPrecisely = m_data.m_bSnapToPointPrecisely ? 1 : 0;
}

// The folder check runs only when the text differs from the stored folder. An unwritable folder is
// reported but still stored, and the restart notice shows once per change, because the assignment
// that follows makes later calls see equal values.
void CNubra4RhinoDockBarPropPageSystem::PageSettingsToRecord() {
  if (m_workFolder.Text() != m_data.m_workFolder) {
    if (!FolderIsWritable(m_workFolder.Text()))
      NB4RHINO_SHOW_FAILURE(L"WorkFolder", L"CannotWrite", m_workFolder.Text());
    AfxMessageBox(PoolText(L"System", L"ModifyWorkSpaceAndRebootNow"), MB_OK);
  }
  m_data.m_workFolder = m_workFolder.Text();
  m_data.m_bUseFlickerReduction = m_iUseFlickerReduction != 0;
  // -1 (no radio checked) fails this range check, so the stored draw way is left as it was.
  if (m_iDrawWay >= 0 && m_iDrawWay <= 2)
    m_data.m_bUseDrawWay = m_iDrawWay;
  else
    NB4RHINO_LOG_ERROR();
  m_data.m_bUseDrawWayAuto_FineForSmallPointNum = m_iFineForSmallPointNum != 0;
  m_data.m_bUseDrawWayAuto_NumberForFineForSmallPointNum = m_nNumberForFineForSmallPointNum;
  m_data.m_bUseDrawWayAuto_FineFor1Poc = m_iFineFor1Poc != 0;
  m_data.m_bUseMemorySavingMode = m_iMemorySavingMode != 0;
  m_data.m_bSnapToPoint = m_iSnapToPoint != 0;
  m_data.m_bSnapToPointPrecisely = m_iSnapToPointPrecisely != 0;
}

// Worked cases: with draw way fine (1), the fine-small box, the point number and fine-for-1Poc are
// all disabled. With auto (2) and fine-small unchecked, only the point-number edit and its label
// stay disabled. Snap-precisely depends only on snap.
void CNubra4RhinoDockBarPropPageSystem::UpdateControlStates() {
  const bool automatic = m_iDrawWay == 2;
  EnableItem(*this, kFineSmall, automatic);
  EnableItem(*this, kPointNumEdit, automatic && m_iFineForSmallPointNum != 0);
  EnableItem(*this, kPointNumLabel, automatic && m_iFineForSmallPointNum != 0);
  EnableItem(*this, kFine1Poc, automatic);
  EnableItem(*this, kSnapPrecisely, m_iSnapToPoint != 0);
}

// Opens the shell folder browser. The current text goes to BrowseFolderCallback through lParam;
// the local string outlives the modal call. The chosen path changes only the page member and the
// controls, and is saved by the next click or by Apply.
void CNubra4RhinoDockBarPropPageSystem::OnSelectPath() {
  const CString title = PoolText(L"WorkFolder", L"SelectFolder");
  const std::wstring initial = m_workFolder.Text();
  win32::BROWSEINFOW info;
  info.hwndOwner = nullptr;
  info.lpszTitle = title;
  info.ulFlags = 0x51;  // BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE
  info.lpfn = BrowseFolderCallback;
  info.lParam = reinterpret_cast<win32::LPARAM>(initial.c_str());
  win32::PIDLIST_ABSOLUTE item = win32::SHBrowseForFolderW(&info);
  // On cancel the controls are refilled from the page members.
  if (item == nullptr) {
    ShowPageSettings();
    return;
  }
  wchar_t path[win32::MAX_PATH] = {};
  const bool readable = win32::SHGetPathFromIDListW(item, path);
  // The item list is freed before the result is checked, so it is released on both paths; a path
  // that cannot be read changes nothing.
  win32::CoTaskMemFree(item);
  if (!readable) return;
  m_workFolder = path;
  ShowPageSettings();
}

void CNubra4RhinoDockBarPropPageSystem::ShowPageSettings() {
  nb4rhino::ScopedFlag showing(m_bShowing);
  UpdateData(FALSE);
}

// The point number is shown here; what is typed is taken when the typing
// ends.
void CNubra4RhinoDockBarPropPageSystem::ExchangePointNumber(CDataExchange* dx) {
  // PrepareCtrl makes this edit the control that DDX focuses if validation fails. Saving reads
  // nothing here; EndTyping takes the value.
  dx->PrepareCtrl(kPointNumEdit);
  if (!dx->m_bSaveAndValidate) m_pointNumber.Show(*this, std::to_wstring(m_nNumberForFineForSmallPointNum));
}

void CNubra4RhinoDockBarPropPageSystem::OnPointNumberTyped() {
  // Text changes raised by ShowPageSettings are not typing.
  if (!m_bShowing) m_pointNumber.OnTextChanged();
}

void CNubra4RhinoDockBarPropPageSystem::EndTyping() {
  // Passes a scale of 1 and the current number as the fallback text; a value comes back only when
  // NumberBox takes the typed number. A number taken before initialization is dropped, so it is
  // not stored or saved.
  const auto number = m_pointNumber.EndTyping(*this, 1, std::to_wstring(m_nNumberForFineForSmallPointNum));
  if (!number.has_value() || !m_bInitialized) return;
  m_nNumberForFineForSmallPointNum = static_cast<unsigned long long>(*number);
  ApplySystemSettingChange();
}

BOOL CNubra4RhinoDockBarPropPageSystem::PreTranslateMessage(MSG* message) {
  // Enter in the point-number edit ends the typing, and returning TRUE keeps the key from reaching
  // the dialog.
  if (m_pointNumber.IsEnter(*this, *message)) {
    EndTyping();
    return TRUE;
  }
  return CRhinoUiTabCtrlPage::PreTranslateMessage(message);
}

// A successful save clears the told flag, so the next failure is reported again even from the
// click path.
void CNubra4RhinoDockBarPropPageSystem::SaveSettings(bool always_tell) {
  if (m_data.SaveSystemSettings()) {
    m_bSaveFailureTold = false;
    return;
  }
  if (always_tell || !m_bSaveFailureTold) NB4RHINO_SHOW_FAILURE(L"System", L"CannotSaveSettings", L"");
  m_bSaveFailureTold = true;
}

void CNubra4RhinoDockBarPropPageSystem::OnApplyClicked() {
  EndTyping();  // a refused number is told and keeps its last value; the rest still applies
  // Reads all other controls after the number is settled, then stores and saves them, reporting
  // any save failure.
  UpdateData(TRUE);
  PageSettingsToRecord();
  SaveSettings(true);
}

// Runs on every click and number taken: a failure to save is told once until
// a save works again.
void CNubra4RhinoDockBarPropPageSystem::ApplySystemSettingChange() {
  // Skipped before initialization, while controls are being filled, or when DDX validation fails.
  if (!m_bInitialized || m_bShowing || !UpdateData(TRUE)) return;
  PageSettingsToRecord();
  SaveSettings(false);
  UpdateControlStates();
}
