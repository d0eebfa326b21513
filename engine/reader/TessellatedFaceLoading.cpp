// Faces bounded by poly loops into a polygon volume of the kernel's second
// layer: as one polygon with holes, or as triangles of our own.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/Messages.h"
#include "core/STEPUtilUnits.h"
#include "dravon/g3.h"
#include "geometry/STEPPoint.h"
#include "reader/BrepSupport.h"
#include "reader/PolygonTriangulation.h"
#include "reader/STEP2VOD.h"

namespace {

// Names a face that gave no polygon; false, for its loader to return.
bool NotRead(const RoseObject* face) {
  ReportNothingReadOf(face, "bound");
  return false;
}

// One bound's points as polygon-set vertices, in the bound's direction.
struct BoundRing {
  std::vector<g3_Index> vertices;
  std::vector<PolygonPoint> points;
};

}  // namespace

bool STEP2VOD::LoadTessellatedFaces(RoseObject* face, dv_Handle polygonVolume, dv_Handle polygonSet, int layer,
                                    std::map<RoseObject*, long>* pointMap) {
  auto* step_face = rose_cast<stp_face>(face);
  const SetOfstp_face_bound* bounds = step_face ? step_face->bounds() : nullptr;
  if (polygonSet == nullptr || !ListHoldsEntries(face, bounds, "bounds", "bounds")) return false;
  const std::size_t n = bounds->size();
  std::size_t outer = 0;
  for (std::size_t i = 0; n > 1 && i < n; ++i) {
    const stp_face_bound* bound = bounds->get(i);
    if (bound != nullptr && bound->isa("face_outer_bound")) {
      outer = i;
      break;
    }
  }

  // The outer ring first, then the holes in the order of the bounds.
  std::vector<BoundRing> rings(1);
  for (std::size_t i = 0; i < n; ++i) {
    const stp_face_bound* bound = bounds->get(i);
    const auto* poly = rose_cast<stp_poly_loop>(bound ? bound->bound() : nullptr);
    const RoseAggregate* points = poly ? poly->getAggregate("polygon") : nullptr;
    if (bound == nullptr)
      ReportWrongListEntry(face, "bounds", bounds->getValue(i));
    else if (poly == nullptr)
      ShowMessage(kWarningMessage, 0,
                  (std::string(bound->typeName()) + " #" + std::to_string(bound->entityId()) +
                   " has no poly loop (bound is " + DescribeAttribute(bound, "bound") + "): it is not read")
                      .c_str());
    else
      ListHoldsEntries(poly, points, "polygon", "points");
    if (i != outer) rings.emplace_back();
    BoundRing& ring = i == outer ? rings.front() : rings.back();
    const std::size_t m = points ? points->size() : 0;
    // A bound used against its loop's direction runs the loop backwards, so
    // that a reversed face keeps its winding.
    const bool forward = bound == nullptr || bound->orientation();
    for (std::size_t k = 0; k < m; ++k) {
      auto* point = rose_cast<stp_cartesian_point>(points->getObject(forward ? k : m - 1 - k));
      // A missing point is left out: a vertex index of 0 would name no vertex.
      if (point == nullptr) continue;
      double xyz[3];
      STEPPoint::GetCoordinates(point, xyz, Geometry.Units.LengthUnitFactor);
      g3_Index index = 0;
      if (pointMap != nullptr) {
        if (auto found = pointMap->find(point); found != pointMap->end()) index = static_cast<g3_Index>(found->second);
      }
      if (index == 0) {
        // A vertex the kernel refuses abandons the face.
        if (g3_AddDefaultPolygonSetVertex(polygonSet, xyz, &index) != 0 || index == 0) return NotRead(face);
        if (pointMap != nullptr) (*pointMap)[point] = static_cast<long>(index);
      }
      ring.vertices.push_back(index);
      ring.points.push_back({xyz[0], xyz[1], xyz[2]});
    }
  }
  if (rings.front().vertices.empty()) return NotRead(face);

  g3_Index group = 0;
  if (Options->ConvertPolyLoop == 2) {
    const BoundRing& outer_ring = rings.front();
    g3_Index polygon = 0;
    if (g3_AddDefaultPolygonSetPolygon(polygonSet, static_cast<int>(outer_ring.vertices.size()),
                                       outer_ring.vertices.data(), nullptr, &polygon) != 0)
      return NotRead(face);
    for (std::size_t r = 1; r < rings.size(); ++r)
      if (!rings[r].vertices.empty())
        g3_AddDefaultPolygonSetInnerLoopToLastPolygon(polygonSet, static_cast<int>(rings[r].vertices.size()),
                                                      rings[r].vertices.data(), nullptr, nullptr);
    if (g3_AddDefaultPolygonSetPolygonGroup(polygonSet, 1, &polygon, &group) != 0) return NotRead(face);
  } else {
    std::vector<std::vector<PolygonPoint>> shapes;
    std::vector<g3_Index> numbered;  // vertex of each point, through the rings in order
    for (const BoundRing& ring : rings) {
      if (ring.points.empty()) continue;
      shapes.push_back(ring.points);
      numbered.insert(numbered.end(), ring.vertices.begin(), ring.vertices.end());
    }
    const std::vector<PolygonTriangle> triangles = TriangulatePolygon(shapes);
    if (triangles.empty()) return NotRead(face);
    std::vector<g3_Index> polygons;
    polygons.reserve(triangles.size());
    for (const PolygonTriangle& triangle : triangles) {
      const g3_Index corners[3] = {numbered[triangle[0]], numbered[triangle[1]], numbered[triangle[2]]};
      g3_Index polygon = 0;
      if (g3_AddDefaultPolygonSetPolygon(polygonSet, 3, corners, nullptr, &polygon) == 0) polygons.push_back(polygon);
    }
    if (polygons.empty() || g3_AddDefaultPolygonSetPolygonGroup(polygonSet, static_cast<int>(polygons.size()),
                                                                polygons.data(), &group) != 0)
      return NotRead(face);
  }
  dv_Handle polygon_face = nullptr;
  if (g3_CreatePolygonVolumeFace(polygonVolume, group, &polygon_face) != 0 || polygon_face == nullptr)
    return NotRead(face);
  ApplyPolygonFaceDisplay(face, polygon_face, layer);
  return true;
}

void STEP2VOD::ApplyPolygonFaceDisplay(RoseObject* face, dv_Handle polygonFace, int layer) {
  DisplayAttributes record;
  record.Layer = static_cast<int>(Options->DefaultLayerNumber);
  STEPUtil::LoadDisplayAttributes(face, kDisplaySurface, &record, -1, nullptr, false, Geometry.Units.LengthUnitFactor);
  // A face without a colour of its own shows its solid's.
  if (record.ColourId < 0) TakeSlotKeepingLayer(Shape.DisplaySlots[kDisplaySurface], &record);
  if (record.Layer < 0) record.Layer = layer;
  if (Options->ConvertLayer && record.Layer >= 0) g3_SetPolygonFaceLayer(polygonFace, record.Layer);
  if (Options->ConvertLayer) Census.ReportLayerNameNotKept(record.LayerName, record.Layer);
  if (Options->ConvertVisibility && record.Visible == 0) g3_SetPolygonFaceDisplay(polygonFace, 0);
  const dv_ColorBlock colour = ColourBlockOf(record);
  g3_SetPolygonFaceColor(polygonFace, &colour);
}
