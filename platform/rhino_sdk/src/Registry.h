#pragma once
// The host's state, shared by the SDK classes' implementations.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gl_test_support/OffscreenGl.h"
#include "rhino_sdk/Host.h"

namespace rhino_host {

struct Host::Registry {
  // The module being loaded, and what its static objects entered.
  void* module = nullptr;
  std::string module_path;
  CRhinoPlugIn* plug_in = nullptr;
  bool loading = false;
  PlugInExports exports;
  std::vector<std::string> static_order;
  std::vector<CRhinoCommand*> commands;
  std::vector<CRhinoPlugIn*> plug_ins;  // every live plug-in object

  std::vector<CRhinoDisplayConduit*> conduits;
  std::vector<CRhinoDrawCallback*> draw_callbacks;
  std::vector<CRhinoIsIdle*> idles;
  std::vector<CRhinoEventWatcher*> watchers;
  std::vector<CRhinoMouseCallback*> mouse_callbacks;
  long idle_count = 0;

  std::unique_ptr<CRhinoDoc> doc;
  CRhinoView* active_view = nullptr;
  std::map<unsigned int, CRhinoView*> views_by_serial;
  unsigned int next_serial = 1;

  std::deque<Input> input;
  std::vector<std::wstring> prompt_log;
  std::vector<std::wstring> script_log;
  Importer importer;
  int command_depth = 0;

  std::function<bool()> interrupt;
  std::unique_ptr<gl_test_support::OffscreenGl> gl;
  // The frame buffer views draw into (GL names), kept while the size stays
  // as the modeller keeps its own: a new one is fresh memory that the
  // driver's first clear faults in page by page.
  struct Frame {
    unsigned int fbo = 0, colour = 0, depth = 0;
    int width = 0, height = 0;
  } frame;
  int frames_made = 0;
  std::map<const CRhinoView*, int> draw_counts;
  bool drawing = false;

  // Events to every registered, enabled watcher (a copy: a handler may
  // unregister).
  template <class F>
  void Broadcast(F&& f) {
    auto copy = watchers;
    for (CRhinoEventWatcher* w : copy)
      if (w->IsEnabled()) f(*w);
  }
  std::optional<Input> TakeInput() {
    if (input.empty()) return std::nullopt;
    Input front = input.front();
    input.pop_front();
    return front;
  }
};

inline Host::Registry& State() { return Host::Get().registry(); }

template <class T>
void Erase(std::vector<T*>& v, const T* item) {
  v.erase(std::remove(v.begin(), v.end(), item), v.end());
}

}  // namespace rhino_host

// Reaches the private parts of documents for the host.
class HostAccess {
 public:
  static std::vector<std::unique_ptr<CRhinoView>>& Views(CRhinoDoc& doc) { return doc.views_; }
  static void SetPath(CRhinoDoc& doc, const wchar_t* path) { doc.path_ = path; }
  static void SetGetPoint(CRhinoDoc& doc, CRhinoGetPoint* get) { doc.current_get_point_ = get; }
  static void SetViewId(CRhinoView& view, const ON_UUID& id) { view.id_ = id; }
};
