#pragma once
// The common base of the dock-bar pages and the data and drawer singletons:
// registered with the host and enabled for as long as the object lives.

#include "rhino_sdk/rhinoSdk.h"

class CNubra4RhinoEventWatcher : public CRhinoEventWatcher {
 public:
  CNubra4RhinoEventWatcher() {
    Register();
    Enable(true);
  }
  ~CNubra4RhinoEventWatcher() override { UnRegister(); }
};
