#pragma once
// The System page: the work folder, how clouds are drawn and how picking
// snaps to points. Every change is written and applied at once.

#include <cstdint>

#include "Nubra4RhinoEventWatcher.h"
#include "SystemSettings.h"
#include "rhino_sdk/rhinoSdk.h"

class CNubra4RhinoDockBarPropPageSystem : public CRhinoUiTabCtrlPage, public CNubra4RhinoEventWatcher {
 public:
  enum { IDD = 5007 };
  CNubra4RhinoDockBarPropPageSystem();

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  void RecordToPageSettings();
  void PageSettingsToRecord();
  void UpdateControlStates();

  // Message handlers.
  void OnSize(UINT type, int cx, int cy);
  void OnSelectPath();
  void OnApplyClicked();
  void ApplySystemSettingChange();
  void OnPointNumberTyped();
  // Ends the typing of the point number: a number taken is saved and applied.
  void EndTyping();
  BOOL PreTranslateMessage(MSG* message) override;

  bool m_bInitialized = false;
  CString m_workFolder;
  int m_iUseFlickerReduction = 1;
  int m_iDrawWay = -1;  // radio index; -1 while no button is checked
  int m_iFineForSmallPointNum = 1;
  unsigned long long m_nNumberForFineForSmallPointNum = 50000000;
  int m_iFineFor1Poc = 0;
  int m_iMemorySavingMode = 1;
  int m_iSnapToPoint = 1;
  int m_iSnapToPointPrecisely = 0;
  CNubra4RhinoDockBarPropDataSystem m_data;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  // Puts the page values into the controls; the text changes this raises
  // are no user input.
  void ShowPageSettings();
  void ExchangePointNumber(CDataExchange* dx);
  // Saves the settings; a failure is told always, or once until a save works.
  void SaveSettings(bool always_tell);

  bool m_bShowing = false;
  nb4rhino::NumberBox m_pointNumber;
  bool m_bSaveFailureTold = false;
  CRhinoUiDialogItemResizer m_resizer;
};
