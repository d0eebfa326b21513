// How far the writer may move geometry to give it an analytic form.
#include <algorithm>
#include <cmath>

#include "writer/VOD2STEP.h"

double RecognitionTolerance(dv_Handle element) {
  double kernel_mm = 0.0;
  dv_GetTolByIndex(0, &kernel_mm);
  dv_Handle body = nullptr;
  double uncertainty_mm = 0.0;
  // A body read from a file keeps that file's uncertainty: a shallow arc or a
  // nearly flat face within the kernel's coarser tolerance but beyond it is
  // what the file says, not a line or a plane.
  if (element != nullptr && dv_GetElementBody(element, &body) == 0 && body != nullptr &&
      dv_GetBodyTolCoinc(body, &uncertainty_mm) == 0 && std::isfinite(uncertainty_mm) && uncertainty_mm > 0.0)
    return std::min(kernel_mm, uncertainty_mm);
  return kernel_mm;
}
