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

NbfHandle LoadCylinder(const FileUnits& units, const stp_cylindrical_surface* cylinder, bool same_sense,
                       const double* first, const double* second) {
  Frame f;
  if (!ReadFrame(cylinder, &f)) return nullptr;
  const double radius = cylinder->radius();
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

NbfHandle LoadCone(const FileUnits& units, const stp_conical_surface* cone, bool same_sense, const double* first,
                   const double* second) {
  Frame f;
  if (!ReadFrame(cone, &f)) return nullptr;
  const double angle = units.AngleUnitFactor * cone->semi_angle();
  if (!(std::fabs(angle) >= kTiny) || !(angle <= kConeAngleLimit)) return nullptr;
  // The kernel measures v from the apex along z; STEP from the placement.
  const double d = cone->radius() / std::tan(angle);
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
NbfHandle LoadSphere(const FileUnits& units, const stp_spherical_surface* sphere, bool same_sense, const double* first,
                     const double* second) {
  Frame f;
  if (!ReadFrame(sphere, &f)) return nullptr;
  const double radius = sphere->radius();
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
NbfHandle LoadTorus(const FileUnits& units, const stp_toroidal_surface* torus, bool same_sense, const double* first,
                    const double* second) {
  Frame f;
  if (!ReadFrame(torus, &f)) return nullptr;
  const double major = torus->major_radius();
  const double minor = torus->minor_radius();
  bool select_outer = true;
  if (const auto* degenerate = rose_cast<stp_degenerate_toroidal_surface>(torus))
    select_outer = degenerate->select_outer();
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
  if (const auto* plane = rose_cast<stp_plane>(entity))
    return LoadPlane(Reading.Units, plane, same_sense, region_first, region_second);
  if (const auto* cylinder = rose_cast<stp_cylindrical_surface>(entity))
    return LoadCylinder(Reading.Units, cylinder, same_sense, region_first, region_second);
  if (const auto* cone = rose_cast<stp_conical_surface>(entity))
    return LoadCone(Reading.Units, cone, same_sense, region_first, region_second);
  if (const auto* sphere = rose_cast<stp_spherical_surface>(entity))
    return LoadSphere(Reading.Units, sphere, same_sense, region_first, region_second);
  if (const auto* torus = rose_cast<stp_toroidal_surface>(entity))
    return LoadTorus(Reading.Units, torus, same_sense, region_first, region_second);
  return nullptr;
}
