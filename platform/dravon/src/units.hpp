// Lengths in the model are millimetres. The reader hands a body's B-rep, an assembly's
// placements and the centroids in the unit of the file they came from and records that unit
// (dv_SetBodyOrgUnit, dv_SetAssemblyOrgUnit); NormalizeModelUnits scales them to millimetres
// once, before the model is written or flattened. Parameter-space data is not a length and is
// left alone; volumes, areas and tolerances arrive in millimetres already.
#pragma once

#include "model.hpp"

namespace dravon {
void NormalizeModelUnits(Model& model);
std::vector<Assembly*> TopAssemblies();
}  // namespace dravon
