// Kernel curves as STEP curves: analytic, b-spline and trimmed curves.

#include <cmath>

#include "geometry/STEPCurve.h"
#include "geometry/STEPCurveInternal.h"
#include "geometry/STEPPoint.h"

using namespace stepcurve;

namespace {

// Every list and entity in this file is created in the design that is current in rose_context.
RoseDesign* CurrentDesign() { return rose_context().currentDesign(); }

// A flag of 1 becomes True and 0 becomes False. Any other value, including the initial -1 if the
// call leaves it unwritten, becomes Unknown.
RoseLogical ClosedFlag(NbcHandle curve) {
  int closed = -1;
  ac_GetNbcOpnCls(curve, &closed);
  if (closed == 1) return RoseLogical::True;
  if (closed == 0) return RoseLogical::False;
  return RoseLogical::Unknown;
}

int OrderOf(NbcHandle curve) {
  int order = 0;
  ac_GetNbcOrder(curve, &order);
  return order;
}

bool IsRational(NbcHandle curve) {
  int rational = 0;
  ac_GetNbcRational(curve, &rational);
  return rational != 0;
}

// Fills the attributes every b-spline with knots shares; the instance is
// either the plain entity or the rational complex one.
template <class Entity>
void FillBSpline(Entity* entity, NbcHandle curve, bool force_unspecified, const char* name,
                 ListOfstp_cartesian_point* points, RoseLogical self_intersect, stp_knot_type knot_spec) {
  // Knot values and their multiplicities are built from the curve's full knot sequence.
  ListOfDouble* knots = nullptr;
  ListOfInteger* multiplicities = nullptr;
  STEPCurve::GetKnotsAndMultiplicities(curve, &knots, &multiplicities);
  entity->name(name != nullptr ? name : "");
  // The kernel gives an order, and STEP stores a degree, so the degree is the order minus one.
  entity->degree(OrderOf(curve) - 1);
  entity->control_points_list(points);
  // With force_unspecified, the form is written as unspecified even when the kernel curve has a
  // recognised analytic type.
  entity->curve_form(force_unspecified ? stp_b_spline_curve_form::unspecified : STEPCurve::GetCurveForm(curve));
  entity->closed_curve(ClosedFlag(curve));
  entity->self_intersect(self_intersect);
  entity->knot_multiplicities(multiplicities);
  entity->knots(knots);
  entity->knot_spec(knot_spec);
}

// Each homogeneous point is divided by its weight to give its Cartesian position. When uv is set,
// points are made with CreateUVPoint, which takes no writing context. The list is returned only if
// every point has a finite positive weight.
ListOfstp_cartesian_point* ControlPoints(GeometryWriting& writing, NbcHandle curve, ListOfDouble** weights, bool uv) {
  RoseDesign* design = CurrentDesign();
  int n = 0;
  if (curve == nullptr || design == nullptr || ac_GetNbcNumCpt(curve, &n) != 0) return nullptr;
  auto* points = ListOfstp_cartesian_point::create(design);
  ListOfDouble* weight_list = weights != nullptr ? ListOfDouble::create(design) : nullptr;
  for (int i = 0; i < n; ++i) {
    double h[3] = {0, 0, 0};
    double w = 0.0;
    ac_GetNbcCptHom(curve, i, h, &w);
    // A point without a positive weight has no place: writing the curve
    // without it would shift every point against the knots.
    if (!(w > kTiny) || !std::isfinite(w)) return nullptr;
    const double xyz[3] = {h[0] / w, h[1] / w, h[2] / w};
    if (uv) {
      points->add(STEPPoint::CreateUVPoint(xyz));
    } else {
      points->add(STEPPoint::CreatePoint(writing, xyz, nullptr));
    }
    if (weight_list != nullptr) weight_list->add(w);
  }
  // The caller's weights pointer is written only on success, so a null return leaves it unchanged.
  if (weights != nullptr) *weights = weight_list;
  return points;
}

// Builds a one-element set whose trim is a Cartesian point.
SetOfstp_trimming_select* PointTrim(GeometryWriting& writing, RoseDesign* design, const double xyz[3]) {
  auto* set = SetOfstp_trimming_select::create(design, RoseAggKind::Set);
  stp_trimming_select select;
  select._cartesian_point(STEPPoint::CreatePoint(writing, xyz, nullptr));
  set->add(select);
  return set;
}

// Builds a one-element set whose trim is a parameter value.
SetOfstp_trimming_select* ParameterTrim(RoseDesign* design, double t) {
  auto* set = SetOfstp_trimming_select::create(design, RoseAggKind::Set);
  stp_trimming_select select;
  select._parameter_value(t);
  set->add(select);
  return set;
}

stp_trimmed_curve* NewTrimmedCurve(RoseDesign* design, const char* name, stp_curve* basis,
                                   SetOfstp_trimming_select* trim_1, SetOfstp_trimming_select* trim_2, bool sense,
                                   stp_trimming_preference preference) {
  // When the basis could not be written, there is no trimmed curve, and the trim sets built by the
  // caller go unattached.
  if (basis == nullptr) return nullptr;
  stp_trimmed_curve* trimmed = stp_trimmed_curve::create(design);
  trimmed->name(name != nullptr ? name : "");
  trimmed->basis_curve(basis);
  trimmed->trim_1(trim_1);
  trimmed->trim_2(trim_2);
  trimmed->sense_agreement(sense);
  trimmed->master_representation(preference);
  return trimmed;
}

}  // namespace

// The mask selects which analytic types may be written: 1 line, 2 circle, 4 ellipse, 8 hyperbola,
// 16 parabola. A curve that is not recognised, or whose analytic creator returns null, falls back
// to a b-spline. That b-spline is rational exactly when the kernel curve has weights.
stp_curve* STEPCurve::CreateCurve(GeometryWriting& writing, NbcHandle curve, unsigned mask,
                                  double recognition_tolerance_mm, bool force_unspecified, const char* name) {
  if (curve == nullptr || CurrentDesign() == nullptr) return nullptr;
  if ((mask & 7u) != 0) {
    dv_Tolerance kernel;
    dv_GetTol(&kernel);
    // The recognition tolerance takes the place of the kernel's first tolerance. The other two
    // kernel tolerances are kept.
    const double record[3] = {recognition_tolerance_mm, kernel.t1, kernel.t2};
    if (gm_AttachAnalyticCurve(record, curve) == 0) {
      int tag = 0;
      ac_GetNbcType(curve, &tag);
      stp_curve* analytic = nullptr;
      if (tag == kNbcLine && (mask & 1u)) analytic = CreateLine(writing, curve, name);
      if (tag == kNbcCircle && (mask & 2u)) analytic = CreateCircle(writing, curve, name);
      if (tag == kNbcEllipse && (mask & 4u)) analytic = CreateEllipse(writing, curve, name);
      if (tag == kNbcParabola && (mask & 16u)) analytic = CreateParabola(writing, curve, name);
      if (tag == kNbcHyperbola && (mask & 8u)) analytic = CreateHyperbola(writing, curve, name);
      if (analytic != nullptr) return analytic;
    }
  }
  if (IsRational(curve))
    return rose_cast<stp_curve>(CreateRationalBSplineCurve(writing, curve, force_unspecified, name));
  return CreateBSplineCurve(writing, curve, force_unspecified, name);
}

// A plain b-spline is written with self_intersect Unknown and an unspecified knot_spec.
stp_b_spline_curve_with_knots* STEPCurve::CreateBSplineCurve(GeometryWriting& writing, NbcHandle curve,
                                                             bool force_unspecified, const char* name) {
  RoseDesign* design = CurrentDesign();
  if (curve == nullptr || design == nullptr) return nullptr;
  ListOfstp_cartesian_point* points = CreateControlPoints(writing, curve, nullptr);
  if (points == nullptr) return nullptr;
  auto* entity = stp_b_spline_curve_with_knots::create(design);
  FillBSpline(entity, curve, force_unspecified, name, points, RoseLogical::Unknown, stp_knot_type::unspecified);
  return entity;
}

// The rational case uses the complex entity; its self_intersect is set to False. Its weights are
// added after the shared attributes, in the same order as the control points.
stp_b_spline_curve_with_knots_and_rational_b_spline_curve* STEPCurve::CreateRationalBSplineCurve(
    GeometryWriting& writing, NbcHandle curve, bool force_unspecified, const char* name) {
  RoseDesign* design = CurrentDesign();
  if (curve == nullptr || design == nullptr) return nullptr;
  ListOfDouble* weights = nullptr;
  ListOfstp_cartesian_point* points = CreateControlPoints(writing, curve, &weights);
  if (points == nullptr) return nullptr;
  auto* entity = stp_b_spline_curve_with_knots_and_rational_b_spline_curve::create(design);
  FillBSpline(entity, curve, force_unspecified, name, points, RoseLogical::False, stp_knot_type::unspecified);
  entity->weights_data(weights);
  return entity;
}

// This writes a parameter-space curve: control points are UV points, the name is empty, and
// knot_spec is piecewise_bezier_knots.
stp_b_spline_curve_with_knots* STEPCurve::CreateBSplineCurveWithKnots(GeometryWriting& writing, NbcHandle curve,
                                                                      bool force_unspecified) {
  RoseDesign* design = CurrentDesign();
  if (curve == nullptr || design == nullptr) return nullptr;
  if (IsRational(curve)) {
    // Without its weights a rational uv curve would be another curve.
    ListOfDouble* weights = nullptr;
    ListOfstp_cartesian_point* points = CreateUVControlPoints(writing, curve, &weights);
    if (points == nullptr) return nullptr;
    auto* entity = stp_b_spline_curve_with_knots_and_rational_b_spline_curve::create(design);
    FillBSpline(entity, curve, force_unspecified, "", points, RoseLogical::Unknown,
                stp_knot_type::piecewise_bezier_knots);
    entity->weights_data(weights);
    // The complex instance is cast through RoseObject so that it can be returned as a plain knots
    // entity.
    return rose_cast<stp_b_spline_curve_with_knots>(static_cast<RoseObject*>(entity));
  }
  ListOfstp_cartesian_point* points = CreateUVControlPoints(writing, curve, nullptr);
  if (points == nullptr) return nullptr;
  auto* entity = stp_b_spline_curve_with_knots::create(design);
  FillBSpline(entity, curve, force_unspecified, "", points, RoseLogical::Unknown,
              stp_knot_type::piecewise_bezier_knots);
  return entity;
}

// Maps the kernel's analytic type tag to a b-spline curve form. Any untagged or other type is
// unspecified.
stp_b_spline_curve_form STEPCurve::GetCurveForm(NbcHandle curve) {
  int tag = 0;
  ac_GetNbcType(curve, &tag);
  switch (tag) {
    case kNbcLine: return stp_b_spline_curve_form::polyline_form;
    case kNbcCircle: return stp_b_spline_curve_form::circular_arc;
    case kNbcEllipse: return stp_b_spline_curve_form::elliptic_arc;
    case kNbcParabola: return stp_b_spline_curve_form::parabolic_arc;
    case kNbcHyperbola: return stp_b_spline_curve_form::hyperbolic_arc;
    default: return stp_b_spline_curve_form::unspecified;
  }
}

// The curve has n + order knots, which are merged into runs of equal values. For example, the
// knots 0,0,0,0.5,1,1,1 give knots [0, 0.5, 1] with multiplicities [3, 1, 3].
void STEPCurve::GetKnotsAndMultiplicities(NbcHandle curve, ListOfDouble** knots, ListOfInteger** multiplicities) {
  RoseDesign* design = CurrentDesign();
  *knots = ListOfDouble::create(design);
  *multiplicities = ListOfInteger::create(design);
  int n = 0;
  int order = 0;
  ac_GetNbcNumCpt(curve, &n);
  ac_GetNbcOrder(curve, &order);
  double run_start = 0.0;
  int64_t run_length = 0;
  for (int i = 0; i < n + order; ++i) {
    double knot = 0.0;
    ac_GetNbcKnot(curve, i, &knot);
    // Each knot is compared with the first knot of its run, not the one just before it. A knot
    // joins the run only while it stays within kTiny of that start.
    if (run_length > 0 && std::fabs(knot - run_start) <= kTiny) {
      ++run_length;
      continue;
    }
    if (run_length > 0) {
      (*knots)->add(run_start);
      (*multiplicities)->add(run_length);
    }
    run_start = knot;
    run_length = 1;
  }
  // The last run is never followed by a differing knot, so it is added here.
  if (run_length > 0) {
    (*knots)->add(run_start);
    (*multiplicities)->add(run_length);
  }
}

ListOfstp_cartesian_point* STEPCurve::CreateControlPoints(GeometryWriting& writing, NbcHandle curve,
                                                          ListOfDouble** weights) {
  return ControlPoints(writing, curve, weights, false);
}

ListOfstp_cartesian_point* STEPCurve::CreateUVControlPoints(GeometryWriting& writing, NbcHandle curve,
                                                            ListOfDouble** weights) {
  return ControlPoints(writing, curve, weights, true);
}

stp_line* STEPCurve::CreateLine(GeometryWriting& writing, NbcHandle curve, const char* name) {
  AcHandle analytic = nullptr;
  RoseDesign* design = CurrentDesign();
  if (curve == nullptr || design == nullptr || ac_GetNbcLine(curve, &analytic) != 0) return nullptr;
  // For example, with o=(0,0,0), d=(1,0,0), s=2 and e=5, pnt is (2,0,0) and the vector is (3,0,0).
  double o[3], d[3], s = 0.0, e = 0.0;
  if (ac_GetLineParam(analytic, o, d, &s, &e) != 0) return nullptr;
  stp_line* line = stp_line::create(design);
  line->name(name != nullptr ? name : "");
  // pnt is the start of the segment, so parameters 0 and 1 are its two ends.
  const double start[3] = {o[0] + s * d[0], o[1] + s * d[1], o[2] + s * d[2]};
  const double v[3] = {d[0] * (e - s), d[1] * (e - s), d[2] * (e - s)};
  line->pnt(STEPPoint::CreatePoint(writing, start, nullptr));
  line->dir(STEPPoint::CreateVector(writing, v));
  return line;
}

stp_circle* STEPCurve::CreateCircle(GeometryWriting& writing, NbcHandle curve, const char* name) {
  AcHandle analytic = nullptr;
  RoseDesign* design = CurrentDesign();
  if (curve == nullptr || design == nullptr || ac_GetNbcCircle(curve, &analytic) != 0) return nullptr;
  double c[3], x[3], y[3], r = 0.0;
  if (ac_GetCircleParam(analytic, c, x, y, &r) != 0) return nullptr;
  stp_circle* circle = stp_circle::create(design);
  circle->name(name != nullptr ? name : "");
  double z[3];
  // The placement's axis is x cross y, and its reference direction is x, so the kernel's start
  // direction is kept.
  Cross(x, y, z);
  circle->position(STEPPoint::CreateAxis2Placement(writing, c, z, x));
  circle->radius(r);
  return circle;
}

stp_ellipse* STEPCurve::CreateEllipse(GeometryWriting& writing, NbcHandle curve, const char* name) {
  AcHandle analytic = nullptr;
  RoseDesign* design = CurrentDesign();
  if (curve == nullptr || design == nullptr || ac_GetNbcEllipse(curve, &analytic) != 0) return nullptr;
  double c[3], x[3], y[3], a = 0.0, b = 0.0;
  if (ac_GetEllipseParam(analytic, c, x, y, &a, &b) != 0) return nullptr;
  stp_ellipse* ellipse = stp_ellipse::create(design);
  ellipse->name(name != nullptr ? name : "");
  double z[3];
  Cross(x, y, z);
  ellipse->position(STEPPoint::CreateAxis2Placement(writing, c, z, x));
  ellipse->semi_axis_1(a);
  ellipse->semi_axis_2(b);
  return ellipse;
}

stp_parabola* STEPCurve::CreateParabola(GeometryWriting& writing, NbcHandle curve, const char* name) {
  AcHandle analytic = nullptr;
  RoseDesign* design = CurrentDesign();
  if (curve == nullptr || design == nullptr || ac_GetNbcParabora(curve, &analytic) != 0) return nullptr;
  double v[3], a1[3], a2[3], k = 0.0;
  // A k near zero is refused because focal_dist divides by it. With k=0.5, focal_dist is 0.5.
  if (ac_GetParaboraParam(analytic, v, a1, a2, &k) != 0 || std::fabs(k) < kTiny) return nullptr;
  double z[3];
  // The axis is a2 cross a1, and the reference direction is a2, so a2 lies along the placement's x
  // axis.
  Cross(a2, a1, z);
  const stp_axis2_placement position = STEPPoint::CreateAxis2Placement(writing, v, z, a2);
  stp_parabola* parabola = stp_parabola::create(design);
  parabola->name(name != nullptr ? name : "");
  parabola->position(position);
  parabola->focal_dist(0.25 / k);
  return parabola;
}

stp_hyperbola* STEPCurve::CreateHyperbola(GeometryWriting& writing, NbcHandle curve, const char* name) {
  AcHandle analytic = nullptr;
  RoseDesign* design = CurrentDesign();
  if (curve == nullptr || design == nullptr || ac_GetNbcHyperbola(curve, &analytic) != 0) return nullptr;
  double c[3], x[3], y[3], a = 0.0, b = 0.0;
  if (ac_GetHyperbolaParam(analytic, c, x, y, &a, &b) != 0) return nullptr;
  double z[3];
  // The axis is x cross y, and the reference direction is x, as with the circle and the ellipse.
  Cross(x, y, z);
  const stp_axis2_placement position = STEPPoint::CreateAxis2Placement(writing, c, z, x);
  stp_hyperbola* hyperbola = stp_hyperbola::create(design);
  hyperbola->name(name != nullptr ? name : "");
  hyperbola->position(position);
  hyperbola->semi_axis(a);
  hyperbola->semi_imag_axis(b);
  return hyperbola;
}

// Both trims are Cartesian points, and the trimmed curve prefers its Cartesian trims. The basis is
// written with the same mask and tolerance rules as CreateCurve.
stp_trimmed_curve* STEPCurve::CreateTrimmedCurveByPoints(GeometryWriting& writing, NbcHandle curve, unsigned mask,
                                                         double recognition_tolerance_mm, bool force_unspecified,
                                                         bool sense, const double start[3], const double end[3],
                                                         const char* name) {
  RoseDesign* design = CurrentDesign();
  if (curve == nullptr || design == nullptr || start == nullptr || end == nullptr) return nullptr;
  SetOfstp_trimming_select* trim_1 = PointTrim(writing, design, start);
  SetOfstp_trimming_select* trim_2 = PointTrim(writing, design, end);
  stp_curve* basis = CreateCurve(writing, curve, mask, recognition_tolerance_mm, force_unspecified, name);
  return NewTrimmedCurve(design, name, basis, trim_1, trim_2, sense, stp_trimming_preference::cartesian);
}

// The trims are parameters 0 and 1, and the parameter trims are preferred.
stp_trimmed_curve* STEPCurve::CreateUnitTrimmedCurve(GeometryWriting& writing, NbcHandle curve, unsigned mask,
                                                     double recognition_tolerance_mm, bool force_unspecified,
                                                     bool sense, const char* name) {
  RoseDesign* design = CurrentDesign();
  if (curve == nullptr || design == nullptr) return nullptr;
  SetOfstp_trimming_select* trim_1 = ParameterTrim(design, 0.0);
  SetOfstp_trimming_select* trim_2 = ParameterTrim(design, 1.0);
  stp_curve* basis = CreateCurve(writing, curve, mask, recognition_tolerance_mm, force_unspecified, name);
  return NewTrimmedCurve(design, name, basis, trim_1, trim_2, sense, stp_trimming_preference::parameter);
}

// This overload without parameters trims at 0 and 1 through CreateUnitTrimmedCurve.
stp_trimmed_curve* STEPCurve::CreateTrimmedCurveByParameters(GeometryWriting& writing, NbcHandle curve, unsigned mask,
                                                             double recognition_tolerance_mm, bool force_unspecified,
                                                             bool sense, const char* name) {
  return CreateUnitTrimmedCurve(writing, curve, mask, recognition_tolerance_mm, force_unspecified, sense, name);
}

stp_trimmed_curve* STEPCurve::CreateTrimmedCurveByParameters(GeometryWriting& writing, NbcHandle curve, unsigned mask,
                                                             double recognition_tolerance_mm, bool force_unspecified,
                                                             bool sense, double t1, double t2, const char* name) {
  RoseDesign* design = CurrentDesign();
  if (curve == nullptr || design == nullptr) return nullptr;
  SetOfstp_trimming_select* trim_1 = ParameterTrim(design, t1);
  SetOfstp_trimming_select* trim_2 = ParameterTrim(design, t2);
  // The basis is written with an empty name, and only the trimmed curve carries name.
  stp_curve* basis = CreateCurve(writing, curve, mask, recognition_tolerance_mm, force_unspecified, "");
  return NewTrimmedCurve(design, name, basis, trim_1, trim_2, sense, stp_trimming_preference::parameter);
}
