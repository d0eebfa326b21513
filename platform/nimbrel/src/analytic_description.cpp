// Descriptions under affine maps and their flat records.
#include <algorithm>
#include <cmath>

#include "analytic_internal.h"
#include "nimbrel/analytic.h"

using namespace nimbrel;

namespace nimbrel {

// Applies the upper-left 3x3 block of a row-major 4x4 matrix to a direction; the translation is
// not added.
static Vec3 apply_linear(const double* M, Vec3 v) {
  return {M[0] * v.x + M[1] * v.y + M[2] * v.z, M[4] * v.x + M[5] * v.y + M[6] * v.z,
          M[8] * v.x + M[9] * v.y + M[10] * v.z};
}

// Points also get the translation column M[3], M[7], M[11].
static Vec3 apply_point(const double* M, Vec3 p) { return apply_linear(M, p) + Vec3{M[3], M[7], M[11]}; }

// Returns the common length of the linear part's columns when all three agree within 1e-9 times
// the first and are pairwise orthogonal within the same relative bound. Only lengths and angles
// are checked, so reflections pass. diag(2, 2, 2) gives 2; diag(2, 2, 3) gives 0.
double similarity_scale(const double* M) {
  const Vec3 c0{M[0], M[4], M[8]}, c1{M[1], M[5], M[9]}, c2{M[2], M[6], M[10]};
  const double s0 = norm(c0), s1 = norm(c1), s2 = norm(c2);
  if (!(s0 > 0)) return 0;
  const double eps = 1e-9 * s0;
  if (std::fabs(s1 - s0) > eps || std::fabs(s2 - s0) > eps) return 0;
  if (std::fabs(dot(c0, c1)) > eps * s0 || std::fabs(dot(c0, c2)) > eps * s0 || std::fabs(dot(c1, c2)) > eps * s0)
    return 0;
  return s0;
}

// Nothing is written until the checks pass, so on false the description is unchanged.
bool transform_description(AcGeom& g, const double* M) {
  const Vec3 o = apply_point(M, load(g.o));
  if (g.kind == kAcLine) {
    // Any affine map keeps a line; lengths along it scale by |L D|.
    const Vec3 d = apply_linear(M, load(g.x));
    const double f = norm(d);
    if (!(f > 1e-300)) return false;
    store(o, g.o);
    store((1.0 / f) * d, g.x);
    // M(o + t d) = o' + (t f) d' with d' = L d / f, so the range scales by f. A uniform scale by 3
    // turns [0, 1] into [0, 3].
    g.p[0] *= f;
    g.p[1] *= f;
    return true;
  }
  // Conics and surfaces need a similarity; dividing the mapped axes by s keeps them unit length.
  const double s = similarity_scale(M);
  if (s == 0) return false;
  const Vec3 x = (1.0 / s) * apply_linear(M, load(g.x));
  const Vec3 y = (1.0 / s) * apply_linear(M, load(g.y));
  Vec3 z = (1.0 / s) * apply_linear(M, load(g.z));
  store(o, g.o);
  store(x, g.x);
  store(y, g.y);
  switch (g.kind) {
    case kAcCircle: g.p[0] *= s; break;
    case kAcEllipse:
    case kAcHyperbola:
      g.p[0] *= s;
      g.p[1] *= s;
      break;
    case kAcParabola:
      // Scaling y = k x^2 by s gives x' = s x and y' = s k x^2 = (k / s) x'^2, so k is divided
      // while the range, measured along x, is multiplied.
      g.p[0] /= s;
      g.p[1] *= s;
      g.p[2] *= s;
      break;
    // Only lengths scale: plane u, v ranges, radii, cylinder and cone v ranges, and p[0], p[1] of
    // a tabulated cylinder. Angular values stay, and kinds not listed keep their numbers.
    case kAcPlane:
    case kAcInfinitePlane:
      for (int i = 0; i < 4; ++i) g.p[i] *= s;
      break;
    case kAcCylinder:
    case kAcSphere:
      g.p[4] *= s;
      if (g.kind == kAcCylinder) {
        g.p[2] *= s;
        g.p[3] *= s;
      }
      break;
    case kAcCone:
      g.p[2] *= s;
      g.p[3] *= s;
      break;
    case kAcTorus:
      g.p[4] *= s;
      g.p[5] *= s;
      break;
    case kAcTabCyl:
      g.p[0] *= s;
      g.p[1] *= s;
      break;
    default: break;
  }
  store(z, g.z);
  return true;
}

}  // namespace nimbrel

// ---------------------------------------------------------------------------

static void to_record(const AcGeom* g, bool has, double* rec) {
  // Record layout: kind, origin, x, y, z, then the eight parameters in entries 13 to 20. All
  // entries are zero when there is no description.
  std::fill_n(rec, kNbAnalyticRecordSize, 0.0);
  if (!has) return;
  rec[0] = g->kind;
  std::copy_n(g->o, 3, rec + 1);
  std::copy_n(g->x, 3, rec + 4);
  std::copy_n(g->y, 3, rec + 7);
  std::copy_n(g->z, 3, rec + 10);
  std::copy_n(g->p, 8, rec + 13);
}

static bool from_record(const double* rec, bool surface, AcGeom& g) {
  for (int i = 0; i < kNbAnalyticRecordSize; ++i)
    if (!std::isfinite(rec[i])) return false;
  // The range test comes before the int conversion, which is undefined for out-of-range doubles. A
  // kind that is not an integer is then refused.
  if (rec[0] < -1e6 || rec[0] > 1e6) return false;
  const int kind = static_cast<int>(rec[0]);
  if (kind != rec[0]) return false;
  const bool curve_kind = kind >= kAcLine && kind <= kAcHyperbola;
  const bool surface_kind = kind >= kAcPlane && kind <= kAcTabCyl;
  // kAcNone is accepted by both readers and clears the description.
  if (kind != kAcNone && (surface ? !surface_kind : !curve_kind)) return false;
  // Resetting g first leaves the fields the record does not carry at their AcGeom{} values.
  g = AcGeom{};
  g.kind = kind;
  std::copy_n(rec + 1, 3, g.o);
  std::copy_n(rec + 4, 3, g.x);
  std::copy_n(rec + 7, 3, g.y);
  std::copy_n(rec + 10, 3, g.z);
  std::copy_n(rec + 13, 8, g.p);
  return true;
}

int nwGetAnalyticRecord(NbcHandle h, double record[kNbAnalyticRecordSize]) {
  if (!h || !record) return 1;
  to_record(&static_cast<const AcGeom&>(h->analytic), h->has_analytic, record);
  return 0;
}

int nwSetAnalyticRecord(NbcHandle h, const double record[kNbAnalyticRecordSize]) {
  AcGeom g;
  if (!h || !record || !from_record(record, false, g)) return 1;
  h->has_analytic = g.kind != kAcNone;
  h->analytic = g;
  // The tag follows the new kind; clearing the description leaves the tag as it was.
  if (h->has_analytic) h->tag = curve_tag_of(g.kind);
  return 0;
}

int nfGetAnalyticRecord(NbfHandle h, double record[kNbAnalyticRecordSize]) {
  if (!h || !record) return 1;
  to_record(&static_cast<const AcGeom&>(h->analytic), h->has_analytic, record);
  // Surfaces append the normal direction and the rotation flag in entries 21 and 22, even when
  // there is no description.
  record[21] = h->normal_direction;
  record[22] = h->rotation_param;
  return 0;
}

int nfSetAnalyticRecord(NbfHandle h, const double record[kNbAnalyticRecordSize]) {
  AcGeom g;
  if (!h || !record || !from_record(record, true, g)) return 1;
  h->has_analytic = g.kind != kAcNone;
  h->analytic = g;
  if (h->has_analytic) h->tag = surface_tag_of(g.kind);
  // Any nonzero entry is read as 1.
  h->normal_direction = record[21] != 0 ? 1 : 0;
  h->rotation_param = record[22] != 0 ? 1 : 0;
  return 0;
}
