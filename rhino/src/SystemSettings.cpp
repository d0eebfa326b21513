#include "SystemSettings.h"

#include "nubrabase/NubraBaseEnv.h"
#include "win32/Shell.h"

using nbbase::NubraBaseEnv;

void CNubra4RhinoDockBarPropDataSystem::LoadSystemSettings() {
  wchar_t text[NubraBaseEnv::kTextLength] = {};
  m_workFolder = NubraBaseEnv::ReadUserConfig(L"File", L"Work", text) ? text : L"";
}

bool CNubra4RhinoDockBarPropDataSystem::SaveSystemSettings() const {
  return NubraBaseEnv::WriteUserConfig(L"File", L"Work", m_workFolder.c_str());
}

int BrowseFolderCallback(win32::HWND dialog, win32::UINT message, win32::LPARAM, win32::LPARAM data) {
  if (message == win32::BFFM_INITIALIZED && data != 0) win32::SendMessageW(dialog, win32::BFFM_SETSELECTIONW, 1, data);
  return 0;
}
