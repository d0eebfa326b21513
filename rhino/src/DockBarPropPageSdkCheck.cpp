#include "DockBarPropPageSdkCheck.h"

namespace {

// The page's dialog resource; empty until the page has its controls.
const bool template_registered = [] {
  RegisterDialogTemplate(CNubra4RhinoDockBarPropPageSdkCheck::IDD, {L"SdkCheck", {0, 0, 109, 117}, {}});
  return true;
}();

}  // namespace

BOOL CNubra4RhinoDockBarPropPageSdkCheck::OnInitDialog() {
  (void)template_registered;
  AddResizeControl(true);
  SetMinSizeToCurrentSize();
  CRhinoUiTabCtrlPage::OnInitDialog();
  m_bInitialized = true;
  return TRUE;
}
