#pragma once
// The engine's log route into the log window, and the plug-in folder
// look-up.

#include "mfc/afxwin.h"
#include "nubrabase/NubraBaseEnv.h"
#include "opennurbs/opennurbs.h"

// A dialog "Log" with one multi-line edit control that collects the
// engine's log lines. No command opens it.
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

// The engine's log callback: the entry goes to the log window when one is
// open, otherwise it is dropped.
void LogToWindow(int type, const wchar_t* entry);

// Destroys the log window when one exists (module exit).
void CloseLogWindow();

// Drive and folder of the plug-in file, ending with a separator; unchanged
// (and an error entry logged) when the host knows no file name.
void GetPlugInFolder(ON_wString& folder);

// Log a failed precondition of this unit.
#define NB4RHINO_LOG_ERROR() nbbase::g_NbWriteLog(2, nullptr, 0, false, __FILE__, __LINE__)
