#include "CadImport.h"

#include <set>
#include <string>

#include "ConverterProcess.h"
#include "PlugInServices.h"
#include "nubrabase/NbmModel.h"
#include "nubrabase/NubraBaseEnv.h"
#include "rhino_sdk/rhinoSdk.h"
#include "win32/Shell.h"

using nbbase::NubraBaseEnv;

namespace nb4rhino {

namespace {

// Folder part of a path, without the trailing separator; "" for a bare name.
std::wstring FolderOf(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The separator the platform wrote the path with (the one before its file
// name); the host's import opens the path as it is given.
wchar_t SeparatorOf(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L'\\' : path[slash];
}

// File name of a path without its extension.
std::wstring StemOf(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return name;
}

bool FileExists(const std::wstring& path) { return win32::PathFileExistsW(path.c_str()) != 0; }

bool RunScript(CRhinoDoc* doc, const std::wstring& script) {
  return doc != nullptr && RhinoApp().RunScript(doc->RuntimeSerialNumber(), script.c_str(), 0);
}

// The model's total matrix (column after column, translation in mm) as a
// transform of document units.
ON_Xform PlacementOf(const nbbase::NbmRefModel& model, const CRhinoDoc& doc) {
  double elements[16];
  model.GetTotalMatrix(elements);
  double m[4][4];
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) m[row][column] = elements[column * 4 + row];
  const double scale = ON::UnitScale(ON::LengthUnitSystem::Millimeters, doc.UnitSystem());
  for (int row = 0; row < 3; ++row) m[row][3] *= scale;
  return ON_Xform(m);
}

void DeleteImportedObjects(CRhinoDoc* doc, std::vector<ON_UUID>& ids) {
  // Deleted one by one: the user's selection is neither used nor touched.
  if (doc != nullptr)
    for (const ON_UUID& id : ids)
      if (const CRhinoObject* object = doc->LookupObject(id)) doc->DeleteObject(CRhinoObjRef(object));
  ids.clear();
}

// Imports the STEP file and places what it made; the ids go to ids.
void ImportModelFile(CRhinoDoc* doc, const nbbase::NbmRefModel& model, const std::wstring& stepPath,
                     std::vector<ON_UUID>& ids) {
  if (doc == nullptr) return;
  // The objects the import makes are those that were not there before it;
  // whatever else is selected stays the user's.
  std::set<ON_UUID> before;
  for (const CRhinoObject* object : doc->Objects()) before.insert(object->Id());
  if (!RunScript(doc, BuildImportScript(stepPath))) {
    NB4RHINO_SHOW_FAILURE(L"ImportCAD", L"ImportFailed", stepPath);
    return;
  }
  std::vector<ON_UUID> made;
  for (const CRhinoObject* object : doc->Objects())
    if (before.count(object->Id()) == 0) made.push_back(object->Id());
  const ON_Xform placement = PlacementOf(model, *doc);
  for (const ON_UUID& id : made) {
    const CRhinoObject* object = doc->LookupObject(id);
    if (object == nullptr) continue;
    // Kept even when it cannot be moved: it is ours to delete next time.
    if (doc->TransformObject(CRhinoObjRef(object), placement, true, false, false) == nullptr) NB4RHINO_LOG_ERROR();
    ids.push_back(id);
  }
}

}  // namespace

std::wstring BuildImportScript(const std::wstring& stepPath) { return L"~_-Import " + stepPath + L" _Enter"; }

void ImportReferenceModels(nbbase::NbmFiles& files, std::vector<ON_UUID>& cadObjectIds) {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  bool clear = true;
  NubraBaseEnv::ReadUserConfig(L"ImportCAD", L"ClearCADModels", clear);
  if (clear) DeleteImportedObjects(doc, cadObjectIds);

  ON_wString pluginFolder;
  GetPlugInFolder(pluginFolder);
  const std::wstring folder = static_cast<const wchar_t*>(pluginFolder);
  const std::wstring translator = TranslatorProgram(folder);
  bool translatorLookedFor = false, translatorFound = false;
  // Models told of at the end, one message for each kind of failure.
  std::wstring missing, untranslated;
  const std::wstring project = files.GetLastReadProjectFilePath();
  const wchar_t separator = SeparatorOf(project);
  const std::wstring modelFolder = FolderOf(project) + separator + L"CadModel" + separator;

  for (const nbbase::NbmRefModel* model : files.GetRefModelArray()) {
    if (model == nullptr) continue;
    RunScript(doc, L"_Cancel _Enter");
    if (!model->IsShow()) {
      RunScript(doc, L"_Cancel _Enter");
      continue;
    }
    const std::wstring stem = modelFolder + StemOf(model->GetFlgFilePath());
    const std::wstring stepPath = stem + L".stp", gavPath = stem + L".gav";
    if (!IsQuotablePath(stepPath) || !IsQuotablePath(translator)) {
      // A double quote cannot stand in a quoted argument: the path that holds
      // one is named with why.
      const std::wstring& unquotable = IsQuotablePath(stepPath) ? translator : stepPath;
      NB4RHINO_SHOW_FAILURE(L"ImportCAD", L"ImportFailed",
                            unquotable + L": " + NubraBaseEnv::LoadStringW(L"ImportCAD", L"StartBadText"));
      continue;
    }
    // A STEP file already there is reused, however old.
    if (!FileExists(stepPath)) {
      if (!FileExists(gavPath)) {
        missing += L"\n" + gavPath;
        continue;
      }
      if (!translatorLookedFor) {
        translatorFound = FileExists(translator);
        translatorLookedFor = true;
      }
      if (!translatorFound) {
        untranslated += L"\n" + gavPath;
        continue;
      }
      if (!RunConverterProcess(BuildConverterCommandLine(translator, gavPath, stepPath), modelFolder, gavPath))
        continue;
      if (!FileExists(stepPath)) {
        // Success reported, nothing written: nothing to import.
        NB4RHINO_LOG_ERROR();
        continue;
      }
    }
    ImportModelFile(doc, *model, stepPath, cadObjectIds);
    RunScript(doc, L"_Cancel _Enter");
  }
  if (!missing.empty()) NB4RHINO_SHOW_FAILURE(L"ImportCAD", L"ModelMissing", missing.substr(1));
  if (!untranslated.empty())
    NB4RHINO_SHOW_FAILURE(
        L"ImportCAD", L"TranslatorMissing",
        translator + L"\n" + NubraBaseEnv::LoadStringW(L"ImportCAD", L"ModelsNotTranslated") + untranslated);
}

}  // namespace nb4rhino
