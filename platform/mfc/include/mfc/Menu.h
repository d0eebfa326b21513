#pragma once
// Popup menus. TrackPopupMenu goes to win32's popup-menu responder, which
// reads the items through MenuItemsOf and answers a command id.

#include <memory>
#include <vector>

#include "mfc/Window.h"

inline constexpr UINT MF_STRING = 0x0;
inline constexpr UINT MF_GRAYED = 0x1;
inline constexpr UINT MF_CHECKED = 0x8;
inline constexpr UINT MF_POPUP = 0x10;
inline constexpr UINT MF_SEPARATOR = 0x800;
inline constexpr UINT MF_BYCOMMAND = 0x0;
inline constexpr UINT MF_BYPOSITION = 0x400;
inline constexpr UINT TPM_LEFTBUTTON = 0x0;
inline constexpr UINT TPM_RIGHTBUTTON = 0x2;
using win32::TPM_RETURNCMD;

struct MenuItem {
  UINT flags;
  UINT id;  // 0 for a separator; for a popup the sub-menu
  CString text;
  HMENU popup = nullptr;
};
// The items of a menu made here, in order; empty for an unknown handle.
std::vector<MenuItem> MenuItemsOf(HMENU menu);

class CMenu : public CObject {
 public:
  CMenu() = default;
  ~CMenu() override;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;
  HMENU m_hMenu = nullptr;
  BOOL CreatePopupMenu();
  BOOL CreateMenu() { return CreatePopupMenu(); }
  BOOL DestroyMenu();
  BOOL AppendMenu(UINT flags, UINT_PTR id_or_popup = 0, const wchar_t* text = nullptr);
  BOOL RemoveMenu(UINT position, UINT flags);
  BOOL DeleteMenu(UINT position, UINT flags) { return RemoveMenu(position, flags); }
  UINT GetMenuItemCount() const;
  UINT GetMenuItemID(int position) const;  // -1 (as UINT) for a popup, 0 for a separator
  CMenu* GetSubMenu(int position) const;
  UINT GetMenuState(UINT id, UINT flags) const;
  int GetMenuString(UINT id, CString& text, UINT flags) const;
  // Asks the responder; a chosen command is sent to owner as WM_COMMAND
  // unless TPM_RETURNCMD asks for it as the result.
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect = nullptr);
  static CMenu* FromHandle(HMENU menu);
};
