#pragma once
// The engine's log route into the log window.

#include "mfc/afxwin.h"

// A dialog "Log" with one multi-line edit control that collects the
// engine's log lines. It exists from the module's start, hidden, and shows
// itself at the first error.
class CNubra4RhinoLogWindow : public CDialog {
 public:
  static constexpr UINT IDD = 5000;
  static constexpr int kEditId = 5005;
  // The edit keeps at most about a million characters: beyond that its
  // older half is cut.
  static constexpr int kMaxLength = 1023999;
  static constexpr int kCutLength = 524288;

  CNubra4RhinoLogWindow() : CDialog(IDD) {}
  // Makes the window from its template (registered on first use).
  BOOL Open(CWnd* parent = nullptr);
  void AppendLogLine(const wchar_t* text);
};

// The log window when one exists.
extern CNubra4RhinoLogWindow* m_pLogWindow;

// The engine's log callback: the entry goes to the log window, which an
// error (type 2) shows when it is hidden.
void LogToWindow(int type, const wchar_t* entry);

// Makes the hidden log window when there is none (module start).
void OpenLogWindow();
// Destroys the log window when one exists (module exit).
void CloseLogWindow();
