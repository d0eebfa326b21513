// A body's isolated edges and vertices as one geometric curve set.
#include <cmath>
#include <string>

#include "geometry/STEPCurve.h"
#include "geometry/STEPPoint.h"
#include "writer/VOD2STEP.h"
#include "writer/WriterNames.h"
#include "writer/WriterState.h"

namespace {

// Converts a body's isolated edges and vertices into one geometric curve set, made at its first
// written item. Each written item is recorded in the handles list and in the isolated curve or
// point map. An edge with distinct end points becomes a curve trimmed at them; one whose ends
// coincide is written whole, with analytic recognition only when it has real length. Each vertex
// becomes a cartesian point, placed on its layer and styled when it has its own colour or is
// hidden. Datum-axis edges are taken here only in the first edition.
double PointTolerance() {
  double tolerance = 1e-6;
  // 1e-6 is returned only if dv_GetTolByIndex leaves the value unset.
  dv_GetTolByIndex(0, &tolerance);
  return tolerance;
}

// Ends within the model's point tolerance: a trimmed curve between two equal
// points would trim to nothing.
bool SamePoint(const double a[3], const double b[3]) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  // With a tolerance of 1e-6, ends (0,0,0) and (0,0,5e-7) are 5e-7 apart and count as one point.
  return std::sqrt(dx * dx + dy * dy + dz * dz) <= PointTolerance();
}

// A curve whose ends meet after running some way (a circle, a closed
// b-spline) is written whole. One that is merely shorter than the tolerance (a
// line of 1 um) would be written whole as a line without end or as a full
// circle, so it keeps its extent as the b-spline it is.
bool RunsAround(NbcHandle curve) {
  int order = 0, count = 0;
  double t0 = 0.0, t1 = 0.0;
  // The parameter range runs from knot order-1 to knot count: order 4 with 10 control points spans
  // knots 3 to 10. Any failing query gives false.
  if (ac_GetNbcOrder(curve, &order) != 0 || ac_GetNbcNumCpt(curve, &count) != 0 ||
      ac_GetNbcKnot(curve, order - 1, &t0) != 0 || ac_GetNbcKnot(curve, count, &t1) != 0)
    return false;
  // With a tolerance of 1e-6, the length must exceed 2e-6.
  return nwLenNbs(nullptr, curve, t0, t1) > 2.0 * PointTolerance();
}

void AddToSet(stp_geometric_curve_set** set, const char* name, const stp_geometric_set_select& select) {
  // The set is made at the first item, and only that call's name is applied.
  if (*set == nullptr) {
    *set = stp_geometric_curve_set::create();
    (*set)->name(name);
    (*set)->elements(SetOfstp_geometric_set_select::create(nullptr, RoseAggKind::Set));
  }
  (*set)->elements()->add(select);
}

}  // namespace

stp_geometric_curve_set* VOD2STEP::ConvertIsolatedWires(dv_Handle body, std::vector<dv_Handle>* handles) {
  const bool plain = IsAp203FirstEdition();
  stp_geometric_curve_set* set = nullptr;
  // The set is named "point" when the body lists no isolated edge at all.
  const char* set_name = "point";

  int count = 0;
  dv_Handle* edges = nullptr;
  int rc = dv_GetAllIsoEdge(body, &count, &edges);
  if (rc != 0) {
    ReportWriteFailure(body, body, "isolated wire in body", "", rc);
    // A failed query is reported and read as no edges; the vertices below are still written.
    count = 0;
  }
  // Decided from the listed count, so points land in a set named wire even if every edge is
  // skipped.
  if (count > 0) set_name = "wire";
  for (int i = 0; i < count; ++i) {
    dv_Handle edge = edges[i];
    if (edge == nullptr) continue;
    int status = -1;
    dv_GetEdgeReferenceStatus(edge, &status);
    // Outside the first edition datum axes are supplemental geometry.
    if (status == 1 && !plain) continue;
    std::string name = NameFromNotes(edge, false);
    // Both counters advance even when notes name the edge; the datum-axis counter is shared with
    // ConvertIsolatedSurfaces.
    const std::string numbered = status == 1 ? "Datum Axis " + std::to_string(++Names.DatumAxisCount)
                                             : "Isolated Curve " + std::to_string(++Names.IsolatedCurveCount);
    if (name.empty()) name = numbered;
    NbcHandle nurbs = nullptr;
    stp_curve* curve = nullptr;
    if (dv_GetEdgeGeometryPtr(edge, &nurbs) == 0 && nurbs != nullptr) {
      dv_Handle start = nullptr, end = nullptr;
      double p1[3], p2[3];
      // Both end vertices and their coordinates must be readable to trim by points.
      const bool ends = dv_GetEdgeStartVertex(edge, &start) == 0 && start != nullptr &&
                        dv_GetEdgeEndVertex(edge, &end) == 0 && end != nullptr &&
                        dv_GetVertexGeometry(start, p1) == 0 && dv_GetVertexGeometry(end, p2) == 0;
      const unsigned mask = static_cast<unsigned>(Options->AnalyticCurveMask);
      const double tolerance_mm = RecognitionTolerance(edge);
      // Edges whose ends can't be read take the whole-curve branch too, judged by length in the
      // same way.
      if (ends && !SamePoint(p1, p2))
        curve = STEPCurve::CreateTrimmedCurveByPoints(CurrentWriterState.Geometry, nurbs, mask, tolerance_mm,
                                                      Options->ForceUnspecifiedCurveForm, true, p1, p2, name.c_str());
      else
        curve = STEPCurve::CreateCurve(CurrentWriterState.Geometry, nurbs, RunsAround(nurbs) ? mask : 0u, tolerance_mm,
                                       Options->ForceUnspecifiedCurveForm, name.c_str());
    }
    // An edge with no geometry or a failed conversion is reported and kept out of the set, the
    // maps and the handles list.
    if (curve == nullptr) {
      ReportWriteFailure(body, edge, "an isolated curve", name.c_str(), 0);
      continue;
    }
    dv_Handle curve_element = nullptr;
    dv_GetEdgeCurve(edge, &curve_element);
    ExportCurveAttributes(curve_element, curve, false);
    stp_geometric_set_select select;
    select._curve(curve);
    AddToSet(&set, set_name, select);
    handles->push_back(edge);
    Written.IsolatedCurveMap.emplace(edge, curve);
    ++CurrentWriterState.Progress.EdgeCount;
    TickWriteProgress(CurrentWriterState.Progress);
  }
  dv_free_edge(&edges);

  dv_Handle* vertices = nullptr;
  rc = dv_GetAllIsoVertex(body, &count, &vertices);
  if (rc != 0) {
    ReportWriteFailure(body, body, "isolated points in body", "", rc);
    count = 0;
  }
  for (int i = 0; i < count; ++i) {
    dv_Handle vertex = vertices[i];
    if (vertex == nullptr) continue;
    double xyz[3] = {0.0, 0.0, 0.0};
    stp_cartesian_point* point = nullptr;
    if (dv_GetVertexGeometry(vertex, xyz) == 0)
      point = STEPPoint::CreatePoint(CurrentWriterState.Geometry, xyz, &Names.IsolatedPointCount);
    if (point == nullptr) {
      ReportWriteFailure(body, vertex, "an isolated point", "", 0);
      continue;
    }
    {
      ko_QnDispAtrr record;
      int layer = -1;
      // Layers are handled only when layer conversion is on and the layer can be read; a negative
      // layer still goes to AddItemToLayer but is not stored in the record.
      if (Options->ConvertLayer != 0 && dv_GetVertexLayer(vertex, &layer) == 0) {
        if (layer >= 0) record.Layer = layer;
        char* text = nullptr;
        // When the text can't be read, the layer is given null text.
        if (dv_GetVertexLayerText(vertex, &text) != 0) text = nullptr;
        AddItemToLayer(point, layer, text);
        dv_free(&text);
      }
      dv_Handle element = nullptr;
      dv_GetVertexPoint(vertex, &element);
      double rgb[3] = {-1.0, -1.0, -1.0};
      int has_colour = 0;
      if (dv_GetPointMaterialColorRgb(element, rgb, &has_colour) == 0 && has_colour == 1) {
        record.Red = rgb[0];
        record.Green = rgb[1];
        record.Blue = rgb[2];
      }
      int visible = 1;
      // A failed read counts as visible.
      if (dv_GetPointDispAttr(element, 1, &visible) != 0) visible = 1;
      record.Visible = visible;
      // A point is styled only when it has its own colour, or when it is hidden and bit 0 of
      // ConvertVisibility is set, and then only if LeaveOutStyle lets the record through.
      if ((has_colour == 1 || (visible == 0 && (Options->ConvertVisibility & 1) != 0)) && !LeaveOutStyle(record)) {
        int marker = 1;
        // The marker is copied into LineType only when it can be read.
        if (dv_GetPointDispAttr(element, 3, &marker) == 0) record.LineType = marker;
        AddStyledItem(point, GetPointStyle(record), visible, true, false);
      }
    }
    stp_geometric_set_select select;
    select._point(point);
    // Points join the same set as curves, under the name fixed before the edge loop.
    AddToSet(&set, set_name, select);
    handles->push_back(vertex);
    Written.IsolatedPointMap.emplace(vertex, point);
  }
  dv_free_vertex(&vertices);
  return set;
}
