/*
 * Small geometry helpers: vector length and normalizing, an axis-aligned box grown point by point,
 * and a 4x4 double matrix with product, rotation between two directions, translation, inversion
 * and point and vector transforms. TransformPoint reads the 16 elements as a column-major array,
 * with the translation in elements 12 to 14. Rotate and Translate each build a matrix and multiply
 * it onto the right of the current one.
 */
#include "nubrabase/NbbTypes.h"

#include <algorithm>
#include <cmath>

namespace nbbase {

double NbbVector3::Length() const { return std::sqrt(x * x + y * y + z * z); }

NbbVector3 NbbVector3::Normalized() const {
  const double l = Length();
  // A zero vector yields the zero vector rather than dividing by zero; Rotate relies on this to
  // detect an unusable direction.
  return l > 0 ? NbbVector3{x / l, y / l, z / l} : NbbVector3{};
}

void NbbBox::Add(double x, double y, double z) {
  // The first point added to a box that is not yet valid sets both corners to it.
  if (!IsValid()) {
    min = max = {x, y, z};
    return;
  }
  min = {std::min(min.x, x), std::min(min.y, y), std::min(min.z, z)};
  max = {std::max(max.x, x), std::max(max.y, y), std::max(max.z, z)};
}

void NbbBox::Add(const NbbBox& other) {
  // An invalid box adds nothing; otherwise adding its two corners is enough to cover it.
  if (!other.IsValid()) return;
  Add(other.min.x, other.min.y, other.min.z);
  Add(other.max.x, other.max.y, other.max.z);
}

// Order is min x, y, z then max x, y, z; Set reads the same order.
void NbbBox::Get(double out[6]) const {
  out[0] = min.x, out[1] = min.y, out[2] = min.z, out[3] = max.x, out[4] = max.y, out[5] = max.z;
}

void NbbBox::Set(const double in[6]) {
  min = {in[0], in[1], in[2]};
  max = {in[3], in[4], in[5]};
}

NbbMatrix4::NbbMatrix4() : m_{} { m_[0] = m_[5] = m_[10] = m_[15] = 1; }

void NbbMatrix4::GetElements(double out[16]) const { std::copy(m_.begin(), m_.end(), out); }
void NbbMatrix4::SetElements(const double in[16]) { std::copy(in, in + 16, m_.begin()); }

NbbMatrix4 NbbMatrix4::operator*(const NbbMatrix4& o) const {
  NbbMatrix4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += (*this)(row, k) * o(k, col);
      r(row, col) = s;
    }
  return r;
}

void NbbMatrix4::Rotate(const NbbVector3& fromDir, const NbbVector3& toDir) {
  const NbbVector3 a = fromDir.Normalized(), b = toDir.Normalized();
  if (a.Length() == 0 || b.Length() == 0) return;
  NbbVector3 axis{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  // s is the sine and c the cosine of the angle between the unit directions, taken from their
  // cross and dot products.
  const double s = axis.Length(), c = a.x * b.x + a.y * b.y + a.z * b.z;
  if (s < 1e-15) {
    // Parallel and pointing the same way: there is nothing to rotate.
    if (c > 0) return;
    // Opposite directions: half a turn about any axis perpendicular to a.
    axis = std::fabs(a.x) < 0.9 ? NbbVector3{0, -a.z, a.y} : NbbVector3{-a.z, 0, a.x};
  }
  const NbbVector3 k = axis.Normalized();
  // Axis-angle rotation about the unit axis k. Example: from (1,0,0) to (0,1,0) the axis is
  // (0,0,1), s = 1 and c = 0, so the angle is a quarter turn, r(0,1) = -1 and r(1,0) = 1. For
  // opposite directions s is near 0 and c is -1, giving a half turn.
  const double angle = std::atan2(s, c), cs = std::cos(angle), sn = std::sin(angle), t = 1 - cs;
  NbbMatrix4 r;
  r(0, 0) = t * k.x * k.x + cs, r(0, 1) = t * k.x * k.y - sn * k.z, r(0, 2) = t * k.x * k.z + sn * k.y;
  r(1, 0) = t * k.x * k.y + sn * k.z, r(1, 1) = t * k.y * k.y + cs, r(1, 2) = t * k.y * k.z - sn * k.x;
  r(2, 0) = t * k.x * k.z - sn * k.y, r(2, 1) = t * k.y * k.z + sn * k.x, r(2, 2) = t * k.z * k.z + cs;
  *this = *this * r;
}

void NbbMatrix4::Translate(const NbbVector3& v) {
  NbbMatrix4 t;
  t(0, 3) = v.x, t(1, 3) = v.y, t(2, 3) = v.z;
  *this = *this * t;
}

// Works on a copy augmented with the identity; the matrix is overwritten only after every column
// found a pivot, so on false it is left unchanged.
bool NbbMatrix4::Invert() {
  // Gauss-Jordan with partial pivoting.
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = (*this)(r, c);
      a[r][c + 4] = r == c ? 1 : 0;
    }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    // A pivot below 1e-300 in magnitude, or one that is not finite, means the matrix is singular
    // or holds broken values.
    if (std::fabs(a[pivot][c]) < 1e-300 || !std::isfinite(a[pivot][c])) return false;
    for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
    const double d = a[c][c];
    for (int k = 0; k < 8; ++k) a[c][k] /= d;
    for (int r = 0; r < 4; ++r)
      if (r != c) {
        const double f = a[r][c];
        for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
      }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) (*this)(r, c) = a[r][c + 4];
  return true;
}

NbbMatrix4 NbbMatrix4::Inverse() const {
  NbbMatrix4 m = *this;
  // A matrix that cannot be inverted yields the identity.
  return m.Invert() ? m : NbbMatrix4();
}

bool NbbMatrix4::IsIdentity() const {
  const NbbMatrix4 identity;
  // Exact element comparison: the smallest rounding error makes it false.
  return m_ == identity.m_;
}

void NbbMatrix4::TransformPoint(const double in[3], double out[3]) const {
  const double x = in[0], y = in[1], z = in[2];
  double w = m_[3] * x + m_[7] * y + m_[11] * z + m_[15];
  // For an affine matrix w is 1; a zero w is treated as 1 instead of dividing by zero.
  if (w == 0) w = 1;
  out[0] = (m_[0] * x + m_[4] * y + m_[8] * z + m_[12]) / w;
  out[1] = (m_[1] * x + m_[5] * y + m_[9] * z + m_[13]) / w;
  out[2] = (m_[2] * x + m_[6] * y + m_[10] * z + m_[14]) / w;
}

void NbbMatrix4::TransformPoint(const float in[3], double out[3]) const {
  const double d[3] = {in[0], in[1], in[2]};
  TransformPoint(d, out);
}

// Only the upper 3x3 part is used: translation and the projective row are ignored, as suits
// directions.
void NbbMatrix4::TransformVector(const double in[3], double out[3]) const {
  const double x = in[0], y = in[1], z = in[2];
  out[0] = m_[0] * x + m_[4] * y + m_[8] * z;
  out[1] = m_[1] * x + m_[5] * y + m_[9] * z;
  out[2] = m_[2] * x + m_[6] * y + m_[10] * z;
}

}  // namespace nbbase
