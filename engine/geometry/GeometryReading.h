#pragma once

#include <vector>

#include "core/STEPUtilUnits.h"
#include "step_toolkit/step_toolkit.h"

// What the geometry conversions of one read share: the file's units and
// originating system, and the guards against cycles and runaway nesting in
// the file. The reader owns one; every conversion it starts, nested ones
// included, is handed it. The guards are empty between conversions.
struct GeometryReading {
  FileUnits Units;
  // CAD system that wrote the file (-100 until the reader finds one); 101 and
  // 142 keep short arcs short under short-arc mode 1.
  int OriginatingCadId = -100;

  // Entities whose conversion is under way, outermost first.
  std::vector<const RoseObject*> PointsBeingLoaded;   // point_replica
  std::vector<const RoseObject*> CurvesBeingLoaded;   // curve_replica
  std::vector<const RoseObject*> CurvesInProgress;    // curves built from curves
  std::vector<const RoseObject*> SurfacesInProgress;  // offset_surface and surface_replica
  int NestingDepth = 0;                               // surfaces nested in surfaces
};
