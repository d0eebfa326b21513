/*
 * A small dialog of three check boxes that chooses which View-page settings are copied. The
 * dialog's layout is built in code and registered under the class's IDD once, while the module's
 * static objects are made; the constructor refers to that registration. DoDataExchange moves the
 * three public flags into and out of the boxes, and OnInitDialog replaces the template's English
 * captions and the title with texts from the text pool.
 */
#include "CopySettingDialog.h"

#include "UiText.h"

using nb4rhino::PoolText;
using nb4rhino::SetItemCaption;

namespace {

enum : UINT { kDensity = 5047, kPointSize = 5048, kColor = 5049 };

// DDX_Check works on an int, so the bool is copied to 0 or 1 and back; the same call serves both
// directions.
void Exchange(CDataExchange* dx, UINT id, bool& value) {
  int check = value ? 1 : 0;
  DDX_Check(dx, static_cast<int>(id), check);
  value = check != 0;
}

// Runs once during static initialisation, before any dialog is made; controls are laid out in
// dialog units, with their ids matching the enum above.
const bool template_registered = [] {
  DialogTemplate t{L"Copy", {0, 0, 150, 80}, {}};
  const DWORD check = WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX;
  t.items = {
      {ControlKind::kButton, kDensity, L"Density", {10, 8, 140, 18}, check},
      {ControlKind::kButton, kPointSize, L"Point size", {10, 24, 140, 34}, check},
      {ControlKind::kButton, kColor, L"Color", {10, 40, 140, 50}, check},
      {ControlKind::kButton, IDOK, L"OK", {39, 60, 89, 74}},
      {ControlKind::kButton, static_cast<UINT>(IDCANCEL), L"Cancel", {93, 60, 143, 74}},
  };
  RegisterDialogTemplate(CNubra4RhinoCopySettingDialog::IDD, std::move(t));
  return true;
}();

}  // namespace

CNubra4RhinoCopySettingDialog::CNubra4RhinoCopySettingDialog() : CDialogEx(IDD) { (void)template_registered; }

void CNubra4RhinoCopySettingDialog::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  Exchange(dx, kDensity, m_bCopyDensity);
  Exchange(dx, kPointSize, m_bCopyPointSize);
  Exchange(dx, kColor, m_bCopyColor);
}

BOOL CNubra4RhinoCopySettingDialog::OnInitDialog() {
  CDialogEx::OnInitDialog();
  SetWindowText(PoolText(L"View", L"CopyViewSetting"));
  SetItemCaption(*this, kDensity, L"CopySettingDialog", L"CopyDensityOfDisplay");
  SetItemCaption(*this, kPointSize, L"CopySettingDialog", L"CopyPointSize");
  SetItemCaption(*this, kColor, L"CopySettingDialog", L"CopyColor");
  SetItemCaption(*this, IDOK, L"Dialog", L"OK");
  SetItemCaption(*this, static_cast<UINT>(IDCANCEL), L"Dialog", L"Cancel");
  return TRUE;
}
