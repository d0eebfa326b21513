/*
 * Empty loaders: geometric sets, curves and isolated surfaces each return without loading
 * anything.
 */
#include "reader/STEP2VOD.h"

void STEP2VOD::LoadGeometricSet(stp_geometric_set*, dv_Handle, long) {}
void STEP2VOD::LoadCurves(dv_Handle) {}
void STEP2VOD::LoadIsolatedSurfaces(dv_Handle) {}
