#pragma once

#include <array>

namespace nbbase {

struct NbbCoord3 {
  double x = 0, y = 0, z = 0;
};

struct NbbVector3 {
  double x = 0, y = 0, z = 0;
  double Length() const;
  NbbVector3 Normalized() const;  // the zero vector stays zero
};

// Axis-aligned box in millimetres; empty until a point is added.
struct NbbBox {
  NbbCoord3 min{1, 1, 1};
  NbbCoord3 max{-1, -1, -1};
  bool IsValid() const { return min.x <= max.x && min.y <= max.y && min.z <= max.z; }
  void Add(double x, double y, double z);
  void Add(const NbbBox& other);
  // min x, y, z then max x, y, z.
  void Get(double out[6]) const;
  void Set(const double in[6]);
};

// 4x4 matrix of doubles, column after column as OpenGL keeps it: element
// (row r, column c) is m[c * 4 + r] and the translation is m[12..14].
class NbbMatrix4 {
 public:
  NbbMatrix4();  // identity
  void GetElements(double out[16]) const;
  void SetElements(const double in[16]);
  const double* Data() const { return m_.data(); }
  double operator()(int row, int column) const { return m_[static_cast<std::size_t>(column * 4 + row)]; }
  double& operator()(int row, int column) { return m_[static_cast<std::size_t>(column * 4 + row)]; }

  // this = this * R where R turns the direction from onto to.
  void Rotate(const NbbVector3& from, const NbbVector3& to);
  // this = this * T(v).
  void Translate(const NbbVector3& v);
  // False, leaving the matrix unchanged, when it is singular.
  bool Invert();
  NbbMatrix4 Inverse() const;  // identity when singular
  bool IsIdentity() const;

  NbbMatrix4 operator*(const NbbMatrix4& other) const;
  // Point (w = 1) and direction (w = 0) through the matrix.
  void TransformPoint(const double in[3], double out[3]) const;
  void TransformPoint(const float in[3], double out[3]) const;
  void TransformVector(const double in[3], double out[3]) const;

 private:
  std::array<double, 16> m_;
};

}  // namespace nbbase
