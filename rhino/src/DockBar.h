#pragma once
// The plug-in's dock bar, created hidden at load; the main command shows it.

#include "rhino_sdk/rhinoSdk.h"

class CNubra4RhinoDockBar : public CRhinoUiDockBar {
  DECLARE_DYNCREATE(CNubra4RhinoDockBar)
 public:
  static ON_UUID ID();
  UUID DockBarID() const override { return ID(); }
  const wchar_t* DockBarName(int language = 1) const override;
};
