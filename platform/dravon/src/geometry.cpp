#include "geometry.hpp"

#include <cmath>

namespace dravon {

namespace {
bool KnotsValid(const std::vector<double>& knots) {
  for (size_t i = 0; i < knots.size(); ++i) {
    if (!std::isfinite(knots[i])) return false;
    if (i > 0 && knots[i] < knots[i - 1]) return false;
  }
  return true;
}

bool PointsValid(const std::vector<double>& points, int stride) {
  for (size_t i = 0; i < points.size(); ++i) {
    if (!std::isfinite(points[i])) return false;
    if (i % stride == static_cast<size_t>(stride - 1) && !(points[i] > 0.0)) return false;
  }
  return true;
}
}  // namespace

bool ValidCurve(const NurbsCurve& c) {
  if (c.dimension != 2 && c.dimension != 3) return false;
  if (c.count == 0 && c.order == 0) return c.knots.empty() && c.points.empty();
  if (c.order < 1 || c.order > kMaxOrder || c.count < c.order || c.count > kMaxControlPoints) return false;
  if (c.knots.size() != static_cast<size_t>(c.count + c.order)) return false;
  if (c.points.size() != static_cast<size_t>(c.count) * (c.dimension + 1)) return false;
  return KnotsValid(c.knots) && PointsValid(c.points, c.dimension + 1) &&
         c.knots[c.order - 1] < c.knots[c.count];
}

bool ValidSurface(const NurbsSurface& s) {
  if (s.order_u < 1 || s.order_v < 1 || s.order_u > kMaxOrder || s.order_v > kMaxOrder) return false;
  if (s.count_u < s.order_u || s.count_v < s.order_v) return false;
  if (static_cast<long long>(s.count_u) * s.count_v > kMaxControlPoints) return false;
  if (s.knots_u.size() != static_cast<size_t>(s.count_u + s.order_u)) return false;
  if (s.knots_v.size() != static_cast<size_t>(s.count_v + s.order_v)) return false;
  if (s.points.size() != static_cast<size_t>(s.count_u) * s.count_v * 4) return false;
  return KnotsValid(s.knots_u) && KnotsValid(s.knots_v) && PointsValid(s.points, 4);
}

bool EvaluateCurve(const NurbsCurve& c, double t, double* out) {
  if (c.empty()) return false;
  const int k = c.order, n = c.count, stride = c.dimension + 1;
  const double lo = c.knots[k - 1], hi = c.knots[n];
  if (!(t >= lo && t <= hi)) return false;
  int span = k - 1;
  while (span < n - 1 && t >= c.knots[span + 1]) ++span;
  double work[kMaxOrder][4];
  for (int j = 0; j < k; ++j)
    for (int d = 0; d < stride; ++d) work[j][d] = c.points[(span - k + 1 + j) * stride + d];
  for (int r = 1; r < k; ++r)
    for (int j = k - 1; j >= r; --j) {
      const int i = span - k + 1 + j;
      const double denom = c.knots[i + k - r] - c.knots[i];
      const double a = denom > 0.0 ? (t - c.knots[i]) / denom : 0.0;
      for (int d = 0; d < stride; ++d) work[j][d] = (1.0 - a) * work[j - 1][d] + a * work[j][d];
    }
  const double w = work[k - 1][stride - 1];
  if (!(w != 0.0)) return false;
  for (int d = 0; d < c.dimension; ++d) out[d] = work[k - 1][d] / w;
  return true;
}

bool CurveEnds(const NurbsCurve& c, double start[3], double end[3]) {
  if (c.dimension != 3 || c.empty()) return false;
  return EvaluateCurve(c, c.knots[c.order - 1], start) && EvaluateCurve(c, c.knots[c.count], end);
}

void ComputeUvCurve(const TSur& tsur, const Edge& edge, int sense, NurbsCurve& uv) {
  uv = NurbsCurve{};
  uv.dimension = 2;
  const Surface* s = tsur.surface;
  const Curve* c = edge.curve;
  if (s == nullptr || c == nullptr || c->nurbs.empty()) return;
  const NurbsSurface& f = s->nurbs;
  if (f.order_u != 2 || f.order_v != 2 || f.count_u != 2 || f.count_v != 2) return;
  double p[4][3];
  for (int i = 0; i < 4; ++i)
    for (int d = 0; d < 3; ++d) p[i][d] = f.points[i * 4 + d] / f.points[i * 4 + 3];
  // Corners: p0 (u0,v0), p1 (u1,v0), p2 (u0,v1), p3 (u1,v1); affine only when a parallelogram.
  for (int d = 0; d < 3; ++d)
    if (std::fabs(p[3][d] - p[1][d] - p[2][d] + p[0][d]) > 1e-9 * (1.0 + std::fabs(p[3][d]))) return;
  double du[3], dv[3];
  for (int d = 0; d < 3; ++d) du[d] = p[1][d] - p[0][d], dv[d] = p[2][d] - p[0][d];
  const double uu = du[0] * du[0] + du[1] * du[1] + du[2] * du[2];
  const double vv = dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2];
  const double uv_ = du[0] * dv[0] + du[1] * dv[1] + du[2] * dv[2];
  const double det = uu * vv - uv_ * uv_;
  if (!(det > 1e-24 * uu * vv) || !(uu > 0.0)) return;
  const double u0 = f.knots_u[1], u1 = f.knots_u[2], v0 = f.knots_v[1], v1 = f.knots_v[2];
  const NurbsCurve& g = c->nurbs;
  uv.order = g.order;
  uv.count = g.count;
  uv.analytic_tag = g.analytic_tag;
  uv.knots = g.knots;
  uv.points.resize(static_cast<size_t>(g.count) * 3);
  for (int i = 0; i < g.count; ++i) {
    const double w = g.points[i * 4 + 3];
    double q[3];
    for (int d = 0; d < 3; ++d) q[d] = g.points[i * 4 + d] / w - p[0][d];
    const double qu = q[0] * du[0] + q[1] * du[1] + q[2] * du[2];
    const double qv = q[0] * dv[0] + q[1] * dv[1] + q[2] * dv[2];
    const double a = (qu * vv - qv * uv_) / det, b = (qv * uu - qu * uv_) / det;
    uv.points[i * 3 + 0] = w * (u0 + a * (u1 - u0));
    uv.points[i * 3 + 1] = w * (v0 + b * (v1 - v0));
    uv.points[i * 3 + 2] = w;
  }
  (void)sense;  // the uv curve follows the edge's curve; the use's sense says how it is run
}

Curve* MakeCurve(Body* body, NurbsCurve nurbs) {
  Curve* c = TheModel().Make<Curve>();
  c->body = body;
  c->nurbs = std::move(nurbs);
  body->curves.push_back(c);
  return c;
}

Surface* MakeSurface(Body* body, NurbsSurface nurbs) {
  Surface* s = TheModel().Make<Surface>();
  s->body = body;
  s->nurbs = std::move(nurbs);
  body->surfaces.push_back(s);
  return s;
}

}  // namespace dravon
