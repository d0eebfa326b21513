// B-spline basis functions and evaluation of curves and surfaces.
#include <algorithm>
#include <cmath>

#include "shapes.h"

namespace nimbrel {

bool valid_knots(int order, int count, const double* knots) {
  if (order < 2 || order > kNbMaxOrder || count < order || count > kNbMaxControlPoints) return false;
  if (knots == nullptr) return false;
  const int total = count + order;
  int run_start = 0;
  for (int i = 0; i < total; ++i) {
    if (!std::isfinite(knots[i])) return false;
    if (i > 0 && knots[i] < knots[i - 1]) return false;
    // The short-circuit keeps knots[i + 1] from being read past the end when i is the last knot.
    const bool run_ends = i == total - 1 || knots[i + 1] != knots[i];
    if (!run_ends) continue;
    // An inner run longer than the order leaves a basis function with empty
    // support; runs at the ends are what nwMltTermKnt repairs.
    if (run_start > 0 && i < total - 1 && i - run_start + 1 > order) return false;
    run_start = i + 1;
  }
  // The domain, from knots[order - 1] to knots[count], must have positive length. For example,
  // order 3, count 4 and knots {0,0,0,1,2,2,2} give 0 < 2 and pass. The same sizes with all seven
  // knots 0 form one end run, pass the loop and then fail here.
  return knots[order - 1] < knots[count];
}

bool valid_points(long count, const double* hom) {
  if (hom == nullptr) return false;
  for (long i = 0; i < count; ++i) {
    const double* p = hom + 4 * i;
    // Weights must be strictly positive and finite, and the negated comparison also rejects a NaN
    // weight. A count of zero or less passes without any check.
    if (!(p[3] > 0) || !std::isfinite(p[3])) return false;
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
  }
  return true;
}

// Returns null without allocating when either check fails. Otherwise the curve's blocks receive
// exactly 4 * count homogeneous values and count + order knots.
NbcCurve* make_curve(int order, int count, const double* hom, const double* knots) {
  if (!valid_knots(order, count, knots) || !valid_points(count, hom)) return nullptr;
  NbcCurve* c = NbcCurve::make_block(order, count);
  std::copy_n(hom, 4 * static_cast<size_t>(count), c->hom().data());
  std::copy_n(knots, static_cast<size_t>(count) + order, c->knots().data());
  return c;
}

NbcCurve* make_curve(int order, int count, const std::vector<double>& hom, const std::vector<double>& knots) {
  // Only the point array's length is checked here. The knot vector must still hold count + order
  // values, because valid_knots reads that many.
  if (hom.size() < 4 * static_cast<size_t>(count)) return nullptr;
  return make_curve(order, count, hom.data(), knots.data());
}

NbfSurface* make_surface(int ku, int kv, int nu, int nv, std::vector<double> hom, std::vector<double> uk,
                         std::vector<double> vk) {
  // The net size is formed in long so that nu * nv cannot overflow int before the limit test.
  if (nu <= 0 || nv <= 0 || static_cast<long>(nu) * nv > kNbMaxControlPoints) return nullptr;
  if (!valid_knots(ku, nu, uk.data()) || !valid_knots(kv, nv, vk.data())) return nullptr;
  const long total = static_cast<long>(nu) * nv;
  if (hom.size() < 4 * static_cast<size_t>(total) || !valid_points(total, hom.data())) return nullptr;
  auto* s = new NbfSurface;
  s->order[0] = ku;
  s->order[1] = kv;
  s->count[0] = nu;
  s->count[1] = nv;
  // Longer inputs are cut to their exact lengths before being moved in, so each stored vector's
  // size matches the orders and counts.
  hom.resize(4 * static_cast<size_t>(total));
  uk.resize(static_cast<size_t>(nu) + ku);
  vk.resize(static_cast<size_t>(nv) + kv);
  s->hom = std::move(hom);
  s->knots[0] = std::move(uk);
  s->knots[1] = std::move(vk);
  return s;
}

// Returns the index i, from order - 1 to count - 1, of the non-empty span [U[i], U[i+1]] holding
// t. When t is a knot, left selects the span that ends at t, so values and derivatives there are
// left-hand limits.
int find_span(int order, int count, const double* U, double t, bool left) {
  const int lo = order - 1;
  const int hi = count - 1;
  // Only non-empty spans are valid results.
  auto first_nonempty_from = [&](int i) {
    while (i < hi && U[i] == U[i + 1]) ++i;
    return i;
  };
  auto last_nonempty_to = [&](int i) {
    while (i > lo && U[i] == U[i + 1]) --i;
    return i;
  };
  // Parameters at or before the start go to the first non-empty span, as does NaN, which fails
  // both comparisons. Parameters at or past the end go to the last one.
  if (!(t > U[lo])) return first_nonempty_from(lo);
  if (!(t < U[count])) return last_nonempty_to(hi);
  int i;
  if (left) {  // U[i] < t <= U[i+1]
    // Example: order 2, count 3, U {0,0,1,2,2}, t 1. lower_bound finds index 2 and gives span 1,
    // [0,1]. The right-hand search with upper_bound finds index 3 and gives span 2, [1,2].
    i = static_cast<int>(std::lower_bound(U + lo, U + count + 1, t) - U) - 1;
  } else {  // U[i] <= t < U[i+1]
    i = static_cast<int>(std::upper_bound(U + lo, U + count + 1, t) - U) - 1;
  }
  return std::clamp(i, lo, hi);
}

// Fills ders with the values and first nd derivatives of the order basis functions that are
// non-zero on span i at t. The layout is row-major with stride order, so ders[d * order + r]
// belongs to control point i - order + 1 + r. i must be a non-empty span, as find_span returns, or
// the knot differences divided by below are zero. ders needs (nd + 1) * order slots, and U is read
// from i - order + 2 to i + order - 1.
void basis_derivs(int order, const double* U, int i, double t, int nd, double* ders) {
  const int p = order - 1;
  // ndu keeps the basis values of rising degree in its upper triangle. Below the diagonal it keeps
  // the sums of knot distances that the derivative terms divide by.
  double ndu[kNbMaxOrder][kNbMaxOrder];
  double left[kNbMaxOrder], right[kNbMaxOrder];
  ndu[0][0] = 1.0;
  for (int j = 1; j <= p; ++j) {
    left[j] = t - U[i + 1 - j];
    right[j] = U[i + j] - t;
    double saved = 0.0;
    for (int r = 0; r < j; ++r) {
      ndu[j][r] = right[r + 1] + left[j - r];
      const double temp = ndu[r][j - 1] / ndu[j][r];
      ndu[r][j] = saved + right[r + 1] * temp;
      saved = left[j - r] * temp;
    }
    ndu[j][j] = saved;
  }
  // The last column of ndu holds the basis values of full degree.
  for (int r = 0; r <= p; ++r) ders[r] = ndu[r][p];
  // Rows above the degree stay zero, since every derivative of a degree-p polynomial beyond order
  // p vanishes. nmax limits the recursion to min(nd, p).
  for (int d = 1; d <= nd; ++d)
    for (int r = 0; r <= p; ++r) ders[d * order + r] = 0.0;
  const int nmax = std::min(nd, p);
  double a[2][kNbMaxOrder];
  // For each function r, a keeps two rows of coefficients. Each row is built from the previous
  // one, and the two are swapped after each derivative order k.
  for (int r = 0; r <= p; ++r) {
    int s1 = 0, s2 = 1;
    a[0][0] = 1.0;
    for (int k = 1; k <= nmax; ++k) {
      double d = 0.0;
      const int rk = r - k, pk = p - k;
      if (r >= k) {
        a[s2][0] = a[s1][0] / ndu[pk + 1][rk];
        d = a[s2][0] * ndu[rk][pk];
      }
      const int j1 = rk >= -1 ? 1 : -rk;
      const int j2 = (r - 1 <= pk) ? k - 1 : p - r;
      for (int j = j1; j <= j2; ++j) {
        a[s2][j] = (a[s1][j] - a[s1][j - 1]) / ndu[pk + 1][rk + j];
        d += a[s2][j] * ndu[rk + j][pk];
      }
      if (r <= pk) {
        a[s2][k] = -a[s1][k - 1] / ndu[pk + 1][r];
        d += a[s2][k] * ndu[r][pk];
      }
      ders[k * order + r] = d;
      std::swap(s1, s2);
    }
  }
  // Each derivative row is scaled by p! / (p - k)!. For p = 3 the first row is scaled by 3 and the
  // second by 6.
  double f = p;
  for (int k = 1; k <= nmax; ++k) {
    for (int r = 0; r <= p; ++r) ders[k * order + r] *= f;
    f *= (p - k);
  }
}

// Writes the homogeneous point and its first nd derivatives into out rows 0 to nd. Each row is the
// basis-weighted sum of control points span - order + 1 to span. nd must not exceed 2, since ders
// holds three rows.
void curve_hom_derivs(const NbcCurve& c, double t, bool left, int nd, double out[][4]) {
  const int k = c.order;
  // Parameters outside the domain are pulled to the nearest end before the span search.
  t = std::clamp(t, c.start(), c.end());
  const int span = find_span(k, c.count, c.knots().data(), t, left);
  double ders[3 * kNbMaxOrder];
  basis_derivs(k, c.knots().data(), span, t, nd, ders);
  for (int d = 0; d <= nd; ++d) {
    double acc[4] = {0, 0, 0, 0};
    for (int r = 0; r < k; ++r) {
      const double* q = &c.hom()[4 * static_cast<size_t>(span - k + 1 + r)];
      const double b = ders[d * k + r];
      for (int m = 0; m < 4; ++m) acc[m] += b * q[m];
    }
    for (int m = 0; m < 4; ++m) out[d][m] = acc[m];
  }
}

// Cartesian derivatives from homogeneous ones (quotient rule).
static void rationalise(const double h[][4], int nd, Vec3* out) {
  // With C = A / w, the code computes C' = (A' - w' C) / w and C'' = (A'' - 2 w' C' - w'' C) / w.
  // Each row uses the rows already found.
  const double w = h[0][3];
  const Vec3 a0{h[0][0], h[0][1], h[0][2]};
  out[0] = (1.0 / w) * a0;
  if (nd >= 1) {
    const Vec3 a1{h[1][0], h[1][1], h[1][2]};
    out[1] = (1.0 / w) * (a1 - h[1][3] * out[0]);
  }
  if (nd >= 2) {
    const Vec3 a2{h[2][0], h[2][1], h[2][2]};
    out[2] = (1.0 / w) * (a2 - 2.0 * h[1][3] * out[1] - h[2][3] * out[0]);
  }
}

void curve_derivs(const NbcCurve& c, double t, bool left, int nd, Vec3* out) {
  double h[3][4];
  curve_hom_derivs(c, t, left, nd, h);
  rationalise(h, nd, out);
}

// Evaluates with the right-hand span, so at an interior knot where the curve breaks, the point
// comes from the following span.
Vec3 curve_point(const NbcCurve& c, double t) {
  Vec3 p[1];
  curve_derivs(c, t, false, 0, p);
  return p[0];
}

// d picks the direction, 0 for u and 1 for v. The span and basis derivatives are stored so the
// basis overloads of surface_derivs and surface_point can reuse them.
void surface_basis(const NbfSurface& s, int d, double t, bool left, int nd, SurfaceBasis& out) {
  const int k = s.order[d];
  t = std::clamp(t, s.start(d), s.end(d));
  out.span = find_span(k, s.count[d], s.knots[d].data(), t, left);
  basis_derivs(k, s.knots[d].data(), out.span, t, nd, out.ders);
}

void surface_derivs(const NbfSurface& s, double u, double v, bool left, int nd, Vec3 out[3][3]) {
  SurfaceBasis bu, bv;
  surface_basis(s, 0, u, left, nd, bu);
  surface_basis(s, 1, v, left, nd, bv);
  surface_derivs(s, bu, bv, nd, out);
}

// Forms each homogeneous derivative h[a][b] with a + b <= nd. It is the tensor sum of u basis row
// a and v basis row b over the order-by-order block of control points at the two spans. out
// entries with a + b above nd are left unwritten.
void surface_derivs(const NbfSurface& s, const SurfaceBasis& basis_u, const SurfaceBasis& basis_v, int nd,
                    Vec3 out[3][3]) {
  const int ku = s.order[0], kv = s.order[1];
  const int su = basis_u.span, sv = basis_v.span;
  const double *bu = basis_u.ders, *bv = basis_v.ders;
  double h[3][3][4] = {};
  for (int a = 0; a <= nd; ++a) {
    for (int b = 0; a + b <= nd; ++b) {
      double acc[4] = {0, 0, 0, 0};
      for (int r = 0; r < ku; ++r) {
        const double nu = bu[a * ku + r];
        // A zero u basis value contributes nothing to any v term, so the inner loop is skipped.
        if (nu == 0.0) continue;
        for (int q = 0; q < kv; ++q) {
          const double f = nu * bv[b * kv + q];
          const double* c = s.cp(su - ku + 1 + r, sv - kv + 1 + q);
          for (int m = 0; m < 4; ++m) acc[m] += f * c[m];
        }
      }
      for (int m = 0; m < 4; ++m) h[a][b][m] = acc[m];
    }
  }
  // Quotient rule for bivariate derivatives up to total order 2.
  auto A = [&](int a, int b) { return Vec3{h[a][b][0], h[a][b][1], h[a][b][2]}; };
  auto W = [&](int a, int b) { return h[a][b][3]; };
  const double w = W(0, 0);
  out[0][0] = (1.0 / w) * A(0, 0);
  if (nd >= 1) {
    out[1][0] = (1.0 / w) * (A(1, 0) - W(1, 0) * out[0][0]);
    out[0][1] = (1.0 / w) * (A(0, 1) - W(0, 1) * out[0][0]);
  }
  if (nd >= 2) {
    out[2][0] = (1.0 / w) * (A(2, 0) - 2.0 * W(1, 0) * out[1][0] - W(2, 0) * out[0][0]);
    out[0][2] = (1.0 / w) * (A(0, 2) - 2.0 * W(0, 1) * out[0][1] - W(0, 2) * out[0][0]);
    // The mixed term subtracts each first weight derivative times the opposite first derivative,
    // and w_uv times the point.
    out[1][1] = (1.0 / w) * (A(1, 1) - W(1, 0) * out[0][1] - W(0, 1) * out[1][0] - W(1, 1) * out[0][0]);
  }
}

Vec3 surface_point(const NbfSurface& s, double u, double v) {
  Vec3 d[3][3];
  surface_derivs(s, u, v, false, 0, d);
  return d[0][0];
}

// Takes precomputed basis data, so callers that hold one direction fixed evaluate that basis only
// once.
Vec3 surface_point(const NbfSurface& s, const SurfaceBasis& u, const SurfaceBasis& v) {
  Vec3 d[3][3];
  surface_derivs(s, u, v, 0, d);
  return d[0][0];
}

}  // namespace nimbrel
