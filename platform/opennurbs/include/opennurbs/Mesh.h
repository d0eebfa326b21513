#pragma once
// Polygon meshes of triangles and quads.

#include <vector>

#include "opennurbs/Geometry.h"
#include "opennurbs/Point.h"

// Four vertex indices; a triangle repeats its third index in vi[3].
struct ON_MeshFace {
  int vi[4] = {0, 0, 0, 0};
  bool IsTriangle() const { return vi[2] == vi[3]; }
  bool IsQuad() const { return vi[2] != vi[3]; }
};

class ON_Mesh : public ON_Geometry {
 public:
  static const ON_Mesh* Cast(const ON_Geometry* geometry);
  static ON_Mesh* Cast(ON_Geometry* geometry);

  std::vector<ON_3dPoint> m_V;
  std::vector<ON_MeshFace> m_F;

  // Valid with at least one face, every index naming a vertex, and no face
  // using one vertex twice (except a triangle's repeated last index).
  bool IsValid() const override;
  int VertexCount() const { return static_cast<int>(m_V.size()); }
  int FaceCount() const { return static_cast<int>(m_F.size()); }
  int TriangleCount() const;
  int QuadCount() const;

  int AppendVertex(const ON_3dPoint& point);
  // Sets face face_index (the face list grows to hold it); false for a
  // negative index.
  bool SetTriangle(int face_index, int a, int b, int c);
  bool SetQuad(int face_index, int a, int b, int c, int d);
};
