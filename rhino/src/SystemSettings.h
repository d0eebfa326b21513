#pragma once
// The machine-wide settings record kept in the engine's user configuration.
// For now it carries the work folder; the drawing and picking values join it
// with the System page.

#include <string>

#include "win32/Types.h"

class CNubra4RhinoDockBarPropDataSystem {
 public:
  // "File" / "Work": the text read, or empty when the key is missing.
  void LoadSystemSettings();
  // False when the configuration cannot be written.
  bool SaveSystemSettings() const;

  std::wstring m_workFolder;
};

// Folder browser callback: preselects the folder text passed as its data.
int BrowseFolderCallback(win32::HWND dialog, win32::UINT message, win32::LPARAM lparam, win32::LPARAM data);
