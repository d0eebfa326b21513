/*
 * Runs a text script that drives the host one line at a time. Each line is split into words, and
 * its first word picks a verb: load a plug-in, open or save a document, queue command input, send
 * mouse and key events, draw a view or window to a PNG file, or work a control on the shown dock
 * bar or open dialog. Session holds the state between lines. Its constructor installs responders
 * for file, folder, colour, project, message box, popup menu and modal dialogs, and its destructor
 * removes them; each responder takes its answer from a queue that earlier lines filled. Lines
 * between "dialog" and "ok" or "cancel" are only recorded, then replayed by PlayModal when the
 * next modal dialog opens. RunHostScript stops at the first line that fails.
 */
#include "Runner.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <istream>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

#include "gl_test_support/Image.h"
#include "mfc/CommonDialogs.h"
#include "nubrabase/Nbu.h"
#include "rhino_sdk/DocumentFile.h"
#include "rhino_sdk/Host.h"
#include "rhino_sdk/WindowPicture.h"
#ifdef RHINO_HOST_STEP_IMPORT
#include "rhino_sdk/StepImport.h"
#endif
#include "win32/MessageQueue.h"
#include "win32/Shell.h"

namespace rhino_host {

namespace {
// Script words are UTF-8 while view names, captions and paths go to the host as wide strings, so
// every word handed on passes through here.
std::wstring Wide(const std::string& s) { return ON_wString::FromUtf8(s.c_str()).Text(); }

// strtod must consume the whole word, so "12x" fails; an empty word leaves end at the terminator
// too, hence the separate emptiness test. "1e999" passes as infinity, which is why callers also
// use IsInt.
bool Number(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

// A whole number an int holds (a script's 1e999 or nan is none).
bool IsInt(double v) {
  // NaN fails both range comparisons and infinity fails one, so neither passes; the trunc test
  // rejects fractions. For example 3.0 passes, while 2.5 and 2147483648 fail.
  return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max() && v == std::trunc(v);
}

// A visible control with that id under root, searched depth first: on a tab
// control only the page shown counts, as for a person.
CWnd* FindVisibleControl(CWnd* root, int id) {
  if (root == nullptr) return nullptr;
  for (CWnd* child : root->Children()) {
    // A hidden child is skipped with its whole subtree, so the controls of a tab page that is not
    // shown are never found.
    if (!child->IsWindowVisible()) continue;
    if (child->GetDlgCtrlID() == id) return child;
    if (CWnd* found = FindVisibleControl(child, id)) return found;
  }
  return nullptr;
}

// What the person driving the script answers the next dialog of each kind;
// a dialog with no answer queued is cancelled.
struct DialogAnswers {
  // A modal dialog's answer: the script lines played in it, then OK or Cancel.
  struct Modal {
    // Each line keeps its number so that an error raised inside the dialog names the line where it
    // was written.
    std::vector<std::pair<int, std::string>> lines;  // line number, text
    bool ok = false;
  };
  // Every queue is read front first, one entry per dialog of its kind; a nullopt entry is a queued
  // "cancel".
  std::deque<std::optional<std::vector<std::wstring>>> files;
  std::deque<Modal> modals;
  std::deque<std::optional<std::wstring>> menus;  // an item's caption or command id
  // These are button ids rather than optionals: a message box with nothing queued gets a default
  // answer instead of being cancelled.
  std::deque<int> messages;
  std::deque<std::optional<std::wstring>> folders;
  std::deque<std::optional<COLORREF>> colours;
  std::deque<std::optional<std::pair<std::wstring, int>>> projects;
};

// Both an empty queue and a queued cancel give nullopt, so a responder treats them the same way.
template <class T>
std::optional<T> Next(std::deque<std::optional<T>>& queue) {
  if (queue.empty()) return std::nullopt;
  std::optional<T> answer = queue.front();
  queue.pop_front();
  return answer;
}

// A number from 0 to 255.
bool Channel(const std::string& text, int* value) {
  // "255" gives 255; "256", "-1" and "1.5" fail.
  double v = 0;
  if (!Number(text, &v) || v < 0 || v > 255 || !IsInt(v)) return false;
  *value = static_cast<int>(v);
  return true;
}

// The same characters that isspace treats as blanks in the C locale.
constexpr const char* kBlanks = " \t\r\n\v\f";

// The word of the line starting at at (not a blank): up to the next blank, or
// a word in double quotes, which may hold blanks (a view's name), without
// them. A quote ends the word only before a blank or the line's end; a
// word whose quote never ends so is read as written. Answers the word, at
// moved past it.
std::string WordAt(const std::string& line, std::size_t& at) {
  // Precondition: at is inside the line and not on a blank. Trace for "\"Top view\" x": the
  // closing quote is followed by a blank, so the word is Top view and at stops just past the
  // quote. For "\"a\"b c" no quote is followed by a blank, so the unquoted path below reads
  // "\"a\"b" with its quotes.
  if (line[at] == '"') {
    for (std::size_t close = line.find('"', at + 1); close != std::string::npos; close = line.find('"', close + 1))
      if (close + 1 == line.size() || std::strchr(kBlanks, line[close + 1]) != nullptr) {
        std::string word = line.substr(at + 1, close - at - 1);
        at = close + 1;
        return word;
      }
  }
  // find_first_of gives npos when no blank follows, and min clamps that to the line's end.
  const std::size_t end = std::min(line.size(), line.find_first_of(kBlanks, at));
  std::string word = line.substr(at, end - at);
  at = end;
  return word;
}

// The line's words; a word starting with "#" (not quoted) begins a comment to
// the end of the line.
std::vector<std::string> WordsOf(const std::string& line) {
  std::vector<std::string> words;
  for (std::size_t at = line.find_first_not_of(kBlanks); at != std::string::npos;
       at = line.find_first_not_of(kBlanks, at)) {
    // '#' starts a comment only at the start of a word, so "a#b" stays one word.
    if (line[at] == '#') break;
    words.push_back(WordAt(line, at));
  }
  return words;
}

// The text of the line after its first words: blanks inside kept as written,
// a comment and the blanks at the end dropped.
std::string RestOfLine(const std::string& line, std::size_t words) {
  // Words are skipped with WordAt, just as WordsOf reads them, so a quoted word with blanks counts
  // as one.
  std::size_t at = 0;
  for (std::size_t i = 0; i < words; ++i) {
    at = line.find_first_not_of(kBlanks, at);
    if (at == std::string::npos) return {};
    WordAt(line, at);
  }
  at = line.find_first_not_of(kBlanks, at);
  if (at == std::string::npos) return {};
  std::string rest = line.substr(at);
  // Only a "#" after a space cuts the text. With words = 1, "menu Zoom  In # note" gives "Zoom
  // In", keeping the double blank.
  if (const auto comment = rest.find(" #"); comment != std::string::npos) rest.erase(comment);
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) rest.pop_back();
  return rest;
}

// The id of a menu item: by command id or by caption (without "&"), looked
// for in the sub-menus too; 0 for none.
UINT MenuItemNamed(HMENU menu, const std::wstring& name) {
  // Depth first through sub-menus. A popup entry is never matched itself, and items with id 0 are
  // skipped. "&Open" matches "Open", and an item with id 101 also matches "101".
  for (const MenuItem& item : MenuItemsOf(menu)) {
    if (item.popup != nullptr) {
      if (UINT id = MenuItemNamed(item.popup, name)) return id;
      continue;
    }
    std::wstring caption = item.text.GetString();
    caption.erase(std::remove(caption.begin(), caption.end(), L'&'), caption.end());
    if (item.id != 0 && (caption == name || std::to_wstring(item.id) == name)) return item.id;
  }
  return 0;
}

// The first tab control under root.
CWnd* FindTabs(CWnd* root) {
  // Unlike FindVisibleControl, this ignores visibility; the first tab control in child order wins.
  if (root == nullptr) return nullptr;
  for (CWnd* child : root->Children()) {
    if (dynamic_cast<CRhinoUiTabPageCtrl*>(child) != nullptr) return child;
    if (CWnd* found = FindTabs(child)) return found;
  }
  return nullptr;
}

// The tab control of the first shown dock bar that has one.
CRhinoUiTabPageCtrl* ShownTabs() {
  // Bars are tried in the manager's order, and only visible ones count.
  for (const auto& record : RhinoUiDockBarManager().Bars())
    if (record.bar->IsVisible())
      if (auto* tabs = dynamic_cast<CRhinoUiTabPageCtrl*>(FindTabs(record.bar->DockBarClientWnd()))) return tabs;
  return nullptr;
}

constexpr win32::WPARAM kEscapeKey = 0x1B;

// Any word other than "right" or "middle", including a misspelt one, means the left button.
CRhinoMouseCallback::mouse_button Button(const std::string& name) {
  if (name == "right") return CRhinoMouseCallback::right_mouse_button;
  if (name == "middle") return CRhinoMouseCallback::middle_mouse_button;
  return CRhinoMouseCallback::left_mouse_button;
}
}  // namespace

namespace {

// The script's state: the queued answers and the windows its verbs act on
// (the shown dock bar, or the modal dialog a "dialog" block plays in).
class Session {
 public:
  explicit Session(std::ostream& log);
  ~Session();
  // The responders installed by the constructor capture this, so a copy would leave them pointing
  // at the original.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs the script line number; "" when it ran, else what went wrong.
  std::string Line(int number, const std::string& line);
  // A "dialog" block still open at the end of the script.
  bool Recording() const { return recording_.has_value(); }

 private:
  std::string Run(const std::vector<std::string>& w, const std::string& line);
  std::string RunControlVerb(const std::vector<std::string>& w, const std::string& line);
  int PlayModal(CDialog& dialog);
  // Writes out the command line's prompts and printed text since the last call.
  void ShowCommandLine();
  // The window controls are looked for in: the innermost open dialog, else
  // the client of the first shown dock bar.
  CWnd* Root() const;

  // The host singleton that every verb acts on.
  Host& host_ = Host::Get();
  std::ostream& log_;
  DialogAnswers answers_;
  // Set while the lines of a "dialog" block are being read rather than run.
  std::optional<DialogAnswers::Modal> recording_;
  // The number of nested "dialog" lines inside the block still open, so that their own ok or
  // cancel is recorded instead of ending the outer block.
  int recording_depth_ = 0;
  // The dialogs PlayModal is playing in, innermost last; each is pushed and popped within one
  // PlayModal call.
  std::vector<CDialog*> open_dialogs_;
  // Responders cannot return an error to the script, so they leave the first one here for the line
  // that opened them.
  std::string pending_error_;  // the first failure in a dialog or menu the line opened
  // Keys pressed for the next line: what it leaves unread, the host's own
  // message loop takes after it.
  bool keys_pressed_ = false;
  // Lets each call write only the prompt lines added since the previous call.
  std::size_t prompts_shown_ = 0;  // the command line's lines already written out
};

// Every responder below reads the answer queues filled by earlier lines; the destructor must
// remove them all, because each captures this.
Session::Session(std::ostream& log) : log_(log) {
#ifdef RHINO_HOST_STEP_IMPORT
  // A test's own importer stays.
  if (!host_.HasImporter()) host_.SetImporter(ImportStepEdges);
#endif
  // An empty queue and a queued "cancel" both reach the dialog as nullopt.
  SetFileDialogResponder([this](const FileDialogRequest&) { return Next(answers_.files); });
  win32::SetBrowseForFolderResponder([this](const win32::BrowseForFolderRequest&) { return Next(answers_.folders); });
  SetColorDialogResponder([this](const ColorDialogRequest&) { return Next(answers_.colours); });
  // The revision is -1 when the "project" line gave none.
  nbbase::SetProjectRevisionResponderForHost([this](std::wstring& path, int& revision) {
    const auto answer = Next(answers_.projects);
    if (!answer) return false;
    path = answer->first;
    revision = answer->second;
    return true;
  });
  // Every message box is logged. Without a queued answer it gets IDYES if its type has the
  // MB_YESNO bits, else IDOK; a queued button overrides that.
  win32::SetMessageBoxResponder([this](const win32::MessageBoxRequest& request) {
    log_ << "message: " << ON_wString(request.text.c_str()).ToUtf8() << "\n";
    int answer = request.type & win32::MB_YESNO ? win32::IDYES : win32::IDOK;
    if (!answers_.messages.empty()) answer = answers_.messages.front(), answers_.messages.pop_front();
    return answer;
  });
  // Returning 0 dismisses the menu. A caption that matches no item also dismisses it, and records
  // an error so the line that opened the menu fails.
  win32::SetPopupMenuResponder([this](const win32::PopupMenuRequest& request) -> int {
    const auto answer = Next(answers_.menus);
    if (!answer) return 0;
    const UINT id = MenuItemNamed(request.menu, *answer);
    if (id == 0 && pending_error_.empty()) pending_error_ = "no menu item " + ON_wString(answer->c_str()).ToUtf8();
    return static_cast<int>(id);
  });
  // Modal dialogs are played from the blocks recorded by "dialog" lines.
  SetModalResponder([this](CDialog& dialog) { return PlayModal(dialog); });
}

Session::~Session() {
  // All seven responders are cleared, so none can call into a destroyed Session.
  SetFileDialogResponder(nullptr);
  win32::SetBrowseForFolderResponder(nullptr);
  SetColorDialogResponder(nullptr);
  nbbase::SetProjectRevisionResponderForHost(nullptr);
  win32::SetMessageBoxResponder(nullptr);
  win32::SetPopupMenuResponder(nullptr);
  SetModalResponder(nullptr);
}

// The next queued block's lines run with the dialog as the root; a dialog
// that OK does not close (its data did not validate) is cancelled.
int Session::PlayModal(CDialog& dialog) {
  // A modal_round above 0 means the dialog is running again after an OK that did not close it. Its
  // block has already been used, so it is cancelled, as is any dialog with no block queued.
  if (dialog.modal_round() > 0 || answers_.modals.empty()) {
    CString title;
    dialog.GetWindowText(title);
    log_ << "dialog \"" << ON_wString(title.GetString()).ToUtf8() << "\""
         << (dialog.modal_round() > 0 ? " stays open: cancelled\n" : " cancelled\n");
    return IDCANCEL;
  }
  const DialogAnswers::Modal modal = answers_.modals.front();
  answers_.modals.pop_front();
  // Pushed so that Root() returns this dialog and control verbs act inside it while its lines run.
  open_dialogs_.push_back(&dialog);
  bool ok = modal.ok;
  // Lines run through Line, so a "dialog" block inside is recorded and played in turn. The first
  // failing line stops the block, and the dialog is cancelled even when the block ended with "ok".
  for (const auto& [number, line] : modal.lines) {
    const std::string error = Line(number, line);
    if (!error.empty()) {
      if (pending_error_.empty()) pending_error_ = "in the dialog: line " + std::to_string(number) + ": " + error;
      ok = false;
      break;
    }
  }
  open_dialogs_.pop_back();
  return ok ? IDOK : IDCANCEL;
}

void Session::ShowCommandLine() {
  const std::vector<std::wstring>& lines = host_.PromptLog();
  // If the log has shrunk below what was already written, writing starts again from its first
  // line.
  if (lines.size() < prompts_shown_) prompts_shown_ = 0;
  for (; prompts_shown_ < lines.size(); ++prompts_shown_) {
    std::string text = ON_wString(lines[prompts_shown_].c_str()).ToUtf8();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Printed text comes marked; the rest are the getters' prompts.
    log_ << (text.rfind("print: ", 0) == 0 ? "" : "prompt: ") << text << "\n";
  }
}

// Used by "picture" and the control verbs; an open dialog always takes precedence over dock bars.
CWnd* Session::Root() const {
  if (!open_dialogs_.empty()) return open_dialogs_.back();
  for (const auto& record : RhinoUiDockBarManager().Bars())
    if (record.bar->IsVisible() && record.bar->DockBarClientWnd() != nullptr) return record.bar->DockBarClientWnd();
  return nullptr;
}

// Blank and comment-only lines do nothing. Inside a block, the line is stored raw with its number
// and run later by PlayModal.
std::string Session::Line(int number, const std::string& line) {
  const std::vector<std::string> w = WordsOf(line);
  if (w.empty()) return {};
  if (recording_) {
    if (w[0] == "dialog" && w.size() == 1) ++recording_depth_;
    // Post-decrement: in "dialog / dialog / ok / ok", the first ok finds depth 1 and is recorded,
    // and the second finds 0 and closes the block.
    if ((w[0] == "ok" || w[0] == "cancel") && w.size() == 1 && recording_depth_-- == 0) {
      recording_->ok = w[0] == "ok";
      answers_.modals.push_back(*recording_);
      recording_.reset();
      return {};
    }
    recording_->lines.emplace_back(number, line);
    return {};
  }
  // Outside a block, a lone "dialog" starts recording; nothing in the block runs until a later
  // line opens a modal dialog.
  if (w[0] == "dialog" && w.size() == 1) {
    recording_.emplace();
    recording_depth_ = 0;
    return {};
  }
  // A line run inside a dialog keeps the failures of the line that opened it.
  const std::string outer = std::exchange(pending_error_, std::string());
  // The flag from the previous line is taken here, so Escape keys posted by line N stay readable
  // while line N+1 runs.
  const bool keys_pressed = std::exchange(keys_pressed_, false);
  std::string error = Run(w, line);
  // A line that succeeded itself still fails when a dialog or menu it opened recorded an error.
  if (error.empty()) error = pending_error_;
  // This restore matters when Line runs inside PlayModal, so that a nested line does not wipe the
  // error of the line that opened the dialog.
  pending_error_ = outer;
  // After that next line, any key messages it did not read are dropped, unless it pressed keys
  // again.
  if (keys_pressed && !keys_pressed_) {
    win32::MSG unread;
    while (win32::PeekMessageW(&unread, nullptr, win32::WM_KEYFIRST, win32::WM_KEYLAST, win32::PM_REMOVE)) {
    }
  }
  ShowCommandLine();
  return error;
}

// Each verb is matched with its word count. A known verb with the wrong count drops through to
// RunControlVerb, and then to "cannot read".
std::string Session::Run(const std::vector<std::string>& w, const std::string& line) {
  auto view_named = [&](const std::string& name) { return host_.FindView(Wide(name)); };
  const std::string& verb = w[0];
  std::string message;
  if (verb == "load" && w.size() == 2) {
    if (!host_.LoadPlugIn(w[1], &message)) return message;
  } else if (verb == "new" && w.size() <= 2) {
    // The number is cast to ON::LengthUnitSystem without a check. With no word, 2 is used, and
    // atoi reads a word that is not a number as 0.
    host_.NewDocument(static_cast<ON::LengthUnitSystem>(w.size() == 2 ? std::atoi(w[1].c_str()) : 2));
  } else if (verb == "open" && w.size() == 2) {
    if (!host_.OpenDocument(w[1], &message)) return message;
  } else if (verb == "save" && w.size() == 2) {
    if (!host_.SaveDocument(w[1], &message)) return message;
  } else if (verb == "point" && (w.size() == 4 || w.size() == 5)) {
    double x, y, z;
    if (!Number(w[1], &x) || !Number(w[2], &y) || !Number(w[3], &z)) return "bad point";
    // The optional fifth word goes along with the point as a wide string, empty when absent.
    host_.QueueInput(Input::Point(ON_3dPoint(x, y, z), w.size() == 5 ? Wide(w[4]) : L""));
  } else if (verb == "option" && w.size() == 2) {
    host_.QueueInput(Input::Option(Wide(w[1])));
  } else if (verb == "pickview" && w.size() == 2) {
    host_.QueueInput(Input::View(Wide(w[1])));
  } else if (verb == "cancel" && w.size() == 1) {
    host_.QueueInput(Input::Cancel());
  } else if (verb == "pick" && w.size() >= 4 && w.size() % 2 == 0) {
    CRhinoView* view = view_named(w[1]);
    if (view == nullptr) return "no view " + w[1];
    std::vector<ON_UUID> ids;
    for (std::size_t i = 2; i + 1 < w.size(); i += 2) {
      double x = 0, y = 0;
      if (!Number(w[i], &x) || !Number(w[i + 1], &y)) return "pick VIEW X Y [X Y]...";
      const CRhinoObject* object = host_.PickObject(*view, ON_2iPoint(static_cast<int>(x), static_cast<int>(y)));
      if (object == nullptr) return "nothing to pick at " + w[i] + " " + w[i + 1] + " in " + w[1];
      ids.push_back(object->Id());
    }
    host_.QueueInput(Input::Objects(ids));
  } else if (verb == "key" && w.size() == 2 && (w[1] == "enter" || w[1] == "tab")) {
    // Into the control that has the focus, as the keyboard does.
    CWnd* focus = CWnd::GetFocus();
    if (focus == nullptr || !focus->IsWindowVisible()) return "no control has the focus";
    focus->TestPressKey(w[1] == "enter" ? VK_RETURN : VK_TAB);
  } else if (verb == "key" && w.size() == 2) {
    if (w[1] != "escape") return "key escape|enter|tab";
    // The key is posted to the thread's queue with no window, so it reaches whatever message loop
    // runs during the next line; the flag lets Line drop what that line leaves unread.
    win32::PostMessageW(nullptr, win32::WM_KEYDOWN, kEscapeKey, 0);
    win32::PostMessageW(nullptr, win32::WM_KEYUP, kEscapeKey, 0);
    keys_pressed_ = true;
  } else if (verb == "command" && w.size() == 2) {
    // Command-line text is written before the result, so prompts appear above the "command ... ->"
    // line. Only unknown_command fails the script; other results are just logged.
    CRhinoCommand::result r = host_.RunCommand(Wide(w[1]));
    ShowCommandLine();
    log_ << "command " << w[1] << " -> " << static_cast<int>(r) << "\n";
    if (r == CRhinoCommand::unknown_command) return "unknown command " + w[1];
  } else if (verb == "idle" && w.size() <= 2) {
    // With no count, the host idles once.
    host_.Idle(w.size() == 2 ? std::atoi(w[1].c_str()) : 1);
  } else if (verb == "activate" && w.size() == 2) {
    CRhinoView* view = view_named(w[1]);
    if (view == nullptr) return "no view " + w[1];
    host_.SetActiveView(view);
  } else if (verb == "mouse" && (w.size() == 5 || w.size() == 6)) {
    CRhinoView* view = view_named(w[2]);
    if (view == nullptr) return "no view " + w[2];
    // Coordinates are read with atoi. The button word matters for down and up; move ignores it.
    ON_2iPoint p(std::atoi(w[3].c_str()), std::atoi(w[4].c_str()));
    auto button = Button(w.size() == 6 ? w[5] : "left");
    if (w[1] == "down")
      host_.MouseDown(*view, button, p);
    else if (w[1] == "move")
      host_.MouseMove(*view, p);
    else if (w[1] == "up")
      host_.MouseUp(*view, button, p);
    else
      return "mouse down, move or up";
  } else if (verb == "wheel" && w.size() == 5) {
    CRhinoView* view = view_named(w[1]);
    if (view == nullptr) return "no view " + w[1];
    double x = 0, y = 0, notches = 0;
    // X and Y are truncated before the check, so 10.7 acts as 10, but notches must be whole:
    // "wheel Top 10.7 5 1.5" fails.
    if (!Number(w[2], &x) || !Number(w[3], &y) || !Number(w[4], &notches) || !IsInt(std::trunc(x)) ||
        !IsInt(std::trunc(y)) || !IsInt(notches))
      return "wheel VIEW X Y NOTCHES";
    host_.MouseWheel(*view, ON_2iPoint(static_cast<int>(x), static_cast<int>(y)), static_cast<int>(notches));
  } else if (verb == "size" && w.size() == 4) {
    CRhinoView* view = view_named(w[1]);
    if (view == nullptr) return "no view " + w[1];
    double width = 0, height = 0;
    // Both sides must be whole numbers from 1 to 8192.
    if (!Number(w[2], &width) || !Number(w[3], &height) || width < 1 || height < 1 || width > 8192 || height > 8192 ||
        !IsInt(width) || !IsInt(height))
      return "size VIEW WIDTH HEIGHT (1 to 8192 pixels)";
    host_.SetViewSize(*view, static_cast<int>(width), static_cast<int>(height));
  } else if (verb == "rename" && w.size() >= 3) {
    CRhinoView* view = view_named(w[1]);
    if (view == nullptr) return "no view " + w[1];
    // The new name is the rest of the line as written, blanks and quotes included: "rename Top My
    // view" gives "My view". A name already in use is refused before renaming.
    const std::wstring name = Wide(RestOfLine(line, 2));
    if (host_.FindView(name) != nullptr) return "a view is already named " + RestOfLine(line, 2);
    if (!host_.RenameView(view, name.c_str()))
      return "a view name holds at most " + std::to_string(rhino_host::kMaxViewNameBytes) + " bytes in UTF-8";
  } else if (verb == "zoom" && w.size() == 2) {
    CRhinoView* view = view_named(w[1]);
    // Both a missing view and a failed zoom give the same error.
    if (view == nullptr || !host_.ZoomExtents(*view)) return "cannot zoom " + w[1];
  } else if ((verb == "draw" || verb == "print") && w.size() == 3) {
    CRhinoView* view = view_named(w[1]);
    if (view == nullptr) return "no view " + w[1];
    gl_test_support::Image image;
    // The last argument is true only for "print"; both verbs write the image the same way.
    if (!host_.DrawView(*view, &image, &message, verb == "print")) return message;
    if (!gl_test_support::WritePng(image, w[2], &message)) return message;
    log_ << verb << " " << w[1] << " -> " << w[2] << " (" << image.width << " x " << image.height << ")\n";
  } else if (verb == "showbar" && w.size() == 3) {
    ON_UUID id;
    if (!ON_UuidFromString(Wide(w[1]).c_str(), &id)) return "bad dock bar id";
    // Any word other than "on" hides the bar.
    if (!RhinoUiDockBarManager().ShowDockBar(id, w[2] == "on", false)) return "no dock bar " + w[1];
  } else if (verb == "bar" && w.size() == 3) {
    double width = 0, height = 0;
    if (!Number(w[1], &width) || !Number(w[2], &height) || width < 1 || height < 1 || width > 10000 || height > 10000)
      return "bar WIDTH HEIGHT (1 to 10000 pixels)";
    CRhinoUiDockBar* shown = nullptr;
    // The loop keeps the last visible bar, whereas Root and ShownTabs take the first. The bar is
    // moved to the origin with the size given.
    for (const auto& record : RhinoUiDockBarManager().Bars())
      if (record.bar->IsVisible()) shown = record.bar.get();
    if (shown == nullptr) return "no shown dock bar";
    shown->MoveWindow(0, 0, static_cast<int>(width), static_cast<int>(height), TRUE);
  } else if (verb == "language" && w.size() == 2) {
    // Each name maps to the Windows locale id stored in the appearance settings; ChangeAppSettings
    // then tells the host about the change.
    const std::pair<const char*, unsigned int> languages[] = {{"ENG", 1033}, {"JPN", 1041}, {"CHS", 2052}};
    const auto* found =
        std::find_if(std::begin(languages), std::end(languages), [&](const auto& l) { return w[1] == l.first; });
    if (found == std::end(languages)) return "language ENG, JPN or CHS";
    RhinoApp().AppSettings().AppearanceSettings().m_language_identifier = found->second;
    host_.ChangeAppSettings();
  } else if (verb == "file" && w.size() >= 2) {
    // One entry answers one file dialog. Every word is a path, and several paths answer a multiple
    // selection; only a lone "cancel" cancels.
    if (w.size() == 2 && w[1] == "cancel") {
      answers_.files.push_back(std::nullopt);
    } else {
      std::vector<std::wstring> paths;
      for (std::size_t i = 1; i < w.size(); ++i) paths.push_back(Wide(w[i]));
      answers_.files.push_back(paths);
    }
  } else if (verb == "folder" && w.size() == 2) {
    // One word per answer, so a folder path with blanks must be quoted.
    answers_.folders.push_back(w[1] == "cancel" ? std::nullopt : std::optional<std::wstring>(Wide(w[1])));
  } else if (verb == "colour" && (w.size() == 2 || w.size() == 4)) {
    int r = 0, g = 0, b = 0;
    // Either a lone "cancel" or exactly three channels; anything else fails the line and queues
    // nothing.
    if (w.size() == 2 && w[1] == "cancel")
      answers_.colours.push_back(std::nullopt);
    else if (w.size() == 4 && Channel(w[1], &r) && Channel(w[2], &g) && Channel(w[3], &b))
      answers_.colours.push_back(RGB(r, g, b));
    else
      return "colour R G B (0 to 255) or colour cancel";
  } else if (verb == "project" && (w.size() == 2 || w.size() == 3)) {
    // The revision is checked before the cancel test, so a bad revision fails even alongside
    // "cancel". Only the two-word form cancels; "project cancel 3" queues a path named cancel.
    double revision = -1;
    if (w.size() == 3 && (!Number(w[2], &revision) || !IsInt(revision))) return "bad revision " + w[2];
    if (w.size() == 2 && w[1] == "cancel")
      answers_.projects.push_back(std::nullopt);
    else
      answers_.projects.push_back(std::make_pair(Wide(w[1]), static_cast<int>(revision)));
  } else if (verb == "menu" && w.size() >= 2) {
    // The caption may hold blanks: the rest of the line, blanks as written.
    const std::string caption = RestOfLine(line, 1);
    // The text is matched against captions with "&" removed, or against command ids, when the next
    // popup menu opens.
    answers_.menus.push_back(caption == "cancel" ? std::nullopt : std::optional<std::wstring>(Wide(caption)));
  } else if (verb == "message" && w.size() == 2) {
    const std::pair<const char*, int> buttons[] = {
        {"ok", win32::IDOK}, {"cancel", win32::IDCANCEL}, {"yes", win32::IDYES}, {"no", win32::IDNO}};
    const auto* found =
        std::find_if(std::begin(buttons), std::end(buttons), [&](const auto& b) { return w[1] == b.first; });
    if (found == std::end(buttons)) return "message ok, cancel, yes or no";
    // Only these four words are accepted; the button ids go straight to the next message box.
    answers_.messages.push_back(found->second);
  } else if (verb == "tab" && w.size() == 2) {
    // The index is read with atoi. Both a missing tab control and a page index the control refuses
    // give "no tab".
    CRhinoUiTabPageCtrl* tabs = ShownTabs();
    if (tabs == nullptr) return "no tab " + w[1];
    tabs->SetFocus();  // the tab is clicked
    if (!tabs->SetActivePage(std::atoi(w[1].c_str()))) return "no tab " + w[1];
  } else if (verb == "page" && w.size() == 3) {
    CRhinoUiTabPageCtrl* tabs = ShownTabs();
    if (tabs == nullptr) return "no tab " + w[1];
    tabs->SetFocus();
    if (!tabs->SetActivePage(std::atoi(w[1].c_str()))) return "no tab " + w[1];
    gl_test_support::Image image;
    // The tab control's parent is drawn, so the picture holds the tab strip as well as the page.
    if (!DrawWindowPicture(*tabs->GetParent(), &image, &message)) return message;
    if (!gl_test_support::WritePng(image, w[2], &message)) return message;
    log_ << "page " << w[1] << " -> " << w[2] << " (" << image.width << " x " << image.height << ")\n";
  } else if (verb == "picture" && w.size() == 2) {
    // Draws the innermost open dialog, or else the first shown dock bar's client.
    CWnd* root = Root();
    if (root == nullptr) return "no shown dock bar or open dialog";
    gl_test_support::Image image;
    if (!DrawWindowPicture(*root, &image, &message)) return message;
    if (!gl_test_support::WritePng(image, w[1], &message)) return message;
    log_ << "picture -> " << w[1] << " (" << image.width << " x " << image.height << ")\n";
  } else if (verb == "unload" && w.size() == 1) {
    host_.UnloadPlugIn();
  } else {
    std::string error = RunControlVerb(w, line);
    // "?" means no control verb matched either.
    if (error != "?") return error;
    return "cannot read \"" + line + "\"";
  }
  return {};
}

// The verbs on a control of the root; "?" for a line that is none of them.
std::string Session::RunControlVerb(const std::vector<std::string>& w, const std::string& line) {
  const std::string& verb = w[0];
  // Each verb's word count. type, choose and select may take more words (text with blanks, several
  // rows); the others need exactly that many.
  const std::pair<const char*, std::size_t> shapes[] = {{"click", 2},  {"type", 3}, {"choose", 3},
                                                        {"slide", 3},  {"spin", 3}, {"check", 3},
                                                        {"select", 2}, {"cell", 4}, {"rightclick", 4}};
  const auto* shape =
      std::find_if(std::begin(shapes), std::end(shapes), [&](const auto& s) { return verb == s.first; });
  if (shape == std::end(shapes) || w.size() < shape->second) return "?";
  if (verb != "type" && verb != "choose" && verb != "select" && w.size() != shape->second) return "?";
  double id = 0;
  if (!Number(w[1], &id) || !IsInt(id)) return "bad control id " + w[1];
  // Root may be null; FindVisibleControl then finds nothing and the line fails.
  CWnd* root = Root();
  CWnd* control = FindVisibleControl(root, static_cast<int>(id));
  const std::string where = open_dialogs_.empty() ? " on the shown page" : " in the dialog";
  if (control == nullptr) return "no control " + w[1] + where;
  if (!control->IsWindowEnabled()) return "control " + w[1] + " is disabled";
  // The rest of the line, for texts typed or chosen.
  const std::string rest = RestOfLine(line, 2);
  std::vector<int> numbers;
  for (std::size_t i = 2; i < w.size(); ++i) {
    double n = 0;
    // One word that is not a whole number empties the list, so "choose 5 Red 2" has no numbers at
    // all.
    if (!Number(w[i], &n) || !IsInt(n)) {
      numbers.clear();
      break;
    }
    numbers.push_back(static_cast<int>(n));
  }
  auto* list = dynamic_cast<CListCtrl*>(control);
  // This is false whenever the control is not a list, so check, select and cell on any other
  // control fail with their usage message.
  auto row_ok = [&](int row) { return list != nullptr && row >= 0 && row < list->GetItemCount(); };
  if (verb == "click") {
    auto* button = dynamic_cast<CButton*>(control);
    if (button == nullptr) return "control " + w[1] + " is no button";
    button->TestClick();
  } else if (verb == "type") {
    if (auto* edit = dynamic_cast<CEdit*>(control)) {
      // As a person selects the text and types over it, key by key.
      const std::wstring text = Wide(rest);
      // The first character and the rest are typed in two calls, with different flags.
      edit->TestType(text.substr(0, 1).c_str(), false);
      if (text.size() > 1) edit->TestType(text.substr(1).c_str(), true);
    } else if (auto* combo = dynamic_cast<CComboBox*>(control)) {
      combo->TestType(Wide(rest).c_str());
    } else {
      return "control " + w[1] + " is no edit or combo box";
    }
  } else if (verb == "choose") {
    auto* combo = dynamic_cast<CComboBox*>(control);
    if (combo == nullptr) return "control " + w[1] + " is no combo box";
    // The row of that text, as a person reads the list; else of that index.
    int index = -1;
    for (int i = 0; i < combo->GetCount() && index < 0; ++i) {
      CString text;
      combo->GetLBText(i, text);
      if (ON_wString(text.GetString()).ToUtf8() == rest) index = i;
    }
    if (index < 0 && numbers.size() == 1) index = numbers[0];
    if (index < 0 || index >= combo->GetCount()) return "no item " + rest + " in combo box " + w[1];
    combo->TestChoose(index);
  } else if (verb == "slide") {
    auto* slider = dynamic_cast<CSliderCtrl*>(control);
    if (slider == nullptr) return "control " + w[1] + " is no slider";
    if (numbers.size() != 1) return "slide ID POSITION";
    // The thumb is dragged to the position, released there, and then the scroll is ended, in that
    // order, as a drag with the mouse does.
    slider->TestScroll(SB_THUMBTRACK, numbers[0]);
    slider->TestScroll(SB_THUMBPOSITION, numbers[0]);
    slider->TestScroll(SB_ENDSCROLL);
  } else if (verb == "spin") {
    auto* spin = dynamic_cast<CSpinButtonCtrl*>(control);
    if (spin == nullptr || numbers.size() != 1) return "spin ID STEPS on a spin control";
    spin->TestSpin(numbers[0]);
  } else if (verb == "check") {
    if (numbers.size() != 1 || !row_ok(numbers[0])) return "check ID ROW on a list's row";
    list->TestToggleCheck(numbers[0]);
  } else if (verb == "select") {
    for (int row : numbers)
      if (!row_ok(row)) return "select ID ROW... on a list's rows";
    // A word that is not a number empties numbers, so the count no longer matches: "select 7 1 x"
    // gives 0 + 2, not 4, and fails.
    if (numbers.size() + 2 != w.size()) return "select ID ROW... on a list's rows";
    list->TestSelectRows(numbers);
  } else if (verb == "cell" || verb == "rightclick") {
    // The column must be below the list's column count, and the row must be one of its items.
    if (numbers.size() != 2 || !row_ok(numbers[0]) || numbers[1] < 0 || numbers[1] >= list->GetColumnCount())
      return verb + " ID ROW COLUMN on a list's cell";
    if (verb == "cell")
      list->TestClickSubItem(numbers[0], numbers[1]);
    else
      list->TestRightClick(numbers[0], numbers[1]);
  }
  return {};
}

}  // namespace

// Lines are numbered from 1. The first failure stops the script with "line N: message" in error
// and a return of 1. A normal end returns 0.
int RunHostScript(std::istream& script, std::ostream& log, std::string* error) {
  Session session(log);
  std::string line;
  int number = 1;
  for (; std::getline(script, line); ++number) {
    const std::string message = session.Line(number, line);
    if (!message.empty()) {
      *error = "line " + std::to_string(number) + ": " + message;
      return 1;
    }
  }
  if (session.Recording()) {
    *error = "line " + std::to_string(number - 1) + ": a dialog block without ok or cancel";
    return 1;
  }
  return 0;
}

}  // namespace rhino_host
