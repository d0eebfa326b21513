/*
 * Converts Nimbrel curve and surface handles to plain CurveData and SurfaceData and builds handles
 * back from that data. Read treats a failing order or count query as an error, while type,
 * closedness and the analytic record fall back to defaults. ComputeUvCurve reads a flat
 * parallelogram surface and an edge's curve, maps the curve's control points into the surface's
 * parameter range, and builds a new handle. Curve, Surface and EdgeUse free their handles in their
 * destructors, so MakeCurve and MakeSurface take ownership of the handle they are given.
 */
#include "geometry.hpp"

#include <cmath>

namespace dravon {

// Each destructor frees the handle its object holds, so a handle must belong to only one object.
Curve::~Curve() { nwFreNbs(&shape); }
Surface::~Surface() { nfFreNbf(&shape); }
EdgeUse::~EdgeUse() { nwFreNbs(&uv); }

bool ReadCurve(NbcHandle h, CurveData& out) {
  if (h == nullptr) return false;
  // A nonzero status counts as failure. There are count + order knots; for example, a cubic (order
  // 4) with 6 points has 10 knots.
  if (ac_GetNbcOrder(h, &out.order) || ac_GetNbcNumCpt(h, &out.count)) return false;
  if (ac_GetNbcType(h, &out.tag)) out.tag = -1;
  if (ac_GetNbcOpnCls(h, &out.closed)) out.closed = 0;
  if (nwGetAnalyticRecord(h, out.analytic.data())) out.analytic.fill(0.0);
  out.knots.resize(static_cast<std::size_t>(out.count) + out.order);
  out.points.resize(static_cast<std::size_t>(out.count) * 4);
  for (std::size_t i = 0; i < out.knots.size(); ++i)
    if (ac_GetNbcKnot(h, static_cast<int>(i), &out.knots[i])) return false;
  for (int i = 0; i < out.count; ++i)
    if (ac_GetNbcCptHom(h, i, &out.points[i * 4], &out.points[i * 4 + 3])) return false;
  return true;
}

bool ReadSurface(NbfHandle h, SurfaceData& out) {
  if (h == nullptr) return false;
  if (ac_GetNbfOrder(h, &out.order_u, &out.order_v) || ac_GetNbfNumCpt(h, &out.count_u, &out.count_v)) return false;
  if (ac_GetNbfType(h, &out.tag)) out.tag = -1;
  if (ac_GetNbfOpnCls(h, &out.closed_u, &out.closed_v)) out.closed_u = out.closed_v = 0;
  if (nfGetAnalyticRecord(h, out.analytic.data())) out.analytic.fill(0.0);
  out.knots_u.resize(static_cast<std::size_t>(out.count_u) + out.order_u);
  out.knots_v.resize(static_cast<std::size_t>(out.count_v) + out.order_v);
  // Points are stored with the u index outer: point (i, j) starts at (i*count_v + j)*4. For
  // example, with count_v 3, point (1, 2) starts at 20.
  out.points.resize(static_cast<std::size_t>(out.count_u) * out.count_v * 4);
  // Knot direction 0 fills knots_u and direction 1 fills knots_v.
  for (std::size_t i = 0; i < out.knots_u.size(); ++i)
    if (ac_GetNbfKnot(h, 0, static_cast<int>(i), &out.knots_u[i])) return false;
  for (std::size_t i = 0; i < out.knots_v.size(); ++i)
    if (ac_GetNbfKnot(h, 1, static_cast<int>(i), &out.knots_v[i])) return false;
  for (int i = 0; i < out.count_u; ++i)
    for (int j = 0; j < out.count_v; ++j)
      if (ac_GetNbfCntrolPoint(h, i, j, &out.points[(static_cast<std::size_t>(i) * out.count_v + j) * 4])) return false;
  return true;
}

NbcHandle BuildCurve(const CurveData& d) {
  NbcHandle h = nullptr;
  // Returns null when construction fails; the results of the type and closedness setters are not
  // checked.
  if (nwStNURB(d.order, d.count, std::span<const double>(d.points), std::span<const double>(d.knots), &h) != 0)
    return nullptr;
  ac_SetNbcType(h, d.tag);
  ac_SetNbcOpnCls(h, d.closed);
  // A description Nimbrel refuses leaves the shape with its tag only.
  if (d.analytic[0] != 0.0) nwSetAnalyticRecord(h, d.analytic.data());
  return h;
}

NbfHandle BuildSurface(const SurfaceData& d) {
  NbfHandle h = nullptr;
  if (nfStNURB(d.order_u, d.order_v, d.count_u, d.count_v, std::span<const double>(d.points),
               std::span<const double>(d.knots_u), std::span<const double>(d.knots_v), &h) != 0)
    return nullptr;
  ac_SetNbfType(h, d.tag);
  ac_SetNbfOpnCls(h, d.closed_u, d.closed_v);
  if (d.analytic[0] != 0.0) nfSetAnalyticRecord(h, d.analytic.data());
  return h;
}

bool CurveEnds(NbcHandle h, double start[3], double end[3]) {
  double t0, t1;
  if (h == nullptr || ac_GetNbcStartParam(h, &t0) || ac_GetNbcEndParam(h, &t1)) return false;
  // Both end points must evaluate, or the function fails.
  return nwGtPtVc(nullptr, 0, t0, h, start, nullptr, nullptr) == 0 &&
         nwGtPtVc(nullptr, 1, t1, h, end, nullptr, nullptr) == 0;
}

namespace {
void Diagonal(double m[16], double sx, double sy, double sz) {
  for (int i = 0; i < 16; ++i) m[i] = 0.0;
  // Builds a 4x4 scale matrix with sx, sy, sz on the diagonal and 1 in the homogeneous slot.
  m[0] = sx, m[5] = sy, m[10] = sz, m[15] = 1.0;
}
}  // namespace

void ScaleCurve(NbcHandle h, double sx, double sy, double sz) {
  double m[16];
  Diagonal(m, sx, sy, sz);
  // A null handle is ignored.
  if (h != nullptr) nwMtxNbs(nullptr, m, h);
}

void ScaleSurface(NbfHandle h, double sx, double sy, double sz) {
  double m[16];
  Diagonal(m, sx, sy, sz);
  if (h != nullptr) nfMtxNbf(nullptr, m, h);
}

NbcHandle ComputeUvCurve(const TSur& tsur, const Edge& edge) {
  const Surface* s = tsur.surface;
  const Curve* c = edge.curve;
  SurfaceData f;
  CurveData g;
  if (s == nullptr || c == nullptr || !ReadSurface(s->shape, f) || !ReadCurve(c->shape, g)) return nullptr;
  // Only bilinear patches qualify: order 2 with 2 control points in each direction.
  if (f.order_u != 2 || f.order_v != 2 || f.count_u != 2 || f.count_v != 2) return nullptr;
  // Corners (i, j): p[0] (0,0), p[1] (0,1), p[2] (1,0), p[3] (1,1); i runs along u.
  double p[4][3];
  for (int i = 0; i < 4; ++i)
    for (int d = 0; d < 3; ++d) p[i][d] = f.points[i * 4 + d] / f.points[i * 4 + 3];
  for (int d = 0; d < 3; ++d)
    if (std::fabs(p[3][d] - p[1][d] - p[2][d] + p[0][d]) > 1e-9 * (1.0 + std::fabs(p[3][d]))) return nullptr;
  double du[3], dv[3];
  for (int d = 0; d < 3; ++d) du[d] = p[2][d] - p[0][d], dv[d] = p[1][d] - p[0][d];
  const double uu = du[0] * du[0] + du[1] * du[1] + du[2] * du[2];
  const double vv = dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2];
  const double uv = du[0] * dv[0] + du[1] * dv[1] + du[2] * dv[2];
  const double det = uu * vv - uv * uv;
  // det is the Gram determinant of du and dv; the relative bound rejects edges that are parallel
  // or nearly parallel.
  if (!(uu > 0.0) || !(det > 1e-24 * uu * vv)) return nullptr;
  // A two-point, order-2 knot vector has four knots, and the inner two bound the parameter range.
  const double u0 = f.knots_u[1], u1 = f.knots_u[2], v0 = f.knots_v[1], v1 = f.knots_v[2];
  CurveData out = g;
  for (int i = 0; i < g.count; ++i) {
    const double w = g.points[i * 4 + 3];
    double q[3];
    for (int d = 0; d < 3; ++d) q[d] = g.points[i * 4 + d] / w - p[0][d];
    const double qu = q[0] * du[0] + q[1] * du[1] + q[2] * du[2];
    const double qv = q[0] * dv[0] + q[1] * dv[1] + q[2] * dv[2];
    // Solves the normal equations for q ≈ a*du + b*dv. For example, du=(2,0,0), dv=(0,1,0),
    // q=(1,0.5,0) give uu=4, vv=1, uv=0, det=4, so a=0.5 and b=0.5.
    const double a = (qu * vv - qv * uv) / det, b = (qv * uu - qu * uv) / det;
    // Multiplying by w keeps the result homogeneous, so each weight carries over unchanged.
    out.points[i * 4 + 0] = w * (u0 + a * (u1 - u0));
    out.points[i * 4 + 1] = w * (v0 + b * (v1 - v0));
    out.points[i * 4 + 2] = 0.0;
  }
  // An affine map keeps lines lines; other analytic kinds are not kept in parameter space.
  out.tag = g.tag == 1 ? 1 : 0;
  out.analytic.fill(0.0);
  // Order, count and knots are copied unchanged from the edge's curve.
  return BuildCurve(out);
}

Curve* MakeCurve(Body* body, NbcHandle owned) {
  // The new curve is added to the body's curve list and reported through GeometryAdded; ~Curve
  // frees the handle it now owns.
  Curve* c = TheModel().Make<Curve>();
  c->body = body;
  c->shape = owned;
  body->curves.push_back(c);
  GeometryAdded(body);
  return c;
}

Surface* MakeSurface(Body* body, NbfHandle owned) {
  // As with MakeCurve, the surface takes ownership of the handle and is added to the body's
  // surface list.
  Surface* s = TheModel().Make<Surface>();
  s->body = body;
  s->shape = owned;
  body->surfaces.push_back(s);
  GeometryAdded(body);
  return s;
}

}  // namespace dravon
