#pragma once
// The colour bar of a view's colouring: its line and text colours and
// whether it is shown. Opened by the View page.

#include <cstdint>

#include "rhino_sdk/rhinoSdk.h"

class CNubra4RhinoColorBarSettingDialog : public CDialogEx {
 public:
  enum { IDD = 5009 };
  CNubra4RhinoColorBarSettingDialog();
  BOOL OnInitDialog() override;

  std::uint8_t m_aColorBarLineColor[4] = {255, 255, 255, 255};
  std::uint8_t m_aColorBarStringColor[4] = {0, 0, 0, 255};
  bool m_bShowColorBar = true;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  // Fills the swatch with the colour (alpha plays no part) and shows it on
  // the button.
  void PaintSwatch(UINT button_id, CBitmap& swatch, const std::uint8_t rgba[4]);
  void ChooseColor(UINT button_id, CBitmap& swatch, std::uint8_t rgba[4]);
  void OnLineColor();
  void OnStringColor();

  CBitmap m_lineSwatch;
  CBitmap m_stringSwatch;
};
