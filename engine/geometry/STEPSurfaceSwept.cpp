// Swept surfaces: linear extrusions and surfaces of revolution.

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "core/MessageCatalogue.h"
#include "core/STEPUtilPlacements.h"
#include "core/Vector3.h"
#include "dravon/model.h"
#include "ferrik/Ferrik.h"
#include "geometry/GeometryReading.h"
#include "geometry/STEPCurve.h"
#include "geometry/STEPSurface.h"
#include "geometry/STEPSurfaceInternal.h"

using namespace surface_detail;

namespace {

constexpr int kInvalidRevolutionMessage = 3003;

using vector3::Distance;

// Trim data for a swept line: the box's corners, or from a parameter box the
// two parameters that run along the curve (u of an extrusion, v of a revolution).
struct LineTrim {
  double params[2] = {0.0, 0.0};
  const double* p1 = nullptr;
  const double* p2 = nullptr;
};

LineTrim TrimForLine(RoseObject* curve, const double* first, const double* second, bool along_u) {
  LineTrim trim;
  if (curve == nullptr || !curve->isa(stp_line::type())) return trim;
  switch (KindOf(first, second)) {
    case RegionKind::kSpaceBox:
      trim.p1 = first;
      trim.p2 = second;
      break;
    case RegionKind::kParameterBox:
      trim.params[0] = along_u ? first[0] : first[1];
      trim.params[1] = along_u ? first[2] : first[3];
      trim.p1 = trim.params;
      break;
    case RegionKind::kNone: break;
  }
  return trim;
}

// The side of the axis a face on the revolution of `profile` lies on: +1
// the side of x, -1 across the axis, 0 when the region cannot tell. Where the
// profile crosses the axis its two parts turn into two sheets whose normals
// point opposite ways, so an offset depends on the sheet. A line's sheets
// lie on either side of the height where it crosses; a circle's share their
// heights, and are told apart by how far from the axis the face, on the
// offset by `distance`, reaches: the part on the centre's side reaches
// further at every height.
int SideOfFace(const DefaultTolerances& tol, const double location[3], const double a[3], const double x[3],
               const double y[3], double distance, NbcHandle profile, int analytic_type, const double* region_first,
               const double* region_second) {
  const auto sign = [](double value) { return value < 0.0 ? -1 : 1; };
  const auto heights = [&](double* low, double* high) {
    if (KindOf(region_first, region_second) != RegionKind::kSpaceBox) return false;
    const double box[6] = {region_first[0],  region_first[1],  region_first[2],
                           region_second[0], region_second[1], region_second[2]};
    double corners[24];
    STEPUtil::GetBoxCorners(box, corners);
    for (int c = 0; c < 8; ++c) {
      double to_corner[3];
      for (int k = 0; k < 3; ++k) to_corner[k] = corners[3 * c + k] - location[k];
      const double h = Dot(to_corner, a);
      *low = c == 0 ? h : std::min(*low, h);
      *high = c == 0 ? h : std::max(*high, h);
    }
    return true;
  };
  if (analytic_type == kNbcLine) {
    double start[3], end[3], m[3], along[3];
    double t0 = 0.0, t1 = 0.0;
    ac_GetNbcStartParam(profile, &t0);
    ac_GetNbcEndParam(profile, &t1);
    if (nwGtPtVc(tol.record, 0, t0, profile, start, nullptr, nullptr) != 0 ||
        nwGtPtVc(tol.record, 0, t1, profile, end, nullptr, nullptr) != 0)
      return 0;
    for (int c = 0; c < 3; ++c) along[c] = end[c] - start[c];
    if (fkVecUnt(kTiny, along, m) != 0) return 0;
    double to_start[3];
    for (int c = 0; c < 3; ++c) to_start[c] = start[c] - location[c];
    const double rho = Dot(to_start, x), mx = Dot(m, x), ma = Dot(m, a);
    if (std::fabs(mx) <= kTiny) return sign(rho);
    // A line square to the axis turns into a plane whose two halves face
    // opposite ways: no offset is one plane.
    if (std::fabs(ma) <= kTiny) return 0;
    // Read without a face, the profile's middle (where x points) tells.
    double low = 0.0, high = 0.0;
    if (!heights(&low, &high)) return KindOf(region_first, region_second) == RegionKind::kNone ? 1 : 0;
    const double crossing = Dot(to_start, a) - rho / mx * ma;
    if (low <= crossing + tol.point() && high >= crossing - tol.point()) return 0;
    const double middle = (low + high) / 2;
    return sign(rho + (middle - Dot(to_start, a)) / ma * mx);
  }
  AcHandle circle = nullptr;
  double centre[3], cx[3], cy[3], radius = 0.0;
  if (ac_GetNbcCircle(profile, &circle) != 0 || ac_GetCircleParam(circle, centre, cx, cy, &radius) != 0) return 0;
  double to_centre[3], normal[3], n[3], length = 0.0;
  for (int c = 0; c < 3; ++c) to_centre[c] = centre[c] - location[c];
  const double c_off = Dot(to_centre, x);
  if (std::fabs(c_off) >= radius - tol.point()) return sign(c_off);
  Cross(cx, cy, normal);
  if (fkVecNrm(kTiny, normal, n, &length) != 0) return 0;
  // The radii of the offset circles of either part.
  const double growth = distance * sign(c_off) * Dot(y, n);
  const double centre_radius = radius - growth, across_radius = radius + growth;
  // Read without a face, the circle is the sheet on its centre's side, as a
  // torus read whole is its apple. Radii a face reaches: at most the farthest
  // corner of its box, at least the box's extent across an axis that runs
  // along a coordinate axis.
  double low = 0.0, high = 0.0;
  if (!heights(&low, &high)) return KindOf(region_first, region_second) == RegionKind::kNone ? sign(c_off) : 0;
  int along_axis = -1;
  for (int k = 0; k < 3; ++k)
    if (std::fabs(a[k]) > 1.0 - 1e-12) along_axis = k;
  if (along_axis < 0) return 0;
  double reach_over = 0.0, reach_under = 0.0;
  for (int k = 0; k < 3; ++k) {
    if (k == along_axis) continue;
    const double extent = std::max(std::fabs(region_first[k] - location[k]), std::fabs(region_second[k] - location[k]));
    reach_under = std::max(reach_under, extent);
    reach_over += extent * extent;
  }
  reach_over = std::sqrt(reach_over);
  const double hc = Dot(to_centre, a);
  const auto half_chord = [](double r, double dh) { return std::sqrt(std::max(0.0, r * r - dh * dh)); };
  const double far_dh = std::max(std::fabs(low - hc), std::fabs(high - hc));
  const double near_dh = (low <= hc && hc <= high) ? 0.0 : std::min(std::fabs(low - hc), std::fabs(high - hc));
  const double nearest_centre_side = std::fabs(c_off) + half_chord(centre_radius, far_dh);
  const double farthest_across = half_chord(across_radius, near_dh) - std::fabs(c_off);
  const bool across = reach_over < nearest_centre_side - tol.point();
  const bool centre_side = reach_under > farthest_across + tol.point();
  if (across == centre_side) return 0;
  return across ? -sign(c_off) : sign(c_off);
}

// The start and unit direction of a line profile; false where it has no length.
bool LineStartAndDirection(const DefaultTolerances& tol, NbcHandle profile, double start[3], double m[3]) {
  double t0 = 0.0, t1 = 0.0, end[3], along[3];
  ac_GetNbcStartParam(profile, &t0);
  ac_GetNbcEndParam(profile, &t1);
  if (nwGtPtVc(tol.record, 0, t0, profile, start, nullptr, nullptr) != 0 ||
      nwGtPtVc(tol.record, 0, t1, profile, end, nullptr, nullptr) != 0)
    return false;
  for (int c = 0; c < 3; ++c) along[c] = end[c] - start[c];
  return fkVecUnt(kTiny, along, m) == 0;
}

bool TranslateProfile(const DefaultTolerances& tol, const double shift[3], NbcHandle profile) {
  const double translation[16] = {1.0, 0.0, 0.0, shift[0], 0.0, 1.0, 0.0, shift[1],
                                  0.0, 0.0, 1.0, shift[2], 0.0, 0.0, 0.0, 1.0};
  return nwMtxNbs(tol.record, translation, profile) == 0;
}

// Scales a profile by k about centre: a circle grows or shrinks in its plane.
bool ScaleProfileAbout(const DefaultTolerances& tol, const double centre[3], double k, NbcHandle profile) {
  const double scaling[16] = {k,   0.0, 0.0, (1.0 - k) * centre[0], 0.0, k,   0.0, (1.0 - k) * centre[1],
                              0.0, 0.0, k,   (1.0 - k) * centre[2], 0.0, 0.0, 0.0, 1.0};
  return nwMtxNbs(tol.record, scaling, profile) == 0;
}

// Makes `profile`, a line or circle in a plane through the axis (location,
// a), the curve whose revolution is the offset by `distance` of its own
// revolution on the sheet `side` (see SideOfFace); x is the radial direction
// of the plane and y = a x x. There the revolution's normal is side times
// the profile's tangent turned a quarter towards x from a: a line moves
// parallel to itself, a circle grows or shrinks about its centre.
bool OffsetProfile(const DefaultTolerances& tol, const double location[3], const double a[3], const double x[3],
                   const double y[3], int side, double distance, int analytic_type, NbcHandle profile) {
  if (side == 0) return false;
  if (analytic_type == kNbcLine) {
    double start[3], m[3];
    if (!LineStartAndDirection(tol, profile, start, m)) return false;
    double to_start[3];
    for (int c = 0; c < 3; ++c) to_start[c] = start[c] - location[c];
    if (std::fabs(Dot(m, y)) > 1e-9 || std::fabs(Dot(to_start, y)) > tol.point()) return false;
    const double mx = Dot(m, x), ma = Dot(m, a);
    double shift[3];
    for (int c = 0; c < 3; ++c) shift[c] = distance * side * (ma * x[c] - mx * a[c]);
    return TranslateProfile(tol, shift, profile);
  }
  AcHandle circle = nullptr;
  double centre[3], cx[3], cy[3], radius = 0.0;
  if (ac_GetNbcCircle(profile, &circle) != 0 || ac_GetCircleParam(circle, centre, cx, cy, &radius) != 0) return false;
  double across[3], n[3], length = 0.0;
  Cross(cx, cy, across);
  if (fkVecNrm(kTiny, across, n, &length) != 0) return false;
  double to_centre[3];
  for (int c = 0; c < 3; ++c) to_centre[c] = centre[c] - location[c];
  if (std::fabs(Dot(n, a)) > 1e-9 || std::fabs(Dot(to_centre, n)) > tol.point()) return false;
  // A circle centred on the axis turns into a sphere twice over, once with
  // either normal: which one the offset follows, the surface cannot tell.
  if (std::fabs(Dot(to_centre, x)) <= tol.point()) return false;
  const double offset_radius = radius - distance * side * Dot(y, n);
  if (!(offset_radius > tol.point()) || !std::isfinite(offset_radius)) return false;
  const double k = offset_radius / radius;
  return ScaleProfileAbout(tol, centre, k, profile);
}

// The side of the axis a profile other than a line or circle lies on, from
// its control points (the curve lies in their hull): +1 the side of x, -1
// across, 0 where it may touch or cross the axis or leaves the plane through it.
int SideOfProfile(const DefaultTolerances& tol, const double location[3], const double x[3], const double y[3],
                  NbcHandle profile) {
  int count = 0, side = 0;
  if (ac_GetNbcNumCpt(profile, &count) != 0 || count < 1) return 0;
  for (int i = 0; i < count; ++i) {
    double wxyz[3], w = 1.0;
    if (ac_GetNbcCptHom(profile, i, wxyz, &w) != 0 || !(w > 0.0)) return 0;
    double to_point[3];
    for (int c = 0; c < 3; ++c) to_point[c] = wxyz[c] / w - location[c];
    const double rho = Dot(to_point, x);
    if (std::fabs(Dot(to_point, y)) > tol.point() || std::fabs(rho) <= tol.point()) return 0;
    const int here = rho < 0.0 ? -1 : 1;
    if (side != 0 && here != side) return 0;
    side = here;
  }
  return side;
}

// The offset profile of any other curve in a plane through the axis, made as
// OffsetProfile does (the normal turned from the tangent about y), fitted
// within the file's uncertainty. Null where that fit fails, where the offset
// folds at a tighter bend than the distance, or where it reaches the axis:
// its revolution would not be the offset.
NbcHandle OffsetFreeProfile(const DefaultTolerances& tol, const double location[3], const double x[3],
                            const double y[3], int side, double distance, NbcHandle profile) {
  const double record[3] = {tol.record[0], tol.record[1], std::min(tol.record[0], tol.record[2])};
  NbcHandle offset = nullptr;
  if (nwOffNbs(record, profile, y, distance * side, &offset) != 0) return nullptr;
  if (SideOfProfile(tol, location, x, y, offset) != side) nwFreNbs(&offset);
  return offset;
}

// Makes `profile`, a line or a circle square to the unit extrusion direction
// e, the curve whose extrusion is the offset by `distance` of its own along
// the normal, profile tangent x e: a line moves parallel to itself, a circle
// grows or shrinks about its centre. False for any other profile; with
// *degenerate set where the circle shrinks to nothing.
bool OffsetSection(const DefaultTolerances& tol, const double e[3], double distance, int analytic_type,
                   NbcHandle profile, bool* degenerate) {
  if (analytic_type == kNbcLine) {
    double start[3], m[3], normal[3], n[3], length = 0.0;
    if (!LineStartAndDirection(tol, profile, start, m)) return false;
    Cross(m, e, normal);
    if (fkVecNrm(kTiny, normal, n, &length) != 0 || length < 1e-9) return false;
    const double shift[3] = {distance * n[0], distance * n[1], distance * n[2]};
    return TranslateProfile(tol, shift, profile);
  }
  if (analytic_type != kNbcCircle) return false;
  AcHandle circle = nullptr;
  double centre[3], cx[3], cy[3], radius = 0.0;
  if (ac_GetNbcCircle(profile, &circle) != 0 || ac_GetCircleParam(circle, centre, cx, cy, &radius) != 0) return false;
  double across[3], n[3], length = 0.0;
  Cross(cx, cy, across);
  if (fkVecNrm(kTiny, across, n, &length) != 0 || !(radius > 0.0)) return false;
  // Swept askew, a circle makes an elliptic cylinder, whose offsets are no conics.
  const double lean = Dot(n, e);
  if (std::fabs(lean) < 1.0 - 1e-12) return false;
  // The tangent x e points away from the centre where e runs along the
  // circle's own normal, towards it otherwise.
  const double offset_radius = radius + (lean > 0.0 ? distance : -distance);
  if (!std::isfinite(offset_radius)) return false;
  if (offset_radius <= tol.point()) {
    *degenerate = true;
    return false;
  }
  const double k = offset_radius / radius;
  return ScaleProfileAbout(tol, centre, k, profile);
}

}  // namespace

NbfHandle STEPSurface::LoadOffsetRevolution(const stp_surface_of_revolution* basis, double distance, bool same_sense,
                                            const double* region_first, const double* region_second, bool* refused) {
  AcHandle analytic =
      LoadSurfaceOfRevolution(basis, true, region_first, region_second, &ReadPcurveSurface, distance, refused);
  if (analytic == nullptr) return nullptr;
  NbfHandle surface = nullptr;
  if (gm_CnvRevolutionToNURB(0, analytic, &surface) != 0) surface = nullptr;
  nfFreGeo(&analytic);
  if (surface == nullptr) return nullptr;
  ac_SetNbfNormalDirection(surface, 1);
  const DefaultTolerances tol(Reading.Units);
  gm_CheckNbfFlagAll(tol.record, tol.point(), surface);
  return same_sense ? surface : Transposed(surface);
}

NbfHandle STEPSurface::LoadSweptSurface(RoseObject* entity, bool same_sense, const double* region_first,
                                        const double* region_second, PcurveSurfaceReader read_surface) {
  NbfHandle surface = nullptr;
  if (const auto* extrusion = rose_cast<stp_surface_of_linear_extrusion>(entity)) {
    surface = LoadSurfaceOfLinearExtrusion(extrusion, same_sense, region_first, region_second, read_surface);
  } else if (const auto* revolution = rose_cast<stp_surface_of_revolution>(entity)) {
    AcHandle analytic = LoadSurfaceOfRevolution(revolution, same_sense, region_first, region_second, read_surface);
    if (analytic != nullptr) {
      if (gm_CnvRevolutionToNURB(0, analytic, &surface) != 0) surface = nullptr;
      if (surface != nullptr) ac_SetNbfNormalDirection(surface, same_sense ? 1 : 0);
      nfFreGeo(&analytic);
    }
  }
  if (surface != nullptr) {
    const DefaultTolerances tol(Reading.Units);
    gm_CheckNbfFlagAll(tol.record, tol.point(), surface);
  }
  return surface;
}

NbfHandle STEPSurface::LoadSurfaceOfLinearExtrusion(const stp_surface_of_linear_extrusion* entity, bool same_sense,
                                                    const double* region_first, const double* region_second,
                                                    PcurveSurfaceReader read_surface, double normal_offset,
                                                    bool* degenerate) {
  RoseObject* swept = entity->swept_curve();
  const stp_vector* axis = entity->extrusion_axis();
  if (swept == nullptr || axis == nullptr) return nullptr;
  const RegionKind kind = KindOf(region_first, region_second);
  const LineTrim line_trim = TrimForLine(swept, region_first, region_second, true);
  STEPCurve curve(Reading, read_surface, swept, true, line_trim.p1, line_trim.p2, nullptr);
  NbcHandle profile = curve.GetCurve();
  if (profile == nullptr) return nullptr;

  double vector[3] = {0, 0, 0}, e[3] = {0, 0, 0}, length = 0.0;
  STEPUtil::GetVector(axis, vector);
  if (fkVecNrm(kTiny, vector, e, &length) != 0) return nullptr;
  if (normal_offset != 0.0) {
    const DefaultTolerances tol(Reading.Units);
    bool shrunk = false;
    if (!OffsetSection(tol, e, normal_offset, curve.GetAnalyticType(), profile, &shrunk)) {
      if (degenerate != nullptr) *degenerate = shrunk;
      return nullptr;
    }
  }

  // STEP's v runs over the extrusion vector, whatever its length; extents of
  // a box in space are lengths along e already.
  double scale = length;
  double lo = 0.0, hi = 1.0;
  std::vector<double> v_knots = {0.0, 0.0, 1.0, 1.0};
  if (kind == RegionKind::kParameterBox) {
    lo = region_first[1];
    hi = region_first[3];
    v_knots = {lo, lo, hi, hi};
    if (line_trim.p1 == nullptr) {
      const double trim[2] = {region_first[0], region_first[2]};
      curve.Trim(trim, nullptr);
    }
  } else if (kind == RegionKind::kSpaceBox) {
    scale = 1.0;
    const double t0 = curve.GetStartParam(), t1 = curve.GetEndParam();
    const DefaultTolerances tol(Reading.Units);
    bool first = true;
    const auto widen = [&](const double origin[3]) {
      double a = 0.0, b = 0.0;
      STEPUtil::GetBoxExtentAlongDirection(region_first, region_second, origin, e, &a, &b);
      lo = first ? a : std::min(lo, a);
      hi = first ? b : std::max(hi, b);
      first = false;
    };
    for (int i = 0; i < 10; ++i) {
      double point[3];
      if (nwGtPtVc(tol.record, 0, t0 + i * (t1 - t0) / 9, curve.GetCurve(), point, nullptr, nullptr) == 0) widen(point);
    }
    // The profile lies in the hull of its control points, so extents taken
    // from them cover the box between the samples too. Unlike extents from
    // the box's corners they move with the profile: the surface written
    // from this range reads back over the same range.
    int count = 0;
    ac_GetNbcNumCpt(curve.GetCurve(), &count);
    for (int i = 0; i < count; ++i) {
      double wxyz[3], w = 1.0;
      ac_GetNbcCptHom(curve.GetCurve(), i, wxyz, &w);
      if (!(w > 0.0)) continue;
      const double point[3] = {wxyz[0] / w, wxyz[1] / w, wxyz[2] / w};
      widen(point);
    }
    // The vector's own extent is kept when it covers the face (to the point
    // tolerance), however much longer: a surface written with the extent it
    // was read over then reads back over the same extent, whatever changed
    // within tolerance in the face's edges. So does a free-form surface the
    // reader took for an extrusion, written over the whole of its length.
    if (lo >= -tol.point() && hi <= length + tol.point()) {
      lo = 0.0;
      hi = length;
    }
  }
  profile = curve.GetCurve();
  if (profile == nullptr) return nullptr;

  int order = 0, count = 0;
  ac_GetNbcOrder(profile, &order);
  ac_GetNbcNumCpt(profile, &count);
  if (order < 2 || count < order) return nullptr;
  std::vector<double> net(8 * static_cast<std::size_t>(count));
  std::vector<double> u_knots(static_cast<std::size_t>(count + order));
  for (int i = 0; i < count; ++i) {
    double wxyz[3], w = 1.0;
    ac_GetNbcCptHom(profile, i, wxyz, &w);
    for (int end = 0; end < 2; ++end) {
      const double offset = (end == 0 ? lo : hi) * scale * w;
      double* out = &net[8 * static_cast<std::size_t>(i) + 4 * end];
      for (int c = 0; c < 3; ++c) out[c] = wxyz[c] + offset * e[c];
      out[3] = w;
    }
  }
  for (int i = 0; i < count + order; ++i) ac_GetNbcKnot(profile, i, &u_knots[static_cast<std::size_t>(i)]);
  NbfHandle surface = nullptr;
  if (nfStNURB(order, 2, count, 2, std::span<const double>(net), std::span<const double>(u_knots),
               std::span<const double>(v_knots), &surface) != 0)
    return nullptr;
  return same_sense ? surface : Transposed(surface);
}

AcHandle STEPSurface::LoadSurfaceOfRevolution(const stp_surface_of_revolution* entity, bool same_sense,
                                              const double* region_first, const double* region_second,
                                              PcurveSurfaceReader read_surface, double normal_offset, bool* refused) {
  RoseObject* swept = entity->swept_curve();
  const stp_axis1_placement* placement = entity->axis_position();
  if (swept == nullptr || placement == nullptr) return nullptr;
  double location[3] = {0, 0, 0}, a[3] = {0, 0, 1};
  STEPUtil::GetAxis1Placement(placement, location, a);
  if (!same_sense)
    for (double& c : a) c = -c;

  const RegionKind kind = KindOf(region_first, region_second);
  const LineTrim line_trim = TrimForLine(swept, region_first, region_second, false);
  STEPCurve curve(Reading, read_surface, swept, true, line_trim.p1, line_trim.p2, nullptr);
  if (curve.GetCurve() == nullptr) {
    ReportMessage("STEPSurface", kInvalidRevolutionMessage, nullptr);
    return nullptr;
  }

  if (kind == RegionKind::kSpaceBox) {
    const double diagonal = Distance(region_first, region_second);
    if (curve.GetLength() > 10.0 * diagonal && !curve.TrimToBox(region_first, region_second) &&
        curve.GetAnalyticType() == kNbcLine) {
      double start[3], end[3], along[3], m[3];
      curve.GetStartPoint(start);
      curve.GetEndPoint(end);
      for (int c = 0; c < 3; ++c) along[c] = end[c] - start[c];
      if (fkVecUnt(kTiny, along, m) == 0 && Dot(m, a) <= kTiny) {
        double t[2] = {0.0, 0.0}, foot[3], distance = 0.0;
        curve.ProjectPoint(region_first, &t[0], foot, &distance);
        curve.ProjectPoint(region_second, &t[1], foot, &distance);
        if (t[0] > t[1]) std::swap(t[0], t[1]);
        const double margin = 0.1 * (t[1] - t[0]);
        const double trim[2] = {t[0] - margin, t[1] + margin};
        curve.Trim(trim, nullptr);
      }
    }
  }

  NbcHandle profile = curve.GetCurve();
  if (profile == nullptr) {
    ReportMessage("STEPSurface", kInvalidRevolutionMessage, nullptr);
    return nullptr;
  }
  double t0 = 0.0, t1 = 0.0;
  ac_GetNbcStartParam(profile, &t0);
  ac_GetNbcEndParam(profile, &t1);

  // Radial direction: from the axis to the profile, at its middle or at the
  // first of 18 samples that lies off the axis.
  const DefaultTolerances tol(Reading.Units);
  double x[3] = {0, 0, 0};
  const auto radial = [&](double t) {
    double point[3], offset[3], length = 0.0;
    if (nwGtPtVc(tol.record, 0, t, profile, point, nullptr, nullptr) != 0) return false;
    for (int c = 0; c < 3; ++c) offset[c] = point[c] - location[c];
    const double h = Dot(offset, a);
    for (int c = 0; c < 3; ++c) offset[c] -= h * a[c];
    return fkVecNrm(kTiny, offset, x, &length) == 0 && length > 1e-6;
  };
  bool found = radial((t0 + t1) / 2);
  for (int i = 0; i < 18 && !found; ++i) found = radial(t0 + i * (t1 - t0) / 17);
  if (!found) STEPUtil::GetPerpendicularDirection(nullptr, a, x);
  double y[3];
  Cross(a, x, y);
  // The fitted offset of a profile other than a line or circle, owned here.
  NbcHandle fitted = nullptr;
  if (normal_offset != 0.0) {
    const int type = curve.GetAnalyticType();
    if (type == kNbcLine || type == kNbcCircle) {
      const int side = SideOfFace(tol, location, a, x, y, normal_offset, profile, type, region_first, region_second);
      if (side == 0 && refused != nullptr) *refused = true;
      if (!OffsetProfile(tol, location, a, x, y, side, normal_offset, type, profile)) return nullptr;
    } else {
      // Clear of the axis the face lies on the one sheet there is, and its
      // offset turns round the axis like the basis, seam included.
      const int side = SideOfProfile(tol, location, x, y, profile);
      if (side == 0) return nullptr;
      fitted = OffsetFreeProfile(tol, location, x, y, side, normal_offset, profile);
      if (fitted == nullptr) {
        if (refused != nullptr) *refused = true;
        return nullptr;
      }
    }
  }

  // u is the angle of the turn; a rectangular trim's u range is honoured
  // here, where it is exact, rather than by cutting the NURBS later.
  double umin = 0.0, umax = kTwoPi;
  if (kind == RegionKind::kParameterBox) {
    umin = Reading.Units.AngleUnitFactor * region_first[0];
    umax = Reading.Units.AngleUnitFactor * region_first[2];
  }
  AcHandle revolution = nullptr;
  const int status =
      ac_CreateRevolution(location, x, y, a, umin, umax, t0, t1, fitted != nullptr ? fitted : profile, &revolution);
  nwFreNbs(&fitted);
  if (status != 0) return nullptr;
  return revolution;
}
