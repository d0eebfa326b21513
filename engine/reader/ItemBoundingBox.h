#pragma once

#include "step_toolkit/step_toolkit.h"

class STEP2VOD;
struct GeometryReading;

namespace STEPUtil {

// Box (min x, y, z, max x, y, z) of the points of a face's bounds: edge
// vertices and the boxes of curved edges, poly-loop points, loop vertices.
// Empty (DBL_MAX, -DBL_MAX) without any; the reader's options, when given,
// steer the curve conversion, which reads in the units of reading.
void GetItemBoundingBox(GeometryReading& reading, const stp_face* face, double box[6], STEP2VOD* reader);

}  // namespace STEPUtil
