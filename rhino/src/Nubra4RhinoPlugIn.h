/*
 * Declares the host's utility plug-in object, whose overrides report its identity, handle load and
 * unload, and read and write its document data.
 */
#pragma once
// The plug-in object: identity, load and unload.

#include "DeveloperState.h"
#include "rhino_sdk/rhinoSdk.h"

class CNubra4RhinoPlugIn : public CRhinoUtilityPlugIn {
 public:
  CNubra4RhinoPlugIn();
  ~CNubra4RhinoPlugIn() override;

  GUID PlugInID() const override;
  const wchar_t* PlugInName() const override;
  const wchar_t* PlugInVersion() const override;
  BOOL OnLoadPlugIn() override;
  void OnUnloadPlugIn() override;
  BOOL AddToPlugInHelpMenu() const override;
  BOOL OnDisplayPlugInHelp(HWND window) const override;
  BOOL CallWriteDocument(const CRhinoFileWriteOptions& options) override;
  // The plug-in's chunk of the document (DocumentData.cpp).
  BOOL WriteDocument(CRhinoDoc& doc, ON_BinaryArchive& archive, const CRhinoFileWriteOptions& options) override;
  BOOL ReadDocument(CRhinoDoc& doc, ON_BinaryArchive& archive, const CRhinoFileReadOptions& options) override;

 private:
  // Wide copy of the version text, returned by PlugInVersion.
  ON_wString m_plugin_version;
  // Published to the rest of the plug-in by the constructor and withdrawn by the destructor.
  nb4rhino::DeveloperState m_developer;
};

CNubra4RhinoPlugIn& Nubra4RhinoPlugIn();
