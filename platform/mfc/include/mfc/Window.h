#pragma once
// Objects, runtime classes, the window tree and message maps.

#include <memory>
#include <vector>

#include "mfc/FrameworkTypes.h"

class CObject;
class CWnd;
class CDataExchange;

// Dynamic creation by class record (the dock bar and its client dialog).
struct CRuntimeClass {
  const char* m_lpszClassName;
  CObject* (*m_pfnCreateObject)();
  const CRuntimeClass* m_pBaseClass;
  CObject* CreateObject() const { return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr; }
  bool IsDerivedFrom(const CRuntimeClass* base) const;
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  bool IsKindOf(const CRuntimeClass* c) const { return GetRuntimeClass()->IsDerivedFrom(c); }
  static const CRuntimeClass classCObject;
};

#define RUNTIME_CLASS(cls) (&cls::class##cls)
#define DECLARE_DYNAMIC(cls)             \
 public:                                 \
  static const CRuntimeClass class##cls; \
  const CRuntimeClass* GetRuntimeClass() const override { return &class##cls; }
#define DECLARE_DYNCREATE(cls) \
  DECLARE_DYNAMIC(cls)         \
  static CObject* CreateObject();
#define IMPLEMENT_DYNAMIC(cls, base) const CRuntimeClass cls::class##cls = {#cls, nullptr, RUNTIME_CLASS(base)};
#define IMPLEMENT_DYNCREATE(cls, base)             \
  CObject* cls::CreateObject() { return new cls; } \
  const CRuntimeClass cls::class##cls = {#cls, &cls::CreateObject, RUNTIME_CLASS(base)};

// Module state: one module per process here, so managing it changes nothing.
struct AFX_MODULE_STATE {};
AFX_MODULE_STATE* AfxGetStaticModuleState();
AFX_MODULE_STATE* AfxGetModuleState();
#define AFX_MANAGE_STATE(state) ((void)(state))

// Notification header of WM_NOTIFY.
struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};

class CScrollBar;

// A message as a handler sees it; the message map's thunks unpack it.
struct AFX_MSG_CALL {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT* result;
};
struct AFX_MSGMAP_ENTRY {
  UINT message;
  UINT code;  // notification code for WM_COMMAND and WM_NOTIFY
  UINT id;    // first control id (0 with a range of 0..0 means any)
  UINT last_id;
  void (*thunk)(CWnd* target, const AFX_MSG_CALL& call);
};
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*base)();
  const AFX_MSGMAP_ENTRY* entries;  // ends with a zero message
};

#define DECLARE_MESSAGE_MAP()                       \
 protected:                                         \
  static const AFX_MSGMAP* GetThisMessageMap();     \
  const AFX_MSGMAP* GetMessageMap() const override; \
                                                    \
 private:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass [[maybe_unused]] = theClass;                                    \
    using TheBaseClass = baseClass;                                                 \
    static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                        \
  { 0, 0, 0, 0, nullptr }                                                        \
  }                                                                              \
  ;                                                                              \
  static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, &entries[0]}; \
  return &map;                                                                   \
  }

#define AFX_THUNK(body)                \
  [](CWnd* w, const AFX_MSG_CALL& m) { \
    (void)m;                           \
    body;                              \
  }
#define AFX_SELF static_cast<ThisClass*>(w)
#define ON_COMMAND(id, fn) {WM_COMMAND, 0, id, id, AFX_THUNK(AFX_SELF->fn())},
#define ON_COMMAND_RANGE(id1, id2, fn) \
  {WM_COMMAND, 0, id1, id2, AFX_THUNK(AFX_SELF->fn(static_cast<UINT>(LOWORD(m.wParam))))},
#define ON_CONTROL(code, id, fn) {WM_COMMAND, code, id, id, AFX_THUNK(AFX_SELF->fn())},
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_CBN_KILLFOCUS(id, fn) ON_CONTROL(CBN_KILLFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_EDITUPDATE(id, fn) ON_CONTROL(CBN_EDITUPDATE, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_NOTIFY(code, id, fn) \
  {WM_NOTIFY, static_cast<UINT>(code), id, id, AFX_THUNK(AFX_SELF->fn(reinterpret_cast<NMHDR*>(m.lParam), m.result))},
#define ON_WM_SIZE() \
  {WM_SIZE, 0, 0, 0, AFX_THUNK(AFX_SELF->OnSize(static_cast<UINT>(m.wParam), LOWORD(m.lParam), HIWORD(m.lParam)))},
#define ON_WM_HSCROLL()                                              \
  {WM_HSCROLL, 0, 0, 0,                                              \
   AFX_THUNK(AFX_SELF->OnHScroll(LOWORD(m.wParam), HIWORD(m.wParam), \
                                 reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(m.lParam)))))},
#define ON_WM_CONTEXTMENU()                                                        \
  {WM_CONTEXTMENU, 0, 0, 0,                                                        \
   AFX_THUNK(                                                                      \
       AFX_SELF->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(m.wParam)), \
                               CPoint(static_cast<short>(LOWORD(m.lParam)), static_cast<short>(HIWORD(m.lParam)))))},
#define ON_WM_LBUTTONDOWN()                                                                                    \
  {WM_LBUTTONDOWN, 0, 0, 0,                                                                                    \
   AFX_THUNK(AFX_SELF->OnLButtonDown(static_cast<UINT>(m.wParam), CPoint(static_cast<short>(LOWORD(m.lParam)), \
                                                                         static_cast<short>(HIWORD(m.lParam)))))},
#define ON_MESSAGE(message, fn) {message, 0, 0, 0, AFX_THUNK(*m.result = AFX_SELF->fn(m.wParam, m.lParam))},

class CCmdTarget : public CObject {
 public:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const { return GetThisMessageMap(); }
};

// A window: a node of the tree with an id, text, style, state and a rectangle
// in its parent's client coordinates (pixels). Its handle is its own address
// while it exists. Children keep creation order, the order of enumeration.
class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)
 public:
  CWnd() = default;
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  static CWnd* FromHandle(HWND hwnd);

  BOOL Create(const wchar_t* class_name, const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  virtual BOOL DestroyWindow();
  BOOL ShowWindow(int show);  // SW_HIDE 0, anything else shows
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const { return enabled_; }
  virtual void SetWindowText(const wchar_t* text);
  void GetWindowText(CString& text) const { text = text_; }
  int GetWindowTextLength() const { return text_.GetLength(); }
  int GetDlgCtrlID() const { return static_cast<int>(id_); }
  DWORD GetStyle() const { return style_; }
  void ModifyStyle(DWORD remove, DWORD add) { style_ = (style_ & ~remove) | add; }
  CWnd* GetParent() const { return parent_; }
  CWnd* GetDlgItem(int id) const;
  CWnd* GetWindow(UINT relation) const;  // GW_CHILD 5, GW_HWNDNEXT 2
  CWnd* GetTopWindow() const { return children_.empty() ? nullptr : children_.front(); }
  const std::vector<CWnd*>& Children() const { return children_; }

  void GetClientRect(RECT* rect) const;
  void GetWindowRect(RECT* rect) const;  // screen coordinates
  void ScreenToClient(RECT* rect) const;
  void ScreenToClient(POINT* point) const;
  void ClientToScreen(POINT* point) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(const RECT* rect, BOOL repaint = TRUE);
  BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags);
  void Invalidate(BOOL erase = TRUE);
  void UpdateWindow();
  BOOL RedrawWindow(const RECT* update = nullptr, void* region = nullptr, UINT flags = 0);
  int invalidate_count() const { return invalidate_count_; }
  int update_count() const { return update_count_; }

  LRESULT SendMessage(UINT message, WPARAM wparam = 0, LPARAM lparam = 0);
  virtual BOOL PreTranslateMessage(MSG* message);
  // The keyboard focus, one window for the process: the window it leaves is
  // sent WM_KILLFOCUS (an edit tells its parent EN_KILLFOCUS, a combo box
  // CBN_KILLFOCUS). Hiding or destroying the window that has it, or one of
  // its parents, takes it away (hiding tells, destroying does not).
  CWnd* SetFocus();
  static CWnd* GetFocus();
  // A key pressed in this window: WM_KEYDOWN goes through PreTranslateMessage
  // of the window and then of each parent until one takes it; a Tab no one
  // takes moves the focus to the next enabled, visible sibling.
  void TestPressKey(UINT key);
  // Routes a message through the message maps (most derived first); false
  // when no entry took it.
  bool OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
  virtual LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam);
  virtual BOOL OnCommand(WPARAM wparam, LPARAM lparam);
  virtual BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result);
  // A control's built-in answer to a message its maps left alone.
  virtual LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam);

  // Message handlers are plain members, reached through message maps.
  void OnSize(UINT type, int cx, int cy);

  BOOL UpdateData(BOOL save_and_validate = TRUE);
  virtual void DoDataExchange(CDataExchange* dx);

  // Framework use: a child takes the place of a window the template made.
  void SubclassFrom(CWnd& native);
  void AdoptChild(std::unique_ptr<CWnd> child);

 protected:
  virtual void OnCreated() {}

  CString text_;
  DWORD style_ = 0;
  bool enabled_ = true;
  bool visible_ = false;
  UINT id_ = 0;
  CRect rect_;
  CWnd* parent_ = nullptr;
  std::vector<CWnd*> children_;
  std::vector<std::unique_ptr<CWnd>> owned_;
  int invalidate_count_ = 0;
  int update_count_ = 0;

 private:
  void Unlink();
};

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_CHILD = 5;
inline constexpr UINT SWP_NOSIZE = 0x1;
inline constexpr UINT SWP_NOMOVE = 0x2;
inline constexpr UINT SWP_NOZORDER = 0x4;
inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_UPDATENOW = 0x0100;

class CScrollBar : public CWnd {};

#define afx_msg
