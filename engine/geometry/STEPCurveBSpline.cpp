// b-spline curves of every form and polylines.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "core/MessageCatalogue.h"
#include "geometry/GeometryReading.h"
#include "geometry/STEPCurve.h"
#include "geometry/STEPCurveInternal.h"
#include "geometry/STEPPoint.h"

using namespace stepcurve;

namespace {

// Message numbers handed to ReportMessage: 2001 when a curve kind is not handled here, 2007 for
// knots that do not fit the curve.
constexpr int kUnsupportedCurve = 2001;
constexpr int kInvalidKnots = 2007;
// Within this distance two control points are the same point (seam test).
constexpr double kSeamDistance = 1e-6;

// The entity id goes out as decimal text, the message's only argument.
void ReportInvalidKnots(const char* context, unsigned long id) {
  const std::string argument = std::to_string(id);
  ReportMessage(context, kInvalidKnots, argument.c_str());
}

// A degree the NURBS library can take at all (an absent one reads as ROSE_NULL_INT).
bool PlausibleDegree(long degree) { return degree >= 1 && degree < kNbMaxOrder; }

// The curve's control points, four values (w x, w y, w z, w) each; none when
// they cannot be read.
std::vector<double> ControlPoints(const stp_b_spline_curve* curve) {
  int count = 0;
  std::vector<double> points;
  // GetControlPoints clears the vector first and leaves it empty on any rejection, so callers
  // detect failure by a point count (size / 4) of zero.
  STEPCurve::GetControlPoints(curve, &count, &points);
  return points;
}

// A loaded curve trimmed and turned for its use: p1 alone is a parameter range
// of the curve as stored (trimmed first, then turned); p1 and p2 are end points
// of the curve as used (turned first); neither: only turned.
NbcHandle TrimAndOrient(const FileUnits& units, NbcHandle curve, bool sense, const double* p1, const double* p2,
                        bool join) {
  // Parameter values refer to the curve as stored, so it is trimmed before it is turned. The order
  // of the pair does not matter: p1 = {3, 1} trims to the range {1, 3}.
  if (p1 != nullptr && p2 == nullptr) {
    const double range[2] = {std::min(p1[0], p1[1]), std::max(p1[0], p1[1])};
    STEPCurve::TrimCurve(units, &curve, range, nullptr, false);
    if (!sense) Reverse(&curve);
    return curve;
  }
  // End points refer to the curve as used, so it is turned first and then trimmed. With neither p1
  // nor p2, TrimCurve receives two nulls.
  if (!sense) Reverse(&curve);
  STEPCurve::TrimCurve(units, &curve, p1, p2, join);
  return curve;
}

// Knot lists expanded by their multiplicities, at most `limit` values (what
// the curve can use); total is the full count, capped far above any real one.
std::vector<double> ExpandKnots(const ListOfDouble* knots, const ListOfInteger* multiplicities, long limit,
                                long* total) {
  // 2^40 keeps the running total from overflowing when a file gives huge multiplicities, yet stays
  // far above any real knot count.
  constexpr long kCap = 1L << 40;
  std::vector<double> expanded;
  *total = 0;
  for (std::size_t j = 0; j < knots->size(); ++j) {
    // A knot without a matching multiplicity, or with one below 1, adds nothing to either the
    // vector or the total.
    const int64_t m = j < multiplicities->size() ? multiplicities->get(j) : 0;
    if (m < 1) continue;
    *total = std::min(kCap, *total + static_cast<long>(std::min<int64_t>(m, kCap)));
    // Copying stops at limit but total keeps counting, so callers can compare total with what the
    // curve needs. Example: knots {0, 1}, multiplicities {3, 3}, limit 5 gives {0, 0, 0, 1, 1} and
    // a total of 6.
    for (int64_t i = 0; i < m && static_cast<long>(expanded.size()) < limit; ++i) expanded.push_back(knots->get(j));
  }
  return expanded;
}

// A degree-1 curve of two coincident points gets the unit knot vector.
void FixDegenerateLinear(const FileUnits& units, int count, std::vector<double>& knots, const double* points) {
  // Only a two-point curve with four knots, which is degree 1, qualifies.
  if (count != 2 || knots.size() != 4) return;
  const double tolerance = units.UnitPointTolerance;
  // points + 4 is the second control point, since each point takes four values.
  if (Distance(points, points + 4) >= tolerance) return;
  // Every step between neighbouring knots must be within tolerance, so the whole parameter range
  // is nearly empty. Example: {0, 0, 0, 0} becomes {0, 0, 1, 1}.
  for (int i = 0; i < 3; ++i)
    if (knots[i + 1] - knots[i] > tolerance) return;
  knots = {0.0, 0.0, 1.0, 1.0};
}

// Returns the first item of the reference curve of the pcurve chosen by master_representation, if
// that item is a b_spline_curve_with_knots. code is set to 4 for an unset entry, 5 for a null
// first item and 0 for another item type. Other null returns leave code untouched.
const stp_b_spline_curve_with_knots* PreferredUVCurve(const stp_surface_curve* surface_curve, int* code) {
  const auto preference = surface_curve->master_representation();
  // Any preference other than pcurve_s1 or pcurve_s2 leaves index at -1, and the function returns
  // null.
  int index = -1;
  if (preference == stp_preferred_surface_curve_representation::pcurve_s1) index = 0;
  if (preference == stp_preferred_surface_curve_representation::pcurve_s2) index = 1;
  const ListOfstp_pcurve_or_surface* geometry = surface_curve->associated_geometry();
  if (index < 0 || geometry == nullptr || geometry->size() <= static_cast<std::size_t>(index)) return nullptr;
  const stp_pcurve_or_surface entry = geometry->get(index);
  if (!entry.isSet()) {
    *code = 4;
    return nullptr;
  }
  const stp_pcurve* pcurve = entry.is_pcurve() ? entry._pcurve() : nullptr;
  if (pcurve == nullptr || pcurve->reference_to_curve() == nullptr) return nullptr;
  const SetOfstp_representation_item* items = pcurve->reference_to_curve()->items();
  if (items == nullptr || items->empty()) return nullptr;
  RoseObject* first = items->getObject(0);
  const auto* bspline = rose_cast<stp_b_spline_curve_with_knots>(first);
  if (bspline == nullptr) {
    *code = first == nullptr ? 5 : 0;
    return nullptr;
  }
  return bspline;
}

}  // namespace

// All or nothing: on any rejection count stays 0 and points stays empty.
void STEPCurve::GetControlPoints(const stp_b_spline_curve* curve, int* count, std::vector<double>* points) {
  *count = 0;
  points->clear();
  const ListOfstp_cartesian_point* list = curve != nullptr ? curve->control_points_list() : nullptr;
  if (list == nullptr || list->size() < 1 || list->size() > static_cast<std::size_t>(kNbMaxControlPoints)) return;
  const int n = static_cast<int>(list->size());
  const ListOfDouble* weights = nullptr;
  if (const auto* rational = rose_cast<stp_rational_b_spline_curve>(curve)) {
    weights = rational->weights_data();
    // Every point needs its own positive weight.
    if (weights == nullptr || weights->size() < list->size()) return;
    for (int i = 0; i < n; ++i) {
      const double w = weights->get(i);
      // !(w > 0.0) also rejects NaN, which fails every comparison.
      if (!(w > 0.0) || !std::isfinite(w)) return;
    }
  }
  // A control point that is missing (a dangling reference) has no place.
  for (int i = 0; i < n; ++i)
    if (list->get(i) == nullptr) return;
  std::vector<double> out(4 * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    double xyz[3] = {0, 0, 0};
    STEPPoint::GetCoordinates(list->get(i), xyz, -1.0);
    const double w = weights != nullptr ? weights->get(i) : 1.0;
    // Points are stored homogeneous, scaled by their weight. Example: (1, 2, 3) with weight 2
    // gives (2, 4, 6, 2). A non-rational curve uses weight 1.
    for (int j = 0; j < 3; ++j) out[4 * i + j] = w * xyz[j];
    out[4 * i + 3] = w;
  }
  *count = n;
  *points = std::move(out);
}

// Equal neighbours pass, since repeated knots are allowed. Fewer than two knots count as failure.
bool STEPCurve::IsNonDecreasing(const double* knots, int count) {
  if (knots == nullptr || count < 2) return false;
  for (int i = 1; i < count; ++i)
    if (knots[i] < knots[i - 1]) return false;
  return true;
}

void STEPCurve::SetBSplineCurveFlags(const FileUnits& units, const stp_b_spline_curve* step_curve, NbcHandle* curve,
                                     int analytic_mask) {
  if (step_curve == nullptr || curve == nullptr || *curve == nullptr) return;
  const Tolerances tol(units);
  // A closed_curve flag of True marks the curve closed as given. Otherwise its ends are tested
  // against the file's tolerances.
  if (step_curve->closed_curve() == RoseLogical::True) {
    ac_SetNbcOpnCls(*curve, 1);
  } else {
    gm_CheckNbcOpnCls(tol.record, tol.record[0], *curve);
  }
  int count = 0;
  ac_GetNbcNumCpt(*curve, &count);
  int tag = -1;
  // Bits of analytic_mask enable each tag: 1 line, 2 circle, 4 ellipse, 8 hyperbola, 16 parabola.
  // A form whose bit is clear keeps tag -1.
  switch (step_curve->curve_form()) {
    case stp_b_spline_curve_form::circular_arc:
      if (analytic_mask & 2) tag = kNbcCircle;
      break;
    case stp_b_spline_curve_form::elliptic_arc:
      if (analytic_mask & 4) tag = kNbcEllipse;
      break;
    case stp_b_spline_curve_form::parabolic_arc:
      if (analytic_mask & 16) tag = kNbcParabola;
      break;
    case stp_b_spline_curve_form::hyperbolic_arc:
      if (analytic_mask & 8) tag = kNbcHyperbola;
      break;
    default: break;
  }
  // A curve with no arc tag and exactly two control points, as counted on the built curve, becomes
  // a line when bit 1 is set.
  if (tag == -1 && count == 2 && (analytic_mask & 1)) tag = kNbcLine;
  ac_SetNbcType(*curve, tag);
  int rational = 0;
  gm_CheckNbcRational(kTiny, *curve, &rational);
  int changed = 0;
  NbcHandle clamped = nullptr;
  // Only a successful call that reports a change swaps the curve, and Replace frees the old one.
  if (nwMltTermKnt(*curve, &changed, &clamped) == 0 && changed != 0) Replace(curve, clamped);
}

NbcHandle STEPCurve::FinishBSpline(const stp_b_spline_curve* step_curve, int order, int count,
                                   std::vector<double>& points, std::vector<double>& knots, bool sense,
                                   const double* p1, const double* p2, bool join) {
  NbcHandle curve = nullptr;
  // points holds four values per control point, and knots must hold order + count values. A failed
  // build returns null before any flags are set.
  if (nwStNURB(order, count, std::span<const double>(points), std::span<const double>(knots), &curve) != 0)
    return nullptr;
  SetBSplineCurveFlags(Reading.Units, step_curve, &curve, AnalyticMask);
  // join stays true only for a curve whose ends meet within kSeamDistance and whose two trim
  // points both lie off that seam. Callers pass join true only with both p1 and p2 set.
  if (join) {
    // The curve's own ends, not its first and last control points: a closed
    // curve in periodic form (unclamped knots) starts between them.
    double start[3];
    double end[3];
    gm_GetNbcTerminals(curve, start, end);
    join = Distance(start, end) < kSeamDistance && Distance(p1, start) > kSeamDistance &&
           Distance(p2, end) > kSeamDistance;
  }
  return TrimAndOrient(Reading.Units, curve, sense, p1, p2, join);
}

NbcHandle STEPCurve::LoadBSplineCurve(const stp_b_spline_curve* curve, bool sense, const double* p1, const double* p2) {
  // The uniform, quasi-uniform and Bézier kinds are tested before b_spline_curve_with_knots.
  // TypeName names the kind in later messages.
  if (rose_cast<stp_uniform_curve>(curve)) {
    TypeName = "uniform_curve";
    return LoadUniformCurve(curve, sense, p1, p2);
  }
  if (rose_cast<stp_quasi_uniform_curve>(curve)) {
    TypeName = "quasi_uniform_curve";
    return LoadQuasiUniformCurve(curve, sense, p1, p2);
  }
  if (rose_cast<stp_bezier_curve>(curve)) {
    TypeName = "bezier_curve";
    return LoadBezierCurve(curve, sense, p1, p2);
  }
  if (const auto* with_knots = rose_cast<stp_b_spline_curve_with_knots>(curve)) {
    TypeName = "b_spline_curve_with_knots";
    return LoadBSplineCurveWithKnots(with_knots, sense, p1, p2);
  }
  ReportMessage("LoadBSplineCurve", kUnsupportedCurve, "Unknown");
  return nullptr;
}

NbcHandle STEPCurve::LoadBSplineCurveWithKnots(const stp_b_spline_curve_with_knots* curve, bool sense, const double* p1,
                                               const double* p2) {
  const long degree = curve->degree();
  const ListOfDouble* knot_list = curve->knots();
  const ListOfInteger* multiplicities = curve->knot_multiplicities();
  // The degree is checked before order = degree + 1 is formed.
  if (knot_list == nullptr || multiplicities == nullptr || !PlausibleDegree(degree)) return nullptr;
  const long order = degree + 1;
  std::vector<double> points = ControlPoints(curve);
  const int count = static_cast<int>(points.size() / 4);
  if (count == 0 || knot_list->empty()) return nullptr;
  const unsigned long id = curve->entityId();
  long total = 0;
  std::vector<double> knots = ExpandKnots(knot_list, multiplicities, count + order, &total);
  if (total == 0) return nullptr;
  // Any mismatch is reported, surplus included. Example: 4 points at order 3 need 7 knots. A total
  // of 6 is reported once and returns null. A total of 8 is reported, the first 7 are used, and
  // the curve is built if they are non-decreasing.
  if (total != count + order) ReportInvalidKnots("LoadBSplineCurveWithKnots", id);
  // Too few knots cannot make the curve; surplus ones are ignored.
  if (total < count + order || !IsNonDecreasing(knots.data(), static_cast<int>(knots.size()))) {
    // With enough knots, unsorted knots fail here, so a total above the need is reported twice.
    if (total >= count + order) ReportInvalidKnots("LoadBSplineCurveWithKnots", id);
    return nullptr;
  }
  FixDegenerateLinear(Reading.Units, count, knots, points.data());
  // The seam is joined only when the file flags the curve closed and both end points are given.
  const bool join = curve->closed_curve() == RoseLogical::True && p1 != nullptr && p2 != nullptr;
  return FinishBSpline(curve, static_cast<int>(order), count, points, knots, sense, p1, p2, join);
}

NbcHandle STEPCurve::LoadUniformCurve(const stp_b_spline_curve* curve, bool sense, const double* p1, const double* p2) {
  const long d = curve->degree();
  if (!PlausibleDegree(d)) return nullptr;
  std::vector<double> points = ControlPoints(curve);
  const int n = static_cast<int>(points.size() / 4);
  if (n == 0) return nullptr;
  std::vector<double> knots;
  // Knots run from -d to n in steps of 1, n + d + 1 values in all. Example: d = 2 and n = 4 give
  // -2, -1, 0, 1, 2, 3, 4, seven values for order 3.
  for (long i = 0; i <= n + d; ++i) knots.push_back(static_cast<double>(i - d));
  return FinishBSpline(curve, static_cast<int>(d + 1), n, points, knots, sense, p1, p2, false);
}

NbcHandle STEPCurve::LoadQuasiUniformCurve(const stp_b_spline_curve* curve, bool sense, const double* p1,
                                           const double* p2) {
  const long d = curve->degree();
  if (!PlausibleDegree(d)) return nullptr;
  const long k = d + 1;
  std::vector<double> points = ControlPoints(curve);
  const int n = static_cast<int>(points.size() / 4);
  if (n == 0) return nullptr;
  // Clamped ends need at least order-many points.
  if (n < k) return nullptr;
  std::vector<double> knots(static_cast<std::size_t>(k), 0.0);
  for (long i = 1; i <= n - k; ++i) knots.push_back(static_cast<double>(i));
  // Example: d = 2 and n = 5 give 0, 0, 0, 1, 2, 3, 3, 3, which is n + k = 8 knots.
  for (long i = 0; i < k; ++i) knots.push_back(static_cast<double>(n - k + 1));
  return FinishBSpline(curve, static_cast<int>(k), n, points, knots, sense, p1, p2, false);
}

NbcHandle STEPCurve::LoadBezierCurve(const stp_b_spline_curve* curve, bool sense, const double* p1, const double* p2) {
  const long d = curve->degree();
  if (!PlausibleDegree(d)) return nullptr;
  const long k = d + 1;
  std::vector<double> points = ControlPoints(curve);
  const int n = static_cast<int>(points.size() / 4);
  if (n == 0) return nullptr;
  // Piecewise Bézier knots: segments of d points after the first, each inner
  // knot repeated d times. Any other count has no Bézier reading.
  if (d < 1 || n < k || (n - 1) % d != 0) {
    ReportInvalidKnots("LoadBezierCurve", curve->entityId());
    return nullptr;
  }
  // Example: d = 3 and n = 7 give two segments and knots 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2, which is
  // n + k = 11.
  const long segments = (n - 1) / d;
  std::vector<double> knots(static_cast<std::size_t>(k), 0.0);
  for (long s = 1; s < segments; ++s)
    for (long i = 0; i < d; ++i) knots.push_back(static_cast<double>(s));
  for (long i = 0; i < k; ++i) knots.push_back(static_cast<double>(segments));
  return FinishBSpline(curve, static_cast<int>(k), n, points, knots, sense, p1, p2, false);
}

NbcHandle STEPCurve::LoadPolyline(const stp_polyline* polyline, bool sense, const double* p1, const double* p2) {
  const ListOfstp_cartesian_point* list = polyline->points();
  if (list == nullptr || list->size() < 2 || list->size() > static_cast<std::size_t>(kNbMaxControlPoints))
    return nullptr;
  const int n = static_cast<int>(list->size());
  std::vector<double> points(4 * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // A dangling vertex reference rejects the whole polyline.
    if (list->get(i) == nullptr) return nullptr;
    double xyz[3] = {0, 0, 0};
    STEPPoint::GetCoordinates(list->get(i), xyz, -1.0);
    for (int j = 0; j < 3; ++j) points[4 * i + j] = xyz[j];
    points[4 * i + 3] = 1.0;
  }
  std::vector<double> knots;
  knots.reserve(static_cast<std::size_t>(n) + 2);
  knots.push_back(0.0);
  // Order 2 with knots 0, 0, 1, …, n-1, n-1 puts vertex i at parameter i. Example: three points
  // give 0, 0, 1, 2, 2.
  for (int i = 0; i < n; ++i) knots.push_back(static_cast<double>(i));
  knots.push_back(static_cast<double>(n - 1));
  NbcHandle curve = nullptr;
  // Unlike the b-spline loaders, the polyline does not pass through SetBSplineCurveFlags.
  if (nwStNURB(2, n, std::span<const double>(points), std::span<const double>(knots), &curve) != 0) return nullptr;
  return TrimAndOrient(Reading.Units, curve, sense, p1, p2, false);
}

// Returns 0 both on success and when there is nothing to read, such as no edge_curve, no
// surface_curve, no preferred pcurve or no knot lists. Only the success path writes order and
// count. Error codes: 1 null argument, 2 and 3 failed casts, 4 and 5 from PreferredUVCurve, 10 no
// control points, 20 bad degree or knots, 30 knots that do not fit.
int STEPCurve::GetUVParameter(const FileUnits& units, RoseObject* edge, int* order, int* count,
                              std::vector<double>* knots, std::vector<double>* points) {
  if (edge == nullptr || order == nullptr || count == nullptr) return 1;
  if (!edge->isa("edge_curve")) return 0;
  const auto* edge_curve = rose_cast<stp_edge_curve>(edge);
  if (edge_curve == nullptr) return 2;
  RoseObject* geometry = edge_curve->edge_geometry();
  if (geometry == nullptr || !geometry->isa("surface_curve")) return 0;
  const auto* surface_curve = rose_cast<stp_surface_curve>(geometry);
  if (surface_curve == nullptr) return 3;
  int code = 0;
  const stp_b_spline_curve_with_knots* uv = PreferredUVCurve(surface_curve, &code);
  // A null curve whose code stayed 0 returns 0 with the outputs untouched.
  if (uv == nullptr) return code;
  if (uv->knots() == nullptr || uv->knot_multiplicities() == nullptr) return 0;
  const long degree = uv->degree();
  if (!PlausibleDegree(degree)) return 20;
  int n = 0;
  std::vector<double> control;
  GetControlPoints(uv, &n, &control);
  if (n == 0) return 10;
  if (uv->knots()->empty()) return 20;
  long total = 0;
  std::vector<double> expanded = ExpandKnots(uv->knots(), uv->knot_multiplicities(), n + degree + 1, &total);
  if (total <= 0) return 20;
  // Messages name the 3D curve's id, or 0 when there is none.
  const unsigned long id = surface_curve->curve_3d() != nullptr ? surface_curve->curve_3d()->entityId() : 0;
  // Too few knots for the points: the loop loader would read past them.
  if (total != n + degree + 1) ReportInvalidKnots("GetUVParameter", id);
  if (total < n + degree + 1 || !IsNonDecreasing(expanded.data(), static_cast<int>(expanded.size()))) {
    if (total >= n + degree + 1) ReportInvalidKnots("GetUVParameter", id);
    return 30;
  }
  FixDegenerateLinear(units, n, expanded, control.data());
  *order = static_cast<int>(degree + 1);
  *count = n;
  // knots and points are optional. The other outputs are written regardless.
  if (knots != nullptr) *knots = std::move(expanded);
  if (points != nullptr) *points = std::move(control);
  return 0;
}
