#pragma once
// Fits a view to a box of point-cloud units (min x, y, z, max x, y, z).

#include "rhino_sdk/rhinoSdk.h"

void ZoomViewToBox(CRhinoView* view, const double box[6]);
