// Vertices, edges and the loops of a face: the lowest layer of the B-rep reading.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "core/STEPUtilQueries.h"
#include "core/STEPUtilUnits.h"
#include "core/TextEncoding.h"
#include "core/Vector3.h"
#include "geometry/STEPCurve.h"
#include "geometry/STEPPoint.h"
#include "nimbrel/curve.h"
#include "nimbrel/curve_ops.h"
#include "reader/BrepSupport.h"
#include "reader/EdgeUseJoins.h"
#include "reader/STEP2VOD.h"

namespace {

int InstanceNumber(const RoseObject* entity) { return entity ? static_cast<int>(entity->entityId()) : 0; }

// The vertex_point of an edge end, or null for any other vertex.
stp_vertex_point* VertexPointOf(stp_vertex* vertex) { return rose_cast<stp_vertex_point>(vertex); }

// The vertex a loop puts at an end of an edge the file gives none there (a
// reference to an instance it lacks): that of the loop's neighbouring edge,
// which meets the edge there. Null when no loop tells.
stp_vertex_point* VertexFromLoop(stp_edge* edge, bool at_end) {
  std::vector<RoseObject*> uses;
  STEPUtil::CollectUsersOfType(edge, "oriented_edge", &uses);
  for (RoseObject* object : uses) {
    auto* use = rose_cast<stp_oriented_edge>(object);
    if (use == nullptr) continue;
    std::vector<RoseObject*> loops;
    STEPUtil::CollectUsersOfType(use, "edge_loop", &loops);
    for (RoseObject* loop : loops) {
      const RoseAggregate* list = loop->getAggregate("edge_list");
      const std::size_t count = list != nullptr ? list->size() : 0;
      for (std::size_t k = 0; k < count; ++k) {
        if (list->getObject(k) != use) continue;
        // The loop leaves this use at the end wanted when it runs along the
        // edge towards it; the next use starts there, else the previous ends.
        const bool leaving = use->orientation() == at_end;
        auto* neighbour =
            rose_cast<stp_oriented_edge>(list->getObject(leaving ? (k + 1) % count : (k + count - 1) % count));
        stp_edge* other = neighbour != nullptr ? neighbour->edge_element() : nullptr;
        if (other == nullptr || other == edge) continue;
        stp_vertex* shared = leaving == neighbour->orientation() ? other->edge_start() : other->edge_end();
        if (stp_vertex_point* found = VertexPointOf(shared)) return found;
      }
    }
  }
  return nullptr;
}

// An edge's vertex at one end: the file's, or the one its loops put there.
stp_vertex_point* EdgeEnd(stp_edge* edge, const EdgeEndsAsRead& vertices, bool at_end) {
  stp_vertex* own = at_end ? vertices.end : vertices.start;
  if (own != nullptr) return VertexPointOf(own);
  return VertexFromLoop(edge, at_end);
}

// The curve of an edge_curve as the kernel takes it (file units), trimmed to
// its vertices when both can be placed, or at an end to the point given in
// place of its vertex; null when it cannot be converted.
NbcHandle ConvertEdgeCurve(GeometryReading& geometry, stp_edge_curve* edge, const EdgeEndsAsRead& vertices,
                           const ko_QnStepToGavOpt* options, const double* start_at = nullptr,
                           const double* end_at = nullptr) {
  stp_vertex_point* start = EdgeEnd(edge, vertices, false);
  stp_vertex_point* end = EdgeEnd(edge, vertices, true);
  double p1[3] = {0.0, 0.0, 0.0};
  double p2[3] = {0.0, 0.0, 0.0};
  const bool ends = start != nullptr && end != nullptr &&
                    STEPPoint::LoadPoint(geometry, start->vertex_geometry(), p1) == 0 &&
                    STEPPoint::LoadPoint(geometry, end->vertex_geometry(), p2) == 0;
  if (start_at != nullptr) std::copy(start_at, start_at + 3, p1);
  if (end_at != nullptr) std::copy(end_at, end_at + 3, p2);
  STEPCurve curve(geometry, edge->edge_geometry(), edge->same_sense(), ends ? p1 : nullptr, ends ? p2 : nullptr,
                  options);
  return curve.TakeCurve();
}

// Whether a curve trimmed to a vertex it does not reach ends at a far end of
// that vertex instead: nearer to it than to the vertex.
bool EndsAtFarEnd(const double* curve_end, const double* far, const double* vertex, double tolerance) {
  const double off = vector3::Distance(curve_end, vertex);
  return off > tolerance && vector3::Distance(curve_end, far) < off;
}

// The far ends of the edges that start and end at vertex but whose curves do
// not close, where another edge of the vertex ends too: the file merged two
// corners there within its uncertainty, which the reader's tolerance (file
// units) keeps apart.
std::vector<EdgeCaches::FarEnd> FindFarEnds(GeometryReading& geometry, const ko_QnStepToGavOpt* options,
                                            stp_vertex* vertex, double tolerance, EdgeCaches& edge_caches) {
  std::vector<EdgeCaches::FarEnd> found;
  double at[3] = {0.0, 0.0, 0.0};
  stp_vertex_point* point = VertexPointOf(vertex);
  if (point == nullptr || STEPPoint::LoadPoint(geometry, point->vertex_geometry(), at) != 0) return found;
  std::vector<RoseObject*> users;
  STEPUtil::CollectUsersOfType(vertex, "edge_curve", &users);
  struct EdgeEnds {
    stp_edge_curve* edge;
    EdgeEndsAsRead vertices;
    double start[3];
    double end[3];
  };
  std::vector<EdgeEnds> edges;
  const ReportMuting muted(true);  // each edge's own conversion reports
  for (RoseObject* user : users) {
    auto* edge = rose_cast<stp_edge_curve>(user);
    if (edge == nullptr) continue;
    const EdgeEndsAsRead vertices = edge_caches.EndsOf(edge);
    NbcHandle curve = ConvertEdgeCurve(geometry, edge, vertices, options);
    if (curve == nullptr) continue;
    EdgeEnds ends{edge, vertices, {}, {}};
    gm_GetNbcTerminals(curve, ends.start, ends.end);
    nwFreNbs(&curve);
    edges.push_back(ends);
  }
  for (const EdgeEnds& closed : edges) {
    if (closed.edge->edge_start() != vertex || closed.edge->edge_end() != vertex) continue;
    if (vector3::Distance(closed.start, closed.end) <= tolerance) continue;
    const bool far_at_end = vector3::Distance(closed.end, at) > vector3::Distance(closed.start, at);
    const double* far = far_at_end ? closed.end : closed.start;
    if (vector3::Distance(far_at_end ? closed.start : closed.end, at) > tolerance) continue;
    const auto ends_there = [&](const EdgeEnds& other) {
      return other.edge != closed.edge &&
             ((other.vertices.start == vertex && EndsAtFarEnd(other.start, far, at, tolerance)) ||
              (other.vertices.end == vertex && EndsAtFarEnd(other.end, far, at, tolerance)));
    };
    if (std::none_of(edges.begin(), edges.end(), ends_there)) continue;
    EdgeCaches::FarEnd end;
    end.edge = closed.edge;
    std::copy(far, far + 3, end.point);
    found.push_back(end);
  }
  return found;
}

// The other end of a line of no length at vertex: a line whose two vertices
// lie at one point. Such an edge is degenerate, whatever its vector says;
// null for any other edge.
stp_vertex_point* ZeroLengthLineEnd(GeometryReading& geometry, EdgeCaches& edges, const RoseObject* edge,
                                    const stp_vertex_point* vertex, double uncertainty) {
  auto* edge_curve = rose_cast<stp_edge_curve>(const_cast<RoseObject*>(edge));
  if (edge_curve == nullptr || rose_cast<stp_line>(edge_curve->edge_geometry()) == nullptr) return nullptr;
  stp_vertex_point* start = VertexPointOf(edge_curve->edge_start());
  stp_vertex_point* end = VertexPointOf(edge_curve->edge_end());
  if (start == nullptr || end == nullptr || (vertex != nullptr && vertex != start && vertex != end)) return nullptr;
  double p1[3] = {0.0, 0.0, 0.0};
  double p2[3] = {0.0, 0.0, 0.0};
  if (STEPPoint::LoadPoint(geometry, start->vertex_geometry(), p1) != 0 ||
      STEPPoint::LoadPoint(geometry, end->vertex_geometry(), p2) != 0 ||
      !VerticesAtOnePoint(p1, p2, edges.VertexMagnitude(edge->design()), uncertainty))
    return nullptr;
  return vertex == start ? end : start;
}

}  // namespace

bool STEP2VOD::IsZeroLengthLine(const RoseObject* edge, double uncertainty) {
  return ZeroLengthLineEnd(Geometry, Edges, edge, nullptr, uncertainty) != nullptr;
}

stp_vertex_point* STEP2VOD::VertexStandIn(stp_vertex_point* vertex, double uncertainty) {
  if (vertex == nullptr) return nullptr;
  auto [at, added] = Edges.VertexStandIns.try_emplace(vertex, vertex);
  if (!added) return at->second;
  // The corner's vertices, joined by lines of no length; the first in the
  // file stands for all. Each vertex is looked at once per representation.
  std::vector<stp_vertex_point*> corner{vertex};
  std::vector<RoseObject*> users;
  for (std::size_t i = 0; i < corner.size(); ++i) {
    users.clear();
    STEPUtil::CollectUsersOfType(corner[i], "edge_curve", &users);
    for (const RoseObject* user : users) {
      stp_vertex_point* other = ZeroLengthLineEnd(Geometry, Edges, user, corner[i], uncertainty);
      if (other == nullptr || std::find(corner.begin(), corner.end(), other) != corner.end()) continue;
      corner.push_back(other);
    }
  }
  stp_vertex_point* first = *std::min_element(
      corner.begin(), corner.end(), [](const auto* a, const auto* b) { return a->entityId() < b->entityId(); });
  for (stp_vertex_point* member : corner) Edges.VertexStandIns[member] = first;
  return first;
}

const EdgeCaches::FarEnd* STEP2VOD::FarEndOf(stp_vertex* vertex, const double* curve_end, const double* vertex_point,
                                             double tolerance) {
  if (vertex == nullptr || vector3::Distance(curve_end, vertex_point) <= tolerance) return nullptr;
  auto [at, inserted] = Edges.FarEnds.try_emplace(vertex);
  if (inserted) at->second = FindFarEnds(Geometry, Options, vertex, tolerance, Edges);
  for (const EdgeCaches::FarEnd& end : at->second)
    if (EndsAtFarEnd(curve_end, end.point, vertex_point, tolerance)) return &end;
  return nullptr;
}

dv_Handle STEP2VOD::LoadFarEndVertex(const EdgeCaches::FarEnd& end, int layer, int visible, const char* layerName) {
  const int id = InstanceNumber(end.edge);
  dv_Handle made = nullptr;
  if (dv_ckvxid(id, &made) == 0 && made != nullptr) return made;
  double point[3] = {end.point[0], end.point[1], end.point[2]};
  ScaleGeometryPoint(point, Shape.GeometryScale);
  if (dv_addvtx(id, layer, visible, 1, 1, -1, point, &made) != 0) return nullptr;
  if (layerName != nullptr && *layerName != '\0')
    dv_SetVertexLayerText(made, STEPUtil::StepTextToUtf8(layerName).c_str());
  return made;
}

dv_Handle STEP2VOD::LoadVertexPoint(RoseObject* vertex, int layer, int visible, const char* layerName,
                                    double uncertainty) {
  // Vertices joined by a line of no length are one vertex, the kernel's of the first.
  auto* vertex_point = VertexStandIn(rose_cast<stp_vertex_point>(vertex), uncertainty);
  if (vertex_point == nullptr) return nullptr;
  const int id = InstanceNumber(vertex_point);
  dv_Handle made = nullptr;
  if (dv_ckvxid(id, &made) == 0 && made != nullptr) return made;
  double point[3] = {0.0, 0.0, 0.0};
  // A vertex whose point cannot be placed is not made: (0, 0, 0) would be a
  // wrong corner that healing then merges with real ones.
  if (STEPPoint::LoadPoint(Geometry, vertex_point->vertex_geometry(), point) != 0) {
    CountTranslatedEntity();
    return nullptr;
  }
  ScaleGeometryPoint(point, Shape.GeometryScale);
  if (dv_addvtx(id, layer, visible, 1, 1, -1, point, &made) != 0) made = nullptr;
  if (made != nullptr) {
    ++Progress.TranslatedEntityCounts[kVertexCount];
    if (layerName != nullptr && *layerName != '\0')
      dv_SetVertexLayerText(made, STEPUtil::StepTextToUtf8(layerName).c_str());
    if (Options->AttachKey) AttachEntityKey(id, "vertex_point", made);
  }
  CountTranslatedEntity();
  return made;
}

dv_Handle STEP2VOD::LoadCartesianPointVertex(RoseObject* point, int layer, int visible, const char* layerName) {
  auto* cartesian = rose_cast<stp_cartesian_point>(point);
  if (cartesian == nullptr) return nullptr;
  const int id = InstanceNumber(cartesian);
  dv_Handle made = nullptr;
  if (dv_ckvxid(id, &made) == 0 && made != nullptr) return made;
  double xyz[3] = {0.0, 0.0, 0.0};
  STEPPoint::GetCoordinates(cartesian, xyz, -1.0);
  ScaleGeometryPoint(xyz, Shape.GeometryScale);
  if (dv_addvtx(id, layer, visible, 1, 1, -1, xyz, &made) != 0) made = nullptr;
  if (made != nullptr) {
    // Only a vertex made here takes the caller's layer name.
    if (layerName != nullptr && *layerName != '\0')
      dv_SetVertexLayerText(made, STEPUtil::StepTextToUtf8(layerName).c_str());
    if (Options->AttachKey) AttachEntityKey(id, "cartesian_point", made);
  }
  return made;
}

dv_Handle STEP2VOD::LoadEdge(RoseObject* edge, int layer, int visible, const char* layerName,
                             const ContextUnits& units) {
  auto* step_edge = rose_cast<stp_edge>(edge);
  if (step_edge == nullptr) return nullptr;
  const int id = InstanceNumber(step_edge);
  dv_Handle made = nullptr;
  if (dv_ckegid(id, &made) == 0 && made != nullptr) return made;
  if (rose_cast<stp_oriented_edge>(step_edge) != nullptr) {
    // The edge used, through any number of oriented edges; a chain that comes
    // back on itself uses none.
    std::set<const RoseObject*> chain;
    RoseObject* used = step_edge;
    while (auto* oriented = rose_cast<stp_oriented_edge>(used)) {
      if (!chain.insert(oriented).second) {
        const std::string text = "oriented_edge #" + std::to_string(id) +
                                 " names an oriented edge that leads back to itself, and no edge: not read";
        ShowMessage(kWarningMessage, 0, text.c_str());
        return nullptr;
      }
      used = oriented->edge_element();
    }
    return LoadEdge(used, layer, visible, layerName, units);
  }

  const EdgeEndsAsRead& vertices = Edges.EndsOf(step_edge);
  if (vertices.swapped) ShowMessage(kWarningMessage, 0, EndsSwappedText(step_edge, vertices).c_str());
  stp_vertex_point* start = EdgeEnd(step_edge, vertices, false);
  stp_vertex_point* end = EdgeEnd(step_edge, vertices, true);
  for (const auto& [own, taken, side] :
       {std::make_tuple(step_edge->edge_start(), start, "start"), std::make_tuple(step_edge->edge_end(), end, "end")}) {
    if (own != nullptr || taken == nullptr) continue;
    const std::string text = "edge_curve #" + std::to_string(id) + " names no vertex at its " + side +
                             ": vertex_point #" + std::to_string(taken->entityId()) +
                             ", where its loop meets it, is taken";
    ShowMessage(kWarningMessage, 0, text.c_str());
  }
  double p1[3] = {0.0, 0.0, 0.0};
  double p2[3] = {0.0, 0.0, 0.0};
  const bool ends = start != nullptr && end != nullptr;
  if (ends) {
    STEPPoint::LoadPoint(Geometry, start->vertex_geometry(), p1);
    STEPPoint::LoadPoint(Geometry, end->vertex_geometry(), p2);
  } else {
    ReportMessage("LoadEdge", 4002, std::to_string(id).c_str());
  }
  auto* edge_curve = rose_cast<stp_edge_curve>(step_edge);
  if (edge_curve == nullptr) {
    CountTranslatedEntity();
    return nullptr;
  }
  RoseObject* geometry = edge_curve->edge_geometry();
  // A curved edge was converted already for the box of its first face.
  bool converted = false;
  NbcHandle shape = Edges.TakeConvertedEdgeCurve(edge_curve, &converted);
  if (!converted) shape = ConvertEdgeCurve(Geometry, edge_curve, vertices, Options);
  // An end at the far end of an edge of its vertex takes that point and its vertex.
  const EdgeCaches::FarEnd* far_start = nullptr;
  const EdgeCaches::FarEnd* far_end = nullptr;
  if (ends && shape != nullptr) {
    double curve_start[3];
    double curve_end[3];
    gm_GetNbcTerminals(shape, curve_start, curve_end);
    far_start = FarEndOf(start, curve_start, p1, units.uncertainty);
    far_end = FarEndOf(end, curve_end, p2, units.uncertainty);
    if (far_start != nullptr || far_end != nullptr) {
      nwFreNbs(&shape);
      shape = ConvertEdgeCurve(Geometry, edge_curve, vertices, Options, far_start ? far_start->point : nullptr,
                               far_end ? far_end->point : nullptr);
    }
    // Where the file's uncertainty was reset, an end farther from its vertex
    // than the tolerance in force is told with the faces it bounds.
    // A curve that meets its two vertices the other way round is turned
    // when the edge is made, not torn: no gap.
    const double tolerance = units.uncertainty;
    const bool turned =
        vector3::Distance(curve_start, p2) <= tolerance && vector3::Distance(curve_end, p1) <= tolerance;
    if (units.UncertaintyReset() && !turned) {
      EdgeCaches::EndGap widest;
      if (far_start == nullptr) widest = {edge_curve, start, vector3::Distance(curve_start, p1)};
      if (const double gap = vector3::Distance(curve_end, p2); far_end == nullptr && gap > widest.gap)
        widest = {edge_curve, end, gap};
      if (widest.gap > tolerance) Edges.EndGaps[edge_curve] = widest;
    }
  }
  const std::unique_ptr<NbcCurve, void (*)(NbcCurve*)> owned(shape, [](NbcCurve* c) { nwFreNbs(&c); });
  if (shape == nullptr) {
    CountTranslatedEntity();
    return nullptr;
  }
  int degenerate = 0;
  if (geometry == nullptr) {
    ReportMessage("STEP2VOD::LoadEdge", 4001, std::to_string(id).c_str());
    if (units.uncertainty >= vector3::Distance(p1, p2)) degenerate = 1;
  }
  dv_Handle k1 = far_start != nullptr ? LoadFarEndVertex(*far_start, layer, visible, layerName)
                                      : LoadVertexPoint(start, layer, visible, layerName, units.uncertainty);
  dv_Handle k2 = far_end != nullptr ? LoadFarEndVertex(*far_end, layer, visible, layerName)
                                    : LoadVertexPoint(end, layer, visible, layerName, units.uncertainty);
  if (k1 == nullptr || k2 == nullptr || (IsForcedErrorCategory("Vertex"))) {
    dv_Handle body = nullptr;
    dv_GetCurrentBody(&body);
    ReportEntityFailure(body, 0, step_edge, "LoadVertexPoint");
  }
  if (step_edge->edge_start() == step_edge->edge_end() && k1 == k2) {
    int type = 0;
    if (ac_GetNbcType(shape, &type) == 0 && type == 1) degenerate = 1;
  }

  DisplayAttributes record;
  record.Layer = static_cast<int>(Options->DefaultLayerNumber);
  STEPUtil::LoadDisplayAttributes(edge_curve, kDisplayCurve, &record, layer, layerName, false,
                                  Geometry.Units.LengthUnitFactor);
  if (record.ColourId < 0 && geometry != nullptr)
    STEPUtil::LoadDisplayAttributes(geometry, kDisplayCurve, &record, record.Layer, layerName, false,
                                    Geometry.Units.LengthUnitFactor);
  if (record.ColourId < 0) TakeSlotKeepingLayer(Shape.DisplaySlots[kDisplayCurve], &record);
  if (visible == 0) record.Visible = 0;

  NbcHandle scaled = ScaledCurveCopy(shape, Shape.GeometryScale);
  const dv_ColorBlock colour = ColourBlockOf(record);
  dv_Handle kernel_curve = nullptr;
  int rc = dv_crecrv2(record.Layer, record.Visible, 1, &colour, record.LineType, record.LineWidth, degenerate,
                      scaled ? scaled : shape, &kernel_curve);
  if (scaled != nullptr) nwFreNbs(&scaled);
  if (rc == 0 && kernel_curve != nullptr) {
    dv_SetCurveLayer(kernel_curve, record.Layer);
    if (record.LayerName != nullptr && *record.LayerName != '\0')
      dv_SetCurveLayerText(kernel_curve, STEPUtil::StepTextToUtf8(record.LayerName).c_str());
    rc = dv_creedg(id, kernel_curve, &made);
  }
  if (rc != 0) made = nullptr;
  if (made != nullptr) {
    ++Progress.TranslatedEntityCounts[kEdgeCurveCount];
    dv_SetEdgeLayer(made, record.Layer);
    if (record.LayerName != nullptr && *record.LayerName != '\0')
      dv_SetEdgeLayerText(made, STEPUtil::StepTextToUtf8(record.LayerName).c_str());
    dv_AttachVertexToEdge(made, k1, k2);
    if (Options->AttachKey) AttachEntityKey(id, "edge_curve", made);
  }
  CountTranslatedEntity();
  return made;
}

bool VerticesAtOnePoint(const double* p1, const double* p2, double model_magnitude, double uncertainty) {
  constexpr double kRounding = 64.0 * std::numeric_limits<double>::epsilon();
  // Ten times the kernel's shortest line (1e-12), so that the rounding of a
  // line's parameters never decides whether it is made.
  constexpr double kShortestLine = 1e-11;
  double magnitude = std::fabs(model_magnitude);
  for (int k = 0; k < 3; ++k) magnitude = std::max({magnitude, std::fabs(p1[k]), std::fabs(p2[k])});
  // A vertex far out (a damaged one) does not make real edges one point.
  const double rounding = std::min(kRounding * magnitude, 1e-3 * uncertainty);
  return vector3::Distance(p1, p2) <= std::max(rounding, kShortestLine);
}

double EdgeCaches::VertexMagnitude(const RoseDesign* design) {
  if (design == nullptr) return 0.0;
  auto [at, inserted] = vertex_magnitudes_.try_emplace(design, 0.0);
  if (!inserted) return at->second;
  for (RoseObject* object : design->instancesOf(stp_vertex_point::type())) {
    const auto* vertex = rose_cast<stp_vertex_point>(object);
    const auto* point = vertex != nullptr ? rose_cast<stp_cartesian_point>(vertex->vertex_geometry()) : nullptr;
    if (point == nullptr) continue;
    double xyz[3] = {0.0, 0.0, 0.0};
    STEPPoint::GetCoordinates(point, xyz, -1.0);
    for (const double c : xyz)
      if (std::isfinite(c)) at->second = std::max(at->second, std::fabs(c));
  }
  return at->second;
}

bool EdgeCaches::GetEdgeCurveBox(GeometryReading& reading, const ko_QnStepToGavOpt* options, stp_edge_curve* edge,
                                 double box[6]) {
  if (edge == nullptr) return false;
  auto [at, inserted] = converted_.try_emplace(edge);
  ConvertedEdgeCurve& record = at->second;
  if (inserted) {
    // This is the edge's one conversion: its messages are not muted.
    {
      const ReportMuting heard(false);
      record.curve = ConvertEdgeCurve(reading, edge, EndsOf(edge), options);
    }
    double tolerances[3];
    STEPUtil::GetDefaultTolerances(reading.Units, tolerances);
    record.has_box = record.curve != nullptr && nwBoxNbs(tolerances, record.curve, record.box) == 0;
  }
  if (record.has_box) std::memcpy(box, record.box, sizeof record.box);
  return record.has_box;
}

NbcHandle EdgeCaches::TakeConvertedEdgeCurve(const stp_edge_curve* edge, bool* found) {
  const auto at = converted_.find(edge);
  *found = at != converted_.end() && !at->second.taken;
  if (!*found) return nullptr;
  at->second.taken = true;
  return std::exchange(at->second.curve, nullptr);
}

const EdgeEndsAsRead& EdgeCaches::EndsOf(stp_edge* edge) {
  auto [at, inserted] = ends_.try_emplace(edge);
  if (inserted) at->second = EndsAsRead(edge, loop_places_);
  return at->second;
}

void EdgeCaches::ClearConvertedEdgeCurves() {
  for (auto& [edge, record] : converted_)
    if (record.curve != nullptr) nwFreNbs(&record.curve);
  converted_.clear();
  ends_.clear();
  loop_places_.Clear();
  FarEnds.clear();
  VertexStandIns.clear();
  ZeroLengthEdgesNamed.clear();
  EndGaps.clear();
}

namespace {

// Uv data of an edge use: the file's pcurve, or none (the kernel computes it).
struct UvData {
  int kind = 0;
  int order = 0;
  int count = 0;
  std::vector<double> knots;
  std::vector<double> points;
};

}  // namespace

// The uses of a poly loop's edges in loop, each edge made once for all the
// loops that run along it (the cache knows it by its two points).
void STEP2VOD::LoadPolyLoop(stp_poly_loop* poly, bool bound_sense, dv_Handle loop, dv_Handle tsurf, dv_Handle face,
                            int layer, int visible, const char* layerName) {
  const RoseAggregate* points = poly->getAggregate("polygon");
  const int m = points ? static_cast<int>(points->size()) : 0;
  const int step = bound_sense ? 1 : -1;
  const int start = bound_sense ? 0 : m - 1;
  for (int k = 0; k < m; ++k) {
    const int cur = start + k * step;
    const int next = k == m - 1 ? start : cur + step;
    if (next == cur) continue;
    RoseObject* p = step == 1 ? points->getObject(cur) : points->getObject(next);
    RoseObject* q = step == 1 ? points->getObject(next) : points->getObject(cur);
    const int pid = InstanceNumber(p);
    const int qid = InstanceNumber(q);
    dv_Handle edge = nullptr;
    int sense = step;
    if (auto found = Edges.PolyLoopEdgeCache.find({pid, qid}); found != Edges.PolyLoopEdgeCache.end()) {
      edge = found->second;
    } else if (auto back = Edges.PolyLoopEdgeCache.find({qid, pid}); back != Edges.PolyLoopEdgeCache.end()) {
      edge = back->second;
      sense = -step;
    } else {
      edge = MakePolyLoopEdge(p, q, poly, layer, visible, layerName);
    }
    if (tsurf != nullptr && edge != nullptr) {
      dv_Handle use = nullptr;
      if (dv_adduv2(tsurf, edge, 0, sense, -1, 0, 0, 0, nullptr, nullptr, &use) == 0 && use != nullptr) {
        dv_atlpuv2(loop, use);
      } else {
        ReportEntityFailure(face, 3, p, "dv_adduv2");
      }
    }
    CountTranslatedEntity();
  }
}

// The uses of an edge loop's edges in loop, turned to run on from the edge
// before. made tells whether any edge was made; failed, whether one could
// not be (its face is then no face).
EdgeCaches::EndGap STEP2VOD::LoadEdgeLoop(stp_edge_loop* edge_loop, bool bound_sense, bool file_uv, dv_Handle loop,
                                          dv_Handle tsurf, dv_Handle face, int layer, int visible,
                                          const char* layerName, const ContextUnits& units, bool* made, bool* failed) {
  EdgeCaches::EndGap widest;
  const RoseAggregate* list = edge_loop->getAggregate("edge_list");
  if (!ListHoldsEntries(edge_loop, list, "edge_list", "edges")) return widest;
  const std::size_t m = list ? list->size() : 0;
  // An edge use listed again runs the loop round again over the same edge
  // the same way: read once, each such named once. Loops are short but for
  // a set for a long list.
  constexpr std::size_t kShortList = 64;
  std::unordered_set<const RoseObject*> seen, named;
  const auto first_time = [&](const RoseObject* use, std::size_t at) {
    if (m > kShortList) return seen.insert(use).second;
    for (std::size_t k = 0; k < m; ++k)
      if (k != at && list->getObject(k) == use && (bound_sense ? k < at : k > at)) return false;
    return true;
  };
  // The uses read, in the order the loop runs, each with its file's sense.
  std::vector<LoopUse> uses;
  for (std::size_t j = 0; j < m; ++j) {
    const std::size_t at = bound_sense ? j : m - 1 - j;
    auto* oriented = rose_cast<stp_oriented_edge>(list->getObject(at));
    if (oriented == nullptr) {
      ReportWrongListEntry(edge_loop, "edges", list->getValue(at));
      continue;
    }
    if (!first_time(oriented, at)) {
      if (named.insert(oriented).second) {
        const std::string text = "Oriented edge #" + std::to_string(oriented->entityId()) +
                                 " is listed more than once in #" + std::to_string(edge_loop->entityId()) +
                                 "; it is read once";
        ShowMessage(kWarningMessage, 0, text.c_str());
      }
      continue;
    }
    stp_edge* element = oriented->edge_element();
    if (element == nullptr || IsForcedErrorCategory("no_edge")) {
      ReportEntityFailure(face, 2, oriented, "edge Not Found");
      continue;
    }
    // A line of no length is a degenerate edge: the loop runs on without it
    // (its two vertices are one), as healing would leave it.
    if (IsZeroLengthLine(element, units.uncertainty)) {
      if (Edges.ZeroLengthEdgesNamed.insert(element).second) {
        const std::string text = "edge_curve #" + std::to_string(InstanceNumber(element)) +
                                 " is a line between two vertices at one point: it is left out of its loops";
        ShowMessage(kWarningMessage, 0, text.c_str());
      }
      continue;
    }
    const EdgeEndsAsRead& ends = Edges.EndsOf(element);
    const int sense = oriented->orientation() == bound_sense ? 1 : -1;
    uses.push_back({oriented, ends.start, ends.end, sense});
  }
  // Vertices joined by a line of no length are one.
  const SameVertex same = [this, &units](const stp_vertex* a, const stp_vertex* b) {
    if (a == nullptr || b == nullptr) return false;
    if (a == b) return true;
    stp_vertex_point* one = VertexStandIn(rose_cast<stp_vertex_point>(const_cast<stp_vertex*>(a)), units.uncertainty);
    return one != nullptr &&
           one == VertexStandIn(rose_cast<stp_vertex_point>(const_cast<stp_vertex*>(b)), units.uncertainty);
  };
  const std::vector<int> senses = Edges.JoinedSensesOf(uses, edge_loop, same);
  for (std::size_t k = 0; k < uses.size(); ++k) {
    stp_oriented_edge* oriented = uses[k].use;
    stp_edge* element = oriented->edge_element();
    const int sense = senses[k];
    if (sense != uses[k].sense) ShowMessage(kWarningMessage, 0, ReversedUseText(uses[k], edge_loop, sense).c_str());
    dv_Handle kernel_edge = LoadEdge(element, layer, visible, layerName, units);
    if (kernel_edge == nullptr || IsForcedErrorCategory("Edge")) {
      ReportEntityFailure(face, 2, element, "LoadEdge");
      *failed = true;
      continue;
    }
    if (IsEntityMapNeeded()) EntityMap[element] = kernel_edge;
    if (const auto gap = Edges.EndGaps.find(element); gap != Edges.EndGaps.end() && gap->second.gap > widest.gap)
      widest = gap->second;
    *made = true;
    if (tsurf == nullptr) continue;
    UvData uv;
    if (file_uv) {
      uv.kind = 4;
      if (STEPCurve::GetUVParameter(Geometry.Units, element, &uv.order, &uv.count, &uv.knots, &uv.points) != 0) {
        uv.kind = 0;
        uv.order = 0;
        uv.count = 0;
        uv.knots.clear();
        uv.points.clear();
      }
    }
    dv_Handle use = nullptr;
    const int rc =
        dv_adduv2(tsurf, kernel_edge, 0, sense, -1, uv.kind, uv.order, uv.count,
                  uv.knots.empty() ? nullptr : uv.knots.data(), uv.points.empty() ? nullptr : uv.points.data(), &use);
    if (rc == 0 && use != nullptr && !IsForcedErrorCategory("UVCurve")) {
      ++Progress.TranslatedEntityCounts[kOrientedEdgeCount];
      dv_atlpuv2(loop, use);
    } else {
      ReportEntityFailure(face, 3, oriented, "dv_adduv2");
    }
  }
  return widest;
}

STEP2VOD::FaceBoundsRead STEP2VOD::LoadFaceBounds(const RoseObject* stepFace, const RoseAggregate* bounds,
                                                  dv_Handle* face, int layer, int visible, const char* layerName,
                                                  const ContextUnits& units) {
  const RoseAggregate* aggregate = bounds;
  FaceBoundsRead result;
  if (face == nullptr || *face == nullptr || aggregate == nullptr) return result;
  const std::size_t n = aggregate->size();
  if (n < 1) return result;
  dv_Handle tsurf = nullptr;
  if (dv_GetFaceTSur(*face, &tsurf) != 0) tsurf = nullptr;
  // The file's pcurves are used only where their parameters are the kernel
  // surface's: on b-spline surfaces of the same sense.
  const bool file_uv = Options->UseStepFileUVData && Shape.FaceKeepsStepParameters;
  int outer_count = 0;
  int& read = result.read;
  bool outer_given = false;   // by a face_outer_bound
  bool vertex_bound = false;  // a vertex loop: a point of the surface that is the face's
  // A bound listed again is the same bound: read once, each such named once.
  // Faces list a bound or two: a set only for a long list.
  constexpr std::size_t kShortList = 16;
  std::unordered_set<const RoseObject*> seen, named;
  const auto first_time = [&](const RoseObject* bound, std::size_t at) {
    if (n > kShortList) return seen.insert(bound).second;
    for (std::size_t k = 0; k < at; ++k)
      if (aggregate->getObject(k) == bound) return false;
    return true;
  };
  // Bounds of one loop are one bound: the loop is read with the first.
  std::unordered_set<const RoseObject*> loops_seen, loops_named;
  const auto loop_first_time = [&](const RoseObject* loop, std::size_t at) {
    if (n > kShortList) return loops_seen.insert(loop).second;
    for (std::size_t k = 0; k < at; ++k)
      if (const auto* earlier = rose_cast<stp_face_bound>(aggregate->getObject(k)); earlier && earlier->bound() == loop)
        return false;
    return true;
  };

  for (std::size_t i = 0; i < n; ++i) {
    auto* bound = rose_cast<stp_face_bound>(aggregate->getObject(i));
    if (bound == nullptr) {
      ReportWrongListEntry(stepFace, "bounds", aggregate->getValue(i));
      continue;
    }
    if (!first_time(bound, i)) {
      if (named.insert(bound).second) {
        const std::string text = "Bound #" + std::to_string(bound->entityId()) + " is listed more than once in #" +
                                 std::to_string(stepFace != nullptr ? stepFace->entityId() : 0) + "; it is read once";
        ShowMessage(kWarningMessage, 0, text.c_str());
      }
      continue;
    }
    stp_loop* step_loop = bound->bound();
    if (step_loop == nullptr) {
      const std::string text = std::string(bound->typeName()) + " #" + std::to_string(bound->entityId()) +
                               " has no loop (bound is " + DescribeAttribute(bound, "bound") + "): it is not read";
      ShowMessage(kWarningMessage, 0, text.c_str());
      continue;
    }
    if (!loop_first_time(step_loop, i)) {
      if (loops_named.insert(step_loop).second) {
        const std::string text = "Loop #" + std::to_string(step_loop->entityId()) + " is bounded more than once in #" +
                                 std::to_string(stepFace != nullptr ? stepFace->entityId() : 0) + "; it is read once";
        ShowMessage(kWarningMessage, 0, text.c_str());
      }
      continue;
    }
    if (step_loop->isa("vertex_loop")) {
      vertex_bound = true;
      ++read;
      continue;
    }
    auto* poly = rose_cast<stp_poly_loop>(step_loop);
    if (poly != nullptr && Options->ConvertPolyLoop != 1) continue;
    dv_Handle loop = nullptr;
    if (dv_addlop2(*face, InstanceNumber(step_loop), &loop) != 0 || loop == nullptr || IsForcedErrorCategory("Loop")) {
      ReportEntityFailure(*face, 5, step_loop, "dv_addlop2");
      continue;
    }
    int type = -1;
    if (n == 1) {
      type = 0;
      ++outer_count;
    } else if (Rules.IgnoreFaceOuterBound) {
      type = -1;
    } else if (bound->isa("face_outer_bound")) {
      outer_given = true;
      ++outer_count;
      type = outer_count == 1 ? 0 : -1;
    } else {
      type = outer_count == 1 ? 1 : -1;
    }
    dv_SetLoopType(loop, type);
    if (type == 0 && i > 0) {
      // The outer loop goes first; loops of earlier plain bounds become inner.
      int position = -1;
      dv_RemoveFromList(loop, 4, &position);
      dv_PushFront(loop, *face, 4);
      dv_Handle other = nullptr;
      for (dv_Handle at = loop; dv_GetLoopNextInFace(at, &other) == 0 && other != nullptr && other != loop; at = other)
        dv_SetLoopType(other, 1);
    }
    const bool bound_sense = bound->orientation();

    if (poly != nullptr) {
      LoadPolyLoop(poly, bound_sense, loop, tsurf, *face, layer, visible, layerName);
      ++read;
      continue;
    }

    auto* edge_loop = rose_cast<stp_edge_loop>(step_loop);
    if (edge_loop == nullptr) {
      dv_dellop(0, loop);
      const std::string text = std::string(bound->typeName()) + " #" + std::to_string(bound->entityId()) +
                               " bounds by " + DescribeAttribute(bound, "bound") +
                               ", a loop of a kind the reader does not read: it is not read";
      ShowMessage(kWarningMessage, 0, text.c_str());
      continue;
    }
    bool made = false;
    bool failed = false;
    const EdgeCaches::EndGap loop_gap = LoadEdgeLoop(edge_loop, bound_sense, file_uv, loop, tsurf, *face, layer,
                                                     visible, layerName, units, &made, &failed);
    if (loop_gap.gap > result.widest.gap) result.widest = loop_gap;
    if (!made) {
      dv_dellop(0, loop);
      continue;
    }
    if (failed) {
      dv_delfac(1, *face);
      // The caller must not use the deleted face.
      *face = nullptr;
      return result;
    }
    ++read;
  }
  // Plain bounds on a closed surface that all turn the face away from them,
  // beside a vertex loop (a sphere's poles), are holes: the face is the
  // surface less them, not the largest of them. Without a vertex loop such
  // loops may as well bound a band, which the kernel makes of the largest.
  if (vertex_bound && (!outer_given || Rules.IgnoreFaceOuterBound) && LoopsAreHolesInBoundlessSurface(*face)) {
    int count = 0;
    dv_Handle* loops = nullptr;
    if (dv_GetFaceAllLoop(*face, &count, &loops) == 0)
      for (int i = 0; i < count; ++i) dv_SetLoopType(loops[i], 1);
    dv_free(&loops);
  }
  return result;
}

dv_Handle STEP2VOD::MakePolyLoopEdge(RoseObject* p, RoseObject* q, RoseObject* polyLoop, int layer, int visible,
                                     const char* layerName) {
  NbcHandle line = nullptr;
  int degenerate =
      MakeLineCurve(Geometry.Units, rose_cast<stp_cartesian_point>(p), rose_cast<stp_cartesian_point>(q), &line);
  dv_Handle vp = LoadCartesianPointVertex(p, layer, visible, layerName);
  dv_Handle vq = LoadCartesianPointVertex(q, layer, visible, layerName);
  if (p == q && line != nullptr) degenerate = 1;
  dv_Handle edge = nullptr;
  if (line != nullptr) {
    const DisplayAttributes slot = Shape.DisplaySlots[kDisplayCurve];
    const dv_ColorBlock colour = ColourBlockOf(slot);
    NbcHandle scaled = ScaledCurveCopy(line, Shape.GeometryScale);
    dv_Handle kernel_curve = nullptr;
    if (dv_crecrv2(layer, 1, 1, &colour, slot.LineType, slot.LineWidth, degenerate, scaled ? scaled : line,
                   &kernel_curve) == 0 &&
        kernel_curve != nullptr) {
      const bool named = slot.LayerName != nullptr && *slot.LayerName != '\0';
      dv_SetCurveLayer(kernel_curve, layer);
      if (named) dv_SetCurveLayerText(kernel_curve, STEPUtil::StepTextToUtf8(slot.LayerName).c_str());
      if (dv_creedg(-1, kernel_curve, &edge) == 0 && edge != nullptr) {
        dv_SetEdgeLayer(edge, layer);
        if (named) dv_SetEdgeLayerText(edge, STEPUtil::StepTextToUtf8(slot.LayerName).c_str());
        dv_AttachVertexToEdge(edge, vp, vq);
        Edges.PolyLoopEdgeCache.emplace(std::make_pair(InstanceNumber(p), InstanceNumber(q)), edge);
        if (Options->AttachKey) AttachEntityKey(InstanceNumber(polyLoop), "poly_loop", edge);
      } else {
        edge = nullptr;
      }
    }
    if (scaled != nullptr) nwFreNbs(&scaled);
  }
  if (line != nullptr) nwFreNbs(&line);
  return edge;
}
