// Loops, edge uses, edges and vertices of a face: edge loops of oriented
// edges over shared edge curves, with optional pcurves.
#include <set>
#include <string>

#include "geometry/STEPCurve.h"
#include "geometry/STEPPoint.h"
#include "writer/VOD2STEP.h"
#include "writer/WriterState.h"

namespace {

constexpr std::size_t kNameLimit = 512;
constexpr double kDefaultTolerance = 0.01;  // mm, as the body's context has it when the body has none

std::string EdgeName(dv_Handle edge, bool attach_key) {
  if (attach_key) {
    int count = 0;
    dv_Handle* notes = nullptr;
    std::string name;
    if (dv_GetElementNote(edge, &count, &notes) == 0) {
      for (int i = 0; i < count && name.empty() && notes != nullptr; ++i) {
        int found = 0;
        std::string value;
        if (dv_GetNoteProperty(notes[i], "IGES_KEY", &found, &value) == 0 && found != 0 && !value.empty())
          name = value.substr(0, kNameLimit);
      }
      dv_free(&notes);
    }
    if (!name.empty()) return name;
  }
  int id = 0;
  if (dv_getidx(edge, &id) != 0) id = 0;
  return std::to_string(id);
}

// The 2D curve of an edge use, or null when the kernel has none.
NbcHandle UvCurveOf(dv_Handle use) {
  int present = 0;
  NbcHandle curve = nullptr;
  if (use == nullptr || dv_GetUvc2DCurveGeometryPtr(use, &present, &curve) != 0 || present == 0) return nullptr;
  return curve;
}

// True when another use of the loop runs along the same edge: a seam.
bool IsSeamInLoop(dv_Handle use, dv_Handle edge) {
  std::set<dv_Handle> visited{use};
  dv_Handle next = nullptr;
  for (dv_Handle at = use; dv_GetUvcNextInLoop(at, &next) == 0 && next != nullptr && visited.insert(next).second;
       at = next) {
    dv_Handle other = nullptr;
    if (dv_GetUvcEdge(next, &other) == 0 && other == edge) return true;
  }
  return false;
}

// An edge's vertices bound its line, so the line's vector need only give the
// direction. A line shorter than the body's uncertainty keeps a vector of
// length 1: readers take a shorter vector (1e-9) for none, and lose the line
// and its faces.
void KeepShortLineReadable(dv_Handle edge, stp_curve* curve) {
  auto* line = rose_cast<stp_line>(curve);
  stp_vector* vector = line != nullptr ? line->dir() : nullptr;
  if (vector == nullptr) return;
  double tolerance = kDefaultTolerance;
  dv_Handle body = nullptr;
  if (dv_GetElementBody(edge, &body) != 0 || body == nullptr || dv_GetBodyTolCoinc(body, &tolerance) != 0)
    tolerance = kDefaultTolerance;
  if (vector->magnitude() < tolerance) vector->magnitude(1.0);
}

}  // namespace

stp_edge_loop* VOD2STEP::ConvertLoop(dv_Handle loop, stp_surface* surface) {
  dv_Handle first = nullptr;
  if (dv_GetLoopFirstUvc(loop, &first) != 0 || first == nullptr) return nullptr;
  auto* edges = RoseObjectList<stp_oriented_edge>::create(nullptr, RoseAggKind::List);
  // A ring that closes on a later use instead of the first still ends:
  // every use is visited once.
  std::set<dv_Handle> visited;
  for (dv_Handle use = first; use != nullptr && visited.insert(use).second;) {
    if (stp_oriented_edge* edge = ConvertEdgeUse(use, surface)) edges->add(edge);
    dv_Handle next = nullptr;
    if (dv_GetUvcNextInLoop(use, &next) != 0) break;
    use = next;
  }
  if (edges->size() == 0) return nullptr;  // an edge loop needs an edge
  auto* made = stp_edge_loop::create();
  made->name("");
  made->setValue("edge_list", RoseValue::aggregate(edges));
  return made;
}

stp_oriented_edge* VOD2STEP::ConvertEdgeUse(dv_Handle use, stp_surface* surface) {
  int direction = 0;
  dv_GetUvcDirectionFlag(use, &direction);
  dv_Handle edge = nullptr;
  dv_GetUvcEdge(use, &edge);
  stp_edge_curve* curve = ConvertEdge(edge, use, surface);
  if (curve == nullptr) {
    ReportWriteFailure(nullptr, edge != nullptr ? edge : use, "an edge", "", 0);
    return nullptr;
  }
  auto* made = stp_oriented_edge::create();
  made->name("");
  made->edge_element(curve);
  made->orientation(direction != -1);
  return made;
}

stp_edge_curve* VOD2STEP::ConvertEdge(dv_Handle edge, dv_Handle use, stp_surface* surface) {
  if (edge == nullptr) return nullptr;
  const bool with_uv = Options->WriteUVDataToStepFile;
  // The pcurve of this use on the face's surface, or null.
  auto make_pcurve = [&](NbcHandle uv) -> stp_pcurve* {
    if (uv == nullptr || surface == nullptr) return nullptr;
    stp_b_spline_curve_with_knots* curve2d =
        STEPCurve::CreateBSplineCurveWithKnots(CurrentWriterState.Geometry, uv, Options->ForceUnspecifiedCurveForm);
    if (curve2d == nullptr) return nullptr;
    if (Units.ParametricContext == nullptr) {
      RoseObject* context = rose_context().currentDesign()->createComplex(
          {"geometric_representation_context", "parametric_representation_context"});
      context->setValue("context_identifier", RoseValue::string("2D SPACE"));
      context->setValue("context_type", RoseValue::string(""));
      context->setValue("coordinate_space_dimension", RoseValue::integer(2));
      Units.ParametricContext = context;
    }
    auto* representation = stp_definitional_representation::create();
    representation->name("");
    auto* items = SetOfstp_representation_item::create(nullptr, RoseAggKind::Set);
    items->add(curve2d);
    representation->items(items);
    representation->context_of_items(rose_cast<stp_representation_context>(Units.ParametricContext));
    auto* pcurve = stp_pcurve::create();
    pcurve->name("");
    pcurve->basis_surface(surface);
    pcurve->reference_to_curve(representation);
    return pcurve;
  };

  if (auto found = Written.EdgeMap.find(edge); found != Written.EdgeMap.end()) {
    auto* stored = rose_cast<stp_edge_curve>(found->second);
    if (with_uv && stored != nullptr) {
      auto* surface_curve = rose_cast<stp_surface_curve>(stored->edge_geometry());
      ListOfstp_pcurve_or_surface* list = surface_curve ? surface_curve->associated_geometry() : nullptr;
      if (list != nullptr && !list->isReadOnly()) {
        if (stp_pcurve* pcurve = make_pcurve(UvCurveOf(use))) {
          stp_pcurve_or_surface select;
          select._pcurve(pcurve);
          list->add(select);
        }
      }
    }
    return stored;
  }

  // A STEP edge needs its curve: an edge without one is left out.
  // A seam of a surface that is not elementary (a surface of revolution, a
  // b-spline) keeps its free-form curve, as the surface's own profile has it:
  // Open CASCADE projects an analytic seam onto such a surface numerically,
  // can put both sides of the seam on one side of the period and so doubles
  // the face.
  unsigned mask = static_cast<unsigned>(Options->AnalyticCurveMask);
  if (surface != nullptr && !surface->isa(stp_elementary_surface::type()) && IsSeamInLoop(use, edge)) mask = 0;
  NbcHandle nurbs = nullptr;
  stp_curve* curve3d = nullptr;
  if (dv_GetEdgeGeometryPtr(edge, &nurbs) == 0 && nurbs != nullptr)
    curve3d = STEPCurve::CreateCurve(CurrentWriterState.Geometry, nurbs, mask, RecognitionTolerance(edge),
                                     Options->ForceUnspecifiedCurveForm, "");
  if (curve3d == nullptr) return nullptr;
  KeepShortLineReadable(edge, curve3d);
  dv_Handle curve_element = nullptr;
  dv_GetEdgeCurve(edge, &curve_element);
  ExportCurveAttributes(curve_element, curve3d, true);

  const std::string name = EdgeName(edge, Options->AttachKey);
  dv_Handle start = nullptr, end = nullptr;
  dv_GetEdgeStartVertex(edge, &start);
  dv_GetEdgeEndVertex(edge, &end);
  stp_vertex_point* start_point = ConvertVertex(start);
  stp_vertex_point* end_point = ConvertVertex(end);

  stp_curve* geometry = curve3d;
  if (with_uv) {
    if (stp_pcurve* pcurve = make_pcurve(UvCurveOf(use))) {
      auto* list = ListOfstp_pcurve_or_surface::create(nullptr, RoseAggKind::List);
      stp_pcurve_or_surface select;
      select._pcurve(pcurve);
      list->add(select);
      auto* surface_curve = stp_surface_curve::create();
      surface_curve->name("");
      surface_curve->curve_3d(curve3d);
      surface_curve->associated_geometry(list);
      surface_curve->master_representation(stp_preferred_surface_curve_representation::pcurve_s1);
      geometry = surface_curve;
    }
  }
  auto* made = stp_edge_curve::create();
  made->name(name.c_str());
  made->edge_start(start_point);
  made->edge_end(end_point);
  made->edge_geometry(geometry);
  made->same_sense(true);
  Written.EdgeMap.emplace(edge, made);
  ++CurrentWriterState.Progress.EdgeCount;
  TickWriteProgress(CurrentWriterState.Progress);
  return made;
}

stp_vertex_point* VOD2STEP::ConvertVertex(dv_Handle vertex) {
  if (auto found = Written.VertexMap.find(vertex); found != Written.VertexMap.end())
    return rose_cast<stp_vertex_point>(found->second);
  double xyz[3] = {0.0, 0.0, 0.0};
  const bool located = vertex != nullptr && dv_GetVertexGeometry(vertex, xyz) == 0;
  if (!located) xyz[0] = xyz[1] = xyz[2] = 0.0;
  stp_cartesian_point* point = STEPPoint::CreatePoint(CurrentWriterState.Geometry, xyz, nullptr);
  if (!located || point == nullptr) ReportWriteFailure(nullptr, vertex, "a vertex", "", 0);
  int id = -1;
  if (vertex == nullptr || dv_getidx(vertex, &id) != 0) id = -1;
  auto* made = stp_vertex_point::create();
  made->name(std::to_string(id).c_str());
  made->vertex_geometry(point);
  Written.VertexMap.emplace(vertex, made);
  return made;
}
