#pragma once
// The dock bar's client: a dialog whose only control is the tab control of
// the plug-in's pages.

#include "DockBarPages.h"
#include "rhino_sdk/rhinoSdk.h"

class CNubra4RhinoDockBarDialog : public CRhinoUiDockBarDialog {
  DECLARE_DYNCREATE(CNubra4RhinoDockBarDialog)
 public:
  // The two client templates: one row of tabs along the top, or vertical
  // tabs in several rows.
  enum : UINT { kHorizontalTabsTemplate = 103, kVerticalTabsTemplate = 5015, kTabControlId = 5000 };
  // Written by the bar right before the host creates the client.
  static UINT s_templateId;

  CNubra4RhinoDockBarDialog() : CRhinoUiDockBarDialog(s_templateId) {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  CRhinoUiTabPageCtrl m_tabCtrl;
  CNubra4RhinoDockBarPropPageFile m_pageFile;
  CNubra4RhinoDockBarPropPageView m_pageView;
  CNubra4RhinoDockBarPropPageSection m_pageSection;
  CNubra4RhinoDockBarPropPageLayer m_pageLayer;
  CNubra4RhinoDockBarPropPageSystem m_pageSystem;
  CNubra4RhinoDockBarPropPageSdkCheck m_pageSdkCheck;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnSize(UINT type, int cx, int cy);

 private:
  CRhinoUiDialogItemResizer m_resizer;
};
