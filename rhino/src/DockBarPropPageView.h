#pragma once
// The View page: the drawing settings of a view.

#include "Nubra4RhinoEventWatcher.h"
#include "rhino_sdk/rhinoSdk.h"

class CNubra4RhinoDockBarPropPageView : public CRhinoUiTabCtrlPage, public CNubra4RhinoEventWatcher {
 public:
  enum { IDD = 108 };
  CNubra4RhinoDockBarPropPageView() : CRhinoUiTabCtrlPage(IDD) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override { return TRUE; }

  bool m_bInitialized = false;
};
