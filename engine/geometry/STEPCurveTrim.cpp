// Trimming of loaded curves; trimmed curves, composite curves and pcurves.

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/MessageCatalogue.h"
#include "geometry/GeometryReading.h"
#include "geometry/STEPCurve.h"
#include "geometry/STEPCurveInternal.h"
#include "geometry/STEPPoint.h"

#include "geometry/STEPSurface.h"

using namespace stepcurve;

namespace {

constexpr int kInvalidComposite = 2004;
constexpr int kEdgeFlipped = 4003;
// The pcurve's basis surface is loaded as every surface kind (mask 127).
constexpr int kAllSurfaceKinds = 127;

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
  nwFreNbs(&dropped);
  Replace(curve, kept);
}

void TrimByPoints(NbcHandle* curve, const double* p1, const double* p2, bool join) {
  dv_Tolerance kernel;
  dv_GetTol(&kernel);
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
  // An edge from a vertex back to it on a curve that starts or ends there but
  // does not close: its writer merged the curve's far end into the vertex
  // (within a coarser uncertainty). The edge runs the whole curve.
  if (closed == 0 && Distance(p1, p2) <= e0 && std::min(d1, Distance(E, p1)) <= e0) return;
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
  if (closed == 1) {
    if (t1 + e1 >= e) {
      t1 = s;
      cut_start = false;
    }
    if (s >= t2 - e1) {
      t2 = e;
      cut_end = false;
    }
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
        if (std::fabs(t1 - t2) > 1e-6) {
          double t = 0.0;
          if (dv_cvprp0(&kernel, e2, *curve, p2, &t, foot, &distance) == 0) KeepPiece(tol, curve, t, false);
          gm_CheckNbcOpnCls(tol, e0, *curve);
        }
        return;
      }
      nwFreNbs(&before);
      Replace(curve, after);
      closed = gm_CheckNbcOpnCls(tol, e0, *curve);
    } else {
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

void STEPCurve::TrimCurve(const FileUnits& units, NbcHandle* curve, const double* p1, const double* p2, bool join) {
  if (curve == nullptr || *curve == nullptr || p1 == nullptr) return;
  if (p2 != nullptr) {
    TrimByPoints(curve, p1, p2, join);
  } else {
    TrimByParameters(units, curve, p1[0], p1[1]);
  }
}

bool STEPCurve::TrimCurveToBox(const FileUnits& units, NbcHandle* curve, const double min[3], const double max[3]) {
  if (curve == nullptr || *curve == nullptr || min == nullptr || max == nullptr) return false;
  const Tolerances tol(units);
  const CurveRange range = RangeOf(*curve);
  const double s = range.s;
  const double e = range.e;
  double h = e;
  double g = s;
  for (int axis = 0; axis < 3; ++axis) {
    const int b = (axis + 1) % 3;
    const int c = (axis + 2) % 3;
    const double lb = max[b] - min[b];
    const double lc = max[c] - min[c];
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
          const double t = records[6 * i + 5];
          h = std::min(h, t);
          g = std::max(g, t);
        }
      }
      dv_free(&records);
      dv_free(&plane);
    }
  }
  if (h + kTiny > e) h = s;
  if (s > g - kTiny) g = e;
  const double span = g - h;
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

NbcHandle STEPCurve::LoadTrimmedCurve(const stp_trimmed_curve* curve, bool sense) {
  double parameters[2] = {0.0, 1.0};
  double points[2][3] = {{0, 0, 0}, {0, 0, 0}};
  bool parameter_mode = false;
  const SetOfstp_trimming_select* trims[2] = {curve->trim_1(), curve->trim_2()};
  for (int k = 0; k < 2; ++k) {
    if (trims[k] == nullptr || trims[k]->empty()) {
      parameter_mode = true;
      continue;
    }
    bool found = false;
    for (std::size_t i = 0; i < trims[k]->size(); ++i) {
      const stp_trimming_select entry = trims[k]->get(i);
      if (entry.is_parameter_value()) {
        parameters[k] = entry._parameter_value();
        parameter_mode = true;
        found = true;
      } else if (entry.is_cartesian_point() && entry._cartesian_point() != nullptr) {
        STEPPoint::GetCoordinates(entry._cartesian_point(), points[k], -1.0);
        found = true;
      } else if (double bare = 0.0; entry.value().typeName() == nullptr && entry.value().asReal(bare)) {
        // Some writers leave the parameter untyped: a bare number is one all the same.
        parameters[k] = bare;
        parameter_mode = true;
        found = true;
      }
    }
    if (!found) parameter_mode = true;
  }
  const bool agreement = curve->sense_agreement();
  STEPCurve basis(Reading, curve->basis_curve(), agreement, parameter_mode ? parameters : points[0],
                  parameter_mode ? nullptr : points[1], ShortArcMode, AnalyticMask);
  NbcHandle result = basis.TakeCurve();
  if (!sense) Reverse(&result);
  return result;
}

NbcHandle STEPCurve::LoadCompositeCurve(const stp_composite_curve* curve, bool sense, const double* p1,
                                        const double* p2) {
  const ListOfstp_composite_curve_segment* segments = curve->segments();
  if (segments == nullptr) return nullptr;
  FreeSegments();
  const std::size_t n = segments->size();
  Segments.reserve(n);
  const Tolerances defaults(Reading.Units);
  const double e0_start = defaults.record[0];
  // Which segments join, and at which point tolerance each joint closes: a
  // segment whose start lies too far from the end reached so far is left out.
  std::vector<NbcHandle> pieces;
  std::vector<double> joints;  // joints[i]: tolerance between pieces[i] and pieces[i + 1]
  double reached[3] = {0, 0, 0};
  bool reported = false;
  for (std::size_t i = 0; i < n; ++i) {
    const stp_composite_curve_segment* segment = segments->get(i);
    if (segment == nullptr) {
      CompositeFailure = true;
      continue;
    }
    STEPCurve part(Reading, segment->parent_curve(), segment->same_sense(), nullptr, nullptr, ShortArcMode,
                   AnalyticMask);
    if (part.GetCurve() == nullptr) {
      CompositeFailure = true;
      continue;
    }
    part.StandardizeKnots();
    NbcHandle piece = part.TakeCurve();
    gm_CheckNbcOpnCls(defaults.record, e0_start, piece);
    Segments.push_back(piece);
    double start[3];
    double end[3];
    gm_GetNbcTerminals(piece, start, end);
    if (!pieces.empty()) {
      // The tolerance doubles up to the attempt after the one above 0.01 mm.
      double tolerance = e0_start;
      const auto closes = [&](const double* a, const double* b) {
        const double gap = Distance(a, b);
        tolerance = e0_start;
        bool last_attempt = false;
        while (!(gap <= tolerance)) {
          if (last_attempt) return false;
          if (Reading.Units.LengthUnitFactor * tolerance > 0.01) last_attempt = true;
          tolerance *= 2.0;
        }
        return true;
      };
      // Some writers give a segment's sense the wrong way round: a segment
      // (or the first one) that joins only when reversed is read reversed.
      bool joins = closes(reached, start);
      bool reverse_this = false;
      if (!joins && closes(reached, end)) joins = reverse_this = true;
      if (!joins && pieces.size() == 1) {
        double first_start[3];
        double first_end[3];
        gm_GetNbcTerminals(pieces[0], first_start, first_end);
        const bool start_meets = closes(first_start, start);
        if (start_meets || closes(first_start, end)) {
          Reverse(&Segments[0]);
          Reverse(&pieces[0]);
          joins = true;
          reverse_this = !start_meets;
        }
      }
      if (reverse_this) {
        Reverse(&Segments.back());
        piece = Segments.back();
        std::swap(start, end);
      }
      if (!joins) {
        CompositeFailure = true;
        if (!reported) {
          const std::string id = std::to_string(curve->entityId());
          ReportMessage("LoadCompositeCurve", kInvalidComposite, id.c_str());
          reported = true;
        }
        continue;
      }
      joints.push_back(tolerance);
    }
    pieces.push_back(nwCpyNbs(piece));
    std::copy(end, end + 3, reached);
  }
  // Joined pairwise, level by level, so that a long composite costs n log n.
  while (pieces.size() > 1) {
    std::vector<NbcHandle> next_pieces;
    std::vector<double> next_joints;
    for (std::size_t i = 0; i < pieces.size(); i += 2) {
      if (i + 1 == pieces.size()) {
        next_pieces.push_back(pieces[i]);
        break;
      }
      const double record[3] = {joints[i], defaults.record[1], defaults.record[2]};
      NbcHandle joined = nullptr;
      if (nwConNbs(record, pieces[i], pieces[i + 1], &joined) != 0 || joined == nullptr) {
        CompositeFailure = true;
        joined = nwCpyNbs(pieces[i]);
      }
      nwFreNbs(&pieces[i]);
      nwFreNbs(&pieces[i + 1]);
      next_pieces.push_back(joined);
      if (i + 2 < pieces.size()) next_joints.push_back(joints[i + 1]);
    }
    pieces.swap(next_pieces);
    joints.swap(next_joints);
  }
  NbcHandle joined = pieces.empty() ? nullptr : pieces[0];
  if (joined != nullptr) {
    int changed = 0;
    NbcHandle continuous = nullptr;
    if (gm_MakeNbcC0Con(joined, &changed, &continuous) == 0 && changed != 0 && continuous != nullptr)
      Replace(&joined, continuous);
  }
  if (!sense) {
    std::reverse(Segments.begin(), Segments.end());
    for (NbcHandle& segment : Segments) Reverse(&segment);
  }
  if (joined == nullptr) return nullptr;
  if (!sense) Reverse(&joined);
  TrimCurve(Reading.Units, &joined, p1, p2, false);
  gm_CheckNbcOpnCls(defaults.record, e0_start, joined);
  return joined;
}

NbcHandle STEPCurve::LoadPcurve(const stp_pcurve* pcurve, bool sense, const double* p1, const double* p2) {
  if (pcurve->basis_surface() == nullptr || pcurve->reference_to_curve() == nullptr) return nullptr;
  const SetOfstp_representation_item* items = pcurve->reference_to_curve()->items();
  RoseObject* uv_entity = nullptr;
  for (std::size_t i = 0; items != nullptr && i < items->size() && uv_entity == nullptr; ++i) {
    RoseObject* item = items->getObject(i);
    if (rose_cast<stp_curve>(item) != nullptr) uv_entity = item;
  }
  if (uv_entity == nullptr) return nullptr;
  STEPCurve uv(Reading, uv_entity, true, nullptr, nullptr, ShortArcMode, AnalyticMask);
  if (uv.GetCurve() == nullptr) return nullptr;
  NbcHandle result = nullptr;
  double box_min[3] = {0, 0, 0};
  double box_max[3] = {0, 0, 0};
  if (p1 != nullptr && p2 != nullptr) {
    for (int i = 0; i < 3; ++i) {
      box_min[i] = std::min(p1[i], p2[i]);
      box_max[i] = std::max(p1[i], p2[i]);
    }
  }
  STEPSurface surface(Reading, pcurve->basis_surface(), true, box_min, box_max, kAllSurfaceKinds, true);
  NbfHandle basis = surface.GetSurface();
  if (basis == nullptr) return nullptr;
  const Tolerances tol(Reading.Units);
  const dv_Tolerance kernel = tol.Kernel();
  int point_count = 0;
  int approximated = 0;
  if (dv_CalculateCurveFromUV2(&kernel, -1.0, 1, basis, uv.GetCurve(), &result, &point_count, &approximated) != 0)
    return nullptr;
  if (result == nullptr) return nullptr;
  // Oriented and trimmed like every other curve kind.
  if (p1 != nullptr && p2 == nullptr) {
    const double range[2] = {std::min(p1[0], p1[1]), std::max(p1[0], p1[1])};
    TrimCurve(Reading.Units, &result, range, nullptr, false);
    if (!sense) Reverse(&result);
  } else {
    if (!sense) Reverse(&result);
    TrimCurve(Reading.Units, &result, p1, p2, false);
  }
  return result;
}
