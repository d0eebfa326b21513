/*
 * Exports the identity and developer functions the host reads from the module, and implements the
 * plug-in object's life. The constructor publishes the object and its developer state, and the
 * destructor withdraws both in reverse order. On load, the base environment gets this module's
 * folder, its configuration and string pool names, and the host's language. A work folder is then
 * found, asking the user when the saved one is missing, and the engine is set up on it. Finally
 * the settings are saved back and the dock bar is created.
 */
#include "Nubra4RhinoPlugIn.h"

#include <string>

#include "Nubra4RhinoDockBar.h"
#include "Ids.h"
#include "Nubra4RhinoDraw.h"
#include "Nubra4RhinoApp.h"
#include "FolderBrowser.h"
#include "Nubra4RhinoData.h"
#include "PlugInServices.h"
#include "SystemSettings.h"
#include "nubrabase/NubraBaseEnv.h"
#include "win32/Process.h"
#include "win32/Shell.h"
#include "win32/Wide.h"

using nbbase::NubraBaseEnv;

namespace {

const wchar_t kOrganisation[] = L"KORAVEL";
const wchar_t kAddress[] = L"-";
const wchar_t kCountry[] = L"Japan";
const wchar_t kPhone[] = L"-";
const wchar_t kFax[] = L"-";
const wchar_t kEmail[] = L"support@koravel.invalid";
const wchar_t kWebsite[] = L"https://www.koravel.invalid/nubra4rhino";

// Maps the host's language identifier to a string pool language code: two identifiers have their
// own codes, and any other falls back to English.
const wchar_t* LanguageOf(unsigned int language_id) {
  if (language_id == 1041) return L"JPN";
  if (language_id == 2052) return L"CHS";
  return L"ENG";
}

}  // namespace

// The plug-in object: built before every other static object of the module,
// so the host registers the commands under it.
__attribute__((init_priority(101))) CNubra4RhinoPlugIn the_nubra4rhino_plug_in;

// The application object, then the rest of the module's statics.
CNubra4RhinoApp the_nubra4rhino_app;

CNubra4RhinoPlugIn& Nubra4RhinoPlugIn() { return the_nubra4rhino_plug_in; }

RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInName() { return L"Nubra4Rhino"; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInId() { return nb4rhino::kPlugInIdText; }
// The function-local static converts the version text once, on the first call, and stays alive so
// the returned pointer remains valid.
RHINO_PLUG_IN_EXPORT const char* RhinoPlugInVersion() {
  static const std::string version = nb4rhino::kVersionText;
  return version.c_str();
}
RHINO_PLUG_IN_EXPORT int RhinoPlugInSdkVersion() { return RHINO_SDK_VERSION; }
RHINO_PLUG_IN_EXPORT int RhinoPlugInSdkServiceRelease() { return RHINO_SDK_SERVICE_RELEASE; }
RHINO_PLUG_IN_EXPORT int RhinoPlugInMfcVersion() { return RHINO_PLUG_IN_MFC_VERSION; }
RHINO_PLUG_IN_EXPORT int RhinoPlugInMscVersion() { return RHINO_PLUG_IN_MSC_VERSION; }
RHINO_PLUG_IN_EXPORT int RhinoPlugInUsesMfc() { return 1; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDeveloperOrganization() { return kOrganisation; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDeveloperAddress() { return kAddress; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDeveloperCountry() { return kCountry; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDeveloperPhone() { return kPhone; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDeveloperFax() { return kFax; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDeveloperEmail() { return kEmail; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDeveloperWebsite() { return kWebsite; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInUpdateURL() { return RhinoPlugInDeveloperWebsite(); }

// Runs during static initialisation; the version is kept as a member so PlugInVersion can return a
// pointer that lives as long as the object.
CNubra4RhinoPlugIn::CNubra4RhinoPlugIn() {
  m_plugin_version = win32::Utf8ToWide(RhinoPlugInVersion()).c_str();
  SetPlugInObject(this);
  nb4rhino::SetDeveloperState(&m_developer);
}

CNubra4RhinoPlugIn::~CNubra4RhinoPlugIn() {
  nb4rhino::SetDeveloperState(nullptr);
  SetPlugInObject(nullptr);
}

GUID CNubra4RhinoPlugIn::PlugInID() const { return nb4rhino::PlugInId(); }
const wchar_t* CNubra4RhinoPlugIn::PlugInName() const { return RhinoPlugInName(); }
const wchar_t* CNubra4RhinoPlugIn::PlugInVersion() const { return m_plugin_version; }
BOOL CNubra4RhinoPlugIn::AddToPlugInHelpMenu() const { return TRUE; }
BOOL CNubra4RhinoPlugIn::OnDisplayPlugInHelp(HWND window) const {
  return CRhinoUtilityPlugIn::OnDisplayPlugInHelp(window);
}
// Returning TRUE makes the host call WriteDocument on every save.
BOOL CNubra4RhinoPlugIn::CallWriteDocument(const CRhinoFileWriteOptions&) { return TRUE; }

BOOL CNubra4RhinoPlugIn::OnLoadPlugIn() {
  wchar_t module_path[win32::MAX_PATH] = {};
  wchar_t folder[NubraBaseEnv::kTextLength] = {};
  // The address of one of this module's own functions yields the plug-in module's handle rather
  // than the host's, so the folder found is the one the plug-in was loaded from.
  win32::GetModuleFileNameW(win32::GetModuleHandleFromAddress(reinterpret_cast<const void*>(&RhinoPlugInName)),
                            module_path, win32::MAX_PATH);
  NubraBaseEnv::SplitFileName(module_path, folder, nullptr);

  NubraBaseEnv::SetCompanyName(L"KORAVEL");
  NubraBaseEnv::SetApplicationName(L"Nubra4Rhino");
  NubraBaseEnv::SetApplicationConfigFileName(L"Nubra4Rhino.ini");
  NubraBaseEnv::SetUserConfigPath(nullptr);
  const std::wstring pool = std::wstring(folder) + L"\\Nubra4Rhino.str";
  NubraBaseEnv::SetStringPoolFullPath(pool.c_str());
  NubraBaseEnv::SetStringPoolLanguage(LanguageOf(RhinoApp().AppSettings().AppearanceSettings().m_language_identifier));

  // The returned drawer is not used here; the call is made for its effect, after the environment
  // above is set up.
  GetDrawer();

  CNubra4RhinoDockBarPropDataSystem settings;
  settings.LoadSystemSettings();
  // A work folder counts only when its setting is not empty and it exists on disk; the same test
  // runs again after browsing.
  const auto exists = [&settings] {
    return !settings.m_workFolder.empty() && NubraBaseEnv::IsFileExist(settings.m_workFolder.c_str());
  };
  if (!exists()) {
    win32::MessageBoxW(nullptr, NubraBaseEnv::LoadStringW(L"WorkFolder", L"CannotFind").c_str(), L"", win32::MB_OK);
    // Cancelling the browse makes the load return FALSE, so the plug-in does not load.
    if (!BrowseWorkFolder(settings.m_workFolder)) return FALSE;
  }
  // Also reached after a successful browse; if the chosen folder still does not exist, the engine
  // is not initialised but the load goes on.
  if (exists()) {
    NubraBaseEnv& engine = NubraBaseEnv::GetInstance();
    engine.Initialize(settings.m_workFolder.c_str(), true);
    // An unwritable folder is reported but still kept and used.
    if (!FolderIsWritable(settings.m_workFolder))
      NB4RHINO_SHOW_FAILURE(L"WorkFolder", L"CannotWrite", settings.m_workFolder);
    engine.ShowUpdateNoticeDialogIfNeed(L"Nubra4Rhino", kOrganisation, L"Nubra4Rhino", L"Nubra4Rhino Update",
                                        RhinoApp().MainWindowHandle());
  }
  // Settings that cannot be kept are said to be lost, not lost silently.
  if (!settings.SaveSystemSettings()) NB4RHINO_SHOW_FAILURE(L"System", L"CannotSaveSettings", L"");

  // Created hidden on the right; it docks left or right.
  constexpr DWORD kDocking = CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT;
  constexpr DWORD kStyle = CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT | CBRS_FLYBY | CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC;
  RhinoUiDockBarManager().CreateRhinoDockBar(RUNTIME_CLASS(CNubra4RhinoDockBar), PlugInID(), false,
                                             AFX_IDW_DOCKBAR_RIGHT, kDocking, nullptr, kStyle);
  // The model asks for moved clouds' folder through the window layer.
  if (Nubra4RhinoData* data = GetData()) data->m_askCloudFolder = BrowseCloudFolder;
  return TRUE;
}

void CNubra4RhinoPlugIn::OnUnloadPlugIn() {
  NubraBaseEnv::GetInstance().Finalize();
  CRhinoUtilityPlugIn::OnUnloadPlugIn();
}
