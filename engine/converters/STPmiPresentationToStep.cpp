// The writer's side of a PMI presentation: the drawing of a neutral graphic
// data element in model coordinates, its curve style, and the STEP
// tessellated sets made from it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "converters/STPmiGeometricPresentation.h"
#include "ferrik/Vectors.h"
#include "writer/PresentationStyles.h"

// Each numbered polyline is fetched in turn. A polyline is kept only when it has at least two
// whole points, and trailing values short of a full point are ignored. For example, 2D data with n
// = 5 gives points from k = 0 and k = 2, and the fifth value is dropped.
void STPmiGeometricPresentation::SetPolyline(dv_Handle annotation, dv_Handle element, bool threeD) {
  try {
    int count = 0;
    int found = 0;
    const int rc = threeD ? g3_GetAnnRaw3DPolylineNumData(element, &count, &found)
                          : g3_GetAnnRaw2DPolylineNumData(element, &count, &found);
    if (rc != 0 || found == 0) return;
    const int stride = threeD ? 3 : 2;
    // 2D drawing is in the annotation's plane: placed in the model through it.
    STPmiRefPlane plane;
    // The plane is loaded only for 2D data, since 3D data is already in model coordinates.
    if (!threeD) plane.LoadGAVData(annotation);
    for (int i = 0; i < count; ++i) {
      double* data = nullptr;
      int n = 0;
      found = 0;
      const int got = threeD ? g3_GetAnnRaw3DPolyline(element, &data, &n, i, &found)
                             : g3_GetAnnRaw2DPolyline(element, &data, &n, i, &found);
      if (got == 0 && found != 0 && data != nullptr && n >= 2 * stride) {
        STPmiPolyline polyline;
        for (int k = 0; k + stride <= n; k += stride) {
          PmiPoint point{};
          if (threeD) {
            point = {data[k], data[k + 1], data[k + 2]};
          } else {
            const double local[3] = {data[k], data[k + 1], 0.0};
            plane.ConvertUVto3D(local, point.data());
          }
          polyline.Points.push_back(point);
        }
        Polylines.push_back(std::move(polyline));
      }
      // The buffer is freed after every fetch, including fetches that were rejected.
      dv_free(&data);
    }
  } catch (const std::exception&) {
    ReportPmiException("STPmiGeometricPresentation::SetPolyline");
  }
}

// Each loop of each polygon becomes a separate STPmiPolygon. Vertex uses whose index or coordinate
// lookup fails are skipped.
void STPmiGeometricPresentation::SetPolygon(dv_Handle element) {
  g3_Index* polygons = nullptr;
  try {
    dv_Handle raw = nullptr;
    int found = 0;
    if (g3_GetAnnRawPolygonSet(element, &raw, &found) != 0 || found == 0 || raw == nullptr) return;
    dv_Handle set = g3_CastDefaultPolygonSetToPolygonSet(raw);
    if (set == nullptr) return;
    int polygon_count = 0;
    if (g3_GetPolygonSetAllPolygonIndex(set, &polygon_count, &polygons) != 0 || polygons == nullptr) return;
    for (int p = 0; p < polygon_count; ++p) {
      int loop_count = 0;
      g3_Index* loops = nullptr;
      // A failed loop query leaves loop_count at 0, so that polygon adds nothing.
      if (g3_GetPolygonSetAllLoopIndexInPolygon(set, polygons[p], &loop_count, &loops) != 0) loop_count = 0;
      for (int l = 0; l < loop_count; ++l) {
        int use_count = 0;
        g3_Index* uses = nullptr;
        if (g3_GetPolygonSetAllTVertexIndexInLoop(set, polygons[p], loops[l], &use_count, &uses) != 0) use_count = 0;
        STPmiPolygon polygon;
        for (int u = 0; u < use_count; ++u) {
          g3_Index vertex = 0;
          double xyz[3];
          if (g3_GetPolygonSetTVertexVertexIndex(set, polygons[p], loops[l], uses[u], &vertex) != 0) continue;
          if (g3_GetPolygonSetVertexCoord(set, vertex, xyz) != 0) continue;
          const PmiPoint point = {xyz[0], xyz[1], xyz[2]};
          polygon.Indices.push_back(static_cast<int>(polygon.Points.size()));
          polygon.Points.push_back(point);
        }
        dv_free(&uses);
        // Each corner once, in loop order: the fan written names them so,
        // and a fan needs three.
        if (polygon.Points.size() >= 3) Polygons.push_back(std::move(polygon));
      }
      dv_free(&loops);
    }
  } catch (const std::exception&) {
    ReportPmiException("STPmiGeometricPresentation::SetPolygon");
  }
  // The polygon index list is freed after the try block, which also covers the case where an
  // exception left the loop.
  dv_free(&polygons);
}

namespace {

ListOfDouble* Triple(const double* v) {
  ListOfDouble* list = ListOfDouble::create();
  for (int i = 0; i < 3; ++i) list->add(v[i]);
  return list;
}

// A coordinates list holding each distinct point once: the corners that
// polylines and triangles share are written a single time.
class SharedPoints {
 public:
  // Points are keyed by exact coordinates through std::array ordering. Only bit-for-bit equal
  // points share a position; nearly equal ones get separate entries.
  explicit SharedPoints(const char* name) : list_(stp_coordinates_list::create()) {
    list_->name(name);
    list_->position_coords(ListOfListOfDouble::create());
  }
  // The 1-based position of the point in the list.
  std::int64_t Position(const PmiPoint& point) {
    // A new point gets the next position, size + 1, and is appended to the list. A known point
    // answers its earlier position and adds nothing. For example, A,B,A give 1,2,1 and a list
    // holding A and B.
    auto [at, added] = positions_.emplace(point, static_cast<std::int64_t>(positions_.size()) + 1);
    if (added) list_->position_coords()->add(Triple(point.data()));
    return at->second;
  }
  const std::map<PmiPoint, std::int64_t>& Points() const { return positions_; }
  // Finish sets npoints from the distinct count, so it must be called after the last Position.
  stp_coordinates_list* Finish() {
    list_->npoints(static_cast<long>(positions_.size()));
    return list_;
  }

 private:
  stp_coordinates_list* list_;
  std::map<PmiPoint, std::int64_t> positions_;
};

// Whether every point lies in one plane across the unit normal.
bool Flat(const std::map<PmiPoint, std::int64_t>& points, const double normal[3], double tolerance) {
  // Offsets are measured along the normal from the map's first point. The map's ordering makes
  // that the lexicographically smallest point. Each offset is compared with an absolute tolerance.
  if (points.empty()) return true;
  const PmiPoint& first = points.begin()->first;
  for (const auto& [point, position] : points) {
    double offset = 0.0;
    for (int k = 0; k < 3; ++k) offset += (point[k] - first[k]) * normal[k];
    if (std::fabs(offset) > tolerance) return false;
  }
  return true;
}

}  // namespace

int STPmiGeometricPresentation::CreateStpTessGeomSet(const STPmiRefPlane& plane, const char* name,
                                                     stp_tessellated_curve_set** curveSet,
                                                     stp_complex_triangulated_surface_set** surfaceSet) const {
  try {
    // Both outputs are nulled first, so a caller can test each for null whatever happens later.
    if (curveSet != nullptr) *curveSet = nullptr;
    if (surfaceSet != nullptr) *surfaceSet = nullptr;
    const char* label = name != nullptr ? name : "";
    std::size_t polyline_points = 0;
    for (const STPmiPolyline& polyline : Polylines) polyline_points += polyline.Points.size();
    // The curve set is made only when some polyline has points, and empty polylines contribute no
    // strip. Curves and surfaces use separate SharedPoints, so each set has its own coordinates
    // list.
    if (curveSet != nullptr && polyline_points > 0) {
      SharedPoints points(label);
      auto* strips = ListOfListOfInteger::create();
      for (const STPmiPolyline& polyline : Polylines) {
        if (polyline.Points.empty()) continue;
        auto* strip = ListOfInteger::create();
        for (const PmiPoint& point : polyline.Points) strip->add(points.Position(point));
        strips->add(strip);
      }
      auto* set = stp_tessellated_curve_set::create();
      set->name(label);
      set->coordinates(points.Finish());
      set->line_strips(strips);
      *curveSet = set;
    }
    if (surfaceSet != nullptr && !Polygons.empty()) {
      dv_Tolerance tolerances{};
      dv_GetTol(&tolerances);
      double normal[3] = {0.0, 0.0, 1.0};
      double length = 0.0;
      // The plane's normal is normalized with tolerance t2. A nonzero return from fkVecNrm falls
      // back to +Z.
      if (fkVecNrm(tolerances.t2, plane.Normal, normal, &length) != 0) {
        normal[0] = 0.0;
        normal[1] = 0.0;
        normal[2] = 1.0;
      }
      // The pnindex is left empty: the fans name the coordinates directly.
      SharedPoints points(label);
      auto* fans = ListOfListOfInteger::create();
      for (const STPmiPolygon& polygon : Polygons) {
        auto* fan = ListOfInteger::create();
        for (std::size_t j = 0; j < polygon.Points.size() && j < polygon.Indices.size(); ++j) {
          const int corner = polygon.Indices[j];
          // Indices outside the polygon's points are skipped rather than written.
          if (corner < 0 || static_cast<std::size_t>(corner) >= polygon.Points.size()) continue;
          fan->add(points.Position(polygon.Points[static_cast<std::size_t>(corner)]));
        }
        fans->add(fan);
      }
      // One normal stands for every point of a flat set; a set that is not
      // flat gets none rather than a wrong one.
      auto* normals = ListOfListOfDouble::create();
      // The tolerance is t0, with a floor of 1e-9 so that a zero t0 still allows rounding.
      if (Flat(points.Points(), normal, std::max(tolerances.t0, 1e-9))) normals->add(Triple(normal));
      auto* set = stp_complex_triangulated_surface_set::create();
      set->name(label);
      set->coordinates(points.Finish());
      // pnmax equals the number of distinct coordinates the fans name.
      set->pnmax(set->coordinates()->npoints());
      set->normals(normals);
      set->pnindex(ListOfInteger::create());
      // The strips are left empty, because every polygon is written as a fan.
      set->triangle_strips(ListOfListOfInteger::create());
      set->triangle_fans(fans);
      *surfaceSet = set;
    }
    return 0;
  } catch (const std::exception&) {
    ReportPmiException("STPmiGeometricPresentation::CreateStpTessGeomSet");
    return 999;
  }
}

// Code 10 is returned when either pointer is null. The colour is set only when Colour.Flag is
// nonzero and the style library gives a colour for the RGB. The font is set only when the library
// gives one. The width is always set.
int STPmiGeometricPresentation::CreateStpStyle(PresentationStyles* styles,
                                               stp_presentation_style_assignment** assignment) const {
  try {
    if (assignment != nullptr) *assignment = nullptr;
    if (styles == nullptr || assignment == nullptr) return 10;
    auto* style = stp_curve_style::create();
    style->name("");
    if (Colour.Flag != 0) {
      const double rgb[3] = {Colour.Red, Colour.Green, Colour.Blue};
      if (stp_colour_rgb* colour = styles->GetColour(rgb)) style->curve_colour(colour);
    }
    if (const stp_curve_font_or_scaled_curve_font_select* font = styles->GetCurveFont(LineType))
      style->curve_font(*font);
    style->curve_width(styles->GetCurveWidth(LineWidth));
    stp_presentation_style_select select;
    select._curve_style(style);
    auto* styles = SetOfstp_presentation_style_select::create(nullptr, RoseAggKind::Set);
    styles->add(select);
    auto* made = stp_presentation_style_assignment::create();
    made->styles(styles);
    *assignment = made;
    return 0;
  } catch (const std::exception&) {
    ReportPmiException("GetProjectionMatrixOntoRefPlane::CreateStpStyle");
    return 999;
  }
}

// Each call creates new entities, so no fill style is shared between annotation planes. The colour
// is created with no values set.
stp_presentation_style_select STPmiGeometricPresentation::CreateStpFillAreaStyle() {
  auto* colour = stp_colour::create();
  auto* fill_colour = stp_fill_area_style_colour::create();
  fill_colour->name("");
  fill_colour->fill_colour(colour);
  stp_fill_style_select fill;
  fill._fill_area_style_colour(fill_colour);
  auto* fills = SetOfstp_fill_style_select::create(nullptr, RoseAggKind::Set);
  fills->add(fill);
  auto* style = stp_fill_area_style::create();
  style->name("");
  style->fill_styles(fills);
  stp_presentation_style_select select;
  select._fill_area_style(style);
  return select;
}
