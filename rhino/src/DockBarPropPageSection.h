#pragma once
// The Section page: the list of sections with their view, colour and
// direction, the buttons that add, remove, step and place them, and the
// slice settings every section uses. Values are kept in point-cloud units
// and shown in document units.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Nubra4RhinoEventWatcher.h"
#include "NumberBox.h"
#include "rhino_sdk/rhinoSdk.h"

class Nubra4RhinoData;
namespace nb4rhino {
class CNubra4RhinoSectionData;
}

class CNubra4RhinoDockBarPropPageSection : public CRhinoUiTabCtrlPage, public CNubra4RhinoEventWatcher {
 public:
  enum { IDD = 5010 };
  // The context menu's one command.
  static constexpr UINT kDeleteCommand = 200;

  // The list: a click on a row's colour cell picks the section's colour.
  class SectionListCtrl : public CListCtrl {
   public:
    void OnLButtonDown(UINT flags, CPoint point);
    CNubra4RhinoDockBarPropPageSection* m_pPage = nullptr;

   protected:
    DECLARE_MESSAGE_MAP()
  };

  class IdleWatcher : public CRhinoIsIdle {
   public:
    IdleWatcher(const ON_UUID& plug_in_id, CNubra4RhinoDockBarPropPageSection* page)
        : CRhinoIsIdle(plug_in_id), m_pPage(page) {}
    void Notify(long) override { m_pPage->OnIdle(); }

   private:
    CNubra4RhinoDockBarPropPageSection* m_pPage;
  };

  CNubra4RhinoDockBarPropPageSection();
  ~CNubra4RhinoDockBarPropPageSection() override;

  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* message) override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  virtual void OnIdle();

  void OnCloseDocument(CRhinoDoc& doc) override;
  void OnAppSettingsChanged() override;
  void OnDestroyView(CRhinoView* view) override;
  void OnSetActiveView(CRhinoView* view) override;
  void OnRenameView(CRhinoView* view) override;
  void OnEndCommand(const CRhinoCommand& command, const CRhinoCommandContext& context,
                    CRhinoCommand::result result) override;
  void OnDeleteObject(CRhinoDoc& doc, CRhinoObject& object) override;

  // Data singleton to list and controls; members to the data singleton;
  // which controls are enabled.
  void UpdateControls();
  void ApplyControls();
  void UpdateControlStates();
  // The one selected row's section when it is active; null otherwise.
  nb4rhino::CNubra4RhinoSectionData* GetCurrentSection();
  void DeleteSelectedSections();
  void OnPrevSlice();
  void OnNextSlice();
  void StepSlice(bool forward);
  nb4rhino::CNubra4RhinoSectionData* BeginSectionEdit(Nubra4RhinoData*& data);
  void OnSetSlicePosition();
  void PaintColorButton();
  void OnItemChanged(NMHDR* header, LRESULT* result);
  void OnCustomDrawList(NMHDR* header, LRESULT* result);

  // Message handlers.
  void OnAddNormalSection();
  void OnAdd2PointsSection();
  void OnAddCurveSection();
  void OnDeleteButton();
  void OnRemoveAllSections();
  void OnUpdateAllViews();
  void OnSliceAreaChanged();
  void OnSliceLineChanged();
  void OnInterlockChanged();
  void OnThicknessTyped();
  void OnStepTyped();
  void OnSlicePositionTyped();
  void OnNumberBoxLeft();
  void OnSectionColor();
  void OnThicknessSpin(NMHDR* header, LRESULT* result);
  void OnItemChanging(NMHDR* header, LRESULT* result);
  void OnContextMenu(CWnd* window, CPoint point);
  void OnSize(UINT type, int cx, int cy);

  SectionListCtrl m_list;
  CMFCButton m_btnAddNormal, m_btnAdd2Points, m_btnAddCurve, m_btnDelete, m_btnRemoveAll, m_btnUpdateAllViews,
      m_btnPrev, m_btnNext, m_btnSetPosition;
  CButton m_btnColor;
  bool m_bInitialized = false;
  bool m_bUpdating = false;
  bool m_bSlicePositionPending = false;
  int m_sliceMode = 2;
  double m_sliceThickness = 500.0;
  CSpinButtonCtrl m_spinThickness;
  BOOL m_bShowSliceLines = TRUE;
  BOOL m_bShowSliceBoundary = FALSE;
  BOOL m_bFixSliceLines = FALSE;
  double m_sliceStep = 10000.0;
  double m_slicePosition = 0;
  BOOL m_bInterlockCPlane = TRUE;
  BOOL m_bUseSectionColor = FALSE;
  CBitmap m_colorBitmap;
  CToolTipCtrl m_toolTip;
  IdleWatcher* m_pIdleWatcher = nullptr;
  std::vector<CRect> m_controlRects;

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  // Whether a listed view name is no longer its view's.
  bool ViewNamesChanged(const Nubra4RhinoData& data);
  CRhinoUiDialogItemResizer m_resizer;
  // Ends the typing in the three number boxes: a number taken is applied (a
  // thickness redraws, a step redraws the markers, a position moves the
  // sections at the next idle moment).
  void EndTyping();
  nb4rhino::NumberBox m_thicknessBox, m_stepBox, m_positionBox;
};
