#include "DockBarPropPageView.h"

namespace {

// The page's dialog resource; empty until the page has its controls.
const bool template_registered = [] {
  RegisterDialogTemplate(CNubra4RhinoDockBarPropPageView::IDD, {L"View", {0, 0, 109, 117}, {}});
  return true;
}();

}  // namespace

BOOL CNubra4RhinoDockBarPropPageView::OnInitDialog() {
  (void)template_registered;
  AddResizeControl(true);
  SetMinSizeToCurrentSize();
  CRhinoUiTabCtrlPage::OnInitDialog();
  m_bInitialized = true;
  return TRUE;
}
