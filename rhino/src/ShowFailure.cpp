// Failures the user must know of, told by a message box and kept in the log.
#include "LogWindow.h"
#include "win32/Shell.h"

void ShowFailure(const wchar_t* section, const wchar_t* key, const std::wstring& detail, const char* unit, int line) {
  std::wstring text = nbbase::NubraBaseEnv::LoadStringW(section, key);
  if (!detail.empty()) text += L"\n" + detail;
  nbbase::g_NbWriteLog(2, text.c_str(), 0, true, unit, line);
  win32::MessageBoxW(nullptr, text.c_str(), L"Nubra4Rhino", win32::MB_OK | win32::MB_ICONWARNING);
}
