/*
 * Models windows in memory. CWnd objects form a parent/child tree, each handle is the object's own
 * address, and a global set of live windows lets FromHandle reject handles of destroyed windows.
 * One global pointer holds the keyboard focus; SetFocus, ShowWindow and DestroyWindow move or
 * clear it, and only the window that loses it is sent WM_KILLFOCUS. Messages go from SendMessage
 * to WindowProc, then to OnCommand, OnNotify or OnWndMsg, which walk the message-map chain from
 * the derived class to its bases. The file also holds the CString formatting and slicing helpers,
 * runtime-class checks and fixed system colours.
 */
#include "mfc/Window.h"

#include <algorithm>
#include <cstdarg>
#include <cwchar>
#include <cwctype>
#include <unordered_set>

#include "mfc/Dialog.h"

namespace {
// Live windows, so that a handle from a message can be checked before use.
std::unordered_set<const CWnd*>& LiveWindows() {
  static std::unordered_set<const CWnd*> windows;
  return windows;
}
}  // namespace

// Only the window and window-text colours are distinct; every other index shares one light grey.
COLORREF GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    default: return RGB(240, 240, 240);
  }
}

// CString

namespace {
// Retries vswprintf with a buffer that starts at 256 and grows fourfold until the output fits; a
// negative result means it did not fit. Each try works on a fresh copy of args, because a va_list
// cannot be walked twice. Past 1 << 24 characters it returns an empty string, which also ends
// formats that fail at every size. Example: output of 300 characters fails at 256 and fits at
// 1024.
std::wstring FormatV(const wchar_t* format, va_list args) {
  std::vector<wchar_t> buffer(256);
  for (;;) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vswprintf(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    if (n >= 0 && static_cast<std::size_t>(n) < buffer.size()) return std::wstring(buffer.data(), n);
    if (buffer.size() > (1u << 24)) return std::wstring();
    buffer.resize(buffer.size() * 4);
  }
}
}  // namespace

void CString::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  text_ = FormatV(format, args);
  va_end(args);
}

void CString::AppendFormat(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  text_ += FormatV(format, args);
  va_end(args);
}

// A negative count gives an empty string, and a count past the end gives the whole text because
// substr clamps.
CString CString::Left(int count) const { return text_.substr(0, count < 0 ? 0 : static_cast<std::size_t>(count)); }
CString CString::Mid(int first, int count) const {
  if (first < 0) first = 0;
  // A start at or past the end gives an empty string, and a negative count means up to the end.
  if (static_cast<std::size_t>(first) >= text_.size()) return CString();
  return text_.substr(first, count < 0 ? std::wstring::npos : static_cast<std::size_t>(count));
}
CString CString::Right(int count) const {
  if (count <= 0) return CString();
  // A count larger than the text returns the whole text.
  std::size_t n = std::min<std::size_t>(count, text_.size());
  return text_.substr(text_.size() - n);
}
int CString::Find(const wchar_t* what, int start) const {
  // A start equal to the length is allowed; beyond it, or below zero, the result is -1.
  if (start < 0 || static_cast<std::size_t>(start) > text_.size()) return -1;
  auto at = text_.find(what, start);
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}
int CString::ReverseFind(wchar_t c) const {
  auto at = text_.rfind(c);
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}
CString& CString::Trim() {
  auto first = text_.find_first_not_of(L" \t\r\n");
  // An empty or all-whitespace text becomes empty.
  if (first == std::wstring::npos) return text_.clear(), *this;
  text_ = text_.substr(first, text_.find_last_not_of(L" \t\r\n") - first + 1);
  return *this;
}
int CString::CompareNoCase(const wchar_t* other) const {
  std::wstring b = other != nullptr ? other : L"";
  for (std::size_t i = 0;; ++i) {
    // Reached once either string ends with no difference so far. Equal lengths give 0, a shorter
    // this gives -1 and a shorter other gives 1. Example: "ab" against "ABC" ends at i = 2 with 0
    // - 1 = -1.
    if (i == text_.size() || i == b.size()) return (i == text_.size() ? 0 : 1) - (i == b.size() ? 0 : 1);
    // Characters are compared after towlower, and a null other is compared as an empty string.
    wint_t x = std::towlower(text_[i]), y = std::towlower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
}

// Runtime classes

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // The walk starts at this class, so a class counts as derived from itself.
  for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass)
    if (c == base) return true;
  return false;
}
const CRuntimeClass CObject::classCObject = {"CObject", nullptr, nullptr};
const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }
IMPLEMENT_DYNAMIC(CWnd, CObject)

AFX_MODULE_STATE* AfxGetStaticModuleState() {
  static AFX_MODULE_STATE state;
  return &state;
}
AFX_MODULE_STATE* AfxGetModuleState() { return AfxGetStaticModuleState(); }

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The single zero entry ends the table; OnWndMsg stops at message 0, and the null base ends its
  // walk up the chain.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

// CWnd

CWnd::~CWnd() {
  // The qualified call runs CWnd's own teardown while the object is still whole.
  if (m_hWnd != nullptr) CWnd::DestroyWindow();
}

CWnd* CWnd::FromHandle(HWND hwnd) {
  auto* w = reinterpret_cast<CWnd*>(hwnd);
  // Only a window still in the live set is returned, so a handle kept past DestroyWindow yields
  // nullptr.
  return LiveWindows().count(w) != 0 ? w : nullptr;
}

// The class name is ignored. Children are appended to the parent's list, so creation order is the
// order that GetDlgItem, GW_HWNDNEXT and Tab use. OnCreated runs only after the handle is
// registered.
BOOL CWnd::Create(const wchar_t*, const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (m_hWnd != nullptr) return FALSE;
  text_ = text;
  style_ = style;
  rect_ = rect;
  id_ = id;
  enabled_ = (style & WS_DISABLED) == 0;
  visible_ = (style & WS_VISIBLE) != 0;
  parent_ = parent;
  if (parent != nullptr) parent->children_.push_back(this);
  m_hWnd = reinterpret_cast<HWND>(this);
  LiveWindows().insert(this);
  OnCreated();
  return TRUE;
}

void CWnd::Unlink() {
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
  }
}

namespace {
CWnd*& Focus() {
  // The one focus holder shared by every window.
  static CWnd* focus = nullptr;
  return focus;
}
// True when inner is outer or one of its descendants; a null inner gives false.
bool Contains(const CWnd* outer, const CWnd* inner) {
  for (const CWnd* w = inner; w != nullptr; w = w->GetParent())
    if (w == outer) return true;
  return false;
}
}  // namespace

CWnd* CWnd::GetFocus() { return Focus(); }

CWnd* CWnd::SetFocus() {
  CWnd* old = Focus();
  // Focusing the window that already has the focus sends nothing.
  if (old == this) return old;
  // The focus is moved before WM_KILLFOCUS goes out, so the old window's handler already sees the
  // new holder through GetFocus. The message's wparam carries the new window's handle, and no
  // WM_SETFOCUS is sent.
  Focus() = this;
  if (old != nullptr) old->SendMessage(WM_KILLFOCUS, reinterpret_cast<WPARAM>(m_hWnd));
  return old;
}

// Offers WM_KEYDOWN to the PreTranslateMessage of this window and then each ancestor, innermost
// first; the first that returns nonzero takes the key. An unclaimed Tab moves the focus to the
// next sibling that is enabled and visible, wrapping past the end. Example: from the fifth of ten
// siblings it tries index 5, then 6, up to index 3.
void CWnd::TestPressKey(UINT key) {
  if (m_hWnd == nullptr) return;
  MSG message;
  message.hwnd = m_hWnd;
  message.message = WM_KEYDOWN;
  message.wParam = key;
  for (CWnd* w = this; w != nullptr; w = w->GetParent())
    if (w->PreTranslateMessage(&message)) return;
  if (key != VK_TAB || parent_ == nullptr) return;
  const auto& siblings = parent_->children_;
  const auto self = std::find(siblings.begin(), siblings.end(), this);
  if (self == siblings.end()) return;
  const std::size_t at = static_cast<std::size_t>(self - siblings.begin());
  for (std::size_t i = 1; i < siblings.size(); ++i) {
    CWnd* next = siblings[(at + i) % siblings.size()];
    if (next->IsWindowEnabled() && next->IsWindowVisible()) {
      next->SetFocus();
      return;
    }
  }
}

BOOL CWnd::DestroyWindow() {
  if (m_hWnd == nullptr) return FALSE;
  // A focus inside the destroyed subtree is cleared without WM_KILLFOCUS.
  if (Contains(this, Focus())) Focus() = nullptr;
  // Children go first, last created first; those the template made are freed.
  while (!children_.empty()) {
    CWnd* child = children_.back();
    child->DestroyWindow();
    // A child normally unlinks itself while it is destroyed. A child that stays at the back, such
    // as one with no handle left, is popped here so the loop still ends.
    if (!children_.empty() && children_.back() == child) children_.pop_back();
  }
  // Freed only after their windows are destroyed, so each destructor finds a null handle and does
  // no second teardown.
  owned_.clear();
  Unlink();
  // After this, FromHandle no longer returns the window, and SendMessage returns 0 without calling
  // a handler.
  LiveWindows().erase(this);
  m_hWnd = nullptr;
  return TRUE;
}

// Takes a created window's place. The state is copied, this object claims its own handle, and the
// native window's entry in the parent's list is overwritten, so child order and GetDlgItem now
// lead here. Clearing the native window's parent lets it be destroyed without touching that list.
// Only then is the parent's owning pointer dropped, so the freed object's destructor sees a null
// handle.
void CWnd::SubclassFrom(CWnd& native) {
  text_ = native.text_;
  style_ = native.style_;
  enabled_ = native.enabled_;
  visible_ = native.visible_;
  id_ = native.id_;
  rect_ = native.rect_;
  parent_ = native.parent_;
  m_hWnd = reinterpret_cast<HWND>(this);
  LiveWindows().insert(this);
  if (parent_ != nullptr) {
    for (auto& slot : parent_->children_)
      if (slot == &native) slot = this;
    native.parent_ = nullptr;
  }
  native.DestroyWindow();
  if (parent_ != nullptr) {
    auto& owned = parent_->owned_;
    owned.erase(std::remove_if(owned.begin(), owned.end(), [&](const auto& p) { return p.get() == &native; }),
                owned.end());
  }
  OnCreated();
}

// The parent frees these in DestroyWindow, after all its children are destroyed.
void CWnd::AdoptChild(std::unique_ptr<CWnd> child) { owned_.push_back(std::move(child)); }

BOOL CWnd::ShowWindow(int show) {
  BOOL was = visible_;
  // Any value other than SW_HIDE shows the window; the return value is the previous visibility.
  visible_ = show != SW_HIDE;
  // Hiding a window that contains the focus clears the focus first, then tells the window that
  // lost it.
  if (CWnd* focus = Focus(); !visible_ && Contains(this, focus)) {
    Focus() = nullptr;
    focus->SendMessage(WM_KILLFOCUS);
  }
  return was;
}

BOOL CWnd::IsWindowVisible() const {
  // A window counts as visible only if it and every ancestor have the flag set.
  for (const CWnd* w = this; w != nullptr; w = w->parent_)
    if (!w->visible_) return FALSE;
  return TRUE;
}

BOOL CWnd::EnableWindow(BOOL enable) {
  // Returns whether the window was disabled before, matching the Win32 return value.
  BOOL was_disabled = !enabled_;
  enabled_ = enable != FALSE;
  return was_disabled;
}

void CWnd::SetWindowText(const wchar_t* text) { text_ = text; }

CWnd* CWnd::GetDlgItem(int id) const {
  // Only direct children are searched, and the first with the ID wins.
  for (CWnd* c : children_)
    if (c->id_ == static_cast<UINT>(id)) return c;
  return nullptr;
}

// GW_CHILD gives the top child. GW_HWNDNEXT gives the next sibling in creation order, or nullptr
// after the last. Any other relation gives nullptr.
CWnd* CWnd::GetWindow(UINT relation) const {
  if (relation == GW_CHILD) return GetTopWindow();
  if (relation == GW_HWNDNEXT && parent_ != nullptr) {
    auto& s = parent_->children_;
    auto it = std::find(s.begin(), s.end(), this);
    if (it != s.end() && ++it != s.end()) return *it;
  }
  return nullptr;
}

// The client area starts at 0,0 and has the window's full size.
void CWnd::GetClientRect(RECT* rect) const { *rect = CRect(0, 0, rect_.Width(), rect_.Height()); }

void CWnd::ClientToScreen(POINT* point) const {
  // Each rect_ is relative to its parent, so adding every left and top up to the root gives screen
  // coordinates.
  for (const CWnd* w = this; w != nullptr; w = w->parent_) point->x += w->rect_.left, point->y += w->rect_.top;
}
void CWnd::ScreenToClient(POINT* point) const {
  for (const CWnd* w = this; w != nullptr; w = w->parent_) point->x -= w->rect_.left, point->y -= w->rect_.top;
}
void CWnd::GetWindowRect(RECT* rect) const {
  POINT origin{0, 0};
  ClientToScreen(&origin);
  *rect = CRect(origin.x, origin.y, origin.x + rect_.Width(), origin.y + rect_.Height());
}
// Both corners are converted separately, so the rect keeps its size.
void CWnd::ScreenToClient(RECT* rect) const {
  POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
  ScreenToClient(&a);
  ScreenToClient(&b);
  *rect = CRect(a.x, a.y, b.x, b.y);
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  // WM_SIZE is sent only when the size really changes, and only to a created window. Width and
  // height are packed into the low and high words. Example: 300 by 200 reaches OnSize as cx 300
  // and cy 200.
  bool resized = width != rect_.Width() || height != rect_.Height();
  rect_ = CRect(x, y, x + width, y + height);
  if (repaint) Invalidate();
  if (resized && m_hWnd != nullptr) SendMessage(WM_SIZE, SIZE_RESTORED, static_cast<LPARAM>(MAKEWPARAM(width, height)));
}
void CWnd::MoveWindow(const RECT* rect, BOOL repaint) {
  MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}
BOOL CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, UINT flags) {
  // SWP_NOMOVE keeps the position and SWP_NOSIZE keeps the size. The z-order window is ignored,
  // and the move always repaints.
  if (flags & SWP_NOMOVE) x = rect_.left, y = rect_.top;
  if (flags & SWP_NOSIZE) cx = rect_.Width(), cy = rect_.Height();
  MoveWindow(x, y, cx, cy, TRUE);
  return TRUE;
}

// Painting is only counted here, which lets callers check how often a window was invalidated or
// updated.
void CWnd::Invalidate(BOOL) { ++invalidate_count_; }
void CWnd::UpdateWindow() { ++update_count_; }
BOOL CWnd::RedrawWindow(const RECT*, void*, UINT flags) {
  if (flags & RDW_INVALIDATE) Invalidate(flags & RDW_ERASE ? TRUE : FALSE);
  if (flags & RDW_UPDATENOW) UpdateWindow();
  return TRUE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // A window without a handle returns 0 and no handler runs.
  if (m_hWnd == nullptr) return 0;
  return WindowProc(message, wparam, lparam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// For WM_COMMAND the ID is the low word of wparam and the code the high word; for WM_NOTIFY both
// come from the NMHDR in lparam. Maps are searched from this class up through base(). Only the
// first entry that matches runs, so a derived class's entry shadows its base's. Command and notify
// entries also need an equal code and an ID within id..last_id.
bool CWnd::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  UINT id = 0, code = 0;
  if (message == WM_COMMAND) id = LOWORD(wparam), code = HIWORD(wparam);
  if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    id = static_cast<UINT>(header->idFrom), code = header->code;
  }
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr; map = map->base ? map->base() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->entries; e->message != 0; ++e) {
      if (e->message != message) continue;
      if (message == WM_COMMAND || message == WM_NOTIFY) {
        if (e->code != code || id < e->id || id > e->last_id) continue;
      }
      e->thunk(this, AFX_MSG_CALL{message, wparam, lparam, result});
      return true;
    }
  }
  return false;
}

// WM_COMMAND and WM_NOTIFY go through the virtual OnCommand and OnNotify, so a subclass can take
// them before the map. A handled command returns 0. Other messages try the map first; an unmapped
// WM_SIZE reaches the virtual OnSize, and anything else falls to DefWindowProc, which returns 0.
LRESULT CWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (message == WM_COMMAND) {
    if (OnCommand(wparam, lparam)) return 0;
  } else if (message == WM_NOTIFY) {
    if (OnNotify(wparam, lparam, &result)) return result;
  } else if (OnWndMsg(message, wparam, lparam, &result)) {
    return result;
  } else if (message == WM_SIZE) {
    OnSize(static_cast<UINT>(wparam), LOWORD(lparam), HIWORD(lparam));
    return 0;
  }
  return DefWindowProc(message, wparam, lparam);
}

BOOL CWnd::OnCommand(WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  return OnWndMsg(WM_COMMAND, wparam, lparam, &result) ? TRUE : FALSE;
}
BOOL CWnd::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
  return OnWndMsg(WM_NOTIFY, wparam, lparam, result) ? TRUE : FALSE;
}
LRESULT CWnd::DefWindowProc(UINT, WPARAM, LPARAM) { return 0; }
void CWnd::OnSize(UINT, int, int) {}

// Runs DoDataExchange. A CUserException thrown during the exchange becomes FALSE; any other
// exception passes through to the caller.
BOOL CWnd::UpdateData(BOOL save_and_validate) {
  CDataExchange dx(this, save_and_validate);
  try {
    DoDataExchange(&dx);
  } catch (const CUserException&) {
    return FALSE;
  }
  return TRUE;
}
void CWnd::DoDataExchange(CDataExchange*) {}
