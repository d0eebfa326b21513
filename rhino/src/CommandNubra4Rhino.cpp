// The main command: shows the dock bar when typed, and hides, shows or
// toggles it when run from a script.
#include "Nubra4RhinoDockBar.h"
#include "Ids.h"
#include "CommandSdkCheck.h"
#include "rhino_sdk/rhinoSdk.h"

namespace {

class CCommandNubra4Rhino : public CRhinoCommand {
 public:
  UUID CommandUUID() override { return nb4rhino::UuidOf(L"8c3e5a73-0b5d-4c2e-8f61-2a7c9d4e6b13"); }
  const wchar_t* EnglishCommandName() override { return L"Nubra4Rhino"; }
  const wchar_t* LocalCommandName() const override { return L"Nubra4Rhino"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};

// Typed, the command only shows a hidden bar and never hides it. Run from a script, it offers
// Hide, Show or Toggle and weighs the choice against the current state. It calls ShowDockBar only
// when the wanted state differs: with the bar visible, Toggle hides it and Show leaves it as it
// is.
CRhinoCommand::result CCommandNubra4Rhino::RunCommand(const CRhinoCommandContext& context) {
  const ON_UUID bar = CNubra4RhinoDockBar::ID();
  CRhinoUiDockBarManager& manager = RhinoUiDockBarManager();
  const bool visible = manager.IsDockBarVisible(bar);
  if (context.IsInteractive()) {
    if (!visible) manager.ShowDockBar(bar, true, false);
    return success;
  }
  CRhinoGetOption get;
  get.SetCommandPrompt(visible ? L"Nubra4RhinoDockBar window is visible. New value"
                               : L"Nubra4RhinoDockBar window is hidden. New value");
  const int hide = get.AddCommandOption(RHCMDOPTNAME(L"Hide"));
  const int show = get.AddCommandOption(RHCMDOPTNAME(L"Show"));
  const int toggle = get.AddCommandOption(RHCMDOPTNAME(L"Toggle"));
  get.GetOption();
  // A cancelled or failed option read returns its own result; a read that yields no option is a
  // failure.
  if (get.CommandResult() != success) return get.CommandResult();
  const CRhinoCommandOption* option = get.Option();
  if (option == nullptr) return failure;
  bool want = visible;
  if (option->m_option_index == hide) want = false;
  if (option->m_option_index == show) want = true;
  if (option->m_option_index == toggle) want = !visible;
  if (want != visible) manager.ShowDockBar(bar, want, false);
  return success;
}

// Built right after the plug-in object, and the developer commands right
// after it, before the module's other statics.
__attribute__((init_priority(102))) CCommandNubra4Rhino the_nubra4rhino_command;
// A static object whose constructor calls RegisterSdkCheckCommands; whether any developer command
// gets built depends on the keys held at that moment.
struct SdkCheckCommandsRegistration {
  SdkCheckCommandsRegistration() { RegisterSdkCheckCommands(); }
};
__attribute__((init_priority(102))) SdkCheckCommandsRegistration sdk_check_commands_registration;

}  // namespace
