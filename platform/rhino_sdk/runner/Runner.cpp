#include "Runner.h"

#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

#include "gl_test_support/Image.h"
#include "rhino_sdk/Host.h"

namespace rhino_host {

namespace {
std::wstring Wide(const std::string& s) { return ON_wString::FromUtf8(s.c_str()).Text(); }

bool Number(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

// A control with that id in any dock bar's client, searched depth first.
CWnd* FindControl(CWnd* root, int id) {
  if (root == nullptr) return nullptr;
  if (CWnd* found = root->GetDlgItem(id)) return found;
  for (CWnd* child : root->Children())
    if (CWnd* found = FindControl(child, id)) return found;
  return nullptr;
}

CRhinoMouseCallback::mouse_button Button(const std::string& name) {
  if (name == "right") return CRhinoMouseCallback::right_mouse_button;
  if (name == "middle") return CRhinoMouseCallback::middle_mouse_button;
  return CRhinoMouseCallback::left_mouse_button;
}
}  // namespace

int RunHostScript(std::istream& script, std::ostream& log, std::string* error) {
  Host& host = Host::Get();
  std::string line;
  for (int number = 1; std::getline(script, line); ++number) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty() || w[0][0] == '#') continue;
    auto fail = [&](const std::string& message) {
      *error = "line " + std::to_string(number) + ": " + message;
      return 1;
    };
    auto view_named = [&](const std::string& name) { return host.FindView(Wide(name)); };
    const std::string& verb = w[0];
    std::string message;
    if (verb == "load" && w.size() == 2) {
      if (!host.LoadPlugIn(w[1], &message)) return fail(message);
    } else if (verb == "new" && w.size() <= 2) {
      host.NewDocument(static_cast<ON::LengthUnitSystem>(w.size() == 2 ? std::atoi(w[1].c_str()) : 2));
    } else if (verb == "open" && w.size() == 2) {
      if (!host.OpenDocument(w[1], &message)) return fail(message);
    } else if (verb == "save" && w.size() == 2) {
      if (!host.SaveDocument(w[1], &message)) return fail(message);
    } else if (verb == "point" && (w.size() == 4 || w.size() == 5)) {
      double x, y, z;
      if (!Number(w[1], &x) || !Number(w[2], &y) || !Number(w[3], &z)) return fail("bad point");
      host.QueueInput(Input::Point(ON_3dPoint(x, y, z), w.size() == 5 ? Wide(w[4]) : L""));
    } else if (verb == "option" && w.size() == 2) {
      host.QueueInput(Input::Option(Wide(w[1])));
    } else if (verb == "pickview" && w.size() == 2) {
      host.QueueInput(Input::View(Wide(w[1])));
    } else if (verb == "cancel" && w.size() == 1) {
      host.QueueInput(Input::Cancel());
    } else if (verb == "command" && w.size() == 2) {
      CRhinoCommand::result r = host.RunCommand(Wide(w[1]));
      log << "command " << w[1] << " -> " << static_cast<int>(r) << "\n";
      if (r == CRhinoCommand::unknown_command) return fail("unknown command " + w[1]);
    } else if (verb == "idle" && w.size() <= 2) {
      host.Idle(w.size() == 2 ? std::atoi(w[1].c_str()) : 1);
    } else if (verb == "activate" && w.size() == 2) {
      CRhinoView* view = view_named(w[1]);
      if (view == nullptr) return fail("no view " + w[1]);
      host.SetActiveView(view);
    } else if (verb == "mouse" && (w.size() == 5 || w.size() == 6)) {
      CRhinoView* view = view_named(w[2]);
      if (view == nullptr) return fail("no view " + w[2]);
      ON_2iPoint p(std::atoi(w[3].c_str()), std::atoi(w[4].c_str()));
      auto button = Button(w.size() == 6 ? w[5] : "left");
      if (w[1] == "down")
        host.MouseDown(*view, button, p);
      else if (w[1] == "move")
        host.MouseMove(*view, p);
      else if (w[1] == "up")
        host.MouseUp(*view, button, p);
      else
        return fail("mouse down, move or up");
    } else if (verb == "zoom" && w.size() == 2) {
      CRhinoView* view = view_named(w[1]);
      if (view == nullptr || !host.ZoomExtents(*view)) return fail("cannot zoom " + w[1]);
    } else if ((verb == "draw" || verb == "print") && w.size() == 3) {
      CRhinoView* view = view_named(w[1]);
      if (view == nullptr) return fail("no view " + w[1]);
      gl_test_support::Image image;
      if (!host.DrawView(*view, &image, &message, verb == "print")) return fail(message);
      if (!gl_test_support::WritePng(image, w[2], &message)) return fail(message);
      log << verb << " " << w[1] << " -> " << w[2] << " (" << image.width << " x " << image.height << ")\n";
    } else if (verb == "showbar" && w.size() == 3) {
      ON_UUID id;
      if (!ON_UuidFromString(Wide(w[1]).c_str(), &id)) return fail("bad dock bar id");
      if (!RhinoUiDockBarManager().ShowDockBar(id, w[2] == "on", false)) return fail("no dock bar " + w[1]);
    } else if (verb == "click" && w.size() == 2) {
      CWnd* control = nullptr;
      for (const auto& record : RhinoUiDockBarManager().Bars())
        if ((control = FindControl(record.bar->DockBarClientWnd(), std::atoi(w[1].c_str()))) != nullptr) break;
      auto* button = dynamic_cast<CButton*>(control);
      if (button == nullptr) return fail("no button " + w[1] + " in a shown dock bar");
      button->TestClick();
    } else if (verb == "unload" && w.size() == 1) {
      host.UnloadPlugIn();
    } else {
      return fail("cannot read \"" + line + "\"");
    }
  }
  return 0;
}

}  // namespace rhino_host
