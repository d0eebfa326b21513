#pragma once
// The engine's log route into the log window, and the plug-in folder
// look-up.

#include <string>

#include "mfc/afxwin.h"
#include "nubrabase/NubraBaseEnv.h"
#include "opennurbs/opennurbs.h"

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

// A failure the user must know of: a message box with the pool's text of
// section/key followed by the detail (the engine's reason), and the same
// text as an error entry of the log.
void ShowFailure(const wchar_t* section, const wchar_t* key, const std::wstring& detail, const char* unit, int line);

// Whether a file can be made in the folder (one is made and removed).
bool FolderIsWritable(const std::wstring& folder);

// Drive and folder of the plug-in file, ending with a separator; unchanged
// (and an error entry logged) when the host knows no file name.
void GetPlugInFolder(ON_wString& folder);

namespace nb4rhino {
// The name of a source unit: its file name without folders and extension.
inline std::string SourceUnit(const char* file) {
  std::string name = file != nullptr ? file : "";
  if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}
}  // namespace nb4rhino

// Log a failed precondition of this unit.
#define NB4RHINO_LOG_ERROR() \
  nbbase::g_NbWriteLog(2, nullptr, 0, false, nb4rhino::SourceUnit(__FILE__).c_str(), __LINE__)
#define NB4RHINO_SHOW_FAILURE(section, key, detail) \
  ShowFailure(section, key, detail, nb4rhino::SourceUnit(__FILE__).c_str(), __LINE__)
