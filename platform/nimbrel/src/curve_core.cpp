// Curve creation, lifetime, data access and evaluation.
#include <cmath>

#include "nimbrel/curve.h"
#include "analytic_internal.h"

using namespace nimbrel;

// Applies the same size limits as valid_knots. Testing them first makes bad sizes return code 1
// rather than 2.
static bool sizes_ok(int order, int n) {
  return order >= 2 && order <= kNbMaxOrder && n >= order && n <= kNbMaxControlPoints;
}

// Returns 0 with a new curve in *out, or 1 for null arguments or bad sizes, or 2 when knots or
// points fail validation. *out is written only on success, and the curve is released with
// nwFreNbs.
int nwStNURB(int order, int n, const double* hompts, const double* knots, NbcHandle* out) {
  if (out == nullptr || hompts == nullptr || knots == nullptr || !sizes_ok(order, n)) return 1;
  NbcCurve* c = make_curve(order, n, hompts, knots);
  if (c == nullptr) return 2;
  *out = c;
  return 0;
}

int nwStNURB(int order, int n, std::span<const double> hompts, std::span<const double> knots, NbcHandle* out) {
  if (!sizes_ok(order, n)) return 1;
  // Code 3 marks arrays shorter than the sizes require.
  if (hompts.size() < 4 * static_cast<size_t>(n) || knots.size() < static_cast<size_t>(n) + order) return 3;
  return nwStNURB(order, n, hompts.data(), knots.data(), out);
}

// Runs the same checks as nwStNURB without allocating anything.
int nwCheckNURB(int order, int n, std::span<const double> hompts, std::span<const double> knots) {
  if (!sizes_ok(order, n)) return 1;
  if (hompts.size() < 4 * static_cast<size_t>(n) || knots.size() < static_cast<size_t>(n) + order) return 3;
  return valid_knots(order, n, knots.data()) && valid_points(n, hompts.data()) ? 0 : 2;
}

int nwFreNbs(NbcHandle* h) {
  if (h == nullptr) return 1;
  // A null *h is accepted. Nulling the handle makes a second call delete nothing.
  delete *h;
  *h = nullptr;
  return 0;
}

NbcHandle nwCpyNbs(NbcHandle h) { return h ? NbcCurve::copy(*h) : nullptr; }

int ac_GetNbcOrder(NbcHandle h, int* order) {
  if (!h || !order) return 1;
  *order = h->order;
  return 0;
}

int ac_GetNbcNumCpt(NbcHandle h, int* n) {
  if (!h || !n) return 1;
  *n = h->count;
  return 0;
}

int ac_GetNbcKnot(NbcHandle h, int i, double* knot) {
  if (!h || !knot || i < 0 || i >= h->count + h->order) return 1;
  *knot = h->knots()[i];
  return 0;
}

// The first three outputs are the stored weighted coordinates, not divided by the weight.
int ac_GetNbcCptHom(NbcHandle h, int i, double wxyz[3], double* w) {
  if (!h || !wxyz || !w || i < 0 || i >= h->count) return 1;
  const double* p = &h->hom()[4 * static_cast<size_t>(i)];
  wxyz[0] = p[0];
  wxyz[1] = p[1];
  wxyz[2] = p[2];
  *w = p[3];
  return 0;
}

int ac_GetNbcRational(NbcHandle h, int* rational) {
  if (!h || !rational) return 1;
  // Each weight is compared with the first, relative to it. The loop stops at the first weight
  // that differs by more than 1e-12 of it.
  const double w0 = h->hom()[3];
  int r = 0;
  for (int i = 1; i < h->count && !r; ++i)
    if (std::fabs(h->hom()[4 * static_cast<size_t>(i) + 3] - w0) > 1e-12 * w0) r = 1;
  *rational = r;
  return 0;
}

int ac_GetNbcStartParam(NbcHandle h, double* t) {
  if (!h || !t) return 1;
  *t = h->start();
  return 0;
}

int ac_GetNbcEndParam(NbcHandle h, double* t) {
  if (!h || !t) return 1;
  *t = h->end();
  return 0;
}

int ac_GetNbcType(NbcHandle h, int* tag) {
  if (!h || !tag) return 1;
  *tag = h->tag;
  return 0;
}

int ac_SetNbcType(NbcHandle h, int tag) {
  if (!h) return 1;
  if (tag != kNbcFreeForm && tag != kNbcLine && tag != kNbcCircle && tag != kNbcEllipse && tag != kNbcParabola &&
      tag != kNbcHyperbola && tag != kNbcUndetermined)
    return 2;
  h->tag = tag;
  // A description whose kind maps to a different tag is dropped, so after this call the tag and
  // the description agree.
  if (h->has_analytic && curve_tag_of(h->analytic->kind) != tag) {
    h->has_analytic = false;
    h->analytic = AcGeom{};
  }
  return 0;
}

int ac_GetNbcOpnCls(NbcHandle h, int* closed) {
  if (!h || !closed) return 1;
  *closed = h->closed;
  return 0;
}

int ac_SetNbcOpnCls(NbcHandle h, int closed) {
  // Only sets the flag. gm_CheckNbcOpnCls derives it from the end points instead.
  if (!h || (closed != 0 && closed != 1)) return 1;
  h->closed = closed;
  return 0;
}

int nwGtPtVc(const double*, int side, double t, NbcHandle h, double pt[3], double d1[3], double d2[3]) {
  if (!h || !pt || !std::isfinite(t)) return 1;
  // The highest derivative requested sets nd, so a non-null d2 computes two derivatives even when
  // d1 is null. side 1 takes left-hand limits at knots.
  const int nd = d2 ? 2 : (d1 ? 1 : 0);
  Vec3 r[3];
  curve_derivs(*h, t, side == 1, nd, r);
  store(r[0], pt);
  if (d1) store(r[1], d1);
  if (d2) store(r[2], d2);
  return 0;
}
