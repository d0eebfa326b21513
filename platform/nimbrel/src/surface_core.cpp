// Surface creation, lifetime, data access and evaluation.
#include <cmath>

#include "nimbrel/surface.h"
#include "analytic_internal.h"

using namespace nimbrel;

// Each order is between 2 and kNbMaxOrder, each count is at least its order, and the net size is
// limited. The product is taken as long.
static bool sizes_ok(int ku, int kv, int nu, int nv) {
  return ku >= 2 && ku <= kNbMaxOrder && kv >= 2 && kv <= kNbMaxOrder && nu >= ku && nv >= kv &&
         static_cast<long>(nu) * nv <= kNbMaxControlPoints;
}

int nfStNURB(int ku, int kv, int nu, int nv, const double* hompts, const double* uKnots, const double* vKnots,
             NbfHandle* out) {
  // Returns 1 for null or badly sized input and 2 when make_surface fails. It copies 4*nu*nv point
  // values and count+order knots per direction.
  if (!out || !hompts || !uKnots || !vKnots || !sizes_ok(ku, kv, nu, nv)) return 1;
  const size_t total = static_cast<size_t>(nu) * nv;
  NbfSurface* s =
      make_surface(ku, kv, nu, nv, std::vector<double>(hompts, hompts + 4 * total),
                   std::vector<double>(uKnots, uKnots + nu + ku), std::vector<double>(vKnots, vKnots + nv + kv));
  if (!s) return 2;
  *out = s;
  return 0;
}

int nfStNURB(int ku, int kv, int nu, int nv, std::span<const double> hompts, std::span<const double> uKnots,
             std::span<const double> vKnots, NbfHandle* out) {
  // Returns 1 for bad sizes and 3 when a span is too short. Elements beyond the needed sizes are
  // ignored.
  if (!sizes_ok(ku, kv, nu, nv)) return 1;
  if (hompts.size() < 4 * static_cast<size_t>(nu) * nv || uKnots.size() < static_cast<size_t>(nu) + ku ||
      vKnots.size() < static_cast<size_t>(nv) + kv)
    return 3;
  return nfStNURB(ku, kv, nu, nv, hompts.data(), uKnots.data(), vKnots.data(), out);
}

int nfFreNbf(NbfHandle* h) {
  if (!h) return 1;
  // Clears the caller's handle after the delete. A null handle pointer returns 1.
  delete *h;
  *h = nullptr;
  return 0;
}

// Copy-constructs a new surface. A null handle gives null.
NbfHandle nfCpyNbf(NbfHandle h) { return h ? new NbfSurface(*h) : nullptr; }

static bool dir_ok(int dir) { return dir == 0 || dir == 1; }

int ac_GetNbfOrder(NbfHandle h, int* ku, int* kv) {
  if (!h || !ku || !kv) return 1;
  *ku = h->order[0];
  *kv = h->order[1];
  return 0;
}

int ac_GetNbfNumCpt(NbfHandle h, int* nu, int* nv) {
  if (!h || !nu || !nv) return 1;
  *nu = h->count[0];
  *nv = h->count[1];
  return 0;
}

int ac_GetNbfKnot(NbfHandle h, int dir, int i, double* knot) {
  // Knot indices run from 0 to count+order-1 in that direction.
  if (!h || !knot || !dir_ok(dir) || i < 0 || i >= h->count[dir] + h->order[dir]) return 1;
  *knot = h->knots[dir][i];
  return 0;
}

int ac_GetNbfCntrolPoint(NbfHandle h, int i, int j, double xyzw[4]) {
  if (!h || !xyzw || i < 0 || j < 0 || i >= h->count[0] || j >= h->count[1]) return 1;
  const double* p = h->cp(i, j);
  for (int m = 0; m < 4; ++m) xyzw[m] = p[m];
  return 0;
}

int ac_GetNbfRational(NbfHandle h, int dir, int* rational) {
  if (!h || !rational || !dir_ok(dir)) return 1;
  // Weights vary along dir when some line of the net in that direction is
  // not a constant multiple of the first line.
  const int n0 = h->count[0], n1 = h->count[1];
  // w(a,b) reads the weight at position a along dir on line b across it.
  auto w = [&](int a, int b) { return dir == 0 ? h->cp(a, b)[3] : h->cp(b, a)[3]; };
  const int along = dir == 0 ? n0 : n1, across = dir == 0 ? n1 : n0;
  int r = 0;
  // Each line stays non-rational only while every weight matches its first weight to a relative
  // 1e-12. Example: weights 2, 2, 3 on one line give 1.
  for (int b = 0; b < across && !r; ++b) {
    const double first = w(0, b);
    for (int a = 1; a < along && !r; ++a)
      if (std::fabs(w(a, b) - first) > 1e-12 * first) r = 1;
  }
  *rational = r;
  return 0;
}

int ac_GetNbfStartParam(NbfHandle h, int dir, double* value) {
  if (!h || !value || !dir_ok(dir)) return 1;
  *value = h->start(dir);
  return 0;
}

int ac_GetNbfEndParam(NbfHandle h, int dir, double* value) {
  if (!h || !value || !dir_ok(dir)) return 1;
  *value = h->end(dir);
  return 0;
}

int ac_GetNbfType(NbfHandle h, int* tag) {
  if (!h || !tag) return 1;
  *tag = h->tag;
  return 0;
}

int ac_SetNbfType(NbfHandle h, int tag) {
  if (!h) return 1;
  h->tag = tag;
  // An analytic description whose kind maps to a different tag is dropped, so the tag and
  // description do not disagree.
  if (h->has_analytic && surface_tag_of(h->analytic->kind) != tag) {
    h->has_analytic = false;
    h->analytic = AcGeom{};
  }
  return 0;
}

int ac_GetNbfOpnCls(NbfHandle h, int* uClosed, int* vClosed) {
  if (!h || !uClosed || !vClosed) return 1;
  *uClosed = h->closed[0];
  *vClosed = h->closed[1];
  return 0;
}

int ac_SetNbfOpnCls(NbfHandle h, int uClosed, int vClosed) {
  // Only 0 and 1 are accepted for each flag.
  if (!h || (uClosed != 0 && uClosed != 1) || (vClosed != 0 && vClosed != 1)) return 1;
  h->closed[0] = uClosed;
  h->closed[1] = vClosed;
  return 0;
}

int nfGtPtVc(const double*, int side, double u, double v, NbfHandle h, double pt[3], double du[3], double dv[3]) {
  if (!h || !pt || !std::isfinite(u) || !std::isfinite(v)) return 1;
  Vec3 d[3][3];
  // Derivatives are computed only when du or dv is requested. side == 1 is passed as the flag
  // chosen by side, and the first argument is ignored.
  surface_derivs(*h, u, v, side == 1, (du || dv) ? 1 : 0, d);
  store(d[0][0], pt);
  if (du) store(d[1][0], du);
  if (dv) store(d[0][1], dv);
  return 0;
}
