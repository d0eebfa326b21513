#pragma once
// The File page: point-cloud files and the project.

#include "Nubra4RhinoEventWatcher.h"
#include "rhino_sdk/rhinoSdk.h"

class CNubra4RhinoDockBarPropPageFile : public CRhinoUiTabCtrlPage, public CNubra4RhinoEventWatcher {
 public:
  enum { IDD = 107 };
  CNubra4RhinoDockBarPropPageFile() : CRhinoUiTabCtrlPage(IDD) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override { return TRUE; }

  bool m_bInitialized = false;
};
