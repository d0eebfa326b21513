#pragma once
// Axis-aligned boxes. A box is valid when min <= max in every coordinate; the
// default box is empty (invalid) and takes the first point set into it.

#include "opennurbs/Point.h"
#include "opennurbs/Xform.h"

class ON_BoundingBox {
 public:
  ON_3dPoint m_min{1, 0, 0};
  ON_3dPoint m_max{-1, 0, 0};

  ON_BoundingBox() = default;
  ON_BoundingBox(const ON_3dPoint& min, const ON_3dPoint& max) : m_min(min), m_max(max) {}

  static const ON_BoundingBox EmptyBoundingBox;

  bool IsValid() const;
  void Destroy() { *this = ON_BoundingBox(); }
  // With grow_box false (or an invalid box) the box becomes the point;
  // otherwise it grows to include it. False for an unset point.
  bool Set(const ON_3dPoint& point, bool grow_box);
  // Grows to include other; an invalid other changes nothing, and an invalid
  // this becomes other.
  bool Union(const ON_BoundingBox& other);
  // Multiplies both corners by factor about the world origin (a negative
  // factor swaps them so the box stays valid).
  void Scale(double factor);
  // The box of the eight transformed corners.
  bool Transform(const ON_Xform& xform);

  ON_3dPoint Min() const { return m_min; }
  ON_3dPoint Max() const { return m_max; }
  ON_3dPoint Center() const { return (m_min + m_max) * 0.5; }
  ON_3dVector Diagonal() const { return m_max - m_min; }
  // Corner (i, j, k), each 0 for the minimum and 1 for the maximum.
  ON_3dPoint Corner(int i, int j, int k) const;
  bool IsPointIn(const ON_3dPoint& point) const;
};
