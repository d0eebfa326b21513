#pragma once
// The headless host: what a test or the runner uses to load a plug-in,
// open documents, feed commands, move the mouse and draw views.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gl_test_support/Image.h"
#include "rhino_sdk/rhinoSdk.h"

namespace rhino_host {

struct PlugInExports {
  std::wstring name;
  std::wstring id;
  std::string version;
  int sdk_version = 0;
  int sdk_service_release = 0;
  int mfc_version = 0;
  int msc_version = 0;
  bool uses_mfc = false;
  std::wstring organization, address, country, phone, fax, email, website, update_url;
};

// One scripted answer to a getter.
struct Input {
  enum class Kind { kPoint, kObjects, kView, kOption, kCancel, kNothing };
  Kind kind = Kind::kNothing;
  ON_3dPoint point;          // kPoint, world coordinates
  std::wstring view;         // kPoint and kView: a view name ("" = active view)
  std::vector<ON_UUID> ids;  // kObjects
  std::wstring option;       // kOption: an option's English name
  static Input Point(const ON_3dPoint& p, std::wstring view = L"") {
    return {Kind::kPoint, p, std::move(view), {}, {}};
  }
  static Input Objects(std::vector<ON_UUID> ids) { return {Kind::kObjects, {}, {}, std::move(ids), {}}; }
  static Input View(std::wstring name) { return {Kind::kView, {}, std::move(name), {}, {}}; }
  static Input Option(std::wstring name) { return {Kind::kOption, {}, {}, {}, std::move(name)}; }
  static Input Cancel() { return {Kind::kCancel, {}, {}, {}, {}}; }
};

// Makes the objects a script's import step brings in, selected; false when
// the file cannot be imported.
using Importer = std::function<bool(CRhinoDoc& doc, const std::wstring& path)>;

class Host {
 public:
  static Host& Get();

  // dlopen (static objects run: the plug-in object first), InitInstance of
  // the module's application object, the exports, OnLoadPlugIn. False with a
  // message at the first failing step; the module is then released.
  bool LoadPlugIn(const std::string& path, std::string* error);
  // OnUnloadPlugIn, ExitInstance, dlclose.
  void UnloadPlugIn();
  CRhinoPlugIn* PlugIn() const;
  const PlugInExports& Exports() const;
  // The static objects of the loaded module in construction order:
  // "plug-in" and "command <English name>".
  const std::vector<std::string>& StaticOrder() const;
  const std::vector<CRhinoCommand*>& Commands() const;

  // Documents. A new document has the standard views Top, Front, Right and
  // Perspective (Perspective active) of the given size.
  CRhinoDoc& NewDocument(ON::LengthUnitSystem units = ON::LengthUnitSystem::Millimeters, int view_width = 400,
                         int view_height = 300);
  // The container of docs/host-document.md, written atomically.
  bool SaveDocument(const std::string& path, std::string* error);
  // Reads a container into a new document: OnBeginOpenDocument, each known
  // plug-in's chunk through ReadDocument, OnEndOpenDocument. Merging keeps
  // the open document (its units, views and objects) and raises the same
  // events and reads with the merge flag set; it needs an open document.
  bool OpenDocument(const std::string& path, std::string* error, bool merge = false);
  void CloseDocument();
  CRhinoDoc* ActiveDoc() const;
  CRhinoView* ActiveView() const;
  CRhinoView* FindView(const std::wstring& name) const;
  void SetActiveView(CRhinoView* view);
  CRhinoView* AddPageView(const wchar_t* name, int width, int height);
  // False, the name kept, for a name longer than a document holds
  // (kMaxViewNameBytes in UTF-8).
  bool RenameView(CRhinoView* view, const wchar_t* name);
  void CloseView(CRhinoView* view);
  void ChangeAppSettings();

  // Commands and input.
  void QueueInput(Input input);
  void ClearInput();
  bool HasInput() const;
  const std::vector<std::wstring>& PromptLog() const;
  CRhinoCommand::result RunCommand(const std::wstring& english_name, bool interactive = true);
  void SetImporter(Importer importer);
  bool HasImporter() const;
  // The commands the last RunScript calls ran, as written.
  const std::vector<std::wstring>& ScriptLog() const;

  // Idle: each cycle notifies every registered and enabled idle watcher.
  void Idle(int cycles = 1);

  // Mouse at a pixel of a view: the callbacks' OnBegin hooks, then (unless
  // one cleared continue_default) the plain hooks.
  void MouseDown(CRhinoView& view, CRhinoMouseCallback::mouse_button button, ON_2iPoint pixel, unsigned flags = 0);
  void MouseMove(CRhinoView& view, ON_2iPoint pixel, unsigned flags = 0);
  void MouseUp(CRhinoView& view, CRhinoMouseCallback::mouse_button button, ON_2iPoint pixel, unsigned flags = 0);
  // The wheel turned over a pixel of a view: each notch magnifies the view
  // 1.1 times about that pixel (a negative number shrinks it); the view is
  // invalidated.
  void MouseWheel(CRhinoView& view, ON_2iPoint pixel, int notches);
  // The object a click at the pixel picks: the one whose outline (as drawn)
  // passes nearest, within tolerance pixels; null for none.
  const CRhinoObject* PickObject(const CRhinoView& view, ON_2iPoint pixel, double tolerance = 3) const;
  // Resizes the view's window: the screen port becomes width x height and
  // the frustum keeps its height and centre; the view is invalidated.
  bool SetViewSize(CRhinoView& view, int width, int height);

  // Draws a view into a frame buffer of its screen-port size: background,
  // conduit channels 8, 16, 128, 256, then the draw callbacks' hooks; false
  // with a message when no GL context can be had. The frame buffer is kept
  // for the next view drawn at that size.
  bool DrawView(CRhinoView& view, gl_test_support::Image* image, std::string* error, bool printing = false);
  int draw_count(const CRhinoView& view) const;
  // Frame buffers made so far.
  int frame_buffers_made() const;
  // What InterruptDrawing answers during drawing (default: false).
  void SetInterruptDrawing(std::function<bool()> answer);
  // Fits the view to the document's objects and the draw callbacks' boxes.
  bool ZoomExtents(CRhinoView& view);

  // Internal use of the SDK classes.
  struct Registry;
  Registry& registry();

 private:
  Host();
  std::unique_ptr<Registry> registry_;
};

}  // namespace rhino_host
