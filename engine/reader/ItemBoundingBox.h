#pragma once

#include "step_toolkit/step_toolkit.h"

class EdgeCaches;
struct ko_QnStepToGavOpt;
struct GeometryReading;

namespace STEPUtil {

// Box (min x, y, z, max x, y, z) of the points of a face's bounds: edge
// vertices and the boxes of curved edges, poly-loop points, loop vertices.
// Empty (DBL_MAX, -DBL_MAX) without any. Curves are read in the units of
// reading; with edge_cache given, each curved edge is converted once there, under
// options, for all its faces and the edge loader.
void GetItemBoundingBox(GeometryReading& reading, const stp_face* face, double box[6], EdgeCaches* edge_cache,
                        const ko_QnStepToGavOpt* options);

}  // namespace STEPUtil
