/*
 * Builds STEP point, direction, vector and placement instances from plain coordinate arrays in the
 * toolkit's current design. Points and directions are shared through the PointCache and
 * DirectionCache of the GeometryWriting passed in, keyed by exact triples ordered by
 * ExactTripleLess. Directions are normalized and snapped before keying, so unit vectors that
 * differ only by rounding noise share one instance. Vectors and 3D and 1-axis placements reuse
 * those cached directions and points, while 2D placements and UV points get new, unshared
 * instances on every call.
 */
#include "geometry/STEPPoint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/STEPUtilPlacements.h"
#include "ferrik/Ferrik.h"

// Strict weak order over triples that also ranks NaN, component by component. For a = 1 and b =
// NaN neither < nor > holds, b_nan differs and is true, so a sorts first: NaN goes after every
// number. Two NaNs in the same slot count as equal, as do 0.0 and -0.0, so a key holding NaN still
// finds its own cache entry.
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

// Closeness to 0 is tested with <=, closeness to 1 and -1 with strict <.
constexpr double kSnap = 1e-12;
// Tolerance handed to fkVecUnt: a nonzero result from it means the vector is treated as having no
// direction.
constexpr double kDirectionTolerance = 1e-6;

// For example 1 - 5e-13 becomes 1.0 and 3e-13 becomes 0.0, so directions computed with rounding
// noise land on the same cache key.
double Snap(double c) {
  if (std::fabs(c) <= kSnap) return 0.0;
  if (std::fabs(c - 1.0) < kSnap) return 1.0;
  if (std::fabs(c + 1.0) < kSnap) return -1.0;
  return c;
}

// The caller must supply at least count values; only the first count are copied.
ListOfDouble* NewList(RoseDesign* design, const double* values, int count) {
  ListOfDouble* list = ListOfDouble::create(design);
  for (int i = 0; i < count; ++i) list->add(values[i]);
  return list;
}

RoseDesign* CurrentDesign() { return rose_context().currentDesign(); }

}  // namespace

void STEPPoint::GetCoordinates(const stp_cartesian_point* point, double out[3], double scale) {
  STEPUtil::GetCoordinates(point, out, scale);
}

// The cache is consulted and filled only without a counter, so named isolated points never come
// back from a lookup. The counter is incremented only after a design is found, so a failed call
// uses up no number. Cached points keep an empty name.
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
  // 48 bytes hold the 15-character prefix, any unsigned long in decimal and the terminator.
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
  // The snapped unit vector is both the cache key and the stored direction ratios, so a cached
  // direction's ratios equal its key exactly.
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
  // The unit vector from fkVecNrm has length 1, so the 1e-6 check inside CreateDirection does not
  // reject it; only this 1e-12 tolerance rejects short vectors. The vector itself is not cached.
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
  // The location goes through the point cache, so placements at the same spot share one point.
  placement->location(CreatePoint(writing, location, nullptr));
  return placement;
}

stp_axis2_placement_2d* STEPPoint::CreateAxis2Placement2D(const double location[3], const double ref[3]) {
  RoseDesign* design = CurrentDesign();
  if (location == nullptr || ref == nullptr || design == nullptr) return nullptr;
  stp_axis2_placement_2d* placement = stp_axis2_placement_2d::create(design);
  placement->name("");
  double unit[3] = {0, 0, 0};
  // z is dropped before normalizing. A ref such as (0, 0, 1) leaves nothing in the plane, and then
  // no ref_direction is set.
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
  // Only x and y of location are used; the point is new each call and not cached.
  point->coordinates(NewList(design, location, 2));
  placement->location(point);
  return placement;
}

stp_axis2_placement_3d* STEPPoint::CreateAxis2Placement3D(GeometryWriting& writing, const double location[3],
                                                          const double axis[3], const double ref[3], const char* name) {
  if (location == nullptr || axis == nullptr || ref == nullptr || CurrentDesign() == nullptr) return nullptr;
  // Both directions go through the direction cache; a null name is written as an empty one.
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
  // Left empty when the chosen placement cannot be created.
  stp_axis2_placement select;
  if (axis != nullptr) {
    if (stp_axis2_placement_3d* placement = CreateAxis2Placement3D(writing, location, axis, ref, nullptr))
      select._axis2_placement_3d(placement);
  } else if (stp_axis2_placement_2d* placement = CreateAxis2Placement2D(location, ref)) {
    select._axis2_placement_2d(placement);
  }
  return select;
}

// A new point on every call, never cached.
stp_cartesian_point* STEPPoint::CreateUVPoint(const double uv[2]) {
  if (uv == nullptr || CurrentDesign() == nullptr) return nullptr;
  stp_cartesian_point* point = stp_cartesian_point::create(CurrentDesign());
  point->name("UV2D");
  point->coordinates(NewList(CurrentDesign(), uv, 2));
  return point;
}
