// Loaders that the shape dispatch and the product-less path call for kinds
// converted elsewhere: wireframe models, geometric sets, isolated curves and
// surfaces, tessellated faces and saved views. Until their conversions
// are built they convert nothing.
#include "reader/STEP2VOD.h"

void STEP2VOD::LoadWireframe(RoseObject*, dv_Handle) {}
void STEP2VOD::LoadGeometricSet(stp_geometric_set*, dv_Handle, long) {}
void STEP2VOD::LoadCurves(dv_Handle) {}
void STEP2VOD::LoadIsolatedSurfaces(dv_Handle) {}
void STEP2VOD::LoadTessellatedFaces(RoseObject*, dv_Handle, dv_Handle, int, std::map<RoseObject*, long>*) {}
void STEP2VOD::ConvertSavedView(dv_Handle, RoseObject*, const std::vector<RoseObject*>&) {}
