#include "reader/STEP2VOD.h"

void STEP2VOD::LoadManifoldSolidBrep(stp_manifold_solid_brep*, dv_Handle) {}
void STEP2VOD::LoadShellBasedSurfaceModel(stp_shell_based_surface_model*, dv_Handle) {}
dv_Handle STEP2VOD::LoadConnectedFaceSet(stp_connected_face_set*, dv_Handle, dv_Handle, int*) { return nullptr; }
dv_Handle STEP2VOD::LoadFace(stp_face*, bool, dv_Handle, int, const char*, int) { return nullptr; }
void STEP2VOD::LoadGeometricSet(stp_geometric_set*, dv_Handle, long) {}
void STEP2VOD::LoadCurves(dv_Handle) {}
void STEP2VOD::LoadIsolatedSurfaces(dv_Handle) {}
void STEP2VOD::LoadGroups() {}
