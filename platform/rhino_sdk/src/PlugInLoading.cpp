// Loading a plug-in module, its plug-in object and its commands.
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <climits>

#include "Registry.h"

using rhino_host::State;

CRhinoPlugIn::CRhinoPlugIn() {
  auto& s = State();
  s.plug_ins.push_back(this);
  // Only the first plug-in constructed while a module loads becomes the host's plug-in. Any later
  // ones are listed but not chosen.
  if (s.loading && s.plug_in == nullptr) s.plug_in = this;
  // static_order records the order in which the module's statics are constructed inside dlopen.
  if (s.loading) s.static_order.push_back("plug-in");
}
CRhinoPlugIn::~CRhinoPlugIn() {
  auto& s = State();
  rhino_host::Erase(s.plug_ins, this);
  if (s.plug_in == this) s.plug_in = nullptr;
}
BOOL CRhinoPlugIn::OnLoadPlugIn() { return TRUE; }
void CRhinoPlugIn::OnUnloadPlugIn() {}
BOOL CRhinoPlugIn::AddToPlugInHelpMenu() const { return FALSE; }
// Each help request is counted through the comma operator before TRUE is returned.
BOOL CRhinoPlugIn::OnDisplayPlugInHelp(HWND) const { return ++help_requests_, TRUE; }
BOOL CRhinoPlugIn::CallWriteDocument(const CRhinoFileWriteOptions&) { return FALSE; }
BOOL CRhinoPlugIn::WriteDocument(CRhinoDoc&, ON_BinaryArchive&, const CRhinoFileWriteOptions&) { return TRUE; }
BOOL CRhinoPlugIn::ReadDocument(CRhinoDoc&, ON_BinaryArchive&, const CRhinoFileReadOptions&) { return TRUE; }
void CRhinoPlugIn::GetPlugInFileName(ON_wString& path) const {
  const auto& s = State();
  // Any plug-in other than the loaded one gets an empty path.
  path = (s.plug_in == this) ? ON_wString::FromUtf8(s.module_path.c_str()) : ON_wString();
}

// With no plug-in given, a command is tied to the current plug-in. A command built during loading
// after the plug-in object attaches to it; one built before it gets null.
CRhinoCommand::CRhinoCommand(bool transparent, bool do_not_repeat, const CRhinoPlugIn* plug_in, bool test_command)
    : plug_in_(plug_in != nullptr ? plug_in : State().plug_in),
      transparent_(transparent),
      do_not_repeat_(do_not_repeat),
      test_command_(test_command) {
  auto& s = State();
  s.commands.push_back(this);
  // The name is a virtual call: it is read when the module's statics are done.
  if (s.loading) s.static_order.push_back("command");
}
CRhinoCommand::~CRhinoCommand() { rhino_host::Erase(State().commands, this); }
const wchar_t* CRhinoCommand::LocalCommandName() const {
  // EnglishCommandName is not const, hence the cast.
  return const_cast<CRhinoCommand*>(this)->EnglishCommandName();
}

namespace rhino_host {

namespace {
template <class R>
bool ReadExport(void* module, const char* name, R* value, std::string* missing) {
  // Each export is a function returning the value. Only the first missing name is kept, but the
  // remaining exports are still read.
  auto* f = reinterpret_cast<R (*)()>(dlsym(module, name));
  if (f == nullptr) {
    if (missing->empty()) *missing = name;
    return false;
  }
  *value = f();
  return true;
}
std::wstring Wide(const wchar_t* text) { return text != nullptr ? text : L""; }
}  // namespace

Host::Host() : registry_(std::make_unique<Registry>()) {}
Host& Host::Get() {
  static Host* host = new Host();  // lives to the end: modules' statics use it while unloading
  return *host;
}
Host::Registry& Host::registry() { return *registry_; }
CRhinoPlugIn* Host::PlugIn() const { return registry_->plug_in; }
const PlugInExports& Host::Exports() const { return registry_->exports; }
const std::vector<std::string>& Host::StaticOrder() const { return registry_->static_order; }
const std::vector<CRhinoCommand*>& Host::Commands() const { return registry_->commands; }

bool Host::LoadPlugIn(const std::string& path, std::string* error) {
  auto& s = *registry_;
  // Only one module can be loaded at a time.
  if (s.module != nullptr) return *error = "a plug-in is already loaded", false;
  char absolute[PATH_MAX];
  // The resolved absolute path is what GetPlugInFileName later reports.
  if (realpath(path.c_str(), absolute) == nullptr) return *error = "cannot find " + path, false;
  s.module_path = absolute;
  s.static_order.clear();
  // first_command marks where this module's commands begin, so only they are labelled below.
  std::size_t first_command = s.commands.size();
  s.loading = true;
  // Statics run inside dlopen, which is why loading is set only around this call. RTLD_NOW makes
  // unresolved symbols fail here rather than later.
  s.module = dlopen(absolute, RTLD_NOW | RTLD_LOCAL);
  s.loading = false;
  if (s.module == nullptr) return *error = std::string("dlopen: ") + dlerror(), false;
  // The i-th new command fills the i-th "command" marker. For example, [plug-in, command, command]
  // with commands A and B becomes [plug-in, command A, command B].
  for (std::size_t i = first_command, k = 0; i < s.commands.size(); ++i) {
    while (k < s.static_order.size() && s.static_order[k] != "command") ++k;
    if (k < s.static_order.size())
      s.static_order[k++] = "command " + ON_wString(s.commands[i]->EnglishCommandName()).ToUtf8();
  }
  // Each failure unloads the module, so a half-checked module does not stay loaded.
  auto fail = [&](const std::string& message) {
    *error = message;
    UnloadPlugIn();
    return false;
  };
  if (s.plug_in == nullptr) return fail("the module made no plug-in object");
  CWinApp* app = AfxGetApp();
  if (app != nullptr && !app->InitInstance()) return fail("InitInstance failed");

  PlugInExports& e = s.exports;
  // Exports are reset so that values from an earlier module do not carry over.
  e = PlugInExports{};
  std::string missing;
  const wchar_t* text = nullptr;
  const char* narrow = nullptr;
  int number = 0;
  if (ReadExport(s.module, "RhinoPlugInName", &text, &missing)) e.name = Wide(text);
  if (ReadExport(s.module, "RhinoPlugInId", &text, &missing)) e.id = Wide(text);
  if (ReadExport(s.module, "RhinoPlugInVersion", &narrow, &missing)) e.version = narrow != nullptr ? narrow : "";
  ReadExport(s.module, "RhinoPlugInSdkVersion", &e.sdk_version, &missing);
  ReadExport(s.module, "RhinoPlugInSdkServiceRelease", &e.sdk_service_release, &missing);
  ReadExport(s.module, "RhinoPlugInMfcVersion", &e.mfc_version, &missing);
  ReadExport(s.module, "RhinoPlugInMscVersion", &e.msc_version, &missing);
  if (ReadExport(s.module, "RhinoPlugInUsesMfc", &number, &missing)) e.uses_mfc = number != 0;
  const std::pair<const char*, std::wstring*> identity[] = {{"RhinoPlugInDeveloperOrganization", &e.organization},
                                                            {"RhinoPlugInDeveloperAddress", &e.address},
                                                            {"RhinoPlugInDeveloperCountry", &e.country},
                                                            {"RhinoPlugInDeveloperPhone", &e.phone},
                                                            {"RhinoPlugInDeveloperFax", &e.fax},
                                                            {"RhinoPlugInDeveloperEmail", &e.email},
                                                            {"RhinoPlugInDeveloperWebsite", &e.website},
                                                            {"RhinoPlugInUpdateURL", &e.update_url}};
  for (const auto& [name, field] : identity)
    if (ReadExport(s.module, name, &text, &missing)) *field = Wide(text);
  // Every export read above is required, and the error names the first one missing.
  if (!missing.empty()) return fail("the module does not export " + missing);
  ON_UUID exported;
  // The exported id string must parse and equal the plug-in object's PlugInID.
  if (!ON_UuidFromString(e.id.c_str(), &exported) || !(exported == s.plug_in->PlugInID()))
    return fail("RhinoPlugInId differs from PlugInID");
  if (e.sdk_version != RHINO_SDK_VERSION) return fail("the module was built against another SDK");
  // OnLoadPlugIn runs last, only after every check has passed.
  if (!s.plug_in->OnLoadPlugIn()) return fail("OnLoadPlugIn failed");
  return true;
}

void Host::UnloadPlugIn() {
  auto& s = *registry_;
  if (s.module == nullptr) return;
  // The module's hooks, document and dock bars are handled before dlclose, while the module's code
  // is still mapped.
  if (s.plug_in != nullptr) s.plug_in->OnUnloadPlugIn();
  if (CWinApp* app = AfxGetApp()) app->ExitInstance();
  CloseDocument();
  RhinoUiDockBarManager().Clear();
  dlclose(s.module);
  s.module = nullptr;
  s.plug_in = nullptr;
}

}  // namespace rhino_host
