// Faces bounded by their surface's natural boundary.
#include <cmath>
#include <vector>

#include "dravon/dravon.h"
#include "geometry.hpp"

using namespace dravon;

int dv_CreateFullBoundaryFace(const dv_Tolerance* tolerances, dv_Handle tsur, dv_Handle* face) {
  TSur* t = As<TSur>(tsur);
  if (t == nullptr || face == nullptr || t->surface == nullptr) return dv_ErrArgument;
  SurfaceData s;
  if (!ReadSurface(t->surface->shape, s)) return dv_ErrArgument;
  double tol = tolerances != nullptr ? tolerances->t0 : 0.0;
  if (!(tol > 0.0)) dv_GetTolByIndex(0, &tol);
  Body* b = t->body;
  const double u0 = s.knots_u[s.order_u - 1], u1 = s.knots_u[s.count_u];
  const double v0 = s.knots_v[s.order_v - 1], v1 = s.knots_v[s.count_v];

  // Corners, shared when they coincide (closed or degenerate surfaces).
  std::vector<Vertex*> corners;
  auto corner = [&](double u, double v) -> Vertex* {
    double p[3];
    if (nfGtPtVc(nullptr, 0, u, v, t->surface->shape, p, nullptr, nullptr) != 0) return nullptr;
    for (Vertex* c : corners)
      if (std::hypot(c->xyz[0] - p[0], c->xyz[1] - p[1], c->xyz[2] - p[2]) <= tol) return c;
    Vertex* c = MakeVertex(b, -1, p);
    corners.push_back(c);
    return c;
  };
  Vertex* c00 = corner(u0, v0);
  Vertex* c10 = corner(u1, v0);
  Vertex* c11 = corner(u1, v1);
  Vertex* c01 = corner(u0, v1);
  if (!c00 || !c10 || !c11 || !c01) return dv_ErrArgument;

  Face* f = TheModel().Make<Face>();
  f->body = b;
  f->tsur = t;
  ++t->face_refs;
  b->faces.push_back(f);
  dv_Handle loop = nullptr;
  dv_addlop2(f, -1, &loop);
  static_cast<Loop*>(loop)->loop_type = 0;

  // One side: the control points of a boundary row (along u) or column (along v), which is the
  // exact boundary curve when the other direction's knots are clamped.
  auto side = [&](bool along_u, bool at_end, Vertex* from, Vertex* to, int sense, const double uv_a[2],
                  const double uv_b[2]) {
    CurveData c;
    c.order = along_u ? s.order_u : s.order_v;
    c.count = along_u ? s.count_u : s.count_v;
    c.knots = along_u ? s.knots_u : s.knots_v;
    c.tag = 0;
    double length = 0;
    for (int k = 0; k < c.count; ++k) {
      const int i = along_u ? k : (at_end ? s.count_u - 1 : 0);
      const int j = along_u ? (at_end ? s.count_v - 1 : 0) : k;
      const double* p = &s.points[(static_cast<size_t>(i) * s.count_v + j) * 4];
      c.points.insert(c.points.end(), p, p + 4);
      if (k > 0) {
        const double* q = &c.points[(k - 1) * 4];
        length += std::hypot(p[0] / p[3] - q[0] / q[3], p[1] / p[3] - q[1] / q[3], p[2] / p[3] - q[2] / q[3]);
      }
    }
    if (length <= tol) return;  // a collapsed side (a pole) has no edge
    NbcHandle shape = BuildCurve(c);
    if (shape == nullptr) return;
    Curve* curve = MakeCurve(b, shape);
    Edge* e = TheModel().Make<Edge>();
    e->body = b;
    e->curve = curve;
    b->edges.push_back(e);
    dv_AttachVertexToEdge(e, sense > 0 ? from : to, sense > 0 ? to : from);
    const double uv_points[8] = {uv_a[0], uv_a[1], 0, 1, uv_b[0], uv_b[1], 0, 1};
    const double uv_knots[4] = {c.knots[c.order - 1], c.knots[c.order - 1], c.knots[c.count], c.knots[c.count]};
    dv_Handle use = nullptr;
    if (dv_adduv2(t, e, 0, sense, -1, 4, 2, 2, uv_knots, uv_points, &use) == dv_OK) dv_atlpuv2(loop, use);
  };
  const double a[2] = {u0, v0}, bb[2] = {u1, v0}, c[2] = {u1, v1}, d[2] = {u0, v1};
  side(true, false, c00, c10, 1, a, bb);   // v = v0, u rising
  side(false, true, c10, c11, 1, bb, c);   // u = u1, v rising
  side(true, true, c11, c01, -1, d, c);    // v = v1, run backwards
  side(false, false, c01, c00, -1, a, d);  // u = u0, run backwards
  *face = f;
  return dv_OK;
}
