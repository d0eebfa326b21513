/*
 * Implements a 4 x 4 row-major homogeneous matrix. Products compose transforms, points are
 * multiplied as columns and divided by w, and vectors ignore the translation column and the bottom
 * row.
 */
#include "opennurbs/Xform.h"

#include <cmath>
#include <utility>

// Puts d on the diagonal; ON_Xform(1.0) is the identity.
ON_Xform::ON_Xform(double d) {
  for (int i = 0; i < 4; ++i) m_xform[i][i] = d;
}

ON_Xform::ON_Xform(const double m[4][4]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m_xform[r][c] = m[r][c];
}

// Keeps the bottom corner at 1 so w is untouched: s = 2 doubles every coordinate of a point.
ON_Xform ON_Xform::ScaleTransformation(double s) {
  ON_Xform x(s);
  x.m_xform[3][3] = 1;
  return x;
}

ON_Xform ON_Xform::TranslationTransformation(const ON_3dVector& delta) {
  ON_Xform x(1.0);
  x.m_xform[0][3] = delta.x;
  x.m_xform[1][3] = delta.y;
  x.m_xform[2][3] = delta.z;
  return x;
}

bool ON_Xform::IsIdentity(double tolerance) const {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (std::fabs(m_xform[r][c] - (r == c ? 1.0 : 0.0)) > tolerance) return false;
  return true;
}

bool ON_Xform::IsValid() const {
  for (const auto& row : m_xform)
    for (double v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

void ON_Xform::Transpose() {
  for (int r = 0; r < 4; ++r)
    for (int c = r + 1; c < 4; ++c) std::swap(m_xform[r][c], m_xform[c][r]);
}

// Works on the augmented matrix [M | I] and copies the right half back only on success, so a false
// result leaves the matrix unchanged.
bool ON_Xform::Invert() {
  // Gauss-Jordan with partial pivoting.
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = m_xform[r][c];
      a[r][c + 4] = r == c ? 1.0 : 0.0;
    }
  double scale = 0;
  for (const auto& row : m_xform)
    for (double v : row) scale = std::fmax(scale, std::fabs(v));
  // An all-zero or non-finite matrix is refused before pivoting.
  if (!(scale > 0) || !std::isfinite(scale)) return false;
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    // The pivot threshold is relative to the largest entry, so scaling a whole matrix uniformly
    // does not change whether it inverts.
    if (std::fabs(a[pivot][col]) <= scale * 1e-14) return false;
    if (pivot != col)
      for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
    const double p = a[col][col];
    for (int c = 0; c < 8; ++c) a[col][c] /= p;
    for (int r = 0; r < 4; ++r) {
      if (r == col || a[r][col] == 0) continue;
      const double f = a[r][col];
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m_xform[r][c] = a[r][c + 4];
  return true;
}

// A matrix that cannot be inverted yields a default-constructed ON_Xform.
ON_Xform ON_Xform::Inverse() const {
  ON_Xform x = *this;
  return x.Invert() ? x : ON_Xform();
}

// Cofactor expansion along row 0, with signs +, -, +, - across the columns.
double ON_Xform::Determinant() const {
  const auto& m = m_xform;
  double det = 0;
  for (int c = 0; c < 4; ++c) {
    // 3x3 minor without row 0 and column c.
    int cols[3], k = 0;
    for (int j = 0; j < 4; ++j)
      if (j != c) cols[k++] = j;
    const double minor = m[1][cols[0]] * (m[2][cols[1]] * m[3][cols[2]] - m[2][cols[2]] * m[3][cols[1]]) -
                         m[1][cols[1]] * (m[2][cols[0]] * m[3][cols[2]] - m[2][cols[2]] * m[3][cols[0]]) +
                         m[1][cols[2]] * (m[2][cols[0]] * m[3][cols[1]] - m[2][cols[1]] * m[3][cols[0]]);
    det += (c % 2 == 0 ? 1 : -1) * m[0][c] * minor;
  }
  return det;
}

// Row-by-column product, so in (A * B) * p the transform B is applied to p first.
ON_Xform ON_Xform::operator*(const ON_Xform& rhs) const {
  ON_Xform x;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += m_xform[r][k] * rhs.m_xform[k][c];
      x.m_xform[r][c] = s;
    }
  return x;
}

ON_3dPoint ON_Xform::operator*(const ON_3dPoint& p) const {
  const auto& m = m_xform;
  const double w = m[3][0] * p.x + m[3][1] * p.y + m[3][2] * p.z + m[3][3];
  // A point at infinity (w = 0) comes back as UnsetPoint.
  if (w == 0) return ON_3dPoint::UnsetPoint;
  return {(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3]) / w,
          (m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3]) / w,
          (m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]) / w};
}

// Direction only: the translation column and the bottom row are not used.
ON_3dVector ON_Xform::operator*(const ON_3dVector& v) const {
  const auto& m = m_xform;
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}
