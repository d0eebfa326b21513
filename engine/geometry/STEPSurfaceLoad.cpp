// Reading any surface: the dispatch by STEP type, and the surfaces built from
// other surfaces (rectangular trimmed, curve-bounded, offset, replica), which
// read them through it.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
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
#include "geometry/STEPTolFixer.h"

using namespace surface_detail;

namespace {

constexpr int kUnsupportedSurfaceMessage = 3002;
// A pcurve's basis is read as every surface kind.
constexpr int kAllSurfaceKinds = 127;
// Surfaces nested in surfaces (trims, offsets, replicas, pcurve bases) deeper
// than this are refused: only a cycle or a hostile file gets there, and the
// recursion must not run off the stack.
constexpr int kMaxNesting = 64;

class NestingLevel {
 public:
  explicit NestingLevel(int& depth) : depth_(depth) { ++depth_; }
  ~NestingLevel() { --depth_; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;
  bool TooDeep() const { return depth_ > kMaxNesting; }

 private:
  int& depth_;
};

// Keeps an entity among the surfaces in progress while its conversion runs.
class InProgress {
 public:
  InProgress(std::vector<const RoseObject*>& in_progress, const RoseObject* entity) : in_progress_(in_progress) {
    in_progress_.push_back(entity);
  }
  ~InProgress() { in_progress_.pop_back(); }
  InProgress(const InProgress&) = delete;
  InProgress& operator=(const InProgress&) = delete;
  bool Contains(const RoseObject* entity) const {
    return std::find(in_progress_.begin(), in_progress_.end(), entity) != in_progress_.end();
  }

 private:
  std::vector<const RoseObject*>& in_progress_;
};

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

STEPSurface::STEPSurface(GeometryReading& reading, RoseObject* entity, bool same_sense, const double* region_first,
                         const double* region_second, int surface_type_mask, bool use_region)
    : Reading(reading), SurfaceTypeMask(surface_type_mask), Entity(entity) {
  if (use_region)
    Surface = LoadSurface(entity, same_sense, region_first, region_second);
  else
    Surface = LoadSurface(entity, same_sense, nullptr, nullptr);
}

NbfHandle STEPSurface::ReadPcurveSurface(GeometryReading& reading, RoseObject* surface, const double box_min[3],
                                         const double box_max[3]) {
  STEPSurface basis(reading, surface, true, box_min, box_max, kAllSurfaceKinds, true);
  return basis.TakeSurface();
}

NbfHandle STEPSurface::LoadSurface(RoseObject* entity, bool same_sense, const double* region_first,
                                   const double* region_second) {
  STEPTolFixer tolerances(Reading.Units);
  if (entity == nullptr) return nullptr;
  NestingLevel level(Reading.NestingDepth);
  if (level.TooDeep()) return nullptr;
  if (entity->isa(stp_elementary_surface::type()))
    return LoadElementarySurface(entity, same_sense, region_first, region_second);
  if (entity->isa(stp_bounded_surface::type()))
    return LoadBoundedSurface(entity, same_sense, region_first, region_second);
  if (entity->isa(stp_swept_surface::type()))
    return LoadSweptSurface(entity, same_sense, region_first, region_second, &ReadPcurveSurface);
  if (const auto* offset = rose_cast<stp_offset_surface>(entity)) {
    InProgress guard(Reading.SurfacesInProgress, entity);
    if (guard.Contains(offset->basis_surface())) return nullptr;
    return LoadOffsetSurface(offset, same_sense, region_first, region_second);
  }
  if (const auto* replica = rose_cast<stp_surface_replica>(entity)) {
    InProgress guard(Reading.SurfacesInProgress, entity);
    if (guard.Contains(replica->parent_surface())) return nullptr;
    return LoadSurfaceReplica(replica, same_sense, region_first, region_second);
  }
  ReportMessage("STEPSurface::LoadSurface", kUnsupportedSurfaceMessage, "Unknown");
  return nullptr;
}

NbfHandle STEPSurface::LoadBoundedSurface(RoseObject* entity, bool same_sense, const double* region_first,
                                          const double* region_second) {
  NbfHandle surface = nullptr;
  if (entity->isa(stp_b_spline_surface::type())) {
    surface = LoadBSplineSurface(entity, same_sense);
  } else if (const auto* trimmed = rose_cast<stp_rectangular_trimmed_surface>(entity)) {
    surface = LoadRectangularTrimmedSurface(trimmed, same_sense, region_first, region_second);
  } else if (const auto* bounded = rose_cast<stp_curve_bounded_surface>(entity)) {
    surface = LoadCurveBoundedSurface(bounded, same_sense, region_first, region_second);
  } else {
    const bool composite = entity->isa(stp_rectangular_composite_surface::type());
    ReportMessage("STEPSurface", kUnsupportedSurfaceMessage, composite ? "rectangular_composite_surface" : "Unknown");
    return nullptr;
  }
  if (surface != nullptr) {
    const DefaultTolerances tol(Reading.Units);
    gm_CheckNbfFlagAll(tol.record, tol.point(), surface);
  }
  return surface;
}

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
    Boundaries.push_back(
        std::make_unique<STEPCurve>(Reading, &ReadPcurveSurface, boundary, true, nullptr, nullptr, nullptr));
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

NbfHandle STEPSurface::LoadOffsetSurface(const stp_offset_surface* entity, bool same_sense, const double* region_first,
                                         const double* region_second) {
  RoseObject* basis_entity = entity->basis_surface();
  if (basis_entity == nullptr) return nullptr;
  double distance = entity->distance();
  if (!std::isfinite(distance) || distance == ROSE_NULL_REAL) return nullptr;
  // A revolution's offset is the revolution of the offset profile: exact for
  // a line or circle, and for any profile it keeps the basis's turn and seam,
  // where the approximation below is an open patch whose seam cuts the face.
  // A circle turned across the axis has no normal on the axis either.
  if (const auto* revolution = rose_cast<stp_surface_of_revolution>(basis_entity); revolution != nullptr) {
    NestingLevel level(Reading.NestingDepth);
    if (level.TooDeep()) return nullptr;
    const DefaultTolerances tol(Reading.Units);
    if (std::fabs(distance) > tol.point()) {
      bool refused = false;
      if (NbfHandle exact =
              LoadOffsetRevolution(revolution, distance, same_sense, region_first, region_second, &refused))
        return exact;
      // Either sheet's offset would be a guess, or the offset profile leaves
      // the uncertainty: the face is not read (and so named).
      if (refused) return nullptr;
    }
  }
  if (basis_entity->isa(stp_elementary_surface::type())) {
    NestingLevel level(Reading.NestingDepth);
    if (level.TooDeep()) return nullptr;
    bool degenerate = false;
    if (NbfHandle exact =
            LoadOffsetElementary(basis_entity, distance, same_sense, region_first, region_second, &degenerate))
      return exact;
    // A radius offset to nothing leaves no surface: the face is not read (and so named).
    if (degenerate) return nullptr;
  }
  if (const auto* extrusion = rose_cast<stp_surface_of_linear_extrusion>(basis_entity); extrusion != nullptr) {
    NestingLevel level(Reading.NestingDepth);
    if (level.TooDeep()) return nullptr;
    bool degenerate = false;
    if (NbfHandle exact = LoadSurfaceOfLinearExtrusion(extrusion, same_sense, region_first, region_second,
                                                       &ReadPcurveSurface, distance, &degenerate)) {
      const DefaultTolerances tol(Reading.Units);
      gm_CheckNbfFlagAll(tol.record, tol.point(), exact);
      return exact;
    }
    if (degenerate) return nullptr;
  }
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
  // The fit keeps no flags: the offset of a closed basis closes as it does,
  // and a face bounded by its two circles alone needs the surface to say so.
  gm_CheckNbfFlagAll(tol.record, tol.point(), offset);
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
