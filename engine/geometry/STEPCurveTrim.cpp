// Trimming of loaded curves to two points, two parameters or a box.

#include <algorithm>

#include "core/MessageCatalogue.h"
#include "geometry/GeometryReading.h"
#include "geometry/STEPCurve.h"
#include "geometry/STEPCurveInternal.h"

using namespace stepcurve;

namespace {

// Message code reported through ReportMessage when the curve is reversed so that its ends match
// the two trim points.
constexpr int kEdgeFlipped = 4003;

// Parameter bounds of a curve: s is the start parameter and e is the end parameter.
struct CurveRange {
  double s = 0.0;
  double e = 0.0;
};

CurveRange RangeOf(NbcHandle curve) {
  CurveRange r;
  ac_GetNbcStartParam(curve, &r.s);
  ac_GetNbcEndParam(curve, &r.e);
  return r;
}

// Splits at t; keeps the piece before or after. A refused split keeps the curve.
void KeepPiece(const double* tol, NbcHandle* curve, double t, bool keep_after) {
  NbcHandle before = nullptr;
  NbcHandle after = nullptr;
  if (nwBrkNb3(tol, *curve, t, &before, &after) != 0) return;
  NbcHandle kept = keep_after ? after : before;
  NbcHandle dropped = keep_after ? before : after;
  // Only the unwanted half is freed here; the kept half takes the curve's place through Replace.
  nwFreNbs(&dropped);
  Replace(curve, kept);
}

void TrimByPoints(NbcHandle* curve, const double* p1, const double* p2, bool join) {
  dv_Tolerance kernel;
  dv_GetTol(&kernel);
  // e0 is compared with point distances, e1 with parameter differences, and e2 is passed on to the
  // projections.
  const double tol[3] = {kernel.t0, kernel.t1, kernel.t2};
  const double e0 = tol[0];
  const double e1 = tol[1];
  const double e2 = tol[2];
  double S[3];
  double E[3];
  gm_GetNbcTerminals(*curve, S, E);
  const CurveRange range = RangeOf(*curve);
  const double s = range.s;
  const double e = range.e;
  int closed = gm_CheckNbcOpnCls(tol, e0, *curve);
  double d1 = Distance(S, p1);
  double d2 = Distance(E, p2);
  // If either point misses its own terminal while one of them lies on the opposite terminal, the
  // curve runs the other way. For example, when S lies at p2, reversing puts p1 back at S, and
  // both distances are measured again.
  if (closed == 0 && (d1 > e0 || d2 > e0) && (Distance(S, p2) <= e0 || Distance(E, p1) <= e0)) {
    Reverse(curve);
    gm_GetNbcTerminals(*curve, S, E);
    d1 = Distance(S, p1);
    d2 = Distance(E, p2);
    ReportMessage("STEPCurve", kEdgeFlipped, nullptr);
  }
  double foot[3];
  double distance = 0.0;
  double t1 = s;
  double t2 = e;
  bool cut_start = false;
  bool cut_end = false;
  // A point already on its terminal is projected by dv_cvprp1, seeded at that end's parameter. A
  // cut is made only when the projection lies inside the range by more than e1: with s=0, e=1 and
  // e1=1e-6, t1=0.3 cuts but t1=1e-7 does not.
  if (d1 > e0) {
    if (dv_cvprp0(&kernel, e2, *curve, p1, &t1, foot, &distance) == 0) cut_start = s < t1 - e1 && t1 + e1 < e;
  } else {
    dv_cvprp1(&kernel, e2, *curve, p1, s, &t1, foot, &distance);
  }
  if (d2 > e0) {
    if (dv_cvprp0(&kernel, e2, *curve, p2, &t2, foot, &distance) == 0) cut_end = s < t2 - e1 && t2 + e1 < e;
  } else {
    dv_cvprp1(&kernel, e2, *curve, p2, e, &t2, foot, &distance);
  }
  // When closed is 1, a projection can land on the seam at the wrong end. A t1 within e1 of e is
  // taken as s, and a t2 within e1 of s is taken as e.
  if (closed == 1) {
    if (t1 + e1 >= e) {
      t1 = s;
      cut_start = false;
    }
    if (s >= t2 - e1) {
      t2 = e;
      cut_end = false;
    }
    // When t1 > t2, g turns a length of 4*e0 into parameter units. For example, with s=0, e=2, a
    // length of 100 and e0=0.01, g = 2*0.04/100 = 0.0008. A zero length falls back to 0.0001.
    if (t1 > t2) {
      const double length = nwLenNbs(tol, *curve, s, e);
      const double g = length > 0.0 ? (e - s) * 4.0 * e0 / length : 0.0001;
      if (g >= e - t1) {
        t1 = s;
        cut_start = false;
      }
      if (g > t2 - s) {
        t2 = e;
        cut_end = false;
      }
    }
  }
  // The curve is split at t1 and the piece after it is kept. With join, the pieces are connected
  // as after then before, so the result runs from p1 across the seam.
  if (cut_start) {
    NbcHandle before = nullptr;
    NbcHandle after = nullptr;
    if (nwBrkNb3(tol, *curve, t1, &before, &after) == 0 && after != nullptr) {
      NbcHandle joined = nullptr;
      if (join && before != nullptr && nwConNbs(tol, after, before, &joined) == 0 && joined != nullptr) {
        nwFreNbs(&before);
        nwFreNbs(&after);
        Replace(curve, joined);
        closed = gm_CheckNbcOpnCls(tol, e0, *curve);
        // The joined curve has new parameters, so p2 is projected again before the end is cut. The
        // early return skips the cut_end step, whose t2 belongs to the old parameters.
        if (std::fabs(t1 - t2) > 1e-6) {
          double t = 0.0;
          if (dv_cvprp0(&kernel, e2, *curve, p2, &t, foot, &distance) == 0) KeepPiece(tol, curve, t, false);
          gm_CheckNbcOpnCls(tol, e0, *curve);
        }
        return;
      }
      // Without a join, the piece before t1 is discarded and the piece after it becomes the curve.
      nwFreNbs(&before);
      Replace(curve, after);
      closed = gm_CheckNbcOpnCls(tol, e0, *curve);
    } else {
      // A failed split, or one with no after piece, leaves the curve as it was.
      nwFreNbs(&before);
      nwFreNbs(&after);
    }
  }
  if (cut_end) {
    KeepPiece(tol, curve, t2, false);
    closed = gm_CheckNbcOpnCls(tol, e0, *curve);
  }
  if (closed == 0 && std::fabs(t2 - t1) <= e1) {
    // Both ends project to one parameter: the straight piece between the points.
    const double points[8] = {p1[0], p1[1], p1[2], 1.0, p2[0], p2[1], p2[2], 1.0};
    const double knots[4] = {0.0, 0.0, 1.0, 1.0};
    NbcHandle line = nullptr;
    if (nwStNURB(2, 2, points, knots, &line) == 0) Replace(curve, line);
  }
}

// A cut is made only where the evaluated point moves more than e0 away from the terminal. A
// parameter outside (s, e) keeps the terminal itself, so nothing is cut: with a range of 0..1,
// t1=-0.5 leaves the start alone.
void TrimByParameters(const FileUnits& units, NbcHandle* curve, double t1, double t2) {
  const Tolerances tol(units);
  const double e0 = tol.record[0];
  const dv_Tolerance kernel = tol.Kernel();
  const CurveRange range = RangeOf(*curve);
  double S[3];
  double E[3];
  gm_GetNbcTerminals(*curve, S, E);
  double point[3] = {S[0], S[1], S[2]};
  if (range.s < t1 && t1 < range.e) dv_gtptvc(&kernel, 0, t1, *curve, point, nullptr, nullptr);
  if (Distance(point, S) > e0) KeepPiece(tol.record, curve, t1, true);
  std::copy(E, E + 3, point);
  if (range.s < t2 && t2 < range.e) dv_gtptvc(&kernel, 0, t2, *curve, point, nullptr, nullptr);
  if (Distance(point, E) > e0) KeepPiece(tol.record, curve, t2, false);
}

}  // namespace

// When p2 is null, p1 holds two parameters, p1[0] and p1[1], instead of a point.
void STEPCurve::TrimCurve(const FileUnits& units, NbcHandle* curve, const double* p1, const double* p2, bool join) {
  if (curve == nullptr || *curve == nullptr || p1 == nullptr) return;
  if (p2 != nullptr) {
    TrimByPoints(curve, p1, p2, join);
  } else {
    TrimByParameters(units, curve, p1[0], p1[1]);
  }
}

// The curve is intersected with the six face planes of the box, and [h, g] is taken as the
// parameter span of the hits. Each end is cut one tenth of that span outside it, but only when the
// whole range is at least ten times the span. Returns true when either cut replaced the handle.
bool STEPCurve::TrimCurveToBox(const FileUnits& units, NbcHandle* curve, const double min[3], const double max[3]) {
  if (curve == nullptr || *curve == nullptr || min == nullptr || max == nullptr) return false;
  const Tolerances tol(units);
  const CurveRange range = RangeOf(*curve);
  const double s = range.s;
  const double e = range.e;
  double h = e;
  double g = s;
  for (int axis = 0; axis < 3; ++axis) {
    // The face for an axis spans the other two axes in cyclic order; axis 0 gives b=1 and c=2.
    const int b = (axis + 1) % 3;
    const int c = (axis + 2) % 3;
    const double lb = max[b] - min[b];
    const double lc = max[c] - min[c];
    // A box that is flat across this face has no plane there.
    if (!(lb > kTiny) || !(lc > kTiny)) continue;
    double x[3] = {0, 0, 0};
    double y[3] = {0, 0, 0};
    double z[3] = {0, 0, 0};
    x[b] = 1.0;
    y[c] = 1.0;
    Cross(x, y, z);
    for (int side = 0; side < 2; ++side) {
      double origin[3] = {min[0], min[1], min[2]};
      origin[axis] = side == 0 ? min[axis] : max[axis];
      AcHandle plane = nullptr;
      if (ac_CreatePlane(origin, x, y, z, 0.0, lb, 0.0, lc, &plane) != 0) continue;
      int count = 0;
      double* records = nullptr;
      if (itPlnCrv(plane, *curve, tol.record, &count, &records) == 0) {
        for (int i = 0; i < count; ++i) {
          // The parameter of each hit is read at offset 5 of its six-value record.
          const double t = records[6 * i + 5];
          h = std::min(h, t);
          g = std::max(g, t);
        }
      }
      dv_free(&records);
      dv_free(&plane);
    }
  }
  // With no hits, h stays e and g stays s, so both are reset to the full range. The ratio is then
  // 1, and the function returns false.
  if (h + kTiny > e) h = s;
  if (s > g - kTiny) g = e;
  const double span = g - h;
  // For example, with s=0, e=10, h=4 and g=5, the span is 1 and the ratio is 10. The margin is
  // 0.1, so the curve is cut at 3.9 and 5.1.
  if (std::fabs(span) <= kTiny || (e - s) / span < 10.0) return false;
  const double margin = 0.1 * span;
  bool cut = false;
  if (h - margin > s) {
    const NbcHandle before = *curve;
    KeepPiece(tol.record, curve, h - margin, true);
    cut = cut || *curve != before;
  }
  if (e > g + margin) {
    const NbcHandle before = *curve;
    KeepPiece(tol.record, curve, g + margin, false);
    cut = cut || *curve != before;
  }
  return cut;
}

// Trims the member Curve in the units of Reading, without joining across a seam.
void STEPCurve::Trim(const double* p1, const double* p2) { TrimCurve(Reading.Units, &Curve, p1, p2, false); }

bool STEPCurve::TrimToBox(const double min[3], const double max[3]) {
  return TrimCurveToBox(Reading.Units, &Curve, min, max);
}
