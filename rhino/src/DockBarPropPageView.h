#pragma once
// The View page: the active view's drawing settings (display precision,
// point size, colouring, edge enhancement), sent to the renderer at every
// change, and the colour-bar and copy-setting dialogs.

#include <array>
#include <cstdint>
#include <memory>

#include "Nubra4RhinoEventWatcher.h"
#include "NumberBox.h"
#include "rhino_sdk/rhinoSdk.h"

// Which settings ApplyViewSettings takes from the page, one flag each.
using ViewSettingMask = std::array<bool, 20>;

class CNubra4RhinoDockBarPropPageView : public CRhinoUiTabCtrlPage, public CNubra4RhinoEventWatcher {
 public:
  enum { IDD = 108 };
  static constexpr int kDensityStepCount = 15;

  class IdleWatcher : public CRhinoIsIdle {
   public:
    IdleWatcher(const ON_UUID& plug_in_id, CNubra4RhinoDockBarPropPageView* page)
        : CRhinoIsIdle(plug_in_id), m_pPage(page) {}
    void Notify(long) override { m_pPage->OnIdle(); }

   private:
    CNubra4RhinoDockBarPropPageView* m_pPage;
  };

  CNubra4RhinoDockBarPropPageView();
  ~CNubra4RhinoDockBarPropPageView() override;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL PreTranslateMessage(MSG* message) override;
  void OnIdle();

  // Sends the masked settings of the page to the renderer for the view.
  void ApplyViewSettings(CRhinoView* view, const ViewSettingMask& mask);
  // Loads the page from the renderer's settings of the active view.
  bool RefreshFromActiveView();
  void UpdateControlStates();
  // Index of the density step nearest value; the lower one on a tie.
  int FindNearestDensityStep(double value) const;
  void ShowColorBarDialog();
  void ShowCopySettingDialog();

  void OnAppSettingsChanged() override { RefreshFromActiveView(); }
  void OnSetActiveView(CRhinoView*) override { RefreshFromActiveView(); }

  // Message handlers.
  void OnSize(UINT type, int cx, int cy);
  void OnHScroll(UINT code, UINT position, CScrollBar* bar);
  void OnPointSizeSelected();
  void OnPointSizeTyped();
  void OnScaleDown();
  void OnScaleUp();
  void OnAdaptive();
  void OnColorByOriginal();
  void OnColorByIntensity();
  void OnColorByHeight();
  void OnEdgeEnhancement();
  void OnIntensityColors();
  void OnHeightColors();
  void OnRepeat();
  void OnDirection();
  void OnHeightTopChanged();
  void OnHeightBottomChanged();
  void OnEdgeWidthChanged();
  void OnNumberBoxLeft() { EndTyping(); }
  void OnCopySetting() { ShowCopySettingDialog(); }
  void OnColorBarSetting() { ShowColorBarDialog(); }

  CComboBox m_pointSizeBox;
  CMFCButton m_scaleDownButton;
  CMFCButton m_scaleUpButton;
  CButton m_adaptiveBox;
  CMFCButton m_originalButton;
  CMFCButton m_intensityButton;
  CMFCButton m_tintsButton;
  CMFCButton m_edgeButton;
  CMFCButton m_colorBarButton;
  CMFCButton m_copyButton;
  CSliderCtrl m_densitySlider;
  CComboBox m_intensityColorsBox;
  CSliderCtrl m_contrastSlider;
  CSliderCtrl m_intensityMaxSlider;
  CSliderCtrl m_intensityMinSlider;
  CSliderCtrl m_edgeStrengthSlider;
  CComboBox m_heightColorsBox;
  CComboBox m_repeatBox;
  CComboBox m_directionBox;
  CString m_strMinDrawPixelReciprocal = L"1.3";
  CString m_strPointSize = L"1.0";
  CString m_strHeightTop = L"0.0";
  CString m_strHeightBottom = L"0.0";
  int m_iContrast = 7;
  int m_iIntensityMax = 65535;
  int m_iIntensityMin = 0;
  bool m_bInitialized = false;
  const double m_adDensitySteps[kDensityStepCount] = {0.01, 0.05, 0.1, 0.3, 0.5, 0.8, 1.0, 1.3,
                                                      1.4,  1.5,  1.6, 1.7, 1.8, 1.9, 2.0};
  CToolTipCtrl m_toolTip;
  std::unique_ptr<IdleWatcher> m_pIdleWatcher;
  bool m_bRefreshing = false;
  std::uint8_t m_aColorBarLineColor[4] = {255, 255, 255, 255};
  std::uint8_t m_aColorBarStringColor[4] = {0, 0, 0, 255};
  bool m_bShowColorBar = true;
  int m_iEdgeStrength = 4;  // tenths
  CString m_strEdgeWidth = L"1.4";

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  // Controls to members, the settings of the mask to the active view, redraw.
  void ApplyToActiveView(std::initializer_list<int> flags);
  void LoadFromRenderer(int view_id, bool with_edge_settings);
  // After a colouring button: the renderer keeps one colouring, so the three
  // buttons show the one now in force.
  void ShowColouringOfActiveView();
  void ScalePointSize(bool up);
  // Ends the typing in the number boxes: the numbers taken go to the active
  // view, a text refused is told and the box shows the value in effect.
  void EndTyping();
  void ShowNumber(CDataExchange* dx, nb4rhino::NumberBox& box, const CString& value);

  nb4rhino::NumberBox m_pointSizeNumber, m_topNumber, m_bottomNumber, m_edgeWidthNumber;

  CRhinoUiDialogItemResizer m_resizer;
  // The intensity range row at the page's design width: minimum slider, the
  // maximum's label, maximum slider.
  CRect m_rangeRow[3];
  int m_designWidth = 0;
};
