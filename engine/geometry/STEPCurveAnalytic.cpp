// Lines and conics.

#include <algorithm>

#include "core/STEPUtilPlacements.h"
#include "ferrik/Ferrik.h"
#include "geometry/GeometryReading.h"
#include "geometry/STEPCurve.h"
#include "geometry/STEPCurveInternal.h"
#include "geometry/STEPPoint.h"

using namespace stepcurve;

namespace {

// A STEP real counts as missing when it holds the toolkit's null value or is NaN or infinite.
bool IsMissing(double value) { return value == ROSE_NULL_REAL || !std::isfinite(value); }

// Whether a short arc is widened to the full conic.
bool WidenShortArc(const GeometryReading& reading, int mode) {
  // Mode 2 widens every short arc. Mode 1 widens all but those in files from kCadIdV4 or
  // kCadIdAutodesk. Any other mode widens none.
  if (mode == 2) return true;
  if (mode == 1) return reading.OriginatingCadId != kCadIdV4 && reading.OriginatingCadId != kCadIdAutodesk;
  return false;
}

// Frame of a conic; the circle, ellipse and hyperbola are built in the
// mirrored frame for a false sense.
bool ConicFrame(const stp_conic* conic, bool mirror, double c[3], double x[3], double y[3], double z[3]) {
  const stp_axis2_placement position = conic->position();
  if (!position.isSet() || position.object() == nullptr) return false;
  STEPUtil::GetPlacement(position, c, x, y, z);
  // Mirroring flips z and rebuilds y as z × x, so y is reversed while x stays. Angles measured
  // from x then run the other way round, which traverses the conic backwards.
  if (mirror) {
    for (int i = 0; i < 3; ++i) z[i] = -z[i];
    Cross(z, x, y);
  }
  return true;
}

// Conic angles for two STEP parameters (angles in the file's unit).
void ConicParameterRange(const FileUnits& units, const double* p1, bool sense, double* a0, double* a1) {
  *a0 = units.AngleUnitFactor * p1[0];
  *a1 = units.AngleUnitFactor * p1[1];
  // With the sense, an end below the start means the range crosses angle 0: STEP (300°, 60°)
  // becomes −60° .. 60°. Against it, each angle θ reads as 2π − θ in the mirrored frame, so (60°,
  // 300°) gives 300° and 60°, and the start then drops a full turn to −60°.
  if (sense) {
    if (*a1 < *a0) *a0 -= kTwoPi;
  } else {
    *a0 = kTwoPi - *a0;
    *a1 = kTwoPi - *a1;
    if (*a0 > *a1) *a0 -= kTwoPi;
  }
}

}  // namespace

// Each kind records its type name and the mask bit it is checked against. An entity of none of the
// five kinds keeps bit 0 and returns null.
NbcHandle STEPCurve::LoadAnalyticCurve(RoseObject* entity, bool sense, const double* p1, const double* p2) {
  NbcHandle curve = nullptr;
  int bit = 0;
  if (const auto* line = rose_cast<stp_line>(entity)) {
    TypeName = "line";
    bit = 1;
    curve = LoadLine(line, sense, p1, p2);
  } else if (const auto* circle = rose_cast<stp_circle>(entity)) {
    TypeName = "circle";
    bit = 2;
    curve = LoadCircle(circle, sense, p1, p2);
  } else if (const auto* ellipse = rose_cast<stp_ellipse>(entity)) {
    TypeName = "ellipse";
    bit = 4;
    curve = LoadEllipse(ellipse, sense, p1, p2);
  } else if (const auto* parabola = rose_cast<stp_parabola>(entity)) {
    TypeName = "parabola";
    bit = 16;
    curve = LoadParabola(parabola, sense, p1, p2);
  } else if (const auto* hyperbola = rose_cast<stp_hyperbola>(entity)) {
    TypeName = "hyperbola";
    bit = 8;
    curve = LoadHyperbola(hyperbola, sense, p1, p2);
  }
  // A kind the mask leaves out keeps its NURBS shape but has its analytic tag reset to 0.
  if (curve != nullptr && (AnalyticMask & bit) == 0) ac_SetNbcType(curve, 0);
  return curve;
}

NbcHandle STEPCurve::LoadLine(const stp_line* line, bool sense, const double* p1, const double* p2) {
  if (line->pnt() == nullptr || line->dir() == nullptr) return nullptr;
  double origin[3] = {0, 0, 0};
  STEPPoint::GetCoordinates(line->pnt(), origin, -1.0);
  double v[3] = {0, 0, 0};
  STEPUtil::GetVector(line->dir(), v);
  // A false sense reverses u, so parameters along u grow in the curve's own sense.
  if (!sense)
    for (double& c : v) c = -c;
  double u[3] = {0, 0, 0};
  double length = 0.0;
  // fkVecNrm fails on a vector of near-zero magnitude. The line then takes its direction from the
  // orientation alone and gets length 0.
  if (fkVecNrm(kTiny, v, u, &length) != 0) {
    // The vector's magnitude scales only the line's parameter: a vector of
    // no length still gives the line its direction.
    STEPUtil::GetDirection(line->dir()->orientation(), v);
    if (!sense)
      for (double& c : v) c = -c;
    if (fkVecNrm(kTiny, v, u, nullptr) != 0) return nullptr;
    length = 0.0;
  }
  double s = 0.0;
  // Untrimmed, the line runs from pnt to pnt + dir with the sense, and from pnt to pnt − dir
  // against it.
  double e = length;
  if (p1 != nullptr && p2 != nullptr) {
    double low[3];
    double high[3];
    for (int i = 0; i < 3; ++i) {
      // Per coordinate, low takes the smaller value where u rises and the larger where it falls.
      // For vertices on the line, low is then the one earlier along u, so s ≤ e whichever vertex
      // is p1.
      low[i] = (u[i] < 0.0) ? std::max(p1[i], p2[i]) : std::min(p1[i], p2[i]);
      high[i] = (u[i] < 0.0) ? std::min(p1[i], p2[i]) : std::max(p1[i], p2[i]);
    }
    double foot[3];
    // Each corner is dropped onto the line, and its signed distance from pnt along u becomes its
    // parameter.
    fkVecPtL(kTiny, low, origin, u, foot);
    const double to_low[3] = {foot[0] - origin[0], foot[1] - origin[1], foot[2] - origin[2]};
    s = Dot(to_low, u);
    fkVecPtL(kTiny, high, origin, u, foot);
    const double to_high[3] = {foot[0] - origin[0], foot[1] - origin[1], foot[2] - origin[2]};
    e = Dot(to_high, u);
    // A vertex within tolerance of an end of pnt .. pnt + dir keeps that end,
    // as a b-spline keeps its own ends: a line written from a segment then
    // reads back as the same segment.
    double point_tolerance = 0.0;
    dv_GetTolByIndex(0, &point_tolerance);
    // Along u, pnt + dir lies at +length with the sense and at −length against it, because u was
    // reversed.
    const double own_end = sense ? length : -length;
    // On a line shorter than twice the tolerance, both ends can lie near one vertex, so no
    // snapping is done there.
    if (length > 2.0 * point_tolerance) {
      for (const double end : {0.0, own_end}) {
        const double point[3] = {origin[0] + end * u[0], origin[1] + end * u[1], origin[2] + end * u[2]};
        if (Distance(point, p1) > point_tolerance && Distance(point, p2) > point_tolerance) continue;
        // An edge shorter than the tolerance has both vertices near one end:
        // only the nearer takes it, so the edge keeps its length.
        const double to_s = std::fabs(s - end);
        const double to_e = std::fabs(e - end);
        // Only the nearer of s and e moves, and s wins ties. For example, with tolerance 0.01, s =
        // 0.004 and e = 10, the end at 0 pulls s to exactly 0.
        if (to_s <= point_tolerance && to_s <= to_e)
          s = end;
        else if (to_e <= point_tolerance)
          e = end;
      }
    }
  } else if (p1 != nullptr) {
    // STEP's t gives pnt + t·dir, which lies t·length along the unit direction: t = (1, 3) with
    // length 2 gives s = 2 and e = 6.
    s = length * p1[0];
    e = length * p1[1];
    if (!sense) {
      // The parameters are measured along dir: run along dir's line from the
      // larger towards the smaller one.
      for (double& c : u) c = -c;
      if (s < e) std::swap(s, e);
    }
  }
  AcHandle analytic = nullptr;
  if (ac_CreateLine(origin, u, s, e, &analytic) != 0) return nullptr;
  return ConvertAnalytic(analytic, gm_CnvLineToNURB);
}

// Angle of the point about the centre, measured from x towards y, in [0, 2π). A point along +y
// gives π/2, and one along −y gives 3π/2.
double STEPCurve::GetCircleAngle(const double point[3], const double centre[3], const double x[3], const double y[3]) {
  const double d[3] = {point[0] - centre[0], point[1] - centre[1], point[2] - centre[2]};
  double w[3] = {0, 0, 0};
  fkVecNrm(kTiny, d, w, nullptr);
  double c = Dot(w, x);
  // An axis x that is not a unit vector can push the cosine past 1. It is divided by x's length
  // and clamped so that acos stays defined.
  if (std::fabs(c) > 1.0) {
    const double length = std::sqrt(Dot(x, x));
    if (length > kTiny) c /= length;
    c = std::clamp(c, -1.0, 1.0);
  }
  double angle = std::acos(c);
  if (Dot(w, y) < 0.0) angle = kTwoPi - angle;
  return angle;
}

void STEPCurve::GetCircleRange(const GeometryReading& reading, const double p1[3], const double p2[3],
                               const double centre[3], double radius, const double x[3], const double y[3],
                               int short_arc_mode, double* a0, double* a1) {
  *a0 = GetCircleAngle(p1, centre, x, y);
  *a1 = GetCircleAngle(p2, centre, x, y);
  // Afterwards a0 < a1. A start at or past the end moves back a full turn, so equal angles give
  // the whole circle.
  if (*a0 >= *a1) *a0 -= kTwoPi;
  // A span still only a hair above zero becomes a full turn, whatever the mode.
  if (*a1 - *a0 <= kTiny) {
    *a1 = *a0 + kTwoPi;
    return;
  }
  double point_tolerance = 0.0;
  double model_unit = 1.0;
  dv_GetTolByIndex(0, &point_tolerance);
  dv_GetModelUnit(dv_GetModel(), &model_unit);
  // The threshold is the angle of an arc as long as the point tolerance: with tolerance 0.01,
  // model unit 1 and radius 5 it is 0.002 rad.
  if (*a1 - *a0 <= point_tolerance / (model_unit * radius) && WidenShortArc(reading, short_arc_mode))
    *a1 = *a0 + kTwoPi;
}

NbcHandle STEPCurve::LoadCircle(const stp_circle* circle, bool sense, const double* p1, const double* p2) {
  double c[3], x[3], y[3], z[3];
  // Against the sense the circle is built in the mirrored frame, where p1 and p2 measure as start
  // and end directly.
  if (!ConicFrame(circle, !sense, c, x, y, z)) return nullptr;
  const double radius = circle->radius();
  if (IsMissing(radius)) return nullptr;
  double a0 = 0.0;
  double a1 = kTwoPi;
  if (p1 != nullptr && p2 != nullptr) {
    GetCircleRange(Reading, p1, p2, c, radius, x, y, ShortArcMode, &a0, &a1);
  } else if (p1 != nullptr) {
    ConicParameterRange(Reading.Units, p1, sense, &a0, &a1);
  }
  AcHandle analytic = nullptr;
  if (ac_CreateCircle(c, x, y, radius, a0, a1, &analytic) != 0) return nullptr;
  return ConvertAnalytic(analytic, gm_CnvCircleToNURB);
}

bool STEPCurve::GetEllipseAngles(const GeometryReading& reading, const double p1[3], const double p2[3],
                                 const double centre[3], const double x[3], const double y[3], double a, double b,
                                 int short_arc_mode, double* a0, double* a1) {
  if (a < kTiny || b < kTiny) return false;
  double angles[2];
  const double* points[2] = {p1, p2};
  for (int k = 0; k < 2; ++k) {
    const double d[3] = {points[k][0] - centre[0], points[k][1] - centre[1], points[k][2] - centre[2]};
    // The offset is scaled by the semi-axes onto the unit circle and its angle is taken there.
    // That angle is defined even for a point slightly off the ellipse.
    const double e = Dot(d, y) / b;
    double xx = Dot(d, x) / a;
    const double r = std::sqrt(e * e + xx * xx);
    if (r < kTiny) return false;
    xx = std::clamp(xx / r, -1.0, 1.0);
    angles[k] = std::acos(xx);
    if (e < 0.0) angles[k] = kTwoPi - angles[k];
  }
  *a0 = angles[0];
  *a1 = angles[1];
  if (*a0 >= *a1) *a0 -= kTwoPi;
  double point_tolerance = 0.0;
  dv_GetTolByIndex(0, &point_tolerance);
  // This follows the circle's test, but the tolerance is divided by the file's length factor and
  // by semi-axis a.
  if (*a1 - *a0 <= point_tolerance / reading.Units.LengthUnitFactor / a && WidenShortArc(reading, short_arc_mode))
    *a1 = *a0 + kTwoPi;
  return true;
}

NbcHandle STEPCurve::LoadEllipse(const stp_ellipse* ellipse, bool sense, const double* p1, const double* p2) {
  double c[3], x[3], y[3], z[3];
  if (!ConicFrame(ellipse, !sense, c, x, y, z)) return nullptr;
  const double a = ellipse->semi_axis_1();
  const double b = ellipse->semi_axis_2();
  if (IsMissing(a) || IsMissing(b) || a < kTiny || b < kTiny) return nullptr;
  double a0 = 0.0;
  double a1 = kTwoPi;
  if (p1 != nullptr && p2 != nullptr) {
    // A trim point at the centre refuses the whole ellipse.
    if (!GetEllipseAngles(Reading, p1, p2, c, x, y, a, b, ShortArcMode, &a0, &a1)) return nullptr;
  } else if (p1 != nullptr) {
    ConicParameterRange(Reading.Units, p1, sense, &a0, &a1);
  }
  AcHandle analytic = nullptr;
  if (ac_CreateEllipse(c, x, y, a, b, a0, a1, &analytic) != 0) return nullptr;
  return ConvertAnalytic(analytic, gm_CnvEllipseToNURB);
}

double STEPCurve::GetAxisCoordinate(const double point[3], const double origin[3], const double axis[3]) {
  const double d[3] = {point[0] - origin[0], point[1] - origin[1], point[2] - origin[2]};
  return Dot(d, axis);
}

NbcHandle STEPCurve::LoadParabola(const stp_parabola* parabola, bool sense, const double* p1, const double* p2) {
  double c[3], x[3], y[3], z[3];
  // A parabola is not mirrored; only its first axis, along y, turns against a false sense.
  if (!ConicFrame(parabola, false, c, x, y, z)) return nullptr;
  const double f = parabola->focal_dist();
  if (IsMissing(f) || std::fabs(f) < kTiny) return nullptr;
  double first[3] = {y[0], y[1], y[2]};
  if (!sense)
    for (double& v : first) v = -v;
  // From P(t), a point at u = 2ft along Y lies u²/(4f) along X, hence k = 1/(4f). With f = 2 and t
  // = 1, u = 4 and the offset along X is 2.
  const double k = 0.25 / f;
  double s = 0.0;
  // Untrimmed, the curve runs over coordinates 0 to 1 along the first axis.
  double e = 1.0;
  if (p1 != nullptr && p2 != nullptr) {
    // The first axis already runs with the sense, so p1 is the start either way.
    s = GetAxisCoordinate(p1, c, first);
    e = GetAxisCoordinate(p2, c, first);
  } else if (p1 != nullptr) {
    // ISO 10303-42: P(t) = C + f (t^2 X + 2 t Y).
    double coordinates[2];
    for (int i = 0; i < 2; ++i) {
      const double t = p1[i];
      double point[3];
      for (int j = 0; j < 3; ++j) point[j] = c[j] + f * (t * t * x[j] + 2.0 * t * y[j]);
      coordinates[i] = GetAxisCoordinate(point, c, first);
    }
    s = coordinates[0];
    e = coordinates[1];
  }
  AcHandle analytic = nullptr;
  if (ac_CreateParabola(c, first, x, k, s, e, &analytic) != 0) return nullptr;
  return ConvertAnalytic(analytic, gm_CnvParabolaToNURB);
}

double STEPCurve::GetHyperbolaParameter(const double centre[3], const double x[3], const double y[3], double a,
                                        double b, const double point[3]) {
  const double d[3] = {point[0] - centre[0], point[1] - centre[1], point[2] - centre[2]};
  // For C + a cosh t X + b sinh t Y, c becomes 1/cosh t and n becomes tanh t, so the result lies
  // in (−π/2, π/2). The vertex C + aX (t = 0) gives 0.
  const double dx = Dot(d, x);
  double c = 0.0;
  if (std::fabs(dx) > kTiny) {
    c = a / dx;
  } else {
    // With dx near zero, c becomes ±1 by the sign of dx·a rather than a/dx.
    c = (dx * a < 0.0) ? -1.0 : 1.0;
  }
  double n = Dot(d, y);
  if (std::fabs(b) > kTiny) {
    n /= b;
  } else {
    // With b near zero, n becomes ±1e12 by the sign of n·b, so only its sign counts.
    n = (n * b < 0.0) ? -1e12 : 1e12;
  }
  n *= c;
  // |c| > 1 puts the point nearer the centre along x than a. Its value n is clamped into asin's
  // domain.
  if (std::fabs(c) > 1.0) return std::asin(std::clamp(n, -1.0, 1.0));
  // Otherwise acos gives the size and n's sign the side. For c < 0 no sign is applied.
  double q = std::acos(c);
  if (c >= 0.0 && n < 0.0) q = -q;
  return q;
}

NbcHandle STEPCurve::LoadHyperbola(const stp_hyperbola* hyperbola, bool sense, const double* p1, const double* p2) {
  double c[3], x[3], y[3], z[3];
  if (!ConicFrame(hyperbola, !sense, c, x, y, z)) return nullptr;
  const double a = hyperbola->semi_axis();
  const double b = hyperbola->semi_imag_axis();
  if (IsMissing(a) || IsMissing(b)) return nullptr;
  // Untrimmed, the curve takes the whole range of this measure, −π/2 to π/2.
  double s = -kPi / 2.0;
  double e = kPi / 2.0;
  if (p1 != nullptr && p2 != nullptr) {
    // Measured in the mirrored frame of a false sense, p1 is the start already.
    s = GetHyperbolaParameter(c, x, y, a, b, p1);
    e = GetHyperbolaParameter(c, x, y, a, b, p2);
  } else if (p1 != nullptr) {
    // The hyperbola's parameter is a plain number, not an angle; it belongs
    // to the STEP frame, not to the mirrored one of a false sense.
    const double step_y = sense ? 1.0 : -1.0;
    double parameters[2];
    for (int i = 0; i < 2; ++i) {
      const double t = p1[i];
      double point[3];
      for (int j = 0; j < 3; ++j) point[j] = c[j] + a * std::cosh(t) * x[j] + step_y * b * std::sinh(t) * y[j];
      parameters[i] = GetHyperbolaParameter(c, x, y, a, b, point);
    }
    s = parameters[0];
    e = parameters[1];
  }
  AcHandle analytic = nullptr;
  if (ac_CreateHyperbola(c, x, y, a, b, s, e, &analytic) != 0) return nullptr;
  return ConvertAnalytic(analytic, gm_CnvHyperbolaToNURB);
}
