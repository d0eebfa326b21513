#pragma once
// The SdkCheck page of developer mode: the renderer's drawing strategy.

#include <cstdint>

#include "Nubra4RhinoEventWatcher.h"
#include "NumberBox.h"
#include "rhino_sdk/rhinoSdk.h"

class CNubra4RhinoDockBarPropPageSdkCheck : public CRhinoUiTabCtrlPage, public CNubra4RhinoEventWatcher {
 public:
  enum { IDD = 5016 };
  CNubra4RhinoDockBarPropPageSdkCheck();
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  // Takes the renderer's draw way and point number into the page, once.
  void LoadDrawWay();

  // Message handlers.
  void OnSize(UINT type, int cx, int cy);
  void OnDrawWay();
  void OnPointNumberTyped() { m_pointNumber.OnTextChanged(); }
  // Ends the typing of the point number: a number taken goes to the renderer.
  void EndTyping();
  BOOL PreTranslateMessage(MSG* message) override;

  bool m_bInitialized = false;
  bool m_bNeedsLoad = false;
  int m_iDrawWay = 2;
  unsigned long long m_nFineForSmallPointNum = 0;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  CRhinoUiDialogItemResizer m_resizer;
  nb4rhino::NumberBox m_pointNumber;
};
