#pragma once

#include "nubrabase/NbbTypes.h"

namespace nbbase {

// Six clip planes. A plane keeps the points p with n . p + d >= 0 (in mm,
// after the cloud's matrix); a point is kept when every enabled plane keeps it.
class NbvClipPlanes {
 public:
  static constexpr int kPlaneCount = 6;
  NbvClipPlanes() = default;

  void SetEnabledPlaneAll(bool enabled);
  void SetEnabledPlane(int i, bool enabled);
  bool IsEnabledPlane(int i) const;
  bool IsAnyEnabled() const;
  // Sets plane i (normal normalised; false for a zero normal) and enables it.
  bool SetPlane(int i, const double normal[3], double d);
  bool GetPlane(int i, double normal[3], double& d) const;
  // The six faces of box (min xyz, max xyz) placed by matrix, keeping the
  // inside; all enabled. False for an empty box or a singular matrix.
  bool SetAllPlanesByBox(const double box[6], const NbbMatrix4& matrix);

  // For a box in a cloud's coordinates placed by matrix, per plane: 1 the box
  // is wholly on the kept side (or the plane is off), -1 wholly cut away, 0
  // across. False when some enabled plane cuts it away whole.
  bool MayInterference(int results[6], const NbbMatrix4& matrix, const float box[2][3]) const;
  // True when the point, placed by matrix, is kept by every enabled plane.
  bool IsInterference(const NbbMatrix4& matrix, const float point[3]) const;
  bool IsInterference(const NbbMatrix4& matrix, const double point[3]) const;

 private:
  struct Plane {
    bool enabled = false;
    double n[3] = {0, 0, 1};
    double d = 0;
  };
  Plane planes_[kPlaneCount];
};

}  // namespace nbbase
