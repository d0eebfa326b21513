/*
 * One process-wide queue of posted messages, guarded by a mutex. PostMessageW appends a
 * timestamped message, PeekMessageW returns the oldest match and may remove it, and the host can
 * empty the queue.
 */
#include "win32/MessageQueue.h"

#include <deque>
#include <mutex>

#include "win32/System.h"

namespace win32 {

namespace {

std::mutex queue_mutex;
std::deque<MSG> queue;

bool Matches(const MSG& m, HWND window, UINT first, UINT last) {
  if (window != nullptr && m.hwnd != window) return false;
  // Both bounds zero means no message filter, and a null window matches every window.
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

}  // namespace

BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove_flags) {
  std::lock_guard lock(queue_mutex);
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (!Matches(*it, window, first, last)) continue;
    if (message != nullptr) *message = *it;
    // Erasing invalidates the iterator, which is harmless here because the function returns at
    // once.
    if ((remove_flags & PM_REMOVE) != 0) queue.erase(it);
    return TRUE;
  }
  return FALSE;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  MSG m;
  m.hwnd = window;
  m.message = message;
  m.wParam = wparam;
  m.lParam = lparam;
  m.time = timeGetTime();
  std::lock_guard lock(queue_mutex);
  queue.push_back(m);
  return TRUE;
}

void ClearMessageQueueForHost() {
  std::lock_guard lock(queue_mutex);
  queue.clear();
}

}  // namespace win32
