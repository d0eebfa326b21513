/*
 * Declares three kinds of host hooks that a plug-in derives from. An idle watcher gets Notify
 * calls. An event watcher has empty virtual handlers for document, view, command and object
 * events, so a subclass overrides only the ones it needs. A mouse callback sees mouse input in any
 * view. None of the three can be copied, and each starts disabled: a derived object must call
 * Enable, and Register where the class has one, before the host treats it as active.
 */
#pragma once
// Idle notifications, document and view events, mouse callbacks.

#include "rhino_sdk/Command.h"
#include "rhino_sdk/View.h"

class CRhinoIsIdle {
 public:
  // The plug-in id given here is kept for the life of the watcher.
  explicit CRhinoIsIdle(const ON_UUID& plug_in_id);
  virtual ~CRhinoIsIdle();
  CRhinoIsIdle(const CRhinoIsIdle&) = delete;
  CRhinoIsIdle& operator=(const CRhinoIsIdle&) = delete;
  bool Register();
  bool UnRegister();
  void Enable(bool enable = true) { enabled_ = enable; }
  bool IsEnabled() const { return enabled_; }
  bool IsRegistered() const { return registered_; }
  // Host::Idle calls this once per cycle, and only for a watcher that is both registered and
  // enabled; calling Enable alone is not enough.
  virtual void Notify(long idle_count) = 0;

 private:
  ON_UUID plug_in_id_;
  // Registration and enabling are independent flags: Enable never registers, and Register leaves
  // the enabled flag as it was.
  bool registered_ = false;
  bool enabled_ = false;
};

class CRhinoEventWatcher {
 public:
  CRhinoEventWatcher();
  virtual ~CRhinoEventWatcher();
  CRhinoEventWatcher(const CRhinoEventWatcher&) = delete;
  CRhinoEventWatcher& operator=(const CRhinoEventWatcher&) = delete;
  bool Register();
  bool UnRegister();
  void Enable(bool enable = true) { enabled_ = enable; }
  bool IsEnabled() const { return enabled_; }

  virtual void OnNewDocument(CRhinoDoc&) {}
  virtual void OnCloseDocument(CRhinoDoc&) {}
  // The unused parameters are cast to void so that this empty default body compiles without
  // unused-parameter warnings; overrides can simply name and use them.
  virtual void OnBeginOpenDocument(CRhinoDoc&, const wchar_t* path, BOOL merge, BOOL reference) {
    (void)path, (void)merge, (void)reference;
  }
  virtual void OnEndOpenDocument(CRhinoDoc&, const wchar_t* path, BOOL merge, BOOL reference) {
    (void)path, (void)merge, (void)reference;
  }
  virtual void OnDestroyView(CRhinoView*) {}
  virtual void OnSetActiveView(CRhinoView*) {}
  virtual void OnRenameView(CRhinoView*) {}
  virtual void OnAppSettingsChanged() {}
  virtual void OnEndCommand(const CRhinoCommand&, const CRhinoCommandContext&, CRhinoCommand::result) {}
  virtual void OnDeleteObject(CRhinoDoc&, CRhinoObject&) {}
  // The same void casts keep the default body warning-free while a subclass gets both the replaced
  // object and its replacement.
  virtual void OnReplaceObject(CRhinoDoc&, CRhinoObject& old_object, CRhinoObject& new_object) {
    (void)old_object, (void)new_object;
  }

 private:
  bool registered_ = false;
  bool enabled_ = false;
};

// Mouse events of any view. The OnBegin hooks run before the host's own
// handling; clearing continue_default stops it and the later hooks.
class CRhinoMouseCallback {
 public:
  // Move hooks take no button argument; these values name the button only for down, up and
  // double-click events.
  enum mouse_button { no_mouse_button = 0, left_mouse_button = 1, right_mouse_button = 2, middle_mouse_button = 3 };
  CRhinoMouseCallback();
  virtual ~CRhinoMouseCallback();
  CRhinoMouseCallback(const CRhinoMouseCallback&) = delete;
  CRhinoMouseCallback& operator=(const CRhinoMouseCallback&) = delete;
  void Enable(bool enable = true) { enabled_ = enable; }
  bool IsEnabled() const { return enabled_; }

  virtual void OnBeginMouseDown(unsigned int view_serial, mouse_button button, unsigned int flags,
                                const ON_2iPoint& point, bool& continue_default);
  virtual void OnMouseDown(unsigned int view_serial, mouse_button button, unsigned int flags, const ON_2iPoint& point);
  virtual void OnBeginMouseMove(unsigned int view_serial, unsigned int flags, const ON_2iPoint& point);
  virtual void OnMouseMove(unsigned int view_serial, unsigned int flags, const ON_2iPoint& point);
  virtual void OnBeginMouseUp(unsigned int view_serial, mouse_button button, unsigned int flags,
                              const ON_2iPoint& point, bool& continue_default);
  virtual void OnMouseUp(unsigned int view_serial, mouse_button button, unsigned int flags, const ON_2iPoint& point);
  virtual void OnMouseDblClk(unsigned int view_serial, mouse_button button, unsigned int flags,
                             const ON_2iPoint& point);

 private:
  // Starts false, so a newly constructed callback is ignored until Enable is called.
  bool enabled_ = false;
};
