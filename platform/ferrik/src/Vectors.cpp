/*
 * Normalises vectors and finds the foot of a point on a line; fkVecUnt is fkVecNrm without the
 * length, and both fkVecNrm and fkVecPtL return 2 for any length LongEnough refuses.
 */
#include "ferrik/Vectors.h"

#include <cmath>

namespace {

// A length that passes: finite, not zero, not below the tolerance. Written
// so that NaN fails too.
bool LongEnough(double length, double tol) { return std::isfinite(length) && length > 0.0 && length >= tol; }

}  // namespace

int fkVecNrm(double tol, const double v[3], double unit[3], double* length) {
  if (v == nullptr || unit == nullptr) return 1;
  // Three-argument std::hypot avoids overflow, so (1e200, 1e200, 0) gets a length of about
  // 1.414e200.
  const double norm = std::hypot(v[0], v[1], v[2]);
  if (length != nullptr) *length = norm;
  if (!LongEnough(norm, tol)) return 2;
  // Components go to locals first so unit may be the same array as v.
  const double x = v[0] / norm, y = v[1] / norm, z = v[2] / norm;
  unit[0] = x;
  unit[1] = y;
  unit[2] = z;
  return 0;
}

int fkVecUnt(double tol, const double v[3], double unit[3]) { return fkVecNrm(tol, v, unit, nullptr); }

int fkVecPtL(double tol, const double point[3], const double line_point[3], const double line_direction[3],
             double foot[3]) {
  if (point == nullptr || line_point == nullptr || line_direction == nullptr || foot == nullptr) return 1;
  const double* d = line_direction;
  if (!LongEnough(std::hypot(d[0], d[1], d[2]), tol)) return 2;
  // t is (point - line_point)·d / |d|², so d need not be unit: d = (2,0,0) and point (1,1,0) give
  // t = 0.5 and foot (1,0,0).
  const double t =
      ((point[0] - line_point[0]) * d[0] + (point[1] - line_point[1]) * d[1] + (point[2] - line_point[2]) * d[2]) /
      (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double x = line_point[0] + t * d[0];
  const double y = line_point[1] + t * d[1];
  const double z = line_point[2] + t * d[2];
  foot[0] = x;
  foot[1] = y;
  foot[2] = z;
  return 0;
}
