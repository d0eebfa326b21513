#pragma once
// The plug-in's dock bar, created hidden at load; the main command shows it.
// Its client is the tab dialog of the pages.

#include "rhino_sdk/rhinoSdk.h"

class CNubra4RhinoDockBarDialog;
class CNubra4RhinoDockBarPropPageSection;

class CNubra4RhinoDockBar : public CRhinoUiDockBar {
  DECLARE_DYNCREATE(CNubra4RhinoDockBar)
 public:
  static ON_UUID ID();
  // The plug-in's bar, or none before load.
  static CNubra4RhinoDockBar* Find();

  UUID DockBarID() const override { return ID(); }
  const wchar_t* DockBarName(int language = 1) const override;
  // Makes the tab dialog with horizontal or vertical tabs (see
  // ClientTemplateId).
  bool CreateDockBarControls() override;

  // The tab dialog, or none while the bar has no client.
  CNubra4RhinoDockBarDialog* DockBarDialog() const;
  bool HasDockBarDialog() const { return DockBarDialog() != nullptr; }
  CNubra4RhinoDockBarPropPageSection* GetSectionPage() const;

  // ("DockableBar", "UseVerticalTab") decides when set; without it, vertical
  // tabs on systems from major version 6 on.
  static UINT ClientTemplateId();
};
