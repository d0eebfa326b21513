// Idle watchers, event watchers and mouse callbacks.
#include "Registry.h"

using rhino_host::State;

CRhinoIsIdle::CRhinoIsIdle(const ON_UUID& plug_in_id) : plug_in_id_(plug_in_id) {}
// Destruction unregisters, so the host does not keep the pointer after destruction.
CRhinoIsIdle::~CRhinoIsIdle() { UnRegister(); }
bool CRhinoIsIdle::Register() {
  // Registering twice returns false and adds no second entry. UnRegister likewise returns false
  // when not registered.
  if (registered_) return false;
  State().idles.push_back(this);
  return registered_ = true;
}
bool CRhinoIsIdle::UnRegister() {
  if (!registered_) return false;
  rhino_host::Erase(State().idles, this);
  registered_ = false;
  return true;
}

CRhinoEventWatcher::CRhinoEventWatcher() = default;
CRhinoEventWatcher::~CRhinoEventWatcher() { UnRegister(); }
bool CRhinoEventWatcher::Register() {
  if (registered_) return false;
  State().watchers.push_back(this);
  return registered_ = true;
}
bool CRhinoEventWatcher::UnRegister() {
  if (!registered_) return false;
  rhino_host::Erase(State().watchers, this);
  registered_ = false;
  return true;
}

// Mouse callbacks join the list on construction, not through Register, and stay until destroyed;
// IsEnabled decides whether they are called.
CRhinoMouseCallback::CRhinoMouseCallback() { State().mouse_callbacks.push_back(this); }
CRhinoMouseCallback::~CRhinoMouseCallback() { rhino_host::Erase(State().mouse_callbacks, this); }
void CRhinoMouseCallback::OnBeginMouseDown(unsigned, mouse_button, unsigned, const ON_2iPoint&, bool&) {}
void CRhinoMouseCallback::OnMouseDown(unsigned, mouse_button, unsigned, const ON_2iPoint&) {}
void CRhinoMouseCallback::OnBeginMouseMove(unsigned, unsigned, const ON_2iPoint&) {}
void CRhinoMouseCallback::OnMouseMove(unsigned, unsigned, const ON_2iPoint&) {}
void CRhinoMouseCallback::OnBeginMouseUp(unsigned, mouse_button, unsigned, const ON_2iPoint&, bool&) {}
void CRhinoMouseCallback::OnMouseUp(unsigned, mouse_button, unsigned, const ON_2iPoint&) {}
void CRhinoMouseCallback::OnMouseDblClk(unsigned, mouse_button, unsigned, const ON_2iPoint&) {}

namespace rhino_host {

void Host::Idle(int cycles) {
  auto& s = *registry_;
  for (int i = 0; i < cycles; ++i) {
    // The list is copied for each cycle, so an idle handler may unregister itself or others during
    // Notify.
    auto copy = s.idles;
    for (CRhinoIsIdle* idle : copy)
      if (idle->IsEnabled()) idle->Notify(s.idle_count);
    ++s.idle_count;
  }
}

namespace {
template <class Begin, class Then>
void Dispatch(Begin begin, Then then) {
  // One snapshot serves both passes, so callbacks added during the first pass are not called in
  // the second.
  auto copy = State().mouse_callbacks;
  bool continue_default = true;
  // Every enabled callback's begin handler runs even after one has cleared the flag. Any single
  // one clearing it suppresses the whole second pass.
  for (CRhinoMouseCallback* c : copy)
    if (c->IsEnabled()) begin(*c, continue_default);
  if (!continue_default) return;
  for (CRhinoMouseCallback* c : copy)
    if (c->IsEnabled()) then(*c);
}
}  // namespace

void Host::MouseDown(CRhinoView& view, CRhinoMouseCallback::mouse_button button, ON_2iPoint pixel, unsigned flags) {
  // The view's runtime serial number is what tells callbacks which view the event came from.
  unsigned serial = view.RuntimeSerialNumber();
  Dispatch([&](CRhinoMouseCallback& c, bool& go) { c.OnBeginMouseDown(serial, button, flags, pixel, go); },
           [&](CRhinoMouseCallback& c) { c.OnMouseDown(serial, button, flags, pixel); });
}

void Host::MouseMove(CRhinoView& view, ON_2iPoint pixel, unsigned flags) {
  unsigned serial = view.RuntimeSerialNumber();
  // The move handler ignores the flag, so the second pass always runs for moves.
  Dispatch([&](CRhinoMouseCallback& c, bool&) { c.OnBeginMouseMove(serial, flags, pixel); },
           [&](CRhinoMouseCallback& c) { c.OnMouseMove(serial, flags, pixel); });
}

void Host::MouseUp(CRhinoView& view, CRhinoMouseCallback::mouse_button button, ON_2iPoint pixel, unsigned flags) {
  unsigned serial = view.RuntimeSerialNumber();
  Dispatch([&](CRhinoMouseCallback& c, bool& go) { c.OnBeginMouseUp(serial, button, flags, pixel, go); },
           [&](CRhinoMouseCallback& c) { c.OnMouseUp(serial, button, flags, pixel); });
}

}  // namespace rhino_host
