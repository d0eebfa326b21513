/*
 * Asks the shell's folder browser for a work folder, opened at the temporary folder, or for a
 * folder of clouds, with nothing preselected. Both pass BrowseFolderCallback, which preselects the
 * path given as the browser's data once the dialog is ready. A returned item list is freed whether
 * or not its path can be read.
 */
#include "FolderBrowser.h"

#include <cstdlib>
#include <filesystem>

#include "nubrabase/NubraBaseEnv.h"
#include "win32/Shell.h"
#include "win32/Wide.h"

namespace {

// The folder the browser opens at. The shell does not expand "%TEMP%" for
// us, so the variable is looked up here.
std::wstring TempFolder() {
  // A non-empty TEMP wins. Otherwise the standard library's temp folder is used, and an error
  // there gives an empty string.
  if (const char* temp = std::getenv("TEMP"); temp != nullptr && *temp != '\0') return win32::Utf8ToWide(temp);
  std::error_code ec;
  const auto path = std::filesystem::temp_directory_path(ec);
  return ec ? std::wstring() : path.wstring();
}

}  // namespace

int BrowseFolderCallback(win32::HWND dialog, win32::UINT message, win32::LPARAM, win32::LPARAM data) {
  // A data value of 0 means no preselection. The 1 tells the browser that data is a path string.
  if (message == win32::BFFM_INITIALIZED && data != 0) win32::SendMessageW(dialog, win32::BFFM_SETSELECTIONW, 1, data);
  return 0;
}

bool BrowseWorkFolder(std::wstring& folder) {
  const std::wstring title = nbbase::NubraBaseEnv::LoadStringW(L"WorkFolder", L"SelectFolder");
  const std::wstring initial = TempFolder();
  win32::BROWSEINFOW info;
  info.lpszTitle = title.c_str();
  info.ulFlags = win32::BIF_RETURNONLYFSDIRS | win32::BIF_EDITBOX | win32::BIF_NEWDIALOGSTYLE;
  info.lpfn = BrowseFolderCallback;
  // initial must outlive the modal browser call, which a local here does.
  info.lParam = reinterpret_cast<win32::LPARAM>(initial.c_str());
  win32::PIDLIST_ABSOLUTE item = win32::SHBrowseForFolderW(&info);
  // Cancelling returns true and leaves folder untouched.
  if (item == nullptr) return true;
  wchar_t path[win32::MAX_PATH] = {};
  const bool converted = win32::SHGetPathFromIDListW(item, path);
  win32::CoTaskMemFree(item);  // also when the path cannot be read
  // The only false result.
  if (!converted) return false;
  folder = path;
  return true;
}

std::wstring BrowseCloudFolder() {
  const std::wstring title = nbbase::NubraBaseEnv::LoadStringW(L"PocFiles", L"SelectPocFileFolder");
  win32::BROWSEINFOW info;
  info.lpszTitle = title.c_str();
  info.ulFlags = win32::BIF_RETURNONLYFSDIRS | win32::BIF_EDITBOX | win32::BIF_NEWDIALOGSTYLE;
  info.lpfn = BrowseFolderCallback;
  info.lParam = 0;
  win32::PIDLIST_ABSOLUTE item = win32::SHBrowseForFolderW(&info);
  // Cancelling gives an empty path, the same result as an unreadable one.
  if (item == nullptr) return std::wstring();
  wchar_t path[win32::MAX_PATH] = {};
  const bool converted = win32::SHGetPathFromIDListW(item, path);
  win32::CoTaskMemFree(item);
  return converted ? std::wstring(path) : std::wstring();
}
