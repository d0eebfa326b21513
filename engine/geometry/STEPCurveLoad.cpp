// Reading any curve: the dispatch by STEP type, and the kinds built from
// other curves, which read their parts through it. The surface under a pcurve
// comes from the reader the curve was handed: surfaces are read from curves.

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/Messages.h"
#include "core/MessageCatalogue.h"
#include "core/STEPUtilPlacements.h"
#include "core/StepToGavOptions.h"
#include "ferrik/Ferrik.h"
#include "geometry/GeometryReading.h"
#include "geometry/STEPCurve.h"
#include "geometry/STEPCurveInternal.h"
#include "geometry/STEPPoint.h"
#include "geometry/STEPTolFixer.h"

using namespace stepcurve;

namespace {

constexpr int kUnsupportedCurve = 2001;
constexpr int kCurveNotLoaded = 2006;
// Replicas of replicas deeper than this are refused rather than followed down the stack.
constexpr std::size_t kMaxReplicaDepth = 256;
// Curves built from curves (trimmed, composite, surface curves, pcurves,
// replicas) nest no deeper than this; a curve that contains itself is refused.
constexpr std::size_t kMaxNesting = 256;
constexpr int kInvalidComposite = 2004;

class NestingGuard {
 public:
  NestingGuard(std::vector<const RoseObject*>& in_progress, const RoseObject* entity) : in_progress_(in_progress) {
    too_deep_ = in_progress_.size() >= kMaxNesting;
    refused_ = too_deep_ || std::find(in_progress_.begin(), in_progress_.end(), entity) != in_progress_.end();
    if (!refused_) in_progress_.push_back(entity);
  }
  ~NestingGuard() {
    if (!refused_) in_progress_.pop_back();
  }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  bool Refused() const { return refused_; }
  bool TooDeep() const { return too_deep_; }

 private:
  std::vector<const RoseObject*>& in_progress_;
  bool refused_ = false;
  bool too_deep_ = false;
};

// The curves a curve is read from, as LoadCurve follows them.
std::vector<const RoseObject*> CurvePartsOf(const RoseObject* entity) {
  std::vector<const RoseObject*> parts;
  if (const auto* trimmed = rose_cast<stp_trimmed_curve>(entity)) {
    parts.push_back(trimmed->basis_curve());
  } else if (const auto* composite = rose_cast<stp_composite_curve>(entity)) {
    const ListOfstp_composite_curve_segment* segments = composite->segments();
    for (std::size_t i = 0; segments != nullptr && i < segments->size(); ++i)
      if (const stp_composite_curve_segment* segment = segments->get(i)) parts.push_back(segment->parent_curve());
  } else if (const auto* surface_curve = rose_cast<stp_surface_curve>(entity)) {
    parts.push_back(surface_curve->curve_3d());
  } else if (const auto* replica = rose_cast<stp_curve_replica>(entity)) {
    parts.push_back(replica->parent_curve());
  } else if (const auto* pcurve = rose_cast<stp_pcurve>(entity)) {
    const SetOfstp_representation_item* items =
        pcurve->reference_to_curve() != nullptr ? pcurve->reference_to_curve()->items() : nullptr;
    for (std::size_t i = 0; items != nullptr && i < items->size(); ++i)
      if (rose_cast<stp_curve>(items->getObject(i)) != nullptr) parts.push_back(items->getObject(i));
  }
  return parts;
}

// Levels of curves built from curves under a curve, itself the first, counted
// without recursion: the file may nest them thousands deep. A curve met again
// on its own path ends that path.
std::size_t CurveNestingDepth(const RoseObject* curve) {
  struct Level {
    const RoseObject* curve;
    std::vector<const RoseObject*> parts;
    std::size_t next = 0;
    std::size_t deepest = 0;  // levels under it
  };
  std::unordered_map<const RoseObject*, std::size_t> levels;  // of the curves done
  std::unordered_set<const RoseObject*> on_path{curve};
  std::vector<Level> path;
  path.push_back({curve, CurvePartsOf(curve)});
  for (;;) {
    Level& top = path.back();
    if (top.next < top.parts.size()) {
      const RoseObject* part = top.parts[top.next++];
      if (part == nullptr || on_path.count(part) != 0) continue;
      if (const auto done = levels.find(part); done != levels.end()) {
        top.deepest = std::max(top.deepest, done->second);
        continue;
      }
      on_path.insert(part);
      path.push_back({part, CurvePartsOf(part)});
      continue;
    }
    const std::size_t level_count = top.deepest + 1;
    levels[top.curve] = level_count;
    on_path.erase(top.curve);
    path.pop_back();
    if (path.empty()) return level_count;
    path.back().deepest = std::max(path.back().deepest, level_count);
  }
}

int ShortArcModeOf(const ko_QnStepToGavOpt* options) {
  return options != nullptr ? static_cast<int>(options->ShortArcAsFull) : 0;
}
int AnalyticMaskOf(const ko_QnStepToGavOpt* options) {
  return options != nullptr ? static_cast<int>(options->AnalyticCurveMask) : 7;
}

}  // namespace

STEPCurve::STEPCurve(GeometryReading& reading, PcurveSurfaceReader read_surface, RoseObject* entity, bool sense,
                     const double* p1, const double* p2, const ko_QnStepToGavOpt* options)
    : STEPCurve(reading, read_surface, entity, sense, p1, p2, ShortArcModeOf(options), AnalyticMaskOf(options)) {}

STEPCurve::STEPCurve(GeometryReading& reading, PcurveSurfaceReader read_surface, RoseObject* entity, bool sense,
                     const double* p1, const double* p2, int short_arc_mode, int analytic_mask)
    : Reading(reading),
      ReadPcurveSurface(read_surface),
      ShortArcMode(short_arc_mode),
      AnalyticMask(analytic_mask),
      Entity(entity) {
  Curve = LoadCurve(entity, sense, p1, p2);
}

NbcHandle STEPCurve::LoadCurve(RoseObject* entity, bool sense, const double* p1, const double* p2) {
  STEPTolFixer fixer(Reading.Units);
  NbcHandle result = nullptr;
  try {
    if (entity == nullptr) {
      // A straight edge between two vertices.
      if (p1 == nullptr || p2 == nullptr) return nullptr;
      const double* start = sense ? p1 : p2;
      const double* end = sense ? p2 : p1;
      const double direction[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
      double unit[3] = {0, 0, 0};
      double length = 0.0;
      fkVecNrm(kTiny, direction, unit, &length);
      if (!(length > kTiny)) return nullptr;
      AcHandle line = nullptr;
      if (ac_CreateLine(start, unit, 0.0, length, &line) != 0) return nullptr;
      return ConvertAnalytic(line, gm_CnvLineToNURB);
    }
    const NestingGuard guard(Reading.CurvesInProgress, entity);
    if (guard.Refused()) {
      TypeName = entity->typeName();
      if (guard.TooDeep()) Reading.CurveNestingTooDeep = true;
    } else if (const auto* pcurve = rose_cast<stp_pcurve>(entity)) {
      TypeName = "pcurve";
      result = LoadPcurve(pcurve, sense, p1, p2);
    } else if (rose_cast<stp_line>(entity) || rose_cast<stp_conic>(entity)) {
      result = LoadAnalyticCurve(entity, sense, p1, p2);
    } else if (const auto* surface_curve = rose_cast<stp_surface_curve>(entity)) {
      // Without a curve_3d, a straight edge between the trim points, as for no entity.
      result = LoadCurve(surface_curve->curve_3d(), sense, p1, p2);
      TypeName = entity->typeName();
    } else if (rose_cast<stp_offset_curve_2d>(entity)) {
      TypeName = "offset_curve_2d";
      ReportMessage("LoadOffsetCurve2D", kUnsupportedCurve, "offset_curve_2d");
    } else if (rose_cast<stp_offset_curve_3d>(entity)) {
      TypeName = "offset_curve_3d";
      ReportMessage("LoadOffsetCurve3D", kUnsupportedCurve, "offset_curve_3d");
    } else if (const auto* replica = rose_cast<stp_curve_replica>(entity)) {
      TypeName = "curve_replica";
      result = LoadCurveReplica(replica, sense, p1, p2);
    } else if (rose_cast<stp_bounded_curve>(entity)) {
      TypeName = "bounded_curve";
      result = LoadBoundedCurve(entity, sense, p1, p2);
    }
  } catch (const std::exception&) {
    ShowMessage(kErrorMessage, 0, "Exception in STEPCurve::LoadCurve\n");
    nwFreNbs(&result);
  }
  FileId = entity->entityId();
  if (Reading.CurveNestingTooDeep) {
    // Named once, by the outermost curve, with the depth and the limit: the
    // levels between have nothing to add.
    if (!Reading.CurvesInProgress.empty()) return result;
    Reading.CurveNestingTooDeep = false;
    const std::string argument = std::to_string(FileId) + ", type \"" + TypeName +
                                 "\": curves built from curves nest " + std::to_string(CurveNestingDepth(entity)) +
                                 " levels deep in it, deeper than the limit of " + std::to_string(kMaxNesting) +
                                 (result != nullptr ? "; what lies deeper is not read" : "");
    ReportMessage("LoadCurve", kCurveNotLoaded, argument.c_str());
    return result;
  }
  if (result == nullptr) {
    char argument[320];
    std::snprintf(argument, sizeof argument, "%lu, type \"%s\"", FileId, TypeName.c_str());
    ReportMessage("LoadCurve", kCurveNotLoaded, argument);
  }
  return result;
}

NbcHandle STEPCurve::LoadBoundedCurve(RoseObject* entity, bool sense, const double* p1, const double* p2) {
  if (const auto* polyline = rose_cast<stp_polyline>(entity)) {
    TypeName = "polyline";
    return LoadPolyline(polyline, sense, p1, p2);
  }
  if (const auto* bspline = rose_cast<stp_b_spline_curve>(entity)) {
    TypeName = "b_spline_curve";
    return LoadBSplineCurve(bspline, sense, p1, p2);
  }
  if (const auto* trimmed = rose_cast<stp_trimmed_curve>(entity)) {
    TypeName = "trimmed_curve";
    // The trims of the entity replace any trim data of the caller.
    return LoadTrimmedCurve(trimmed, sense);
  }
  if (const auto* composite = rose_cast<stp_composite_curve>(entity)) {
    TypeName = "composite_curve";
    return LoadCompositeCurve(composite, sense, p1, p2);
  }
  ReportMessage("LoadBoundedCurve", kUnsupportedCurve, "Unknown");
  return nullptr;
}

NbcHandle STEPCurve::LoadCurveReplica(const stp_curve_replica* replica, bool sense, const double* p1,
                                      const double* p2) {
  std::vector<const RoseObject*>& loading = Reading.CurvesBeingLoaded;
  if (loading.size() >= kMaxReplicaDepth) return nullptr;
  loading.push_back(replica);
  // Off the guard on every way out: a replica left behind would refuse later curves.
  struct Pop {
    std::vector<const RoseObject*>& loading;
    ~Pop() { loading.pop_back(); }
  } pop{loading};
  NbcHandle result = nullptr;
  stp_curve* parent = replica->parent_curve();
  const bool cycle = parent != nullptr && std::find(loading.begin(), loading.end(), parent) != loading.end();
  if (parent != nullptr && !cycle) {
    double matrix[16];
    STEPUtil::GetTransformationOperatorMatrix(replica->transformation(), matrix);
    double q1[3];
    double q2[3];
    const double* t1 = p1;
    const double* t2 = p2;
    if (p1 != nullptr && p2 != nullptr) {
      double inverse[16];
      if (fkMtxInv(4, matrix, kTiny, inverse) == 0) {
        const double* points[2] = {p1, p2};
        double* mapped[2] = {q1, q2};
        for (int k = 0; k < 2; ++k) {
          const double h[4] = {points[k][0], points[k][1], points[k][2], 1.0};
          double out[4];
          vmM44x41(inverse, h, out);
          std::copy(out, out + 3, mapped[k]);
        }
        t1 = q1;
        t2 = q2;
      }
    }
    // The parent keeps this object's type name and file id out of the way.
    STEPCurve parent_curve(Reading, ReadPcurveSurface, parent, sense, t1, t2, ShortArcMode, AnalyticMask);
    result = parent_curve.TakeCurve();
    if (result != nullptr) {
      const Tolerances tol(Reading.Units);
      nwMtxNbs(tol.record, matrix, result);
    }
  }
  return result;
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
  STEPCurve basis(Reading, ReadPcurveSurface, curve->basis_curve(), agreement, parameter_mode ? parameters : points[0],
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
  // The segments that join, by their place in Segments: the first level of
  // joins reads them there, not from copies (a list of half a million
  // segments would hold each twice).
  std::vector<std::size_t> joining;
  std::vector<double> joints;  // joints[i]: tolerance between the i-th and (i + 1)-th of joining
  double reached[3] = {0, 0, 0};
  bool reported = false;
  // A segment listed again is the same piece of curve: read once, each such
  // named once, so that a list of repeats costs no output per repeat.
  std::unordered_set<const stp_composite_curve_segment*> seen, named;
  // Segments of one curve in one sense are one piece of curve as well (a file
  // of one curve written as half a million segments): read with the first,
  // each such curve named once.
  std::set<std::pair<const RoseObject*, bool>> curves_seen;
  std::unordered_set<const RoseObject*> curves_named;
  for (std::size_t i = 0; i < n; ++i) {
    const stp_composite_curve_segment* segment = segments->get(i);
    if (segment == nullptr) {
      CompositeFailure = true;
      continue;
    }
    if (!seen.insert(segment).second) {
      if (named.insert(segment).second && !ReportMuted) {
        const std::string text = "Segment #" + std::to_string(segment->entityId()) + " is listed more than once in #" +
                                 std::to_string(curve->entityId()) + "; it is read once";
        ShowMessage(kWarningMessage, 0, text.c_str());
      }
      continue;
    }
    const RoseObject* parent = segment->parent_curve();
    if (parent != nullptr && !curves_seen.emplace(parent, segment->same_sense()).second) {
      if (curves_named.insert(parent).second && !ReportMuted) {
        const std::string text = "Curve #" + std::to_string(parent->entityId()) +
                                 " is the curve of more than one segment of #" + std::to_string(curve->entityId()) +
                                 " in the same sense; it is read once";
        ShowMessage(kWarningMessage, 0, text.c_str());
      }
      continue;
    }
    STEPCurve part(Reading, ReadPcurveSurface, segment->parent_curve(), segment->same_sense(), nullptr, nullptr,
                   ShortArcMode, AnalyticMask);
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
    if (!joining.empty()) {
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
      if (!joins && joining.size() == 1) {
        double first_start[3];
        double first_end[3];
        gm_GetNbcTerminals(Segments[joining[0]], first_start, first_end);
        const bool start_meets = closes(first_start, start);
        if (start_meets || closes(first_start, end)) {
          Reverse(&Segments[joining[0]]);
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
    joining.push_back(Segments.size() - 1);
    std::copy(end, end + 3, reached);
  }
  // Joined pairwise, level by level, so that a long composite costs n log n.
  // The first level joins the segments, which stay; later ones what it made.
  std::vector<NbcHandle> pieces;
  {
    std::vector<double> next_joints;
    for (std::size_t i = 0; i < joining.size(); i += 2) {
      NbcHandle first = Segments[joining[i]];
      if (i + 1 == joining.size()) {
        pieces.push_back(nwCpyNbs(first));
        break;
      }
      const double record[3] = {joints[i], defaults.record[1], defaults.record[2]};
      NbcHandle joined = nullptr;
      if (nwConNbs(record, first, Segments[joining[i + 1]], &joined) != 0 || joined == nullptr) {
        CompositeFailure = true;
        joined = nwCpyNbs(first);
      }
      pieces.push_back(joined);
      if (i + 2 < joining.size()) next_joints.push_back(joints[i + 1]);
    }
    joints.swap(next_joints);
  }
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
  STEPCurve uv(Reading, ReadPcurveSurface, uv_entity, true, nullptr, nullptr, ShortArcMode, AnalyticMask);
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
  if (ReadPcurveSurface == nullptr) return nullptr;
  // Owned here, freed on every way out.
  struct OwnedSurface {
    NbfHandle handle;
    ~OwnedSurface() { nfFreNbf(&handle); }
  } surface{ReadPcurveSurface(Reading, pcurve->basis_surface(), box_min, box_max)};
  NbfHandle basis = surface.handle;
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
