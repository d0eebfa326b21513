#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

// The STEP entity written for each neutral element of the body being written,
// which the PMI converters look up, and the PMI graphics drawn in the whole
// write.
struct WrittenElements {
  std::map<dv_Handle, RoseObject*> VertexMap;
  std::map<dv_Handle, RoseObject*> IsolatedPointMap;
  std::map<dv_Handle, RoseObject*> EdgeMap;
  std::map<dv_Handle, RoseObject*> IsolatedCurveMap;
  std::map<dv_Handle, RoseObject*> SurfaceMap;
  std::map<dv_Handle, RoseObject*> FaceMap;
  std::map<dv_Handle, RoseObject*> VolumeMap;
  // PMI graphic elements and polygon sets drawn so far, and how often
  // annotations listed one again (drawn once; told at the end).
  std::set<dv_Handle> PmiGraphicsWritten;
  std::int64_t PmiGraphicsListedAgain = 0;

  // Before and after every body.
  void ClearElementMaps() {
    VertexMap.clear();
    IsolatedPointMap.clear();
    EdgeMap.clear();
    IsolatedCurveMap.clear();
    SurfaceMap.clear();
    FaceMap.clear();
    VolumeMap.clear();
  }
};
