#pragma once

#include <array>
#include <vector>

#include "converters/PmiExceptionReport.h"
#include "converters/STPmiRefPlane.h"
#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

class PresentationStyles;

using PmiPoint = std::array<double, 3>;

// An open polyline of PMI drawing.
class STPmiPolyline {
 public:
  virtual ~STPmiPolyline() = default;
  std::vector<PmiPoint> Points;
};

// A filled polygon: its corners, and per corner its position in the polygon
// (a fan from the first corner).
class STPmiPolygon {
 public:
  virtual ~STPmiPolygon() = default;
  std::vector<PmiPoint> Points;
  std::vector<int> Indices;
};

// Colour of a presentation; Flag 3 once a colour was set, 0 for none.
struct PmiColour {
  int Flag = 0;
  double Red = 0.0;
  double Green = 0.0;
  double Blue = 0.0;
  double Alpha = 1.0;
};

// One style of an annotation's drawing with the polylines and polygons drawn
// in it: the form both PMI directions pass the drawing through.
class STPmiGeometricPresentation {
 public:
  virtual ~STPmiGeometricPresentation() = default;

  // ---- Styles ----
  // colour: red, green, blue, alpha in 0..1.
  void SetStyle(const double colour[4], int lineType, int lineWidthClass);
  // The neutral annotation's (or graphic element's) style; values it does not give keep their defaults.
  void LoadGAVStyle(dv_Handle annotation);
  // Writes the style to a neutral annotation or graphic data element (the colour only when one is set).
  void SetGAVStyle(dv_Handle element) const;
  // The curve style of a STEP styled item: 10 no item, 20 no style
  // assignments, 30 no first assignment, 40 it has no styles, 50 no first
  // style, 60 it is no curve style; 999. Widths are in the file's length
  // unit, length_unit_mm millimetres.
  int GetPresentationStyle(RoseObject* styledItem, double length_unit_mm);
  static int GetLineType(const stp_curve_font_or_scaled_curve_font_select& curveFont);
  static int GetLineWidthClass(const stp_size_select& curveWidth, double length_unit_mm);
  // A presentation_style_assignment holding this style as curve style; 999.
  int CreateStpStyle(PresentationStyles* styles, stp_presentation_style_assignment** assignment) const;
  static stp_presentation_style_select CreateStpFillAreaStyle();

  // ---- Geometry, writer side (points in model coordinates) ----
  // 2D polylines are placed in the model through the annotation's plane.
  void SetPolyline(dv_Handle annotation, dv_Handle element, bool threeD);
  void SetPolygon(dv_Handle element);
  // A tessellated curve set of the polylines and a complex triangulated
  // surface set of the polygons, each null when there are none; 999.
  int CreateStpTessGeomSet(const STPmiRefPlane& plane, const char* name, stp_tessellated_curve_set** curveSet,
                           stp_complex_triangulated_surface_set** surfaceSet) const;

  // ---- Geometry, reader side ----
  // 10 no set, 20 no coordinates, 30 no strips (fans), 40 no position
  // coordinates; 999. Coordinates are in a length unit of length_unit_mm millimetres.
  int GetGeometry(stp_tessellated_curve_set* curveSet, const STPmiRefPlane& plane, bool repositioned,
                  double length_unit_mm);
  int GetGeometry(stp_complex_triangulated_surface_set* surfaceSet, const STPmiRefPlane& plane, bool repositioned,
                  double length_unit_mm);

  int LineType = 1;
  int LineWidth = 1;
  PmiColour Colour;
  std::vector<STPmiPolyline> Polylines;
  std::vector<STPmiPolygon> Polygons;
};

// Groups the presentations by style: for each presentation the number of its
// group (from 0, in sorted style order), and the number of groups.
void GroupGeomStyles(const std::vector<STPmiGeometricPresentation>& presentations,
                     std::vector<int>* groupOfPresentation, int* groupCount);
