// NURBS data held by curves, surfaces and uv curves: validation, evaluation, making elements.
#pragma once

#include "model.hpp"

namespace dravon {

constexpr int kMaxOrder = 32;
constexpr int kMaxControlPoints = 1 << 24;

bool ValidCurve(const NurbsCurve& c);      // sizes, finite values, non-decreasing knots, w > 0
bool ValidSurface(const NurbsSurface& s);
// Point at parameter t (homogeneous de Boor); false when t is outside the knot range.
bool EvaluateCurve(const NurbsCurve& c, double t, double* out /* dimension doubles */);
bool CurveEnds(const NurbsCurve& c, double start[3], double end[3]);
// The uv curve of edge on tsur when the surface is an affine (order 2 x 2, planar parallelogram)
// patch: the edge's curve mapped exactly through the inverse map. Left empty otherwise.
void ComputeUvCurve(const TSur& tsur, const Edge& edge, int sense, NurbsCurve& uv);

Curve* MakeCurve(Body* body, NurbsCurve nurbs);
Surface* MakeSurface(Body* body, NurbsSurface nurbs);
Vertex* MakeVertex(Body* body, int id, const double xyz[3]);
FaceUse* AddFaceUse(Face* face, Shell* shell, int direction);

}  // namespace dravon
