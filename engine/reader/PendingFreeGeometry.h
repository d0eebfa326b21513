#pragma once

#include <set>
#include <vector>

#include "reader/FreeElementSupport.h"
#include "step_toolkit/step_toolkit.h"

// Isolated curves and surfaces met while a shape is loaded, read into its
// body at the end of the shape, each with the item whose styles apply to it.
struct PendingFreeGeometry {
  std::vector<RoseObject*> PendingCurves;
  std::vector<RoseObject*> PendingCurveItems;
  std::vector<RoseObject*> PendingSurfaces;
  std::vector<RoseObject*> PendingSurfaceItems;
  // Scale into the body's unit of each pending curve and surface (1 when missing).
  std::vector<double> PendingCurveScales;
  std::vector<double> PendingSurfaceScales;
  // Curves that stand for datum axes, in every design read so far.
  std::set<RoseObject*> DatumAxisCurves;
  // Largest instance number of the design last measured for numbering free elements.
  MeasuredDesign LargestMeasured;

  // Empties the pending lists (the datum axes and the measure stay).
  void Clear() {
    PendingCurves.clear();
    PendingCurveItems.clear();
    PendingSurfaces.clear();
    PendingSurfaceItems.clear();
    PendingCurveScales.clear();
    PendingSurfaceScales.clear();
  }
};
