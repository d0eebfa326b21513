#pragma once

#include <array>
#include <map>
#include <tuple>

#include "step_toolkit/step_toolkit.h"
#include "writer/WriterRecords.h"

// The colours, curve fonts and widths and the point, curve and surface styles
// of one design: each built once per distinct key into the toolkit's current
// design, then shared, so that a model of thousands of faces in one colour
// holds one style set.
class PresentationStyles {
 public:
  using StyleSet = SetOfstp_presentation_style_assignment;
  using Rgb = std::tuple<double, double, double>;

  // Null when a component is below 0.
  stp_colour_rgb* GetColour(const double rgb[3]);
  // A plain colour entity: the colour of a style whose schema wants one where
  // the element has none.
  stp_colour* GetUnspecifiedColour();
  // PMI fonts and widths by their codes; null font for code 0.
  const stp_curve_font_or_scaled_curve_font_select* GetCurveFont(int code);
  const stp_size_select& GetCurveWidth(int code);
  StyleSet* GetPointStyle(const ko_QnDispAtrr& record);
  // draughting_font: the line types as draughting pre-defined fonts.
  StyleSet* GetCurveStyle(const ko_QnDispAtrr& record, bool draughting_font);
  // Null for a record without colour unless when_colourless.
  StyleSet* GetSurfaceStyle(const ko_QnDispAtrr& record, bool when_colourless);

  std::map<Rgb, stp_colour_rgb*, RgbLess> ColourCache;
  stp_colour* UnspecifiedColour = nullptr;
  std::map<int, stp_curve_font_or_scaled_curve_font_select> CurveFontCache;
  std::map<int, stp_size_select> CurveWidthCache;
  std::map<ko_QnDispAtrr, StyleSet*> PointStyleCache;
  std::map<ko_QnDispAtrr, StyleSet*> CurveStyleCache;
  std::map<ko_QnDispAtrr, StyleSet*> SurfaceStyleCache;
  std::map<Rgb, stp_surface_style_fill_area*, RgbLess> FillAreaCache;
  std::map<Rgb, stp_fill_area_style*, RgbLess> FillAreaStyleCache;
  std::map<Rgb, stp_fill_area_style_colour*, RgbLess> FillAreaColourCache;
  struct CurveFontSlot {
    stp_draughting_pre_defined_curve_font* Draughting = nullptr;
    stp_pre_defined_curve_font* Plain = nullptr;
  };
  std::array<CurveFontSlot, 6> CurveFontSlots{};  // by line type 0..5
  struct SurfaceClassSlot {
    stp_surface_style_parameter_line* ParameterLine = nullptr;
    stp_curve_or_render CurveOrRender;  // holds CurveStyle once that is made
    stp_curve_style* CurveStyle = nullptr;
    stp_draughting_pre_defined_colour* Colour = nullptr;
    stp_surface_style_boundary* Boundary = nullptr;
  };
  std::array<SurfaceClassSlot, 9> SurfaceClassSlots{};  // by colour class 0..8
};
