/*
 * Checks the system shims that read tables the host sets: the reported version, key states, the
 * millisecond clock and the posted-message queue. Each ...ForHost call replaces state that the
 * Win32-style call then reads. Each test therefore resets what it changed, so later tests see the
 * defaults: version 10.0, keys released, the real clock, an empty queue.
 */
#include "win32/System.h"

#include <gtest/gtest.h>

#include "win32/MessageQueue.h"

namespace {

TEST(System, VersionAndKeysComeFromTheHostTables) {
  win32::OSVERSIONINFOW info;
  ASSERT_TRUE(win32::GetVersionExW(&info));
  EXPECT_EQ(info.dwMajorVersion, 10u);
  win32::SetVersionForHost(6, 1, 7601);
  ASSERT_TRUE(win32::GetVersionExW(&info));
  EXPECT_EQ(info.dwMajorVersion, 6u);
  EXPECT_EQ(info.dwMinorVersion, 1u);
  win32::SetVersionForHost(10, 0, 19045);
  // A structure size of 12 is refused with ERROR_INVALID_PARAMETER.
  info.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(win32::GetVersionExW(&info));
  EXPECT_EQ(win32::GetLastError(), win32::ERROR_INVALID_PARAMETER);

  EXPECT_EQ(win32::GetKeyState(win32::VK_CONTROL) & 0x8000, 0);
  win32::SetKeyStateForHost(win32::VK_CONTROL, true);
  win32::SetKeyStateForHost(win32::VK_F2, true);
  // A held key reads negative because its high bit is set, and the low bit flips on each press.
  // That is why F2, once released, reads 1.
  EXPECT_LT(win32::GetKeyState(win32::VK_CONTROL), 0);  // high bit: down
  EXPECT_LT(win32::GetKeyState(win32::VK_F2), 0);
  win32::SetKeyStateForHost(win32::VK_F2, false);
  EXPECT_EQ(win32::GetKeyState(win32::VK_F2), 1);  // up, toggled once
  win32::ReleaseAllKeysForHost();
  EXPECT_EQ(win32::GetKeyState(win32::VK_CONTROL), 0);
  // A key code out of range reads 0.
  EXPECT_EQ(win32::GetKeyState(-3), 0);
}

TEST(System, ClockCanBeReplaced) {
  const win32::DWORD a = win32::timeGetTime();
  win32::Sleep(5);
  EXPECT_GE(win32::timeGetTime() - a, 5u);
  win32::DWORD now = 0xFFFFFFF0u;
  win32::SetTimeSourceForHost([&] { return now; });
  EXPECT_EQ(win32::timeGetTime(), 0xFFFFFFF0u);
  now += 0x20;  // wraps as the system's counter does
  // Unsigned subtraction still gives the elapsed time across the wrap: the counter reads 0x10, and
  // 0x10 - 0xFFFFFFF0 gives 0x20.
  EXPECT_EQ(win32::timeGetTime() - 0xFFFFFFF0u, 0x20u);
  win32::SetTimeSourceForHost(nullptr);
}

TEST(Messages, PeekFindsMatchingMessagesInOrder) {
  win32::ClearMessageQueueForHost();
  auto* view = reinterpret_cast<win32::HWND>(0x10);
  auto* other = reinterpret_cast<win32::HWND>(0x20);
  win32::PostMessageW(other, win32::WM_KEYDOWN, win32::VK_CONTROL, 0);
  win32::PostMessageW(view, win32::WM_MOUSEMOVE, 0, 0);
  win32::PostMessageW(view, win32::WM_LBUTTONDOWN, 1, 0x00050004);
  win32::PostMessageW(view, win32::WM_MOUSEWHEEL, 120 << 16, 0);

  win32::MSG m;
  // Matches on the window and on an inclusive range of messages. PM_NOREMOVE leaves the message
  // queued, so the same peek finds it again.
  ASSERT_TRUE(win32::PeekMessage(&m, view, win32::WM_LBUTTONDOWN, win32::WM_MBUTTONDBLCLK, win32::PM_NOREMOVE));
  EXPECT_EQ(m.message, win32::WM_LBUTTONDOWN);
  EXPECT_EQ(m.lParam, 0x00050004);
  ASSERT_TRUE(win32::PeekMessage(&m, view, win32::WM_LBUTTONDOWN, win32::WM_MBUTTONDBLCLK, win32::PM_NOREMOVE));
  EXPECT_EQ(m.message, win32::WM_LBUTTONDOWN);  // still there
  EXPECT_TRUE(win32::PeekMessage(&m, view, win32::WM_MOUSEWHEEL, win32::WM_MOUSEWHEEL, win32::PM_NOREMOVE));
  EXPECT_FALSE(win32::PeekMessage(&m, view, win32::WM_KEYDOWN, win32::WM_KEYUP, win32::PM_NOREMOVE));
  // A null window matches messages for any window.
  ASSERT_TRUE(win32::PeekMessage(&m, nullptr, win32::WM_KEYDOWN, win32::WM_KEYUP, win32::PM_NOREMOVE));
  EXPECT_EQ(m.hwnd, other);
  EXPECT_EQ(m.wParam, static_cast<win32::WPARAM>(win32::VK_CONTROL));
  // A range of 0 to 0 matches every message, and PM_REMOVE takes the oldest one.
  ASSERT_TRUE(win32::PeekMessage(&m, nullptr, 0, 0, win32::PM_REMOVE));
  EXPECT_EQ(m.message, win32::WM_KEYDOWN);  // first posted
  ASSERT_TRUE(win32::PeekMessage(&m, nullptr, 0, 0, win32::PM_NOREMOVE));
  EXPECT_EQ(m.message, win32::WM_MOUSEMOVE);
  win32::ClearMessageQueueForHost();
  EXPECT_FALSE(win32::PeekMessage(&m, nullptr, 0, 0, win32::PM_NOREMOVE));
}

}  // namespace
