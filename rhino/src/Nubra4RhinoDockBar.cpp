/*
 * Registers the plug-in's dock bar with the host's dock bar manager under a fixed id and builds
 * its client, a tab dialog whose template, with vertical or horizontal tabs, is chosen each time
 * the controls are created. Find, DockBarDialog and GetSectionPage reach the bar, its dialog and
 * the section page, and each returns null when that part does not exist.
 */
#include "Nubra4RhinoDockBar.h"

#include "DockBarDialog.h"
#include "Ids.h"
#include "nubrabase/NubraBaseEnv.h"
#include "win32/System.h"

IMPLEMENT_DYNCREATE(CNubra4RhinoDockBar, CWnd)

ON_UUID CNubra4RhinoDockBar::ID() { return nb4rhino::UuidOf(nb4rhino::kDockBarIdText); }

CNubra4RhinoDockBar* CNubra4RhinoDockBar::Find() {
  // The cast gives null when no bar is registered under ID() or when the bar found is of another
  // class.
  return dynamic_cast<CNubra4RhinoDockBar*>(RhinoUiDockBarManager().FindDockBar(ID()));
}

const wchar_t* CNubra4RhinoDockBar::DockBarName(int) const { return L"Nubra4Rhino"; }

UINT CNubra4RhinoDockBar::ClientTemplateId() {
  bool vertical = false;
  if (!nbbase::NubraBaseEnv::ReadUserConfig(L"DockableBar", L"UseVerticalTab", vertical)) {
    win32::OSVERSIONINFOW version;
    // Used only when the configuration key is absent: major version 6 gives vertical tabs, 5 gives
    // horizontal, and a failing call also gives horizontal.
    vertical = win32::GetVersionExW(&version) && version.dwMajorVersion > 5;
  }
  return vertical ? CNubra4RhinoDockBarDialog::kVerticalTabsTemplate
                  : CNubra4RhinoDockBarDialog::kHorizontalTabsTemplate;
}

bool CNubra4RhinoDockBar::CreateDockBarControls() {
  // The chosen template is stored in the dialog class's static before the dialog is created from
  // it.
  CNubra4RhinoDockBarDialog::s_templateId = ClientTemplateId();
  return CreateDockBarClientDialog(CNubra4RhinoDockBarDialog::s_templateId, RUNTIME_CLASS(CNubra4RhinoDockBarDialog),
                                   AfxGetStaticModuleState());
}

CNubra4RhinoDockBarDialog* CNubra4RhinoDockBar::DockBarDialog() const {
  return dynamic_cast<CNubra4RhinoDockBarDialog*>(DockBarClientWnd());
}

CNubra4RhinoDockBarPropPageSection* CNubra4RhinoDockBar::GetSectionPage() const {
  CNubra4RhinoDockBarDialog* dialog = DockBarDialog();
  return dialog != nullptr ? &dialog->m_pageSection : nullptr;
}
