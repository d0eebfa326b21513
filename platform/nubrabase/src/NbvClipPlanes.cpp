/*
 * Holds a fixed set of planes, each with a unit normal, an offset and an enabled flag. A point q
 * is inside when n·q + d ≥ 0 holds for every enabled plane. SetAllPlanesByBox builds the planes in
 * pairs, one low and one high face per axis of a box placed by a matrix. MayInterference
 * classifies a transformed box against each plane, and IsInterference tests a single point.
 * Disabled planes never reject anything.
 */
#include "nubrabase/NbvClipPlanes.h"

#include <cmath>

namespace nbbase {

void NbvClipPlanes::SetEnabledPlaneAll(bool enabled) {
  for (auto& p : planes_) p.enabled = enabled;
}

void NbvClipPlanes::SetEnabledPlane(int i, bool enabled) {
  if (i >= 0 && i < kPlaneCount) planes_[i].enabled = enabled;
}

bool NbvClipPlanes::IsEnabledPlane(int i) const { return i >= 0 && i < kPlaneCount && planes_[i].enabled; }

bool NbvClipPlanes::IsAnyEnabled() const {
  for (const auto& p : planes_)
    if (p.enabled) return true;
  return false;
}

bool NbvClipPlanes::SetPlane(int i, const double normal[3], double d) {
  if (i < 0 || i >= kPlaneCount) return false;
  // Normalising makes n·q + d the signed distance; normal (0,0,2) with d=4 becomes (0,0,1) with
  // d=2.
  const double l = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
  // A zero, infinite or NaN normal, or a non-finite d, leaves the plane unchanged and returns
  // false.
  if (!(l > 0) || !std::isfinite(l) || !std::isfinite(d)) return false;
  Plane& p = planes_[i];
  for (int k = 0; k < 3; ++k) p.n[k] = normal[k] / l;
  p.d = d / l;
  p.enabled = true;
  return true;
}

bool NbvClipPlanes::GetPlane(int i, double normal[3], double& d) const {
  if (i < 0 || i >= kPlaneCount) return false;
  for (int k = 0; k < 3; ++k) normal[k] = planes_[i].n[k];
  d = planes_[i].d;
  return true;
}

bool NbvClipPlanes::SetAllPlanesByBox(const double box[6], const NbbMatrix4& matrix) {
  if (!(box[0] <= box[3] && box[1] <= box[4] && box[2] <= box[5])) return false;
  NbbMatrix4 inverse = matrix;
  if (!inverse.Invert()) return false;
  // A local plane (n, d) maps to world normal n' = M^-T n and d' = d - n' . t
  // so that n' . (M p) + d' = n . p + d up to scale.
  for (int i = 0; i < kPlaneCount; ++i) {
    // An even i is the low face of axis i/2 (inside when x ≥ min); an odd i is the high face
    // (inside when x ≤ max). For x in [1,3], these give x-1 ≥ 0 and -x+3 ≥ 0.
    const int axis = i / 2;
    const bool low = i % 2 == 0;
    double n[4] = {0, 0, 0, 0};
    n[axis] = low ? 1 : -1;
    n[3] = low ? -box[axis] : box[axis + 3];
    double world[4];
    for (int c = 0; c < 4; ++c)
      world[c] = n[0] * inverse(0, c) + n[1] * inverse(1, c) + n[2] * inverse(2, c) + n[3] * inverse(3, c);
    // SetPlane normalises the world plane and enables it; a failure returns false with earlier
    // planes already replaced.
    if (!SetPlane(i, world, world[3])) return false;
  }
  return true;
}

bool NbvClipPlanes::MayInterference(int results[6], const NbbMatrix4& matrix, const float box[2][3]) const {
  double corners[8][3];
  for (int c = 0; c < 8; ++c) {
    // Bits 0, 1 and 2 of c choose min or max on x, y and z, giving all eight corners.
    const float local[3] = {box[c & 1][0], box[(c >> 1) & 1][1], box[(c >> 2) & 1][2]};
    matrix.TransformPoint(local, corners[c]);
  }
  bool may = true;
  for (int i = 0; i < kPlaneCount; ++i) {
    const Plane& p = planes_[i];
    if (!p.enabled) {
      results[i] = 1;
      continue;
    }
    int in = 0;
    for (const auto& q : corners)
      if (p.n[0] * q[0] + p.n[1] * q[1] + p.n[2] * q[2] + p.d >= 0) ++in;
    // The result is 1 when every corner is inside, -1 when none is, and 0 when the box straddles
    // the plane; disabled planes count as 1.
    results[i] = in == 8 ? 1 : in == 0 ? -1 : 0;
    // The result is false only when some enabled plane has the whole box outside it.
    if (in == 0) may = false;
  }
  return may;
}

bool NbvClipPlanes::IsInterference(const NbbMatrix4& matrix, const double point[3]) const {
  double q[3];
  matrix.TransformPoint(point, q);
  for (const Plane& p : planes_)
    if (p.enabled && p.n[0] * q[0] + p.n[1] * q[1] + p.n[2] * q[2] + p.d < 0) return false;
  return true;
}

bool NbvClipPlanes::IsInterference(const NbbMatrix4& matrix, const float point[3]) const {
  const double d[3] = {point[0], point[1], point[2]};
  return IsInterference(matrix, d);
}

}  // namespace nbbase
