#pragma once
// Common base of everything in the plug-in that watches the host's document
// and view events: it is registered and enabled for its whole life.

#include "rhino_sdk/rhinoSdk.h"

class CNubra4RhinoEventWatcher : public CRhinoEventWatcher {
 public:
  CNubra4RhinoEventWatcher() {
    Register();
    Enable(true);
  }
  ~CNubra4RhinoEventWatcher() override { UnRegister(); }
};
