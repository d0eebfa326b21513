// Kernel surfaces as STEP surfaces: analytic when recognised and allowed,
// b-spline surfaces otherwise.
#include <cmath>

#include "core/Messages.h"
#include "dravon/model.h"
#include "geometry/STEPCurve.h"
#include "geometry/STEPPoint.h"
#include "geometry/STEPSurface.h"
#include "geometry/STEPSurfaceInternal.h"

using namespace surface_detail;

namespace {

// The kernel hands the cone's semi-angle over in radians, as std::tan below needs; STEP gets it in
// degrees.
constexpr double kDegreesPerRadian = 57.29577951308232;
// A cone whose semi-angle is not below this limit is written with radius 0 instead of |v_end|
// times tan(angle).
constexpr double kConeAngleLimit = 1.5707963267938965;
// Knots closer than this to the first knot of the current run count as the same value when runs
// are turned into multiplicities.
constexpr double kKnotTolerance = 1e-12;

// Ties a kernel surface type to the mask bit that allows writing it as analytic STEP, and to the
// status message shown when that bit is clear.
struct AnalyticKind {
  int type;
  unsigned bit;
  const char* message;  // when the bit is clear; null for none
};

// Searched by type in CreateSurface, which stops at the first matching entry. Both plane types
// share bit 1. Bit 32, for degenerate tori, is not here; CreateToroidalSurface checks it.
constexpr AnalyticKind kKinds[] = {
    {kNbfPlane, 1, "GAV Plane is converted to B_SPLINE_SURFACE_WITH_KNOTS"},
    {kNbfInfinitePlane, 1, "GAV Infinite Plane is converted to B_SPLINE_SURFACE_WITH_KNOTS"},
    {kNbfSphere, 2, "GAV Sphere is converted to B_SPLINE_SURFACE_WITH_KNOTS"},
    {kNbfCylinder, 4, "GAV Cylinder is converted to B_SPLINE_SURFACE_WITH_KNOTS"},
    {kNbfCone, 8, "GAV Cone is converted to B_SPLINE_SURFACE_WITH_KNOTS"},
    {kNbfTorus, 16, "GAV Torus is converted to B_SPLINE_SURFACE_WITH_KNOTS"},
    {kNbfRevolution, 64, "GAV Revolution is converted to B_SPLINE_SURFACE_WITH_KNOTS"},
    {kNbfTabCyl, 128, "GAV Tabcyl is converted to B_SPLINE_SURFACE_WITH_KNOTS"},
};

// A null name is written as an empty string.
const char* NameOrEmpty(const char* name) { return name != nullptr ? name : ""; }

// A named surface of type T at `position`; none without a position.
template <class T>
T* CreatePlaced(stp_axis2_placement_3d* position, const char* name) {
  // With no placement, no entity is created, so a failed placement leaves nothing half-built.
  if (position == nullptr) return nullptr;
  T* entity = T::create();
  entity->name(NameOrEmpty(name));
  entity->position(position);
  return entity;
}

// Sends a recognised type to its writer. Null from any writer, or from an unlisted type, sends
// CreateSurface on to the b-spline path. Only the torus writer reads the mask.
stp_surface* WriteAnalytic(GeometryWriting& writing, NbfHandle surface, int type, unsigned mask, bool force_curve_form,
                           const char* name) {
  switch (type) {
    case kNbfPlane: return STEPSurface::CreatePlane(writing, surface, name);
    case kNbfInfinitePlane: return STEPSurface::CreateInfinitePlane(writing, surface, name);
    case kNbfSphere: return STEPSurface::CreateSphericalSurface(writing, surface, name);
    case kNbfCylinder: return STEPSurface::CreateCylindricalSurface(writing, surface, name);
    case kNbfCone: return STEPSurface::CreateConicalSurface(writing, surface, name);
    case kNbfTorus: return STEPSurface::CreateToroidalSurface(writing, surface, mask, name);
    case kNbfRevolution: return STEPSurface::CreateSurfaceOfRevolution(writing, surface, force_curve_form, name);
    case kNbfTabCyl: return STEPSurface::CreateSurfaceOfLinearExtrusion(writing, surface, force_curve_form, name);
    default: return nullptr;
  }
}

// Knots of one direction as distinct values and multiplicities.
void Runs(NbfHandle surface, int dir, ListOfDouble* knots, ListOfInteger* multiplicities) {
  int ku = 0, kv = 0, nu = 0, nv = 0;
  ac_GetNbfOrder(surface, &ku, &kv);
  ac_GetNbfNumCpt(surface, &nu, &nv);
  // A direction with n control points and order k has n + k knots; for example, 4 points of order
  // 3 give 7.
  const int total = dir == 0 ? nu + ku : nv + kv;
  double first = 0.0;
  std::int64_t count = 0;
  // Knots 0,0,0,1,1,1 give values {0,1} and multiplicities {3,3}. Each knot is compared with the
  // first knot of its run, not with its neighbour, so small drifts cannot chain into one long run.
  for (int i = 0; i < total; ++i) {
    double knot = 0.0;
    ac_GetNbfKnot(surface, dir, i, &knot);
    if (i == 0) {
      knots->add(knot);
      first = knot;
      count = 1;
    } else if (std::fabs(knot - first) >= kKnotTolerance) {
      multiplicities->add(count);
      knots->add(knot);
      first = knot;
      count = 1;
    } else {
      ++count;
    }
  }
  // The last run is closed after the loop; a direction with no knots adds nothing.
  if (total > 0) multiplicities->add(count);
}

// A b-spline surface of type BSpline; none (and nothing left of it) when a
// control point cannot be written.
template <class BSpline>
BSpline* CreateBSpline(GeometryWriting& writing, NbfHandle surface, bool force_unspecified, const char* name,
                       ListOfListOfDouble** weights) {
  // Created before the control points are known, so it is deleted again when they cannot be
  // written.
  BSpline* entity = BSpline::create();
  int ku = 0, kv = 0, u_closed = -1, v_closed = -1;
  ac_GetNbfOrder(surface, &ku, &kv);
  ac_GetNbfOpnCls(surface, &u_closed, &v_closed);
  ListOfDouble *u_knots = nullptr, *v_knots = nullptr;
  ListOfInteger *u_multiplicities = nullptr, *v_multiplicities = nullptr;
  STEPSurface::GetKnotsAndMultiplicities(surface, &u_knots, &u_multiplicities, &v_knots, &v_multiplicities);
  // weights is non-null only for the rational type; it then receives one row of weights for each u
  // row of points.
  ListOfListOfstp_cartesian_point* net = STEPSurface::CreateControlPointsList(writing, surface, weights);
  if (net == nullptr) {
    entity->design()->deleteObject(entity);
    return nullptr;
  }
  entity->name(NameOrEmpty(name));
  // STEP stores the degree, which is one less than the kernel's order.
  entity->u_degree(ku - 1);
  entity->v_degree(kv - 1);
  entity->control_points_list(net);
  entity->surface_form(force_unspecified ? stp_b_spline_surface_form::unspecified
                                         : STEPSurface::GetSurfaceForm(surface));
  // Only a reported 1 marks a direction closed. Any other value, including the -1 left when the
  // query fails, writes False.
  entity->u_closed(u_closed == 1 ? RoseLogical::True : RoseLogical::False);
  entity->v_closed(v_closed == 1 ? RoseLogical::True : RoseLogical::False);
  entity->self_intersect(RoseLogical::Unknown);
  entity->u_multiplicities(u_multiplicities);
  entity->v_multiplicities(v_multiplicities);
  entity->u_knots(u_knots);
  entity->v_knots(v_knots);
  entity->knot_spec(stp_knot_type::unspecified);
  return entity;
}

}  // namespace

stp_surface* STEPSurface::CreateSurface(GeometryWriting& writing, NbfHandle surface, unsigned mask,
                                        double recognition_tolerance_mm, bool force_unspecified_surface_form,
                                        bool force_unspecified_curve_form, const char* name, int debug_level) {
  if (surface == nullptr) return nullptr;
  // The low eight bits are the analytic-kind bits. With none set, recognition is skipped and the
  // surface goes straight to a b-spline.
  if ((mask & 0xffu) != 0) {
    dv_Tolerance kernel;
    dv_GetTol(&kernel);
    // Recognition uses the caller's tolerance in millimetres in place of the kernel's first
    // tolerance, and keeps the kernel's other two.
    const double record[3] = {recognition_tolerance_mm, kernel.t1, kernel.t2};
    int type = -1;
    // The type is read only after recognition returns 0; a failure in either call falls through to
    // the b-spline writers.
    if (gm_AttachAnalyticSurface(record, surface) == 0 && ac_GetNbfType(surface, &type) == 0) {
      for (const AnalyticKind& kind : kKinds) {
        if (kind.type != type) continue;
        if ((mask & kind.bit) != 0) {
          if (stp_surface* written = WriteAnalytic(writing, surface, type, mask, force_unspecified_curve_form, name))
            return written;
        } else if (debug_level > 2) {
          // When the kind's bit is clear and debug_level is above 2, the conversion to a b-spline
          // is reported.
          ShowMessage(kStatusMessage, 0, kind.message);
        }
        // Stops after the first matching kind, whether or not the analytic write produced an
        // entity.
        break;
      }
    }
  }
  // Both start at -1, so a failed query reads as rational and the weighted form is written; only
  // two explicit zeros give the plain form.
  int u_rational = -1, v_rational = -1;
  ac_GetNbfRational(surface, 0, &u_rational);
  ac_GetNbfRational(surface, 1, &v_rational);
  if (u_rational == 0 && v_rational == 0)
    return CreateBSplineSurfaceWithKnots(writing, surface, force_unspecified_surface_form, name);
  return rose_cast<stp_surface>(CreateRationalBSplineSurface(writing, surface, force_unspecified_surface_form, name));
}

stp_plane* STEPSurface::CreatePlane(GeometryWriting& writing, NbfHandle surface, const char* name) {
  AcHandle plane = nullptr;
  double o[3], x[3], y[3], z[3];
  if (ac_GetNbfPlane(surface, &plane) != 0 || ac_GetPlaneAll(plane, o, x, y, z) != 0) return nullptr;
  // The placement takes the plane normal z as its axis and x as its reference direction. y is not
  // passed, because an axis2_placement_3d derives it from those two.
  return CreatePlaced<stp_plane>(STEPPoint::CreateAxis2Placement3D(writing, o, z, x, nullptr), name);
}

stp_plane* STEPSurface::CreateInfinitePlane(GeometryWriting& writing, NbfHandle surface, const char* name) {
  AcHandle plane = nullptr;
  double o[3], x[3], y[3], z[3];
  if (ac_GetNbfInfinitePlane(surface, &plane) != 0 || ac_GetInfinitePlaneAll(plane, o, x, y, z) != 0) return nullptr;
  return CreatePlaced<stp_plane>(STEPPoint::CreateAxis2Placement3D(writing, o, z, x, nullptr), name);
}

stp_cylindrical_surface* STEPSurface::CreateCylindricalSurface(GeometryWriting& writing, NbfHandle surface,
                                                               const char* name) {
  AcHandle cylinder = nullptr;
  double o[3], x[3], y[3], z[3], radius = 0.0;
  if (ac_GetNbfCylinder(surface, &cylinder) != 0 || ac_GetCylinderAll(cylinder, o, x, y, z, &radius) != 0)
    return nullptr;
  auto* entity =
      CreatePlaced<stp_cylindrical_surface>(STEPPoint::CreateAxis2Placement3D(writing, o, z, x, nullptr), name);
  if (entity != nullptr) entity->radius(radius);
  return entity;
}

stp_conical_surface* STEPSurface::CreateConicalSurface(GeometryWriting& writing, NbfHandle surface, const char* name) {
  AcHandle cone = nullptr;
  double apex[3], x[3], y[3], z[3], angle = 0.0, v_start = 0.0, v_end = 0.0;
  if (ac_GetNbfCone(surface, &cone) != 0 || ac_GetConeAll(cone, apex, x, y, z, &angle, &v_start, &v_end) != 0)
    return nullptr;
  double location[3];
  // The placement sits v_end along the axis from the apex, where the radius is |v_end| times
  // tan(angle). For example, v_end 10 and angle 0.3 rad give a radius of about 3.09.
  for (int i = 0; i < 3; ++i) location[i] = apex[i] + v_end * z[i];
  // A negative v_end puts the placement behind the apex along z. Flipping z makes the written axis
  // run from the apex towards the placement again.
  if (v_end < 0.0)
    for (double& c : z) c = -c;
  const double radius = angle < kConeAngleLimit ? std::fabs(v_end) * std::tan(angle) : 0.0;
  auto* entity =
      CreatePlaced<stp_conical_surface>(STEPPoint::CreateAxis2Placement3D(writing, location, z, x, nullptr), name);
  if (entity == nullptr) return nullptr;
  entity->radius(radius);
  entity->semi_angle(angle * kDegreesPerRadian);
  return entity;
}

stp_spherical_surface* STEPSurface::CreateSphericalSurface(GeometryWriting& writing, NbfHandle surface,
                                                           const char* name) {
  AcHandle sphere = nullptr;
  double c[3], x[3], y[3], z[3], radius = 0.0;
  if (ac_GetNbfSphere(surface, &sphere) != 0 || ac_GetSphereAll(sphere, c, x, y, z, &radius) != 0) return nullptr;
  auto* entity =
      CreatePlaced<stp_spherical_surface>(STEPPoint::CreateAxis2Placement3D(writing, c, z, x, nullptr), name);
  if (entity != nullptr) entity->radius(radius);
  return entity;
}

stp_toroidal_surface* STEPSurface::CreateToroidalSurface(GeometryWriting& writing, NbfHandle surface, unsigned mask,
                                                         const char* name) {
  AcHandle torus = nullptr;
  double c[3], x[3], y[3], z[3], major = 0.0, minor = 0.0;
  if (ac_GetNbfTorus(surface, &torus) != 0 || ac_GetTorusAll(torus, c, x, y, z, &major, &minor) != 0) return nullptr;
  int kind = 0;
  // kind 0 is an ordinary torus; a failed query is also treated as ordinary.
  if (ac_TorusIsLemon(torus, &kind) != 0) kind = 0;
  // Degenerate tori are written only when mask bit 32 allows it. Otherwise null sends the surface
  // on to the b-spline path.
  if (kind != 0 && (mask & 32u) == 0) return nullptr;
  stp_axis2_placement_3d* position = STEPPoint::CreateAxis2Placement3D(writing, c, z, x, nullptr);
  if (position == nullptr) return nullptr;
  if (kind == 0) {
    stp_toroidal_surface* entity = CreatePlaced<stp_toroidal_surface>(position, name);
    entity->major_radius(major);
    entity->minor_radius(minor);
    return entity;
  }
  stp_degenerate_toroidal_surface* entity = CreatePlaced<stp_degenerate_toroidal_surface>(position, "");
  entity->major_radius(major);
  entity->minor_radius(minor);
  // select_outer is true for every degenerate kind except 1.
  entity->select_outer(kind != 1);
  return entity;
}

stp_surface_of_revolution* STEPSurface::CreateSurfaceOfRevolution(GeometryWriting& writing, NbfHandle surface,
                                                                  bool force_unspecified_curve_form, const char* name) {
  AcHandle revolution = nullptr;
  double origin[3], direction[3];
  NbcHandle profile = nullptr;
  if (ac_GetNbfRevolution(surface, &revolution) != 0 ||
      ac_GetRevolutionAll(revolution, origin, direction, &profile) != 0)
    return nullptr;
  // STEP's surface of revolution turns its profile a full turn, where the
  // b-spline may turn less: a profile that reaches the axis between its ends
  // (a face's net running across it) then meets itself, and readers find
  // another face between the same edges. Such a surface stays a b-spline.
  int order = 0, count = 0;
  double t0 = 0.0, t1 = 0.0;
  ac_GetNbcOrder(profile, &order);
  ac_GetNbcNumCpt(profile, &count);
  // The profile's range comes from its knots: index order-1 starts it and index count ends it. For
  // example, order 3 with 5 points uses knots 2 and 5 of the indices 0 to 7.
  ac_GetNbcKnot(profile, order - 1, &t0);
  ac_GetNbcKnot(profile, count, &t1);
  dv_Tolerance kernel;
  dv_GetTol(&kernel);
  if (TurnCoversItself(profile, t0, t1, origin, direction, kernel.t0)) {
    // The profile returned by ac_GetRevolutionAll belongs to this function and is freed on each
    // exit path after the query.
    nwFreNbs(&profile);
    return nullptr;
  }
  // The profile comes without its closure: a closed one declared open left
  // readers unable to bound a face by two of its circles alone, across the
  // profile's seam.
  gm_CheckNbcOpnCls(nullptr, kernel.t0, profile);
  stp_curve* swept = STEPCurve::CreateCurve(writing, profile, 0, 0.0, force_unspecified_curve_form, "");
  nwFreNbs(&profile);
  if (swept == nullptr) return nullptr;
  swept->name("profile");
  int normal = -1;
  ac_GetNbfNormalDirection(surface, &normal);
  // A normal direction of 0 marks a reversed surface, and the axis is written flipped. This
  // mirrors the reader, which sets direction 0 and negates the axis when the sense is reversed.
  if (normal == 0)
    for (double& c : direction) c = -c;
  stp_axis1_placement* axis = STEPPoint::CreateAxis1Placement(writing, origin, direction);
  if (axis == nullptr) return nullptr;
  stp_surface_of_revolution* entity = stp_surface_of_revolution::create();
  entity->name(NameOrEmpty(name));
  entity->swept_curve(swept);
  entity->axis_position(axis);
  return entity;
}

stp_surface_of_linear_extrusion* STEPSurface::CreateSurfaceOfLinearExtrusion(GeometryWriting& writing,
                                                                             NbfHandle surface,
                                                                             bool force_unspecified_curve_form,
                                                                             const char* name) {
  AcHandle tabcyl = nullptr;
  double d[3], s0 = 0.0, s1 = 0.0, t0 = 0.0, t1 = 0.0;
  NbcHandle directrix = nullptr;
  if (ac_GetNbfTabCyl(surface, &tabcyl) != 0 || ac_GetTabCylAll(tabcyl, d, &directrix, &s0, &s1, &t0, &t1) != 0)
    return nullptr;
  // STEP's extrusion runs without end along its vector, where the b-spline
  // stops: a directrix that winds along the sweep (a thread's flank) meets
  // itself there, and readers then find another face between the same edges.
  // Such a surface stays a b-spline.
  dv_Tolerance kernel;
  dv_GetTol(&kernel);
  if (SweepCoversItself(directrix, t0, t1, d, kernel.t0)) {
    nwFreNbs(&directrix);
    return nullptr;
  }
  // The vector's length is the swept range s1 - s0 along d; for example, d (0,0,1) with s from 2
  // to 7 gives (0,0,5). The reader maps v from 0 to 1 over that length.
  const double extent[3] = {d[0] * (s1 - s0), d[1] * (s1 - s0), d[2] * (s1 - s0)};
  stp_vector* axis = STEPPoint::CreateVector(writing, extent);
  // The directrix is written trimmed to t0..t1 only when the vector was created; it is freed below
  // either way.
  stp_trimmed_curve* swept = axis != nullptr
                                 ? STEPCurve::CreateTrimmedCurveByParameters(
                                       writing, directrix, 0, 0.0, force_unspecified_curve_form, true, t0, t1, "")
                                 : nullptr;
  nwFreNbs(&directrix);
  if (swept == nullptr) return nullptr;
  stp_surface_of_linear_extrusion* entity = stp_surface_of_linear_extrusion::create();
  entity->name(NameOrEmpty(name));
  entity->swept_curve(swept);
  entity->extrusion_axis(axis);
  return entity;
}

stp_b_spline_surface_with_knots* STEPSurface::CreateBSplineSurfaceWithKnots(GeometryWriting& writing, NbfHandle surface,
                                                                            bool force_unspecified_surface_form,
                                                                            const char* name) {
  if (surface == nullptr) return nullptr;
  return CreateBSpline<stp_b_spline_surface_with_knots>(writing, surface, force_unspecified_surface_form, name,
                                                        nullptr);
}

stp_b_spline_surface_with_knots_and_rational_b_spline_surface* STEPSurface::CreateRationalBSplineSurface(
    GeometryWriting& writing, NbfHandle surface, bool force_unspecified_surface_form, const char* name) {
  if (surface == nullptr) return nullptr;
  ListOfListOfDouble* weights = nullptr;
  auto* entity = CreateBSpline<stp_b_spline_surface_with_knots_and_rational_b_spline_surface>(
      writing, surface, force_unspecified_surface_form, name, &weights);
  // The weights list was filled while the control net was written, with one row for each u row of
  // points.
  if (entity != nullptr) entity->weights_data(weights);
  return entity;
}

stp_b_spline_surface_form STEPSurface::GetSurfaceForm(NbfHandle surface) {
  // Gives the b-spline's declared form. A failed type query leaves -1, which gives unspecified.
  int type = -1;
  ac_GetNbfType(surface, &type);
  switch (type) {
    case kNbfPlane: return stp_b_spline_surface_form::plane_surf;
    case kNbfCylinder: return stp_b_spline_surface_form::cylindrical_surf;
    case kNbfCone: return stp_b_spline_surface_form::conical_surf;
    case kNbfSphere: return stp_b_spline_surface_form::spherical_surf;
    case kNbfTorus: return stp_b_spline_surface_form::toroidal_surf;
    case kNbfRevolution: return stp_b_spline_surface_form::surf_of_revolution;
    case kNbfTabCyl: return stp_b_spline_surface_form::surf_of_linear_extrusion;
    default: return stp_b_spline_surface_form::unspecified;
  }
}

void STEPSurface::GetKnotsAndMultiplicities(NbfHandle surface, ListOfDouble** u_knots, ListOfInteger** u_multiplicities,
                                            ListOfDouble** v_knots, ListOfInteger** v_multiplicities) {
  *u_knots = ListOfDouble::create();
  *u_multiplicities = ListOfInteger::create();
  *v_knots = ListOfDouble::create();
  *v_multiplicities = ListOfInteger::create();
  // Directions 0 and 1 are u and v, as in the kernel's knot queries.
  Runs(surface, 0, *u_knots, *u_multiplicities);
  Runs(surface, 1, *v_knots, *v_multiplicities);
}

ListOfListOfstp_cartesian_point* STEPSurface::CreateControlPointsList(GeometryWriting& writing, NbfHandle surface,
                                                                      ListOfListOfDouble** weights) {
  int nu = 0, nv = 0;
  if (ac_GetNbfNumCpt(surface, &nu, &nv) != 0) return nullptr;
  ListOfListOfstp_cartesian_point* rows = ListOfListOfstp_cartesian_point::create();
  // Weight rows are collected only when the caller asks for them.
  ListOfListOfDouble* weight_rows = weights != nullptr ? ListOfListOfDouble::create() : nullptr;
  for (int i = 0; i < nu; ++i) {
    ListOfstp_cartesian_point* row = ListOfstp_cartesian_point::create();
    ListOfDouble* weight_row = weight_rows != nullptr ? ListOfDouble::create() : nullptr;
    for (int j = 0; j < nv; ++j) {
      double p[4] = {0, 0, 0, 1};
      // Points come in homogeneous form with the weight last. The coordinates are divided by the
      // weight to give the Cartesian point that is written.
      ac_GetNbfCntrolPoint(surface, i, j, p);
      // A weight not above zero returns null, and CreateBSpline then deletes its entity.
      if (!(p[3] > 0.0)) return nullptr;
      if (std::fabs(p[3]) > kTiny)
        for (int c = 0; c < 3; ++c) p[c] /= p[3];
      row->add(STEPPoint::CreatePoint(writing, p, nullptr));
      if (weight_row != nullptr) weight_row->add(p[3]);
    }
    rows->add(row);
    if (weight_rows != nullptr) weight_rows->add(weight_row);
  }
  // The caller gets the weight rows only once every point has been written.
  if (weights != nullptr) *weights = weight_rows;
  return rows;
}
