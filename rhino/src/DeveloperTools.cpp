#include "DeveloperTools.h"

#include "DeveloperState.h"
#include "LogWindow.h"

namespace nb4rhino {

bool IsPlanarSurfaceGeometry(const ON_Geometry*) { return false; }
bool GetObjectPlane(const CRhinoObject*, ON_Plane&) { return false; }
nbbase::NbvClipPlanes* GetDeveloperClipPlanes() { return nullptr; }
void ClearColoredCuboid(int) {}
bool ApplyColoredCuboid(int, nbbase::NbvPointColorOverrideMethod*, double) { return true; }
bool ApplyColoredCuboids(nbbase::NbvPointColorOverrideMethod*) { return true; }

}  // namespace nb4rhino
