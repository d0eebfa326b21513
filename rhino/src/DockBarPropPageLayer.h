#pragma once
// The Layer page: the 256 point-cloud layers of the open project as a list
// with their visibility, names and H and L colours.

#include <memory>
#include <vector>

#include "Nubra4RhinoEventWatcher.h"
#include "Nubra4RhinoData.h"
#include "rhino_sdk/rhinoSdk.h"

class CNubra4RhinoDockBarPropPageLayer : public CRhinoUiTabCtrlPage,
                                         public CNubra4RhinoEventWatcher,
                                         public Nubra4RhinoData::EventWatcher {
 public:
  enum { IDD = 5011 };

  // The layer list: clicks on the colour cells open the colour dialog
  // instead of selecting the row.
  class LayerListCtrl : public CListCtrl {
   public:
    explicit LayerListCtrl(CNubra4RhinoDockBarPropPageLayer* page) : m_pPage(page) {}
    void OnLButtonDown(UINT flags, CPoint point);

   protected:
    DECLARE_MESSAGE_MAP()

   private:
    CNubra4RhinoDockBarPropPageLayer* m_pPage;
  };

  class IdleWatcher : public CRhinoIsIdle {
   public:
    IdleWatcher(const ON_UUID& plug_in_id, CNubra4RhinoDockBarPropPageLayer* page)
        : CRhinoIsIdle(plug_in_id), m_pPage(page) {}
    void Notify(long) override { m_pPage->OnIdle(); }

   private:
    CNubra4RhinoDockBarPropPageLayer* m_pPage;
  };

  CNubra4RhinoDockBarPropPageLayer();
  ~CNubra4RhinoDockBarPropPageLayer() override;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL PreTranslateMessage(MSG* message) override;
  int OnIdle();
  // Rewrites the rows when a refresh is pending.
  void RefreshLayerList();
  void UpdateControlStates() {}
  // Colour dialog, then the chosen colour (alpha 255) for every layer given.
  void ChooseLayerColorH(const std::vector<int>& layers);
  void ChooseLayerColorL(const std::vector<int>& layers);

  void OnEndOpenDocument(CRhinoDoc& doc, const wchar_t* path, BOOL merge, BOOL reference) override;
  void OnFilesChanged() override { m_bRefreshPending = true; }

  // Message handlers.
  void OnSize(UINT type, int cx, int cy);
  void OnContextMenu(CWnd* window, CPoint point);
  void OnListItemChanged(NMHDR* header, LRESULT* result);
  void OnListCustomDraw(NMHDR* header, LRESULT* result);
  void OnAllVisible();
  void OnInvertVisible();
  void OnMenuCommand(UINT id);

  bool m_bInitialized = false;
  bool m_bRefreshPending = false;
  bool m_bUpdating = false;
  // The names' column is never narrower (its heading's width), in pixels.
  int m_nameWidthLeast = 0;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  void ChooseLayerColor(const std::vector<int>& layers, bool high);
  // Layer numbers of the selected rows in row order, up to the first row
  // whose number is out of range.
  std::vector<int> SelectedLayers() const;
  void SetAllVisible(bool invert);

  LayerListCtrl m_list;
  CMFCButton m_allButton;
  CMFCButton m_invButton;
  CToolTipCtrl m_toolTip;
  std::unique_ptr<IdleWatcher> m_pIdleWatcher;
  CRhinoUiDialogItemResizer m_resizer;
};

// Edits one layer name.
class Nubra4RhinoLayerNameDialog : public CDialog {
 public:
  enum { IDD = 5014 };
  explicit Nubra4RhinoLayerNameDialog(const wchar_t* name) : CDialog(IDD), m_name(name) {}
  BOOL OnInitDialog() override;
  CString m_name;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
};
