// Curve and surface elements, and the curve queries made through the kernel.
#include <algorithm>
#include <cmath>
#include <vector>

#include "dravon/dravon.h"
#include "geometry.hpp"

using namespace dravon;

namespace {
Body* Current() {
  Body* b = TheModel().current_body;
  return (b != nullptr && b->alive) ? b : nullptr;
}

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
}  // namespace

int dv_crecrv2(int layer, int visible, int, const dv_ColorBlock* colour, int line_type, int line_width,
               int degenerate, NbcHandle nurbs, dv_Handle* curve) {
  if (nurbs == nullptr || curve == nullptr) return dv_ErrArgument;
  Body* b = Current();
  if (b == nullptr) return dv_ErrState;
  NbcHandle copy = nwCpyNbs(nurbs);
  if (copy == nullptr) return dv_ErrArgument;
  Curve* c = MakeCurve(b, copy);
  c->display.layer = layer;
  c->display.visible = visible != 0 ? 1 : 0;
  c->display.line_type = line_type;
  c->display.line_width = line_width;
  if (colour != nullptr && colour->HasRgb != 0) dv_SetCurveMaterialColor(c, colour);
  c->degenerate = degenerate != 0 ? 1 : 0;
  *curve = c;
  return dv_OK;
}

int dv_cresrf(int layer, int visible, int, int colour_id, int line_type, NbfHandle nurbs, dv_Handle* surface) {
  if (nurbs == nullptr || surface == nullptr) return dv_ErrArgument;
  Body* b = Current();
  if (b == nullptr) return dv_ErrState;
  NbfHandle copy = nfCpyNbf(nurbs);
  if (copy == nullptr) return dv_ErrArgument;
  Surface* s = MakeSurface(b, copy);
  s->display.layer = layer;
  s->display.visible = visible != 0 ? 1 : 0;
  s->display.colour_id = colour_id;
  s->display.line_type = line_type;
  dv_ColorRecord rgb;
  if (dv_ConvertGav2ColorIdToMaterialColorRgb(colour_id, &rgb) == dv_OK)
    s->display.colour = dv_ColorBlock{1, rgb.r, rgb.g, rgb.b};
  *surface = s;
  return dv_OK;
}

int dv_GetCurveGeometryPtr(dv_Handle curve, NbcHandle* nurbs) {
  Curve* c = As<Curve>(curve);
  if (c == nullptr || nurbs == nullptr) return dv_ErrArgument;
  *nurbs = c->shape;
  return c->shape != nullptr ? dv_OK : dv_ErrNotFound;
}

int dv_GetEdgeGeometryPtr(dv_Handle edge, NbcHandle* nurbs) {
  Edge* e = As<Edge>(edge);
  if (e == nullptr || nurbs == nullptr || e->curve == nullptr) return dv_ErrArgument;
  return dv_GetCurveGeometryPtr(e->curve, nurbs);
}

int dv_GetSurfGeometryPtr(dv_Handle surface, NbfHandle* nurbs) {
  Surface* s = As<Surface>(surface);
  if (s == nullptr || nurbs == nullptr) return dv_ErrArgument;
  *nurbs = s->shape;
  return s->shape != nullptr ? dv_OK : dv_ErrNotFound;
}

int dv_GetUvc2DCurveGeometryPtr(dv_Handle edge_use, int* present, NbcHandle* uv_curve) {
  EdgeUse* u = As<EdgeUse>(edge_use);
  if (u == nullptr || present == nullptr || uv_curve == nullptr) return dv_ErrArgument;
  *present = u->uv != nullptr ? 1 : 0;
  *uv_curve = u->uv;
  return dv_OK;
}

int dv_gtptvc(const dv_Tolerance* tolerances, int side, double t, NbcHandle curve, double point[3],
              double* first_derivative, double* second_derivative) {
  if (curve == nullptr || point == nullptr) return dv_ErrArgument;
  const double* tol = tolerances != nullptr ? &tolerances->t0 : nullptr;
  return nwGtPtVc(tol, side, t, curve, point, first_derivative, second_derivative) == 0 ? dv_OK : dv_ErrArgument;
}

namespace {
struct Foot {
  double t = 0, point[3] = {0, 0, 0}, distance = 0;
};

// Newton iterations on f(t) = C'(t) . (C(t) - P), kept inside [lo, hi].
bool Refine(NbcHandle c, const double p[3], double lo, double hi, double t, Foot& out) {
  for (int iteration = 0; iteration < 30; ++iteration) {
    double x[3], d1[3], d2[3];
    if (nwGtPtVc(nullptr, 0, t, c, x, d1, d2) != 0) return false;
    const double r[3] = {x[0] - p[0], x[1] - p[1], x[2] - p[2]};
    const double f = Dot(d1, r), df = Dot(d2, r) + Dot(d1, d1);
    if (!(df > 0.0)) break;
    const double next = std::clamp(t - f / df, lo, hi);
    const bool done = std::fabs(next - t) <= 1e-14 * (1.0 + std::fabs(t));
    t = next;
    if (done) break;
  }
  double x[3];
  if (nwGtPtVc(nullptr, 0, t, c, x, nullptr, nullptr) != 0) return false;
  out.t = t;
  for (int k = 0; k < 3; ++k) out.point[k] = x[k];
  const double r[3] = {x[0] - p[0], x[1] - p[1], x[2] - p[2]};
  out.distance = std::sqrt(Dot(r, r));
  return true;
}

int Project(NbcHandle c, const double p[3], const double* start, double* t, double foot[3], double* distance) {
  double lo, hi;
  if (c == nullptr || p == nullptr || t == nullptr || foot == nullptr || distance == nullptr) return dv_ErrArgument;
  if (ac_GetNbcStartParam(c, &lo) || ac_GetNbcEndParam(c, &hi)) return dv_ErrArgument;
  Foot best;
  if (start != nullptr) {
    if (!Refine(c, p, lo, hi, std::clamp(*start, lo, hi), best)) return dv_ErrArgument;
  } else {
    // Coarse samples (more for more control points), each best candidate refined.
    int n = 0, order = 0;
    ac_GetNbcNumCpt(c, &n);
    ac_GetNbcOrder(c, &order);
    const int samples = std::clamp(4 * n * order, 16, 4096);
    double best_sample = lo, best_d2 = INFINITY;
    for (int i = 0; i <= samples; ++i) {
      const double s = lo + (hi - lo) * i / samples;
      double x[3];
      if (nwGtPtVc(nullptr, 0, s, c, x, nullptr, nullptr) != 0) continue;
      const double r[3] = {x[0] - p[0], x[1] - p[1], x[2] - p[2]};
      if (Dot(r, r) < best_d2) best_d2 = Dot(r, r), best_sample = s;
    }
    if (!Refine(c, p, lo, hi, best_sample, best)) return dv_ErrArgument;
  }
  *t = best.t;
  for (int k = 0; k < 3; ++k) foot[k] = best.point[k];
  *distance = best.distance;
  return dv_OK;
}
}  // namespace

int dv_cvprp0(const dv_Tolerance*, double, NbcHandle curve, const double point[3], double* t, double foot[3],
              double* distance) {
  return Project(curve, point, nullptr, t, foot, distance);
}

int dv_cvprp1(const dv_Tolerance*, double, NbcHandle curve, const double point[3], double start_t, double* t,
              double foot[3], double* distance) {
  return Project(curve, point, &start_t, t, foot, distance);
}

int dv_CalculateCurveFromUV2(const dv_Tolerance*, double approximation_tolerance, int, NbfHandle surface,
                             NbcHandle uv_curve, NbcHandle* out, int* point_count, int* approximated) {
  if (surface == nullptr || uv_curve == nullptr || out == nullptr || point_count == nullptr || approximated == nullptr)
    return dv_ErrArgument;
  *out = nullptr;
  SurfaceData f;
  CurveData g;
  if (!ReadSurface(surface, f) || !ReadCurve(uv_curve, g)) return dv_ErrArgument;
  const bool affine = f.order_u == 2 && f.order_v == 2 && f.count_u == 2 && f.count_v == 2 &&
                      f.points[3] == 1 && f.points[7] == 1 && f.points[11] == 1 && f.points[15] == 1;
  if (affine) {
    // S(u, v) is bilinear; with a parallelogram it is affine and maps control points exactly.
    const double* p = f.points.data();
    bool parallelogram = true;
    for (int d = 0; d < 3; ++d)
      parallelogram &= std::fabs(p[12 + d] - p[4 + d] - p[8 + d] + p[d]) <= 1e-9 * (1.0 + std::fabs(p[12 + d]));
    const double u0 = f.knots_u[1], u1 = f.knots_u[2], v0 = f.knots_v[1], v1 = f.knots_v[2];
    if (parallelogram && u1 > u0 && v1 > v0) {
      CurveData c = g;
      for (int i = 0; i < g.count; ++i) {
        const double w = g.points[i * 4 + 3];
        const double a = (g.points[i * 4] / w - u0) / (u1 - u0), b = (g.points[i * 4 + 1] / w - v0) / (v1 - v0);
        for (int d = 0; d < 3; ++d)
          c.points[i * 4 + d] = w * (p[d] + a * (p[8 + d] - p[d]) + b * (p[4 + d] - p[d]));
      }
      *out = BuildCurve(c);
      *point_count = g.count;
      *approximated = 0;
      return *out != nullptr ? dv_OK : dv_ErrArgument;
    }
  }
  // Polyline through S(uv(t)), split until each span's midpoint lies within the tolerance.
  double tol = approximation_tolerance;
  if (!(tol > 0.0)) dv_GetTolByIndex(2, &tol);
  double lo, hi;
  ac_GetNbcStartParam(uv_curve, &lo);
  ac_GetNbcEndParam(uv_curve, &hi);
  auto at = [&](double t, double x[3]) {
    double uv[3];
    return nwGtPtVc(nullptr, 0, t, uv_curve, uv, nullptr, nullptr) == 0 &&
           nfGtPtVc(nullptr, 0, uv[0], uv[1], surface, x, nullptr, nullptr) == 0;
  };
  std::vector<double> params;
  for (double k : g.knots)
    if (k >= lo && k <= hi && (params.empty() || k > params.back())) params.push_back(k);
  constexpr std::size_t kMaxPoints = 100000;
  std::vector<double> done{params.front()};
  std::vector<std::array<double, 3>> points(1);
  if (!at(params.front(), points[0].data())) return dv_ErrArgument;
  for (std::size_t i = 1; i < params.size(); ++i) {
    std::vector<double> pending{params[i]};
    while (!pending.empty()) {
      const double a = done.back(), b = pending.back();
      double pa[3] = {points.back()[0], points.back()[1], points.back()[2]}, pb[3], pm[3];
      if (!at(b, pb) || !at(0.5 * (a + b), pm)) return dv_ErrArgument;
      const double chord[3] = {0.5 * (pa[0] + pb[0]) - pm[0], 0.5 * (pa[1] + pb[1]) - pm[1], 0.5 * (pa[2] + pb[2]) - pm[2]};
      if (Dot(chord, chord) > tol * tol && b - a > 1e-12 * (1.0 + std::fabs(b)) && done.size() + pending.size() < kMaxPoints) {
        pending.push_back(0.5 * (a + b));
        continue;
      }
      done.push_back(b);
      points.push_back({pb[0], pb[1], pb[2]});
      pending.pop_back();
    }
  }
  CurveData c;
  c.order = 2;
  c.count = static_cast<int>(points.size());
  c.tag = 0;
  c.knots.push_back(done.front());
  for (double t : done) c.knots.push_back(t);
  c.knots.push_back(done.back());
  for (const auto& p : points) c.points.insert(c.points.end(), {p[0], p[1], p[2], 1.0});
  *out = BuildCurve(c);
  *point_count = c.count;
  *approximated = 1;
  return *out != nullptr ? dv_OK : dv_ErrArgument;
}
