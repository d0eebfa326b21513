/*
 * Simulated common controls keep their contents in members and, for the most part, change them
 * quietly when called from code. The Test methods mimic user input. Each one returns early unless
 * the control has a window and is enabled, takes the focus, changes state and then tells the
 * parent. The parent hears through WM_COMMAND from NotifyCommand, through WM_NOTIFY from
 * NotifyParent, or through WM_HSCROLL for the slider. CEdit differs from the rest by raising
 * EN_CHANGE on SetWindowText and ReplaceSel as well.
 */
#include <algorithm>

#include "mfc/Controls.h"
#include "mfc/Resources.h"

IMPLEMENT_DYNAMIC(CButton, CWnd)

namespace {
// The control ID goes in the low word of wParam and the notification code in the high word.
// Without a parent, nothing is sent.
void NotifyCommand(CWnd& control, UINT code) {
  if (CWnd* parent = control.GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(control.GetDlgCtrlID(), code),
                        reinterpret_cast<LPARAM>(control.GetSafeHwnd()));
}
// Fills the caller's header before sending and returns the parent's answer, or 0 when there is no
// parent, which callers read as "not refused".
LRESULT NotifyParent(CWnd& control, UINT code, NMHDR* header) {
  header->hwndFrom = control.GetSafeHwnd();
  header->idFrom = static_cast<UINT_PTR>(control.GetDlgCtrlID());
  header->code = code;
  CWnd* parent = control.GetParent();
  return parent != nullptr ? parent->SendMessage(WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header)) : 0;
}
// The shared guard of the Test methods: a control that has no window or is disabled ignores
// simulated input.
bool Usable(const CWnd& w) { return w.GetSafeHwnd() != nullptr && w.IsWindowEnabled(); }
}  // namespace

// CButton

HBITMAP CButton::SetBitmap(HBITMAP bitmap) {
  // The swap leaves the old bitmap in the parameter, so the previous handle is returned.
  std::swap(bitmap_, bitmap);
  return bitmap;
}

LRESULT CButton::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // BM_SETIMAGE is handled only for bitmaps; other image types fall through to the default
  // handler.
  if (message == win32::BM_SETIMAGE && wparam == win32::IMAGE_BITMAP)
    return reinterpret_cast<LRESULT>(SetBitmap(reinterpret_cast<HBITMAP>(lparam)));
  return CWnd::DefWindowProc(message, wparam, lparam);
}

void CButton::TestClick() {
  if (!Usable(*this)) return;
  SetFocus();
  DWORD type = GetStyle() & BS_TYPEMASK;
  // Only auto check boxes toggle by themselves, and the toggle moves between checked and unchecked
  // only.
  if (type == BS_AUTOCHECKBOX) check_ = check_ == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  if (type == BS_AUTORADIOBUTTON && GetParent() != nullptr) {
    // The group runs from the last WS_GROUP window at or before this one to
    // the next WS_GROUP window.
    const auto& siblings = GetParent()->Children();
    auto self = std::find(siblings.begin(), siblings.end(), this);
    auto first = self;
    while (first != siblings.begin() && !((*first)->GetStyle() & WS_GROUP)) --first;
    for (auto it = first; it != siblings.end(); ++it) {
      if (it != first && ((*it)->GetStyle() & WS_GROUP)) break;
      // Only auto radio buttons in the group are cleared, and this one among them, before it is
      // checked again below.
      if (auto* b = dynamic_cast<CButton*>(*it); b != nullptr && (b->GetStyle() & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
        b->check_ = BST_UNCHECKED;
    }
    check_ = BST_CHECKED;
  }
  // BN_CLICKED is sent for every button type, after any change of check state.
  NotifyCommand(*this, BN_CLICKED);
}

bool CMFCButton::SetImage(UINT png_resource_id) {
  // The ID is kept only when PNG resource bytes exist for it; otherwise it is reset to 0 and the
  // call returns false.
  image_id_ = FindResourceBytes(L"PNG", png_resource_id) != nullptr ? png_resource_id : 0;
  return image_id_ != 0;
}

// CEdit

void CEdit::SetWindowText(const wchar_t* text) {
  CWnd::SetWindowText(text);
  // New text drops the selection and puts the caret at the start.
  sel_start_ = sel_end_ = 0;
  // Setting the text from code raises EN_CHANGE too, as the system does.
  if (GetSafeHwnd() != nullptr) NotifyCommand(*this, EN_CHANGE);
}

void CEdit::SetSel(int start, int end, BOOL) {
  int n = text_.GetLength();
  // For example, with 10 characters SetSel(5, 2) becomes 2..5, SetSel(12, -1) becomes 10..10, and
  // SetSel(-1, -1) becomes 10..10.
  if (start < 0) start = end = n;  // (-1, -1) puts the caret at the end
  if (end < 0 || end > n) end = n;
  sel_start_ = std::min(start, n), sel_end_ = end;
  if (sel_start_ > sel_end_) std::swap(sel_start_, sel_end_);
}

void CEdit::ReplaceSel(const wchar_t* text, BOOL) {
  std::wstring t = text_.Text();
  std::wstring add = text != nullptr ? text : L"";
  // Replaces the selected range with the new text. With "hello", selection 1..3 and "XY", the
  // result is "hXYlo" with the caret at 3.
  t.replace(sel_start_, sel_end_ - sel_start_, add);
  text_ = t;
  sel_start_ = sel_end_ = sel_start_ + static_cast<int>(add.size());
  NotifyCommand(*this, EN_CHANGE);
}

// Only counts the lines scrolled; nothing else about the view changes.
void CEdit::LineScroll(int lines, int) { scrolled_lines_ += lines; }

LRESULT CEdit::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_KILLFOCUS) return CWnd::DefWindowProc(message, wparam, lparam);
  // Losing focus becomes EN_KILLFOCUS to the parent and is not passed on to the default handler.
  NotifyCommand(*this, EN_KILLFOCUS);
  return 0;
}

void CEdit::TestType(const wchar_t* text, bool per_keystroke) {
  // Read-only edits ignore typing, as do unusable ones.
  if (!Usable(*this) || (GetStyle() & ES_READONLY)) return;
  SetFocus();
  std::wstring add = text != nullptr ? text : L"";
  // In one piece, typing replaces the whole text and sends a single EN_CHANGE.
  if (!per_keystroke) {
    text_ = add;
    sel_start_ = sel_end_ = static_cast<int>(add.size());
    NotifyCommand(*this, EN_CHANGE);
    return;
  }
  for (wchar_t c : add) {
    // Keystroke by keystroke, typing appends to the existing text, with one EN_CHANGE per
    // character and the caret kept at the end.
    text_ += c;
    sel_start_ = sel_end_ = text_.GetLength();
    NotifyCommand(*this, EN_CHANGE);
  }
}

// CComboBox

int CComboBox::AddString(const wchar_t* text) {
  items_.push_back({text, 0});
  return GetCount() - 1;
}
int CComboBox::InsertString(int index, const wchar_t* text) {
  // An out-of-range index appends, so -1 behaves like AddString.
  if (index < 0 || index > GetCount()) index = GetCount();
  items_.insert(items_.begin() + index, {text, 0});
  return index;
}
int CComboBox::DeleteString(UINT index) {
  if (index >= items_.size()) return CB_ERR;
  items_.erase(items_.begin() + index);
  // Keeps the selection on the same item: with current 3, deleting item 1 moves it to 2, and
  // deleting 3 itself clears it.
  if (current_ == static_cast<int>(index))
    current_ = CB_ERR;
  else if (current_ > static_cast<int>(index))
    --current_;
  // Returns the number of items left.
  return GetCount();
}
void CComboBox::ResetContent() { items_.clear(), current_ = CB_ERR; }
int CComboBox::SetCurSel(int index) {
  if (index < 0 || index >= GetCount()) {
    current_ = CB_ERR;
    return CB_ERR;
  }
  current_ = index;
  // Selecting also copies the item's text into the edit part; an invalid index clears the
  // selection but leaves the text.
  text_ = items_[index].text;
  return index;
}
int CComboBox::GetLBText(int index, CString& text) const {
  if (index < 0 || index >= GetCount()) return CB_ERR;
  text = items_[index].text;
  return text.GetLength();
}
int CComboBox::SetItemData(int index, DWORD_PTR data) {
  if (index < 0 || index >= GetCount()) return CB_ERR;
  items_[index].data = data;
  return 0;
}
DWORD_PTR CComboBox::GetItemData(int index) const {
  // An invalid index reads back as CB_ERR cast to DWORD_PTR, not 0.
  return index >= 0 && index < GetCount() ? items_[index].data : static_cast<DWORD_PTR>(CB_ERR);
}
void CComboBox::TestChoose(int index) {
  if (!Usable(*this) || index < 0 || index >= GetCount()) return;
  SetFocus();
  SetCurSel(index);
  NotifyCommand(*this, CBN_SELCHANGE);
}
LRESULT CComboBox::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_KILLFOCUS) return CWnd::DefWindowProc(message, wparam, lparam);
  NotifyCommand(*this, CBN_KILLFOCUS);
  return 0;
}

void CComboBox::TestType(const wchar_t* text) {
  if (!Usable(*this)) return;
  SetFocus();
  // Typed text clears the list selection, since it need not match any item.
  text_ = text;
  current_ = CB_ERR;
  NotifyCommand(*this, CBN_EDITUPDATE);
  NotifyCommand(*this, CBN_EDITCHANGE);
}

// CSliderCtrl

void CSliderCtrl::SetRange(int min, int max, BOOL) {
  // A reversed range collapses onto min: SetRange(10, 5) gives 10..10, and the position is clamped
  // into it.
  min_ = min, max_ = std::max(min, max);
  pos_ = std::clamp(pos_, min_, max_);
}
int CSliderCtrl::SetPageSize(int size) {
  // Both setters swap in the new size and return the old one.
  std::swap(page_, size);
  return size;
}
int CSliderCtrl::SetLineSize(int size) {
  std::swap(line_, size);
  return size;
}
void CSliderCtrl::SetPos(int pos) { pos_ = std::clamp(pos, min_, max_); }

void CSliderCtrl::TestScroll(UINT code, int thumb_pos) {
  if (!Usable(*this)) return;
  SetFocus();
  switch (code) {
    // Every movement goes through SetPos, so stepping past either end stops at the range limit.
    case SB_LINELEFT: SetPos(pos_ - line_); break;
    case SB_LINERIGHT: SetPos(pos_ + line_); break;
    case SB_PAGELEFT: SetPos(pos_ - page_); break;
    case SB_PAGERIGHT: SetPos(pos_ + page_); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: SetPos(thumb_pos); break;
    case SB_TOP: SetPos(min_); break;
    case SB_BOTTOM: SetPos(max_); break;
    default: break;
  }
  // The position word carries the thumb position only for the thumb codes.
  int reported = (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) ? pos_ : 0;
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_HSCROLL, MAKEWPARAM(code, static_cast<unsigned>(reported)),
                        reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

// CSpinButtonCtrl

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
  std::swap(buddy_, buddy);
  return buddy;
}
int CSpinButtonCtrl::SetPos(int pos) {
  int was = pos_;
  // The bounds may be given in either order; the return value is the position before the call.
  pos_ = std::clamp(pos, std::min(lower_, upper_), std::max(lower_, upper_));
  return was;
}
void CSpinButtonCtrl::TestSpin(int delta) {
  if (!Usable(*this)) return;
  NMUPDOWN change;
  change.iPos = pos_;
  change.iDelta = delta;
  // The change is applied only when the parent answers 0 to UDN_DELTAPOS, or when there is no
  // parent. A nonzero answer vetoes it.
  if (NotifyParent(*this, UDN_DELTAPOS, &change.hdr) == 0) SetPos(pos_ + delta);
}

// CTabCtrl

int CTabCtrl::InsertItem(int index, const wchar_t* title) {
  if (index < 0 || index > GetItemCount()) index = GetItemCount();
  titles_.insert(titles_.begin() + index, title);
  // The first tab inserted becomes the current one; later inserts keep the index as it is, even
  // when it then points at a different tab.
  if (current_ < 0) current_ = 0;
  return index;
}
int CTabCtrl::SetCurSel(int index) {
  int was = current_;
  // An out-of-range index returns -1 and leaves the selection alone.
  if (index < 0 || index >= GetItemCount()) return -1;
  current_ = index;
  return was;
}
CString CTabCtrl::GetItemTitle(int index) const {
  return index >= 0 && index < GetItemCount() ? titles_[index] : CString();
}

// CToolTipCtrl

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  return CWnd::Create(L"tooltips_class32", L"", style, CRect(), parent, 0);
}
BOOL CToolTipCtrl::AddTool(CWnd* window, const wchar_t* text) {
  if (window == nullptr) return FALSE;
  tools_.push_back({window, text});
  return TRUE;
}
void CToolTipCtrl::RelayEvent(MSG* message) {
  // Each relayed message is counted, and its window becomes the one whose tip ShownText reports.
  ++relayed_;
  if (message != nullptr) last_window_ = message->hwnd;
}
CString CToolTipCtrl::ShownText() const {
  if (!active_) return CString();
  // Returns the text of the first tool registered for the last relayed window, and empty text when
  // the tooltip is inactive or no tool matches.
  for (const Tool& t : tools_)
    if (t.window->GetSafeHwnd() == last_window_ && last_window_ != nullptr) return t.text;
  return CString();
}
