#pragma once
// Fits a view to a box of point-cloud units (min x, y, z, max x, y, z), a
// box without size grown to one (GiveBoxASize).

#include "rhino_sdk/rhinoSdk.h"

void ZoomViewToBox(CRhinoView* view, const double box[6]);
