// NURBS shapes held by curves, surfaces and edge uses (Nimbrel handles owned by the model).
#pragma once

#include <array>
#include <vector>

#include "model.hpp"
#include "nimbrel/nimbrel.h"

namespace dravon {

// Plain data of a NURBS curve (homogeneous points, four doubles each) and surface.
// The analytic description travels as Nimbrel's flat record (kind 0: none).
using AnalyticRecord = std::array<double, kNbAnalyticRecordSize>;
struct CurveData {
  int order = 0, count = 0, tag = -1, closed = 0;
  std::vector<double> knots, points;
  AnalyticRecord analytic{};
};
struct SurfaceData {
  int order_u = 0, order_v = 0, count_u = 0, count_v = 0, tag = -1, closed_u = 0, closed_v = 0;
  std::vector<double> knots_u, knots_v, points;
  AnalyticRecord analytic{};
};

bool ReadCurve(NbcHandle h, CurveData& out);
bool ReadSurface(NbfHandle h, SurfaceData& out);
NbcHandle BuildCurve(const CurveData& data);  // null when Nimbrel refuses the data
NbfHandle BuildSurface(const SurfaceData& data);

bool CurveEnds(NbcHandle h, double start[3], double end[3]);
// Applies diag(sx, sy, sz) in place (a similarity: analytic descriptions are kept).
void ScaleCurve(NbcHandle h, double sx, double sy, double sz);
void ScaleSurface(NbfHandle h, double sx, double sy, double sz);

// The uv curve of edge on tsur when the surface is an affine (order 2 x 2, planar
// parallelogram) patch: the edge's curve mapped exactly through the inverse map. Null otherwise.
NbcHandle ComputeUvCurve(const TSur& tsur, const Edge& edge);

Curve* MakeCurve(Body* body, NbcHandle owned);
Surface* MakeSurface(Body* body, NbfHandle owned);
// `with_point` false: the vertex's point is made on first use (PointOf).
Vertex* MakeVertex(Body* body, int id, const double xyz[3], bool with_point = true);
Point* PointOf(Vertex* vertex);
FaceUse* AddFaceUse(Face* face, Shell* shell, int direction);
void NoteEdgeId(int id);  // keeps the model's largest edge id

}  // namespace dravon
