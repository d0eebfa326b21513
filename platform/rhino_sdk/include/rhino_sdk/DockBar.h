#pragma once
// Dock bars and the host's dialog helpers on top of the window framework.

#include <memory>
#include <vector>

#include "rhino_sdk/PlugIn.h"

inline constexpr UINT AFX_IDW_DOCKBAR_TOP = 0xE81B;
inline constexpr UINT AFX_IDW_DOCKBAR_LEFT = 0xE81C;
inline constexpr UINT AFX_IDW_DOCKBAR_RIGHT = 0xE81D;
inline constexpr UINT AFX_IDW_DOCKBAR_BOTTOM = 0xE81E;
inline constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
inline constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
inline constexpr DWORD CBRS_BORDER_RIGHT = 0x0400;
inline constexpr DWORD CBRS_TOOLTIPS = 0x0010;
inline constexpr DWORD CBRS_FLYBY = 0x0020;
inline constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0004;

class CRhinoUiDialog : public CDialog {
 public:
  using CDialog::CDialog;
  void AddResizeControl(bool add = true) { resizable_ = add; }
  void SetMinSizeToCurrentSize();
  CSize MinSize() const { return min_size_; }
  void OnSize(UINT type, int cx, int cy);

 protected:
  bool resizable_ = false;
  CSize min_size_;
};

class CRhinoUiDockBarDialog : public CRhinoUiDialog {
 public:
  using CRhinoUiDialog::CRhinoUiDialog;
};

// A dock bar: hidden or shown; its client dialog is made on first showing.
class CRhinoUiDockBar : public CWnd {
 public:
  CRhinoUiDockBar();
  ~CRhinoUiDockBar() override;
  virtual UUID DockBarID() const = 0;
  virtual const wchar_t* DockBarName(int language = 1) const = 0;
  // Makes the client; the base answers false (no client).
  virtual bool CreateDockBarControls();
  bool CreateDockBarClientDialog(UINT template_id, const CRuntimeClass* dialog_class, AFX_MODULE_STATE* state);
  CWnd* DockBarClientWnd() const { return client_.get(); }
  bool IsVisible() const { return shown_; }
  // Sizes of the bar: docked (fixed) and floating (dynamic).
  CSize CalcFixedLayout(BOOL stretch, BOOL horizontal);
  CSize CalcDynamicLayout(int length, DWORD mode);
  // A resized bar gives its client its whole area, never less than the
  // client's minimum size (the user drags the bar's edge).
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  friend class CRhinoUiDockBarManager;
  std::unique_ptr<CWnd> client_;
  bool shown_ = false;
  bool controls_made_ = false;
};

class CRhinoUiDockBarManager {
 public:
  // Creates a bar of the runtime class (a CRhinoUiDockBar), hidden unless
  // visible; false when the class is no dock bar or the id is taken.
  bool CreateRhinoDockBar(const CRuntimeClass* bar_class, const UUID& plug_in_id, bool visible, UINT dock_side,
                          DWORD allowed_sides, const POINT* float_point, DWORD style);
  CRhinoUiDockBar* FindDockBar(const UUID& bar_id) const;
  // Shows or hides; the first showing makes the client controls.
  bool ShowDockBar(const UUID& bar_id, bool show, bool delay);
  bool IsDockBarVisible(const UUID& bar_id) const;
  struct Record {
    std::unique_ptr<CRhinoUiDockBar> bar;
    UUID plug_in_id;
    UINT dock_side;
    DWORD allowed_sides;
    DWORD style;
  };
  const std::vector<Record>& Bars() const { return bars_; }
  void Clear() { bars_.clear(); }

 private:
  std::vector<Record> bars_;
};
CRhinoUiDockBarManager& RhinoUiDockBarManager();

// Anchors of a control as its dialog resizes.
class CRhinoUiDialogItemResizer {
 public:
  // Edges whose distance to the dialog's same edge is kept: 1 left, 2 right,
  // 4 bottom, 8 top. Both of a pair: the control stretches; one: it follows
  // that edge; neither: it stays.
  enum resize_flags {
    resize_lockleft = 1,
    resize_lockright = 2,
    resize_lockleftright = 3,
    resize_lockbottom = 4,
    resize_lockbottomleft = 5,
    resize_lockbottomright = 6,
    resize_locktop = 8,
    resize_locktopleft = 9,
    resize_locktopright = 10,
    resize_locktopleftright = 11,
    resize_lockall = 15
  };
  enum class Kind { kStretch, kStretchAcross, kFollowBottom, kFollowRight, kStay };
  void Add(CWnd* control, int anchors);
  void Add(CWnd* control, Kind kind);
  // Moves the controls for a parent of the new size.
  void Resize(int width, int height);
  void Start(int width, int height) { width_ = width, height_ = height; }

 private:
  struct Item {
    CWnd* control;
    int anchors;
    CRect start;
  };
  std::vector<Item> items_;
  int width_ = 0;
  int height_ = 0;
};

class CRhinoUiTabCtrlPage : public CRhinoUiDialog {
 public:
  using CRhinoUiDialog::CRhinoUiDialog;
  virtual BOOL OnApply() { return TRUE; }
  virtual BOOL OnSetActive() { return TRUE; }
  virtual BOOL OnKillActive() { return TRUE; }
};

// Tabs over pages: the active page is shown, the others hidden. A page gets
// the control's area beside its tab strip when it is added and whenever the
// control is resized, never less than the page's minimum size.
class CRhinoUiTabPageCtrl : public CTabCtrl {
 public:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  bool AddPage(CRhinoUiTabCtrlPage* page, const wchar_t* title);
  bool SetActivePage(int index);
  int ActivePageIndex() const { return GetCurSel(); }
  CRhinoUiTabCtrlPage* Page(int index) const;
  // Where the pages stand: the client area less the tab strip.
  CRect PageArea() const;
  int PageCount() const { return static_cast<int>(pages_.size()); }

 private:
  std::vector<CRhinoUiTabCtrlPage*> pages_;
};
