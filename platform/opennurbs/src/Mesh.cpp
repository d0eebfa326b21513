/*
 * Stores mesh vertices and faces of four vertex indices, where SetTriangle writes a triangle by
 * repeating its third index in the fourth slot. Faces may be set in any order by index, and the
 * setters accept any vertex indices. Index ranges and repeated corners are checked only in
 * IsValid.
 */
#include "opennurbs/Mesh.h"

const ON_Mesh* ON_Mesh::Cast(const ON_Geometry* geometry) { return dynamic_cast<const ON_Mesh*>(geometry); }
ON_Mesh* ON_Mesh::Cast(ON_Geometry* geometry) { return dynamic_cast<ON_Mesh*>(geometry); }

bool ON_Mesh::IsValid() const {
  if (m_F.empty()) return false;
  const int n = VertexCount();
  for (const ON_MeshFace& f : m_F) {
    for (int i = 0; i < 4; ++i)
      if (f.vi[i] < 0 || f.vi[i] >= n) return false;
    // A face that IsTriangle reports compares only its first three corners, so the fourth slot a
    // triangle repeats is not compared.
    const int corners = f.IsTriangle() ? 3 : 4;
    for (int i = 0; i < corners; ++i)
      for (int j = i + 1; j < corners; ++j)
        if (f.vi[i] == f.vi[j]) return false;
  }
  for (const ON_3dPoint& p : m_V)
    if (!p.IsValid()) return false;
  return true;
}

int ON_Mesh::TriangleCount() const {
  int count = 0;
  for (const ON_MeshFace& f : m_F) count += f.IsTriangle() ? 1 : 0;
  return count;
}

int ON_Mesh::QuadCount() const { return FaceCount() - TriangleCount(); }

int ON_Mesh::AppendVertex(const ON_3dPoint& point) {
  m_V.push_back(point);
  return VertexCount() - 1;
}

bool ON_Mesh::SetTriangle(int face_index, int a, int b, int c) { return SetQuad(face_index, a, b, c, c); }

bool ON_Mesh::SetQuad(int face_index, int a, int b, int c, int d) {
  if (face_index < 0) return false;
  // Setting past the end grows the face list; faces in between keep default ON_MeshFace values
  // until they are set.
  if (face_index >= FaceCount()) m_F.resize(static_cast<std::size_t>(face_index) + 1);
  m_F[face_index] = ON_MeshFace{{a, b, c, d}};
  return true;
}
