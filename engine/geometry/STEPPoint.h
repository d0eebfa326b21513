#pragma once

#include <cstdint>

#include "geometry/GeometryWriting.h"
#include "step_toolkit/step_toolkit.h"

struct GeometryReading;

// Single points between STEP and plain coordinates, both ways. Points and
// vectors are three doubles x, y, z. The Create functions make instances in
// the toolkit's current design and give null (creating nothing) for a null
// argument; the cached ones share points and directions through the caches of
// the write they belong to.
class STEPPoint {
 public:
  STEPPoint() = delete;

  // out[i] = coordinate i (0 beyond the point's dimension), times scale when scale > 0.
  static void GetCoordinates(const stp_cartesian_point* point, double out[3], double scale);
  // Position of a cartesian point, point on curve or surface, point replica or
  // evaluated degenerate pcurve: 0, or 1 when it cannot be placed.
  static int LoadPoint(GeometryReading& reading, const RoseObject* point, double out[3]);
  // Grows box (min xyz, max xyz) to hold the point; untouched when the point cannot be loaded.
  static void ExtendBox(GeometryReading& reading, const RoseObject* point, double box[6]);

  // Without a counter: one point per exact triple. With one: a new point named
  // "Isolated Point <n>" after incrementing the counter, never cached.
  static stp_cartesian_point* CreatePoint(GeometryWriting& writing, const double xyz[3], std::uint64_t* counter);
  // One direction per unit vector (components within 1e-12 of 0, 1 or -1
  // snapped); null for a vector shorter than 1e-6, which has no direction.
  static stp_direction* CreateDirection(GeometryWriting& writing, const double v[3]);
  // Orientation through the direction cache and the length of v; null for a zero vector.
  static stp_vector* CreateVector(GeometryWriting& writing, const double v[3]);
  static stp_axis1_placement* CreateAxis1Placement(GeometryWriting& writing, const double location[3],
                                                   const double axis[3]);
  // A 2D placement has a two-coordinate location and a two-ratio ref_direction
  // (z and the third components are dropped); they are not shared.
  static stp_axis2_placement_2d* CreateAxis2Placement2D(const double location[3], const double ref[3]);
  static stp_axis2_placement_3d* CreateAxis2Placement3D(GeometryWriting& writing, const double location[3],
                                                        const double axis[3], const double ref[3], const char* name);
  // A 3D placement when axis is given, else a 2D one.
  static stp_axis2_placement CreateAxis2Placement(GeometryWriting& writing, const double location[3],
                                                  const double* axis, const double ref[3]);
  // A new point "UV2D" with the two parameters as its coordinates.
  static stp_cartesian_point* CreateUVPoint(const double uv[2]);
};
