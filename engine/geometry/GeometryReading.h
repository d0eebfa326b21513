#pragma once

#include <vector>

#include "core/STEPUtilUnits.h"
#include "step_toolkit/step_toolkit.h"

// Ids of originating systems the conversions treat apart (V4 and Autodesk keep
// short arcs short under short-arc mode 1; V5 and V6 mark the part files they
// refer to with the data type "geometry"); the reader's table of systems maps
// names to these ids.
inline constexpr int kUnknownCadId = -100;
inline constexpr int kCadIdV4 = 101;
inline constexpr int kCadIdV5 = 117;
inline constexpr int kCadIdV6 = 195;
inline constexpr int kCadIdAutodesk = 142;

// What the geometry conversions of one read share: the file's units and
// originating system, and the guards against cycles and runaway nesting in
// the file. The reader owns one; every conversion it starts, nested ones
// included, is handed it. The guards are empty between conversions.
struct GeometryReading {
  FileUnits Units;
  // CAD system that wrote the file (kUnknownCadId until the reader finds one).
  int OriginatingCadId = kUnknownCadId;

  // Entities whose conversion is under way, outermost first.
  std::vector<const RoseObject*> PointsBeingLoaded;   // point_replica
  std::vector<const RoseObject*> CurvesBeingLoaded;   // curve_replica
  std::vector<const RoseObject*> CurvesInProgress;    // curves built from curves
  bool CurveNestingTooDeep = false;                   // a curve under way refused one too deep
  std::vector<const RoseObject*> SurfacesInProgress;  // offset_surface and surface_replica
  int NestingDepth = 0;                               // surfaces nested in surfaces
};
