#pragma once
// 4 x 4 homogeneous transformations; m_xform[row][column], points are
// columns (p' = M p).

#include "opennurbs/Point.h"

class ON_Xform {
 public:
  double m_xform[4][4] = {};

  ON_Xform() = default;  // all zero
  // d on the diagonal, zero elsewhere (ON_Xform(1) is the identity).
  explicit ON_Xform(double d);
  explicit ON_Xform(const double m[4][4]);

  static ON_Xform IdentityTransformation() { return ON_Xform(1.0); }
  static ON_Xform ScaleTransformation(double s);
  static ON_Xform TranslationTransformation(const ON_3dVector& delta);

  double* operator[](int row) { return m_xform[row]; }
  const double* operator[](int row) const { return m_xform[row]; }

  bool IsIdentity(double tolerance = 0.0) const;
  bool IsValid() const;
  void Transpose();
  // False (this unchanged) when the matrix is singular.
  bool Invert();
  ON_Xform Inverse() const;  // the zero matrix when singular
  double Determinant() const;

  ON_Xform operator*(const ON_Xform& rhs) const;
  // Transforms a point with the homogeneous divide; a point sent to infinity
  // (w = 0) comes back unset.
  ON_3dPoint operator*(const ON_3dPoint& p) const;
  // Transforms a direction (no translation, no divide).
  ON_3dVector operator*(const ON_3dVector& v) const;
};
