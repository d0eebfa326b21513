// Shape operations on surfaces.
#include <algorithm>
#include <cmath>
#include <memory>

#include "analytic_internal.h"
#include "nimbrel/analytic.h"
#include "nimbrel/surface.h"
#include "nimbrel/surface_ops.h"
#include "spline.h"

using namespace nimbrel;

static bool dir_ok(int dir) { return dir == 0 || dir == 1; }

NbfHandle nfTrpNbf(NbfHandle h) {
  if (!h) return nullptr;
  // The analytic description is copied as it is. Only the NURBS data and the flags below are
  // transposed.
  auto* t = new NbfSurface(*h);
  // Rows of the new net are the columns of the old one.
  std::swap(t->order[0], t->order[1]);
  std::swap(t->count[0], t->count[1]);
  std::swap(t->knots[0], t->knots[1]);
  std::swap(t->closed[0], t->closed[1]);
  for (int i = 0; i < t->count[0]; ++i)
    for (int j = 0; j < t->count[1]; ++j) std::copy_n(h->cp(j, i), 4, t->cp(i, j));
  // Both flags are 0/1 values that name a direction, so they swap along with the directions.
  t->normal_direction = 1 - h->normal_direction;
  t->rotation_param = 1 - h->rotation_param;
  return t;
}

int nfMltTermKnt(NbfHandle h, int* changed, NbfHandle* out) {
  if (!h || !changed || !out) return 1;
  *changed = 0;
  *out = nullptr;
  // The copy is freed on return unless a direction changed. Otherwise ownership passes to *out.
  std::unique_ptr<NbfSurface> s(new NbfSurface(*h));
  bool any = false;
  for (int dir = 0; dir < 2; ++dir) {
    Spline sp = spline_of(*s, dir);
    if (clamp_ends(sp)) {
      assign(*s, dir, sp);
      any = true;
    }
  }
  if (any) {
    *out = s.release();
    *changed = 1;
  }
  return 0;
}

int nfBrkNb2(const double* tol, int dir, double value, NbfHandle h, NbfHandle* lower, NbfHandle* upper) {
  if (!h || !lower || !upper || !dir_ok(dir) || !std::isfinite(value)) return 1;
  const double eps = tolerances(tol)[1];
  // The split value must lie more than eps inside the range, or the call returns 2. A NaN value
  // also fails this test.
  if (!(value > h->start(dir) + eps) || !(value < h->end(dir) - eps)) return 2;
  Spline a, b;
  split(spline_of(*h, dir), value, a, b);
  auto* lo = new NbfSurface(*h);
  auto* hi = new NbfSurface(*h);
  assign(*lo, dir, a);
  assign(*hi, dir, b);
  // Each half copies h and then replaces only direction dir, so the other direction's data stays
  // shared in value.
  lo->closed[dir] = hi->closed[dir] = 0;
  // The analytic ranges follow the parameter where the conversion keeps it.
  if (h->has_analytic && h->analytic->kind != kAcRevolution && h->analytic->kind != kAcTabCyl) {
    // After a transposition NURBS u is the analytic v.
    const bool swapped = h->rotation_param != 1;
    // at selects p[0..1] or p[2..3] as the analytic range of the split direction.
    const int at = (dir == 0) != swapped ? 0 : 2;
    const double k0 = h->start(dir), k1 = h->end(dir);
    const double d0 = h->analytic->p[at], d1 = h->analytic->p[at + 1];
    // Linear map of the knot range onto the analytic range. Example: knots 0..2, range 0..π and
    // value 0.5 give π/4.
    const double mapped = d0 + (value - k0) / (k1 - k0) * (d1 - d0);
    lo->analytic->p[at + 1] = mapped;
    hi->analytic->p[at] = mapped;
  }
  *lower = lo;
  *upper = hi;
  return 0;
}

// Only the degrees (order-1) are returned. The other outputs are ignored.
int nfGetInt(NbfHandle h, int* uDegree, int* vDegree, int*, int*, int*, int*) {
  if (!h || !uDegree || !vDegree) return 1;
  *uDegree = h->order[0] - 1;
  *vDegree = h->order[1] - 1;
  return 0;
}

int nfStdKnt(const double* tol, int dir, NbfHandle h) {
  // dir 2 processes both directions.
  if (!h || dir < 0 || dir > 2) return 1;
  const double par = tolerances(tol)[1];
  for (int d = 0; d < 2; ++d) {
    if (dir != 2 && dir != d) continue;
    // A gap up to par times the range (at least par) counts as rounding. Example: par 1e-9 over a
    // range of 10 snaps 1 and 1+5e-9 together.
    const double eps = par * std::max(1.0, h->end(d) - h->start(d));
    std::vector<double> k = h->knots[d];
    int run = 1;
    for (size_t i = 1; i < k.size(); ++i) {
      const double gap = k[i] - k[i - 1];
      // A knot is snapped to its predecessor only while the run stays below the order.
      if (gap > 0 && gap <= eps && run < h->order[d]) k[i] = k[i - 1];
      run = k[i] == k[i - 1] ? run + 1 : 1;
    }
    // The vector is checked before it is stored, so a rejected direction keeps its knots. With dir
    // 2, the u direction may already have been written when v fails.
    if (!valid_knots(h->order[d], h->count[d], k.data())) return 2;
    h->knots[d] = std::move(k);
  }
  return 0;
}

int nfMtxNbf(const double*, const double M[16], NbfHandle h) {
  if (!h || !M) return 1;
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(M[i])) return 1;
  // Only affine matrices, whose last row is 0 0 0 1, are accepted.
  if (M[12] != 0 || M[13] != 0 || M[14] != 0 || M[15] != 1) return 1;
  const size_t n = h->hom.size() / 4;
  for (size_t i = 0; i < n; ++i) {
    double* p = &h->hom[4 * i];
    double q[3];
    for (int r = 0; r < 3; ++r)
      q[r] = M[4 * r] * p[0] + M[4 * r + 1] * p[1] + M[4 * r + 2] * p[2] + M[4 * r + 3] * p[3];
    std::copy_n(q, 3, p);
  }
  // det is the determinant of the linear 3x3 part. A negative value marks a mirror.
  const double det =
      M[0] * (M[5] * M[10] - M[6] * M[9]) - M[1] * (M[4] * M[10] - M[6] * M[8]) + M[2] * (M[4] * M[9] - M[5] * M[8]);
  if (h->has_analytic) {
    // If the description cannot follow the map, it is dropped together with its tag.
    if (!transform_description(h->analytic.get(), M)) {
      h->has_analytic = false;
      h->analytic = AcGeom{};
      h->tag = kNbfNone;
    } else if (det < 0) {
      // A mirror turns the NURBS normal against the analytic one; the frame
      // is made right-handed again.
      const Vec3 y = cross(load(h->analytic->z), load(h->analytic->x));
      store(y, h->analytic->y);
      h->normal_direction = 1 - h->normal_direction;
    }
  } else if (h->tag >= kNbfCylinder && h->tag <= kNbfRevolution && similarity_scale(M) == 0) {
    // Planes and extrusions survive any affine map; round shapes do not.
    h->tag = kNbfNone;
  }
  return 0;
}

// Gap between the two boundaries of dir at parameter t in the other direction.
static Vec3 boundary_gap(const NbfSurface& s, int dir, double t) {
  const double a = s.start(dir), b = s.end(dir);
  return dir == 0 ? surface_point(s, a, t) - surface_point(s, b, t) : surface_point(s, t, a) - surface_point(s, t, b);
}

static int closed_in(const NbfSurface& s, int dir, double ptol) {
  const int other = 1 - dir;
  const std::vector<double>& k = s.knots[other];
  // Each non-empty span of the other direction is sampled at 5 evenly spaced parameters, including
  // both ends. Zero-length spans are skipped.
  for (int i = s.order[other] - 1; i < s.count[other]; ++i) {
    if (!(k[i + 1] > k[i])) continue;
    for (int m = 0; m <= 4; ++m)
      if (norm(boundary_gap(s, dir, k[i] + (k[i + 1] - k[i]) * m / 4)) > ptol) return 0;
  }
  return 1;
}

int gm_CheckNbfOpnCls(const double*, double ptol, NbfHandle h, int* uClosed, int* vClosed) {
  if (!h) return 1;
  // The results are stored in h as well as in the optional outputs.
  h->closed[0] = closed_in(*h, 0, ptol);
  h->closed[1] = closed_in(*h, 1, ptol);
  if (uClosed) *uClosed = h->closed[0];
  if (vClosed) *vClosed = h->closed[1];
  return 0;
}

static int periodic_in(const NbfSurface& s, int dir, double ptol) {
  // Requires closure first, then matching unit tangents across the seam to within 1e-6 at the same
  // samples.
  if (!closed_in(s, dir, ptol)) return 0;
  const int other = 1 - dir;
  const std::vector<double>& k = s.knots[other];
  for (int i = s.order[other] - 1; i < s.count[other]; ++i) {
    if (!(k[i + 1] > k[i])) continue;
    for (int m = 0; m <= 4; ++m) {
      const double t = k[i] + (k[i + 1] - k[i]) * m / 4;
      Vec3 a[3][3], b[3][3];
      if (dir == 0) {
        surface_derivs(s, s.start(0), t, false, 1, a);
        surface_derivs(s, s.end(0), t, true, 1, b);
      } else {
        surface_derivs(s, t, s.start(1), false, 1, a);
        surface_derivs(s, t, s.end(1), true, 1, b);
      }
      const Vec3 da = dir == 0 ? a[1][0] : a[0][1], db = dir == 0 ? b[1][0] : b[0][1];
      Vec3 ua, ub;
      // A degenerate boundary (a pole) has no direction to compare.
      if (!unit(da, ua) || !unit(db, ub)) continue;
      if (dist(ua, ub) > 1e-6) return 0;
    }
  }
  return 1;
}

int gm_CheckNbfPeriodic(const double*, double ptol, NbfHandle h, int* uPeriodic, int* vPeriodic) {
  if (!h) return 1;
  if (uPeriodic) *uPeriodic = periodic_in(*h, 0, ptol);
  if (vPeriodic) *vPeriodic = periodic_in(*h, 1, ptol);
  return 0;
}

int gm_CheckNbfRational(const double* tol, NbfHandle h, int* uRational, int* vRational) {
  if (!h) return 1;
  int ru = 0, rv = 0;
  ac_GetNbfRational(h, 0, &ru);
  ac_GetNbfRational(h, 1, &rv);
  // ru and rv are computed before normalization. When every weight equals the first to a relative
  // eps, all points are divided through to weight 1, which keeps the geometry.
  const double w0 = h->hom[3];
  bool equal = true;
  const double eps = tolerances(tol)[1];
  for (size_t i = 3; i < h->hom.size() && equal; i += 4) equal = std::fabs(h->hom[i] - w0) <= eps * w0;
  if (equal && w0 != 1.0)
    for (size_t i = 0; i < h->hom.size(); i += 4) {
      const double w = h->hom[i + 3];
      for (int m = 0; m < 3; ++m) h->hom[i + m] /= w;
      h->hom[i + 3] = 1.0;
    }
  if (uRational) *uRational = ru;
  if (vRational) *vRational = rv;
  return 0;
}

int gm_CheckNbfFlagAll(const double* tol, double ptol, NbfHandle h) {
  if (!h) return 1;
  // Normalizes the weights first, then records closure. The return value comes from the closure
  // check.
  gm_CheckNbfRational(tol, h, nullptr, nullptr);
  return gm_CheckNbfOpnCls(tol, ptol, h, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Profile and directrix of swept descriptions: isocurves of the net.

static NbcCurve* isocurve(const NbfSurface& s, int fixed_dir, double value) {
  // The row spline of fixed_dir is evaluated at value. The result is one point of dim
  // 4*count[other], which is the homogeneous net of a curve in the other direction.
  const Spline sp = spline_of(s, fixed_dir);
  const int k = sp.order;
  const int span = find_span(k, sp.count(), sp.knots.data(), value, false);
  double basis[3 * kNbMaxOrder];
  // With derivative order 0 only the k basis values are used, for rows span-k+1 to span.
  basis_derivs(k, sp.knots.data(), span, value, 0, basis);
  std::vector<double> hom(sp.dim, 0.0);
  for (int r = 0; r < k; ++r) {
    const double* row = sp.cp(span - k + 1 + r);
    for (int m = 0; m < sp.dim; ++m) hom[m] += basis[r] * row[m];
  }
  const int other = 1 - fixed_dir;
  return make_curve(s.order[other], s.count[other], std::move(hom), s.knots[other]);
}

static int owned_description(NbfHandle h, int kind, AcHandle* a) {
  if (!h || !a || !h->has_analytic || h->analytic->kind != kind) return 1;
  // Sets the back-pointer to h, so later queries can read isocurves from the net.
  h->analytic->owner = h;
  *a = &h->analytic.get();
  return 0;
}

int ac_GetNbfRevolution(NbfHandle h, AcHandle* a) { return owned_description(h, kAcRevolution, a); }
int ac_GetNbfTabCyl(NbfHandle h, AcHandle* a) { return owned_description(h, kAcTabCyl, a); }

int ac_GetRevolutionAll(AcHandle a, double axisOrigin[3], double axisDir[3], NbcHandle* profile) {
  if (!a || a->kind != kAcRevolution) return 1;
  if (profile) {
    NbcCurve* c = nullptr;
    if (a->owner) {
      // u is the turn unless the surface was transposed.
      const int turn_dir = a->owner->rotation_param == 0 ? 0 : 1;
      c = isocurve(*a->owner, turn_dir, a->owner->start(turn_dir));
    } else if (a->curve) {
      c = new NbcCurve(*a->curve);
    }
    if (!c) return 2;
    *profile = c;
  }
  if (axisOrigin) std::copy_n(a->o, 3, axisOrigin);
  if (axisDir) std::copy_n(a->z, 3, axisDir);
  return 0;
}

int ac_GetTabCylAll(AcHandle a, double d[3], NbcHandle* directrix, double* s0, double* s1, double* t0, double* t1) {
  if (!a || a->kind != kAcTabCyl) return 1;
  if (directrix) {
    NbcCurve* c = nullptr;
    if (a->owner) {
      // The directrix is the isocurve at the start of sweep_dir. Without an owner, the stored
      // curve is copied.
      const int sweep_dir = a->owner->rotation_param == 1 ? 1 : 0;
      c = isocurve(*a->owner, sweep_dir, a->owner->start(sweep_dir));
    } else if (a->curve) {
      c = new NbcCurve(*a->curve);
    }
    if (!c) return 2;
    *directrix = c;
  }
  // The direction comes from x, and the ranges come from p[0..1] and p[2..3].
  if (d) std::copy_n(a->x, 3, d);
  if (s0) *s0 = a->p[0];
  if (s1) *s1 = a->p[1];
  if (t0) *t0 = a->p[2];
  if (t1) *t1 = a->p[3];
  return 0;
}
