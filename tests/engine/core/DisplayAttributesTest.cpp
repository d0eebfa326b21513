/*
 * Checks how STEPUtil::LoadDisplayAttributes turns the styles, layers and invisibility around one
 * STEP instance into a DisplayAttributes record: layer number and name, visibility, colour, line
 * type and width, marker. Every call reads the process-wide conversion flags, which ScopedFlags
 * sets for one block and puts back afterwards. Load fills a fresh record for a single kind, while
 * kDisplayAll fills an array with one record per kind. The tests also cover the marker name and
 * code tables, the marker rule of InitDisplayAttributes, and the fact that a layer name outlives
 * the snippet it came from.
 */
#include "core/DisplayAttributes.h"

#include <gtest/gtest.h>

#include <string>

#include "StepSnippet.h"
#include "core/ConversionFlags.h"
#include "core/STEPUtilUnits.h"
#include "dravon/dravon.h"

namespace {

// Geometry with styles, layers and invisibility as CAD systems write them.
const char* const kStyledModel =
    "#1=CARTESIAN_POINT('',(0.,0.,0.));\n"
    "#2=AXIS2_PLACEMENT_3D('',#1,$,$);\n"
    "#3=PLANE('',#2);\n"
    "#4=ADVANCED_FACE('',(),#3,.T.);\n"  // no style, no layer
    "#5=ADVANCED_FACE('',(),#3,.T.);\n"  // styled, on layer 12
    "#6=DRAUGHTING_PRE_DEFINED_COLOUR('OrAnGe');\n"
    "#7=FILL_AREA_STYLE_COLOUR('',#6);\n"
    "#8=FILL_AREA_STYLE('',(#7));\n"
    "#9=SURFACE_STYLE_FILL_AREA(#8);\n"
    "#10=COLOUR_RGB('',1.2,-0.1,0.505);\n"
    "#11=DRAUGHTING_PRE_DEFINED_CURVE_FONT('dashed');\n"
    "#12=CURVE_STYLE('',#11,POSITIVE_LENGTH_MEASURE(0.15),#10);\n"
    "#13=SURFACE_STYLE_BOUNDARY(#12);\n"
    "#14=SURFACE_SIDE_STYLE('',(#9,#13));\n"
    "#15=SURFACE_STYLE_USAGE(.BOTH.,#14);\n"
    "#16=PRESENTATION_STYLE_ASSIGNMENT((#15));\n"
    "#17=STYLED_ITEM('',(#16),#5);\n"
    "#18=PRESENTATION_LAYER_ASSIGNMENT('12','Holes',(#5));\n"
    "#19=INVISIBILITY((#18));\n"
    "#20=LINE('',#1,$);\n"  // two curve styles, on a layer named by a word, through its styled item
    "#21=DRAUGHTING_PRE_DEFINED_COLOUR('red');\n"
    "#22=CURVE_STYLE('',#11,POSITIVE_LENGTH_MEASURE(0.9),#21);\n"
    "#23=DRAUGHTING_PRE_DEFINED_CURVE_FONT('Dashed');\n"
    "#24=CURVE_STYLE('',#23,POSITIVE_LENGTH_MEASURE(0.01),#10);\n"
    "#25=PRESENTATION_STYLE_ASSIGNMENT((#22));\n"
    "#26=PRESENTATION_STYLE_ASSIGNMENT((#24));\n"
    "#27=OVER_RIDING_STYLED_ITEM('',(#25,#26),#20,$);\n"
    "#28=PRESENTATION_LAYER_ASSIGNMENT('Wires','',(#27));\n"
    "#29=INVISIBILITY((#27));\n"
    "#30=CARTESIAN_POINT('',(1.,2.,3.));\n"  // a point marker
    "#31=POINT_STYLE('',MARKER_TYPE(.RING.),POSITIVE_LENGTH_MEASURE(1.),#21);\n"
    "#32=PRESENTATION_STYLE_ASSIGNMENT((#31,#12));\n"
    "#33=STYLED_ITEM('',(#32),#30);\n"
    "#34=PRESENTATION_LAYER_ASSIGNMENT('-3','negative',(#30));\n"
    "#42=INVISIBILITY((#34));\n"
    "#35=CARTESIAN_POINT('',(4.,5.,6.));\n"  // a text style with a box
    "#36=TEXT_STYLE_FOR_DEFINED_FONT(#6);\n"
    "#37=TEXT_STYLE_WITH_BOX_CHARACTERISTICS('',#36,(BOX_HEIGHT(2.)));\n"
    "#38=PRE_DEFINED_MARKER('triangle');\n"
    "#39=POINT_STYLE('',#38,POSITIVE_LENGTH_MEASURE(1.),#6);\n"
    "#40=PRESENTATION_STYLE_ASSIGNMENT((#37,#39));\n"
    "#41=STYLED_ITEM('',(#40),#35);\n";

// Brace-initialised in this order, e.g. {true, false, true, true} keeps everything but visibility.
struct Flags {
  bool layers, visibility, line_types, line_widths;
};

// The process-wide conversion flags for a scope, as a facade would set them.
class ScopedFlags {
 public:
  // The whole flag set is saved before five fields are overwritten, so the destructor restores the
  // untouched fields too; the default layer 3 shows up only when layers are off.
  explicit ScopedFlags(Flags flags, long default_layer = 3) : saved_(CurrentConversionFlags) {
    CurrentConversionFlags.default_layer = default_layer;
    CurrentConversionFlags.convert_layer = flags.layers;
    CurrentConversionFlags.convert_visibility = flags.visibility;
    CurrentConversionFlags.convert_line_type = flags.line_types;
    CurrentConversionFlags.convert_line_width = flags.line_widths;
  }
  // Restores by assignment on every exit from the block, including an assertion that returns early
  // from the test body.
  ~ScopedFlags() { CurrentConversionFlags = saved_; }
  // Copying is deleted so that two objects can never both write their saved flags back.
  ScopedFlags(const ScopedFlags&) = delete;
  ScopedFlags& operator=(const ScopedFlags&) = delete;

 private:
  // Snapshot of every conversion flag as it stood before the constructor changed it.
  ConversionFlags saved_;
};

// step[id] looks the instance up by its number; 7 and "caller" are the layer and name an element
// keeps when nothing in the file sets them, and the last argument 1.0 is the length factor the
// width check later raises to 25.4.
DisplayAttributes Load(const StepSnippet& step, int id, int kind, int layer = 7, const char* name = "caller",
                       bool curve_style_for_surface = false) {
  // A new record for each call, so no value carries over from an earlier load.
  DisplayAttributes record;
  STEPUtil::LoadDisplayAttributes(step[id], kind, &record, layer, name, curve_style_for_surface, 1.0);
  return record;
}

// Layer and visibility results under three flag sets: all on, visibility off, layers off.
TEST(DisplayAttributes, LayersAndVisibility) {
  StepSnippet step(kStyledModel);
  {
    ScopedFlags flags({true, true, true, true});
    // #4 has no style and no layer assignment, so every field falls back: the caller's layer and
    // name, visible, no colour (-1) and no RGB.
    DisplayAttributes plain = Load(step, 4, kDisplaySurface);
    EXPECT_EQ(plain.ColourId, -1);
    EXPECT_EQ(plain.Layer, 7);
    EXPECT_STREQ(plain.LayerName, "caller");
    EXPECT_EQ(plain.Visible, 1);
    EXPECT_EQ(plain.HasRgb, 0);

    // #5 is listed in layer assignment #18 ('12', 'Holes'), and #19 makes that assignment
    // invisible.
    DisplayAttributes face = Load(step, 5, kDisplaySurface);
    EXPECT_EQ(face.Layer, 12);
    EXPECT_STREQ(face.LayerName, "Holes");
    EXPECT_EQ(face.Visible, 0);  // its layer is invisible

    // #20 is reached through its styled item #27, which layer 'Wires' holds; a layer named by a
    // word gives number 0, and #29 hides the styled item itself.
    DisplayAttributes line = Load(step, 20, kDisplayCurve);
    EXPECT_EQ(line.Layer, 0);
    EXPECT_STREQ(line.LayerName, "Wires");
    EXPECT_EQ(line.Visible, 0);  // its styled item is invisible

    // #30 sits on layer '-3'; the caller passes 9 and "mine" to show which of the two values
    // survive.
    DisplayAttributes point = Load(step, 30, kDisplayPoint, 9, "mine");
    EXPECT_EQ(point.Layer, 9);                  // a negative layer number leaves the caller's
    EXPECT_STREQ(point.LayerName, "negative");  // and the layer keeps its name
    EXPECT_EQ(point.Visible, 0);                // but its layer's invisibility still counts
  }
  {
    // With visibility conversion off, neither an invisible layer nor an invisible styled item
    // hides anything.
    ScopedFlags flags({true, false, true, true});
    EXPECT_EQ(Load(step, 5, kDisplaySurface).Visible, 1);
    EXPECT_EQ(Load(step, 20, kDisplayCurve).Visible, 1);
  }
  {
    // With layers off, the element gets the default layer and no name, and layer invisibility is
    // ignored even though visibility is on.
    ScopedFlags flags({false, true, true, true}, 3);
    DisplayAttributes face = Load(step, 5, kDisplaySurface);
    EXPECT_EQ(face.Layer, 3);  // the default layer
    EXPECT_EQ(face.LayerName, nullptr);
    EXPECT_EQ(face.Visible, 1);  // layer invisibility needs layers
  }
}

// An element keeps one text for its layer: the layer's name where its number
// does not say it all, else its description, unless that would read back as
// the name of the same layer (the writer names a layer by such a text).
TEST(DisplayAttributes, ALayerKeepsTheTextThatNamesIt) {
  // Each case builds a point plus one layer assignment that holds it, and loads the point with the
  // caller's layer 7.
  ScopedFlags flags({true, true, true, true});
  // The layer's name and description as written, followed by the layer number and text the point
  // should end up with.
  const struct {
    const char *name, *description;
    int layer;
    const char* text;
  } cases[] = {
      {"12", "Holes", 12, "Holes"},    {"7", "", 7, "7"},
      {"TARGETS", "", 0, "TARGETS"},   {"TOP_BOTTOM", "visible", 0, "TOP_BOTTOM"},
      {"001", "layer001", 1, "001"},   {"  0", "", 0, "  0"},
      {"0", "None", 0, "0"},           {"", "loose", 0, "loose"},
      {"-1", "Layer-1", 7, "Layer-1"},  // no layer number: the caller's stays
  };
  // Traced: "12"/"Holes" gives 12 and "Holes"; "001"/"layer001" gives 1 but keeps "001";
  // ""/"loose" gives 0 and "loose"; "-1" leaves the caller's 7.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.description);
    StepSnippet step(std::string("#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=PRESENTATION_LAYER_ASSIGNMENT('") + c.name +
                     "','" + c.description + "',(#1));\n");
    const DisplayAttributes point = Load(step, 1, kDisplayPoint);
    EXPECT_EQ(point.Layer, c.layer);
    EXPECT_STREQ(point.LayerName, c.text);
  }
}

// Colours come from fill area and curve styles, line types from curve font names, widths from
// measures scaled to millimetres.
TEST(DisplayAttributes, ColoursFontsAndWidths) {
  StepSnippet step(kStyledModel);
  ScopedFlags flags({true, true, true, true});

  // The pre-defined colour is matched despite the mixed case of 'OrAnGe' and gives 1.0, 0.33, 0.0,
  // i.e. 100, 33, 0 in percent for ConvertRgbToId.
  DisplayAttributes fill = Load(step, 5, kDisplaySurface);
  EXPECT_EQ(fill.ColourId, ConvertRgbToId(100, 33, 0));
  EXPECT_EQ(fill.HasRgb, 1);
  EXPECT_DOUBLE_EQ(fill.Red, 1.0);
  EXPECT_DOUBLE_EQ(fill.Green, 0.33);
  EXPECT_DOUBLE_EQ(fill.Blue, 0.0);
  // The record keeps line type 1 because curve_style_for_surface is false.
  EXPECT_EQ(fill.LineType, 1);  // no curve style for surfaces asked

  // #14 lists the fill area #9 before the boundary #13, so the boundary record also takes the fill
  // colour.
  DisplayAttributes boundary = Load(step, 5, kDisplaySurfaceBoundary);
  EXPECT_EQ(boundary.ColourId, ConvertRgbToId(100, 33, 0));  // the fill area comes first

  // #27 holds #25 (red, 'dashed', 0.9) before #26; a single curve load keeps the first of them.
  DisplayAttributes first_curve = Load(step, 20, kDisplayCurve);
  EXPECT_EQ(first_curve.ColourId, ConvertRgbToId(100, 0, 0));
  EXPECT_EQ(first_curve.LineType, 2);   // "dashed"
  EXPECT_EQ(first_curve.LineWidth, 6);  // 0.9

  // Records are indexed by kind; the point entry is preset to kNoMarker to show that a curve-only
  // item leaves it alone.
  DisplayAttributes all[6];
  all[kDisplayPoint].LineType = kNoMarker;
  STEPUtil::LoadDisplayAttributes(step[20], kDisplayAll, all, 7, "x", false, 1.0);
  // With kDisplayAll the later style #24 wins: COLOUR_RGB 1.2, -0.1, 0.505 is clamped to 1.0, 0.0,
  // 0.505, i.e. 100, 0, 51.
  const DisplayAttributes& last_curve = all[kDisplayCurve];  // the last curve style wins
  EXPECT_EQ(last_curve.ColourId, ConvertRgbToId(100, 0, 51));
  EXPECT_DOUBLE_EQ(last_curve.Red, 1.0);
  EXPECT_DOUBLE_EQ(last_curve.Green, 0.0);
  EXPECT_DOUBLE_EQ(last_curve.Blue, 0.505);
  EXPECT_EQ(last_curve.LineType, 1);   // "Dashed": names are case-sensitive
  EXPECT_EQ(last_curve.LineWidth, 1);  // 0.01 mm
  EXPECT_EQ(all[kDisplayPoint].LineType, kNoMarker);
  // #29 hides the styled item, and that reaches every one of the six records, including kinds that
  // have no style.
  for (const DisplayAttributes& record : all) EXPECT_EQ(record.Visible, 0);

  // The same array is reused without resetting it; the curve entry the previous call filled is
  // back at -1 afterwards.
  STEPUtil::LoadDisplayAttributes(step[5], kDisplayAll, all, 7, "x", false, 1.0);
  EXPECT_EQ(all[kDisplaySurface].ColourId, ConvertRgbToId(100, 33, 0));
  // The boundary takes #13's curve style #12: colour #10, font 'dashed' giving 2, width 0.15
  // giving 2.
  EXPECT_EQ(all[kDisplaySurfaceBoundary].ColourId, ConvertRgbToId(100, 0, 51));
  EXPECT_EQ(all[kDisplaySurfaceBoundary].LineType, 2);
  EXPECT_EQ(all[kDisplaySurfaceBoundary].LineWidth, 2);  // exactly 0.15
  EXPECT_EQ(all[kDisplayCurve].ColourId, -1);

  // When asked with curve_style_for_surface set, a surface record takes the line type of the curve
  // style.
  DisplayAttributes surface_curve = Load(step, 20, kDisplaySurface, 7, "x", true);
  EXPECT_EQ(surface_curve.LineType, 2);

  // Widths are millimetres: 0.01 inch is 0.254 mm.
  STEPUtil::LoadDisplayAttributes(step[20], kDisplayAll, all, 7, "x", false, 25.4);
  // 0.01 times 25.4 is 0.254 mm, which gives width 2 where the same measure at factor 1.0 gave 1.
  EXPECT_EQ(all[kDisplayCurve].LineWidth, 2);
}

// Marker styles of points and text styles, then the tables between marker names, step indices and
// kernel codes.
TEST(DisplayAttributes, MarkersAndTexts) {
  StepSnippet step(kStyledModel);
  ScopedFlags flags({true, true, true, true});
  // #32 holds POINT_STYLE #31 with MARKER_TYPE .RING. in red, which gives step index 1 and kernel
  // code 5.
  DisplayAttributes point = Load(step, 30, kDisplayPoint);
  EXPECT_EQ(point.LineType, 1);  // ring
  EXPECT_EQ(STEPUtil::StepMarkerToKernel(point.LineType), 5);
  EXPECT_EQ(point.ColourId, ConvertRgbToId(100, 0, 0));

  // #37's text style refers to colour #6, so the text record is orange like the face fill.
  DisplayAttributes text = Load(step, 35, kDisplayText);
  EXPECT_EQ(text.ColourId, ConvertRgbToId(100, 33, 0));
  EXPECT_EQ(text.LineType, 2);
  // With kDisplayAll, #40's second style, POINT_STYLE #39 with pre-defined marker 'triangle',
  // fills the point record with index 5.
  DisplayAttributes all[6];
  STEPUtil::LoadDisplayAttributes(step[35], kDisplayAll, all, 7, "x", false, 1.0);
  EXPECT_EQ(all[kDisplayText].LineType, 2);
  EXPECT_EQ(all[kDisplayPoint].LineType, 5);  // triangle
  // Once a marker was set, the next initialisation starts at 1 again.
  STEPUtil::InitDisplayAttributes(&all[kDisplayPoint]);
  EXPECT_EQ(all[kDisplayPoint].LineType, 1);
  all[kDisplayPoint].LineType = kNoMarker;
  STEPUtil::InitDisplayAttributes(&all[kDisplayPoint]);
  EXPECT_EQ(all[kDisplayPoint].LineType, kNoMarker);

  // Each row gives a marker name, its step index and its kernel code; "Circle" and "ring" share
  // index 1 and "DOT" is upper case; an unknown name and null both give 7.
  const struct {
    const char* name;
    int index;
    int kernel;
  } markers[] = {{"asterisk", 0, 4}, {"Circle", 1, 5},   {"ring", 1, 5}, {"DOT", 2, 1},  {"plus", 3, 2},
                 {"square", 4, 8},   {"triangle", 5, 6}, {"x", 6, 3},    {"star", 7, 0}, {nullptr, 7, 0}};
  for (const auto& m : markers) {
    EXPECT_EQ(STEPUtil::GetMarkerIndex(m.name), m.index) << (m.name ? m.name : "(null)");
    EXPECT_EQ(STEPUtil::StepMarkerToKernel(m.index), m.kernel);
    // Only indices below kNoMarker make the round trip from kernel code back to step index; index
    // 7 maps to kernel 0, yet kernel 0 does not map back to it.
    if (m.index < kNoMarker) {
      EXPECT_EQ(STEPUtil::KernelMarkerToStep(m.kernel), m.index);
    }
  }
  // Kernel codes outside the table: 10 and 11 give 1, 9 gives 4, 7 gives 5, and 0, 12 and -1 give
  // 7.
  const std::pair<int, int> more_codes[] = {{10, 1}, {11, 1}, {9, 4}, {7, 5}, {0, 7}, {12, 7}, {-1, 7}};
  for (const auto& [code, index] : more_codes) EXPECT_EQ(STEPUtil::KernelMarkerToStep(code), index) << code;
  EXPECT_EQ(STEPUtil::StepMarkerTypeToIndex(stp_marker_type::x), 6);
  EXPECT_EQ(STEPUtil::StepMarkerTypeToIndex(stp_marker_type::_unset), 7);
}

// Line type and width conversions are switched off, while layers and visibility stay on.
TEST(DisplayAttributes, SwitchedOffConversionsAndLifetimes) {
  ScopedFlags flags({true, true, false, false});
  DisplayAttributes line;
  {
    StepSnippet step(kStyledModel);
    // The record is copied out while the snippet is alive, and the snippet is destroyed at the end
    // of this block.
    line = Load(step, 20, kDisplayCurve);
    // With both conversions off, type and width stay 1 even though #20's first curve style says
    // 'dashed' and 0.9; the colour is still read.
    EXPECT_EQ(line.LineType, 1);
    EXPECT_EQ(line.LineWidth, 1);
    EXPECT_EQ(line.ColourId, ConvertRgbToId(100, 0, 0));
  }
  // The layer name outlives the design it was read from.
  EXPECT_STREQ(line.LayerName, "Wires");
  // A null element gives no colour.
  EXPECT_EQ(STEPUtil::ConvertColour(nullptr, &line), -1);
  // A load from a null element leaves the record's layer name as it was.
  STEPUtil::LoadDisplayAttributes(nullptr, kDisplayCurve, &line, 1, "x", false, 1.0);
  EXPECT_STREQ(line.LayerName, "Wires");
  // The table of line font names has six entries, the last of them "chain double dash".
  EXPECT_EQ(LineFontNames.size(), 6u);
  EXPECT_EQ(LineFontNames[5], "chain double dash");
}

}  // namespace
