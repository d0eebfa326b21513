#include "DockBarPropPageSection.h"

namespace {

// The page's dialog resource; empty until the page has its controls.
const bool template_registered = [] {
  RegisterDialogTemplate(CNubra4RhinoDockBarPropPageSection::IDD, {L"Section", {0, 0, 109, 117}, {}});
  return true;
}();

}  // namespace

BOOL CNubra4RhinoDockBarPropPageSection::OnInitDialog() {
  (void)template_registered;
  AddResizeControl(true);
  SetMinSizeToCurrentSize();
  CRhinoUiTabCtrlPage::OnInitDialog();
  m_bInitialized = true;
  return TRUE;
}
