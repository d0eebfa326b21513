#pragma once
// The engine's log route and the plug-in folder look-up.

#include "nubrabase/NubraBaseEnv.h"
#include "opennurbs/opennurbs.h"

// The engine's log callback: the entry goes to the log window when one is
// open, otherwise it is dropped. No command opens the window yet.
void LogToWindow(int type, const wchar_t* entry);

// Destroys the log window when one exists (module exit).
void CloseLogWindow();

// Drive and folder of the plug-in file, ending with a separator; unchanged
// (and an error entry logged) when the host knows no file name.
void GetPlugInFolder(ON_wString& folder);

// Log a failed precondition of this unit.
#define NB4RHINO_LOG_ERROR() nbbase::g_NbWriteLog(2, nullptr, 0, false, __FILE__, __LINE__)
