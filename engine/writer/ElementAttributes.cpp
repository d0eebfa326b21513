// Layers and display attributes of the written elements: each representation
// item goes onto its layer's assignment and gets a styled item for its colour,
// line type and width, or its invisibility.
#include <string>

#include "writer/PropertyMeasureItems.h"
#include "writer/VOD2STEP.h"

namespace {

using LayerGetter = int (*)(dv_Handle, int*);
using LayerTextGetter = int (*)(dv_Handle, char**);
using DisplayAttributeGetter = int (*)(dv_Handle, int, int*);
using ColourGetter = int (*)(dv_Handle, double*, int*);

// Attribute selectors passed to the display-attribute getters; the axis getter takes its own
// selector for visibility.
constexpr int kAttributeVisible = 1;
constexpr int kAttributeLineType = 3;
constexpr int kAttributeLineWidth = 4;
constexpr int kAxisAttributeVisible = 2;
constexpr int kCurveElementKind = 2;

// The element's layer number into the record (-1 when it has none).
int ReadLayer(LayerGetter get, dv_Handle element, ko_QnDispAtrr& record) {
  // When the getter fails, -1 is returned and the record's layer is left as it was; a layer that
  // is read, even a negative one, is stored.
  int layer = -1;
  if (get(element, &layer) != 0) return -1;
  record.Layer = layer;
  return layer;
}

// The item onto layer n with the element's layer text: layers of one number
// and different texts stay apart. An element on no layer number that keeps a
// text (a layer named "-1" read) is on the layer of that name.
void AssignLayer(VOD2STEP& writer, stp_representation_item* item, int layer, LayerTextGetter get_text,
                 dv_Handle element) {
  // The layer text is freed only when the kernel returned one, and the item is filed under the
  // number together with that text, so an unreadable text gives an empty description.
  std::string description;
  char* text = nullptr;
  if (get_text(element, &text) == 0 && text != nullptr) description = text;
  if (text != nullptr) dv_free(&text);
  writer.AddItemToLayer(item, layer, description.c_str());
}

// The element's visibility and own colour into the record; false when nothing
// is to be styled (the colour cannot be read, or a visible element has none).
bool ReadVisibleColour(DisplayAttributeGetter get_attribute, int visible_attribute, ColourGetter get_colour,
                       dv_Handle element, ko_QnDispAtrr& record) {
  // Visibility stays 1 (shown) when the attribute cannot be read, and the colour slots stay -1
  // until a colour is found. For example, a hidden element with no colour returns true, so it is
  // still styled and can be hidden.
  int visible = 1;
  if (get_attribute(element, visible_attribute, &visible) == 0) record.Visible = visible;
  double rgb[3] = {-1.0, -1.0, -1.0};
  int has_colour = 0;
  if (get_colour(element, rgb, &has_colour) != 0) return false;
  if (has_colour == 0) return record.Visible == 0;
  record.Red = rgb[0];
  record.Green = rgb[1];
  record.Blue = rgb[2];
  return true;
}

}  // namespace

// The styled item targets the first kind the item matches: geometric, then topological, then
// mapped.
void VOD2STEP::AddStyledItem(stp_representation_item* item, StyleSet* styles, int visible, bool add_to_presentation,
                             bool never_invisible) {
  if (item == nullptr || styles == nullptr) return;
  auto* styled = stp_styled_item::create();
  styled->name("");
  styled->styles(styles);
  stp_styled_item_target target;
  if (auto* geometric = rose_cast<stp_geometric_representation_item>(item))
    target._geometric_representation_item(geometric);
  else if (auto* topological = rose_cast<stp_topological_representation_item>(item))
    target._topological_representation_item(topological);
  else if (auto* mapped = rose_cast<stp_mapped_item>(item))
    target._mapped_item(mapped);
  styled->item(target);

  if (add_to_presentation) AddRepresentationItem(Presentation.PresentationRepresentation, styled);

  // Hiding needs all of these: the item is invisible, the caller allows hiding, options exist and
  // bit 0 of the visibility option is set.
  if (never_invisible || visible != 0 || Options == nullptr || (Options->ConvertVisibility & 1) == 0) return;
  Presentation.HideStyledItem(styled);
}

// An edge takes no layer of its own, and it is styled only by its own colour.
void VOD2STEP::ExportCurveAttributes(dv_Handle curve, stp_representation_item* item, bool is_edge) {
  if (item == nullptr) return;
  ko_QnDispAtrr record;
  if (!is_edge && Options->ConvertLayer != 0)
    AssignLayer(*this, item, ReadLayer(dv_GetCurveLayer, curve, record), dv_GetCurveLayerText, curve);

  double rgb[3] = {-1.0, -1.0, -1.0};
  int has_colour = 0;
  const int rc = dv_GetCurveMaterialColorRgb(curve, rgb, &has_colour);
  if (rc == 0 && has_colour != 0) {
    record.Red = rgb[0];
    record.Green = rgb[1];
    record.Blue = rgb[2];
  } else if (is_edge) {
    return;  // an edge is styled only by a colour of its own
  } else if (rc == 0 && Options->UseDefaultColorForColorlessIsoCurve) {
    int colour_id = -1;
    if (dv_GetElementDefaultColor(kCurveElementKind, &colour_id) != 0) colour_id = -1;
    if (colour_id < 0) {
      record.Red = record.Green = record.Blue = 1.0;
    } else {
      dv_ColorRecord colour{};
      double default_rgb[3] = {-1.0, -1.0, -1.0};
      if (dv_ConvertGav2ColorIdToMaterialColorRgb(colour_id, &colour) == 0) GetRgbOfColour(colour, default_rgb);
      record.Red = default_rgb[0];
      record.Green = default_rgb[1];
      record.Blue = default_rgb[2];
    }
  }

  // The getters share one value: line types outside 1..5 and widths outside 0..6 (or unreadable
  // ones) become 1, the plain style.
  int value = 1;
  if (dv_GetCurveDispAttr(curve, kAttributeVisible, &value) == 0) record.Visible = value;
  if (dv_GetCurveDispAttr(curve, kAttributeLineType, &value) != 0 || value < 1 || value > 5) value = 1;
  record.LineType = value;
  if (dv_GetCurveDispAttr(curve, kAttributeLineWidth, &value) != 0 || value < 0 || value > 6) value = 1;
  record.LineWidth = value;

  // A plain curve needs no style; the first edition counts only what it loses.
  const bool styled = record.Red >= 0.0 || record.Visible == 0 || record.LineType != 1 || record.LineWidth != 1;
  // Under the first edition no styled item is written; LeaveOutStyle is told only about records
  // that carry a style.
  if (IsAp203FirstEdition()) {
    if (styled) LeaveOutStyle(record);
    return;
  }
  // Passing is_edge as never_invisible keeps edges from ever being hidden.
  AddStyledItem(item, GetCurveStyle(record), record.Visible, true, is_edge);
}

// Only the layer is written here; the surface's colour and visibility are left to other calls.
void VOD2STEP::ExportSurfaceLayer(dv_Handle surface, stp_representation_item* item) {
  if (item == nullptr || Options->ConvertLayer == 0) return;
  ko_QnDispAtrr record;
  AssignLayer(*this, item, ReadLayer(dv_GetSurfLayer, surface, record), dv_GetSurfLayerText, surface);
}

void VOD2STEP::ExportAxisAttributes(dv_Handle axis, stp_representation_item* item) {
  if (item == nullptr) return;
  ko_QnDispAtrr record;
  if (Options->ConvertLayer != 0)
    AssignLayer(*this, item, ReadLayer(dv_GetAxisLayer, axis, record), dv_GetAxisLayerText, axis);
  if (!ReadVisibleColour(dv_GetAxisAttribute, kAxisAttributeVisible, dv_GetAxisMaterialColorRgb, axis, record)) return;
  // A true answer from LeaveOutStyle means the record is not styled at all.
  if (LeaveOutStyle(record)) return;
  AddStyledItem(item, GetCurveStyle(record), record.Visible, true, false);
}

void VOD2STEP::ExportVolumeAttributes(dv_Handle volume, stp_representation_item* item, int fallback_layer,
                                      const std::string& fallback_name) {
  if (item == nullptr) return;
  ko_QnDispAtrr record;
  // A volume with no layer of its own (read succeeds but is negative) takes the fallback layer and
  // text from its caller. A failed read assigns no layer at all.
  if (Options->ConvertLayer != 0) {
    int layer = -1;
    const int rc = dv_GetVolLayer(volume, &layer);
    if (rc == 0 && layer < 0 && fallback_layer >= 0) {
      record.Layer = fallback_layer;
      AddItemToLayer(item, fallback_layer, fallback_name.c_str());
    } else if (rc == 0) {
      if (layer >= 0) record.Layer = layer;
      AssignLayer(*this, item, layer, dv_GetVolLayerText, volume);
    }
  }
  if (!ReadVisibleColour(dv_GetVolDispAttr, kAttributeVisible, dv_GetVolMaterialColorRgb, volume, record)) return;
  // Colour or invisibility is what counts as a style here; the surface style is built as invisible
  // when the volume is hidden.
  if (LeaveOutStyle(record, record.Red >= 0.0 || record.Visible == 0)) return;
  if (StyleSet* styles = GetSurfaceStyle(record, record.Visible == 0))
    AddStyledItem(item, styles, record.Visible, true, false);
}

void VOD2STEP::ExportFaceAttributes(dv_Handle face, stp_representation_item* item) {
  if (item == nullptr) return;
  ko_QnDispAtrr record;
  // Faces get layers only at layer option 2; the other elements need just a nonzero option.
  if (Options->ConvertLayer == 2)
    AssignLayer(*this, item, ReadLayer(dv_GetFaceLayer, face, record), dv_GetFaceLayerText, face);
  if (!ReadVisibleColour(dv_GetFaceDispAttr, kAttributeVisible, dv_GetFaceMaterialColorRgb, face, record)) return;
  if (LeaveOutStyle(record, record.Red >= 0.0 || record.Visible == 0)) return;
  if (StyleSet* styles = GetSurfaceStyle(record, record.Visible == 0))
    AddStyledItem(item, styles, record.Visible, true, false);
}

// with_layer lets a caller write the style without assigning a layer.
void VOD2STEP::ExportSurfaceAttributes(dv_Handle surface, stp_representation_item* item, bool with_layer) {
  if (item == nullptr) return;
  ko_QnDispAtrr record;
  if (with_layer && Options->ConvertLayer != 0)
    AssignLayer(*this, item, ReadLayer(dv_GetSurfLayer, surface, record), dv_GetSurfLayerText, surface);
  if (!ReadVisibleColour(dv_GetSurfDispAttr, kAttributeVisible, dv_GetSurfMaterialColorRgb, surface, record)) return;
  // Only the colour counts as a style here, and the surface style is never built as invisible,
  // although the styled item can still be hidden.
  if (LeaveOutStyle(record, record.Red >= 0.0)) return;
  if (StyleSet* styles = GetSurfaceStyle(record, false)) AddStyledItem(item, styles, record.Visible, true, false);
}
