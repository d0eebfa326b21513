// Surfaces built from other geometry: rectangular trimmed, curve-bounded,
// swept (linear extrusion, revolution), offset and replica surfaces.
#include <algorithm>
#include <cfloat>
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

// Bases whose u is an angle that runs round a full turn.
bool IsPeriodicInU(const RoseObject* basis) {
  return basis->isa(stp_cylindrical_surface::type()) || basis->isa(stp_conical_surface::type()) ||
         basis->isa(stp_spherical_surface::type()) || basis->isa(stp_toroidal_surface::type()) ||
         basis->isa(stp_surface_of_revolution::type());
}

// A STEP parameter of the basis as the parameter of the NURBS surface the
// readers make of it: angles in radians, a cone's v from its apex, a sphere's
// latitude from its south pole.
void ToKernelParameters(const FileUnits& units, const RoseObject* basis, double* u, double* v) {
  const double angle_unit = units.AngleUnitFactor;
  if (IsPeriodicInU(basis)) *u *= angle_unit;
  if (const auto* cone = rose_cast<stp_conical_surface>(basis)) {
    const double angle = angle_unit * cone->semi_angle();
    if (std::fabs(angle) >= kTiny) *v += cone->radius() / std::tan(angle);
  } else if (basis->isa(stp_spherical_surface::type())) {
    *v = angle_unit * *v + kPi / 2;
  } else if (basis->isa(stp_toroidal_surface::type())) {
    *v *= angle_unit;
  }
}

// The piece of `surface` on one side of `value` in a direction; the surface
// is left as it was when the cut fails.
void Cut(const FileUnits& units, int direction, double value, bool keep_upper, NbfHandle* surface) {
  const DefaultTolerances tol(units);
  NbfHandle lower = nullptr, upper = nullptr;
  if (nfBrkNb2(tol.record, direction, value, *surface, &lower, &upper) != 0) return;
  NbfHandle kept = keep_upper ? upper : lower;
  NbfHandle dropped = keep_upper ? lower : upper;
  nfFreNbf(&dropped);
  if (kept == nullptr) return;
  nfFreNbf(surface);
  *surface = kept;
}

}  // namespace

NbfHandle STEPSurface::LoadRectangularTrimmedSurface(const stp_rectangular_trimmed_surface* entity, bool same_sense,
                                                     const double* region_first, const double* region_second) {
  if (region_first == nullptr && region_second != nullptr) return nullptr;
  RoseObject* basis = entity->basis_surface();
  if (basis == nullptr) return nullptr;
  double u1 = entity->u1(), u2 = entity->u2(), v1 = entity->v1(), v2 = entity->v2();
  if (!std::isfinite(u1) || !std::isfinite(u2) || !std::isfinite(v1) || !std::isfinite(v2)) return nullptr;
  // On a closed basis u1 > u2 with usense true is the piece across the seam.
  const double angle_unit = Reading.Units.AngleUnitFactor;
  if (IsPeriodicInU(basis) && entity->usense() && u1 > u2 && angle_unit > 0.0) u2 += kTwoPi / angle_unit;
  const double trims[4] = {std::min(u1, u2), std::min(v1, v2), std::max(u1, u2), std::max(v1, v2)};

  // The trims bound the basis exactly in its own parameters, whatever the
  // caller's region: a box in space would give an extrusion a normalised v
  // and an analytic surface rational angles, where cuts at the trims miss.
  NbfHandle surface = LoadSurface(basis, true, trims, nullptr);
  if (surface == nullptr) return nullptr;

  double range[2][2] = {{0, 0}, {0, 0}};
  for (int dir = 0; dir < 2; ++dir) {
    ac_GetNbfStartParam(surface, dir, &range[dir][0]);
    ac_GetNbfEndParam(surface, dir, &range[dir][1]);
  }
  double lo_u = trims[0], lo_v = trims[1], hi_u = trims[2], hi_v = trims[3];
  ToKernelParameters(Reading.Units, basis, &lo_u, &lo_v);
  ToKernelParameters(Reading.Units, basis, &hi_u, &hi_v);
  const auto inside = [&range](int dir, double value) {
    return value > range[dir][0] + kTiny && value < range[dir][1] - kTiny;
  };
  if (inside(0, lo_u)) Cut(Reading.Units, 0, lo_u, true, &surface);
  if (inside(0, hi_u)) Cut(Reading.Units, 0, hi_u, false, &surface);
  if (inside(1, lo_v)) Cut(Reading.Units, 1, lo_v, true, &surface);
  if (inside(1, hi_v)) Cut(Reading.Units, 1, hi_v, false, &surface);
  return same_sense ? surface : Transposed(surface);
}

NbfHandle STEPSurface::LoadCurveBoundedSurface(const stp_curve_bounded_surface* entity, bool same_sense,
                                               const double* /*region_first*/, const double* /*region_second*/) {
  RoseObject* basis = entity->basis_surface();
  const SetOfstp_boundary_curve* boundaries = entity->boundaries();
  if (basis == nullptr || boundaries == nullptr) return nullptr;
  double box[6] = {DBL_MAX, DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX};
  const DefaultTolerances tol(Reading.Units);
  Boundaries.reserve(Boundaries.size() + boundaries->size());
  for (std::size_t i = 0; i < boundaries->size(); ++i) {
    RoseObject* boundary = boundaries->getObject(i);
    Boundaries.push_back(std::make_unique<STEPCurve>(Reading, boundary, true, nullptr, nullptr, nullptr));
    const STEPCurve* curve = Boundaries.back().get();
    if (curve->GetCurve() == nullptr) continue;
    double curve_box[6];
    if (nwBoxNbs(tol.record, curve->GetCurve(), curve_box) == 0) {
      for (int c = 0; c < 3; ++c) {
        box[c] = std::min(box[c], curve_box[c]);
        box[3 + c] = std::max(box[3 + c], curve_box[3 + c]);
      }
    }
    if (boundary != nullptr && boundary->isa(stp_outer_boundary_curve::type()) && Boundaries.size() > 1)
      std::swap(Boundaries.front(), Boundaries.back());
  }
  // Without a converted boundary the box is empty and bounds nothing: the
  // basis is then read with its default ranges.
  return LoadSurface(basis, same_sense, box, box + 3);
}

NbfHandle STEPSurface::LoadSweptSurface(RoseObject* entity, bool same_sense, const double* region_first,
                                        const double* region_second) {
  NbfHandle surface = nullptr;
  if (const auto* extrusion = rose_cast<stp_surface_of_linear_extrusion>(entity)) {
    surface = LoadSurfaceOfLinearExtrusion(extrusion, same_sense, region_first, region_second);
  } else if (const auto* revolution = rose_cast<stp_surface_of_revolution>(entity)) {
    AcHandle analytic = LoadSurfaceOfRevolution(revolution, same_sense, region_first, region_second);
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

namespace {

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

}  // namespace

NbfHandle STEPSurface::LoadSurfaceOfLinearExtrusion(const stp_surface_of_linear_extrusion* entity, bool same_sense,
                                                    const double* region_first, const double* region_second) {
  RoseObject* swept = entity->swept_curve();
  const stp_vector* axis = entity->extrusion_axis();
  if (swept == nullptr || axis == nullptr) return nullptr;
  const RegionKind kind = KindOf(region_first, region_second);
  const LineTrim line_trim = TrimForLine(swept, region_first, region_second, true);
  STEPCurve curve(Reading, swept, true, line_trim.p1, line_trim.p2, nullptr);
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
                                              const double* region_first, const double* region_second) {
  RoseObject* swept = entity->swept_curve();
  const stp_axis1_placement* placement = entity->axis_position();
  if (swept == nullptr || placement == nullptr) return nullptr;
  double location[3] = {0, 0, 0}, a[3] = {0, 0, 1};
  STEPUtil::GetAxis1Placement(placement, location, a);
  if (!same_sense)
    for (double& c : a) c = -c;

  const RegionKind kind = KindOf(region_first, region_second);
  const LineTrim line_trim = TrimForLine(swept, region_first, region_second, false);
  STEPCurve curve(Reading, swept, true, line_trim.p1, line_trim.p2, nullptr);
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

NbfHandle STEPSurface::LoadOffsetSurface(const stp_offset_surface* entity, bool same_sense, const double* region_first,
                                         const double* region_second) {
  RoseObject* basis_entity = entity->basis_surface();
  if (basis_entity == nullptr) return nullptr;
  double distance = entity->distance();
  if (!std::isfinite(distance) || distance == ROSE_NULL_REAL) return nullptr;
  NbfHandle basis = LoadSurface(basis_entity, true, region_first, region_second);
  if (basis == nullptr) return nullptr;
  const int side = distance < 0.0 ? -1 : 1;
  distance = std::fabs(distance);
  const DefaultTolerances tol(Reading.Units);
  if (distance <= tol.point()) return same_sense ? basis : Transposed(basis);

  int u_degree = 0, v_degree = 0, u_rational = 0, v_rational = 0;
  nfGetInt(basis, &u_degree, &v_degree, nullptr, nullptr, nullptr, nullptr);
  gm_CheckNbfRational(tol.record, basis, &u_rational, &v_rational);
  NbfHandle prepared = nullptr;
  if (u_degree > 4 || v_degree > 4 || u_rational == 1 || v_rational == 1) {
    dv_Tolerance kernel;
    dv_GetTol(&kernel);
    const double record[3] = {kernel.t0, kernel.t1, kernel.t2};
    double angle = 0.0;
    dv_GetTolByIndex(3, &angle);
    if (mkApNb40(record, angle, 1, basis, &prepared) != 0) prepared = nullptr;
  } else {
    prepared = nfCpyNbf(basis);
  }
  nfFreNbf(&basis);
  if (prepared == nullptr) return nullptr;
  nfStdKnt(tol.record, 2, prepared);
  NbfHandle offset = nullptr;
  if (sfOffSrf2(prepared, side, distance, 0, &offset) != 0) offset = nullptr;
  nfFreNbf(&prepared);
  if (offset == nullptr) return nullptr;
  return same_sense ? offset : Transposed(offset);
}

NbfHandle STEPSurface::LoadSurfaceReplica(const stp_surface_replica* entity, bool same_sense,
                                          const double* region_first, const double* region_second) {
  RoseObject* parent = entity->parent_surface();
  if (parent == nullptr) return nullptr;
  double m[16];
  STEPUtil::GetTransformationOperatorMatrix(entity->transformation(), m);

  // The parent's box holds the box's eight corners mapped back: under a
  // rotation two mapped corners do not bound it.
  double parent_box[6];
  const double* first = region_first;
  const double* second = region_second;
  if (KindOf(region_first, region_second) == RegionKind::kSpaceBox) {
    double inverse[16];
    if (fkMtxInv(4, m, kTiny, inverse) != 0) return nullptr;
    const double box[6] = {region_first[0],  region_first[1],  region_first[2],
                           region_second[0], region_second[1], region_second[2]};
    double corners[24];
    STEPUtil::GetBoxCorners(box, corners);
    for (int c = 0; c < 8; ++c) {
      const double point[4] = {corners[3 * c], corners[3 * c + 1], corners[3 * c + 2], 1.0};
      double mapped[4];
      vmM44x41(inverse, point, mapped);
      for (int k = 0; k < 3; ++k) {
        parent_box[k] = c == 0 ? mapped[k] : std::min(parent_box[k], mapped[k]);
        parent_box[3 + k] = c == 0 ? mapped[k] : std::max(parent_box[3 + k], mapped[k]);
      }
    }
    first = parent_box;
    second = parent_box + 3;
  }
  // The parent is read under the same mask as the replica.
  STEPSurface nested(Reading, parent, same_sense, first, second, SurfaceTypeMask, true);
  NbfHandle surface = nested.TakeSurface();
  if (surface == nullptr) return nullptr;
  const DefaultTolerances tol(Reading.Units);
  if (nfMtxNbf(tol.record, m, surface) != 0) {
    nfFreNbf(&surface);
    return nullptr;
  }
  return surface;
}
