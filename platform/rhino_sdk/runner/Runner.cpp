#include "Runner.h"

#include <cstdlib>
#include <deque>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

#include "gl_test_support/Image.h"
#include "mfc/CommonDialogs.h"
#include "nubrabase/Nbu.h"
#include "rhino_sdk/Host.h"
#include "rhino_sdk/WindowPicture.h"
#ifdef RHINO_HOST_STEP_IMPORT
#include "rhino_sdk/StepImport.h"
#endif
#include "win32/Shell.h"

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

// What the person driving the script answers the next dialog of each kind;
// a dialog with no answer queued is cancelled.
struct DialogAnswers {
  std::deque<std::optional<std::vector<std::wstring>>> files;
  std::deque<std::optional<std::wstring>> folders;
  std::deque<std::optional<COLORREF>> colours;
  std::deque<std::optional<std::pair<std::wstring, int>>> projects;
};

template <class T>
std::optional<T> Next(std::deque<std::optional<T>>& queue) {
  if (queue.empty()) return std::nullopt;
  std::optional<T> answer = queue.front();
  queue.pop_front();
  return answer;
}

// While it lives, the dialogs answer from the queues, and message boxes are
// written to the log and answered OK.
struct AnsweredDialogs {
  AnsweredDialogs(DialogAnswers& answers, std::ostream& log);
  ~AnsweredDialogs() {
    SetFileDialogResponder(nullptr);
    win32::SetBrowseForFolderResponder(nullptr);
    SetColorDialogResponder(nullptr);
    nbbase::SetProjectRevisionResponderForHost(nullptr);
    win32::SetMessageBoxResponder(nullptr);
  }
  AnsweredDialogs(const AnsweredDialogs&) = delete;
  AnsweredDialogs& operator=(const AnsweredDialogs&) = delete;
};

AnsweredDialogs::AnsweredDialogs(DialogAnswers& answers, std::ostream& log) {
  SetFileDialogResponder([&answers](const FileDialogRequest&) { return Next(answers.files); });
  win32::SetBrowseForFolderResponder(
      [&answers](const win32::BrowseForFolderRequest&) { return Next(answers.folders); });
  SetColorDialogResponder([&answers](const ColorDialogRequest&) { return Next(answers.colours); });
  nbbase::SetProjectRevisionResponderForHost([&answers](std::wstring& path, int& revision) {
    const auto answer = Next(answers.projects);
    if (!answer) return false;
    path = answer->first;
    revision = answer->second;
    return true;
  });
  win32::SetMessageBoxResponder([&log](const win32::MessageBoxRequest& request) {
    log << "message: " << ON_wString(request.text.c_str()).ToUtf8() << "\n";
    return request.type & win32::MB_YESNO ? win32::IDYES : win32::IDOK;
  });
}

// A number from 0 to 255.
bool Channel(const std::string& text, int* value) {
  double v = 0;
  if (!Number(text, &v) || v < 0 || v > 255 || v != static_cast<int>(v)) return false;
  *value = static_cast<int>(v);
  return true;
}

// The first tab control under root.
CWnd* FindTabs(CWnd* root) {
  if (root == nullptr) return nullptr;
  for (CWnd* child : root->Children()) {
    if (dynamic_cast<CRhinoUiTabPageCtrl*>(child) != nullptr) return child;
    if (CWnd* found = FindTabs(child)) return found;
  }
  return nullptr;
}

// The tab control of the first shown dock bar that has one.
CRhinoUiTabPageCtrl* ShownTabs() {
  for (const auto& record : RhinoUiDockBarManager().Bars())
    if (record.bar->IsVisible())
      if (auto* tabs = dynamic_cast<CRhinoUiTabPageCtrl*>(FindTabs(record.bar->DockBarClientWnd()))) return tabs;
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
#ifdef RHINO_HOST_STEP_IMPORT
  host.SetImporter(ImportStepEdges);
#endif
  DialogAnswers answers;
  const AnsweredDialogs answered(answers, log);
  std::string line;
  for (int number = 1; std::getline(script, line); ++number) {
    std::istringstream in(line);
    std::vector<std::string> w;
    // A word starting with "#" begins a comment to the end of the line.
    for (std::string word; in >> word && word[0] != '#';) w.push_back(word);
    if (w.empty()) continue;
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
    } else if (verb == "file" && w.size() >= 2) {
      if (w.size() == 2 && w[1] == "cancel") {
        answers.files.push_back(std::nullopt);
      } else {
        std::vector<std::wstring> paths;
        for (std::size_t i = 1; i < w.size(); ++i) paths.push_back(Wide(w[i]));
        answers.files.push_back(paths);
      }
    } else if (verb == "folder" && w.size() == 2) {
      answers.folders.push_back(w[1] == "cancel" ? std::nullopt : std::optional<std::wstring>(Wide(w[1])));
    } else if (verb == "colour" && (w.size() == 2 || w.size() == 4)) {
      int r = 0, g = 0, b = 0;
      if (w.size() == 2 && w[1] == "cancel")
        answers.colours.push_back(std::nullopt);
      else if (w.size() == 4 && Channel(w[1], &r) && Channel(w[2], &g) && Channel(w[3], &b))
        answers.colours.push_back(RGB(r, g, b));
      else
        return fail("colour R G B (0 to 255) or colour cancel");
    } else if (verb == "project" && (w.size() == 2 || w.size() == 3)) {
      double revision = -1;
      if (w.size() == 3 && (!Number(w[2], &revision) || revision != static_cast<int>(revision)))
        return fail("bad revision " + w[2]);
      if (w.size() == 2 && w[1] == "cancel")
        answers.projects.push_back(std::nullopt);
      else
        answers.projects.push_back(std::make_pair(Wide(w[1]), static_cast<int>(revision)));
    } else if (verb == "tab" && w.size() == 2) {
      CRhinoUiTabPageCtrl* tabs = ShownTabs();
      if (tabs == nullptr || !tabs->SetActivePage(std::atoi(w[1].c_str()))) return fail("no tab " + w[1]);
    } else if (verb == "page" && w.size() == 3) {
      CRhinoUiTabPageCtrl* tabs = ShownTabs();
      const int tab = std::atoi(w[1].c_str());
      if (tabs == nullptr || !tabs->SetActivePage(tab)) return fail("no tab " + w[1]);
      gl_test_support::Image image;
      if (!DrawWindowPicture(*tabs->Page(tab), &image, &message)) return fail(message);
      if (!gl_test_support::WritePng(image, w[2], &message)) return fail(message);
      log << "page " << w[1] << " -> " << w[2] << " (" << image.width << " x " << image.height << ")\n";
    } else if (verb == "unload" && w.size() == 1) {
      host.UnloadPlugIn();
    } else {
      return fail("cannot read \"" + line + "\"");
    }
  }
  return 0;
}

}  // namespace rhino_host
