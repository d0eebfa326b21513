// Running commands, scripts and getters from the scripted input queue.
#include <algorithm>
#include <cwctype>
#include <sstream>

#include "Registry.h"

using rhino_host::Input;
using rhino_host::State;

namespace {
// Finds a command in State().commands by its English name, comparing one wide character at a time
// with case folded. The size test runs first, so std::equal never reads past the shorter name. The
// first match in list order wins; for example "line" finds a command named "Line". Returns null
// when nothing matches.
CRhinoCommand* FindCommand(const std::wstring& name) {
  for (CRhinoCommand* c : State().commands) {
    ON_wString english(c->EnglishCommandName());
    if (english.Text().size() == name.size() &&
        std::equal(name.begin(), name.end(), english.Text().begin(),
                   [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); }))
      return c;
  }
  return nullptr;
}

// Binds the context to the open document's runtime serial number, or to 0 when no document is
// open, so CRhinoCommandContext::Document returns that document only while it is still the open
// one. command_depth counts how deeply commands are nested while this one runs. Every watcher is
// told the command ended and gets its result, whatever that result is.
CRhinoCommand::result Run(CRhinoCommand& command, CRhinoCommandContext::COMMAND_STYLE style) {
  auto& s = State();
  CRhinoCommandContext context;
  context.m_style = style;
  context.m_rhino_doc_sn = s.doc != nullptr ? s.doc->RuntimeSerialNumber() : 0;
  ++s.command_depth;
  CRhinoCommand::result result = command.RunCommand(context);
  --s.command_depth;
  s.Broadcast([&](CRhinoEventWatcher& w) { w.OnEndCommand(command, context, result); });
  return result;
}
}  // namespace

// Returns the open document only if it is the one the context was made for. After a document is
// closed and another is opened, the serial numbers differ and this returns null.
CRhinoDoc* CRhinoCommandContext::Document() const {
  CRhinoDoc* doc = State().doc.get();
  return doc != nullptr && doc->RuntimeSerialNumber() == m_rhino_doc_sn ? doc : nullptr;
}

// Getters

int CRhinoGet::AddCommandOption(const CRhinoCommandOptionName& name) {
  CRhinoCommandOption option;
  // Option indices start at 1 and follow the order options are added, so the third option gets
  // index 3. TakeOption records the zero-based position instead.
  option.m_option_index = static_cast<int>(options_.size()) + 1;
  option.m_english_option_name = name.m_english_option_name;
  options_.push_back(option);
  return option.m_option_index;
}

// Cancel and nothing pass through unchanged and no_result becomes failure. Every other outcome
// (option, point, view, object) counts as success.
CRhinoCommand::result CRhinoGet::CommandResult() const {
  switch (result_) {
    case cancel: return CRhinoCommand::cancel;
    case nothing: return CRhinoCommand::nothing;
    case no_result: return CRhinoCommand::failure;
    default: return CRhinoCommand::success;
  }
}

// Logs the prompt, then: an option input chooses a known option; cancel
// cancels; anything else is left to the caller.
bool CRhinoGet::TakeOption(const void* item) {
  // item must point to a rhino_host::Input.
  const auto& input = *static_cast<const Input*>(item);
  // Reset first, so a result that is not an option never leaves an old choice behind.
  chosen_option_ = -1;
  if (input.kind == Input::Kind::kCancel) return result_ = cancel, true;
  if (input.kind == Input::Kind::kNothing) return result_ = nothing, true;
  // Returning false tells the caller the input is of its own kind (point, view or objects) and is
  // left for the caller to handle.
  if (input.kind != Input::Kind::kOption) return false;
  // Matching is exact and case-sensitive on the English option name. The first option with that
  // name wins.
  for (std::size_t i = 0; i < options_.size(); ++i)
    if (options_[i].m_english_option_name.Text() == input.option) {
      chosen_option_ = static_cast<int>(i);
      return result_ = option, true;
    }
  return result_ = cancel, true;  // an unknown option ends the request
}

namespace {
// The next input, after logging the prompt; none cancels.
std::optional<Input> NextInput(const ON_wString& prompt) {
  // The prompt is logged before the queue is read, so a request that finds no input still leaves
  // its prompt in the log.
  auto& s = State();
  s.prompt_log.push_back(prompt.Text());
  return s.TakeInput();
}
}  // namespace

// Only options are wanted here, so any input TakeOption leaves unclaimed, such as a point or a
// view, cancels.
CRhinoGet::result CRhinoGetOption::GetOption() {
  auto input = NextInput(prompt_);
  if (!input) return result_ = cancel;
  if (TakeOption(&*input)) return result_;
  return result_ = cancel;
}

CRhinoGet::result CRhinoGetView::GetView() {
  auto input = NextInput(prompt_);
  if (!input) return result_ = cancel;
  if (TakeOption(&*input)) return result_;
  if (input->kind != Input::Kind::kView) return result_ = cancel;
  // The view is looked up by its name in the input. An unknown name cancels the request rather
  // than failing it.
  view_ = rhino_host::Host::Get().FindView(input->view);
  return result_ = view_ != nullptr ? view : cancel;
}

bool CRhinoGetPoint::Constrain(const ON_Curve& curve, bool) {
  // Only the curve's address is kept and the bool is ignored, so the curve must outlive this
  // getter's GetPoint calls.
  constraint_ = &curve;
  return true;
}

// Empty hooks for derived getters. GetPoint calls each of them once, with the final point.
void CRhinoGetPoint::OnMouseMove(CRhinoViewport&, UINT, const ON_3dPoint&, const ON_2iPoint*) {}
void CRhinoGetPoint::DynamicDraw(HDC, CRhinoViewport&, const ON_3dPoint&) {}

CRhinoGet::result CRhinoGetPoint::GetPoint(CRhinoView*, bool) {
  auto& s = State();
  auto input = NextInput(prompt_);
  if (!input) return result_ = cancel;
  if (TakeOption(&*input)) return result_;
  // A point input must also name a view that exists; a missing view cancels.
  if (input->kind != Input::Kind::kPoint) return result_ = cancel;
  view_ = rhino_host::Host::Get().FindView(input->view);
  if (view_ == nullptr) return result_ = cancel;
  ON_3dPoint p = input->point;
  // With a constraint, the point snaps to the closest point on the curve. If the closest-point
  // search fails, the raw point is kept.
  if (constraint_ != nullptr) {
    double t = 0;
    if (constraint_->GetClosestPoint(p, &t)) p = constraint_->PointAt(t);
  }
  // The document is inside the request while the mouse moves to the point.
  if (s.doc != nullptr) HostAccess::SetGetPoint(*s.doc, this);
  CRhinoViewport& viewport = view_->ActiveViewport();
  ON_Xform to_screen;
  ON_2iPoint pixel;
  // pixel stays default-constructed when no world-to-screen transform is available. Fractional
  // screen coordinates are truncated, so an x of 10.7 becomes 10.
  if (viewport.VP().GetXform(ON::world_cs, ON::screen_cs, to_screen)) {
    ON_3dPoint sp = to_screen * p;
    pixel = ON_2iPoint(static_cast<int>(sp.x), static_cast<int>(sp.y));
  }
  // The same point goes to OnMouseMove and then to DynamicDraw, both while the document holds this
  // getter.
  OnMouseMove(viewport, 0, p, &pixel);
  DynamicDraw(nullptr, viewport, p);
  // The document's pointer to this getter is cleared before returning, so it never outlives the
  // request.
  if (s.doc != nullptr) HostAccess::SetGetPoint(*s.doc, nullptr);
  point_ = p;
  return result_ = point;
}

// The default accepts every object; derived getters narrow the choice.
bool CRhinoGetObject::CustomGeometryFilter(const CRhinoObject*, const ON_Geometry*, int) const { return true; }

bool CRhinoGetObject::Accepts(const CRhinoObject* object) const {
  if (object == nullptr) return false;
  // A filter_ of 0 means no type filter at all.
  if (filter_ != 0) {
    unsigned type = object->ObjectType();
    // A planar surface is a brep face: surface and polysurface filters take it.
    if (type == CRhinoObject::surface && (filter_ & (surface_object | polysrf_object))) type = filter_;
    // Example: a surface object with filter_ set to polysrf_object alone has its type replaced by
    // filter_, so it passes. A curve object under the same filter gives 0 and is rejected.
    if ((type & filter_) == 0) return false;
  }
  // The custom filter runs last, with sub-index -1 for the whole object.
  return CustomGeometryFilter(object, object->Geometry(), -1);
}

CRhinoGet::result CRhinoGetObject::GetObjects(int min_count, int max_count) {
  auto& s = State();
  objects_.clear();
  // With already_selected_, the document's current selection is tried first. If the accepted
  // objects fit the counts, they are used without reading any input; otherwise they are discarded
  // and input is read as usual.
  if (already_selected_ && s.doc != nullptr) {
    for (const CRhinoObject* o : s.doc->SelectedObjects())
      if (Accepts(o)) objects_.emplace_back(o);
    // A min_count below 1 counts as 1, and a max_count of 0 or less means no upper limit. For
    // example, min 2 and max 0 with 3 accepted objects succeeds.
    if (static_cast<int>(objects_.size()) >= std::max(1, min_count) &&
        (max_count <= 0 || static_cast<int>(objects_.size()) <= max_count))
      return result_ = object;
    objects_.clear();
  }
  auto input = NextInput(prompt_);
  if (!input) return result_ = cancel;
  if (TakeOption(&*input)) return result_;
  if (input->kind != Input::Kind::kObjects || s.doc == nullptr) return result_ = cancel;
  // Unknown ids and objects the filter rejects are dropped silently. Only the number left decides
  // the result.
  for (const ON_UUID& id : input->ids) {
    const CRhinoObject* o = s.doc->LookupObject(id);
    if (Accepts(o)) objects_.emplace_back(o);
  }
  int n = static_cast<int>(objects_.size());
  // Too few or too many objects after filtering cancels, and no objects are kept.
  if (n < std::max(1, min_count) || (max_count > 0 && n > max_count)) {
    objects_.clear();
    return result_ = cancel;
  }
  return result_ = object;
}

// Application

CRhinoApp& RhinoApp() {
  // Created once on first use and never deleted, so the reference stays valid for the rest of the
  // process.
  static CRhinoApp* app = new CRhinoApp();
  return *app;
}
CRhinoDoc* CRhinoApp::ActiveDoc() const { return State().doc.get(); }
CRhinoView* CRhinoApp::ActiveView() const { return State().active_view; }
// Printed text goes into the prompt log alongside the prompts, marked by its prefix.
void CRhinoApp::Print(const wchar_t* text) { State().prompt_log.push_back(std::wstring(L"print: ") + text); }

bool CRhinoApp::ExecuteCommand(unsigned int doc_serial, const wchar_t* english_name) {
  auto& s = State();
  // Runs only against the open document named by doc_serial. Returns true once the command is
  // found and run; the command's own result is not reported.
  if (s.doc == nullptr || s.doc->RuntimeSerialNumber() != doc_serial || english_name == nullptr) return false;
  CRhinoCommand* command = FindCommand(english_name);
  if (command == nullptr) return false;
  Run(*command, CRhinoCommandContext::interactive);
  return true;
}

// The script language: words separated by blanks; a leading "~", "_" and
// "-" only say how a command is named or shown. "_Enter" ends a command's
// input, "_Cancel" and "_Delete" are the host's own; "_-Import <path>"
// takes the text up to the next "_Enter" as the path, as it stands (blanks
// kept; a path that is one quoted word loses its quotes). Other words run
// plug-in commands.
bool CRhinoApp::RunScript(unsigned int doc_serial, const wchar_t* script, int) {
  auto& s = State();
  if (s.doc == nullptr || s.doc->RuntimeSerialNumber() != doc_serial || script == nullptr) return false;
  // The script is logged before it is parsed, including a script that then fails.
  s.script_log.push_back(script);
  // Words are separated by blanks; a double-quoted stretch keeps its blanks
  // and loses the quotes, so a quoted path is one word whatever it holds.
  struct Token {
    std::wstring word;
    bool quoted;
    // begin is where the token starts in the script and end is one past its last character; both
    // count any quotes.
    std::size_t begin, end;  // in the script
  };
  std::vector<Token> tokens;
  {
    const std::wstring text = script;
    Token token{{}, false, 0, 0};
    bool in_word = false, quoted = false;
    // The loop runs one step past the end with a NUL character, so the last word is flushed like
    // any other.
    for (std::size_t at = 0;; ++at) {
      const wchar_t c = at < text.size() ? text[at] : L'\0';
      // Example: _-Import "my file.3dm" _Enter gives three tokens, the middle one the word my
      // file.3dm with quoted set. A quote left unclosed runs on to the end of the script.
      if (c == L'\0' || (!quoted && std::iswspace(c))) {
        if (in_word) token.end = at, tokens.push_back(token);
        token = Token{{}, false, 0, 0};
        in_word = false;
        if (c == L'\0') break;
        continue;
      }
      // begin is set on the token's first character even when that is a quote, so a span cut from
      // the script keeps its quotes.
      if (!in_word) token.begin = at;
      in_word = true;
      if (c == L'"') {
        quoted = !quoted;
        token.quoted = true;
        continue;
      }
      token.word.push_back(c);
    }
  }
  // Strips any run of leading "~", "_" and "-", so "_-Import" becomes "Import".
  auto bare = [](std::wstring w) {
    while (!w.empty() && (w[0] == L'~' || w[0] == L'_' || w[0] == L'-')) w.erase(0, 1);
    return w;
  };
  bool ok = true;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    std::wstring word = bare(tokens[i].word);
    std::wstring lower = word;
    for (auto& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    // Enter and Cancel are skipped here; they do not undo a command that has already run.
    if (lower == L"enter" || lower == L"cancel") {
      continue;
    } else if (lower == L"delete") {
      // Deletes every object that is selected at this point in the script.
      for (const CRhinoObject* o : s.doc->SelectedObjects()) s.doc->DeleteObject(CRhinoObjRef(o));
    } else if (lower == L"import") {
      // i moves past Import, then up to the first unquoted word that strips to exactly "Enter".
      // The loop's own increment then steps over that word.
      const std::size_t first = ++i;
      while (i < tokens.size() && (tokens[i].quoted || bare(tokens[i].word) != L"Enter")) ++i;
      std::wstring path;
      // A single quoted token gives its unquoted word. Otherwise the path is the raw script text
      // from the first token to the last, blanks kept, so my file.3dm _Enter gives "my file.3dm".
      // With no words before Enter the path stays empty.
      if (i == first + 1 && tokens[first].quoted)
        path = tokens[first].word;
      else if (i > first)
        path = std::wstring(script + tokens[first].begin, script + tokens[i - 1].end);
      s.doc->UnselectAll();
      // Without an importer the import fails. Once ok is false it stays false, but the words after
      // this one still run.
      ok = s.importer ? s.importer(*s.doc, path) && ok : false;
    } else if (CRhinoCommand* command = FindCommand(word)) {
      // Only success keeps ok true; nothing, cancel or failure make the whole script report false,
      // and the words after still run.
      ok = Run(*command, CRhinoCommandContext::script) == CRhinoCommand::success && ok;
    } else {
      // An unknown word fails the script but does not stop it.
      ok = false;
    }
  }
  return ok;
}

namespace rhino_host {

void Host::QueueInput(Input input) { registry_->input.push_back(std::move(input)); }
void Host::ClearInput() { registry_->input.clear(); }
bool Host::HasInput() const { return !registry_->input.empty(); }
const std::vector<std::wstring>& Host::PromptLog() const { return registry_->prompt_log; }
const std::vector<std::wstring>& Host::ScriptLog() const { return registry_->script_log; }
void Host::SetImporter(Importer importer) { registry_->importer = std::move(importer); }
bool Host::HasImporter() const { return static_cast<bool>(registry_->importer); }

// Unlike ExecuteCommand, this does not check for a document, and it reports unknown_command when
// the name matches no command.
CRhinoCommand::result Host::RunCommand(const std::wstring& english_name, bool interactive) {
  CRhinoCommand* command = FindCommand(english_name);
  if (command == nullptr) return CRhinoCommand::unknown_command;
  return Run(*command, interactive ? CRhinoCommandContext::interactive : CRhinoCommandContext::script);
}

}  // namespace rhino_host
