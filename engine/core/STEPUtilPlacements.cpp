/*
 * Turns STEP geometry (points, directions, placements, transformation operators, transformations)
 * into plain double arrays, and creates a few such entities in the toolkit's current design. Two
 * layouts are used: a frame of twelve doubles (the x, y and z axis columns, then the origin) and a
 * row-major 4×4 matrix whose last column holds the translation. FrameToMatrix and MatrixToFrame
 * convert between the two. When a placement lacks an axis, the readers fill it in by the ISO
 * 10303-42 projection rules. Unsupported variants are reported through the message catalogue and
 * leave the default values.
 */
#include "core/STEPUtilPlacements.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/MessageCatalogue.h"
#include "core/Vector3.h"
#include "ferrik/Ferrik.h"

namespace STEPUtil {
namespace {

// Serves as the normalisation threshold, the matrix inversion threshold, and the test for a
// near-zero coordinate.
constexpr double kTolerance = 1e-12;
constexpr int kUnsupportedEntityMessage = 1001;
constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr double kIdentityFrame[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

using vector3::Cross;
using vector3::Dot;

void Set(double out[3], double x, double y, double z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// Normalises in place; false (vector unchanged) when it is too short to have a direction.
bool Normalise(double v[3]) { return fkVecNrm(kTolerance, v, v, nullptr) == 0; }

// v minus its part along the unit vector z, normalised; false when nothing is left.
bool SquareTo(const double z[3], double v[3]) {
  // Works on a copy, so v stays unchanged when the remainder is too short. Example: z (0,0,1) and
  // v (1,0,1) give (1,0,0); v (0,0,2) leaves nothing and returns false.
  double square[3];
  const double along = Dot(v, z);
  for (int i = 0; i < 3; ++i) square[i] = v[i] - along * z[i];
  if (!Normalise(square)) return false;
  std::copy(square, square + 3, v);
  return true;
}

// ISO 10303-42 first_proj_axis: arg (or the x axis, or the y axis when z is
// along x) made square to the unit vector z.
void FirstProjectedAxis(const double z[3], const double* arg, double x[3]) {
  if (arg != nullptr) {
    std::copy(arg, arg + 3, x);
    if (SquareTo(z, x)) return;
  }
  // When z lies along x, the x axis has no part square to it, so the y axis is used instead.
  // Example: z (1,0,0) gives x (0,1,0).
  const bool along_x = std::fabs(z[1]) <= kTolerance && std::fabs(z[2]) <= kTolerance;
  Set(x, along_x ? 0.0 : 1.0, along_x ? 1.0 : 0.0, 0.0);
  SquareTo(z, x);
}

// ISO 10303-42 second_proj_axis: arg (or the y axis) made square to z and x.
void SecondProjectedAxis(const double z[3], const double x[3], const stp_direction* arg, double y[3]) {
  Set(y, 0.0, 1.0, 0.0);
  if (arg != nullptr) GetDirection(arg, y);
  // Removes y's parts along z and along x. If nothing is left, the cross product of z and x is
  // used.
  const double along_z = Dot(y, z);
  const double along_x = Dot(y, x);
  for (int i = 0; i < 3; ++i) y[i] -= along_z * z[i] + along_x * x[i];
  if (!Normalise(y)) Cross(z, x, y);
}

// Directions as read, or false for an absent or zero one.
bool ReadDirection(const stp_direction* direction, double out[3]) {
  if (direction == nullptr) return false;
  double v[3] = {0, 0, 0};
  GetDirection(direction, v);
  // A zero direction fails to normalise and stays zero. In that case out keeps the caller's
  // default.
  if (Dot(v, v) == 0.0) return false;
  std::copy(v, v + 3, out);
  return true;
}

// ISO 10303-42 base_axis of an operator, as three unit columns.
void OperatorAxes(const stp_cartesian_transformation_operator* op, bool three_d, double u[3][3]) {
  double axis1[3], axis2[3];
  const bool has1 = ReadDirection(op->axis1(), axis1);
  const bool has2 = ReadDirection(op->axis2(), axis2);
  // Reads axis3 into u[2] only when it is present and non-zero, so the default is +z.
  if (three_d) {
    const auto* op3 = rose_cast<stp_cartesian_transformation_operator_3d>(op);
    Set(u[2], 0.0, 0.0, 1.0);
    if (op3 != nullptr) ReadDirection(op3->axis3(), u[2]);
    FirstProjectedAxis(u[2], has1 ? axis1 : nullptr, u[0]);
    SecondProjectedAxis(u[2], u[0], has2 ? op->axis2() : nullptr, u[1]);
    return;
  }
  Set(u[2], 0.0, 0.0, 1.0);
  // In 2D, axis1 sets u[0], and u[1] is u[0] turned a quarter turn. axis2 only chooses u[1]'s
  // sign. Example: axis1 (0,1) and axis2 (1,0) give u[0] (0,1,0) and u[1] (-1,0,0); that u[1]
  // points against axis2, so it flips to (1,0,0).
  if (has1) {
    Set(u[0], axis1[0], axis1[1], 0.0);
    if (!Normalise(u[0])) Set(u[0], 1.0, 0.0, 0.0);
    Set(u[1], -u[0][1], u[0][0], 0.0);
    if (has2 && axis2[0] * u[1][0] + axis2[1] * u[1][1] < 0.0) Set(u[1], -u[1][0], -u[1][1], 0.0);
  } else if (has2) {
    Set(u[1], axis2[0], axis2[1], 0.0);
    if (!Normalise(u[1])) Set(u[1], 0.0, 1.0, 0.0);
    // With only axis2, u[0] is u[1] turned a quarter turn the other way. Example: axis2 (0,1)
    // gives u[0] (1,0,0).
    Set(u[0], u[1][1], -u[1][0], 0.0);
  } else {
    Set(u[0], 1.0, 0.0, 0.0);
    Set(u[1], 0.0, 1.0, 0.0);
  }
}

void Frame3D(const stp_axis2_placement_3d* placement, double frame[12]) {
  // Writes the origin at offset 9 and the x, y and z axes at offsets 0, 3 and 6, which is the
  // frame layout.
  GetAxis2Placement3DFrame(placement, frame + 9, frame, frame + 3, frame + 6);
}

}  // namespace

void GetCoordinates(const stp_cartesian_point* point, double out[3], double scale) {
  if (point == nullptr || out == nullptr) return;
  const ListOfDouble* coordinates = point->coordinates();
  if (coordinates == nullptr) return;
  // A missing coordinate becomes 0, so a 2D point gets z = 0. Only a positive scale is applied,
  // which is why callers pass -1 to mean unscaled. Example: (2,3) with scale 10 gives (20,30,0).
  for (std::size_t i = 0; i < 3; ++i) {
    out[i] = i < coordinates->size() ? coordinates->get(i) : 0.0;
    if (scale > 0.0 && i < coordinates->size()) out[i] *= scale;
  }
}

void GetDirection(const stp_direction* direction, double out[3]) {
  if (direction == nullptr || out == nullptr) return;
  // Reads at most three ratios. A zero direction stays (0,0,0) after the failed normalisation.
  Set(out, 0.0, 0.0, 0.0);
  const ListOfDouble* ratios = direction->direction_ratios();
  for (std::size_t i = 0; ratios != nullptr && i < ratios->size() && i < 3; ++i) out[i] = ratios->get(i);
  Normalise(out);
}

void GetVector(const stp_vector* vector, double out[3]) {
  if (vector == nullptr || out == nullptr) return;
  GetDirection(vector->orientation(), out);
  const double magnitude = vector->magnitude();
  // The unit orientation is scaled by the magnitude. Example: orientation (0,2,0) and magnitude 5
  // give (0,5,0).
  for (int i = 0; i < 3; ++i) out[i] *= magnitude;
}

void GetAxis1Placement(const stp_axis1_placement* placement, double origin[3], double axis[3]) {
  if (placement == nullptr || origin == nullptr || axis == nullptr) return;
  // The axis is +z when the placement has none.
  Set(axis, 0.0, 0.0, 1.0);
  GetCoordinates(placement->location(), origin, -1.0);
  if (placement->axis() != nullptr) GetDirection(placement->axis(), axis);
}

void GetPerpendicularDirection(const double* origin, const double direction[3], double out[3]) {
  if (direction == nullptr || out == nullptr) return;
  Set(out, 0.0, 0.0, 0.0);
  // A direction with a near-zero component is square to that coordinate axis, so that axis is
  // returned. Example: (0,0,1) gives (1,0,0).
  if (std::fabs(direction[0]) <= kTolerance) return Set(out, 1.0, 0.0, 0.0);
  if (std::fabs(direction[1]) <= kTolerance) return Set(out, 0.0, 1.0, 0.0);
  if (std::fabs(direction[2]) <= kTolerance) return Set(out, 0.0, 0.0, 1.0);
  // When no axis qualifies and there is no origin, out stays (0,0,0).
  if (origin == nullptr) return;
  // Builds a point from the direction's components in rotated order, projects it onto the plane
  // through origin with this normal, and returns the normalised offset from origin.
  const double point[3] = {direction[2], direction[0], direction[1]};
  double projected[3];
  ProjectPointOnPlane(origin, direction, point, projected);
  for (int i = 0; i < 3; ++i) out[i] = projected[i] - origin[i];
  Normalise(out);
}

void GetAxis2Placement2DFrame(const stp_axis2_placement_2d* placement, double origin[3], double x[3], double y[3],
                              double z[3]) {
  if (placement == nullptr || origin == nullptr || x == nullptr || y == nullptr || z == nullptr) return;
  // A 2D placement always has z = +z. Only the xy part of ref_direction is used, and it falls back
  // to +x when that part is zero.
  Set(z, 0.0, 0.0, 1.0);
  GetCoordinates(placement->location(), origin, -1.0);
  double ref[3];
  if (ReadDirection(placement->ref_direction(), ref)) {
    Set(x, ref[0], ref[1], 0.0);
    if (!Normalise(x)) Set(x, 1.0, 0.0, 0.0);
  } else {
    // Without ref_direction, z (0,0,1) has a zero x component, so x becomes (1,0,0).
    GetPerpendicularDirection(origin, z, x);
  }
  Cross(z, x, y);
}

void GetAxis2Placement3DFrame(const stp_axis2_placement_3d* placement, double origin[3], double x[3], double y[3],
                              double z[3]) {
  if (placement == nullptr || origin == nullptr || x == nullptr || y == nullptr || z == nullptr) return;
  Set(z, 0.0, 0.0, 1.0);
  GetCoordinates(placement->location(), origin, -1.0);
  // Leaves z at +z when the axis is absent or zero.
  ReadDirection(placement->axis(), z);
  double ref[3];
  const bool has_ref = ReadDirection(placement->ref_direction(), ref);
  FirstProjectedAxis(z, has_ref ? ref : nullptr, x);
  Cross(z, x, y);
}

void GetPlacement(const stp_axis2_placement& placement, double origin[3], double x[3], double y[3], double z[3]) {
  if (placement.is_axis2_placement_2d())
    return GetAxis2Placement2DFrame(placement._axis2_placement_2d(), origin, x, y, z);
  if (placement.is_axis2_placement_3d())
    return GetAxis2Placement3DFrame(placement._axis2_placement_3d(), origin, x, y, z);
  // Any other variant is reported, and the outputs are left as they were.
  ReportMessage("GetPlacement", kUnsupportedEntityMessage, "axis2_placement");
}

void GetPlacementMatrix(const stp_axis2_placement_3d* placement, double frame[12]) {
  if (placement == nullptr || frame == nullptr) return;
  // Starts from identity, so a placement without a location keeps its origin at 0.
  std::copy(kIdentityFrame, kIdentityFrame + 12, frame);
  Frame3D(placement, frame);
}

void GetPlacementTransform(const stp_axis2_placement_3d* placement, double matrix[16]) {
  if (placement == nullptr || matrix == nullptr) return;
  double frame[12];
  GetPlacementMatrix(placement, frame);
  FrameToMatrix(frame, matrix);
}

void FrameToMatrix(const double frame[12], double matrix[16]) {
  if (frame == nullptr || matrix == nullptr) return;
  // Frame column c becomes matrix column c. The bottom row is set to 0 0 0 1.
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 3; ++row) matrix[row * 4 + column] = frame[column * 3 + row];
  matrix[12] = matrix[13] = matrix[14] = 0.0;
  matrix[15] = 1.0;
}

void MatrixToFrame(const double matrix[16], double frame[12]) {
  if (frame == nullptr || matrix == nullptr) return;
  // Drops the bottom row, so only affine matrices come back unchanged.
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 3; ++row) frame[column * 3 + row] = matrix[row * 4 + column];
}

void GetTransform(const stp_transformation& transformation, double matrix[16]) {
  if (matrix == nullptr) return;
  // Starts from identity, so unsupported kinds give the identity.
  std::copy(kIdentity, kIdentity + 16, matrix);
  if (transformation.is_item_defined_transformation()) {
    const stp_item_defined_transformation* defined = transformation._item_defined_transformation();
    if (defined == nullptr) return;
    double item[2][16];
    const stp_representation_item* items[2] = {defined->transform_item_1(), defined->transform_item_2()};
    for (int i = 0; i < 2; ++i) {
      std::copy(kIdentity, kIdentity + 16, item[i]);
      if (const auto* placement = rose_cast<stp_axis2_placement_3d>(items[i]))
        GetPlacementTransform(placement, item[i]);
      else
        ReportMessage("STEPUtil::GetTransform", kUnsupportedEntityMessage, "representation_item");
    }
    // The transformation carries item_1's frame onto item_2's.
    double inverse[16];
    // If item_1's matrix cannot be inverted (fkMtxInv returns non-zero), identity stands in for
    // its inverse. The result is item_2 × inverse(item_1). Example: with identity axes, item_1 at
    // (1,0,0) and item_2 at (0,2,0) give the translation (-1,2,0).
    if (fkMtxInv(4, item[0], kTolerance, inverse) != 0) std::copy(kIdentity, kIdentity + 16, inverse);
    fkMtxPrd(4, 4, 4, item[1], inverse, matrix);
  } else if (transformation.is_functionally_defined_transformation()) {
    // Only reported; the matrix stays the identity.
    ReportMessage("STEPUtil::GetTransform", kUnsupportedEntityMessage, "functionally_defined_transformation");
  }
}

void GetTransformMatrix(const stp_transformation& transformation, double frame[12]) {
  if (frame == nullptr) return;
  double matrix[16];
  GetTransform(transformation, matrix);
  MatrixToFrame(matrix, frame);
}

void ComposeTransforms(const stp_axis2_placement_3d* a, const stp_axis2_placement_3d* b, double frame[12]) {
  if (a == nullptr || b == nullptr || frame == nullptr) return;
  double ma[16], mb[16], product[16];
  GetPlacementTransform(a, ma);
  GetPlacementTransform(b, mb);
  // a × b with column vectors: b's transform applies first, then a's.
  fkMtxPrd(4, 4, 4, ma, mb, product);
  MatrixToFrame(product, frame);
}

void GetTransformationOperatorMatrix(const stp_cartesian_transformation_operator* op, double matrix[16]) {
  if (matrix == nullptr) return;
  std::copy(kIdentity, kIdentity + 16, matrix);
  if (op == nullptr) return;
  const stp_cartesian_point* origin = op->local_origin();
  const ListOfDouble* coordinates = origin ? origin->coordinates() : nullptr;
  // Treated as 2D when the entity says so, or when it is not a 3d operator and its origin has two
  // coordinates.
  const bool two_d = op->isa("cartesian_transformation_operator_2d") ||
                     (!op->isa("cartesian_transformation_operator_3d") && coordinates && coordinates->size() == 2);
  double u[3][3];
  OperatorAxes(op, !two_d, u);
  double scale = 1.0;
  const std::optional<RoseValue> scale_value = op->value("scale");
  // A scale that reads as a real but is not positive (zero, negative or NaN) becomes 1.
  if (scale_value && scale_value->asReal(scale) && !(scale > 0.0)) scale = 1.0;
  double translation[3] = {0, 0, 0};
  GetCoordinates(origin, translation, -1.0);
  // Each axis column is multiplied by the scale, and the origin fills the last column. Example:
  // scale 2, identity axes and origin (1,2,3) give diagonal 2 and last column (1,2,3).
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) matrix[row * 4 + column] = scale * u[column][row];
  for (int row = 0; row < 3; ++row) matrix[row * 4 + 3] = translation[row];
}

void ProjectPointOnPlane(const double plane_point[3], const double normal[3], const double point[3], double out[3],
                         double* distance) {
  if (plane_point == nullptr || normal == nullptr || point == nullptr || out == nullptr) return;
  // With a unit normal, t is the signed distance from the point to the plane along the normal.
  // Example: plane through (0,0,5), normal (0,0,1), point (1,1,2) give t 3 and out (1,1,5).
  const double t = Dot(normal, plane_point) - Dot(normal, point);
  for (int i = 0; i < 3; ++i) out[i] = point[i] + t * normal[i];
  if (distance != nullptr) *distance = t;
}

void GetBoxCorners(const double box[6], double corners[24]) {
  if (box == nullptr || corners == nullptr) return;
  // Which coordinates come from the maximum corner, in the documented order.
  static constexpr bool kFromMax[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                          {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  // box is min xyz followed by max xyz. The order is the min corner, the three single-max corners,
  // the three two-max corners, and the max corner.
  for (int c = 0; c < 8; ++c)
    for (int i = 0; i < 3; ++i) corners[c * 3 + i] = box[i + (kFromMax[c][i] ? 3 : 0)];
}

void GetBoxExtentAlongDirection(const double box_min[3], const double box_max[3], const double origin[3],
                                const double direction[3], double* lo, double* hi) {
  if (box_min == nullptr || box_max == nullptr || origin == nullptr || direction == nullptr || lo == nullptr ||
      hi == nullptr)
    return;
  const double box[6] = {box_min[0], box_min[1], box_min[2], box_max[0], box_max[1], box_max[2]};
  double corners[24];
  GetBoxCorners(box, corners);
  // Distance along the direction is linear, so its extremes over the box lie at corners. Example:
  // unit cube, origin 0 and direction (1,0,0) give lo 0 and hi 1.
  for (int c = 0; c < 8; ++c) {
    const double offset[3] = {corners[c * 3] - origin[0], corners[c * 3 + 1] - origin[1],
                              corners[c * 3 + 2] - origin[2]};
    const double distance = Dot(offset, direction);
    if (c == 0 || distance < *lo) *lo = distance;
    if (c == 0 || distance > *hi) *hi = distance;
  }
}

stp_cartesian_point* NewCartesianPoint(double x, double y, double z, const char* name) {
  // Creates the entity in the toolkit's current design and returns null when there is none. A null
  // name is stored as empty text.
  RoseDesign* design = rose_context().currentDesign();
  if (design == nullptr) return nullptr;
  stp_cartesian_point* point = stp_cartesian_point::create(design);
  point->name(name != nullptr ? name : "");
  ListOfDouble* coordinates = ListOfDouble::create(design);
  coordinates->add(x);
  coordinates->add(y);
  coordinates->add(z);
  point->coordinates(coordinates);
  return point;
}

stp_direction* NewDirection(double x, double y, double z, const char* name) {
  RoseDesign* design = rose_context().currentDesign();
  if (design == nullptr) return nullptr;
  stp_direction* direction = stp_direction::create(design);
  direction->name(name != nullptr ? name : "");
  ListOfDouble* ratios = ListOfDouble::create(design);
  ratios->add(x);
  ratios->add(y);
  ratios->add(z);
  direction->direction_ratios(ratios);
  return direction;
}

stp_axis2_placement_3d* NewAxis2Placement3D(stp_cartesian_point* location, stp_direction* axis,
                                            stp_direction* ref_direction, const char* name) {
  RoseDesign* design = rose_context().currentDesign();
  if (design == nullptr) return nullptr;
  stp_axis2_placement_3d* placement = stp_axis2_placement_3d::create(design);
  placement->name(name != nullptr ? name : "");
  // Stores the given entities as they are passed.
  placement->location(location);
  placement->axis(axis);
  placement->ref_direction(ref_direction);
  return placement;
}

}  // namespace STEPUtil
