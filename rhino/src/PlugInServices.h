#pragma once
// The plug-in's small shared services, below every other part of it: error
// entries of the engine log, failures the user must know of, and the
// plug-in's folder.

#include <string>

#include "nubrabase/NubraBaseEnv.h"
#include "opennurbs/opennurbs.h"

class CRhinoPlugIn;

// A failure the user must know of: a message box with the pool's text of
// section/key followed by the detail (the engine's reason), and the same
// text as an error entry of the log.
void ShowFailure(const wchar_t* section, const wchar_t* key, const std::wstring& detail, const char* unit, int line);

// The key of a heading over lines of detail: one over a single line, many
// over more.
inline const wchar_t* HeadingKey(const std::wstring& lines, const wchar_t* one, const wchar_t* many) {
  return lines.find(L'\n') == std::wstring::npos ? one : many;
}

// Whether a file can be made in the folder (one is made and removed).
bool FolderIsWritable(const std::wstring& folder);

// The plug-in object enters itself when it is built and leaves when it goes,
// so that the parts below it can ask the host about the plug-in's file.
void SetPlugInObject(const CRhinoPlugIn* plug_in);

// Drive and folder of the plug-in file, ending with a separator; unchanged
// (and an error entry logged) when the host knows no file name.
void GetPlugInFolder(ON_wString& folder);

namespace nb4rhino {
// The name of a source unit: its file name without folders and extension.
inline std::string SourceUnit(const char* file) {
  std::string name = file != nullptr ? file : "";
  if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}
}  // namespace nb4rhino

// Log a failed precondition of this unit.
#define NB4RHINO_LOG_ERROR() \
  nbbase::g_NbWriteLog(2, nullptr, 0, false, nb4rhino::SourceUnit(__FILE__).c_str(), __LINE__)
#define NB4RHINO_SHOW_FAILURE(section, key, detail) \
  ShowFailure(section, key, detail, nb4rhino::SourceUnit(__FILE__).c_str(), __LINE__)
