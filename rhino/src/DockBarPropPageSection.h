#pragma once
// The Section page: sections and slices.

#include "Nubra4RhinoEventWatcher.h"
#include "rhino_sdk/rhinoSdk.h"

class CNubra4RhinoDockBarPropPageSection : public CRhinoUiTabCtrlPage, public CNubra4RhinoEventWatcher {
 public:
  enum { IDD = 5010 };
  CNubra4RhinoDockBarPropPageSection() : CRhinoUiTabCtrlPage(IDD) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override { return TRUE; }

  bool m_bInitialized = false;
};
