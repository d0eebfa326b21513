#pragma once

// Where the shapes of kernel elements lie.

#include <algorithm>
#include <array>
#include <limits>

#include "dravon/dravon.h"
#include "nimbrel/surface.h"

// Min x, y, z, max x, y, z of the control points of a trimmed surface's surface; all NaN when
// it has no shape to read.
inline std::array<double, 6> ControlPointBox(dv_Handle tsur) {
  dv_Handle surface = nullptr;
  NbfHandle shape = nullptr;
  int nu = 0, nv = 0;
  if (dv_GetTSurSurface(tsur, &surface) != 0 || dv_GetSurfGeometryPtr(surface, &shape) != 0 ||
      ac_GetNbfNumCpt(shape, &nu, &nv) != 0) {
    std::array<double, 6> none;
    none.fill(std::numeric_limits<double>::quiet_NaN());
    return none;
  }
  std::array<double, 6> box = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      double xyzw[4];
      ac_GetNbfCntrolPoint(shape, i, j, xyzw);
      for (int k = 0; k < 3; ++k) {
        box[k] = std::min(box[k], xyzw[k] / xyzw[3]);
        box[3 + k] = std::max(box[3 + k], xyzw[k] / xyzw[3]);
      }
    }
  return box;
}
