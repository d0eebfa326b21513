/*
 * Dialog templates are registered by ID in a static map. BuildFromTemplate creates the dialog
 * window and one child control per item, with sizes scaled by MapDialogUnits. DoModal asks the
 * modal responder for a button on each round and routes the answer through OnOK or OnCancel, and
 * both may end the dialog. OnOK ends it only when UpdateData(TRUE) succeeds. That path runs the
 * DDX and DDV functions here, which on bad input show a message and throw CUserException through
 * CDataExchange::Fail. CWinApp records the latest constructed instance for AfxGetApp.
 */
#include "mfc/Dialog.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <map>

IMPLEMENT_DYNAMIC(CDialog, CWnd)

namespace {
std::map<UINT, DialogTemplate>& Templates() {
  static std::map<UINT, DialogTemplate> templates;
  return templates;
}
ModalResponder& Responder() {
  static ModalResponder responder;
  return responder;
}
CWinApp*& CurrentApp() {
  static CWinApp* app = nullptr;
  return app;
}

// Unknown kinds, like kCustom, get a plain CWnd.
std::unique_ptr<CWnd> MakeControl(ControlKind kind) {
  switch (kind) {
    case ControlKind::kButton: return std::make_unique<CButton>();
    case ControlKind::kEdit: return std::make_unique<CEdit>();
    case ControlKind::kStatic: return std::make_unique<CStatic>();
    case ControlKind::kComboBox: return std::make_unique<CComboBox>();
    case ControlKind::kListCtrl: return std::make_unique<CListCtrl>();
    case ControlKind::kSlider: return std::make_unique<CSliderCtrl>();
    case ControlKind::kSpin: return std::make_unique<CSpinButtonCtrl>();
    case ControlKind::kTab: return std::make_unique<CTabCtrl>();
    case ControlKind::kCustom: return std::make_unique<CWnd>();
  }
  return std::make_unique<CWnd>();
}
}  // namespace

// Registering an ID again replaces the earlier template.
void RegisterDialogTemplate(UINT id, DialogTemplate dialog_template) { Templates()[id] = std::move(dialog_template); }
const DialogTemplate* FindDialogTemplate(UINT id) {
  auto it = Templates().find(id);
  // The pointer refers into the map and stays valid until that ID is registered again.
  return it == Templates().end() ? nullptr : &it->second;
}
RECT MapDialogUnits(const RECT& dlu) {
  // Integer scaling that truncates. The rectangle 10,10,110,60 maps to 15,16,165,97.
  auto x = [](LONG v) { return static_cast<LONG>(v * 6 / 4); };
  auto y = [](LONG v) { return static_cast<LONG>(v * 13 / 8); };
  return CRect(x(dlu.left), y(dlu.top), x(dlu.right), y(dlu.bottom));
}

// Data exchange

void CDataExchange::Fail() { throw CUserException{}; }
CWnd* CDataExchange::PrepareCtrl(int id) {
  CWnd* control = m_pDlgWnd->GetDlgItem(id);
  // Fail throws, so a missing control never returns null to the caller.
  if (control == nullptr) Fail();
  return control;
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // A control already attached to a window is left alone, so repeated exchanges subclass only
  // once.
  if (control.GetSafeHwnd() != nullptr) return;
  control.SubclassFrom(*dx->PrepareCtrl(id));
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
  CWnd* first = dx->PrepareCtrl(id);
  const auto& siblings = dx->m_pDlgWnd->Children();
  auto it = std::find(siblings.begin(), siblings.end(), first);
  int index = 0;
  // On save, -1 remains when no button in the group is checked.
  if (dx->m_bSaveAndValidate) value = -1;
  for (; it != siblings.end(); ++it, ++index) {
    auto* button = dynamic_cast<CButton*>(*it);
    // The group is the run of buttons that starts at id and ends at the next WS_GROUP sibling or
    // the first non-button. With three buttons and the second checked, the saved value is 1.
    if (button == nullptr || (index > 0 && ((*it)->GetStyle() & WS_GROUP))) break;
    if (dx->m_bSaveAndValidate) {
      if (button->GetCheck() == BST_CHECKED) value = index;
    } else {
      button->SetCheck(index == value ? BST_CHECKED : BST_UNCHECKED);
    }
  }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  auto* button = dynamic_cast<CButton*>(dx->PrepareCtrl(id));
  if (button == nullptr) dx->Fail();
  if (dx->m_bSaveAndValidate)
    value = button->GetCheck();
  else
    button->SetCheck(value);
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  CWnd* control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    control->GetWindowText(value);
  else
    control->SetWindowText(value);
}

namespace {
CString TrimmedText(CWnd* control) {
  CString text;
  control->GetWindowText(text);
  return text.Trim();
}
}  // namespace

void DDX_Text(CDataExchange* dx, int id, double& value) {
  CWnd* control = dx->PrepareCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    CString text;
    // Fifteen significant digits, so for example 0.1 shows as "0.1" rather than with trailing
    // noise.
    text.Format(L"%.15g", value);
    control->SetWindowText(text);
    return;
  }
  CString text = TrimmedText(control);
  wchar_t* end = nullptr;
  errno = 0;
  double parsed = std::wcstod(text.GetString(), &end);
  // Rejects empty text, trailing characters such as "3.5x", overflow, and non-finite results such
  // as "inf" or "nan". Text like " 3.5 " passes after trimming.
  if (text.IsEmpty() || *end != L'\0' || errno == ERANGE || !std::isfinite(parsed)) {
    AfxMessageBox(L"Please enter a number.", MB_OK | MB_ICONEXCLAMATION);
    dx->Fail();
  }
  value = parsed;
}

void DDX_Text(CDataExchange* dx, int id, unsigned long long& value) {
  CWnd* control = dx->PrepareCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    CString text;
    text.Format(L"%llu", value);
    control->SetWindowText(text);
    return;
  }
  CString text = TrimmedText(control);
  bool digits = !text.IsEmpty();
  // Only the digits 0 to 9 are allowed, so "-1" and "+5", which wcstoull would accept, are refused
  // here.
  for (int i = 0; i < text.GetLength(); ++i) digits = digits && text.GetAt(i) >= L'0' && text.GetAt(i) <= L'9';
  wchar_t* end = nullptr;
  errno = 0;
  unsigned long long parsed = digits ? std::wcstoull(text.GetString(), &end, 10) : 0;
  // Values above the type's maximum set ERANGE and are refused.
  if (!digits || errno == ERANGE) {
    AfxMessageBox(L"Please enter an unsigned integer.", MB_OK | MB_ICONEXCLAMATION);
    dx->Fail();
  }
  value = parsed;
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  CWnd* control = dx->PrepareCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    CString text;
    text.Format(L"%d", value);
    control->SetWindowText(text);
    return;
  }
  CString text = TrimmedText(control);
  wchar_t* end = nullptr;
  errno = 0;
  long parsed = std::wcstol(text.GetString(), &end, 10);
  // A sign such as "+12" is accepted. Values outside the 32-bit range are refused even where long
  // is wider.
  if (text.IsEmpty() || *end != L'\0' || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) {
    AfxMessageBox(L"Please enter an integer.", MB_OK | MB_ICONEXCLAMATION);
    dx->Fail();
  }
  value = static_cast<int>(parsed);
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max) {
  // Validation runs only when saving; loading into controls never checks the range.
  if (!dx->m_bSaveAndValidate || (value >= min && value <= max)) return;
  CString text;
  text.Format(L"Please enter an integer between %d and %d.", min, max);
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
  dx->Fail();
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double min, double max) {
  if (!dx->m_bSaveAndValidate || (value >= min && value <= max)) return;
  CString text;
  text.Format(L"Please enter a number between %.15g and %.15g.", min, max);
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
  dx->Fail();
}

// Dialogs

void SetModalResponder(ModalResponder responder) { Responder() = std::move(responder); }

BEGIN_MESSAGE_MAP(CDialog, CWnd)
END_MESSAGE_MAP()

bool CDialog::BuildFromTemplate(CWnd* parent) {
  const DialogTemplate* t = FindDialogTemplate(template_id_);
  if (t == nullptr) return false;
  if (!CWnd::Create(L"#32770", t->caption.c_str(), 0, MapDialogUnits(t->rect_dlu), parent, template_id_)) return false;
  for (const DialogItemTemplate& item : t->items) {
    std::unique_ptr<CWnd> control = MakeControl(item.kind);
    control->Create(nullptr, item.text.c_str(), item.style, MapDialogUnits(item.rect_dlu), this, item.id);
    AdoptChild(std::move(control));
  }
  return true;
}

BOOL CDialog::Create(UINT template_id, CWnd* parent) {
  template_id_ = template_id;
  parent_wnd_ = parent;
  if (!BuildFromTemplate(parent)) return FALSE;
  OnInitDialog();
  return TRUE;
}

INT_PTR CDialog::DoModal() {
  ended_ = false;
  result_ = IDCANCEL;
  if (!BuildFromTemplate(nullptr)) return -1;
  visible_ = true;
  OnInitDialog();
  // At most 10 responder rounds. A round that does not end the dialog, such as OnOK with invalid
  // input, asks again.
  for (int round = 0; round < 10 && !ended_; ++round) {
    modal_round_ = round;
    int answer = Responder() ? Responder()(*this) : IDCANCEL;
    // The responder may end the dialog itself, and its return value is then ignored.
    if (ended_) break;
    if (answer == IDOK)
      OnOK();
    else
      OnCancel();
  }
  // Running out of rounds counts as a cancel; the window is destroyed on every path after a
  // successful build.
  if (!ended_) EndDialog(IDCANCEL);
  DestroyWindow();
  return result_;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}
void CDialog::OnOK() {
  if (UpdateData(TRUE)) EndDialog(IDOK);
}
void CDialog::OnCancel() { EndDialog(IDCANCEL); }
void CDialog::EndDialog(int result) {
  ended_ = true;
  result_ = result;
}

BOOL CDialog::OnCommand(WPARAM wparam, LPARAM lparam) {
  if (CWnd::OnCommand(wparam, lparam)) return TRUE;
  // Reached only when the base class did not handle the command; the IDOK and IDCANCEL buttons
  // then map to OnOK and OnCancel.
  if (HIWORD(wparam) == BN_CLICKED && LOWORD(wparam) == IDOK) return OnOK(), TRUE;
  if (HIWORD(wparam) == BN_CLICKED && LOWORD(wparam) == IDCANCEL) return OnCancel(), TRUE;
  return FALSE;
}

// Application

CWinApp::CWinApp(const wchar_t* app_name) : m_pszAppName(app_name) { CurrentApp() = this; }
CWinApp::~CWinApp() {
  // Clears the current app only when it is still this one, so destroying an older instance leaves
  // a newer one registered.
  if (CurrentApp() == this) CurrentApp() = nullptr;
}
CWinApp* AfxGetApp() { return CurrentApp(); }

// The message box has an empty caption, and the help ID is ignored.
int AfxMessageBox(const wchar_t* text, UINT type, UINT) { return win32::MessageBoxW(nullptr, text, L"", type); }
