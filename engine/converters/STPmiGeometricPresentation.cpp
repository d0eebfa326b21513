/*
 * Carries one style of PMI drawing between the kernel and STEP. Colour, line type and width class
 * come in from a neutral annotation or a STEP curve style, and go back out to a neutral element.
 * On the reader side, GetGeometry fills Polylines and Polygons from STEP tessellated curve and
 * surface sets, scaling to millimetres and optionally placing 2D points through the reference
 * plane. GetGeometry appends and never clears, so repeated calls accumulate drawing. Failures come
 * back as numeric codes, with 999 after an exception has been reported. GroupGeomStyles then sorts
 * presentations by style and numbers the groups that share one.
 */
#include "converters/STPmiGeometricPresentation.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "converters/STPmiStyle.h"
#include "core/DisplayAttributes.h"
#include "core/Messages.h"
#include "core/STEPUtilUnits.h"

// Flag is set to 3 on every call, so a style set here always counts as coloured, even when the
// colour is black.
void STPmiGeometricPresentation::SetStyle(const double colour[4], int lineType, int lineWidthClass) {
  Colour.Flag = 3;
  Colour.Red = colour[0];
  Colour.Green = colour[1];
  Colour.Blue = colour[2];
  Colour.Alpha = colour[3];
  LineType = lineType;
  LineWidth = lineWidthClass;
}

// The starting values are opaque black, line type 1 and width class 1. The shared found flag is
// overwritten by each getter and never read, so what survives depends on what each getter writes.
void STPmiGeometricPresentation::LoadGAVStyle(dv_Handle annotation) {
  double colour[4] = {0.0, 0.0, 0.0, 1.0};
  int found = 0;
  int type = 1;
  int width = 1;
  g3_GetAnnColor(annotation, &colour[0], &colour[1], &colour[2], &colour[3], &found);
  g3_GetAnnLineType(annotation, &type, &found);
  g3_GetAnnLineThicknessType(annotation, &width, &found);
  SetStyle(colour, type, width);
}

// Alpha is always written as 1.0, whatever Colour.Alpha holds.
void STPmiGeometricPresentation::SetGAVStyle(dv_Handle element) const {
  // A style without colour leaves the element colourless rather than black.
  if (Colour.Flag != 0) g3_SetAnnColor(element, Colour.Red, Colour.Green, Colour.Blue, 1.0);
  g3_SetAnnLineType(element, LineType);
  g3_SetAnnLineThicknessType(element, LineWidth);
}

// Only the font's name attribute is read. "dashed" gives 2, "dotted" gives 7, and anything else, a
// missing font or a missing name gives 1.
int STPmiGeometricPresentation::GetLineType(const stp_curve_font_or_scaled_curve_font_select& curveFont) {
  const RoseObject* font = curveFont.object();
  const char* name = font != nullptr ? font->getString("name") : nullptr;
  if (name == nullptr) return 1;
  const std::string text = name;
  if (text == "dashed") return 2;
  if (text == "dotted") return 7;
  return 1;
}

// A plain positive length is taken as is. A measure_with_unit counts only when its value is a
// length or positive length measure; any other select gives class 1. For example, 0.01 in a file
// whose unit is 25.4 mm is passed on as 0.254 mm.
int STPmiGeometricPresentation::GetLineWidthClass(const stp_size_select& curveWidth, double length_unit_mm) {
  double width = 0.0;
  if (curveWidth.is_positive_length_measure()) {
    width = curveWidth._positive_length_measure();
  } else if (const stp_measure_with_unit* measure = curveWidth._measure_with_unit()) {
    const stp_measure_value value = measure->value_component();
    if (!value.is_length_measure() && !value.is_positive_length_measure()) return 1;
    width = value.is_length_measure() ? value._length_measure() : value._positive_length_measure();
  } else {
    return 1;
  }
  // Widths are in the file's length unit; the classes are millimetres.
  return PmiLineWidthClass(width * length_unit_mm);
}

// Only the first assignment and its first style are examined. Returning 0 requires that style to
// be a curve style.
int STPmiGeometricPresentation::GetPresentationStyle(RoseObject* styledItem, double length_unit_mm) {
  try {
    auto* item = rose_cast<stp_styled_item>(styledItem);
    if (item == nullptr) return 10;
    const SetOfstp_presentation_style_assignment* assignments = item->styles();
    if (assignments == nullptr || assignments->size() == 0) return 20;
    const stp_presentation_style_assignment* assignment = assignments->get(0);
    if (assignment == nullptr) return 30;
    const SetOfstp_presentation_style_select* styles = assignment->styles();
    if (styles == nullptr || styles->size() == 0) return 40;
    const stp_presentation_style_select style = styles->get(0);
    if (style.object() == nullptr) return 50;
    // Only a curve style says how PMI lines are drawn.
    const stp_curve_style* curve = rose_cast<stp_curve_style>(style.object());
    if (curve == nullptr) return 60;
    DisplayAttributes block;
    // The colour changes only when the conversion succeeds and yields RGB. Otherwise any colour
    // set earlier is kept.
    if (STEPUtil::ConvertColour(curve->curve_colour(), &block) >= 0 && block.HasRgb != 0) {
      Colour.Flag = 3;
      Colour.Red = block.Red;
      Colour.Green = block.Green;
      Colour.Blue = block.Blue;
      Colour.Alpha = 1.0;
    }
    LineType = GetLineType(curve->curve_font());
    LineWidth = GetLineWidthClass(curve->curve_width(), length_unit_mm);
    return 0;
  } catch (const std::exception&) {
    ReportPmiException("STPmiGeometricPresentation::GetPresentationStyle");
    return 999;
  }
}

namespace {

// The point at 1-based position `index` of the list, scaled to mm and placed
// in the plane when repositioned; false for an index naming no point.
bool TakePoint(const ListOfListOfDouble* coords, long npoints, std::int64_t index, const STPmiRefPlane& plane,
               bool repositioned, double length_unit_mm, PmiPoint* point) {
  // Indices count from 1: 0 or below name nothing, as do those past npoints.
  if (index < 1 || index > npoints || static_cast<std::size_t>(index) > coords->size()) return false;
  // The list is 0-based, while the checked index is 1-based.
  const ListOfDouble* xyz = coords->get(static_cast<std::size_t>(index - 1));
  if (xyz == nullptr) return false;
  double local[3] = {0.0, 0.0, 0.0};
  // Missing components stay 0, so a two-value coordinate gets z = 0 before scaling.
  for (std::size_t i = 0; i < 3 && i < xyz->size(); ++i) local[i] = xyz->get(i) * length_unit_mm;
  if (repositioned) {
    plane.ConvertUVto3D(local, point->data());
  } else {
    for (int i = 0; i < 3; ++i) (*point)[i] = local[i];
  }
  return true;
}

}  // namespace

// A polyline is appended for every strip, even when none of its indices names a point.
// Unresolvable indices are dropped without ending the strip.
int STPmiGeometricPresentation::GetGeometry(stp_tessellated_curve_set* curveSet, const STPmiRefPlane& plane,
                                            bool repositioned, double length_unit_mm) {
  try {
    if (curveSet == nullptr) return 10;
    const stp_coordinates_list* coordinates = curveSet->coordinates();
    if (coordinates == nullptr) return 20;
    const ListOfListOfInteger* strips = curveSet->line_strips();
    if (strips == nullptr) return 30;
    const ListOfListOfDouble* coords = coordinates->position_coords();
    if (coords == nullptr) return 40;
    const long npoints = coordinates->npoints();
    for (std::size_t s = 0; s < strips->size(); ++s) {
      const ListOfInteger* strip = strips->get(s);
      STPmiPolyline polyline;
      for (std::size_t i = 0; strip != nullptr && i < strip->size(); ++i) {
        PmiPoint point{};
        if (TakePoint(coords, npoints, strip->get(i), plane, repositioned, length_unit_mm, &point))
          polyline.Points.push_back(point);
      }
      Polylines.push_back(std::move(polyline));
    }
    return 0;
  } catch (const std::exception&) {
    ReportPmiException("STPmiGeometricPresentation::GetGeometry");
    return 999;
  }
}

// Fans are read first and become polygons. Strips follow and become single triangles. Both append
// to Polygons.
int STPmiGeometricPresentation::GetGeometry(stp_complex_triangulated_surface_set* surfaceSet,
                                            const STPmiRefPlane& plane, bool repositioned, double length_unit_mm) {
  try {
    if (surfaceSet == nullptr) return 10;
    const stp_coordinates_list* coordinates = surfaceSet->coordinates();
    if (coordinates == nullptr) return 20;
    const ListOfListOfInteger* fans = surfaceSet->triangle_fans();
    if (fans == nullptr) return 30;
    const ListOfListOfDouble* coords = coordinates->position_coords();
    if (coords == nullptr) return 40;
    const long npoints = coordinates->npoints();
    for (std::size_t f = 0; f < fans->size(); ++f) {
      const ListOfInteger* fan = fans->get(f);
      STPmiPolygon polygon;
      std::unordered_set<std::int64_t> taken;
      for (std::size_t i = 0; fan != nullptr && i < fan->size(); ++i) {
        const std::int64_t index = fan->get(i);
        // A fan names each corner once, in order, anywhere in the shared
        // list; an index it named before repeats a corner.
        if (!taken.insert(index).second) continue;
        PmiPoint point{};
        if (!TakePoint(coords, npoints, index, plane, repositioned, length_unit_mm, &point)) continue;
        // Indices are positions within this polygon, 0,1,2,…, so the polygon's fan starts from its
        // first kept corner.
        polygon.Indices.push_back(static_cast<int>(polygon.Points.size()));
        polygon.Points.push_back(point);
      }
      // A fan of fewer than three corners fills nothing.
      if (polygon.Points.size() >= 3) Polygons.push_back(std::move(polygon));
    }
    // Strips (text glyphs in some files) become their triangles, rather
    // than the drawing losing them.
    const ListOfListOfInteger* strips = surfaceSet->triangle_strips();
    for (std::size_t s = 0; strips != nullptr && s < strips->size(); ++s) {
      const ListOfInteger* strip = strips->get(s);
      for (std::size_t i = 2; strip != nullptr && i < strip->size(); ++i) {
        // Every other triangle of a strip turns the other way round.
        const std::size_t order[3] = {i - 2, (i % 2 == 0) ? i - 1 : i, (i % 2 == 0) ? i : i - 1};
        STPmiPolygon triangle;
        for (std::size_t k : order) {
          PmiPoint point{};
          // One unresolvable index abandons this triangle. The size check below then drops it.
          if (!TakePoint(coords, npoints, strip->get(k), plane, repositioned, length_unit_mm, &point)) break;
          triangle.Indices.push_back(static_cast<int>(triangle.Points.size()));
          triangle.Points.push_back(point);
        }
        if (triangle.Points.size() == 3) Polygons.push_back(std::move(triangle));
      }
    }
    return 0;
  } catch (const std::exception&) {
    ReportPmiException("STPmiGeometricPresentation::GetGeometry");
    return 999;
  }
}

// The stable sort keeps equal styles in input order. Each style is compared with the first style
// of the current run, and a new group starts when they differ. For styles A,B,A with A sorting
// first, the sorted order is A0,A2,B1, giving groups 0,1,0 and a count of 2.
void GroupGeomStyles(const std::vector<STPmiGeometricPresentation>& presentations,
                     std::vector<int>* groupOfPresentation, int* groupCount) {
  std::vector<STPmiGeomStyle> styles(presentations.size());
  for (std::size_t i = 0; i < presentations.size(); ++i) {
    const STPmiGeometricPresentation& p = presentations[i];
    styles[i].Red = p.Colour.Red;
    styles[i].Green = p.Colour.Green;
    styles[i].Blue = p.Colour.Blue;
    styles[i].LineType = p.LineType;
    styles[i].LineWidth = p.LineWidth;
    styles[i].Index = static_cast<int>(i);
  }
  std::stable_sort(styles.begin(), styles.end(), STPmiGeomStyle::Less);
  // Every entry is reset to 0 first. Each one is then overwritten through the Index stored before
  // sorting.
  if (groupOfPresentation != nullptr) groupOfPresentation->assign(presentations.size(), 0);
  int groups = 0;
  const STPmiGeomStyle* first = nullptr;
  for (const STPmiGeomStyle& style : styles) {
    if (first == nullptr || !style.IsEqual(*first)) {
      first = &style;
      ++groups;
    }
    if (groupOfPresentation != nullptr) (*groupOfPresentation)[style.Index] = groups - 1;
  }
  if (groupCount != nullptr) *groupCount = groups;
}
