// Curve and surface elements, and the curve queries made through the kernel.
#include <algorithm>
#include <cmath>
#include <vector>

#include "dravon/dravon.h"
#include "geometry.hpp"

using namespace dravon;

namespace {
// Hands out the model's current body only while it is alive, so a dead or missing body looks the
// same as none and the creators answer dv_ErrState.
Body* Current() {
  Body* b = TheModel().current_body;
  return (b != nullptr && b->alive) ? b : nullptr;
}

}  // namespace

namespace {
// Takes over *owned (null afterwards) once the model holds it.
Curve* CreateCurve(Body* b, int layer, int visible, const dv_ColorBlock* colour, int line_type, int line_width,
                   int degenerate, NbcHandle* owned) {
  // If MakeCurve throws, *owned is still set, so the caller keeps the handle and must free it.
  // That is why it is cleared only after this line.
  Curve* c = MakeCurve(b, *owned);
  *owned = nullptr;
  // All display fields are set in one Edit, so the new curve gets layer, visibility and line style
  // together; visible is folded to 0 or 1.
  c->display.Edit([&](Display& d) {
    d.layer = layer;
    d.visible = visible != 0 ? 1 : 0;
    d.line_type = line_type;
    d.line_width = line_width;
  });
  // A null colour block, or one with HasRgb 0, leaves the curve's colour as the display already
  // had it.
  if (colour != nullptr && colour->HasRgb != 0) dv_SetCurveMaterialColor(c, colour);
  c->degenerate = degenerate != 0 ? 1 : 0;
  return c;
}
}  // namespace

// The caller keeps its own NURBS: the model takes a copy. The unnamed third argument is ignored. A
// failed copy counts as a bad argument.
int dv_crecrv2(int layer, int visible, int, const dv_ColorBlock* colour, int line_type, int line_width, int degenerate,
               NbcHandle nurbs, dv_Handle* curve) {
  if (nurbs == nullptr || curve == nullptr) return dv_ErrArgument;
  Body* b = Current();
  if (b == nullptr) return dv_ErrState;
  NbcHandle copy = nwCpyNbs(nurbs);
  if (copy == nullptr) return dv_ErrArgument;
  try {
    *curve = CreateCurve(b, layer, visible, colour, line_type, line_width, degenerate, &copy);
  } catch (...) {
    // The model has not yet taken the copy, so the copy must be freed here and the exception
    // passed on.
    nwFreNbs(&copy);  // not yet the model's
    throw;
  }
  return dv_OK;
}

// The caller's handle is taken over rather than copied. On success *nurbs is null. On an early
// error return it is untouched and still the caller's.
int dv_crecrv2Owned(int layer, int visible, int, const dv_ColorBlock* colour, int line_type, int line_width,
                    int degenerate, NbcHandle* nurbs, dv_Handle* curve) {
  if (nurbs == nullptr || *nurbs == nullptr || curve == nullptr) return dv_ErrArgument;
  Body* b = Current();
  if (b == nullptr) return dv_ErrState;
  *curve = CreateCurve(b, layer, visible, colour, line_type, line_width, degenerate, nurbs);
  return dv_OK;
}

int dv_cresrf(int layer, int visible, int, int colour_id, int line_type, NbfHandle nurbs, dv_Handle* surface) {
  if (nurbs == nullptr || surface == nullptr) return dv_ErrArgument;
  Body* b = Current();
  if (b == nullptr) return dv_ErrState;
  NbfHandle copy = nfCpyNbf(nurbs);
  if (copy == nullptr) return dv_ErrArgument;
  // Unlike curves, no copy failure can reach here: the surface always takes the copy.
  Surface* s = MakeSurface(b, copy);
  s->display.Edit([&](Display& d) {
    d.layer = layer;
    d.visible = visible != 0 ? 1 : 0;
    d.colour_id = colour_id;
    d.line_type = line_type;
    dv_ColorRecord rgb;
    // The RGB colour is derived from the colour id. If the id cannot be converted, only the id is
    // stored and the colour is left as it was.
    if (dv_ConvertGav2ColorIdToMaterialColorRgb(colour_id, &rgb) == dv_OK)
      d.colour = dv_ColorBlock{1, rgb.r, rgb.g, rgb.b};
  });
  *surface = s;
  return dv_OK;
}

// The model's own handle is returned, not a copy. *nurbs is written even when the shape is null,
// so the caller sees null along with dv_ErrNotFound.
int dv_GetCurveGeometryPtr(dv_Handle curve, NbcHandle* nurbs) {
  Curve* c = As<Curve>(curve);
  if (c == nullptr || nurbs == nullptr) return dv_ErrArgument;
  *nurbs = c->shape;
  return c->shape != nullptr ? dv_OK : dv_ErrNotFound;
}

int dv_GetEdgeGeometryPtr(dv_Handle edge, NbcHandle* nurbs) {
  Edge* e = As<Edge>(edge);
  // An edge without a curve is a bad argument here, not dv_ErrNotFound.
  if (e == nullptr || nurbs == nullptr || e->curve == nullptr) return dv_ErrArgument;
  return dv_GetCurveGeometryPtr(e->curve, nurbs);
}

int dv_GetSurfGeometryPtr(dv_Handle surface, NbfHandle* nurbs) {
  Surface* s = As<Surface>(surface);
  if (s == nullptr || nurbs == nullptr) return dv_ErrArgument;
  *nurbs = s->shape;
  return s->shape != nullptr ? dv_OK : dv_ErrNotFound;
}

// A missing uv curve is not an error: present is 0, the handle is null and the call returns dv_OK.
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
  // Only the address of the first tolerance field is passed, and the kernel reads the record from
  // there. Null lets the kernel use its own. Any nonzero kernel result becomes dv_ErrArgument.
  const double* tol = tolerances != nullptr ? &tolerances->t0 : nullptr;
  return nwGtPtVc(tol, side, t, curve, point, first_derivative, second_derivative) == 0 ? dv_OK : dv_ErrArgument;
}

int dv_cvprp0(const dv_Tolerance* tolerances, double approximation_tolerance, NbcHandle curve, const double point[3],
              double* t, double foot[3], double* distance) {
  if (curve == nullptr || point == nullptr || t == nullptr || foot == nullptr || distance == nullptr)
    return dv_ErrArgument;
  const double* tol = tolerances != nullptr ? &tolerances->t0 : nullptr;
  return nwPrjPnt(tol, approximation_tolerance, curve, point, t, foot, distance) == 0 ? dv_OK : dv_ErrArgument;
}

// Same as dv_cvprp0, except that the projection starts its search at start_t.
int dv_cvprp1(const dv_Tolerance* tolerances, double approximation_tolerance, NbcHandle curve, const double point[3],
              double start_t, double* t, double foot[3], double* distance) {
  if (curve == nullptr || point == nullptr || t == nullptr || foot == nullptr || distance == nullptr)
    return dv_ErrArgument;
  const double* tol = tolerances != nullptr ? &tolerances->t0 : nullptr;
  return nwPrjPntFrom(tol, approximation_tolerance, curve, point, start_t, t, foot, distance) == 0 ? dv_OK
                                                                                                   : dv_ErrArgument;
}

int dv_CalculateCurveFromUV2(const dv_Tolerance* tolerances, double approximation_tolerance, int, NbfHandle surface,
                             NbcHandle uv_curve, NbcHandle* out, int* point_count, int* approximated) {
  if (surface == nullptr || uv_curve == nullptr || out == nullptr || point_count == nullptr || approximated == nullptr)
    return dv_ErrArgument;
  *out = nullptr;
  SurfaceData f;
  CurveData g;
  if (!ReadSurface(surface, f) || !ReadCurve(uv_curve, g)) return dv_ErrArgument;
  // The surface is bilinear when it has order 2 and two control points in each direction and all
  // weights are 1. Control points are stored as x, y, z, w, so entries 3, 7, 11 and 15 are the
  // four weights.
  const bool affine = f.order_u == 2 && f.order_v == 2 && f.count_u == 2 && f.count_v == 2 && f.points[3] == 1 &&
                      f.points[7] == 1 && f.points[11] == 1 && f.points[15] == 1;
  if (affine) {
    // S(u, v) is bilinear; with a parallelogram it is affine and maps control points exactly.
    const double* p = f.points.data();
    bool parallelogram = true;
    // The net is a parallelogram when P3 - P1 - P2 + P0 is zero within a relative 1e-9. For
    // example, (0,0,0), (0,1,0), (1,0,0), (1,1,0) give 0 in every coordinate.
    for (int d = 0; d < 3; ++d)
      parallelogram &= std::fabs(p[12 + d] - p[4 + d] - p[8 + d] + p[d]) <= 1e-9 * (1.0 + std::fabs(p[12 + d]));
    // With order 2 and two points, the knot vector is u0, u0, u1, u1, so entries 1 and 2 bound the
    // parameter range.
    const double u0 = f.knots_u[1], u1 = f.knots_u[2], v0 = f.knots_v[1], v1 = f.knots_v[2];
    if (parallelogram && u1 > u0 && v1 > v0) {
      CurveData c = g;
      // The uv curve's analytic description lies in the surface's
      // parameters, not in space: the 3D curve's kind is found again from
      // its own geometry.
      c.tag = -1;
      c.analytic.fill(0.0);
      for (int i = 0; i < g.count; ++i) {
        const double w = g.points[i * 4 + 3];
        // Each uv control point is unweighted and scaled into 0 to 1. For example, with u0 = 0, u1
        // = 2 and u = 1, a = 0.5. The point is then mapped to P0 + a(P2 - P0) + b(P1 - P0) and
        // weighted again, so the rational curve keeps its weights.
        const double a = (g.points[i * 4] / w - u0) / (u1 - u0), b = (g.points[i * 4 + 1] / w - v0) / (v1 - v0);
        for (int d = 0; d < 3; ++d) c.points[i * 4 + d] = w * (p[d] + a * (p[8 + d] - p[d]) + b * (p[4 + d] - p[d]));
      }
      *out = BuildCurve(c);
      *point_count = g.count;
      *approximated = 0;
      return *out != nullptr ? dv_OK : dv_ErrArgument;
    }
  }
  // Elsewhere Nimbrel fits the curve within the approximation tolerance.
  double record[3] = {0, 1e-12, approximation_tolerance};
  if (tolerances != nullptr)
    record[0] = tolerances->t0;
  else
    dv_GetTolByIndex(0, &record[0]);
  if (!(record[2] > 0.0)) dv_GetTolByIndex(2, &record[2]);
  if (nfCvUvTo3d(record, surface, uv_curve, out) != 0 || *out == nullptr) return dv_ErrArgument;
  // The point count is read from the fitted curve, not from the uv curve.
  ac_GetNbcNumCpt(*out, point_count);
  *approximated = 1;
  return dv_OK;
}
