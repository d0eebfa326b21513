#pragma once
// The plug-in object and the values of the plug-in declaration.

#include "mfc/afxwin.h"
#include "opennurbs/opennurbs.h"

using UUID = ON_UUID;
using GUID = ON_UUID;

class CRhinoDoc;

// What a plug-in module built against this SDK exports.
inline constexpr int RHINO_SDK_VERSION = 201;
inline constexpr int RHINO_SDK_SERVICE_RELEASE = 3;
inline constexpr int RHINO_PLUG_IN_MFC_VERSION = 0x0E00;
inline constexpr int RHINO_PLUG_IN_MSC_VERSION = 1929;
#define RHINO_PLUG_IN_EXPORT extern "C" __attribute__((visibility("default")))

class CRhinoFileWriteOptions {
 public:
  ON_wString m_file_path;
};
class CRhinoFileReadOptions {
 public:
  // The full path of the document being read.
  ON_wString m_file_path;
  // The file is merged into the open document rather than opened.
  bool m_merge = false;
  const wchar_t* FilePath() const { return m_file_path.Array(); }
};

// The base of every plug-in. Constructing one enters it as the plug-in of the
// module being loaded: it must be the first static object of its module.
class CRhinoPlugIn {
 public:
  CRhinoPlugIn();
  virtual ~CRhinoPlugIn();
  CRhinoPlugIn(const CRhinoPlugIn&) = delete;
  CRhinoPlugIn& operator=(const CRhinoPlugIn&) = delete;

  virtual GUID PlugInID() const = 0;
  virtual const wchar_t* PlugInName() const = 0;
  virtual const wchar_t* PlugInVersion() const = 0;
  virtual BOOL OnLoadPlugIn();
  virtual void OnUnloadPlugIn();
  virtual BOOL AddToPlugInHelpMenu() const;
  virtual BOOL OnDisplayPlugInHelp(HWND window) const;
  virtual BOOL CallWriteDocument(const CRhinoFileWriteOptions& options);
  virtual BOOL WriteDocument(CRhinoDoc& doc, ON_BinaryArchive& archive, const CRhinoFileWriteOptions& options);
  virtual BOOL ReadDocument(CRhinoDoc& doc, ON_BinaryArchive& archive, const CRhinoFileReadOptions& options);

  // The module's file as the host loaded it (absolute); empty before.
  void GetPlugInFileName(ON_wString& path) const;
  int help_requests() const { return help_requests_; }

 private:
  mutable int help_requests_ = 0;
};

class CRhinoUtilityPlugIn : public CRhinoPlugIn {};
