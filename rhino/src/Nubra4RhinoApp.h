#pragma once
// The module's application object: sets up the idle watcher and the engine's
// log route when the module starts, and removes them when it ends.

#include <memory>

#include "rhino_sdk/rhinoSdk.h"

class CNubra4RhinoApp : public CWinApp {
 public:
  class IdleWatcher : public CRhinoIsIdle {
   public:
    IdleWatcher(const ON_UUID& plug_in_id, CNubra4RhinoApp* app) : CRhinoIsIdle(plug_in_id), m_pApp(app) {}
    void Notify(long idle_count) override;

   private:
    CNubra4RhinoApp* m_pApp;
  };

  CNubra4RhinoApp();
  BOOL InitInstance() override;
  int ExitInstance() override;
  int Run() override { return CWinApp::Run(); }
  BOOL OnIdle(long count) override { return CWinApp::OnIdle(count); }

 private:
  std::unique_ptr<IdleWatcher> m_pIdleWatcher;
};
