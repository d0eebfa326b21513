#pragma once

#include <string>
#include <vector>

#include "step_toolkit/step_toolkit.h"

// How a STEP representation item is shown, as the reader carries it over to
// the kernel element it makes.
struct DisplayAttributes {
  int ColourId = -1;  // kernel colour id; -1 none
  int Layer = 0;
  int Visible = 1;    // 1 visible, 0 invisible
  int LineType = 1;   // curves: line font 1-5; points: marker 0-7 (7 none); texts: 2 with a box
  int LineWidth = 1;  // width index 0-6
  // Text owned by the library for the rest of the process, so that it
  // outlives the design it was read from.
  const char* LayerName = nullptr;
  int HasRgb = 0;  // 1 once a colour was read into the record
  double Red = 0.0;
  double Green = 0.0;
  double Blue = 0.0;
};

// Item kinds, which are also the indexes of the reader's six records.
enum DisplayItemKind : int {
  kDisplayPoint = 0,
  kDisplayCurve = 1,
  kDisplaySurface = 2,
  kDisplaySurfaceBoundary = 3,
  kDisplaySymbol = 4,
  kDisplayText = 5,
  kDisplayAll = 6,  // six consecutive records at once
};

// Marker index 7: no marker.
inline constexpr int kNoMarker = 7;

// Line-font names by index: "" then "continuous", "dashed", "dotted", "chain", "chain double dash".
extern const std::vector<std::string> LineFontNames;

namespace STEPUtil {

// Defaults: no colour, the default layer, visible, line type 1 (a record at 7,
// no marker, keeps 7), width 1, no layer name, no RGB.
void InitDisplayAttributes(DisplayAttributes* record);

// Reads the styled item, layer assignment and invisibility of an item into its
// record (kind 6: into six consecutive records). `layer` and `layer_name` stand
// when no layer assignment with a number of 0 or more is found; a layer under
// invisibility hides the item whatever its number. Curve widths are in the
// file's length unit, length_unit_mm millimetres.
void LoadDisplayAttributes(RoseObject* item, int kind, DisplayAttributes* record, int layer, const char* layer_name,
                           bool curve_style_for_surface, double length_unit_mm);

// A layer assignment's name read as the layer's number: a decimal number; a
// text that is none reads as 0. The writer names a layer by the text its
// elements keep when that text reads as the layer's number.
int LayerNumber(const char* name);

// The layer number and text an element keeps of a layer assignment: the
// number its name reads as, unless that is negative ("-1": no number), when
// `layer` stays; the text is the name where the number does not say it all
// ("TARGETS", "001", "-1"), else the description, unless that would read
// back as the name of the same layer. The text points into the assignment.
void TakeLayerAssignment(const stp_presentation_layer_assignment* assignment, int* layer, const char** layer_name);

// The assembly occurrence (product_definition_relationship) in whose context
// every style of a styled item is given, or null for a style of the item itself.
RoseObject* StyledOccurrence(const stp_styled_item* styled);
// The colour a styled item gives (a surface's fill, else a curve colour),
// components 0..1; false when it gives none.
bool StyledItemColour(const stp_styled_item* styled, double rgb[3]);

// Kernel colour id of a colour, its components into the record's colour
// block; -1 for a null colour and for a plain colour entity, which names none.
int ConvertColour(const RoseObject* colour, DisplayAttributes* block);
// Line font 1-5 of a pre-defined curve font's name (case-sensitive); 1 otherwise.
int GetLineFontIndex(const stp_curve_font_or_scaled_curve_font_select& font);
// Width index 0-6 of a positive_length_measure in a length unit of
// length_unit_mm millimetres; 1 otherwise.
int GetLineWidthIndex(const stp_size_select& width, double length_unit_mm);
int GetMarkerIndex(const char* name);
int StepMarkerTypeToIndex(stp_marker_type type);
int StepMarkerToKernel(int marker_index);
int KernelMarkerToStep(int kernel_marker);

}  // namespace STEPUtil
