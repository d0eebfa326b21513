/*
 * Builds the dock bar's client dialog. Two in-memory templates are registered once during static
 * initialisation, one for each tab layout, and the constructor uses whichever one s_templateId
 * names. OnInitDialog binds the tab control and sets it to stretch with the dialog. It then
 * creates each page from that page's own template as a child of the tab control and adds it under
 * its localised title. OnSize passes each new size to the resizer so the tab control keeps filling
 * the dialog.
 */
#include "DockBarDialog.h"

#include <string>

#include "DeveloperState.h"
#include "nubrabase/NubraBaseEnv.h"

using nbbase::NubraBaseEnv;

namespace {

// 109 x 117 dialog units, one tab control filling the dialog; the vertical
// template's tabs stand in several rows.
void RegisterClientTemplate(UINT id, DWORD tab_style) {
  RegisterDialogTemplate(id, {L"Nubra4Rhino",
                              {0, 0, 109, 117},
                              {{ControlKind::kTab,
                                CNubra4RhinoDockBarDialog::kTabControlId,
                                L"",
                                {0, 0, 109, 117},
                                WS_CHILD | WS_VISIBLE | tab_style}}});
}
// This runs during static initialisation, before any dialog is constructed, so both templates are
// registered before the constructor asks for either.
const bool templates_registered = [] {
  RegisterClientTemplate(CNubra4RhinoDockBarDialog::kHorizontalTabsTemplate, 0);
  RegisterClientTemplate(CNubra4RhinoDockBarDialog::kVerticalTabsTemplate, TCS_VERTICAL | TCS_MULTILINE);
  return true;
}();

}  // namespace

IMPLEMENT_DYNCREATE(CNubra4RhinoDockBarDialog, CDialog)

UINT CNubra4RhinoDockBarDialog::s_templateId = CNubra4RhinoDockBarDialog::kHorizontalTabsTemplate;

BEGIN_MESSAGE_MAP(CNubra4RhinoDockBarDialog, CRhinoUiDockBarDialog)
ON_WM_SIZE()
END_MESSAGE_MAP()

void CNubra4RhinoDockBarDialog::DoDataExchange(CDataExchange* dx) {
  CRhinoUiDockBarDialog::DoDataExchange(dx);
  DDX_Control(dx, kTabControlId, m_tabCtrl);
}

BOOL CNubra4RhinoDockBarDialog::OnInitDialog() {
  (void)templates_registered;
  AddResizeControl(true);
  SetMinSizeToCurrentSize();
  CRhinoUiDockBarDialog::OnInitDialog();  // binds the tab control
  CRect client;
  GetClientRect(&client);
  m_resizer.Start(client.Width(), client.Height());
  m_resizer.Add(&m_tabCtrl, CRhinoUiDialogItemResizer::Kind::kStretch);

  // The one list of the pages, in tab order. The SdkCheck page exists only
  // in developer mode.
  const struct {
    CRhinoUiTabCtrlPage* page;
    std::wstring title;
  } tabs[] = {
      {&m_pageFile, NubraBaseEnv::LoadStringW(L"Menu", L"PocFiles")},
      {&m_pageView, NubraBaseEnv::LoadStringW(L"Menu", L"View")},
      {&m_pageSection, NubraBaseEnv::LoadStringW(L"Menu", L"Section")},
      {&m_pageLayer, NubraBaseEnv::LoadStringW(L"Menu", L"Layer")},
      {&m_pageSystem, NubraBaseEnv::LoadStringW(L"Menu", L"System")},
      {nb4rhino::Developer().m_sdkCheckMode ? &m_pageSdkCheck : nullptr, L"SdkCheck"},
  };
  for (const auto& tab : tabs) {
    // A null entry is the SdkCheck page outside developer mode: it gets no window and no tab.
    if (tab.page == nullptr) continue;
    tab.page->Create(tab.page->template_id(), &m_tabCtrl);
    m_tabCtrl.AddPage(tab.page, tab.title.c_str());
  }
  // Page 0 is the File page, whose entry is never null.
  m_tabCtrl.SetActivePage(0);
  return TRUE;
}

void CNubra4RhinoDockBarDialog::OnSize(UINT type, int cx, int cy) {
  CRhinoUiDockBarDialog::OnSize(type, cx, cy);
  m_resizer.Resize(cx, cy);
}
