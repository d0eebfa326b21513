#include "Nubra4RhinoApp.h"

#include "LogWindow.h"
#include "Nubra4RhinoPlugIn.h"
#include "nubrabase/NubraBaseEnv.h"

// The idle work of the drawer hangs here once the drawer exists.
void CNubra4RhinoApp::IdleWatcher::Notify(long) { (void)m_pApp; }

CNubra4RhinoApp::CNubra4RhinoApp() : CWinApp(nullptr) {}

BOOL CNubra4RhinoApp::InitInstance() {
  CWinApp::InitInstance();
  m_pIdleWatcher = std::make_unique<IdleWatcher>(Nubra4RhinoPlugIn().PlugInID(), this);
  m_pIdleWatcher->Register();
  m_pIdleWatcher->Enable(true);
  nbbase::g_SetNbWriteLogCallBack(LogToWindow);
  return TRUE;
}

int CNubra4RhinoApp::ExitInstance() {
  nbbase::g_SetNbWriteLogCallBack(nullptr);
  if (m_pIdleWatcher) {
    m_pIdleWatcher->Enable(false);
    m_pIdleWatcher->UnRegister();
    m_pIdleWatcher.reset();
  }
  return CWinApp::ExitInstance();
}
