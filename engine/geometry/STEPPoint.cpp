#include "geometry/STEPPoint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/MessageCatalogue.h"
#include "core/STEPUtilPlacements.h"
#include "geometry/GeometryReading.h"
#include "geometry/STEPCurve.h"
#include "geometry/STEPSurface.h"
#include "ferrik/Ferrik.h"

bool ExactTripleLess::operator()(const std::array<double, 3>& a, const std::array<double, 3>& b) const {
  for (int i = 0; i < 3; ++i) {
    if (a[i] < b[i]) return true;
    if (a[i] > b[i]) return false;
    const bool a_nan = std::isnan(a[i]);
    const bool b_nan = std::isnan(b[i]);
    if (a_nan != b_nan) return b_nan;
  }
  return false;
}

namespace {

constexpr double kSnap = 1e-12;
constexpr double kDirectionTolerance = 1e-6;
constexpr int kUnsupportedCurveMessage = 2001;
// Replicas of replicas deeper than this are refused rather than followed down the stack.
constexpr std::size_t kMaxReplicaDepth = 256;

double Snap(double c) {
  if (std::fabs(c) <= kSnap) return 0.0;
  if (std::fabs(c - 1.0) < kSnap) return 1.0;
  if (std::fabs(c + 1.0) < kSnap) return -1.0;
  return c;
}

ListOfDouble* NewList(RoseDesign* design, const double* values, int count) {
  ListOfDouble* list = ListOfDouble::create(design);
  for (int i = 0; i < count; ++i) list->add(values[i]);
  return list;
}

RoseDesign* CurrentDesign() { return rose_context().currentDesign(); }

int LoadReplica(GeometryReading& reading, const stp_point_replica* replica, double out[3]) {
  std::vector<const RoseObject*>& loading = reading.PointsBeingLoaded;
  if (loading.size() >= kMaxReplicaDepth) return 1;
  loading.push_back(replica);
  // Off the guard on every way out: a replica left behind would refuse later points.
  struct Pop {
    std::vector<const RoseObject*>& loading;
    ~Pop() { loading.pop_back(); }
  } pop{loading};
  int result = 1;
  const stp_point* parent = replica->parent_pt();
  const bool cycle = parent != nullptr && std::find(loading.begin(), loading.end(), parent) != loading.end();
  double position[3] = {0, 0, 0};
  if (parent != nullptr && !cycle && (result = STEPPoint::LoadPoint(reading, parent, position)) == 0) {
    double matrix[16];
    STEPUtil::GetTransformationOperatorMatrix(replica->transformation(), matrix);
    const double point[4] = {position[0], position[1], position[2], 1.0};
    double mapped[4];
    fkMtxPrd(4, 4, 1, matrix, point, mapped);
    std::copy(mapped, mapped + 3, out);
  }
  return result;
}

}  // namespace

void STEPPoint::GetCoordinates(const stp_cartesian_point* point, double out[3], double scale) {
  STEPUtil::GetCoordinates(point, out, scale);
}

int STEPPoint::LoadPoint(GeometryReading& reading, const RoseObject* point, double out[3]) {
  if (point == nullptr || out == nullptr) return 1;
  if (const auto* cartesian = rose_cast<stp_cartesian_point>(point)) {
    GetCoordinates(cartesian, out, -1.0);
    return 0;
  }
  // Points on curves and surfaces: their basis evaluated at the stored parameters.
  if (const auto* on_curve = rose_cast<stp_point_on_curve>(point)) {
    STEPCurve basis(reading, on_curve->basis_curve(), true, nullptr, nullptr, nullptr);
    if (basis.GetCurve() == nullptr) return 1;
    return basis.GetPointAt(on_curve->point_parameter(), out);
  }
  if (const auto* on_surface = rose_cast<stp_point_on_surface>(point)) {
    STEPSurface basis(reading, on_surface->basis_surface(), true, nullptr, nullptr, 127, true);
    if (basis.GetSurface() == nullptr) return 1;
    return basis.EvaluatePoint(on_surface->point_parameter_u(), on_surface->point_parameter_v(), out);
  }
  if (const auto* replica = rose_cast<stp_point_replica>(point)) return LoadReplica(reading, replica, out);
  if (rose_cast<stp_degenerate_pcurve>(point) != nullptr) {
    if (const auto* evaluated = rose_cast<stp_evaluated_degenerate_pcurve>(point)) {
      GetCoordinates(evaluated->equivalent_point(), out, -1.0);
      return 0;
    }
    ReportMessage("STEPPoint::LoadPoint", kUnsupportedCurveMessage, "degenerate_pcurve");
    return 1;
  }
  return 1;
}

void STEPPoint::ExtendBox(GeometryReading& reading, const RoseObject* point, double box[6]) {
  if (point == nullptr || box == nullptr) return;
  double xyz[3] = {0, 0, 0};
  if (LoadPoint(reading, point, xyz) != 0) return;
  for (int i = 0; i < 3; ++i) {
    box[i] = std::min(box[i], xyz[i]);
    box[i + 3] = std::max(box[i + 3], xyz[i]);
  }
}

stp_cartesian_point* STEPPoint::CreatePoint(GeometryWriting& writing, const double xyz[3], std::uint64_t* counter) {
  if (xyz == nullptr) return nullptr;
  const std::array<double, 3> key = {xyz[0], xyz[1], xyz[2]};
  if (counter == nullptr) {
    const auto hit = writing.PointCache.find(key);
    if (hit != writing.PointCache.end()) return hit->second;
  }
  RoseDesign* design = CurrentDesign();
  if (design == nullptr) return nullptr;
  stp_cartesian_point* point = stp_cartesian_point::create(design);
  char name[48] = "";
  if (counter != nullptr) {
    ++*counter;
    std::snprintf(name, sizeof name, "Isolated Point %lu", static_cast<unsigned long>(*counter));
  }
  point->name(name);
  point->coordinates(NewList(design, xyz, 3));
  if (counter == nullptr) writing.PointCache.emplace(key, point);
  return point;
}

stp_direction* STEPPoint::CreateDirection(GeometryWriting& writing, const double v[3]) {
  if (v == nullptr) return nullptr;
  double unit[3] = {0, 0, 0};
  if (fkVecUnt(kDirectionTolerance, v, unit) != 0) return nullptr;
  const std::array<double, 3> key = {Snap(unit[0]), Snap(unit[1]), Snap(unit[2])};
  const auto hit = writing.DirectionCache.find(key);
  if (hit != writing.DirectionCache.end()) return hit->second;
  RoseDesign* design = CurrentDesign();
  if (design == nullptr) return nullptr;
  stp_direction* direction = stp_direction::create(design);
  direction->name("");
  direction->direction_ratios(NewList(design, key.data(), 3));
  writing.DirectionCache.emplace(key, direction);
  return direction;
}

stp_vector* STEPPoint::CreateVector(GeometryWriting& writing, const double v[3]) {
  if (v == nullptr) return nullptr;
  double unit[3] = {0, 0, 0};
  double length = 0.0;
  if (fkVecNrm(1e-12, v, unit, &length) != 0) return nullptr;
  stp_direction* orientation = CreateDirection(writing, unit);
  if (orientation == nullptr || CurrentDesign() == nullptr) return nullptr;
  stp_vector* vector = stp_vector::create(CurrentDesign());
  vector->name("");
  vector->orientation(orientation);
  vector->magnitude(length);
  return vector;
}

stp_axis1_placement* STEPPoint::CreateAxis1Placement(GeometryWriting& writing, const double location[3],
                                                     const double axis[3]) {
  if (location == nullptr || axis == nullptr || CurrentDesign() == nullptr) return nullptr;
  stp_axis1_placement* placement = stp_axis1_placement::create(CurrentDesign());
  placement->name("");
  placement->axis(CreateDirection(writing, axis));
  placement->location(CreatePoint(writing, location, nullptr));
  return placement;
}

stp_axis2_placement_2d* STEPPoint::CreateAxis2Placement2D(const double location[3], const double ref[3]) {
  RoseDesign* design = CurrentDesign();
  if (location == nullptr || ref == nullptr || design == nullptr) return nullptr;
  stp_axis2_placement_2d* placement = stp_axis2_placement_2d::create(design);
  placement->name("");
  double unit[3] = {0, 0, 0};
  const double in_plane[3] = {ref[0], ref[1], 0.0};
  if (fkVecUnt(kDirectionTolerance, in_plane, unit) == 0) {
    stp_direction* direction = stp_direction::create(design);
    direction->name("");
    const double ratios[2] = {Snap(unit[0]), Snap(unit[1])};
    direction->direction_ratios(NewList(design, ratios, 2));
    placement->ref_direction(direction);
  }
  stp_cartesian_point* point = stp_cartesian_point::create(design);
  point->name("");
  point->coordinates(NewList(design, location, 2));
  placement->location(point);
  return placement;
}

stp_axis2_placement_3d* STEPPoint::CreateAxis2Placement3D(GeometryWriting& writing, const double location[3],
                                                          const double axis[3], const double ref[3], const char* name) {
  if (location == nullptr || axis == nullptr || ref == nullptr || CurrentDesign() == nullptr) return nullptr;
  stp_direction* axis_direction = CreateDirection(writing, axis);
  stp_direction* ref_direction = CreateDirection(writing, ref);
  stp_axis2_placement_3d* placement = stp_axis2_placement_3d::create(CurrentDesign());
  placement->name(name != nullptr ? name : "");
  placement->axis(axis_direction);
  placement->ref_direction(ref_direction);
  placement->location(CreatePoint(writing, location, nullptr));
  return placement;
}

stp_axis2_placement STEPPoint::CreateAxis2Placement(GeometryWriting& writing, const double location[3],
                                                    const double* axis, const double ref[3]) {
  stp_axis2_placement select;
  if (axis != nullptr) {
    if (stp_axis2_placement_3d* placement = CreateAxis2Placement3D(writing, location, axis, ref, nullptr))
      select._axis2_placement_3d(placement);
  } else if (stp_axis2_placement_2d* placement = CreateAxis2Placement2D(location, ref)) {
    select._axis2_placement_2d(placement);
  }
  return select;
}

stp_cartesian_point* STEPPoint::CreateUVPoint(const double uv[2]) {
  if (uv == nullptr || CurrentDesign() == nullptr) return nullptr;
  stp_cartesian_point* point = stp_cartesian_point::create(CurrentDesign());
  point->name("UV2D");
  point->coordinates(NewList(CurrentDesign(), uv, 2));
  return point;
}
