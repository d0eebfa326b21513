// Where the plug-in file lies, as the host reports it.
#include "PlugInServices.h"
#include "rhino_sdk/rhinoSdk.h"

namespace {

const CRhinoPlugIn* g_pPlugIn = nullptr;

}  // namespace

void SetPlugInObject(const CRhinoPlugIn* plug_in) { g_pPlugIn = plug_in; }

void GetPlugInFolder(ON_wString& folder) {
  ON_wString file;
  if (g_pPlugIn != nullptr) g_pPlugIn->GetPlugInFileName(file);
  if (file.IsEmpty()) {
    NB4RHINO_LOG_ERROR();
    return;
  }
  ON_wString drive, dir;
  ON_wString::SplitPath(static_cast<const wchar_t*>(file), &drive, &dir, nullptr, nullptr);
  folder = drive + dir;
}
