#pragma once
// The routines behind the developer commands: the plane filter for picking,
// the developer clip planes and the coloured cuboids.

#include "nubrabase/NbvClipPlanes.h"
#include "nubrabase/NbvDrawMethodManager.h"
#include "rhino_sdk/rhinoSdk.h"

namespace nb4rhino {

// A surface that is planar within openNURBS's zero tolerance.
bool IsPlanarSurfaceGeometry(const ON_Geometry* geometry);
// The plane of a planar surface object; false for anything else.
bool GetObjectPlane(const CRhinoObject* object, ON_Plane& plane);

// The developer clip planes, rebuilt from the picked objects when dirty;
// null outside developer mode or while they are off.
nbbase::NbvClipPlanes* GetDeveloperClipPlanes();

void ClearColoredCuboid(int slot);
bool ApplyColoredCuboid(int slot, nbbase::NbvPointColorOverrideMethod* method, double scale);
// Slots 0, 1, 2 in turn, stopping at the first that fails.
bool ApplyColoredCuboids(nbbase::NbvPointColorOverrideMethod* method);

}  // namespace nb4rhino
