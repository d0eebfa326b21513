#pragma once
// The Layer page: the 256 point-cloud layers.

#include "Nubra4RhinoEventWatcher.h"
#include "rhino_sdk/rhinoSdk.h"

class CNubra4RhinoDockBarPropPageLayer : public CRhinoUiTabCtrlPage, public CNubra4RhinoEventWatcher {
 public:
  enum { IDD = 5011 };
  CNubra4RhinoDockBarPropPageLayer() : CRhinoUiTabCtrlPage(IDD) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override { return TRUE; }

  bool m_bInitialized = false;
};
