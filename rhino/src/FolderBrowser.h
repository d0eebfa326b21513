#pragma once
// The shell's folder browser, as the plug-in's windows ask for folders.

#include <string>

#include "win32/WindowsTypes.h"

// Browser callback: preselects the folder text passed as its data.
int BrowseFolderCallback(win32::HWND dialog, win32::UINT message, win32::LPARAM lparam, win32::LPARAM data);

// Asks for a work folder, opening at the temporary folder. False only when a
// chosen folder has no readable path; a cancelled browser leaves the folder
// as it was.
bool BrowseWorkFolder(std::wstring& folder);

// Asks for the folder of clouds that moved; empty when cancelled or when the
// chosen folder has no path that can be read.
std::wstring BrowseCloudFolder();
