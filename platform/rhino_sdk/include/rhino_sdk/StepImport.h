#pragma once
// The host's STEP import: a file read through Open CASCADE's STEP reader, each
// edge added to the document as a curve in the document's units (lines for
// straight edges, polylines through samples for the others), selected as the
// modeller's import leaves what it made. Built with the host only where the
// reader is installed.

#include <string>

class CRhinoDoc;

namespace rhino_host {

// An Importer (Host.h): false when the file cannot be read or has no edge.
bool ImportStepEdges(CRhinoDoc& doc, const std::wstring& path);

}  // namespace rhino_host
