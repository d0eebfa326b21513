/*
 * Keeps an axis-aligned box as its min and max corners. Set grows or resets the box one point at a
 * time, and Union and Transform are built on it. A box whose corners are not valid or not ordered
 * counts as empty, so it is reset rather than grown.
 */
#include "opennurbs/BoundingBox.h"

#include <algorithm>
#include <utility>

const ON_BoundingBox ON_BoundingBox::EmptyBoundingBox{};

bool ON_BoundingBox::IsValid() const {
  return m_min.IsValid() && m_max.IsValid() && m_min.x <= m_max.x && m_min.y <= m_max.y && m_min.z <= m_max.z;
}

bool ON_BoundingBox::Set(const ON_3dPoint& point, bool grow_box) {
  if (!point.IsValid()) return false;
  // A box that is not valid is replaced by the point instead of grown, so the first point of a
  // growing sequence starts the box.
  if (!grow_box || !IsValid()) {
    m_min = m_max = point;
    return true;
  }
  for (int i = 0; i < 3; ++i) {
    m_min[i] = std::min(m_min[i], point[i]);
    m_max[i] = std::max(m_max[i], point[i]);
  }
  return true;
}

bool ON_BoundingBox::Union(const ON_BoundingBox& other) {
  if (!other.IsValid()) return IsValid();
  if (!IsValid()) {
    *this = other;
    return true;
  }
  Set(other.m_min, true);
  Set(other.m_max, true);
  return true;
}

void ON_BoundingBox::Scale(double factor) {
  if (!IsValid()) return;
  m_min *= factor;
  m_max *= factor;
  // A negative factor flips every axis, so the scaled min becomes the max.
  if (factor < 0) std::swap(m_min, m_max);
}

bool ON_BoundingBox::Transform(const ON_Xform& xform) {
  if (!IsValid()) return false;
  ON_BoundingBox box;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k)
        if (!box.Set(xform * Corner(i, j, k), true)) return false;
  *this = box;
  return true;
}

ON_3dPoint ON_BoundingBox::Corner(int i, int j, int k) const {
  return {i ? m_max.x : m_min.x, j ? m_max.y : m_min.y, k ? m_max.z : m_min.z};
}

bool ON_BoundingBox::IsPointIn(const ON_3dPoint& p) const {
  return IsValid() && p.x >= m_min.x && p.x <= m_max.x && p.y >= m_min.y && p.y <= m_max.y && p.z >= m_min.z &&
         p.z <= m_max.z;
}
