// Dock bars, resizable dialogs and tab pages.
#include <algorithm>

#include "rhino_sdk/DockBar.h"
#include "rhino_sdk/WindowPicture.h"

// Records the current client size as the minimum that FitInto keeps when a dock bar or tab control
// grows smaller than it.
void CRhinoUiDialog::SetMinSizeToCurrentSize() {
  CRect r;
  GetClientRect(&r);
  min_size_ = CSize(r.Width(), r.Height());
}
// Only forwards to CDialog; nothing here moves the dialog's controls.
void CRhinoUiDialog::OnSize(UINT type, int cx, int cy) { CDialog::OnSize(type, cx, cy); }

namespace {
// A window in area, at least its minimum size when it is a resizable dialog.
void FitInto(CWnd& window, const CRect& area) {
  // Example: a dialog with a minimum of 200x150 fitted into a 120x300 area becomes 200x300. It
  // stays at the area's top-left and reaches past the area's right edge.
  int width = static_cast<int>(area.Width()), height = static_cast<int>(area.Height());
  if (const auto* dialog = dynamic_cast<const CRhinoUiDialog*>(&window)) {
    width = std::max<int>(width, dialog->MinSize().cx);
    height = std::max<int>(height, dialog->MinSize().cy);
  }
  window.MoveWindow(static_cast<int>(area.left), static_cast<int>(area.top), width, height, TRUE);
}
}  // namespace

CRhinoUiDockBar::CRhinoUiDockBar() = default;
// The bar owns its client: the client's window is destroyed here, before client_ frees the object.
CRhinoUiDockBar::~CRhinoUiDockBar() {
  if (client_ != nullptr) client_->DestroyWindow();
}
// Makes no controls by default. ShowDockBar calls this once, the first time the bar is shown.
bool CRhinoUiDockBar::CreateDockBarControls() { return false; }

bool CRhinoUiDockBar::CreateDockBarClientDialog(UINT template_id, const CRuntimeClass* dialog_class,
                                                AFX_MODULE_STATE*) {
  // Refuses a second client and any class that is not a CDialog, so a bar has at most one client.
  if (client_ != nullptr || dialog_class == nullptr || !dialog_class->IsDerivedFrom(RUNTIME_CLASS(CDialog)))
    return false;
  // made owns the object until Create succeeds, so a failed Create frees it; only after that does
  // client_ take ownership.
  std::unique_ptr<CObject> made(dialog_class->CreateObject());
  auto* dialog = dynamic_cast<CDialog*>(made.get());
  if (dialog == nullptr || !dialog->Create(template_id, this)) return false;
  made.release();
  client_.reset(dialog);
  // The client fills the bar and is shown with it.
  CRect area;
  GetClientRect(&area);
  FitInto(*dialog, area);
  dialog->ShowWindow(SW_SHOW);
  return true;
}

LRESULT CRhinoUiDockBar::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  const LRESULT result = CWnd::WindowProc(message, wparam, lparam);
  // The base class handles WM_SIZE first. Then the client is fitted to the new size, taking the
  // width from the low word of lparam and the height from the high word.
  if (message == WM_SIZE && client_ != nullptr) FitInto(*client_, CRect(0, 0, LOWORD(lparam), HIWORD(lparam)));
  return result;
}

// The layout size is the client dialog's client size, or 0x0 when there is no client. Both flags
// are ignored.
CSize CRhinoUiDockBar::CalcFixedLayout(BOOL, BOOL) {
  CRect r;
  if (client_ != nullptr) client_->GetClientRect(&r);
  return CSize(r.Width(), r.Height());
}
CSize CRhinoUiDockBar::CalcDynamicLayout(int, DWORD) { return CalcFixedLayout(FALSE, FALSE); }

CRhinoUiDockBarManager& RhinoUiDockBarManager() {
  static CRhinoUiDockBarManager* manager = new CRhinoUiDockBarManager();
  return *manager;
}

bool CRhinoUiDockBarManager::CreateRhinoDockBar(const CRuntimeClass* bar_class, const UUID& plug_in_id, bool visible,
                                                UINT dock_side, DWORD allowed_sides, const POINT*, DWORD style) {
  if (bar_class == nullptr) return false;
  std::unique_ptr<CObject> made(bar_class->CreateObject());
  auto* bar = dynamic_cast<CRhinoUiDockBar*>(made.get());
  // A bar whose id is already registered is refused, and made frees it.
  if (bar == nullptr || FindDockBar(bar->DockBarID()) != nullptr) return false;
  made.release();
  // Every bar starts at 300x600. The allowed sides and style are only recorded in the bar's entry
  // in bars_.
  bar->CWnd::Create(L"DockBar", bar->DockBarName(), 0, CRect(0, 0, 300, 600), nullptr, dock_side);
  bars_.push_back({std::unique_ptr<CRhinoUiDockBar>(bar), plug_in_id, dock_side, allowed_sides, style});
  // Shown through ShowDockBar, so its controls are made on first show.
  if (visible) ShowDockBar(bar->DockBarID(), true, false);
  return true;
}

CRhinoUiDockBar* CRhinoUiDockBarManager::FindDockBar(const UUID& bar_id) const {
  for (const Record& r : bars_)
    if (r.bar->DockBarID() == bar_id) return r.bar.get();
  return nullptr;
}

bool CRhinoUiDockBarManager::ShowDockBar(const UUID& bar_id, bool show, bool) {
  CRhinoUiDockBar* bar = FindDockBar(bar_id);
  if (bar == nullptr) return false;
  // controls_made_ is set before the call, so a bar whose CreateDockBarControls fails is not asked
  // again.
  if (show && !bar->controls_made_) {
    bar->controls_made_ = true;
    bar->CreateDockBarControls();
  }
  bar->shown_ = show;
  bar->ShowWindow(show ? SW_SHOW : SW_HIDE);
  return true;
}

bool CRhinoUiDockBarManager::IsDockBarVisible(const UUID& bar_id) const {
  CRhinoUiDockBar* bar = FindDockBar(bar_id);
  // Reports the window's own visibility, not shown_.
  return bar != nullptr && bar->IsVisible();
}

// Resizer

void CRhinoUiDialogItemResizer::Add(CWnd* control, int anchors) {
  if (control == nullptr) return;
  CRect r;
  // The control's rectangle is stored in its parent's client coordinates as it is when added.
  // Resize always starts again from this rectangle.
  control->GetWindowRect(&r);
  if (control->GetParent() != nullptr) control->GetParent()->ScreenToClient(&r);
  items_.push_back({control, anchors, r});
}

void CRhinoUiDialogItemResizer::Add(CWnd* control, Kind kind) {
  switch (kind) {
    case Kind::kStretch: Add(control, resize_lockall); break;
    case Kind::kStretchAcross: Add(control, resize_locktopleftright); break;
    case Kind::kFollowBottom: Add(control, resize_lockbottomleft); break;
    case Kind::kFollowRight: Add(control, resize_locktopright); break;
    case Kind::kStay: Add(control, resize_locktopleft); break;
  }
}

void CRhinoUiDialogItemResizer::Resize(int width, int height) {
  // The offsets are measured against width_ and height_, not against the previous Resize, so
  // repeated calls do not add up.
  int dx = width - width_, dy = height - height_;
  for (const Item& item : items_) {
    CRect r = item.start;
    bool left = item.anchors & resize_lockleft, right = item.anchors & resize_lockright;
    bool top = item.anchors & resize_locktop, bottom = item.anchors & resize_lockbottom;
    // Locked to the right only: moves; locked both sides: stretches.
    if (right) r.right += dx;
    // Example: a control anchored on the right only, spanning 10 to 50, with dx 20 moves to 30 to
    // 70. Anchored left and right, it stretches to 10 to 70. With no anchor on an axis, that axis
    // keeps its start.
    if (right && !left) r.left += dx;
    if (bottom) r.bottom += dy;
    if (bottom && !top) r.top += dy;
    item.control->MoveWindow(r.left, r.top, r.Width(), r.Height(), TRUE);
  }
}

// Tab pages

LRESULT CRhinoUiTabPageCtrl::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  const LRESULT result = CTabCtrl::WindowProc(message, wparam, lparam);
  // On every resize, each page is refitted to the area the tab strip leaves.
  if (message == WM_SIZE)
    for (CRhinoUiTabCtrlPage* page : pages_) FitInto(*page, PageArea());
  return result;
}

bool CRhinoUiTabPageCtrl::AddPage(CRhinoUiTabCtrlPage* page, const wchar_t* title) {
  if (page == nullptr) return false;
  InsertItem(GetItemCount(), title);
  pages_.push_back(page);
  // The strip grows with each tab: every page moves to the area left.
  for (CRhinoUiTabCtrlPage* each : pages_) FitInto(*each, PageArea());
  // Only the first page added is shown and activated; later pages stay hidden until SetActivePage
  // selects them.
  page->ShowWindow(pages_.size() == 1 ? SW_SHOW : SW_HIDE);
  if (pages_.size() == 1) page->OnSetActive();
  return true;
}

bool CRhinoUiTabPageCtrl::SetActivePage(int index) {
  if (index < 0 || index >= PageCount()) return false;
  int current = GetCurSel();
  // Choosing the page that is already current returns true without calling either page hook.
  if (current == index) return true;
  if (current >= 0 && current < PageCount()) {
    // The current page can refuse to lose focus; it then stays shown and selected, and this
    // returns false.
    if (!pages_[current]->OnKillActive()) return false;
    pages_[current]->ShowWindow(SW_HIDE);
  }
  SetCurSel(index);
  pages_[index]->ShowWindow(SW_SHOW);
  pages_[index]->OnSetActive();
  return true;
}

CRect CRhinoUiTabPageCtrl::PageArea() const {
  CRect client;
  GetClientRect(&client);
  // The page area is whatever LayOutTabStrip leaves for the current client size.
  return rhino_host::LayOutTabStrip(*this, static_cast<int>(client.Width()), static_cast<int>(client.Height())).page;
}

CRhinoUiTabCtrlPage* CRhinoUiTabPageCtrl::Page(int index) const {
  return index >= 0 && index < PageCount() ? pages_[index] : nullptr;
}
