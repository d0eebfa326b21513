// The elementary surfaces: plane, cylinder, cone, sphere and torus.

#include <algorithm>
#include <cmath>

#include "core/STEPUtilPlacements.h"
#include "dravon/model.h"
#include "ferrik/Ferrik.h"
#include "geometry/GeometryReading.h"
#include "geometry/STEPSurface.h"
#include "geometry/STEPSurfaceInternal.h"

using namespace surface_detail;

namespace {

// About 1e-12 below pi/2: a cone this steep is a plane.
constexpr double kConeAngleLimit = 1.5707963267938965;
// 0.1 degree: flatter cones are not widened to their apex.
constexpr double kConeApexAngle = 0.0017453292519943296;

struct Frame {
  double o[3] = {0.0, 0.0, 0.0};
  double x[3] = {1.0, 0.0, 0.0};
  double y[3] = {0.0, 1.0, 0.0};
  double z[3] = {0.0, 0.0, 1.0};
};

bool ReadFrame(const stp_elementary_surface* surface, Frame* frame) {
  const stp_axis2_placement_3d* position = surface->position();
  if (position == nullptr) return false;
  STEPUtil::GetAxis2Placement3DFrame(position, frame->o, frame->x, frame->y, frame->z);
  return true;
}

// Converts and releases the analytic surface; null when either step fails.
template <class Convert>
NbfHandle ToNurbs(int made, AcHandle analytic, Convert convert) {
  if (made != 0 || analytic == nullptr) return nullptr;
  NbfHandle surface = nullptr;
  if (convert(analytic, &surface) != 0) surface = nullptr;
  dv_free(&analytic);
  return surface;
}

NbfHandle LoadPlane(const FileUnits& units, const stp_plane* plane, bool same_sense, const double* first,
                    const double* second) {
  Frame f;
  if (!ReadFrame(plane, &f)) return nullptr;
  if (!same_sense) {
    for (double& c : f.z) c = -c;
    Cross(f.z, f.x, f.y);
  }
  double umin = 0.0, umax = 1.0, vmin = 0.0, vmax = 1.0;
  switch (KindOf(first, second)) {
    case RegionKind::kParameterBox:
      umin = first[0];
      vmin = first[1];
      umax = first[2];
      vmax = first[3];
      // The flipped frame runs v the other way.
      if (!same_sense) {
        vmin = -vmin;
        vmax = -vmax;
      }
      break;
    case RegionKind::kSpaceBox: {
      STEPUtil::GetBoxExtentAlongDirection(first, second, f.o, f.x, &umin, &umax);
      STEPUtil::GetBoxExtentAlongDirection(first, second, f.o, f.y, &vmin, &vmax);
      // Bounds of no width one way (a face of two edges on one line, left
      // between edges of no length) still have a plane to lie on.
      const double ptol = DefaultTolerances(units).point();
      for (auto [low, high] : {std::pair<double*, double*>{&umin, &umax}, {&vmin, &vmax}})
        if (std::fabs(*high - *low) <= ptol) {
          *low -= ptol;
          *high += ptol;
        }
      break;
    }
    case RegionKind::kNone: break;
  }
  if (umin > umax) std::swap(umin, umax);
  if (vmin > vmax) std::swap(vmin, vmax);
  AcHandle analytic = nullptr;
  const int made = ac_CreatePlane(f.o, f.x, f.y, f.z, umin, umax, vmin, vmax, &analytic);
  return ToNurbs(made, analytic, [](AcHandle a, NbfHandle* out) { return gm_CnvPlaneToNURB(a, out); });
}

NbfHandle LoadCylinder(const FileUnits& units, const Frame& f, double radius, bool same_sense, const double* first,
                       const double* second) {
  const double ptol = DefaultTolerances(units).point();
  double umin = 0.0, umax = kTwoPi, vmin = 0.0, vmax = 1.0;
  switch (KindOf(first, second)) {
    case RegionKind::kParameterBox:
      // u is an angle in the file's unit, as the cone's.
      umin = units.AngleUnitFactor * first[0];
      umax = units.AngleUnitFactor * first[2];
      vmin = first[1];
      vmax = first[3];
      if (!(std::fabs(radius) >= kTiny)) return nullptr;
      if (umax - umin <= ptol / radius) umax += ptol / radius;
      break;
    case RegionKind::kSpaceBox: STEPUtil::GetBoxExtentAlongDirection(first, second, f.o, f.z, &vmin, &vmax); break;
    case RegionKind::kNone: break;
  }
  if (std::fabs(vmax - vmin) <= ptol) {
    vmin -= ptol;
    vmax += ptol;
  }
  AcHandle analytic = nullptr;
  const int made = ac_CreateCylinder(f.o, f.x, f.y, f.z, radius, umin, umax, vmin, vmax, &analytic);
  const int sense = same_sense ? 1 : 0;
  return ToNurbs(made, analytic,
                 [sense](AcHandle a, NbfHandle* out) { return gm_CnvCylinderToNURB(0, sense, a, out); });
}

// `angle` in radians.
NbfHandle LoadCone(const FileUnits& units, const Frame& f, double radius, double angle, bool same_sense,
                   const double* first, const double* second) {
  if (!(std::fabs(angle) >= kTiny) || !(angle <= kConeAngleLimit)) return nullptr;
  // The kernel measures v from the apex along z; STEP from the placement.
  const double d = radius / std::tan(angle);
  double apex[3];
  for (int i = 0; i < 3; ++i) apex[i] = f.o[i] - d * f.z[i];

  double umin = 0.0, umax = kTwoPi, vmin = 0.0, vmax = 1.0;
  const RegionKind kind = KindOf(first, second);
  double box[6] = {0, 0, 0, 0, 0, 0};
  if (kind == RegionKind::kParameterBox) {
    vmin = d + first[1];
    vmax = d + first[3];
    umin = units.AngleUnitFactor * first[0];
    umax = units.AngleUnitFactor * first[2];
  } else if (kind == RegionKind::kSpaceBox) {
    std::copy(first, first + 3, box);
    std::copy(second, second + 3, box + 3);
    if (angle > kConeApexAngle) {
      for (int i = 0; i < 3; ++i) {
        box[i] = std::min(box[i], apex[i]);
        box[3 + i] = std::max(box[3 + i], apex[i]);
      }
    }
    STEPUtil::GetBoxExtentAlongDirection(box, box + 3, apex, f.z, &vmin, &vmax);
    // An end within tolerance of the placement's circle is that circle. The
    // writer places the cone at an end of its range, and the face's edges
    // may come back from a pass changed within tolerance: without this the
    // placement and radius would move on every pass.
    const double ptol = DefaultTolerances(units).point();
    if (vmax - vmin > 2.0 * ptol) {
      if (std::fabs(vmin - d) <= ptol) vmin = d;
      if (std::fabs(vmax - d) <= ptol) vmax = d;
    }
  }
  // A range across the apex keeps the half the region lies on.
  if (kind != RegionKind::kNone && vmin * vmax < 0.0) {
    if (kind == RegionKind::kParameterBox) {
      vmin = 0.0;
    } else {
      const double centre[3] = {(first[0] + second[0]) / 2, (first[1] + second[1]) / 2, (first[2] + second[2]) / 2};
      double foot[3], towards[3], unit[3], length = 0.0;
      if (fkVecPtL(kTiny, centre, apex, f.z, foot) == 0) {
        for (int i = 0; i < 3; ++i) towards[i] = foot[i] - apex[i];
        if (fkVecNrm(kTiny, towards, unit, &length) == 0 && length > kTiny) {
          if (Dot(unit, f.z) > 0.0)
            vmin = 0.0;
          else
            vmax = 0.0;
        }
      }
    }
  }
  AcHandle analytic = nullptr;
  const int made = ac_CreateCone(apex, f.x, f.y, f.z, angle, umin, umax, vmin, vmax, &analytic);
  const int sense = same_sense ? 1 : 0;
  return ToNurbs(made, analytic, [sense](AcHandle a, NbfHandle* out) { return gm_CnvConeToNURB(0, sense, a, out); });
}

// A sphere is read whole, except under a rectangular trim (a parameter box),
// whose angles are honoured: cutting the whole sphere's NURBS later would
// place the cuts at NURBS parameters, which are not the angles between knots.
NbfHandle LoadSphere(const FileUnits& units, const Frame& f, double radius, bool same_sense, const double* first,
                     const double* second) {
  if (!(std::fabs(radius) >= kTiny)) return nullptr;
  double umin = 0.0, umax = kTwoPi, vmin = 0.0, vmax = kPi;
  if (KindOf(first, second) == RegionKind::kParameterBox) {
    // STEP's latitude runs over [-pi/2, pi/2], the kernel's from the south pole.
    umin = units.AngleUnitFactor * first[0];
    umax = units.AngleUnitFactor * first[2];
    vmin = units.AngleUnitFactor * first[1] + kPi / 2;
    vmax = units.AngleUnitFactor * first[3] + kPi / 2;
  }
  AcHandle analytic = nullptr;
  const int made = ac_CreateSphere(f.o, f.x, f.y, f.z, radius, umin, umax, vmin, vmax, &analytic);
  const int sense = same_sense ? 1 : 0;
  return ToNurbs(made, analytic, [sense](AcHandle a, NbfHandle* out) { return gm_CnvSphereToNURB(0, sense, a, out); });
}

// Read whole (or its apple or lemon part), except under a rectangular trim, as the sphere.
NbfHandle LoadTorus(const FileUnits& units, const Frame& f, double major, double minor, bool select_outer,
                    bool same_sense, const double* first, const double* second) {
  double c = 1.0;
  if (major < minor && std::fabs(minor) > kTiny) c = std::clamp(-major / minor, -1.0, 1.0);
  double umin = 0.0, umax = kTwoPi, vmin = 0.0, vmax = kTwoPi;
  int sense = same_sense ? 1 : 0;
  if (select_outer && major < minor) {
    vmin = -std::acos(c);
    vmax = std::acos(c);
  }
  if (!select_outer) {
    if (major < minor) {
      vmin = std::acos(c);
      vmax = kTwoPi - std::acos(c);
    }
    sense = 1 - sense;
  }
  if (KindOf(first, second) == RegionKind::kParameterBox) {
    umin = units.AngleUnitFactor * first[0];
    umax = units.AngleUnitFactor * first[2];
    vmin = units.AngleUnitFactor * first[1];
    vmax = units.AngleUnitFactor * first[3];
  }
  AcHandle analytic = nullptr;
  const int made = ac_CreateTorus(f.o, f.x, f.y, f.z, major, minor, umin, umax, vmin, vmax, &analytic);
  return ToNurbs(made, analytic, [sense](AcHandle a, NbfHandle* out) { return gm_CnvTorusToNURB(0, sense, a, out); });
}

}  // namespace

NbfHandle STEPSurface::LoadElementarySurface(RoseObject* entity, bool same_sense, const double* region_first,
                                             const double* region_second) {
  const auto* elementary = rose_cast<stp_elementary_surface>(entity);
  Frame f;
  if (elementary == nullptr || !ReadFrame(elementary, &f)) return nullptr;
  const FileUnits& units = Reading.Units;
  if (const auto* plane = rose_cast<stp_plane>(entity))
    return LoadPlane(units, plane, same_sense, region_first, region_second);
  if (const auto* cylinder = rose_cast<stp_cylindrical_surface>(entity))
    return LoadCylinder(units, f, cylinder->radius(), same_sense, region_first, region_second);
  if (const auto* cone = rose_cast<stp_conical_surface>(entity))
    return LoadCone(units, f, cone->radius(), units.AngleUnitFactor * cone->semi_angle(), same_sense, region_first,
                    region_second);
  if (const auto* sphere = rose_cast<stp_spherical_surface>(entity))
    return LoadSphere(units, f, sphere->radius(), same_sense, region_first, region_second);
  if (const auto* torus = rose_cast<stp_toroidal_surface>(entity)) {
    bool select_outer = true;
    if (const auto* degenerate = rose_cast<stp_degenerate_toroidal_surface>(torus))
      select_outer = degenerate->select_outer();
    return LoadTorus(units, f, torus->major_radius(), torus->minor_radius(), select_outer, same_sense, region_first,
                     region_second);
  }
  return nullptr;
}

NbfHandle STEPSurface::LoadOffsetElementary(RoseObject* basis, double distance, bool same_sense,
                                            const double* region_first, const double* region_second, bool* degenerate) {
  *degenerate = false;
  const auto* elementary = rose_cast<stp_elementary_surface>(basis);
  Frame f;
  if (elementary == nullptr || !ReadFrame(elementary, &f)) return nullptr;
  const FileUnits& units = Reading.Units;
  const double ptol = DefaultTolerances(units).point();
  // Each normal points away from the axis, the centre or the tube's circle,
  // so the offset grows the radius by the distance; what it shrinks to
  // nothing has no surface.
  const auto grown = [&](double radius, double* out) {
    *out = radius + distance;
    if (!(radius > 0.0) || !std::isfinite(*out)) return false;
    if (*out <= ptol) *degenerate = true;
    return !*degenerate;
  };
  double radius = 0.0;
  if (const auto* cylinder = rose_cast<stp_cylindrical_surface>(basis)) {
    if (!grown(cylinder->radius(), &radius)) return nullptr;
    return LoadCylinder(units, f, radius, same_sense, region_first, region_second);
  }
  if (const auto* sphere = rose_cast<stp_spherical_surface>(basis)) {
    if (!grown(sphere->radius(), &radius)) return nullptr;
    return LoadSphere(units, f, radius, same_sense, region_first, region_second);
  }
  if (const auto* torus = rose_cast<stp_toroidal_surface>(basis)) {
    // A tube grown to the axis or past it passes over itself: left to the approximation.
    const double major = torus->major_radius();
    if (basis->isa(stp_degenerate_toroidal_surface::type()) || !grown(torus->minor_radius(), &radius) ||
        !(radius < major - ptol))
      return nullptr;
    return LoadTorus(units, f, major, radius, true, same_sense, region_first, region_second);
  }
  if (const auto* cone = rose_cast<stp_conical_surface>(basis)) {
    const double angle = units.AngleUnitFactor * cone->semi_angle();
    const double base = cone->radius();
    if (!std::isfinite(base) || !(std::fabs(angle) >= kTiny) || !(std::fabs(angle) <= kConeAngleLimit)) return nullptr;
    // On the nappe where the radius R + v tan(a) is positive the normal is
    // (cos a) radial - (sin a) axial: the offset is the cone of the same
    // axis and angle whose radius at the placement is R + d / cos(a), its
    // v shifted by -d sin(a); on the other nappe both change sign.
    const double t = std::tan(angle), grow = distance / std::cos(angle), shift = distance * std::sin(angle);
    int nappe = 0;
    double trims[4];
    switch (KindOf(region_first, region_second)) {
      case RegionKind::kNone: nappe = 1; break;
      case RegionKind::kParameterBox: {
        const double r1 = base + region_first[1] * t, r2 = base + region_first[3] * t;
        nappe = r1 >= 0.0 && r2 >= 0.0 ? 1 : (r1 <= 0.0 && r2 <= 0.0 ? -1 : 0);
        std::copy(region_first, region_first + 4, trims);
        trims[1] -= nappe * shift;
        trims[3] -= nappe * shift;
        break;
      }
      case RegionKind::kSpaceBox: {
        // The face's heights along the axis, against either nappe of the offset.
        const double box[6] = {region_first[0],  region_first[1],  region_first[2],
                               region_second[0], region_second[1], region_second[2]};
        double corners[24], low = 0.0, high = 0.0;
        STEPUtil::GetBoxCorners(box, corners);
        for (int c = 0; c < 8; ++c) {
          double to_corner[3];
          for (int k = 0; k < 3; ++k) to_corner[k] = corners[3 * c + k] - f.o[k];
          const double h = Dot(to_corner, f.z);
          low = c == 0 ? h : std::min(low, h);
          high = c == 0 ? h : std::max(high, h);
        }
        const auto on = [&](int side) {
          const double r = base + side * grow;
          return side * (r + low * t) >= -ptol && side * (r + high * t) >= -ptol;
        };
        const bool upper = on(1), lower = on(-1);
        nappe = upper == lower ? 0 : (upper ? 1 : -1);
        break;
      }
    }
    if (nappe == 0) return nullptr;
    const bool parameters = KindOf(region_first, region_second) == RegionKind::kParameterBox;
    return LoadCone(units, f, base + nappe * grow, angle, same_sense, parameters ? trims : region_first,
                    parameters ? nullptr : region_second);
  }
  return nullptr;
}
