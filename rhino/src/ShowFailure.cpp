// Failures the user must know of, told by a message box and kept in the log.
#include <cstdio>
#include <string>

#include "PlugInServices.h"
#include "win32/Files.h"
#include "win32/Shell.h"
#include "win32/Process.h"
#include "win32/Wide.h"

// The localized text, with the detail on its own line, is logged as an error with its display flag
// set and then shown in a warning box.
void ShowFailure(const wchar_t* section, const wchar_t* key, const std::wstring& detail, const char* unit, int line) {
  std::wstring text = nbbase::NubraBaseEnv::LoadStringW(section, key);
  if (!detail.empty()) text += L"\n" + detail;
  nbbase::g_NbWriteLog(2, text.c_str(), 0, true, unit, line);
  win32::MessageBoxW(nullptr, text.c_str(), L"Nubra4Rhino", win32::MB_OK | win32::MB_ICONWARNING);
}

// Writability is tested by really creating a file. The process id in its name keeps running
// processes from sharing one probe. An empty folder is refused, and a missing separator is
// appended first.
bool FolderIsWritable(const std::wstring& folder) {
  if (folder.empty()) return false;
  std::wstring probe = folder;
  if (probe.back() != L'\\' && probe.back() != L'/') probe += L'\\';
  probe += L".nubra4rhino-write-check-" + std::to_wstring(win32::_getpid());
  const std::string path = win32::WideToUtf8(probe.c_str());
  std::FILE* file = win32::CreateTemporaryFile(path.c_str());
  if (file == nullptr) return false;
  std::fclose(file);
  win32::RemoveTemporaryFile(path.c_str());
  return true;
}
