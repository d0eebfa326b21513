/*
 * A simulated list view. It keeps rows of texts, state bits and item data, along with column
 * widths and headings, a selection mark and a horizontal scroll offset. Every state change goes
 * through ChangeState, which lets the parent veto it with LVN_ITEMCHANGING and then reports
 * LVN_ITEMCHANGED. Geometry comes from CellRect and SubItemHitTest, using the header and row
 * heights and the clamped scroll. The Test methods send WM_LBUTTONDOWN or notify the parent
 * directly, and TestPaint replays the custom-draw exchange to report each cell's colours and font
 * flag.
 */
#include <algorithm>

#include "mfc/Controls.h"

namespace {
// The two state-image values that SetCheck writes and GetCheck compares within
// LVIS_STATEIMAGEMASK.
constexpr UINT kCheckedImage = 2u << 12;
constexpr UINT kUncheckedImage = 1u << 12;
}  // namespace

LRESULT CListCtrl::Notify(UINT code, void* header) {
  auto* h = static_cast<NMHDR*>(header);
  h->hwndFrom = GetSafeHwnd();
  h->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
  h->code = code;
  CWnd* parent = GetParent();
  return parent != nullptr ? parent->SendMessage(WM_NOTIFY, h->idFrom, reinterpret_cast<LPARAM>(h)) : 0;
}

DWORD CListCtrl::SetExtendedStyle(DWORD style) {
  std::swap(ex_style_, style);
  // Only when check boxes are newly turned on do rows without any state image get the unchecked
  // image; the old style is returned.
  if ((ex_style_ & LVS_EX_CHECKBOXES) && !(style & LVS_EX_CHECKBOXES))
    for (Row& r : rows_)
      if ((r.state & LVIS_STATEIMAGEMASK) == 0) r.state |= kUncheckedImage;
  return style;
}

int CListCtrl::InsertColumn(int index, const wchar_t* heading, int, int width, int) {
  if (index < 0 || index > static_cast<int>(widths_.size())) index = static_cast<int>(widths_.size());
  // A negative width means the default of 60.
  widths_.insert(widths_.begin() + index, width < 0 ? 60 : width);
  headings_.insert(headings_.begin() + index, heading);
  for (Row& r : rows_)
    if (static_cast<int>(r.texts.size()) > index) r.texts.insert(r.texts.begin() + index, CString());
  return index;
}
BOOL CListCtrl::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= static_cast<int>(widths_.size())) return FALSE;
  if (width < 0) {  // autosize: 6 pixels a character of the longest text, plus a margin
    int longest = headings_[column].GetLength();
    for (const Row& r : rows_)
      if (column < static_cast<int>(r.texts.size())) longest = std::max(longest, r.texts[column].GetLength());
    // For example, a longest text of 10 characters gives 10 * 6 + 12 = 72.
    width = longest * 6 + 12;
  }
  widths_[column] = width;
  return TRUE;
}
int CListCtrl::GetColumnWidth(int column) const {
  return column >= 0 && column < static_cast<int>(widths_.size()) ? widths_[column] : 0;
}

int CListCtrl::GetStringWidth(const wchar_t* text) const {
  int width = 0;
  // Printable ASCII counts 6 and anything else 12, so "Ab" followed by a non-ASCII character
  // measures 24. Null text measures 0.
  for (const wchar_t* c = text; c != nullptr && *c != 0; ++c) width += *c >= 0x20 && *c <= 0x7E ? 6 : 12;
  return width;
}

CString CListCtrl::GetColumnHeading(int column) const {
  return column >= 0 && column < static_cast<int>(headings_.size()) ? headings_[column] : CString();
}

int CListCtrl::InsertItem(int index, const wchar_t* text) {
  if (index < 0 || index > GetItemCount()) index = GetItemCount();
  Row row;
  // At least one cell, for the item text, even before any column exists.
  row.texts.resize(std::max<std::size_t>(1, widths_.size()));
  row.texts[0] = text;
  if (ex_style_ & LVS_EX_CHECKBOXES) row.state = kUncheckedImage;
  rows_.insert(rows_.begin() + index, row);
  // Keeps the mark on the same row; a mark of -1 is never moved.
  if (selection_mark_ >= index) ++selection_mark_;
  return index;
}
BOOL CListCtrl::SetItemText(int item, int sub_item, const wchar_t* text) {
  if (item < 0 || item >= GetItemCount() || sub_item < 0) return FALSE;
  auto& texts = rows_[item].texts;
  // Writing past the last cell grows the row, so sub-items may be set before their columns exist.
  if (sub_item >= static_cast<int>(texts.size())) texts.resize(sub_item + 1);
  texts[sub_item] = text;
  return TRUE;
}
CString CListCtrl::GetItemText(int item, int sub_item) const {
  if (item < 0 || item >= GetItemCount() || sub_item < 0) return CString();
  const auto& texts = rows_[item].texts;
  return sub_item < static_cast<int>(texts.size()) ? texts[sub_item] : CString();
}
BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
  if (item < 0 || item >= GetItemCount()) return FALSE;
  rows_[item].data = data;
  return TRUE;
}
DWORD_PTR CListCtrl::GetItemData(int item) const { return item >= 0 && item < GetItemCount() ? rows_[item].data : 0; }
BOOL CListCtrl::DeleteItem(int item) {
  if (item < 0 || item >= GetItemCount()) return FALSE;
  rows_.erase(rows_.begin() + item);
  // Keeps the mark on the same row, or clears it when its row is deleted.
  if (selection_mark_ == item)
    selection_mark_ = -1;
  else if (selection_mark_ > item)
    --selection_mark_;
  return TRUE;
}
BOOL CListCtrl::DeleteAllItems() {
  rows_.clear();
  selection_mark_ = -1;
  return TRUE;
}

bool CListCtrl::ChangeState(int item, UINT state, UINT mask) {
  if (item < 0 || item >= GetItemCount()) return false;
  UINT old_state = rows_[item].state;
  UINT new_state = (old_state & ~mask) | (state & mask);
  // An unchanged state succeeds without any notification.
  if (new_state == old_state) return true;
  NMLISTVIEW change;
  change.iItem = item;
  change.uOldState = old_state;
  change.uNewState = new_state;
  change.uChanged = LVIF_STATE;
  change.lParam = static_cast<LPARAM>(rows_[item].data);
  // A nonzero answer to LVN_ITEMCHANGING vetoes the change.
  if (Notify(LVN_ITEMCHANGING, &change) != 0) return false;
  if (item >= GetItemCount()) return false;  // the handler removed the row
  rows_[item].state = new_state;
  NMLISTVIEW changed = change;
  Notify(LVN_ITEMCHANGED, &changed);
  return true;
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  if (item == -1) {
    bool all = true;
    // The call comes before && so every row is tried even after a veto; the result is FALSE if any
    // row refused.
    for (int i = 0; i < GetItemCount(); ++i) all = ChangeState(i, state, mask) && all;
    return all ? TRUE : FALSE;
  }
  return ChangeState(item, state, mask) ? TRUE : FALSE;
}
UINT CListCtrl::GetItemState(int item, UINT mask) const {
  return item >= 0 && item < GetItemCount() ? rows_[item].state & mask : 0;
}
int CListCtrl::SetSelectionMark(int item) {
  std::swap(selection_mark_, item);
  return item;
}
UINT CListCtrl::GetSelectedCount() const {
  return static_cast<UINT>(
      std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; }));
}
// A position is the selected row's index plus one; null ends the walk.
POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  int next = GetNextItem(-1, LVNI_SELECTED);
  return next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<std::intptr_t>(next) + 1);
}
int CListCtrl::GetNextSelectedItem(POSITION& position) const {
  // The walk returns the row at this position and moves on to the next selected one. With rows 1
  // and 4 selected, positions go 2, 5, then null.
  int item = static_cast<int>(reinterpret_cast<std::intptr_t>(position)) - 1;
  int next = GetNextItem(item, LVNI_SELECTED);
  position = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<std::intptr_t>(next) + 1);
  return item;
}
int CListCtrl::GetNextItem(int start, int flags) const {
  for (int i = start + 1; i < GetItemCount(); ++i)
    if (flags == static_cast<int>(LVNI_ALL) || (rows_[i].state & LVIS_SELECTED)) return i;
  return -1;
}
BOOL CListCtrl::SetCheck(int item, BOOL check) {
  return ChangeState(item, check ? kCheckedImage : kUncheckedImage, LVIS_STATEIMAGEMASK) ? TRUE : FALSE;
}
BOOL CListCtrl::GetCheck(int item) const {
  // Only the exact checked image counts; rows without a state image read as unchecked.
  return (GetItemState(item, LVIS_STATEIMAGEMASK) == kCheckedImage) ? TRUE : FALSE;
}

int CListCtrl::ColumnsWidth() const {
  int width = 0;
  for (int w : widths_) width += w;
  return width;
}
int CListCtrl::ViewWidth() const {
  CRect client;
  GetClientRect(&client);
  // Two pixels of the client width are held back, and the result is never negative.
  return std::max<int>(0, static_cast<int>(client.Width()) - 2);
}
// Kept as asked and clamped when read, so a resize or a column change never
// leaves the view scrolled past the last column.
int CListCtrl::GetHorizontalScroll() const {
  // For example, 300 pixels of columns in a 200-pixel client leave a view of 198, so the scroll is
  // kept within 0..102.
  return std::clamp(scroll_x_, 0, std::max(0, ColumnsWidth() - ViewWidth()));
}
BOOL CListCtrl::Scroll(CSize size) {
  // Starts from the clamped value, so an offset stored past the limit does not add to the step.
  // From 50 a step of 80 asks for 130, which the second line brings down to 102.
  scroll_x_ = GetHorizontalScroll() + static_cast<int>(size.cx);
  scroll_x_ = GetHorizontalScroll();
  return TRUE;
}

CRect CListCtrl::CellRect(int item, int sub_item) const {
  // Column left edges are the sum of the earlier widths, less the scroll; rows stack below the
  // header at a fixed height.
  int left = -GetHorizontalScroll();
  for (int c = 0; c < sub_item && c < static_cast<int>(widths_.size()); ++c) left += widths_[c];
  int top = kHeaderHeight + item * kRowHeight;
  return CRect(left, top, left + GetColumnWidth(sub_item), top + kRowHeight);
}

int CListCtrl::SubItemHitTest(LVHITTESTINFO* info) const {
  info->iItem = -1, info->iSubItem = 0, info->flags = LVHT_NOWHERE;
  POINT p = info->pt;
  // Points on the header or left of the view miss every row.
  if (p.y < kHeaderHeight || p.x < 0) return -1;
  if (HasHorizontalScrollBar()) {
    CRect client;
    GetClientRect(&client);
    if (p.y >= client.Height() - 2 - kScrollBarSize) return -1;  // on the scroll bar
  }
  // Integer division gives the row under the point. The next check drops points below the last
  // row.
  int item = (p.y - kHeaderHeight) / kRowHeight;
  if (item >= GetItemCount()) return -1;
  int left = -GetHorizontalScroll();
  for (int c = 0; c < static_cast<int>(widths_.size()); ++c) {
    if (p.x < left + widths_[c]) {
      info->iItem = item, info->iSubItem = c;
      // The check box is the first kCheckBoxWidth pixels of column 0, and only while check boxes
      // are on.
      bool on_box = c == 0 && (ex_style_ & LVS_EX_CHECKBOXES) && p.x < left + kCheckBoxWidth;
      info->flags = on_box ? LVHT_ONITEMSTATEICON : LVHT_ONITEMLABEL;
      return item;
    }
    left += widths_[c];
  }
  // Points right of the last column miss too.
  return -1;
}

LRESULT CListCtrl::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == LVM_SUBITEMHITTEST) return SubItemHitTest(reinterpret_cast<LVHITTESTINFO*>(lparam));
  if (message == WM_LBUTTONDOWN) {
    // Coordinates pass through short so that negative positions keep their sign.
    OnLButtonDown(static_cast<UINT>(wparam),
                  CPoint(static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))));
    return 0;
  }
  return CWnd::DefWindowProc(message, wparam, lparam);
}

void CListCtrl::OnLButtonDown(UINT, CPoint point) {
  LVHITTESTINFO hit;
  hit.pt = point;
  if (SubItemHitTest(&hit) < 0) return;
  if (hit.flags == LVHT_ONITEMSTATEICON) {
    // A click on the check box only toggles the check. A click elsewhere makes that row the sole
    // selection, and NM_CLICK follows in both cases.
    SetCheck(hit.iItem, !GetCheck(hit.iItem));
  } else {
    TestSelectRows({hit.iItem});
  }
  NMITEMACTIVATE click;
  click.iItem = hit.iItem;
  click.iSubItem = hit.iSubItem;
  click.ptAction = point;
  Notify(NM_CLICK, &click);
}

void CListCtrl::TestSelectRows(const std::vector<int>& rows) {
  if (GetSafeHwnd() == nullptr || !IsWindowEnabled()) return;
  SetFocus();
  for (int i = 0; i < GetItemCount(); ++i)
    if (std::find(rows.begin(), rows.end(), i) == rows.end()) ChangeState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
  for (std::size_t k = 0; k < rows.size(); ++k)
    ChangeState(rows[k], k == 0 ? LVIS_SELECTED | LVIS_FOCUSED : LVIS_SELECTED, LVIS_SELECTED | LVIS_FOCUSED);
  if (!rows.empty()) selection_mark_ = rows.front();
}

void CListCtrl::TestToggleCheck(int item) {
  if (GetSafeHwnd() == nullptr || !IsWindowEnabled() || item < 0 || item >= GetItemCount()) return;
  SetFocus();
  CRect cell = CellRect(item, 0);
  // Sent as a click two pixels inside the row's first cell. DefWindowProc here hands it to
  // OnLButtonDown, so the hit test and the notifications run as for a real click.
  SendMessage(WM_LBUTTONDOWN, 0, static_cast<LPARAM>(MAKEWPARAM(cell.left + 2, cell.top + 2)));
}

void CListCtrl::TestClickSubItem(int item, int sub_item) {
  if (GetSafeHwnd() == nullptr || !IsWindowEnabled() || item < 0 || item >= GetItemCount()) return;
  SetFocus();
  CRect cell = CellRect(item, sub_item);
  // Inside the cell, clear of the check box.
  int x = sub_item == 0 ? std::max<int>(cell.left + kCheckBoxWidth + 2, (cell.left + cell.right) / 2)
                        : (cell.left + cell.right) / 2;
  SendMessage(WM_LBUTTONDOWN, 0, static_cast<LPARAM>(MAKEWPARAM(x, cell.top + kRowHeight / 2)));
}

void CListCtrl::TestRightClick(int item, int sub_item) {
  if (GetSafeHwnd() == nullptr || !IsWindowEnabled()) return;
  SetFocus();
  CRect cell = CellRect(item, sub_item);
  POINT p{(cell.left + cell.right) / 2, cell.top + kRowHeight / 2};
  NMITEMACTIVATE click;
  // A row past the end is reported as -1; the sub-item is passed through unchecked.
  click.iItem = item < GetItemCount() ? item : -1;
  click.iSubItem = sub_item;
  click.ptAction = p;
  Notify(NM_RCLICK, &click);
  // NM_RCLICK carries client coordinates, and WM_CONTEXTMENU to the parent carries the same point
  // converted to screen coordinates.
  ClientToScreen(&p);
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetSafeHwnd()),
                        static_cast<LPARAM>(MAKEWPARAM(static_cast<unsigned>(p.x), static_cast<unsigned>(p.y))));
}

std::vector<CListCtrl::CellColours> CListCtrl::TestPaint() {
  std::vector<CellColours> cells;
  if (GetSafeHwnd() == nullptr) return cells;
  NMLVCUSTOMDRAW draw;
  draw.nmcd.dwDrawStage = CDDS_PREPAINT;
  // The prepaint answer decides whether rows get their own notifications, through
  // CDRF_NOTIFYITEMDRAW.
  LRESULT answer = Notify(NM_CUSTOMDRAW, &draw);
  // At least one cell is reported for each row, even with no columns.
  int columns = std::max<int>(1, static_cast<int>(widths_.size()));
  for (int item = 0; item < GetItemCount(); ++item) {
    COLORREF text = GetSysColor(COLOR_WINDOWTEXT), back = GetSysColor(COLOR_WINDOW);
    bool new_font = false;
    LRESULT item_answer = CDRF_DODEFAULT;
    if (answer & CDRF_NOTIFYITEMDRAW) {
      NMLVCUSTOMDRAW d;
      d.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
      d.nmcd.dwItemSpec = static_cast<DWORD_PTR>(item);
      d.nmcd.uItemState = rows_[item].state;
      d.nmcd.lItemlParam = static_cast<LPARAM>(rows_[item].data);
      d.nmcd.rc = CellRect(item, 0);
      d.clrText = text, d.clrTextBk = back;
      item_answer = Notify(NM_CUSTOMDRAW, &d);
      // Colours the handler wrote into the item notification become the row's defaults.
      text = d.clrText, back = d.clrTextBk;
      new_font = (item_answer & CDRF_NEWFONT) != 0;
    }
    for (int sub = 0; sub < columns; ++sub) {
      COLORREF cell_text = text, cell_back = back;
      bool cell_font = new_font;
      // Per-cell notifications start from the row's colours. Their answer alone then decides the
      // cell's font flag, replacing the row's.
      if (item_answer & CDRF_NOTIFYSUBITEMDRAW) {
        NMLVCUSTOMDRAW d;
        d.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
        d.nmcd.dwItemSpec = static_cast<DWORD_PTR>(item);
        d.nmcd.uItemState = rows_[item].state;
        d.nmcd.lItemlParam = static_cast<LPARAM>(rows_[item].data);
        d.nmcd.rc = CellRect(item, sub);
        d.iSubItem = sub;
        d.clrText = text, d.clrTextBk = back;
        LRESULT sub_answer = Notify(NM_CUSTOMDRAW, &d);
        cell_text = d.clrText, cell_back = d.clrTextBk;
        cell_font = (sub_answer & CDRF_NEWFONT) != 0;
      }
      cells.push_back({item, sub, cell_text, cell_back, cell_font});
    }
  }
  return cells;
}
