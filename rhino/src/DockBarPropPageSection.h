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

// A text an edit refused, and whether the command line told it.
struct RefusedText {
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
// only a number above 0 is taken: another text leaves the member as it was
// and, unless empty (the edit cleared to type anew), is told on the command
// line. The finished text is judged, not each key: a text that typing on can
// still make a number above 0 ("0", ".", "1e" of "0.25", ".5", "1e3") waits
// for TellRefusedText at the next idle moment; one no key can mend ("abc",
// "-") is told at once. refused holds the text last refused (none after a
// taken one): a text typed on or back from a told one at its end is not
// told again, so typing "abc" key by key tells once.
void DDX_ScaledDouble(CDataExchange* dx, int id, double& value, double scale, RefusedText* refused = nullptr);
// Tells the refused text of an edit that waits for it, once.
void TellRefusedText(RefusedText& refused);
