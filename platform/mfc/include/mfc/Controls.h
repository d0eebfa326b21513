#pragma once
// The common controls. Each has test verbs (Test...) that change it as a
// user would and raise the notifications that user's action raises, in the
// same order, to the parent window.

#include <functional>
#include <vector>

#include "mfc/Window.h"

class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)
 public:
  int GetCheck() const { return check_; }
  void SetCheck(int check) { check_ = check; }
  HBITMAP SetBitmap(HBITMAP bitmap);
  HBITMAP GetBitmap() const { return bitmap_; }
  // A click: an auto check box toggles, an auto radio button checks itself
  // and clears the others of its group; then BN_CLICKED. Disabled buttons
  // ignore it. The button takes the focus first.
  void TestClick();
  LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  int check_ = BST_UNCHECKED;
  HBITMAP bitmap_ = nullptr;
};

// A button showing a PNG image (the module's "PNG" resource of that id); its
// text stays empty.
class CMFCButton : public CButton {
 public:
  // False, with no image, when the module has no such PNG resource.
  bool SetImage(UINT png_resource_id);
  UINT image_id() const { return image_id_; }
  BOOL m_bTransparent = FALSE;
  int m_nFlatStyle = 0;

 private:
  UINT image_id_ = 0;
};

class CStatic : public CWnd {};

class CEdit : public CWnd {
 public:
  void SetSel(int start, int end, BOOL no_scroll = FALSE);
  void GetSel(int& start, int& end) const { start = sel_start_, end = sel_end_; }
  void ReplaceSel(const wchar_t* text, BOOL can_undo = FALSE);
  void LineScroll(int lines, int chars = 0);
  int scrolled_lines() const { return scrolled_lines_; }
  void SetReadOnly(BOOL read_only = TRUE) { ModifyStyle(read_only ? 0 : ES_READONLY, read_only ? ES_READONLY : 0); }
  void SetWindowText(const wchar_t* text) override;
  // Typing: with per_keystroke each character is appended and raises
  // EN_CHANGE; otherwise the whole text replaces the old at once with one
  // EN_CHANGE. Read-only or disabled edits ignore it. The edit takes the
  // focus first.
  void TestType(const wchar_t* text, bool per_keystroke);
  LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  int sel_start_ = 0;
  int sel_end_ = 0;
  int scrolled_lines_ = 0;
};

inline constexpr int CB_ERR = -1;
class CComboBox : public CWnd {
 public:
  int AddString(const wchar_t* text);
  int InsertString(int index, const wchar_t* text);
  int DeleteString(UINT index);
  void ResetContent();
  int GetCount() const { return static_cast<int>(items_.size()); }
  int SetCurSel(int index);
  int GetCurSel() const { return current_; }
  int GetLBText(int index, CString& text) const;
  int SetItemData(int index, DWORD_PTR data);
  DWORD_PTR GetItemData(int index) const;
  // The user picks a row of the list: selection, text, CBN_SELCHANGE.
  void TestChoose(int index);
  // The user types into the edit part: CBN_EDITUPDATE then CBN_EDITCHANGE.
  // Both take the focus first.
  void TestType(const wchar_t* text);
  LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  struct Item {
    CString text;
    DWORD_PTR data = 0;
  };
  std::vector<Item> items_;
  int current_ = CB_ERR;
};

class CSliderCtrl : public CWnd {
 public:
  void SetRange(int min, int max, BOOL redraw = FALSE);
  void GetRange(int& min, int& max) const { min = min_, max = max_; }
  int GetRangeMin() const { return min_; }
  int GetRangeMax() const { return max_; }
  void SetTicFreq(int freq) { tic_freq_ = freq; }
  int SetPageSize(int size);
  int GetPageSize() const { return page_; }
  int SetLineSize(int size);
  int GetLineSize() const { return line_; }
  void SetPos(int pos);
  int GetPos() const { return pos_; }
  // A scroll by the user: the position moves as the code says (a line or a
  // page left or right, to thumb_pos while tracking or on release, to either
  // end), clamped, then WM_HSCROLL with the code and position goes to the
  // parent. SB_ENDSCROLL moves nothing.
  void TestScroll(UINT code, int thumb_pos = 0);

 private:
  int min_ = 0;
  int max_ = 100;
  int pos_ = 0;
  int page_ = 20;
  int line_ = 1;
  int tic_freq_ = 1;
};

struct NMUPDOWN {
  NMHDR hdr;
  int iPos = 0;
  int iDelta = 0;
};
inline constexpr UINT UDN_DELTAPOS = static_cast<UINT>(-722);
class CSpinButtonCtrl : public CWnd {
 public:
  CWnd* SetBuddy(CWnd* buddy);
  CWnd* GetBuddy() const { return buddy_; }
  void SetRange(int lower, int upper) { lower_ = lower, upper_ = upper; }
  void SetRange32(int lower, int upper) { SetRange(lower, upper); }
  int SetPos(int pos);
  int GetPos() const { return pos_; }
  // An arrow press: UDN_DELTAPOS with iDelta to the parent; unless it answers
  // non-zero the position moves by delta within the range.
  void TestSpin(int delta);

 private:
  CWnd* buddy_ = nullptr;
  int lower_ = 0;
  int upper_ = 100;
  int pos_ = 0;
};

// List view (report view) notifications and records.
inline constexpr UINT LVN_ITEMCHANGING = static_cast<UINT>(-100);
inline constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);
inline constexpr UINT NM_CLICK = static_cast<UINT>(-2);
inline constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
inline constexpr UINT NM_RCLICK = static_cast<UINT>(-5);
inline constexpr UINT NM_CUSTOMDRAW = static_cast<UINT>(-12);
inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;
inline constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;
inline constexpr UINT LVIF_TEXT = 0x1;
inline constexpr UINT LVIF_STATE = 0x8;
inline constexpr UINT LVIF_PARAM = 0x4;
inline constexpr UINT LVNI_SELECTED = 0x2;
inline constexpr UINT LVNI_ALL = 0x0;
inline constexpr DWORD LVS_EX_GRIDLINES = 0x1;
inline constexpr DWORD LVS_EX_CHECKBOXES = 0x4;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x20;
inline constexpr int LVCFMT_LEFT = 0;
inline constexpr int LVCFMT_RIGHT = 1;
inline constexpr int LVSCW_AUTOSIZE = -1;
inline constexpr UINT LVHT_NOWHERE = 0x1;
inline constexpr UINT LVHT_ONITEMICON = 0x2;
inline constexpr UINT LVHT_ONITEMLABEL = 0x4;
inline constexpr UINT LVHT_ONITEMSTATEICON = 0x8;
inline constexpr UINT LVHT_ONITEM = 0xE;
inline constexpr UINT LVM_SUBITEMHITTEST = 0x1000 + 57;
inline constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) { return i << 12; }

struct NMLISTVIEW {
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;
  UINT uNewState = 0;
  UINT uOldState = 0;
  UINT uChanged = 0;
  POINT ptAction;
  LPARAM lParam = 0;
};
using LPNMLISTVIEW = NMLISTVIEW*;
struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;
  UINT uNewState = 0;
  UINT uOldState = 0;
  UINT uChanged = 0;
  POINT ptAction;
  LPARAM lParam = 0;
  UINT uKeyFlags = 0;
};
using LPNMITEMACTIVATE = NMITEMACTIVATE*;
struct LVHITTESTINFO {
  POINT pt;
  UINT flags = 0;
  int iItem = -1;
  int iSubItem = 0;
  int iGroup = 0;
};
using LPLVHITTESTINFO = LVHITTESTINFO*;

inline constexpr DWORD CDDS_PREPAINT = 0x00000001;
inline constexpr DWORD CDDS_ITEM = 0x00010000;
inline constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
inline constexpr DWORD CDDS_SUBITEM = 0x00020000;
inline constexpr LRESULT CDRF_DODEFAULT = 0x0;
inline constexpr LRESULT CDRF_NEWFONT = 0x2;
inline constexpr LRESULT CDRF_SKIPDEFAULT = 0x4;
inline constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x20;
inline constexpr LRESULT CDRF_NOTIFYSUBITEMDRAW = 0x20;
struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage = 0;
  HDC hdc = nullptr;
  RECT rc;
  DWORD_PTR dwItemSpec = 0;
  UINT uItemState = 0;
  LPARAM lItemlParam = 0;
};
struct NMLVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText = 0;
  COLORREF clrTextBk = 0;
  int iSubItem = 0;
};
using LPNMLVCUSTOMDRAW = NMLVCUSTOMDRAW*;

using POSITION = void*;

// Report view. Rows are 16 pixels below a 20-pixel header; columns keep
// their widths. Check boxes are the state images 1 (clear) and 2 (checked)
// drawn in the first 16 pixels of column 0. Every state change (selection,
// focus, check), whoever makes it, raises LVN_ITEMCHANGING (a non-zero answer
// vetoes it) and then LVN_ITEMCHANGED. The view is the window less a
// 1-pixel border; columns wider than it scroll sideways under a scroll bar
// along its bottom.
class CListCtrl : public CWnd {
 public:
  static constexpr int kHeaderHeight = 20;
  static constexpr int kRowHeight = 16;
  static constexpr int kCheckBoxWidth = 16;
  static constexpr int kScrollBarSize = 17;

  DWORD SetExtendedStyle(DWORD style);
  DWORD GetExtendedStyle() const { return ex_style_; }
  int InsertColumn(int index, const wchar_t* heading, int format = LVCFMT_LEFT, int width = -1, int sub_item = -1);
  BOOL SetColumnWidth(int column, int width);
  int GetColumnWidth(int column) const;
  // The column's title; empty for a column that does not exist.
  CString GetColumnHeading(int column) const;
  int GetColumnCount() const { return static_cast<int>(widths_.size()); }
  // The width of the text in the list's font, in pixels: 6 a printable ASCII
  // character (its widest), 12 any other (full width); never less than
  // pictures of the list draw it.
  int GetStringWidth(const wchar_t* text) const;
  int InsertItem(int index, const wchar_t* text);
  BOOL SetItemText(int item, int sub_item, const wchar_t* text);
  CString GetItemText(int item, int sub_item) const;
  BOOL SetItemData(int item, DWORD_PTR data);
  DWORD_PTR GetItemData(int item) const;
  BOOL DeleteItem(int item);
  BOOL DeleteAllItems();
  int GetItemCount() const { return static_cast<int>(rows_.size()); }
  BOOL SetItemState(int item, UINT state, UINT mask);
  UINT GetItemState(int item, UINT mask) const;
  int SetSelectionMark(int item);
  int GetSelectionMark() const { return selection_mark_; }
  UINT GetSelectedCount() const;
  POSITION GetFirstSelectedItemPosition() const;
  int GetNextSelectedItem(POSITION& position) const;
  int GetNextItem(int start, int flags) const;
  BOOL SetCheck(int item, BOOL check = TRUE);
  BOOL GetCheck(int item) const;
  int SubItemHitTest(LVHITTESTINFO* info) const;
  BOOL EnsureVisible(int, BOOL) { return TRUE; }
  // The rectangle of a cell in client pixels, shifted by the sideways scroll.
  CRect CellRect(int item, int sub_item) const;
  // Scrolls sideways by size.cx pixels, within what the columns overflow.
  BOOL Scroll(CSize size);
  // The sideways scroll in pixels (0 when the columns fit).
  int GetHorizontalScroll() const;
  // Whether the columns are wider than the view, so the scroll bar shows.
  bool HasHorizontalScrollBar() const { return ColumnsWidth() > ViewWidth(); }

  // Test verbs.
  // A click on the rows: the old selection is cleared row by row, then each
  // given row is selected (the first also focused), as a shift-click would.
  void TestSelectRows(const std::vector<int>& rows);
  // A click on a row's check box: the state image flips.
  void TestToggleCheck(int item);
  // A left click on a cell: WM_LBUTTONDOWN through this control's own map
  // (a subclass may take it); unhandled, the row is selected (or its check
  // box flipped) and NM_CLICK goes to the parent.
  void TestClickSubItem(int item, int sub_item);
  // A right click: NM_RCLICK, then WM_CONTEXTMENU at the cell's screen point.
  void TestRightClick(int item, int sub_item);
  // A paint pass: NM_CUSTOMDRAW pre-paint, item and sub-item pre-paint as the
  // parent asks; records each cell's colours (row major).
  struct CellColours {
    int item;
    int sub_item;
    COLORREF text;
    COLORREF background;
    bool new_font;
  };
  std::vector<CellColours> TestPaint();

  LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  // The built-in click, for subclasses that take WM_LBUTTONDOWN.
  void OnLButtonDown(UINT flags, CPoint point);

 private:
  struct Row {
    std::vector<CString> texts;
    DWORD_PTR data = 0;
    UINT state = 0;
  };
  bool ChangeState(int item, UINT state, UINT mask);
  LRESULT Notify(UINT code, void* header);
  int ColumnsWidth() const;
  int ViewWidth() const;
  DWORD ex_style_ = 0;
  int scroll_x_ = 0;  // as asked; GetHorizontalScroll clamps it to the overflow
  std::vector<int> widths_;
  std::vector<CString> headings_;
  std::vector<Row> rows_;
  int selection_mark_ = -1;
};

// Tab control: titles only.
class CTabCtrl : public CWnd {
 public:
  int InsertItem(int index, const wchar_t* title);
  int GetItemCount() const { return static_cast<int>(titles_.size()); }
  int SetCurSel(int index);
  int GetCurSel() const { return current_; }
  CString GetItemTitle(int index) const;

 private:
  std::vector<CString> titles_;
  int current_ = -1;
};

inline constexpr UINT TTM_RELAYEVENT = WM_USER + 7;
class CToolTipCtrl : public CWnd {
 public:
  BOOL Create(CWnd* parent, DWORD style = 0);
  void Activate(BOOL active) { active_ = active != FALSE; }
  bool active() const { return active_; }
  BOOL AddTool(CWnd* window, const wchar_t* text);
  void RelayEvent(MSG* message);
  // The text of the tool over whose window the last relayed message was.
  CString ShownText() const;
  int relayed_count() const { return relayed_; }

 private:
  struct Tool {
    CWnd* window;
    CString text;
  };
  std::vector<Tool> tools_;
  bool active_ = false;
  int relayed_ = 0;
  HWND last_window_ = nullptr;
};
