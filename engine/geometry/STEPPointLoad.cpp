// Positions of STEP point entities of every kind. Points on curves and
// surfaces are evaluated on their bases, so this stands above the curve and
// surface readers.

#include <algorithm>
#include <vector>

#include "core/MessageCatalogue.h"
#include "core/STEPUtilPlacements.h"
#include "ferrik/Ferrik.h"
#include "geometry/GeometryReading.h"
#include "geometry/STEPCurve.h"
#include "geometry/STEPPoint.h"
#include "geometry/STEPSurface.h"

namespace {

constexpr int kUnsupportedCurveMessage = 2001;
// Replicas of replicas deeper than this are refused rather than followed down the stack.
constexpr std::size_t kMaxReplicaDepth = 256;

int LoadReplica(GeometryReading& reading, const stp_point_replica* replica, double out[3]) {
  std::vector<const RoseObject*>& loading = reading.PointsBeingLoaded;
  if (loading.size() >= kMaxReplicaDepth) return 1;
  loading.push_back(replica);
  // Off the guard on every way out: a replica left behind would refuse later points.
  struct Pop {
    std::vector<const RoseObject*>& loading;
    ~Pop() { loading.pop_back(); }
  } pop{loading};
  int result = 1;
  const stp_point* parent = replica->parent_pt();
  const bool cycle = parent != nullptr && std::find(loading.begin(), loading.end(), parent) != loading.end();
  double position[3] = {0, 0, 0};
  if (parent != nullptr && !cycle && (result = STEPPoint::LoadPoint(reading, parent, position)) == 0) {
    double matrix[16];
    STEPUtil::GetTransformationOperatorMatrix(replica->transformation(), matrix);
    const double point[4] = {position[0], position[1], position[2], 1.0};
    double mapped[4];
    fkMtxPrd(4, 4, 1, matrix, point, mapped);
    std::copy(mapped, mapped + 3, out);
  }
  return result;
}

}  // namespace

int STEPPoint::LoadPoint(GeometryReading& reading, const RoseObject* point, double out[3]) {
  if (point == nullptr || out == nullptr) return 1;
  if (const auto* cartesian = rose_cast<stp_cartesian_point>(point)) {
    GetCoordinates(cartesian, out, -1.0);
    return 0;
  }
  // Points on curves and surfaces: their basis evaluated at the stored parameters.
  if (const auto* on_curve = rose_cast<stp_point_on_curve>(point)) {
    STEPCurve basis(reading, on_curve->basis_curve(), true, nullptr, nullptr, nullptr);
    if (basis.GetCurve() == nullptr) return 1;
    return basis.GetPointAt(on_curve->point_parameter(), out);
  }
  if (const auto* on_surface = rose_cast<stp_point_on_surface>(point)) {
    STEPSurface basis(reading, on_surface->basis_surface(), true, nullptr, nullptr, 127, true);
    if (basis.GetSurface() == nullptr) return 1;
    return basis.EvaluatePoint(on_surface->point_parameter_u(), on_surface->point_parameter_v(), out);
  }
  if (const auto* replica = rose_cast<stp_point_replica>(point)) return LoadReplica(reading, replica, out);
  if (rose_cast<stp_degenerate_pcurve>(point) != nullptr) {
    if (const auto* evaluated = rose_cast<stp_evaluated_degenerate_pcurve>(point)) {
      GetCoordinates(evaluated->equivalent_point(), out, -1.0);
      return 0;
    }
    ReportMessage("STEPPoint::LoadPoint", kUnsupportedCurveMessage, "degenerate_pcurve");
    return 1;
  }
  return 1;
}

void STEPPoint::ExtendBox(GeometryReading& reading, const RoseObject* point, double box[6]) {
  if (point == nullptr || box == nullptr) return;
  double xyz[3] = {0, 0, 0};
  if (LoadPoint(reading, point, xyz) != 0) return;
  for (int i = 0; i < 3; ++i) {
    box[i] = std::min(box[i], xyz[i]);
    box[i + 3] = std::max(box[i + 3], xyz[i]);
  }
}
