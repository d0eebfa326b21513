#include "reader/ItemBoundingBox.h"

#include <cfloat>

#include "core/STEPUtilUnits.h"
#include "ferrik/Ferrik.h"
#include "geometry/STEPCurve.h"
#include "geometry/STEPPoint.h"
#include "nimbrel/curve_ops.h"
#include "reader/EdgeCaches.h"

namespace STEPUtil {

void GetItemBoundingBox(GeometryReading& reading, const stp_face* face, double box[6], EdgeCaches* edge_cache,
                        const ko_QnStepToGavOpt* options) {
  if (face == nullptr || box == nullptr) return;
  for (int i = 0; i < 3; ++i) {
    box[i] = DBL_MAX;
    box[i + 3] = -DBL_MAX;
  }
  const auto add_point = [&](const RoseObject* point) {
    const auto* cartesian = rose_cast<stp_cartesian_point>(point);
    if (cartesian == nullptr) return;
    double xyz[3] = {0, 0, 0};
    STEPPoint::GetCoordinates(cartesian, xyz, -1.0);
    double point_box[6];
    fkBoxPnt(1, xyz, point_box);
    fkBoxAdd(point_box, box);
  };
  const auto vertex_point = [](const RoseObject* vertex) -> const RoseObject* {
    const auto* with_point = rose_cast<stp_vertex_point>(vertex);
    return with_point ? with_point->vertex_geometry() : nullptr;
  };
  double tolerances[3];
  GetDefaultTolerances(reading.Units, tolerances);
  const SetOfstp_face_bound* bounds = face->bounds();
  for (std::size_t b = 0; bounds != nullptr && b < bounds->size(); ++b) {
    const stp_face_bound* bound = bounds->get(b);
    const stp_loop* loop = bound ? bound->bound() : nullptr;
    if (loop == nullptr) continue;
    if (const auto* edges = loop->getAggregate("edge_list"); edges && rose_cast<stp_edge_loop>(loop)) {
      for (std::size_t e = 0; e < edges->size(); ++e) {
        const auto* oriented = rose_cast<stp_oriented_edge>(edges->getObject(e));
        const auto* edge = oriented ? rose_cast<stp_edge_curve>(oriented->edge_element()) : nullptr;
        if (edge == nullptr) continue;
        const RoseObject* start = vertex_point(edge->edge_start());
        const RoseObject* end = vertex_point(edge->edge_end());
        add_point(start);
        add_point(end);
        // Curved edges bulge beyond their vertices: add the box of the edge's curve.
        RoseObject* geometry = edge->edge_geometry();
        if (geometry == nullptr || rose_cast<stp_line>(geometry) != nullptr) continue;
        double curve_box[6];
        if (edge_cache != nullptr) {
          if (edge_cache->GetEdgeCurveBox(reading, options, const_cast<stp_edge_curve*>(edge), curve_box))
            fkBoxAdd(curve_box, box);
          continue;
        }
        double p1[3] = {0, 0, 0};
        double p2[3] = {0, 0, 0};
        const bool ends = start != nullptr && end != nullptr && STEPPoint::LoadPoint(reading, start, p1) == 0 &&
                          STEPPoint::LoadPoint(reading, end, p2) == 0;
        STEPCurve curve(reading, geometry, edge->same_sense(), ends ? p1 : nullptr, ends ? p2 : nullptr, nullptr);
        if (curve.GetCurve() == nullptr) continue;
        if (nwBoxNbs(tolerances, curve.GetCurve(), curve_box) == 0) fkBoxAdd(curve_box, box);
      }
    } else if (const auto* polygon = loop->getAggregate("polygon"); polygon && rose_cast<stp_poly_loop>(loop)) {
      for (std::size_t p = 0; p < polygon->size(); ++p) add_point(polygon->getObject(p));
    } else if (const auto* vertex_loop = rose_cast<stp_vertex_loop>(loop)) {
      add_point(vertex_point(vertex_loop->loop_vertex()));
    }
  }
}

}  // namespace STEPUtil
