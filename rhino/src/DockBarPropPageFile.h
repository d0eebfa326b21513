#pragma once
// The File page: the open point clouds with their show check boxes, the
// project, adding and deleting clouds, zooming to them, the CAD import, and
// the clouds of a document reopened when it opens.

#include <cstdint>
#include <string>

#include "Nubra4RhinoData.h"
#include "Nubra4RhinoEventWatcher.h"
#include "rhino_sdk/rhinoSdk.h"

class CNubra4RhinoDockBarPropPageFile : public CRhinoUiTabCtrlPage,
                                        public CNubra4RhinoEventWatcher,
                                        public Nubra4RhinoData::EventWatcher {
 public:
  enum { IDD = 107 };
  enum : UINT { kListId = 5001, kAddId = 5002, kDelId = 5003, kOpenId = 5004, kImportId = 5005, kReopenId = 5006 };
  enum : UINT { kMenuFit = 200, kMenuFitAll = 201, kMenuDelete = 202 };

  class PocFilesListCtrl : public CListCtrl {
   public:
    CNubra4RhinoDockBarPropPageFile* m_pPage = nullptr;
  };

  CNubra4RhinoDockBarPropPageFile();
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL PreTranslateMessage(MSG* message) override;
  void DoDataExchange(CDataExchange* dx) override;

  void RefreshFileList();
  void UpdateControlStates();
  void ImportCadModels();
  // Box (min x, y, z, max x, y, z; point-cloud units) of the clouds of the
  // selected rows; false when none gives one.
  bool GetSelectedCloudsBox(double box[6]);
  void ZoomAllViewsToShownClouds();
  void DeleteSelectedClouds();
  // The data singleton opens and closes the clouds of documents.
  void OnFilesChanged() override;
  void OnProjectReloaded() override;

  PocFilesListCtrl m_listCtrl;
  CMFCButton m_btnOpen, m_btnReopen, m_btnAdd, m_btnDel, m_btnImport;
  bool m_bUpdating = false;
  bool m_bInitialized = false;
  CToolTipCtrl m_toolTip;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnOpen();
  void OnReopen();
  void OnAdd();
  void OnDel();
  void OnImport();
  void OnItemChanged(NMHDR* header, LRESULT* result);
  void OnContextMenu(CWnd* window, CPoint point);
  void OnContextCommand(UINT id);
  void OnSize(UINT type, int cx, int cy);
  void FitNameColumn();

 private:
  CRhinoUiDialogItemResizer m_resizer;
};
