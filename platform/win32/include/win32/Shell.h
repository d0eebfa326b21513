#pragma once
// Shell and user-interface calls: the folder browser, message boxes, path
// tests, popup menus, mouse capture and window messages. There are no windows
// here: what a person would answer comes from responders the host (or a
// test) installs, and messages to the host's windows go to its handler.

#include <functional>
#include <optional>
#include <string>

#include "win32/WindowsTypes.h"

namespace win32 {

// Folder browser.
struct ITEMIDLIST;  // a chosen folder; free it with CoTaskMemFree
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;
using BFFCALLBACK = int (*)(HWND dialog, UINT message, LPARAM lparam, LPARAM data);

struct BROWSEINFOW {
  HWND hwndOwner = nullptr;
  PCIDLIST_ABSOLUTE pidlRoot = nullptr;
  wchar_t* pszDisplayName = nullptr;  // MAX_PATH units: receives the folder's name
  const wchar_t* lpszTitle = nullptr;
  UINT ulFlags = 0;
  BFFCALLBACK lpfn = nullptr;
  LPARAM lParam = 0;
  int iImage = 0;
};

inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr UINT BIF_EDITBOX = 0x0010;
inline constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;
inline constexpr UINT BFFM_INITIALIZED = 1;
inline constexpr UINT BFFM_SELCHANGED = 2;
inline constexpr UINT BFFM_SETSELECTIONW = 0x0400 + 103;

// What the browser was asked: title, flags, and the selection the callback
// set with BFFM_SETSELECTIONW while handling BFFM_INITIALIZED.
struct BrowseForFolderRequest {
  std::wstring title;
  UINT flags = 0;
  std::wstring initial_selection;
};
// Answers the folder chosen, or nothing for Cancel. Without a responder every
// browse is cancelled.
using BrowseForFolderResponder = std::function<std::optional<std::wstring>(const BrowseForFolderRequest&)>;
void SetBrowseForFolderResponder(BrowseForFolderResponder responder);

// Calls the callback with BFFM_INITIALIZED (on a dialog handle that accepts
// BFFM_SETSELECTIONW through SendMessageW), then asks the responder. Null for
// Cancel; otherwise an item list to pass to SHGetPathFromIDListW, and the
// folder's last path component copied into pszDisplayName when given.
PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info);
// Copies the folder path (MAX_PATH units with the terminating zero) into path;
// FALSE when the list is null or the path does not fit.
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, wchar_t* path);
// Frees what the shell allocated (item lists); null is allowed.
void CoTaskMemFree(void* memory);

// The shell allocator, as an interface.
struct IMalloc {
  virtual void Free(void* memory) = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IMalloc() = default;
};
HRESULT SHGetMalloc(IMalloc** allocator);

// Message boxes.
inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_OKCANCEL = 0x0001;
inline constexpr UINT MB_YESNO = 0x0004;
inline constexpr UINT MB_ICONERROR = 0x0010;
inline constexpr UINT MB_ICONWARNING = 0x0030;
inline constexpr UINT MB_ICONINFORMATION = 0x0040;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxRequest {
  HWND owner = nullptr;
  std::wstring text;
  std::wstring caption;
  UINT type = 0;
};
// Answers the button pressed. Without a responder the box answers IDOK (IDYES
// for MB_YESNO).
using MessageBoxResponder = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxResponder(MessageBoxResponder responder);
int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
inline int MessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
  return MessageBoxW(owner, text, caption, type);
}

// Paths (wide, with the "\" → "/" rule of Files.h).
BOOL PathFileExistsW(const wchar_t* path);
// Removes the extension of the last path component in place: from its last
// "." on (a leading dot counts, as on the system). Nothing else changes.
void PathRemoveExtensionW(wchar_t* path);

// Popup menus: the responder answers the command chosen, 0 for none (the
// default without a responder).
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_RETURNCMD = 0x0100;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
struct HMENU__;
using HMENU = HMENU__*;
struct PopupMenuRequest {
  HMENU menu = nullptr;
  UINT flags = 0;
  int x = 0;
  int y = 0;
  HWND owner = nullptr;
};
using PopupMenuResponder = std::function<int(const PopupMenuRequest&)>;
void SetPopupMenuResponder(PopupMenuResponder responder);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

// Mouse capture: only remembered.
HWND SetCapture(HWND window);  // returns the previous capture window
BOOL ReleaseCapture();
HWND GetCapture();

// Messages sent to windows other than this library's own go to the host's
// handler (0 without one); RedrawWindow goes to the host's redraw handler.
inline constexpr UINT BM_SETIMAGE = 0x00F7;
inline constexpr WPARAM IMAGE_BITMAP = 0;
inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_UPDATENOW = 0x0100;
inline constexpr UINT RDW_ERASE = 0x0004;
using SendMessageHandler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
using RedrawWindowHandler = std::function<BOOL(HWND, const RECT*, UINT)>;
void SetSendMessageHandler(SendMessageHandler handler);
void SetRedrawWindowHandler(RedrawWindowHandler handler);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
inline LRESULT SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return SendMessageW(window, message, wparam, lparam);
}
struct HRGN__;
using HRGN = HRGN__*;
BOOL RedrawWindow(HWND window, const RECT* update, HRGN region, UINT flags);

}  // namespace win32
