/*
 * Starts and stops the module. InitInstance enables the draw callback, the display conduit and an
 * idle watcher that passes each idle notice to the drawer, then routes engine log lines to a
 * hidden log window. ExitInstance undoes it.
 */
#include "Nubra4RhinoApp.h"

#include "LogWindow.h"
#include "Nubra4RhinoDraw.h"
#include "Ids.h"
#include "nubrabase/NubraBaseEnv.h"

void CNubra4RhinoApp::IdleWatcher::Notify(long) {
  (void)m_pApp;
  if (Nubra4RhinoDraw* drawer = GetDrawer()) drawer->OnIdle();
}

CNubra4RhinoApp::CNubra4RhinoApp() : CWinApp(nullptr) {}

BOOL CNubra4RhinoApp::InitInstance() {
  CWinApp::InitInstance();
  m_pDrawCallBack = std::make_unique<DrawCallBack>();
  m_pDrawCallBack->Enable();
  m_pDisplayConduit = std::make_unique<DisplayConduit>();
  m_pDisplayConduit->Enable();
  m_pIdleWatcher = std::make_unique<IdleWatcher>(nb4rhino::PlugInId(), this);
  m_pIdleWatcher->Register();
  m_pIdleWatcher->Enable(true);
  nbbase::g_SetNbWriteLogCallBack(LogToWindow);
  OpenLogWindow();
  return TRUE;
}

int CNubra4RhinoApp::ExitInstance() {
  // The log route is cut before the window goes, so no entry reaches a deleted window.
  nbbase::g_SetNbWriteLogCallBack(nullptr);
  CloseLogWindow();
  if (m_pDrawCallBack) {
    m_pDrawCallBack->Disable();
    m_pDrawCallBack.reset();
  }
  if (m_pDisplayConduit) {
    m_pDisplayConduit->Disable();
    m_pDisplayConduit.reset();
  }
  if (m_pIdleWatcher) {
    m_pIdleWatcher->Enable(false);
    m_pIdleWatcher->UnRegister();
    m_pIdleWatcher.reset();
  }
  return CWinApp::ExitInstance();
}
