/*
 * Keeps popup menus in a process-wide map from handle to a record that holds the items and the
 * CMenu that created them. The handle is the record's own address, so it stays unique while the
 * record lives. CreatePopupMenu adds the record and DestroyMenu, which the destructor also runs,
 * erases it. Every other member looks the handle up first and returns a failure value once the
 * record is gone. Items are addressed by position or, by default, by command ID. TrackPopupMenu
 * passes the handle to win32::TrackPopupMenu, and MenuItemsOf lets that side read a copy of the
 * items.
 */
#include "mfc/Menu.h"

#include <map>

namespace {
struct MenuData {
  std::vector<MenuItem> items;
  // Lets FromHandle map a handle back to the CMenu that created it.
  CMenu* owner = nullptr;
};
// Menus by handle; a handle is its record's address.
std::map<HMENU, std::unique_ptr<MenuData>>& Menus() {
  // Built on the first call, so menus created from static objects still find an initialised map.
  static std::map<HMENU, std::unique_ptr<MenuData>> menus;
  return menus;
}
MenuData* Find(HMENU menu) {
  auto it = Menus().find(menu);
  return it == Menus().end() ? nullptr : it->second.get();
}
// Gives the index of the item that key names, or -1. With MF_BYPOSITION, key is the index and must
// be below the item count. Otherwise it is the first item whose ID equals key, skipping separators
// and popups, whose id stays 0. Example: items {200, separator, 201} and key 201 without
// MF_BYPOSITION give 2.
int PositionOf(const MenuData& data, UINT key, UINT flags) {
  if (flags & MF_BYPOSITION) return key < data.items.size() ? static_cast<int>(key) : -1;
  for (std::size_t i = 0; i < data.items.size(); ++i)
    if (!(data.items[i].flags & (MF_SEPARATOR | MF_POPUP)) && data.items[i].id == key) return static_cast<int>(i);
  return -1;
}
}  // namespace

std::vector<MenuItem> MenuItemsOf(HMENU menu) {
  const MenuData* data = Find(menu);
  // Returns a copy, so callers keep their items even if the menu changes or is destroyed while
  // they read.
  return data != nullptr ? data->items : std::vector<MenuItem>{};
}

CMenu::~CMenu() { DestroyMenu(); }

BOOL CMenu::CreatePopupMenu() {
  // A CMenu that already has a handle is not given a second record.
  if (m_hMenu != nullptr) return FALSE;
  auto data = std::make_unique<MenuData>();
  data->owner = this;
  // The handle is taken before the move, because data is empty afterwards.
  m_hMenu = reinterpret_cast<HMENU>(data.get());
  Menus()[m_hMenu] = std::move(data);
  return TRUE;
}

BOOL CMenu::DestroyMenu() {
  if (m_hMenu == nullptr) return FALSE;
  // Erasing frees the record, so FromHandle and MenuItemsOf find nothing for this handle from now
  // on.
  Menus().erase(m_hMenu);
  m_hMenu = nullptr;
  return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id_or_popup, const wchar_t* text) {
  MenuData* data = Find(m_hMenu);
  if (data == nullptr) return FALSE;
  // The id stays 0 for separators and popups, which keeps them from matching an ID lookup in
  // PositionOf.
  MenuItem item{flags, 0, text, nullptr};
  if (flags & MF_POPUP)
    item.popup = reinterpret_cast<HMENU>(id_or_popup);
  else if (!(flags & MF_SEPARATOR))
    item.id = static_cast<UINT>(id_or_popup);
  data->items.push_back(item);
  return TRUE;
}

BOOL CMenu::RemoveMenu(UINT position, UINT flags) {
  MenuData* data = Find(m_hMenu);
  if (data == nullptr) return FALSE;
  int at = PositionOf(*data, position, flags);
  if (at < 0) return FALSE;
  // Later items shift down one place, so positions held by callers move.
  data->items.erase(data->items.begin() + at);
  return TRUE;
}

UINT CMenu::GetMenuItemCount() const {
  const MenuData* data = Find(m_hMenu);
  // UINT(-1) marks a CMenu with no live record, as distinct from an empty menu's 0.
  return data != nullptr ? static_cast<UINT>(data->items.size()) : static_cast<UINT>(-1);
}

UINT CMenu::GetMenuItemID(int position) const {
  const MenuData* data = Find(m_hMenu);
  if (data == nullptr || position < 0 || position >= static_cast<int>(data->items.size())) return 0;
  const MenuItem& item = data->items[position];
  // A popup item reports UINT(-1) rather than its id, and an out-of-range position reports 0.
  return (item.flags & MF_POPUP) ? static_cast<UINT>(-1) : item.id;
}

CMenu* CMenu::GetSubMenu(int position) const {
  const MenuData* data = Find(m_hMenu);
  if (data == nullptr || position < 0 || position >= static_cast<int>(data->items.size())) return nullptr;
  // Items that are not popups keep a null popup, which no record has, so they give nullptr.
  return FromHandle(data->items[position].popup);
}

UINT CMenu::GetMenuState(UINT id, UINT flags) const {
  const MenuData* data = Find(m_hMenu);
  int at = data != nullptr ? PositionOf(*data, id, flags) : -1;
  return at < 0 ? static_cast<UINT>(-1) : data->items[at].flags;
}

int CMenu::GetMenuString(UINT id, CString& text, UINT flags) const {
  const MenuData* data = Find(m_hMenu);
  int at = data != nullptr ? PositionOf(*data, id, flags) : -1;
  if (at < 0) return 0;
  // The returned length is that of the copied text, so an empty item text returns 0 just as a
  // failed lookup does.
  text = data->items[at].text;
  return text.GetLength();
}

CMenu* CMenu::FromHandle(HMENU menu) {
  MenuData* data = Find(menu);
  return data != nullptr ? data->owner : nullptr;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect) {
  HWND owner_window = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
  // TPM_RETURNCMD is always added so the chosen command comes back here. If the caller did not ask
  // for it, the command is sent to the owner as WM_COMMAND and the result shrinks to TRUE or
  // FALSE. Example: a choice of 201 sends WM_COMMAND with low word 201 and returns TRUE.
  BOOL chosen = win32::TrackPopupMenu(m_hMenu, flags | TPM_RETURNCMD, x, y, 0, owner_window, rect);
  if (flags & TPM_RETURNCMD) return chosen;
  if (chosen != 0 && owner != nullptr) owner->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(chosen), 0), 0);
  return chosen != 0 ? TRUE : FALSE;
}
