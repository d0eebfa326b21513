#pragma once
// The SdkCheck page of developer mode: the renderer's drawing strategy.

#include "Nubra4RhinoEventWatcher.h"
#include "rhino_sdk/rhinoSdk.h"

class CNubra4RhinoDockBarPropPageSdkCheck : public CRhinoUiTabCtrlPage, public CNubra4RhinoEventWatcher {
 public:
  enum { IDD = 5016 };
  CNubra4RhinoDockBarPropPageSdkCheck() : CRhinoUiTabCtrlPage(IDD) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override { return TRUE; }

  bool m_bInitialized = false;
};
