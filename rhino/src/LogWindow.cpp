#include "LogWindow.h"

#include "Nubra4RhinoPlugIn.h"
#include "nubrabase/NubraBaseEnv.h"

void LogToWindow(int, const wchar_t*) {}

void CloseLogWindow() {}

void GetPlugInFolder(ON_wString& folder) {
  ON_wString file;
  Nubra4RhinoPlugIn().GetPlugInFileName(file);
  if (file.IsEmpty()) {
    NB4RHINO_LOG_ERROR();
    return;
  }
  ON_wString drive, dir;
  ON_wString::SplitPath(static_cast<const wchar_t*>(file), &drive, &dir, nullptr, nullptr);
  folder = drive + dir;
}
