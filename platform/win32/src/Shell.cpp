/*
 * Shell dialogs, message boxes, popup menus and window messages, all handed to callbacks the host
 * installs. Each responder sits in a global guarded by one mutex and is copied out before it is
 * called, so a callback can install another responder without deadlock. SHBrowseForFolderW runs
 * the caller's init callback against a stack BrowseDialog whose address serves as its window
 * handle. SendMessageW catches BFFM_SETSELECTIONW sent to that handle and keeps the path as the
 * initial selection. The chosen path comes back in a heap ITEMIDLIST that CoTaskMemFree, or the
 * shell allocator's Free, deletes.
 */
#include "win32/Shell.h"

#include <cwchar>
#include <mutex>

#include "win32/Files.h"
#include "win32/System.h"
#include "win32/Wide.h"

namespace win32 {

// The item list holds only a path, never a real shell identifier list.
struct ITEMIDLIST {
  std::wstring path;
};

namespace {

std::mutex responders_mutex;
BrowseForFolderResponder browse_responder;
MessageBoxResponder message_box_responder;
PopupMenuResponder popup_menu_responder;
SendMessageHandler send_message_handler;
RedrawWindowHandler redraw_window_handler;
HWND capture_window = nullptr;

// The browser dialog while its callback runs: the one window of this
// library, which takes BFFM_SETSELECTIONW.
struct BrowseDialog {
  std::wstring selection;
};
// Kept per thread and saved and restored around the callback, so nested browse dialogs each see
// their own.
thread_local BrowseDialog* open_dialog = nullptr;

template <typename Function>
Function Copy(const Function& f) {
  std::lock_guard lock(responders_mutex);
  return f;
}

class ShellAllocator final : public IMalloc {
 public:
  void Free(void* memory) override { CoTaskMemFree(memory); }
  // The allocator is a static object, so Release deletes nothing and always returns 1.
  ULONG Release() override { return 1; }
};
ShellAllocator shell_allocator;

}  // namespace

void SetBrowseForFolderResponder(BrowseForFolderResponder responder) {
  std::lock_guard lock(responders_mutex);
  browse_responder = std::move(responder);
}

PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info) {
  if (info == nullptr) return nullptr;
  BrowseDialog dialog;
  BrowseForFolderRequest request;
  request.title = info->lpszTitle != nullptr ? info->lpszTitle : L"";
  request.flags = info->ulFlags;
  if (info->lpfn != nullptr) {
    BrowseDialog* outer = open_dialog;
    open_dialog = &dialog;
    // The dialog's address is the window handle the callback sends its messages to.
    info->lpfn(reinterpret_cast<HWND>(&dialog), BFFM_INITIALIZED, 0, info->lParam);
    open_dialog = outer;
  }
  request.initial_selection = dialog.selection;
  const BrowseForFolderResponder responder = Copy(browse_responder);
  // With no responder installed, the dialog counts as cancelled.
  const std::optional<std::wstring> chosen = responder ? responder(request) : std::nullopt;
  if (!chosen.has_value()) return nullptr;
  if (info->pszDisplayName != nullptr) {
    std::wstring name = *chosen;
    while (name.size() > 1 && (name.back() == L'\\' || name.back() == L'/')) name.pop_back();
    const std::size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos && slash + 1 < name.size()) name = name.substr(slash + 1);
    // The name is clipped to MAX_PATH - 1 characters, so the copy plus its terminator fits a
    // MAX_PATH buffer.
    name = name.substr(0, MAX_PATH - 1);
    std::wmemcpy(info->pszDisplayName, name.c_str(), name.size() + 1);
  }
  return new ITEMIDLIST{*chosen};
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, wchar_t* path) {
  if (list == nullptr || path == nullptr) return FALSE;
  // A path too long for MAX_PATH characters with its terminator fails and leaves an empty string.
  if (list->path.size() >= static_cast<std::size_t>(MAX_PATH)) {
    path[0] = L'\0';
    return FALSE;
  }
  std::wmemcpy(path, list->path.c_str(), list->path.size() + 1);
  return TRUE;
}

void CoTaskMemFree(void* memory) { delete static_cast<ITEMIDLIST*>(memory); }

HRESULT SHGetMalloc(IMalloc** allocator) {
  if (allocator == nullptr) return E_FAIL;
  *allocator = &shell_allocator;
  return S_OK;
}

void SetMessageBoxResponder(MessageBoxResponder responder) {
  std::lock_guard lock(responders_mutex);
  message_box_responder = std::move(responder);
}

int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
  const MessageBoxResponder responder = Copy(message_box_responder);
  // With no responder, MB_YESNO boxes answer Yes and every other box answers OK; the low four bits
  // of type select the button set.
  if (!responder) return (type & 0x0F) == MB_YESNO ? IDYES : IDOK;
  return responder({owner, text != nullptr ? text : L"", caption != nullptr ? caption : L"", type});
}

BOOL PathFileExistsW(const wchar_t* path) {
  return path != nullptr && *path != L'\0' && FileExists(WideToUtf8(path).c_str()) ? TRUE : FALSE;
}

void PathRemoveExtensionW(wchar_t* path) {
  if (path == nullptr) return;
  wchar_t* name = path;
  for (wchar_t* p = path; *p != L'\0'; ++p)
    if (*p == L'\\' || *p == L'/') name = p + 1;
  // Only the last component is searched, so a dot in a folder name is never cut: "a.b\c" is
  // unchanged.
  wchar_t* dot = std::wcsrchr(name, L'.');
  if (dot != nullptr) *dot = L'\0';
}

void SetPopupMenuResponder(PopupMenuResponder responder) {
  std::lock_guard lock(responders_mutex);
  popup_menu_responder = std::move(responder);
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  const PopupMenuResponder responder = Copy(popup_menu_responder);
  // With no responder, 0 is returned, meaning no item was chosen.
  return responder ? responder({menu, flags, x, y, owner}) : 0;
}

HWND SetCapture(HWND window) {
  std::lock_guard lock(responders_mutex);
  HWND previous = capture_window;
  capture_window = window;
  // The previous capture window is returned, as the Windows call does.
  return previous;
}

BOOL ReleaseCapture() {
  std::lock_guard lock(responders_mutex);
  capture_window = nullptr;
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard lock(responders_mutex);
  return capture_window;
}

void SetSendMessageHandler(SendMessageHandler handler) {
  std::lock_guard lock(responders_mutex);
  send_message_handler = std::move(handler);
}

void SetRedrawWindowHandler(RedrawWindowHandler handler) {
  std::lock_guard lock(responders_mutex);
  redraw_window_handler = std::move(handler);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages to the open browse dialog never reach the host's handler.
  if (open_dialog != nullptr && window == reinterpret_cast<HWND>(open_dialog)) {
    // wparam TRUE: lparam is a path (an item list otherwise, not used here).
    if (message == BFFM_SETSELECTIONW && wparam != 0 && lparam != 0)
      open_dialog->selection = reinterpret_cast<const wchar_t*>(lparam);
    return 0;
  }
  const SendMessageHandler handler = Copy(send_message_handler);
  return handler ? handler(window, message, wparam, lparam) : 0;
}

BOOL RedrawWindow(HWND window, const RECT* update, HRGN, UINT flags) {
  const RedrawWindowHandler handler = Copy(redraw_window_handler);
  return handler ? handler(window, update, flags) : TRUE;
}

}  // namespace win32
