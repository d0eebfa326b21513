/*
 * Reads the presentation of a STEP item into DisplayAttributes records. The layer number and name
 * come from its presentation_layer_assignment, visibility comes from invisibility, and colour,
 * line type, width and marker come from the styles of its own styled_item, with each part gated by
 * CurrentConversionFlags. LoadDisplayAttributes resets the records, applies layer and visibility,
 * then feeds each style to a StyleReader, which routes it to the record of its kind.
 * StyledItemColour reuses the reader to get a bare colour. Small tables map colours, line fonts,
 * width classes and markers between STEP names, local indices and kernel marker codes.
 */
#include "core/DisplayAttributes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/ConversionFlags.h"
#include "core/Messages.h"
#include "core/STEPUtilQueries.h"
#include "core/STEPUtilUnits.h"
#include "dravon/dravon.h"

// Index 0 is left empty so that a font's index is its position in the list. GetLineFontIndex
// searches from 1, so the empty entry never matches.
const std::vector<std::string> LineFontNames = {"", "continuous", "dashed", "dotted", "chain", "chain double dash"};

namespace STEPUtil {
namespace {

struct NamedColour {
  const char* name;
  int red, green, blue;  // percent
};
// Values are percentages and are passed straight to ConvertRgbToId. Fuchsia and magenta are the
// same colour, as are aqua and cyan.
constexpr NamedColour kColours[] = {
    {"black", 0, 0, 0},      {"red", 100, 0, 0},       {"green", 0, 100, 0},     {"blue", 0, 0, 100},
    {"yellow", 100, 100, 0}, {"fuchsia", 100, 0, 100}, {"magenta", 100, 0, 100}, {"aqua", 0, 100, 100},
    {"cyan", 0, 100, 100},   {"white", 100, 100, 100}, {"pink", 100, 66, 100},   {"orange", 100, 33, 0},
};
// A pre-defined colour whose name is not listed comes out white.
constexpr NamedColour kUnknownColour = {"", 100, 100, 100};

// Marker index -> kernel marker code.
constexpr int kKernelMarkers[kNoMarker] = {4, 5, 1, 2, 8, 6, 3};

// Layer names kept for the process: a record must not point into a design
// that is deleted after reading (externally referenced files are).
const char* KeepLayerName(const char* name) {
  if (name == nullptr) return nullptr;
  static std::unordered_set<std::string> names;
  // insert returns the existing element for a duplicate, so each distinct name is stored once. The
  // returned pointer stays valid because unordered_set never moves its elements on rehash.
  return names.insert(name).first->c_str();
}

void SetColour(DisplayAttributes* block, double r, double g, double b) {
  // A null block is allowed, and then ConvertColour only returns the colour id.
  if (block == nullptr) return;
  block->HasRgb = 1;
  block->Red = r;
  block->Green = g;
  block->Blue = b;
}

// The select class has no getter for its enumeration member: read the item's name.
stp_marker_type MarkerTypeOf(const stp_marker_select& marker) {
  const RoseValue payload = marker.value().payload();
  // Any payload that is not an enumeration, or that has no name, reads as unset.
  if (payload.kind != RoseValueKind::Enum || payload.s == nullptr) return stp_marker_type::_unset;
  static constexpr std::pair<const char*, stp_marker_type> kItems[] = {
      {"DOT", stp_marker_type::dot},           {"X", stp_marker_type::x},       {"PLUS", stp_marker_type::plus},
      {"ASTERISK", stp_marker_type::asterisk}, {"RING", stp_marker_type::ring}, {"SQUARE", stp_marker_type::square},
      {"TRIANGLE", stp_marker_type::triangle}};
  for (const auto& [name, item] : kItems)
    if (IsEqualNoCase(payload.s, name)) return item;
  return stp_marker_type::_unset;
}

// Rounds to the nearest percent and caps the result at 100. Callers clamp the value to [0,1]
// first. Example: 0.333 gives 33.8, which becomes 33; 0.995 gives 100.0, which becomes 100.
int PercentOf(double component) { return std::min(100, static_cast<int>(component * 100.0 + 0.5)); }

// The styles of one styled item into the records.
class StyleReader {
 public:
  // record points at one record for a single kind, or at six records indexed by display kind when
  // kind is kDisplayAll.
  StyleReader(int kind, DisplayAttributes* record, bool curve_style_for_surface, double length_unit_mm)
      : kind_(kind),
        record_(record),
        curve_style_for_surface_(curve_style_for_surface),
        length_unit_mm_(length_unit_mm) {}

  // False once a single-kind record is complete.
  bool Take(const RoseObject* style) {
    // A return of true means keep reading. A single-kind reader returns false once one style has
    // filled its record, and the caller then stops.
    if (style == nullptr) return true;
    if (const auto* point = rose_cast<stp_point_style>(style)) return PointStyle(point);
    if (const auto* curve = rose_cast<stp_curve_style>(style)) return CurveStyle(curve);
    if (const auto* usage = rose_cast<stp_surface_style_usage>(style)) return SurfaceStyle(usage);
    if (const auto* fill = rose_cast<stp_fill_area_style>(style)) return FillArea(fill, Target(kDisplaySurface));
    if (const auto* text = rose_cast<stp_text_style>(style)) return TextStyle(text);
    return true;  // null, pre-defined, symbol, externally defined styles: nothing taken
  }

 private:
  bool All() const { return kind_ == kDisplayAll; }
  // In the all-kinds case the record index equals the display kind, so the array must cover every
  // kind.
  DisplayAttributes* Target(int index) const { return All() ? record_ + index : record_; }

  bool PointStyle(const stp_point_style* style) {
    if (kind_ != kDisplayPoint && !All()) return true;
    DisplayAttributes* target = Target(kDisplayPoint);
    const stp_marker_select marker = style->marker();
    // kNoMarker means no marker was recognised, and the record's LineType then keeps its prior
    // value.
    int index = kNoMarker;
    if (marker.is_marker_type())
      index = StepMarkerTypeToIndex(MarkerTypeOf(marker));
    else if (const auto* named = rose_cast<stp_pre_defined_item>(marker.object()))
      index = GetMarkerIndex(named->name());
    target->ColourId = ConvertColour(style->marker_colour(), target);
    // The marker index is stored in LineType, the field that holds the line font for curves.
    if (index < kNoMarker) target->LineType = index;
    return All();
  }

  void CurveInto(const stp_curve_style* style, DisplayAttributes* target) {
    target->ColourId = ConvertColour(style->curve_colour(), target);
    target->LineType = GetLineFontIndex(style->curve_font());
    target->LineWidth = GetLineWidthIndex(style->curve_width(), length_unit_mm_);
  }

  bool CurveStyle(const stp_curve_style* style) {
    // With curve_style_for_surface set, a surface record also takes the curve style. In that
    // single-kind case Target returns the one record rather than the curve slot.
    const bool wanted = kind_ == kDisplayCurve || All() || (kind_ == kDisplaySurface && curve_style_for_surface_);
    if (!wanted) return true;
    CurveInto(style, Target(kDisplayCurve));
    return All();
  }

  bool SurfaceStyle(const stp_surface_style_usage* usage) {
    if (kind_ != kDisplaySurface && kind_ != kDisplaySurfaceBoundary && !All()) return true;
    const auto* side = rose_cast<stp_surface_side_style>(usage->style().object());
    const SetOfstp_surface_style_element_select* elements = side ? side->styles() : nullptr;
    for (std::size_t i = 0; elements != nullptr && i < elements->size(); ++i) {
      const RoseObject* element = elements->get(i).object();
      if (const auto* fill = rose_cast<stp_surface_style_fill_area>(element)) {
        // In single-kind mode, the first colour fill ends the whole read.
        if (!FillArea(fill->fill_area(), Target(kDisplaySurface))) return false;
      } else if (const auto* boundary = rose_cast<stp_surface_style_boundary>(element)) {
        const auto* curve = rose_cast<stp_curve_style>(boundary->style_of_boundary().object());
        if (curve == nullptr) continue;  // rendered boundaries are passed over
        CurveInto(curve, Target(kDisplaySurfaceBoundary));
        // A single-kind reader stops at the first boundary that has a curve style.
        if (!All()) return false;
      }
    }
    return true;
  }

  bool FillArea(const stp_fill_area_style* fill, DisplayAttributes* target) {
    const SetOfstp_fill_style_select* styles = fill ? fill->fill_styles() : nullptr;
    for (std::size_t i = 0; styles != nullptr && i < styles->size(); ++i) {
      const auto* colour = rose_cast<stp_fill_area_style_colour>(styles->get(i).object());
      // Fill styles other than a plain colour, such as hatching or tiles, are skipped.
      if (colour == nullptr) continue;
      target->ColourId = ConvertColour(colour->fill_colour(), target);
      // A single-kind reader keeps the first colour. In all-kinds mode, later colours overwrite
      // earlier ones.
      if (!All()) return false;
    }
    return true;
  }

  bool TextStyle(const stp_text_style* style) {
    if (kind_ != kDisplayText && !All()) return true;
    DisplayAttributes* target = Target(kDisplayText);
    if (const auto* font = rose_cast<stp_text_style_for_defined_font>(style->character_appearance().object()))
      target->ColourId = ConvertColour(font->text_colour(), target);
    // Boxed text is marked with line type 2. The check uses the entity name because the style is
    // only reached through its base class.
    if (style->isa("text_style_with_box_characteristics")) {
      target->LineType = 2;
      if (!All()) return false;
    }
    return true;
  }

  int kind_;
  DisplayAttributes* record_;
  bool curve_style_for_surface_;
  double length_unit_mm_;
};

// The assembly occurrence (product_definition_relationship) whose own shape a
// style context is, or null: a style in such a context colours the item in
// that one occurrence only.
RoseObject* OccurrenceOfStyleContext(RoseObject* context) {
  // Follows the chain representation, then shape_definition_representation, then
  // product_definition_shape, then its definition. Any missing link or wrong type gives null.
  if (context == nullptr || !context->isa("representation")) return nullptr;
  RoseObject* link = FindUserOfTypeByAttribute(context, "shape_definition_representation", "used_representation");
  RoseObject* shape = link != nullptr ? link->getObject("definition") : nullptr;
  RoseObject* defined =
      shape != nullptr && shape->isa("product_definition_shape") ? shape->getObject("definition") : nullptr;
  return defined != nullptr && defined->isa("product_definition_relationship") ? defined : nullptr;
}

// The item's first styled item that is not an occurrence's own: those are
// the reader's, for the instance they colour.
stp_styled_item* OwnStyledItem(RoseObject* item) {
  std::vector<RoseObject*> styled_items;
  CollectUsersOfType(item, "styled_item", &styled_items);
  for (RoseObject* candidate : styled_items) {
    auto* styled = rose_cast<stp_styled_item>(candidate);
    // A styled item whose assignments all resolve to occurrences is skipped, and the first other
    // one is used.
    if (styled != nullptr && StyledOccurrence(styled) == nullptr) return styled;
  }
  return nullptr;
}

}  // namespace

int LayerNumber(const char* name) {
  if (name == nullptr) return 0;
  errno = 0;
  // strtol reads a leading number and stops at the first non-digit, so "12abc" gives 12 and
  // "TARGETS" gives 0. The clamp turns values beyond int range into INT_MIN or INT_MAX.
  const long number = std::strtol(name, nullptr, 10);
  return static_cast<int>(std::clamp<long>(number, INT_MIN, INT_MAX));
}

// Returns an occurrence only when every assignment is by context and each context resolves to one,
// and the last one found is kept. A plain assignment, a context that is not an occurrence's shape,
// or an item with no assignments gives null.
RoseObject* StyledOccurrence(const stp_styled_item* styled) {
  const SetOfstp_presentation_style_assignment* assignments = styled != nullptr ? styled->styles() : nullptr;
  RoseObject* occurrence = nullptr;
  for (std::size_t a = 0; assignments != nullptr && a < assignments->size(); ++a) {
    const auto* by_context = rose_cast<stp_presentation_style_by_context>(assignments->get(a));
    RoseObject* found =
        by_context != nullptr ? OccurrenceOfStyleContext(by_context->style_context().object()) : nullptr;
    if (found == nullptr) return nullptr;
    occurrence = found;
  }
  return occurrence;
}

bool StyledItemColour(const stp_styled_item* styled, double rgb[3]) {
  // There are six records, one per display kind, because the all-kinds reader indexes them that
  // way.
  DisplayAttributes records[6];
  // Only colours are taken: the widths' unit does not matter.
  StyleReader reader(kDisplayAll, records, false, 1.0);
  const SetOfstp_presentation_style_assignment* assignments = styled != nullptr ? styled->styles() : nullptr;
  for (std::size_t a = 0; assignments != nullptr && a < assignments->size(); ++a) {
    const stp_presentation_style_assignment* assignment = assignments->get(a);
    const SetOfstp_presentation_style_select* styles = assignment ? assignment->styles() : nullptr;
    for (std::size_t s = 0; styles != nullptr && s < styles->size(); ++s) reader.Take(styles->get(s).object());
  }
  // A surface's fill first, else the colour of its curves.
  for (int kind : {kDisplaySurface, kDisplayCurve, kDisplaySurfaceBoundary}) {
    // Within this file, HasRgb is set only by SetColour, so a kind whose style named no usable
    // colour is passed over.
    if (records[kind].HasRgb == 0) continue;
    rgb[0] = records[kind].Red;
    rgb[1] = records[kind].Green;
    rgb[2] = records[kind].Blue;
    return true;
  }
  return false;
}

void InitDisplayAttributes(DisplayAttributes* record) {
  if (record == nullptr) return;
  // A record marked kNoMarker keeps that mark through the reset. Any other record returns to line
  // type 1.
  const int line_type = record->LineType == kNoMarker ? kNoMarker : 1;
  *record = DisplayAttributes{};
  // The default layer is stored as a long flag and narrowed to int here.
  record->Layer = static_cast<int>(CurrentConversionFlags.default_layer);
  record->LineType = line_type;
}

void TakeLayerAssignment(const stp_presentation_layer_assignment* assignment, int* layer, const char** layer_name) {
  if (assignment == nullptr) return;
  // A negative number is no layer number (CAD systems name layers "-1"
  // when they have none): the caller's number stays, the name is kept.
  const char* name = assignment->name();
  // Example: the name "-1" gives -1, so the caller's layer stays unchanged; the name "5" sets
  // layer 5.
  const int number = LayerNumber(name);
  if (number >= 0) *layer = number;
  // The element keeps one text for its layer: the layer's name where its
  // number does not say it all ("TARGETS", "001"), else the description,
  // unless that would read back as the name of the same layer.
  const char* description = assignment->description();
  const bool has_description = description != nullptr && *description != '\0';
  // Example: for name "7" with description "Holes", to_string(7) equals the name and "Holes" reads
  // as 0, so "Holes" is kept. A description of "7" would read back as 7, so the name "7" is kept
  // instead.
  if (name == nullptr || *name == '\0')
    *layer_name = description;
  else if (has_description && std::to_string(number) == name && LayerNumber(description) != number)
    *layer_name = description;
  else
    *layer_name = name;
}

void LoadDisplayAttributes(RoseObject* item, int kind, DisplayAttributes* record, int layer, const char* layer_name,
                           bool curve_style_for_surface, double length_unit_mm) {
  // With kDisplayAll, record must hold six entries, and every one of them is reset.
  if (item == nullptr || record == nullptr || kind < kDisplayPoint || kind > kDisplayAll) return;
  RoseObject* styled = OwnStyledItem(item);

  bool invisible = false;
  bool named = false;  // by a layer assignment of the item's own
  if (CurrentConversionFlags.convert_layer) {
    // The item's own layer assignment wins, and one on its styled item is used only as a fallback.
    RoseObject* found = FindUserOfType(item, "presentation_layer_assignment");
    if (found == nullptr && styled != nullptr) found = FindUserOfType(styled, "presentation_layer_assignment");
    if (const auto* assignment = rose_cast<stp_presentation_layer_assignment>(found)) {
      TakeLayerAssignment(assignment, &layer, &layer_name);
      named = layer_name != nullptr && *layer_name != '\0';
      // A hidden layer hides its items whatever its number.
      if (CurrentConversionFlags.convert_visibility && FindUserOfType(found, "invisibility") != nullptr)
        invisible = true;
    }
  }

  // A name without a number reaches the item from its holder as well (the
  // faces of a solid on layer "-1"), as a numbered layer does.
  named = named || (layer_name != nullptr && *layer_name != '\0');
  const int count = kind == kDisplayAll ? 6 : 1;
  for (int i = 0; i < count; ++i) {
    DisplayAttributes& target = record[i];
    InitDisplayAttributes(&target);
    // A layer is written only when layer conversion is on and the item has either a non-negative
    // number or a name. Otherwise the record keeps the default layer set by InitDisplayAttributes.
    if (CurrentConversionFlags.convert_layer && (layer >= 0 || named)) {
      if (layer >= 0) target.Layer = layer;
      target.LayerName = KeepLayerName(layer_name);
    }
    if (invisible) target.Visible = 0;
  }

  const auto* styled_item = rose_cast<stp_styled_item>(styled);
  if (styled_item == nullptr) return;
  // Invisibility on the styled item hides every record, just as a hidden layer does.
  if (CurrentConversionFlags.convert_visibility && FindUserOfType(styled, "invisibility") != nullptr)
    for (int i = 0; i < count; ++i) record[i].Visible = 0;

  StyleReader reader(kind, record, curve_style_for_surface, length_unit_mm);
  const SetOfstp_presentation_style_assignment* assignments = styled_item->styles();
  for (std::size_t a = 0; assignments != nullptr && a < assignments->size(); ++a) {
    const stp_presentation_style_assignment* assignment = assignments->get(a);
    const SetOfstp_presentation_style_select* styles = assignment ? assignment->styles() : nullptr;
    // Reading stops at the first style that completes a single-kind record, so later assignments
    // cannot override it.
    for (std::size_t s = 0; styles != nullptr && s < styles->size(); ++s)
      if (!reader.Take(styles->get(s).object())) return;
  }
}

int ConvertColour(const RoseObject* colour, DisplayAttributes* block) {
  // A plain colour entity fills a mandatory colour that names none.
  if (colour == nullptr || colour->isExactly("colour")) return -1;
  // The -1 result is returned before the block is touched, so the record keeps any rgb it already
  // had.
  if (const auto* named = rose_cast<stp_pre_defined_colour>(colour)) {
    const NamedColour* found = &kUnknownColour;
    for (const NamedColour& entry : kColours)
      if (IsEqualNoCase(named->name(), entry.name)) found = &entry;
    SetColour(block, found->red / 100.0, found->green / 100.0, found->blue / 100.0);
    // Example: "orange" gives 100, 33 and 0 percent, and an rgb of 1.0, 0.33 and 0.0.
    return ConvertRgbToId(found->red, found->green, found->blue);
  }
  if (const auto* rgb = rose_cast<stp_colour_rgb>(colour)) {
    // Components outside [0,1] are clamped before being used for both the stored rgb and the
    // percent id.
    const double r = std::clamp(rgb->red(), 0.0, 1.0);
    const double g = std::clamp(rgb->green(), 0.0, 1.0);
    const double b = std::clamp(rgb->blue(), 0.0, 1.0);
    SetColour(block, r, g, b);
    return ConvertRgbToId(PercentOf(r), PercentOf(g), PercentOf(b));
  }
  // Any other colour subtype maps to black's id, and no rgb is set.
  return ConvertRgbToId(0, 0, 0);
}

int GetLineFontIndex(const stp_curve_font_or_scaled_curve_font_select& font) {
  // With line-type conversion off, or for any font other than a listed pre-defined one, the index
  // is 1, which is continuous.
  if (!CurrentConversionFlags.convert_line_type) return 1;
  const auto* predefined = rose_cast<stp_pre_defined_curve_font>(font.object());
  const char* name = predefined ? predefined->name() : nullptr;
  if (name == nullptr) return 1;
  for (int i = 1; i < static_cast<int>(LineFontNames.size()); ++i)
    if (LineFontNames[i] == name) return i;
  return 1;
}

int GetLineWidthIndex(const stp_size_select& width, double length_unit_mm) {
  if (!CurrentConversionFlags.convert_line_width || !width.is_positive_length_measure()) return 1;
  // Widths are in the file's length unit; the classes are millimetres.
  const double w = width._positive_length_measure() * length_unit_mm;
  if (w < 0.0) return 0;
  if (w < 0.15) return 1;
  if (w < 0.3) return 2;
  if (w < 0.5) return 3;
  if (w < 0.7) return 4;
  if (w < 0.9) return 5;
  return 6;
}

int GetMarkerIndex(const char* name) {
  // "circle" and "ring" both map to index 1. The indices match those of StepMarkerTypeToIndex.
  static constexpr std::pair<const char*, int> kNames[] = {{"asterisk", 0}, {"circle", 1}, {"ring", 1},     {"dot", 2},
                                                           {"plus", 3},     {"square", 4}, {"triangle", 5}, {"x", 6}};
  for (const auto& [marker, index] : kNames)
    if (IsEqualNoCase(name, marker)) return index;
  return kNoMarker;
}

int StepMarkerTypeToIndex(stp_marker_type type) {
  switch (type) {
    case stp_marker_type::asterisk: return 0;
    case stp_marker_type::ring: return 1;
    case stp_marker_type::dot: return 2;
    case stp_marker_type::plus: return 3;
    case stp_marker_type::square: return 4;
    case stp_marker_type::triangle: return 5;
    case stp_marker_type::x: return 6;
    default: return kNoMarker;
  }
}

int StepMarkerToKernel(int marker_index) {
  // Any out-of-range index, kNoMarker included, gives kernel code 0. Example: index 2 (dot) gives
  // kernel code 1.
  return marker_index >= 0 && marker_index < kNoMarker ? kKernelMarkers[marker_index] : 0;
}

// The inverse of kKernelMarkers, which also accepts 10 and 11 for ring, 9 for square and 7 for
// triangle. Any other code gives kNoMarker.
int KernelMarkerToStep(int kernel_marker) {
  switch (kernel_marker) {
    case 4: return 0;
    case 5:
    case 10:
    case 11: return 1;
    case 1: return 2;
    case 2: return 3;
    case 8:
    case 9: return 4;
    case 6:
    case 7: return 5;
    case 3: return 6;
    default: return kNoMarker;
  }
}

}  // namespace STEPUtil
