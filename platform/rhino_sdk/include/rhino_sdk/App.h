#pragma once
// The application: documents, views, commands and scripts as a plug-in sees them.

#include "rhino_sdk/Command.h"
#include "rhino_sdk/DockBar.h"
#include "rhino_sdk/View.h"

class CRhinoAppModelAidSettings {
 public:
  bool m_ortho_lock_to_cplane = false;
};
class CRhinoAppAppearanceSettings {
 public:
  unsigned int m_language_identifier = 1033;
};
class CRhinoAppSettings {
 public:
  CRhinoAppModelAidSettings& ModelAidSettings() { return model_aid_; }
  CRhinoAppAppearanceSettings& AppearanceSettings() { return appearance_; }
  unsigned int LanguageIdentifier() const { return appearance_.m_language_identifier; }
  COLORREF ActiveLayerColor() const { return active_layer_colour_; }
  void SetActiveLayerColor(COLORREF colour) { active_layer_colour_ = colour; }

 private:
  CRhinoAppModelAidSettings model_aid_;
  CRhinoAppAppearanceSettings appearance_;
  COLORREF active_layer_colour_ = RGB(0, 0, 0);
};

class CRhinoApp {
 public:
  CRhinoDoc* ActiveDoc() const;
  CRhinoView* ActiveView() const;
  // Runs a command by English name on a document; false for an unknown name.
  bool ExecuteCommand(unsigned int doc_serial, const wchar_t* english_name);
  // Runs a script of commands through the host's interpreter; false when a
  // command of it is unknown or fails.
  bool RunScript(unsigned int doc_serial, const wchar_t* script, int echo_mode = 1);
  CRhinoAppSettings& AppSettings() { return settings_; }
  // Null: the host has no main window.
  CWnd* MainWnd() const { return nullptr; }
  HWND MainWindowHandle() const { return nullptr; }
  CRhinoUiDockBarManager& RhinoUiDockBarManager() { return ::RhinoUiDockBarManager(); }
  void Print(const wchar_t* text);

 private:
  CRhinoAppSettings settings_;
};
CRhinoApp& RhinoApp();
