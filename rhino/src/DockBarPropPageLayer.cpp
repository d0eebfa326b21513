/*
 * Runs the Layer page: a checkable list with one row per point-cloud layer showing its number, its
 * name and two colour cells, H and L, which custom draw fills with the layer's colours. The rows
 * are built once in OnInitDialog with the layer index as item data. Their text is rewritten only
 * when m_bRefreshPending is set: on idle, on activation or after a document opens. Check boxes,
 * the All and Inv. buttons, the context menu and clicks on the colour cells change the file set's
 * layer arrays, then invalidate the cloud buffers and redraw. m_bUpdating hides the page's own
 * check changes from OnListItemChanged.
 */
#include "DockBarPropPageLayer.h"

#include <algorithm>
#include <cstdint>

#include "PlugInServices.h"
#include "Nubra4RhinoDraw.h"
#include "Ids.h"
#include "ScopedFlag.h"
#include "UiText.h"

using nb4rhino::PoolText;

namespace {

enum : UINT { kList = 5065, kAllButton = 5066, kInvButton = 5067, kAllImage = 5012, kInvImage = 5013 };
enum : UINT { kNameEdit = 5068 };
// The list's two borders and its vertical scroll bar, in pixels.
constexpr int kListFrameWidth = 2 * 2 + 17;
// A heading's margins in the list's header, in pixels.
constexpr int kHeadingMargins = 12;
enum : UINT {
  kMenuChangeName = 200,
  kMenuSetColorH,
  kMenuSetColorL,
  kMenuClearColor,
  kMenuClearColorL,
  kMenuSelectAll
};
// Rows and the visibility and colour arrays are all indexed by a layer number in [0, kLayerCount).
constexpr int kLayerCount = nbbase::NbmFiles::kLayerCount;

const bool templates_registered = [] {
  const DWORD plain = WS_CHILD | WS_VISIBLE;
  RegisterDialogTemplate(CNubra4RhinoDockBarPropPageLayer::IDD,
                         {L"Layer",
                          {0, 0, 107, 209},
                          {{ControlKind::kListCtrl, kList, L"", {4, 4, 103, 182}, plain},
                           {ControlKind::kButton, kAllButton, L"All", {6, 188, 49, 203}, plain},
                           {ControlKind::kButton, kInvButton, L"Inv.", {59, 188, 101, 203}, plain}}});
  RegisterDialogTemplate(Nubra4RhinoLayerNameDialog::IDD,
                         {L"Layer name",
                          {0, 0, 164, 55},
                          {{ControlKind::kEdit, kNameEdit, L"", {7, 12, 157, 26}, plain},
                           {ControlKind::kButton, IDOK, L"OK", {51, 34, 101, 48}, plain},
                           {ControlKind::kButton, static_cast<UINT>(IDCANCEL), L"Cancel", {107, 34, 157, 48}, plain}}});
  return true;
}();

// Null when there is no data singleton; every caller returns early in that case.
nbbase::NbmFiles* Files() {
  Nubra4RhinoData* data = GetData();
  return data != nullptr ? &data->m_files : nullptr;
}

void InvalidateClouds() {
  if (Nubra4RhinoDraw* drawer = GetDrawer(); drawer != nullptr)
    drawer->m_manager.InvalidateGLDepthAndColorBuffer_For_AllViews();
}

void RedrawDocument() {
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc(); doc != nullptr) {
    doc->SetRedrawDisplayHint(3, false);
    doc->Redraw();
  }
}

// A missing visibility array means every layer is visible; otherwise there is one byte per layer,
// and non-zero means visible.
bool IsVisible(const std::uint8_t* visible, int layer) { return visible == nullptr || visible[layer] != 0; }
// There are four RGBA bytes per layer, and a layer has a colour when the array exists and its
// alpha byte is non-zero. Example: layer 2's alpha is byte 2*4+3 = 11.
bool HasColour(const std::uint8_t* rgba, int layer) { return rgba != nullptr && rgba[layer * 4 + 3] != 0; }

// Empty sub-menus go, then separators standing first, last or next to another.
void RemoveRedundantMenuItems(CMenu& menu) {
  for (int i = static_cast<int>(menu.GetMenuItemCount()) - 1; i >= 0; --i) {
    // An ID of -1 marks a sub-menu. This pass looks only at those and walks from the end, so a
    // removal does not shift positions still to be visited.
    if (menu.GetMenuItemID(i) != static_cast<UINT>(-1)) continue;
    CMenu* sub = menu.GetSubMenu(i);
    if (sub == nullptr || sub->GetMenuItemCount() == 0) menu.RemoveMenu(static_cast<UINT>(i), MF_BYPOSITION);
  }
  bool previous_separator = true;  // a separator at the top is redundant
  for (int i = 0; i < static_cast<int>(menu.GetMenuItemCount());) {
    // ID 0 is a separator. After a removal i stays the same, so the item that moves up is checked
    // next.
    const bool separator = menu.GetMenuItemID(i) == 0;
    if (separator && previous_separator) {
      menu.RemoveMenu(static_cast<UINT>(i), MF_BYPOSITION);
      continue;
    }
    previous_separator = separator;
    ++i;
  }
  // The loop above keeps a trailing separator, so the last item is checked on its own.
  const int count = static_cast<int>(menu.GetMenuItemCount());
  if (count > 0 && menu.GetMenuItemID(count - 1) == 0) menu.RemoveMenu(static_cast<UINT>(count - 1), MF_BYPOSITION);
}

}  // namespace

// The list

BEGIN_MESSAGE_MAP(CNubra4RhinoDockBarPropPageLayer::LayerListCtrl, CListCtrl)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CNubra4RhinoDockBarPropPageLayer::LayerListCtrl::OnLButtonDown(UINT flags, CPoint point) {
  LVHITTESTINFO hit;
  hit.pt = point;
  if (SubItemHitTest(&hit) < 0 || hit.iItem < 0) return;
  if (hit.iSubItem != 2 && hit.iSubItem != 3) {
    CListCtrl::OnLButtonDown(flags, point);
    return;
  }
  const DWORD_PTR layer = GetItemData(hit.iItem);
  if (layer >= static_cast<DWORD_PTR>(kLayerCount)) {
    NB4RHINO_LOG_ERROR();
    return;
  }
  const int n = static_cast<int>(layer);
  if (hit.iSubItem == 2) {
    m_pPage->ChooseLayerColorH({n});
  } else if (nbbase::NbmFiles* files = Files(); files != nullptr) {
    // Colour L shows only over colour H, so its cell takes clicks only then.
    if (HasColour(files->GetPointCloudLayerColorHRGBAArray(), n)) m_pPage->ChooseLayerColorL({n});
  }
}

// The page

BEGIN_MESSAGE_MAP(CNubra4RhinoDockBarPropPageLayer, CRhinoUiTabCtrlPage)
ON_WM_SIZE()
ON_WM_CONTEXTMENU()
ON_NOTIFY(LVN_ITEMCHANGED, kList, OnListItemChanged)
ON_NOTIFY(NM_CUSTOMDRAW, kList, OnListCustomDraw)
ON_BN_CLICKED(kAllButton, OnAllVisible)
ON_BN_CLICKED(kInvButton, OnInvertVisible)
ON_COMMAND_RANGE(kMenuChangeName, kMenuSelectAll, OnMenuCommand)
END_MESSAGE_MAP()

CNubra4RhinoDockBarPropPageLayer::CNubra4RhinoDockBarPropPageLayer() : CRhinoUiTabCtrlPage(IDD), m_list(this) {
  (void)templates_registered;
  // The idle watcher is registered and enabled from construction, before the page has a window;
  // RefreshLayerList relies on m_bInitialized to do nothing until setup ends.
  m_pIdleWatcher = std::make_unique<IdleWatcher>(nb4rhino::PlugInId(), this);
  m_pIdleWatcher->Register();
  m_pIdleWatcher->Enable(true);
}

CNubra4RhinoDockBarPropPageLayer::~CNubra4RhinoDockBarPropPageLayer() {
  m_pIdleWatcher->Enable(false);
  m_pIdleWatcher->UnRegister();
  m_pIdleWatcher.reset();
}

void CNubra4RhinoDockBarPropPageLayer::DoDataExchange(CDataExchange* dx) {
  CRhinoUiTabCtrlPage::DoDataExchange(dx);
  DDX_Control(dx, kList, m_list);
  DDX_Control(dx, kAllButton, m_allButton);
  DDX_Control(dx, kInvButton, m_invButton);
}

BOOL CNubra4RhinoDockBarPropPageLayer::OnInitDialog() {
  AddResizeControl(true);
  SetMinSizeToCurrentSize();
  // The base exchange puts the member controls in place first, so the
  // resizer anchors the members.
  CRhinoUiTabCtrlPage::OnInitDialog();
  CRect client;
  GetClientRect(&client);
  m_resizer.Start(client.Width(), client.Height());
  m_resizer.Add(&m_list, CRhinoUiDialogItemResizer::Kind::kStretch);
  m_resizer.Add(&m_allButton, CRhinoUiDialogItemResizer::Kind::kFollowBottom);
  m_resizer.Add(&m_invButton, CRhinoUiDialogItemResizer::Kind::kFollowBottom);

  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES);
  const struct {
    const wchar_t* key;
    int width;
  } columns[] = {{L"ID", 45}, {L"Name", 60}, {L"ColorH", 32}, {L"ColorL", 32}};
  for (int i = 0; i < 4; ++i) {
    // No column is narrower than its heading in the user's language; the
    // names keep that width as their least when the page is resized.
    const CString heading = PoolText(L"Layer", columns[i].key);
    // Example: a heading 40 px wide needs 52 px, so ColorH's default of 32 gives way to 52.
    const int least = m_list.GetStringWidth(heading.GetString()) + kHeadingMargins;
    if (i == 1) m_nameWidthLeast = least;
    if (m_list.InsertColumn(i, heading, LVCFMT_LEFT, std::max(columns[i].width, least)) != i) {
      NB4RHINO_LOG_ERROR();
      return FALSE;
    }
  }
  // One row per layer, created once; each handler checks the row's item data, the layer index,
  // against kLayerCount. A failed row ends setup with FALSE and no log.
  for (int i = 0; i < kLayerCount; ++i) {
    if (m_list.InsertItem(i, L"") != i || !m_list.SetItemData(i, static_cast<DWORD_PTR>(i))) return FALSE;
  }
  // The rows get their text later: RefreshLayerList does nothing until m_bInitialized is set
  // below, and then picks up this mark on idle or on activation.
  m_bRefreshPending = true;
  UpdateControlStates();

  m_allButton.SetWindowText(L"");
  if (!m_allButton.SetImage(kAllImage)) NB4RHINO_LOG_ERROR();
  m_invButton.SetWindowText(L"");
  if (!m_invButton.SetImage(kInvImage)) NB4RHINO_LOG_ERROR();
  m_toolTip.Create(this);
  m_toolTip.Activate(TRUE);
  m_toolTip.AddTool(&m_allButton, PoolText(L"Layer", L"AllVisible"));
  m_toolTip.AddTool(&m_invButton, PoolText(L"Layer", L"InvertVisible"));

  m_bInitialized = true;
  return TRUE;
}

BOOL CNubra4RhinoDockBarPropPageLayer::PreTranslateMessage(MSG* message) {
  if (message->message == WM_MOUSEMOVE || message->message == WM_LBUTTONDOWN || message->message == WM_LBUTTONUP)
    m_toolTip.RelayEvent(message);
  return CRhinoUiTabCtrlPage::PreTranslateMessage(message);
}

BOOL CNubra4RhinoDockBarPropPageLayer::OnSetActive() {
  if (m_bInitialized) {
    RefreshLayerList();
    UpdateControlStates();
  }
  return TRUE;
}

// Each idle call rewrites the rows only when m_bRefreshPending is set, so a change marked
// elsewhere shows on the next idle pass.
int CNubra4RhinoDockBarPropPageLayer::OnIdle() {
  RefreshLayerList();
  return 1;
}

// After a document opens, the rows are marked stale and rewritten straight away instead of on the
// next idle.
void CNubra4RhinoDockBarPropPageLayer::OnEndOpenDocument(CRhinoDoc&, const wchar_t*, BOOL, BOOL) {
  m_bRefreshPending = true;
  RefreshLayerList();
}

// Rewrites each row's number, name, colour cells and check from the file set. A colour cell gets
// empty text when its colour shows and "-" otherwise. The pending mark is cleared before the loop,
// so a failure partway logs and stays cleared until something marks it again.
void CNubra4RhinoDockBarPropPageLayer::RefreshLayerList() {
  if (!m_bInitialized || !m_bRefreshPending) return;
  nbbase::NbmFiles* files = Files();
  if (files == nullptr) return;
  // Holding the flag stops OnListItemChanged from reading the SetCheck calls below as user clicks.
  nb4rhino::ScopedFlag updating(m_bUpdating);
  m_bRefreshPending = false;
  const std::uint8_t* visible = files->GetPointCloudLayerVisibleArray();
  const std::uint8_t* high = files->GetPointCloudLayerColorHRGBAArray();
  const std::uint8_t* low = files->GetPointCloudLayerColorLRGBAArray();
  for (int row = 0; row < m_list.GetItemCount(); ++row) {
    const DWORD_PTR layer = m_list.GetItemData(row);
    if (layer >= static_cast<DWORD_PTR>(kLayerCount)) {
      NB4RHINO_LOG_ERROR();
      return;
    }
    const int n = static_cast<int>(layer);
    CString number;
    number.Format(L"%d", n);
    const bool has_high = HasColour(high, n);
    const bool ok = m_list.SetItemText(row, 0, number) && m_list.SetItemData(row, layer) &&
                    m_list.SetItemText(row, 1, files->GetPointCloudLayerName(n)) &&
                    m_list.SetItemText(row, 2, has_high ? L"" : L"-") &&
                    m_list.SetItemText(row, 3, has_high && HasColour(low, n) ? L"" : L"-") &&
                    m_list.SetCheck(row, IsVisible(visible, n) ? TRUE : FALSE);
    if (!ok) {
      NB4RHINO_LOG_ERROR();
      return;
    }
  }
}

void CNubra4RhinoDockBarPropPageLayer::OnSize(UINT type, int cx, int cy) {
  CRhinoUiTabCtrlPage::OnSize(type, cx, cy);
  // Before OnInitDialog the resizer has no base size and the columns do not exist yet.
  if (!m_bInitialized) return;
  m_resizer.Resize(cx, cy);
  // The names take what the other columns leave inside the list's borders
  // and its vertical scroll bar (256 rows never fit), never less than their
  // heading: a narrower list scrolls sideways.
  CRect list;
  m_list.GetClientRect(&list);
  // Example: a list 250 px wide with columns of 45, 32 and 32 leaves 250 − 21 − 45 − 32 − 32 = 120
  // px for names.
  const int name_width = static_cast<int>(list.Width()) - kListFrameWidth - m_list.GetColumnWidth(0) -
                         m_list.GetColumnWidth(2) - m_list.GetColumnWidth(3);
  m_list.SetColumnWidth(1, std::max(name_width, m_nameWidthLeast));
}

// Asks for subitem notifications at the prepaint and item-prepaint stages, then gives each cell
// the system text colours, with the layer's colour as the background of a colour cell that has
// one.
void CNubra4RhinoDockBarPropPageLayer::OnListCustomDraw(NMHDR* header, LRESULT* result) {
  auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
  const DWORD stage = draw->nmcd.dwDrawStage;
  if (stage == CDDS_PREPAINT || stage == CDDS_ITEMPREPAINT) {
    *result = CDRF_NOTIFYSUBITEMDRAW;
    return;
  }
  if (stage != (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
    *result = CDRF_DODEFAULT;
    return;
  }
  // Every cell starts from the system colours, so a colour set for one cell does not carry over to
  // the next.
  draw->clrText = GetSysColor(COLOR_WINDOWTEXT);
  draw->clrTextBk = GetSysColor(COLOR_WINDOW);
  *result = CDRF_NEWFONT;
  nbbase::NbmFiles* files = Files();
  const DWORD_PTR layer = m_list.GetItemData(static_cast<int>(draw->nmcd.dwItemSpec));
  if (files == nullptr || layer >= static_cast<DWORD_PTR>(kLayerCount)) return;
  const int n = static_cast<int>(layer);
  const std::uint8_t* high = files->GetPointCloudLayerColorHRGBAArray();
  const std::uint8_t* low = files->GetPointCloudLayerColorLRGBAArray();
  if (draw->iSubItem == 2 && HasColour(high, n)) {
    draw->clrTextBk = RGB(high[n * 4], high[n * 4 + 1], high[n * 4 + 2]);
  } else if (draw->iSubItem == 3 && HasColour(high, n) && HasColour(low, n)) {
    draw->clrTextBk = RGB(low[n * 4], low[n * 4 + 1], low[n * 4 + 2]);
  }
}

// Writes a check change into the layer's visibility, and when the row is selected, gives every
// other selected layer the same visibility. A selection change, or a SetCheck made while
// m_bUpdating is set, finds the check and the visibility already equal and returns.
void CNubra4RhinoDockBarPropPageLayer::OnListItemChanged(NMHDR* header, LRESULT* result) {
  *result = 0;
  if (m_bUpdating || !m_bInitialized) return;
  nbbase::NbmFiles* files = Files();
  if (files == nullptr) return;
  const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
  const int row = change->iItem;
  const DWORD_PTR layer = m_list.GetItemData(row);
  if (row < 0 || layer >= static_cast<DWORD_PTR>(kLayerCount)) return;
  const int n = static_cast<int>(layer);
  const bool current = IsVisible(files->GetPointCloudLayerVisibleArray(), n);
  const bool wanted = m_list.GetItemState(row, LVIS_STATEIMAGEMASK) != INDEXTOSTATEIMAGEMASK(1);
  if (current == wanted) return;  // a selection change, or our own update
  files->ChangePointCloudLayerVisible(n, wanted);
  InvalidateClouds();
  if ((m_list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) != 0) {
    nb4rhino::ScopedFlag updating(m_bUpdating);
    POSITION position = m_list.GetFirstSelectedItemPosition();
    while (position != nullptr) {
      const int other = m_list.GetNextSelectedItem(position);
      const DWORD_PTR other_layer = m_list.GetItemData(other);
      // An out-of-range index ends the loop; the selected layers not yet reached keep their state.
      if (other_layer >= static_cast<DWORD_PTR>(kLayerCount)) break;
      const int m = static_cast<int>(other_layer);
      if (IsVisible(files->GetPointCloudLayerVisibleArray(), m) == wanted) continue;
      files->ChangePointCloudLayerVisible(m, wanted);
      m_list.SetCheck(other, wanted ? TRUE : FALSE);
      InvalidateClouds();
    }
  }
  RedrawDocument();
}

// All makes every layer visible, and Inv. flips each one. Example: with layers 0 and 5 hidden,
// Inv. shows those two and hides every other layer.
void CNubra4RhinoDockBarPropPageLayer::SetAllVisible(bool invert) {
  nbbase::NbmFiles* files = Files();
  if (files == nullptr) return;
  // Read the states first: the array appears with the first hidden layer.
  bool states[kLayerCount];
  const std::uint8_t* visible = files->GetPointCloudLayerVisibleArray();
  // A null array reads as all visible, so inverting it hides every layer.
  for (int n = 0; n < kLayerCount; ++n) states[n] = invert ? !IsVisible(visible, n) : true;
  for (int n = 0; n < kLayerCount; ++n) files->ChangePointCloudLayerVisible(n, states[n]);
  m_bRefreshPending = true;
  RefreshLayerList();
  InvalidateClouds();
  RedrawDocument();
}

void CNubra4RhinoDockBarPropPageLayer::OnAllVisible() { SetAllVisible(false); }
void CNubra4RhinoDockBarPropPageLayer::OnInvertVisible() { SetAllVisible(true); }

// The layer indices of the selected rows in list order, stopping at the first index out of range.
std::vector<int> CNubra4RhinoDockBarPropPageLayer::SelectedLayers() const {
  std::vector<int> layers;
  POSITION position = m_list.GetFirstSelectedItemPosition();
  while (position != nullptr) {
    const DWORD_PTR layer = m_list.GetItemData(m_list.GetNextSelectedItem(position));
    if (layer >= static_cast<DWORD_PTR>(kLayerCount)) break;
    layers.push_back(static_cast<int>(layer));
  }
  return layers;
}

// Change name needs exactly one selected row and the colour items at least one; Select all is
// always there. Example: with nothing selected the menu is a separator and then Select all, and
// RemoveRedundantMenuItems drops the leading separator.
void CNubra4RhinoDockBarPropPageLayer::OnContextMenu(CWnd*, CPoint point) {
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  const UINT selected = m_list.GetSelectedCount();
  const auto add = [&menu](UINT id, const wchar_t* key) { menu.AppendMenu(MF_STRING, id, PoolText(L"Layer", key)); };
  if (selected == 1) add(kMenuChangeName, L"ContextMenuChangeName");
  if (selected >= 1) {
    menu.AppendMenu(MF_SEPARATOR);
    add(kMenuSetColorH, L"ContextMenuSetColorH");
    add(kMenuSetColorL, L"ContextMenuSetColorL");
    add(kMenuClearColor, L"ContextMenuClearColor");
    add(kMenuClearColorL, L"ContextMenuClearColorL");
  }
  menu.AppendMenu(MF_SEPARATOR);
  add(kMenuSelectAll, L"ContextMenuSelectAllItems");
  RemoveRedundantMenuItems(menu);
  menu.TrackPopupMenu(TPM_LEFTBUTTON, point.x, point.y, this);
}

void CNubra4RhinoDockBarPropPageLayer::OnMenuCommand(UINT id) {
  nbbase::NbmFiles* files = Files();
  if (files == nullptr) return;
  switch (id) {
    case kMenuChangeName: {
      nb4rhino::ScopedFlag updating(m_bUpdating);
      POSITION position = m_list.GetFirstSelectedItemPosition();
      const DWORD_PTR layer = position != nullptr ? m_list.GetItemData(m_list.GetNextSelectedItem(position))
                                                  : static_cast<DWORD_PTR>(kLayerCount);
      if (layer < static_cast<DWORD_PTR>(kLayerCount)) {
        const int n = static_cast<int>(layer);
        Nubra4RhinoLayerNameDialog dialog(files->GetPointCloudLayerName(n));
        if (dialog.DoModal() == IDOK) files->SetPointCloudLayerName(n, dialog.m_name);
      }
      m_bRefreshPending = true;
      break;
    }
    case kMenuSetColorH:
    case kMenuSetColorL: {
      const std::vector<int> layers = SelectedLayers();
      nb4rhino::ScopedFlag updating(m_bUpdating);
      ChooseLayerColor(layers, id == kMenuSetColorH);
      break;
    }
    case kMenuClearColor:
    case kMenuClearColorL: {
      {
        nb4rhino::ScopedFlag updating(m_bUpdating);
        for (int n : SelectedLayers()) {
          // Clear colour clears both H and L, while Clear L clears only L.
          if (id == kMenuClearColor) files->ClearPointCloudLayerColorH(n);
          files->ClearPointCloudLayerColorL(n);
        }
      }
      m_bRefreshPending = true;
      InvalidateClouds();
      RedrawDocument();
      break;
    }
    // Item -1 gives the selected state to every row.
    case kMenuSelectAll: m_list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED); break;
    default: break;
  }
}

// One colour from the system colour dialog, starting at black, is written with alpha 255 into H or
// L of every given layer; HasColour reads that alpha as set. Cancelling changes nothing.
void CNubra4RhinoDockBarPropPageLayer::ChooseLayerColor(const std::vector<int>& layers, bool high) {
  nbbase::NbmFiles* files = Files();
  if (files == nullptr) return;
  CColorDialog dialog(RGB(0, 0, 0), 0, nullptr);
  if (dialog.DoModal() != IDOK) return;
  const COLORREF colour = dialog.GetColor();
  const std::uint8_t rgba[4] = {GetRValue(colour), GetGValue(colour), GetBValue(colour), 255};
  for (int n : layers) {
    if (high)
      files->ChangePointCloudLayerColorHRGBA(n, rgba);
    else
      files->ChangePointCloudLayerColorLRGBA(n, rgba);
  }
  m_bRefreshPending = true;
  InvalidateClouds();
  RedrawDocument();
}

void CNubra4RhinoDockBarPropPageLayer::ChooseLayerColorH(const std::vector<int>& layers) {
  ChooseLayerColor(layers, true);
}
void CNubra4RhinoDockBarPropPageLayer::ChooseLayerColorL(const std::vector<int>& layers) {
  ChooseLayerColor(layers, false);
}

// The name dialog

void Nubra4RhinoLayerNameDialog::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  // Moves the name between the edit box and m_name in whichever direction dx asks.
  DDX_Text(dx, kNameEdit, m_name);
}

BOOL Nubra4RhinoLayerNameDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // The title and button captions come from the string pool in the user's language, replacing the
  // template's texts.
  SetWindowText(PoolText(L"LayerNameDialog", L"Title"));
  nb4rhino::SetItemCaption(*this, IDOK, L"Dialog", L"Ok");
  nb4rhino::SetItemCaption(*this, static_cast<UINT>(IDCANCEL), L"Dialog", L"Cancel");
  return TRUE;
}
