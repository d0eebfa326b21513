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

// Makes `profile`, a circle in a plane through the axis (location, a), the
// concentric circle whose revolution is the offset by `distance` of its own
// revolution; x is the radial direction of the plane and y = a x x. The
// revolution's normal there is the circle's radial direction, outward or
// inward by the way the circle runs against the turn and by the side of the
// axis the point lies on. A circle that crosses the axis is read whole as the
// sheet on its centre's side (as a torus read whole is its apple), whose
// offset is the one taken; the sheet across the axis offsets the other way.
bool OffsetCircularProfile(const DefaultTolerances& tol, const double location[3], const double a[3], const double x[3],
                           const double y[3], double distance, NbcHandle profile) {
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
  const double centre_off_axis = Dot(to_centre, x);
  if (std::fabs(centre_off_axis) <= tol.point()) return false;
  const double side = centre_off_axis < 0.0 ? -1.0 : 1.0;
  const double offset_radius = radius - distance * side * Dot(y, n);
  if (!(offset_radius > tol.point()) || !std::isfinite(offset_radius)) return false;
  const double k = offset_radius / radius;
  const double scaling[16] = {k,   0.0, 0.0, (1.0 - k) * centre[0], 0.0, k,   0.0, (1.0 - k) * centre[1],
                              0.0, 0.0, k,   (1.0 - k) * centre[2], 0.0, 0.0, 0.0, 1.0};
  return nwMtxNbs(tol.record, scaling, profile) == 0;
}

}  // namespace

NbfHandle STEPSurface::LoadOffsetRevolution(const stp_surface_of_revolution* basis, double distance, bool same_sense,
                                            const double* region_first, const double* region_second) {
  AcHandle analytic = LoadSurfaceOfRevolution(basis, true, region_first, region_second, &ReadPcurveSurface, distance);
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
                                                    PcurveSurfaceReader read_surface) {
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
                                              PcurveSurfaceReader read_surface, double normal_offset) {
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
  if (normal_offset != 0.0 && !OffsetCircularProfile(tol, location, a, x, y, normal_offset, profile)) return nullptr;

  // u is the angle of the turn; a rectangular trim's u range is honoured
  // here, where it is exact, rather than by cutting the NURBS later.
  double umin = 0.0, umax = kTwoPi;
  if (kind == RegionKind::kParameterBox) {
    umin = Reading.Units.AngleUnitFactor * region_first[0];
    umax = Reading.Units.AngleUnitFactor * region_first[2];
  }
  AcHandle revolution = nullptr;
  if (ac_CreateRevolution(location, x, y, a, umin, umax, t0, t1, profile, &revolution) != 0) return nullptr;
  return revolution;
}
