#pragma once
// Which of the View page's settings to copy to every standard view.

#include "rhino_sdk/rhinoSdk.h"

class CNubra4RhinoCopySettingDialog : public CDialogEx {
 public:
  enum { IDD = 5006 };
  CNubra4RhinoCopySettingDialog();
  BOOL OnInitDialog() override;

  bool m_bCopyDensity = true;
  bool m_bCopyPointSize = true;
  bool m_bCopyColor = true;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
};
