#pragma once
// Helpers the curve classes share.

#include "opennurbs/Point.h"

namespace opennurbs_detail {

// The part [a, b] (a <= b) of the domain a length or closest-point query
// covers: the whole domain, or sub_domain when it lies inside it (up to
// rounding). False when it does not.
bool QueryRange(const ON_Interval& domain, const ON_Interval* sub_domain, double* a, double* b);

// fractional_tolerance as the length functions use it.
double LengthTolerance(double fractional_tolerance);

// Parameter in [a, b] of the point of segment p0 (at t0) .. p1 (at t1)
// closest to point, the segment clipped to [a, b] first; false when the
// segment lies outside [a, b].
bool ClosestOnSegment(const ON_3dPoint& p0, double t0, const ON_3dPoint& p1, double t1, double a, double b,
                      const ON_3dPoint& point, double* t, double* distance);

}  // namespace opennurbs_detail
