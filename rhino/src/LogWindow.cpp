/*
 * Keeps one modeless log dialog, built from an in-memory template, that collects the engine's log
 * lines. OpenLogWindow makes it hidden and sets the global, LogToWindow appends to it, and
 * CloseLogWindow destroys it. Until the global is set, entries are dropped.
 */
#include "LogWindow.h"

#include <memory>
#include <string>

CNubra4RhinoLogWindow* m_pLogWindow = nullptr;

BOOL CNubra4RhinoLogWindow::Open(CWnd* parent) {
  // The template is registered only once, and later opens reuse it.
  if (FindDialogTemplate(IDD) == nullptr) {
    DialogTemplate log;
    log.caption = L"Log";
    log.rect_dlu = {0, 0, 320, 200};
    log.items.push_back({ControlKind::kEdit,
                         static_cast<UINT>(kEditId),
                         L"",
                         {7, 7, 313, 170},
                         WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY});
    log.items.push_back({ControlKind::kButton, IDOK, L"OK", {209, 177, 259, 193}});
    log.items.push_back({ControlKind::kButton, IDCANCEL, L"Cancel", {263, 177, 313, 193}});
    RegisterDialogTemplate(IDD, log);
  }
  return CDialog::Create(IDD, parent);
}

// A hidden window keeps its lines too: they are what the user reads once it
// shows.
void CNubra4RhinoLogWindow::AppendLogLine(const wchar_t* text) {
  auto* edit = static_cast<CEdit*>(GetDlgItem(kEditId));
  if (edit == nullptr) return;
  edit->ReplaceSel((std::wstring(text != nullptr ? text : L"") + L"\r\n").c_str());
  // Past 1,023,999 characters, the first 524,288 become an 18-character notice, so 1,024,010
  // characters shrink to 499,740.
  if (edit->GetWindowTextLength() <= kMaxLength) return;
  edit->SetSel(0, kCutLength);
  edit->ReplaceSel(L"Old logs were cut.");
  const int end = edit->GetWindowTextLength();
  // The caret goes back to the end, where the next ReplaceSel inserts.
  edit->SetSel(end, end);
}

void LogToWindow(int type, const wchar_t* entry) {
  if (m_pLogWindow == nullptr) return;
  m_pLogWindow->AppendLogLine(entry);
  if (type == 2 && !m_pLogWindow->IsWindowVisible()) m_pLogWindow->ShowWindow(SW_SHOW);
}

void OpenLogWindow() {
  if (m_pLogWindow != nullptr) return;
  auto window = std::make_unique<CNubra4RhinoLogWindow>();
  // On failure the unique_ptr deletes the dialog and the global stays null, so a later call tries
  // again.
  if (!window->Open(nullptr)) return;
  window->ShowWindow(SW_HIDE);
  m_pLogWindow = window.release();
}

void CloseLogWindow() {
  if (m_pLogWindow == nullptr) return;
  m_pLogWindow->DestroyWindow();
  delete m_pLogWindow;
  m_pLogWindow = nullptr;
}
