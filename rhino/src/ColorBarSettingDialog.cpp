/*
 * A modal dialog for the colour bar's line colour, text colour and Show flag. Its template is
 * built in code and registered under IDD while statics are built. OnInitDialog puts pooled texts
 * on the captions and makes one bitmap swatch per colour button, sized to that button. Clicking a
 * button opens the colour chooser, which rewrites that button's public colour array and repaints
 * its swatch. The Show box moves through DoDataExchange, so the public members carry the values
 * into and out of the dialog.
 */
#include "ColorBarSettingDialog.h"

#include <algorithm>

#include "UiText.h"

using nb4rhino::PoolText;
using nb4rhino::SetItemCaption;

namespace {

// Control ids of the template below; the handlers and the caption calls find the controls by these
// numbers.
enum : UINT { kGroup = 5059, kLineLabel = 5060, kLineButton = 5061, kStringLabel = 5062, kStringButton = 5063 };
enum : UINT { kShowCheck = 5069 };

const bool template_registered = [] {
  DialogTemplate t{L"Color Bar", {0, 0, 160, 95}, {}};
  const DWORD plain = WS_CHILD | WS_VISIBLE;
  t.items = {
      {ControlKind::kButton, kGroup, L"Color Bar", {7, 7, 153, 57}, plain | BS_GROUPBOX},
      {ControlKind::kStatic, kLineLabel, L"Line", {15, 20, 85, 28}},
      {ControlKind::kButton, kLineButton, L"", {90, 17, 145, 31}, plain | BS_BITMAP},
      {ControlKind::kStatic, kStringLabel, L"Text", {15, 38, 85, 46}},
      {ControlKind::kButton, kStringButton, L"", {90, 35, 145, 49}, plain | BS_BITMAP},
      {ControlKind::kButton, kShowCheck, L"Show", {10, 62, 150, 72}, plain | BS_AUTOCHECKBOX},
      {ControlKind::kButton, IDOK, L"OK", {49, 76, 99, 90}, plain},
      {ControlKind::kButton, static_cast<UINT>(IDCANCEL), L"Cancel", {103, 76, 153, 90}, plain},
  };
  RegisterDialogTemplate(CNubra4RhinoColorBarSettingDialog::IDD, std::move(t));
  return true;
}();

}  // namespace

BEGIN_MESSAGE_MAP(CNubra4RhinoColorBarSettingDialog, CDialogEx)
ON_BN_CLICKED(kLineButton, OnLineColor)
ON_BN_CLICKED(kStringButton, OnStringColor)
END_MESSAGE_MAP()

CNubra4RhinoColorBarSettingDialog::CNubra4RhinoColorBarSettingDialog() : CDialogEx(IDD) { (void)template_registered; }

void CNubra4RhinoColorBarSettingDialog::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  // DDX_Check works on an int, so the bool goes through one. When saving, any nonzero check state
  // becomes true.
  int show = m_bShowColorBar ? 1 : 0;
  DDX_Check(dx, kShowCheck, show);
  m_bShowColorBar = show != 0;
}

BOOL CNubra4RhinoColorBarSettingDialog::OnInitDialog() {
  CDialogEx::OnInitDialog();
  SetWindowText(PoolText(L"View", L"ColorBarSetting"));
  SetItemCaption(*this, kShowCheck, L"View", L"ShowColorBar");
  SetItemCaption(*this, kGroup, L"View", L"ColorBar");
  SetItemCaption(*this, kLineLabel, L"View", L"LineColor");
  SetItemCaption(*this, kStringLabel, L"View", L"StringColor");

  // The dialog's screen DC is the reference for the swatch bitmaps, so they match the display's
  // format.
  CClientDC dc(this);
  const auto make_swatch = [this, &dc](UINT id, CBitmap& swatch, const std::uint8_t rgba[4]) {
    CWnd* button = GetDlgItem(static_cast<int>(id));
    if (button == nullptr) return;
    CRect client;
    button->GetClientRect(&client);
    // Frees any bitmap the member already holds before a new one is made.
    swatch.DeleteObject();
    // The swatch is 6 smaller than the button's client area each way so it sits inside the border;
    // for example, an 80 × 24 client gives a 74 × 18 bitmap. std::max keeps a 1 × 1 bitmap for a
    // button too small for that.
    swatch.CreateCompatibleBitmap(&dc, std::max(1, client.Width() - 6), std::max(1, client.Height() - 6));
    PaintSwatch(id, swatch, rgba);
  };
  make_swatch(kLineButton, m_lineSwatch, m_aColorBarLineColor);
  make_swatch(kStringButton, m_stringSwatch, m_aColorBarStringColor);
  // Pushes m_bShowColorBar onto the Show check box.
  UpdateData(FALSE);
  return TRUE;
}

void CNubra4RhinoColorBarSettingDialog::PaintSwatch(UINT button_id, CBitmap& swatch, const std::uint8_t rgba[4]) {
  auto* button = dynamic_cast<CButton*>(GetDlgItem(static_cast<int>(button_id)));
  // Does nothing when the button is missing or its swatch was never created.
  if (button == nullptr || swatch.GetSafeHandle() == nullptr) return;
  CClientDC dialog_dc(this);
  CDC memory;
  memory.CreateCompatibleDC(&dialog_dc);
  memory.SelectObject(&swatch);
  CRect fill;
  button->GetClientRect(&fill);
  CBrush brush(RGB(rgba[0], rgba[1], rgba[2]));
  // The button's client rect is larger than the bitmap, so the fill covers all of it.
  memory.FillRect(&fill, &brush);
  // The memory DC is deleted before SetBitmap so the swatch is no longer selected into it; a GDI
  // bitmap can be selected into only one DC at a time.
  memory.DeleteDC();
  button->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
  button->SetBitmap(swatch);
}

// Opens the chooser at the current colour. Cancel leaves rgba untouched; OK stores the chosen red,
// green and blue, sets alpha to 255 and repaints the swatch.
void CNubra4RhinoColorBarSettingDialog::ChooseColor(UINT button_id, CBitmap& swatch, std::uint8_t rgba[4]) {
  CColorDialog chooser(RGB(rgba[0], rgba[1], rgba[2]), 0);
  if (chooser.DoModal() != IDOK) return;
  const COLORREF colour = chooser.GetColor();
  rgba[0] = GetRValue(colour);
  rgba[1] = GetGValue(colour);
  rgba[2] = GetBValue(colour);
  rgba[3] = 255;
  PaintSwatch(button_id, swatch, rgba);
}

void CNubra4RhinoColorBarSettingDialog::OnLineColor() { ChooseColor(kLineButton, m_lineSwatch, m_aColorBarLineColor); }

void CNubra4RhinoColorBarSettingDialog::OnStringColor() {
  ChooseColor(kStringButton, m_stringSwatch, m_aColorBarStringColor);
}
