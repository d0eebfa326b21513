#pragma once

#include "step_toolkit/step_toolkit.h"

// Frame arithmetic on STEP placements and transformations, in plain doubles.
// Vector: x, y, z. Frame form: x axis, y axis, z axis, origin (12 doubles).
// Matrix form: 4 x 4 row by row mapping column vectors, axes and origin as
// columns 0 to 3, last row 0 0 0 1. Box: min x, y, z, max x, y, z.
// A null required argument leaves the outputs as they are.
namespace STEPUtil {

// out[i] = coordinate i (0 beyond the point's dimension), times scale when
// scale > 0; untouched for a null point or one without coordinates.
void GetCoordinates(const stp_cartesian_point* point, double out[3], double scale);
// Unit vector of a direction's ratios (missing ones 0); untouched for a null direction.
void GetDirection(const stp_direction* direction, double out[3]);
// Unit orientation times magnitude.
void GetVector(const stp_vector* vector, double out[3]);
// Origin (unscaled) and axis, (0,0,1) when absent.
void GetAxis1Placement(const stp_axis1_placement* placement, double origin[3], double axis[3]);
// A unit vector square to `direction`: an axis when one of its components is
// 0, otherwise from the projection of (d.z, d.x, d.y) on the plane through
// `origin` (null origin: (0,0,0)).
void GetPerpendicularDirection(const double* origin, const double direction[3], double out[3]);
// Right-handed orthonormal frames. z of a 2D placement is (0,0,1); x is the
// ref_direction, or (1,0,0) without one.
void GetAxis2Placement2DFrame(const stp_axis2_placement_2d* placement, double origin[3], double x[3], double y[3],
                              double z[3]);
// z is the axis ((0,0,1) when absent or zero); x is the ref_direction made
// square to z, or without one (1,0,0) made square to z ((0,1,0) when z is
// along x): ISO 10303-42's build_axes.
void GetAxis2Placement3DFrame(const stp_axis2_placement_3d* placement, double origin[3], double x[3], double y[3],
                              double z[3]);
// Either kind of axis2_placement; anything else reports message 1001.
void GetPlacement(const stp_axis2_placement& placement, double origin[3], double x[3], double y[3], double z[3]);
void GetPlacementMatrix(const stp_axis2_placement_3d* placement, double frame[12]);
void GetPlacementTransform(const stp_axis2_placement_3d* placement, double matrix[16]);
void FrameToMatrix(const double frame[12], double matrix[16]);
void MatrixToFrame(const double matrix[16], double frame[12]);
// An item_defined_transformation maps transform_item_1 onto transform_item_2:
// M(item_2) times the inverse of M(item_1). Items that are no
// axis2_placement_3d, and functionally defined transformations, report
// message 1001 and count as the identity.
void GetTransform(const stp_transformation& transformation, double matrix[16]);
void GetTransformMatrix(const stp_transformation& transformation, double frame[12]);
// M(a) times M(b), in frame form.
void ComposeTransforms(const stp_axis2_placement_3d* a, const stp_axis2_placement_3d* b, double frame[12]);
// scale times the operator's axes (ISO 10303-42 base_axis: absent axes get
// their defaults) as columns 0 to 2, local_origin as column 3. Identity for null.
void GetTransformationOperatorMatrix(const stp_cartesian_transformation_operator* op, double matrix[16]);
// point + t normal with t = normal.plane_point - normal.point (the normal is not normalised).
void ProjectPointOnPlane(const double plane_point[3], const double normal[3], const double point[3], double out[3],
                         double* distance = nullptr);
// Corners in the order (min,min,min), (max,min,min), (min,max,min), (min,min,max),
// (max,max,min), (max,min,max), (min,max,max), (max,max,max); 24 doubles.
void GetBoxCorners(const double box[6], double corners[24]);
// Smallest and largest signed distance (corner - origin) . direction over the box's corners.
void GetBoxExtentAlongDirection(const double box_min[3], const double box_max[3], const double origin[3],
                                const double direction[3], double* lo, double* hi);

// New instances in the toolkit's current design; null without one.
stp_cartesian_point* NewCartesianPoint(double x, double y, double z, const char* name);
stp_direction* NewDirection(double x, double y, double z, const char* name);
stp_axis2_placement_3d* NewAxis2Placement3D(stp_cartesian_point* location, stp_direction* axis,
                                            stp_direction* ref_direction, const char* name);

}  // namespace STEPUtil
