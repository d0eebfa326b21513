// Analytic surfaces: constructors, exact NURBS conversion and the
// descriptions carried by surfaces.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "analytic_internal.h"
#include "nimbrel/analytic.h"
#include "nimbrel/curve.h"
#include "spline.h"

using namespace nimbrel;

namespace nimbrel {

// Normalises z, makes x orthogonal to it, and derives y = z cross x, so the frame is right-handed
// whatever y the caller meant. It gives false for null, non-finite or degenerate input, which
// includes x parallel to z.
bool surface_frame(const double* x, const double* z, Vec3& ux, Vec3& uy, Vec3& uz) {
  if (!x || !z) return false;
  const Vec3 vx = load(x), vz = load(z);
  if (!finite(vx) || !finite(vz) || !unit(vz, uz)) return false;
  // y follows from z and x so that the frame is right-handed.
  if (!unit(vx - dot(vx, uz) * uz, ux, 1e-9)) return false;
  uy = cross(uz, ux);
  return true;
}

// Builds the revolution exactly as a tensor product: u is the rational arc of the unit circle from
// u0 to u1, and v is the profile. Each arc control point gives (alpha, beta), its dehomogenised
// coordinates. Each profile point q, taken relative to o, splits into an axial part h and a radial
// part r. The product point is o + h a + alpha r + beta (a x r), with weight wi * wj. a must be
// unit for h and r to split q correctly.
NbfSurface* revolve(const NbcCurve& profile, Vec3 o, Vec3 a, double u0, double u1) {
  std::unique_ptr<NbcCurve> arc(make_arc(Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}, 1, 1, u0, u1));
  if (!arc) return nullptr;
  const int nu = arc->count, nv = profile.count;
  std::vector<double> hom(4 * static_cast<size_t>(nu) * nv);
  for (int i = 0; i < nu; ++i) {
    const double* A = &arc->hom[4 * static_cast<size_t>(i)];
    const double wi = A[3], alpha = A[0] / wi, beta = A[1] / wi;
    for (int j = 0; j < nv; ++j) {
      const double* P = &profile.hom[4 * static_cast<size_t>(j)];
      const double wj = P[3];
      const Vec3 q = (1.0 / wj) * Vec3{P[0], P[1], P[2]} - o;
      const double h = dot(q, a);
      const Vec3 r = q - h * a;
      const Vec3 c = o + h * a + alpha * r + beta * cross(a, r);
      const double w = wi * wj;
      double* out = &hom[4 * (static_cast<size_t>(i) * nv + j)];
      out[0] = w * c.x;
      out[1] = w * c.y;
      out[2] = w * c.z;
      out[3] = w;
    }
  }
  // Orders and knots come from the arc in u and the profile in v, so v keeps the profile's
  // parameter.
  return make_surface(arc->order, profile.order, nu, nv, std::move(hom), arc->knots, profile.knots);
}

}  // namespace nimbrel

// ---------------------------------------------------------------------------

using nimbrel::finite_all;
using nimbrel::new_geom;

// Frame plus ordered, non-empty ranges; angular ranges are cut to one turn.
static AcGeom* surface_geom(int kind, const double* o, const double* x, const double* z, double umin, double umax,
                            double vmin, double vmax, bool u_angle) {
  if (!o || !finite(load(o))) return nullptr;
  Vec3 ux, uy, uz;
  if (!surface_frame(x, z, ux, uy, uz)) return nullptr;
  if (!finite_all({umin, umax, vmin, vmax})) return nullptr;
  // Reversed ranges are swapped rather than mirrored as for curves, and each range must then be
  // longer than 1e-12.
  if (umin > umax) std::swap(umin, umax);
  if (vmin > vmax) std::swap(vmin, vmax);
  if (!(umax - umin > 1e-12) || !(vmax - vmin > 1e-12)) return nullptr;
  // For an angular u, a span beyond one turn is cut to 2 pi from umin.
  if (u_angle && umax - umin > 2 * kPi) umax = umin + 2 * kPi;
  AcGeom* g = new_geom(kind);
  if (!g) return nullptr;
  store(load(o), g->o);
  store(ux, g->x);
  store(uy, g->y);
  store(uz, g->z);
  // p[0] to p[3] hold umin, umax, vmin, vmax for every kind; the kind-specific values set by the
  // constructors start at p[4].
  g->p[0] = umin;
  g->p[1] = umax;
  g->p[2] = vmin;
  g->p[3] = vmax;
  return g;
}

// With a null out, the new description's block is freed and 1 is returned. A null g, meaning
// refused input, gives 2.
static int emit(AcGeom* g, AcHandle* out) {
  if (!out) {
    std::free(g);
    return 1;
  }
  if (!g) return 2;
  *out = g;
  return 0;
}

// Points are o + u x + v y, so u and v are lengths along the unit frame axes.
int ac_CreatePlane(const double o[3], const double x[3], const double[3], const double z[3], double umin, double umax,
                   double vmin, double vmax, AcHandle* out) {
  return emit(surface_geom(kAcPlane, o, x, z, umin, umax, vmin, vmax, false), out);
}

int ac_CreateInfinitePlane(const double o[3], const double x[3], const double[3], const double z[3], AcHandle* out) {
  // The infinite plane is stored with the box [-1e6, 1e6] in both u and v.
  const double big = 1e6;
  return emit(surface_geom(kAcInfinitePlane, o, x, z, -big, big, -big, big, false), out);
}

int ac_CreateCylinder(const double o[3], const double x[3], const double[3], const double z[3], double R, double umin,
                      double umax, double vmin, double vmax, AcHandle* out) {
  if (!std::isfinite(R) || !(R > 1e-12)) return emit(nullptr, out);
  AcGeom* g = surface_geom(kAcCylinder, o, x, z, umin, umax, vmin, vmax, true);
  if (g) g->p[4] = R;
  return emit(g, out);
}

int ac_CreateCone(const double apex[3], const double x[3], const double[3], const double z[3], double semiAngle,
                  double umin, double umax, double vmin, double vmax, AcHandle* out) {
  // The semi-angle must lie strictly between 0 and pi/2, with 1e-12 margins; p[4] holds it.
  if (!std::isfinite(semiAngle) || !(semiAngle > 1e-12) || !(semiAngle < kPi / 2 - 1e-12)) return emit(nullptr, out);
  AcGeom* g = surface_geom(kAcCone, apex, x, z, umin, umax, vmin, vmax, true);
  if (g) g->p[4] = semiAngle;
  return emit(g, out);
}

int ac_CreateSphere(const double c[3], const double x[3], const double[3], const double z[3], double R, double umin,
                    double umax, double vmin, double vmax, AcHandle* out) {
  if (!std::isfinite(R) || !(R > 1e-12)) return emit(nullptr, out);
  AcGeom* g = surface_geom(kAcSphere, c, x, z, umin, umax, vmin, vmax, true);
  if (g) {
    // v is clipped to [0, pi], measured from the south pole. A range wholly outside, such as [-1,
    // 0], collapses and is refused.
    g->p[2] = std::max(g->p[2], 0.0);
    g->p[3] = std::min(g->p[3], kPi);
    g->p[4] = R;
    if (!(g->p[3] - g->p[2] > 1e-12)) {
      std::free(g);
      g = nullptr;
    }
  }
  return emit(g, out);
}

int ac_CreateTorus(const double c[3], const double x[3], const double[3], const double z[3], double R, double r,
                   double umin, double umax, double vmin, double vmax, AcHandle* out) {
  // R may be 0 or smaller than r; r must exceed 1e-12.
  if (!finite_all({R, r}) || !(R >= 0) || !(r > 1e-12)) return emit(nullptr, out);
  AcGeom* g = surface_geom(kAcTorus, c, x, z, umin, umax, vmin, vmax, true);
  if (g) {
    // v is an angle too, so it is cut to one turn.
    if (g->p[3] - g->p[2] > 2 * kPi) g->p[3] = g->p[2] + 2 * kPi;
    g->p[4] = R;
    g->p[5] = r;
  }
  return emit(g, out);
}

int ac_CreateRevolution(const double loc[3], const double x[3], const double[3], const double axis[3], double umin,
                        double umax, double t0, double t1, NbcHandle profile, AcHandle* out) {
  if (!profile) return emit(nullptr, out);
  // t0 and t1 become the v range, so they are ordered and must differ by more than 1e-12.
  AcGeom* g = surface_geom(kAcRevolution, loc, x, axis, umin, umax, t0, t1, true);
  if (!g) return emit(nullptr, out);
  // The profile is copied into g->curve, which nfFreGeo deletes.
  g->curve = nwCpyNbs(profile);
  return emit(g, out);
}

// Deletes the profile copy, if any, before freeing the block, then nulls the handle; a null *a is
// accepted.
int nfFreGeo(AcHandle* a) {
  if (!a) return 1;
  if (*a) {
    delete (*a)->curve;
    std::free(*a);
  }
  *a = nullptr;
  return 0;
}

// kind is 0 when R >= r. Otherwise the tube passes through the axis, and kind is 1 when the
// midpoint of the v range lies where R + r cos v < 0, else 2. Example: R = 1, r = 2, v over [0, 2
// pi] has its middle at pi, where 1 - 2 = -1, giving 1.
int ac_TorusIsLemon(AcHandle torus, int* kind) {
  if (!torus || torus->kind != kAcTorus || !kind) return 1;
  const double R = torus->p[4], r = torus->p[5];
  if (R >= r) {
    *kind = 0;
    return 0;
  }
  // The inner part is where R + r cos v < 0, around v = pi.
  const double mid = 0.5 * (torus->p[2] + torus->p[3]);
  *kind = R + r * std::cos(mid) < 0 ? 1 : 2;
  return 0;
}

// ---------------------------------------------------------------------------

static int finish(NbfSurface* s, const AcGeom& g, int tag, int sense, NbfHandle* out) {
  // Code 5 means the NURBS construction failed.
  if (!s) return 5;
  s->analytic = g;
  s->analytic->curve = nullptr;
  s->has_analytic = true;
  s->tag = tag;
  // The rotation flag is 0 for a revolution and 1 for every other kind.
  s->rotation_param = tag == kNbfRevolution ? 0 : 1;
  // sense 0 reverses the spline's u direction and records the normal as flipped. With any other
  // sense the normal flag is left as the new surface has it.
  if (!sense) {
    assign(*s, 0, reversed(spline_of(*s, 0)));
    s->normal_direction = 0;
  }
  // u is marked closed for a full turn, within 1e-12. Planes never are, since their u is a length.
  const bool full_turn = g.kind != kAcPlane && g.kind != kAcInfinitePlane && g.p[1] - g.p[0] >= 2 * kPi - 1e-12;
  s->closed[0] = full_turn ? 1 : 0;
  *out = s;
  return 0;
}

static bool is(AcHandle a, int kind) { return a && a->kind == kind; }

// Bilinear patch through the four corners in u-major order, matching the layout. The knots are the
// u and v ranges, so the NURBS parameters equal the plane's.
static int plane_to_nurb(AcHandle a, NbfHandle* out, int tag) {
  const Vec3 o = load(a->o), x = load(a->x), y = load(a->y);
  const double u0 = a->p[0], u1 = a->p[1], v0 = a->p[2], v1 = a->p[3];
  std::vector<double> hom;
  for (double u : {u0, u1})
    for (double v : {v0, v1}) {
      const Vec3 p = o + u * x + v * y;
      hom.insert(hom.end(), {p.x, p.y, p.z, 1});
    }
  NbfSurface* s = make_surface(2, 2, 2, 2, std::move(hom), {u0, u0, u1, u1}, {v0, v0, v1, v1});
  return finish(s, *a, tag, 1, out);
}

int gm_CnvPlaneToNURB(AcHandle a, NbfHandle* out) {
  if (!is(a, kAcPlane) || !out) return 1;
  return plane_to_nurb(a, out, kNbfPlane);
}

int gm_CnvInfPlaneToNURB(AcHandle a, NbfHandle* out) {
  if (!is(a, kAcInfinitePlane) || !out) return 1;
  return plane_to_nurb(a, out, kNbfInfinitePlane);
}

// Takes ownership of the profile, which is freed on return, and turns it about (o, z) over the u
// range p[0], p[1].
static int revolve_profile(AcHandle a, NbcCurve* profile, int tag, int sense, NbfHandle* out) {
  std::unique_ptr<NbcCurve> owned(profile);
  if (!owned) return 5;
  NbfSurface* s = revolve(*owned, load(a->o), load(a->z), a->p[0], a->p[1]);
  return finish(s, *a, tag, sense, out);
}

int gm_CnvCylinderToNURB(int, int sense, AcHandle a, NbfHandle* out) {
  if (!is(a, kAcCylinder) || !out) return 1;
  // The profile is a line at distance R along x and parallel to z, parametrised by height, so v
  // stays the cylinder's parameter.
  const Vec3 foot = load(a->o) + a->p[4] * load(a->x), z = load(a->z);
  return revolve_profile(a, make_segment(foot + a->p[2] * z, foot + a->p[3] * z, a->p[2], a->p[3]), kNbfCylinder, sense,
                         out);
}

int gm_CnvConeToNURB(int, int sense, AcHandle a, NbfHandle* out) {
  if (!is(a, kAcCone) || !out) return 1;
  const Vec3 apex = load(a->o);
  // The ray has a z component of 1, so v is the height along the axis and the radius at v is v
  // tan(semi-angle). A v range containing 0 passes through the apex.
  const Vec3 ray = load(a->z) + std::tan(a->p[4]) * load(a->x);
  return revolve_profile(a, make_segment(apex + a->p[2] * ray, apex + a->p[3] * ray, a->p[2], a->p[3]), kNbfCone, sense,
                         out);
}

int gm_CnvSphereToNURB(int, int sense, AcHandle a, NbfHandle* out) {
  // The frame (-z, x) puts v = 0 at o - R z and v = pi at o + R z, and the arc's knots are the v
  // angles.
  if (!is(a, kAcSphere) || !out) return 1;
  // Meridian c + R cos v (-z) + R sin v x, from the south pole at v = 0.
  return revolve_profile(a, make_arc(load(a->o), -load(a->z), load(a->x), a->p[4], a->p[4], a->p[2], a->p[3]),
                         kNbfSphere, sense, out);
}

int gm_CnvTorusToNURB(int, int sense, AcHandle a, NbfHandle* out) {
  if (!is(a, kAcTorus) || !out) return 1;
  // The tube circle is centred R along x from o, lies in the x-z plane, and its angle v runs from
  // x toward z.
  const Vec3 centre = load(a->o) + a->p[4] * load(a->x);
  return revolve_profile(a, make_arc(centre, load(a->x), load(a->z), a->p[5], a->p[5], a->p[2], a->p[3]), kNbfTorus,
                         sense, out);
}

// Revolutions are always converted with sense 1, so their normal flag is not changed here.
int gm_CnvRevolutionToNURB(int, AcHandle a, NbfHandle* out) {
  if (!is(a, kAcRevolution) || !a->curve || !out) return 1;
  NbcCurve* profile = new NbcCurve(*a->curve);
  // Only the part [t0, t1] of the profile is turned.
  const double t0 = a->p[2], t1 = a->p[3];
  Spline sp = spline_of(*profile), before, after;
  // Each split happens only when its value lies inside the current range by more than 1e-12;
  // otherwise that end stays. The second test uses the range left after the first split.
  if (t0 > profile->start() + 1e-12 && t0 < profile->end() - 1e-12) {
    split(sp, t0, before, after);
    sp = after;
  }
  if (t1 > sp.start() + 1e-12 && t1 < sp.end() - 1e-12) {
    split(sp, t1, before, after);
    sp = before;
  }
  assign(*profile, sp);
  return revolve_profile(a, profile, kNbfRevolution, 1, out);
}

// ---------------------------------------------------------------------------

static int described(NbfHandle h, int kind, AcHandle* a) {
  // The handle returned is the address of the surface's own description; no copy is made.
  if (!h || !a || !h->has_analytic || h->analytic->kind != kind) return 1;
  *a = &h->analytic.get();
  return 0;
}

int ac_GetNbfPlane(NbfHandle h, AcHandle* a) { return described(h, kAcPlane, a); }
int ac_GetNbfInfinitePlane(NbfHandle h, AcHandle* a) { return described(h, kAcInfinitePlane, a); }
int ac_GetNbfCylinder(NbfHandle h, AcHandle* a) { return described(h, kAcCylinder, a); }
int ac_GetNbfCone(NbfHandle h, AcHandle* a) { return described(h, kAcCone, a); }
int ac_GetNbfSphere(NbfHandle h, AcHandle* a) { return described(h, kAcSphere, a); }
int ac_GetNbfTorus(NbfHandle h, AcHandle* a) { return described(h, kAcTorus, a); }

static void copy3(const double* from, double* to) {
  if (to) std::copy_n(from, 3, to);
}

// Shared by the frame getters; a null output pointer is skipped.
static int frame_of(AcHandle a, int kind, double* o, double* x, double* y, double* z) {
  if (!is(a, kind)) return 1;
  copy3(a->o, o);
  copy3(a->x, x);
  copy3(a->y, y);
  copy3(a->z, z);
  return 0;
}

int ac_GetPlaneAll(AcHandle a, double o[3], double x[3], double y[3], double z[3]) {
  return frame_of(a, kAcPlane, o, x, y, z);
}

int ac_GetInfinitePlaneAll(AcHandle a, double o[3], double x[3], double y[3], double z[3]) {
  return frame_of(a, kAcInfinitePlane, o, x, y, z);
}

int ac_GetCylinderAll(AcHandle a, double o[3], double x[3], double y[3], double z[3], double* R) {
  if (frame_of(a, kAcCylinder, o, x, y, z)) return 1;
  if (R) *R = a->p[4];
  return 0;
}

int ac_GetSphereAll(AcHandle a, double c[3], double x[3], double y[3], double z[3], double* R) {
  if (frame_of(a, kAcSphere, c, x, y, z)) return 1;
  if (R) *R = a->p[4];
  return 0;
}

// Besides the frame, returns the semi-angle p[4] and the v range p[2], p[3].
int ac_GetConeAll(AcHandle a, double apex[3], double x[3], double y[3], double z[3], double* semiAngle, double* vStart,
                  double* vEnd) {
  if (frame_of(a, kAcCone, apex, x, y, z)) return 1;
  if (semiAngle) *semiAngle = a->p[4];
  if (vStart) *vStart = a->p[2];
  if (vEnd) *vEnd = a->p[3];
  return 0;
}

int ac_GetTorusAll(AcHandle a, double c[3], double x[3], double y[3], double z[3], double* R, double* r) {
  if (frame_of(a, kAcTorus, c, x, y, z)) return 1;
  if (R) *R = a->p[4];
  if (r) *r = a->p[5];
  return 0;
}

int ac_GetNbfNormalDirection(NbfHandle h, int* direction) {
  if (!h || !direction) return 1;
  *direction = h->normal_direction;
  return 0;
}

// Any nonzero value is stored as 1. Only the flag changes; the control points are not touched.
int ac_SetNbfNormalDirection(NbfHandle h, int direction) {
  if (!h) return 1;
  h->normal_direction = direction ? 1 : 0;
  return 0;
}

int ac_GetNbfRotationParam(NbfHandle h, int* value) {
  if (!h || !value) return 1;
  *value = h->rotation_param;
  return 0;
}
