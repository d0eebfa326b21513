#pragma once
// The module's application object: creates the display conduit, the draw
// callback, the idle watcher and the engine's log route when the module
// starts, and removes them when it ends.

#include <memory>

#include "rhino_sdk/rhinoSdk.h"

class CNubra4RhinoApp : public CWinApp {
 public:
  // Adds the cloud box to zoom extents and draws the engine's symbols.
  class DrawCallBack : public CRhinoDrawCallback {
   public:
    ON_BoundingBox BoundingBox(const CRhinoViewport& viewport, const CRhinoDoc& doc) override;
    void DrawBackground(CRhinoView&, CRhinoViewport&) override {}
    void DrawMiddleground(CRhinoView&, CRhinoViewport&) override {}
    void DrawForeground(CRhinoView&, CRhinoViewport&) override {}
    void DrawDecorations(CRhinoView& view, CRhinoViewport& viewport) override;
  };

  // Makes the host's box and clipping planes include the clouds and draws
  // them before the host's objects.
  class DisplayConduit : public CRhinoDisplayConduit {
   public:
    DisplayConduit();
    bool ExecConduit(CRhinoDisplayPipeline& pipeline, unsigned int channel, bool& terminate) override;
  };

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
  std::unique_ptr<DrawCallBack> m_pDrawCallBack;
  std::unique_ptr<DisplayConduit> m_pDisplayConduit;
  std::unique_ptr<IdleWatcher> m_pIdleWatcher;
};
