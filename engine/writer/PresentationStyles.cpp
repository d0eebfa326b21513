// Colours, curve fonts and widths, and point, curve and surface styles: each
// made once per design and shared.
#include <cmath>
#include <string>

#include "core/DisplayAttributes.h"
#include "writer/PresentationNames.h"
#include "writer/PresentationStyles.h"

namespace {

// Tolerance for a colour component to count as exactly 0 or 1 when naming primary colours.
constexpr double kNearPrimary = 1e-6;
constexpr double kMarkerSize = 1e-6;
constexpr double kClassCurveWidth = 0.125;
// Index into LineFontNames and CurveFontSlots of the continuous line type. It is the fallback for
// line types outside 0..5 and for an empty font name.
constexpr int kContinuousLineType = 1;

// Names a colour whose components are each within kNearPrimary of 0 or 1 by reading them as a
// 3-bit index with red as the high bit. For example, (1, 0, 1) gives 0b101 = 5, "magenta". Any
// other component returns the empty name at once, so (0.5, 0, 0) is unnamed.
const char* PrimaryColourName(const double rgb[3]) {
  int bits = 0;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(rgb[i]) <= kNearPrimary)
      bits <<= 1;
    else if (std::fabs(rgb[i] - 1.0) <= kNearPrimary)
      bits = (bits << 1) | 1;
    else
      return "";
  }
  static const char* const kNames[8] = {"black", "blue", "green", "cyan", "red", "magenta", "yellow", "white"};
  return kNames[bits];
}

// Puts one style into a new presentation_style_assignment and a new set holding just that
// assignment. Every call builds new entities; any sharing comes from the callers' caches.
PresentationStyles::StyleSet* WrapStyle(const stp_presentation_style_select& style) {
  auto* assignment = stp_presentation_style_assignment::create();
  assignment->styles(SetOfstp_presentation_style_select::create(nullptr, RoseAggKind::Set));
  assignment->styles()->add(style);
  auto* set = PresentationStyles::StyleSet::create(nullptr, RoseAggKind::Set);
  set->add(assignment);
  return set;
}

// A size select holding a positive length measure, used for marker sizes and curve widths.
stp_size_select LengthSize(double value) {
  stp_size_select size;
  size._positive_length_measure(value);
  return size;
}

}  // namespace

// The cache is checked first, so a colour made once is returned again without further checks. A
// negative component returns null before anything is stored, so such a colour never reaches the
// cache and is rechecked on every call. Non-primary colours get the empty name from
// PrimaryColourName.
stp_colour_rgb* PresentationStyles::GetColour(const double rgb[3]) {
  const Rgb key{rgb[0], rgb[1], rgb[2]};
  if (auto found = ColourCache.find(key); found != ColourCache.end()) return found->second;
  if (rgb[0] < 0.0 || rgb[1] < 0.0 || rgb[2] < 0.0) return nullptr;
  auto* colour = stp_colour_rgb::create();
  colour->name(PrimaryColourName(rgb));
  colour->red(rgb[0]);
  colour->green(rgb[1]);
  colour->blue(rgb[2]);
  ColourCache.emplace(key, colour);
  return colour;
}

// One shared plain colour entity, made at the first call.
stp_colour* PresentationStyles::GetUnspecifiedColour() {
  if (UnspecifiedColour == nullptr) UnspecifiedColour = stp_colour::create();
  return UnspecifiedColour;
}

// Code 0 returns null and is never cached. Any other code is made once: 2 names the font dashed, 7
// dotted, and every other code continuous, so codes 3 and 5 yield two distinct fonts of the same
// name. The returned pointer points into the map, whose nodes stay put as later codes are added.
const stp_curve_font_or_scaled_curve_font_select* PresentationStyles::GetCurveFont(int code) {
  if (auto found = CurveFontCache.find(code); found != CurveFontCache.end()) return &found->second;
  if (code == 0) return nullptr;
  auto* font = stp_draughting_pre_defined_curve_font::create();
  font->name(code == 2 ? "dashed" : code == 7 ? "dotted" : "continuous");
  stp_curve_style_font_select inner;
  inner._pre_defined_curve_font(font);
  stp_curve_font_or_scaled_curve_font_select outer;
  outer._curve_style_font_select(inner);
  return &CurveFontCache.emplace(code, outer).first->second;
}

// Codes 1..16 pick a width from the table; for example, code 3 gives 0.2. Any other code is cached
// too, with its size select left unset. The returned reference stays valid because std::map never
// moves its elements.
const stp_size_select& PresentationStyles::GetCurveWidth(int code) {
  if (auto found = CurveWidthCache.find(code); found != CurveWidthCache.end()) return found->second;
  static const double kWidths[16] = {0.1, 0.13, 0.2, 0.3, 0.35, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.4, 2.0, 2.3, 2.6};
  stp_size_select size;
  if (code >= 1 && code <= 16) size._positive_length_measure(kWidths[code - 1]);
  return CurveWidthCache.emplace(code, size).first->second;
}

PresentationStyles::StyleSet* PresentationStyles::GetPointStyle(const ko_QnDispAtrr& record) {
  if (auto found = PointStyleCache.find(record); found != PointStyleCache.end()) return found->second;
  const double rgb[3] = {record.Red, record.Green, record.Blue};
  stp_colour_rgb* colour = GetColour(rgb);

  auto* style = stp_point_style::create();
  style->name("");
  // A marker outside the symbol table gets the fallback symbol: a
  // pre-defined marker with an empty name is not a valid marker. Markers are
  // the marker_type items every reader knows: Open CASCADE fails to load a
  // pre-defined point marker symbol there.
  int marker = STEPUtil::KernelMarkerToStep(record.LineType);
  if (marker < 0 || marker > 6) marker = kFallbackMarker;
  static const char* const kMarkerTypes[7] = {"ASTERISK", "RING", "DOT", "PLUS", "SQUARE", "TRIANGLE", "X"};
  // As a function-local static, the schema's marker_type index is looked up once, at the first
  // point style.
  static const int marker_type = RoseSchema::merged().findTypeInfo("marker_type")->index;
  // The enumeration is re-tagged as a typed value of marker_type, keeping its own kind in inner.
  // This makes the marker select hold a marker_type item rather than a pre-defined marker entity.
  RoseValue item = RoseValue::enumeration(kMarkerTypes[marker]);
  item.inner = item.kind;
  item.kind = RoseValueKind::Typed;
  item.aux = static_cast<uint32_t>(marker_type);
  const stp_marker_select marker_select(item);
  style->marker(marker_select);
  style->marker_size(LengthSize(kMarkerSize));
  // marker_colour is mandatory in every schema.
  if (colour != nullptr)
    style->marker_colour(colour);
  else
    style->marker_colour(GetUnspecifiedColour());

  stp_presentation_style_select select;
  select._point_style(style);
  StyleSet* set = WrapStyle(select);
  PointStyleCache.emplace(record, set);
  return set;
}

// The shared fonts of one line type; type 0 gets the "continuous" name too,
// since a pre-defined font without a name is not a valid font.
static stp_curve_font_or_scaled_curve_font_select SlotFont(PresentationStyles::CurveFontSlot& slot, int type,
                                                           bool draughting) {
  // type must be in 0..5, and both callers clamp it or fix it. An empty listed name falls back to
  // the continuous type's name.
  const std::string& listed = LineFontNames[static_cast<std::size_t>(type)];
  const char* name = listed.empty() ? LineFontNames[kContinuousLineType].c_str() : listed.c_str();
  stp_curve_style_font_select inner;
  // Each slot holds at most one font of each kind, named at creation and shared by every style of
  // that line type.
  if (draughting) {
    if (slot.Draughting == nullptr) {
      slot.Draughting = stp_draughting_pre_defined_curve_font::create();
      slot.Draughting->name(name);
    }
    inner._pre_defined_curve_font(slot.Draughting);
  } else {
    if (slot.Plain == nullptr) {
      slot.Plain = stp_pre_defined_curve_font::create();
      slot.Plain->name(name);
    }
    inner._pre_defined_curve_font(slot.Plain);
  }
  stp_curve_font_or_scaled_curve_font_select outer;
  outer._curve_style_font_select(inner);
  return outer;
}

PresentationStyles::StyleSet* PresentationStyles::GetCurveStyle(const ko_QnDispAtrr& record, bool draughting_font) {
  if (auto found = CurveStyleCache.find(record); found != CurveStyleCache.end()) return found->second;
  const double rgb[3] = {record.Red, record.Green, record.Blue};
  stp_colour_rgb* colour = GetColour(rgb);

  auto* style = stp_curve_style::create();
  style->name("");
  // Line types outside 0..5, such as -1 or 6, are written as the continuous type 1.
  const int type = record.LineType >= 0 && record.LineType <= 5 ? record.LineType : kContinuousLineType;
  style->curve_font(SlotFont(CurveFontSlots[static_cast<std::size_t>(type)], type, draughting_font));
  style->curve_width(LengthSize(CurveStyleWidth(record.LineWidth)));
  // curve_colour is optional in AP242 only, but Open CASCADE fails to load a
  // curve style without one there too.
  if (colour != nullptr)
    style->curve_colour(colour);
  else
    style->curve_colour(GetUnspecifiedColour());

  stp_presentation_style_select select;
  select._curve_style(style);
  StyleSet* set = WrapStyle(select);
  CurveStyleCache.emplace(record, set);
  return set;
}

// Builds a surface_style_usage for both sides whose side style lists, for a coloured record, a
// fill area, the parameter lines and the boundary of the colour's class, in that order. The class
// curves are shared by every record of that class.
PresentationStyles::StyleSet* PresentationStyles::GetSurfaceStyle(const ko_QnDispAtrr& record, bool when_colourless) {
  if (auto found = SurfaceStyleCache.find(record); found != SurfaceStyleCache.end()) return found->second;
  const double rgb[3] = {record.Red, record.Green, record.Blue};
  stp_colour_rgb* colour = GetColour(rgb);
  // A colourless record without when_colourless returns null and is not cached, so it is looked at
  // afresh each time.
  if (colour == nullptr && !when_colourless) return nullptr;

  // The per-class boundary and parameter-line styles, made once each.
  auto class_slot = [this](int colour_class) -> SurfaceClassSlot& {
    SurfaceClassSlot& slot = SurfaceClassSlots[static_cast<std::size_t>(colour_class)];
    if (slot.CurveStyle == nullptr) {
      slot.Colour = stp_draughting_pre_defined_colour::create();
      slot.Colour->name(ClassColourName(colour_class));
      slot.CurveStyle = stp_curve_style::create();
      slot.CurveStyle->name("");
      slot.CurveStyle->curve_font(SlotFont(CurveFontSlots[kContinuousLineType], kContinuousLineType, true));
      slot.CurveStyle->curve_width(LengthSize(kClassCurveWidth));
      slot.CurveStyle->curve_colour(rose_cast<stp_colour>(slot.Colour));
      slot.CurveOrRender._curve_style(slot.CurveStyle);
    }
    return slot;
  };

  // A new side style, usage and set are made for each record; only the elements they list are
  // shared.
  auto* side = stp_surface_side_style::create();
  side->name("");
  side->styles(SetOfstp_surface_style_element_select::create(nullptr, RoseAggKind::Set));
  auto* usage = stp_surface_style_usage::create();
  usage->side(stp_surface_side::both);
  stp_surface_side_style_select side_select;
  side_select._surface_side_style(side);
  usage->style(side_select);
  stp_presentation_style_select select;
  select._surface_style_usage(usage);
  StyleSet* set = WrapStyle(select);

  // All records of one class share the slot's single boundary entity; only the element select that
  // lists it is new.
  auto add_boundary = [&](SurfaceClassSlot& slot) {
    if (slot.Boundary == nullptr) {
      slot.Boundary = stp_surface_style_boundary::create();
      slot.Boundary->style_of_boundary(slot.CurveOrRender);
    }
    stp_surface_style_element_select element;
    element._surface_style_boundary(slot.Boundary);
    side->styles()->add(element);
  };

  if (colour == nullptr) {
    // Not cached: a hidden colourless element only needs something to hang its invisibility on.
    add_boundary(class_slot(0));
    return set;
  }

  // Three caches keyed by the same rgb build the fill chain outwards from the colour: fill area
  // style colour, then fill area style, then surface style fill area. operator[] inserts a null
  // entry that the branches below fill in, and any level already made is reused.
  const Rgb key{rgb[0], rgb[1], rgb[2]};
  stp_surface_style_fill_area*& fill = FillAreaCache[key];
  if (fill == nullptr) {
    stp_fill_area_style*& area_style = FillAreaStyleCache[key];
    if (area_style == nullptr) {
      stp_fill_area_style_colour*& area_colour = FillAreaColourCache[key];
      if (area_colour == nullptr) {
        area_colour = stp_fill_area_style_colour::create();
        area_colour->name(colour->name());
        area_colour->fill_colour(colour);
      }
      area_style = stp_fill_area_style::create();
      area_style->name("");
      area_style->fill_styles(SetOfstp_fill_style_select::create(nullptr, RoseAggKind::Set));
      stp_fill_style_select fill_select;
      fill_select._fill_area_style_colour(area_colour);
      area_style->fill_styles()->add(fill_select);
    }
    fill = stp_surface_style_fill_area::create();
    fill->fill_area(area_style);
  }
  stp_surface_style_element_select fill_element;
  fill_element._surface_style_fill_area(fill);
  side->styles()->add(fill_element);

  // The parameter lines and boundary come after the fill, both drawn in the class's shared curve
  // style.
  SurfaceClassSlot& slot = class_slot(ColourClass(rgb));
  if (slot.ParameterLine == nullptr) {
    slot.ParameterLine = stp_surface_style_parameter_line::create();
    slot.ParameterLine->style_of_parameter_lines(slot.CurveOrRender);
    slot.ParameterLine->direction_counts(SetOfstp_direction_count_select::create(nullptr, RoseAggKind::Set));
    stp_direction_count_select u, v;
    // Two parameter lines in each of u and v, made once per class.
    u._u_direction_count(2);
    v._v_direction_count(2);
    slot.ParameterLine->direction_counts()->add(u);
    slot.ParameterLine->direction_counts()->add(v);
  }
  stp_surface_style_element_select lines;
  lines._surface_style_parameter_line(slot.ParameterLine);
  side->styles()->add(lines);
  add_boundary(slot);

  SurfaceStyleCache.emplace(record, set);
  return set;
}
