#include "DockBarPropPageFile.h"

namespace {

// The page's dialog resource; empty until the page has its controls.
const bool template_registered = [] {
  RegisterDialogTemplate(CNubra4RhinoDockBarPropPageFile::IDD, {L"File", {0, 0, 109, 117}, {}});
  return true;
}();

}  // namespace

BOOL CNubra4RhinoDockBarPropPageFile::OnInitDialog() {
  (void)template_registered;
  AddResizeControl(true);
  SetMinSizeToCurrentSize();
  CRhinoUiTabCtrlPage::OnInitDialog();
  m_bInitialized = true;
  return TRUE;
}
