/*
 * Computes axis-aligned boxes: fkBoxPnt widens a running minimum and maximum that starts as the
 * empty box, and fkBoxAdd widens a box in place by the corners of another.
 */
#include "ferrik/Boxes.h"

#include <cfloat>

int fkBoxPnt(int count, const double* points, double box[6]) {
  if (count < 0 || box == nullptr || (count > 0 && points == nullptr)) return 1;
  // Built locally and copied at the end, so box may share storage with points.
  double result[6] = {DBL_MAX, DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX};
  for (int i = 0; i < count; ++i) {
    const double* point = points + 3 * static_cast<long>(i);
    for (int axis = 0; axis < 3; ++axis) {
      // Comparisons with NaN are false, so a NaN coordinate changes nothing.
      if (point[axis] < result[axis]) result[axis] = point[axis];
      if (point[axis] > result[axis + 3]) result[axis + 3] = point[axis];
    }
  }
  for (int k = 0; k < 6; ++k) box[k] = result[k];
  return 0;
}

int fkBoxAdd(const double other[6], double box[6]) {
  if (other == nullptr || box == nullptr) return 1;
  for (int axis = 0; axis < 3; ++axis) {
    // An empty other has +DBL_MAX minima and -DBL_MAX maxima, so neither test fires and box is
    // unchanged.
    if (other[axis] < box[axis]) box[axis] = other[axis];
    if (other[axis + 3] > box[axis + 3]) box[axis + 3] = other[axis + 3];
  }
  return 0;
}
