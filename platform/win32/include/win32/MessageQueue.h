#pragma once
// The message queue as far as the plug-in peeks into it. One queue for the
// whole process (the plug-in runs on the host's one user-interface thread);
// the host, or a test, posts the input messages into it.

#include "win32/WindowsTypes.h"

namespace win32 {

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};

inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSEFIRST = WM_MOUSEMOVE;
inline constexpr UINT WM_MOUSELAST = WM_MOUSEWHEEL;
inline constexpr UINT WM_KEYFIRST = WM_KEYDOWN;
inline constexpr UINT WM_KEYLAST = 0x0109;

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// The first queued message (in posting order) whose window is window (any
// window when null) and whose number lies in [first, last] (any number when
// both are 0). PM_REMOVE takes it off the queue. FALSE when none matches.
BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove_flags);
inline BOOL PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT remove_flags) {
  return PeekMessageW(message, window, first, last, remove_flags);
}

// Queues a message; its time is timeGetTime() at posting.
BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Empties the queue (a host between test cases).
void ClearMessageQueueForHost();

}  // namespace win32
