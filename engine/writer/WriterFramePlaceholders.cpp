// Pieces of the writer's frame that the geometry writers call, kept minimal
// until the frame itself lands.
#include <cstdio>
#include <tuple>

#include "core/Messages.h"
#include "writer/PropertyMeasureItems.h"
#include "writer/VOD2STEP.h"

// Orders display attributes by colour, then line type, width, layer and visibility, compared
// together as one tuple, so they can key ordered containers; two attributes whose fields all match
// are the same key.
bool ko_QnDispAtrr::operator<(const ko_QnDispAtrr& other) const {
  return std::tie(Red, Green, Blue, LineType, LineWidth, Layer, Visible) <
         std::tie(other.Red, other.Green, other.Blue, other.LineType, other.LineWidth, other.Layer, other.Visible);
}

// Formats a one-line failure message for an element and reports it; without an element nothing is
// reported. Kinds in the set below are reported against their body, which is looked up from the
// element when none is passed; all other kinds are reported against the model, with different
// ReportError arguments. A kind, index or body index the kernel cannot give shows as -1.
void ReportWriteFailure(dv_Handle body, dv_Handle element, const char* what, const char* name, int code) {
  if (element == nullptr) return;
  int kind = -1, index = -1;
  if (dv_GetElementType(element, &kind) != 0) kind = -1;
  if (dv_getidx(element, &index) != 0) index = -1;
  char line[260];
  const bool body_element =
      kind == 0 || kind == 2 || kind == 3 || kind == 4 || kind == 5 || kind == 6 || kind == 8 || kind == 9;
  if (body_element) {
    if (body == nullptr && dv_GetElementBody(element, &body) != 0) body = nullptr;
    int body_index = -1;
    if (body == nullptr || dv_getidx(body, &body_index) != 0) body_index = -1;
    // snprintf cuts the message to the 260-byte buffer, so a long name ends truncated rather than
    // running past it.
    std::snprintf(line, sizeof line, " failed to convert %s id=%5d, name=%s [body id=%5d], iRc=%5d\n", what, index,
                  name ? name : "", body_index, code);
    ReportError(body, 8, 1, &element, line);
  } else {
    std::snprintf(line, sizeof line, " failed to convert %s id=%5d, name=%s, iRc=%5d\n", what, index, name ? name : "",
                  code);
    ReportError(dv_GetModel(), 14, 1, &element, line);
  }
}

// Ticks nothing; calling it has no effect on the write.
void TickWriteProgress() {}

// Wraps an item in a shape representation chosen by the item's type and links a newly made one to
// the body representation. A solid brep goes into the advanced brep slot when one is given, and a
// surface model into the surface slot. Curve and geometric sets always get a new representation.
// Other types, or a missing item, context or body representation, give null.
stp_representation* VOD2STEP::AddItemRepresentation(const char* name, stp_representation_item* item,
                                                    stp_representation_context* context,
                                                    stp_shape_representation* body_representation,
                                                    stp_representation** advanced_slot,
                                                    stp_representation** surface_slot) {
  if (item == nullptr || context == nullptr || body_representation == nullptr) return nullptr;
  stp_representation* representation = nullptr;
  bool made = false;
  if (item->isa("manifold_solid_brep") && advanced_slot != nullptr) {
    if (*advanced_slot == nullptr) {
      *advanced_slot = stp_advanced_brep_shape_representation::create();
      made = true;
    }
    representation = *advanced_slot;
  } else if (item->isa("manifold_solid_brep")) {
    representation = stp_advanced_brep_shape_representation::create();
    made = true;
  } else if (item->isa("shell_based_surface_model")) {
    if (surface_slot != nullptr && *surface_slot != nullptr) {
      representation = *surface_slot;
    } else {
      representation = stp_manifold_surface_shape_representation::create();
      made = true;
      if (surface_slot != nullptr) *surface_slot = representation;
    }
  } else if (item->isa("geometric_curve_set")) {
    representation = stp_geometrically_bounded_wireframe_shape_representation::create();
    made = true;
  } else if (item->isa("geometric_set")) {
    representation = stp_geometrically_bounded_surface_shape_representation::create();
    made = true;
  } else {
    return nullptr;
  }
  representation->name(name ? name : "");
  AddRepresentationItem(representation, item);
  representation->context_of_items(context);
  // Only a representation made here gets the relationship; one taken from a slot was linked when
  // its first item made it.
  if (made) {
    auto* relationship = stp_shape_representation_relationship::create();
    relationship->name("");
    relationship->description("");
    stp_representation_or_representation_reference rep_1, rep_2;
    rep_1._representation(body_representation);
    rep_2._representation(representation);
    relationship->rep_1(rep_1);
    relationship->rep_2(rep_2);
  }
  return representation;
}
