// The loaded curve and its queries.

#include "geometry/STEPCurve.h"

#include "geometry/GeometryReading.h"
#include "geometry/STEPCurveInternal.h"

using namespace stepcurve;

// The destructor frees the whole curve and every segment. After TakeCurve the caller owns the
// curve instead.
STEPCurve::~STEPCurve() {
  nwFreNbs(&Curve);
  FreeSegments();
}

void STEPCurve::FreeSegments() {
  for (NbcHandle& segment : Segments) nwFreNbs(&segment);
  Segments.clear();
}

NbcHandle STEPCurve::TakeCurve() {
  NbcHandle curve = Curve;
  // Clearing the member hands ownership over, so the destructor no longer frees this curve.
  Curve = nullptr;
  return curve;
}

NbcHandle STEPCurve::GetSegment(int i) const {
  if (i < 0 || i >= GetSegmentCount()) return nullptr;
  return Segments[static_cast<std::size_t>(i)];
}

double STEPCurve::GetStartParam(int i) const {
  // An index outside the segments, including the default -1, measures the whole curve.
  NbcHandle curve = GetSegment(i) != nullptr ? GetSegment(i) : Curve;
  double t = 0.0;
  ac_GetNbcStartParam(curve, &t);
  return t;
}

double STEPCurve::GetEndParam(int i) const {
  NbcHandle curve = GetSegment(i) != nullptr ? GetSegment(i) : Curve;
  double t = 0.0;
  ac_GetNbcEndParam(curve, &t);
  return t;
}

void STEPCurve::GetStartPoint(double out[3], int i) const {
  NbcHandle curve = Curve;
  // With segments, a bad index falls back to the first segment. Without segments, the whole curve
  // is used whatever i is.
  if (!Segments.empty()) curve = GetSegment(i) != nullptr ? GetSegment(i) : GetSegment(0);
  double end[3];
  gm_GetNbcTerminals(curve, out, end);
}

void STEPCurve::GetEndPoint(double out[3], int i) const {
  NbcHandle curve = Curve;
  // Likewise the last segment serves any index outside them, which the default -1 always is.
  if (!Segments.empty()) curve = GetSegment(i) != nullptr ? GetSegment(i) : Segments.back();
  double start[3];
  gm_GetNbcTerminals(curve, start, out);
}

int STEPCurve::EvaluatePoint(const FileUnits& units, NbcHandle curve, double t, double out[3]) {
  // The tolerances are rebuilt from the file's units on every call.
  const Tolerances tol(units);
  const dv_Tolerance kernel = tol.Kernel();
  return dv_gtptvc(&kernel, 0, t, curve, out, nullptr, nullptr);
}

int STEPCurve::GetPointAt(double t, double out[3]) const {
  if (Curve == nullptr) return 1;
  return EvaluatePoint(Reading.Units, Curve, t, out);
}

double STEPCurve::GetLength() const {
  if (Curve == nullptr) return 0.0;
  const Tolerances tol(Reading.Units);
  const double length = nwLenNbs(tol.record, Curve, GetStartParam(), GetEndParam());
  // A negative length from the kernel reads as 0.
  return length < 0.0 ? 0.0 : length;
}

int STEPCurve::GetAnalyticType() const {
  if (Curve == nullptr) return -1;
  int tag = -1;
  ac_GetNbcType(Curve, &tag);
  return tag;
}

int STEPCurve::ProjectPoint(const double point[3], double* parameter, double foot[3], double* distance) const {
  const Tolerances tol(Reading.Units);
  const dv_Tolerance kernel = tol.Kernel();
  // The record's third value is passed as the projection's own tolerance.
  return dv_cvprp0(&kernel, tol.record[2], Curve, point, parameter, foot, distance);
}

void STEPCurve::StandardizeKnots() {
  if (Curve == nullptr) return;
  const Tolerances tol(Reading.Units);
  nwStdKnt(tol.record, Curve);
}
