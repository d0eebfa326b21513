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
#include "rhino_sdk/rhinoSdk.h"

class Nubra4RhinoData;
namespace nb4rhino {
class CNubra4RhinoSectionData;
}

// An edit's text as it is typed: the text it showed last, the value in
// effect when the typing began (none until the text changes after the typing
// ended), whether an idle moment found that text not refused, the text last
// refused and whether the command line told it.
struct RefusedText {
  std::wstring shown;
  std::optional<double> value_before_typing;
  bool taken_at_idle = false;
  std::optional<std::wstring> text;
  bool told = false;
};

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
  void OnSlicePositionChanged();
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
  // The texts of the thickness and step edits last refused.
  RefusedText m_refusedThickness, m_refusedStep;
};

// Exchange of a value held in point-cloud units and shown in document units
// (value x scale). A text that is no number reads as 0. With refused given,
// only a number above 0 is taken, key by key so the drawing follows the
// typing; another text leaves the member as it was. The text is judged by
// FinishTypedText at the next idle moment: a text typed on or back at its
// end is the same text still being typed ("1e" of "1e3", told once however
// long, or "1e999" typed on from "1e99" after an idle moment), one that
// replaces it ("-" typed over "abc", or after an idle moment that took a
// number any text but one typed on) ends the one before and begins a typing
// of its own, and a cleared edit (typed anew) forgets the refused text.
// Showing the value (not saving) ends the typing.
void DDX_ScaledDouble(CDataExchange* dx, int id, double& value, double scale, RefusedText* refused = nullptr);
// A refused text is finished: it is told on the command line as the edit
// shows it, once, and the value goes back to the one in effect before the
// typing began (a number taken on the way, as the "1e99" of "1e999", is not
// kept), which ends the typing. A number taken leaves the typing going on.
// True when the value changed.
bool FinishTypedText(RefusedText& refused, double& value);
// The typing ends, as the edit is shown the value afresh or another text
// replaces it: a refused text is finished, and nothing typed is remembered.
// True when the value changed.
bool EndTypedText(RefusedText& refused, double& value);
