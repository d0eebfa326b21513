#pragma once
// The CAD reference models of a project brought into the document: each
// model's GAV file is translated to STEP by the translator program, the STEP
// file is imported and what it made is moved to the model's placement.

#include <string>
#include <vector>

#include "opennurbs/opennurbs.h"

namespace nbbase {
class NbmFiles;
}

namespace nb4rhino {

// ~_-Import <step> _Enter: the path unquoted, as the import reads it
std::wstring BuildImportScript(const std::wstring& stepPath);

// Imports every shown reference model of files into the active document.
// With "ImportCAD" / "ClearCADModels" (default true) the objects listed in
// cadObjectIds are deleted first and the list emptied; the ids of the objects
// placed now are appended to it. The translator is TranslatorProgram of the
// plug-in's folder. Models that are missing, or need the translator when it
// is missing, are named to the user at the end (with where the translator
// was looked for).
void ImportReferenceModels(nbbase::NbmFiles& files, std::vector<ON_UUID>& cadObjectIds);

}  // namespace nb4rhino
