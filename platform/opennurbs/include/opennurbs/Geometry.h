#pragma once
// The root of geometry objects, so that a caller holding any geometry can
// ask whether it is a curve, a surface or a mesh.

class ON_Geometry {
 public:
  virtual ~ON_Geometry() = default;
  virtual bool IsValid() const = 0;

 protected:
  ON_Geometry() = default;
  ON_Geometry(const ON_Geometry&) = default;
  ON_Geometry& operator=(const ON_Geometry&) = default;
};
