// PMI from neutral to STEP: the annotation plane of a callout, the
// over-riding occurrences of a drawing's other styles, and the shape aspects
// and usages that name the written model entities an annotation refers to.
#include "converters/STPmiGavToStep.h"

#include "converters/STPmiRefPlane.h"
#include "writer/VOD2STEP.h"

namespace {

// Answers the mapped object, or null when the key is absent, so callers can chain one map after
// another as a fallback.
template <class Map>
RoseObject* Lookup(const Map& map, dv_Handle key) {
  const auto found = map.find(key);
  return found != map.end() ? found->second : nullptr;
}

}  // namespace

// A plain set in model coordinates rather than one repositioned into the
// annotation's plane: readers that do not know the repositioned complex
// instance would drop the whole drawing.
stp_tessellated_geometric_set* MakeGeometricSet(const char* name) {
  // The set starts with an empty Set aggregate of children that callers fill afterwards. A null
  // name becomes the empty string.
  auto* set = stp_tessellated_geometric_set::create();
  set->name(name != nullptr ? name : "");
  set->children(SetOfstp_tessellated_item::create(nullptr, RoseAggKind::Set));
  return set;
}

// The select holds the item through a rose_cast to geometric_representation_item, the form every
// styled item's target takes here.
stp_styled_item_target TargetOf(RoseObject* item) {
  stp_styled_item_target target;
  target._geometric_representation_item(rose_cast<stp_geometric_representation_item>(item));
  return target;
}

// The element set holds only the callout. The plane's styles hold a single assignment with the
// fill area style. The plane itself becomes the styled item's target.
stp_annotation_plane* MakeAnnotationPlane(dv_Handle annotation, const char* name, stp_draughting_callout* callout) {
  stp_annotation_plane_element element;
  element._draughting_callout(callout);
  auto* elements = SetOfstp_annotation_plane_element::create(nullptr, RoseAggKind::Set);
  elements->add(element);

  auto* fill_styles = SetOfstp_presentation_style_select::create(nullptr, RoseAggKind::Set);
  fill_styles->add(STPmiGeometricPresentation::CreateStpFillAreaStyle());
  auto* plane_style = stp_presentation_style_assignment::create();
  plane_style->styles(fill_styles);
  auto* plane_styles = SetOfstp_presentation_style_assignment::create(nullptr, RoseAggKind::Set);
  plane_styles->add(plane_style);

  // LoadGAVData must run before CreateStepAxis2Placement3D, because the placement is built from
  // the data loaded here. Whatever the second call leaves in placement becomes the plane's
  // position, including null.
  STPmiRefPlane reference;
  reference.LoadGAVData(annotation);
  stp_axis2_placement_3d* placement = nullptr;
  reference.CreateStepAxis2Placement3D(name, &placement);
  auto* plane = stp_plane::create();
  plane->name(name);
  plane->position(placement);

  auto* made = stp_annotation_plane::create();
  made->name(name);
  made->elements(elements);
  made->styles(plane_styles);
  made->item(TargetOf(plane));
  return made;
}

// Only the RGB components, line type and width class are copied. Two presentations that differ
// only in Alpha or Colour.Flag give equal styles.
STPmiStyle StyleOf(const STPmiGeometricPresentation& presentation) {
  STPmiStyle style;
  style.Red = presentation.Colour.Red;
  style.Green = presentation.Colour.Green;
  style.Blue = presentation.Colour.Blue;
  style.LineType = presentation.LineType;
  style.LineWidth = presentation.LineWidth;
  return style;
}

// The over-riding item names the given occurrence as the style it overrides and carries only this
// one assignment. The answered children belong to the new set, so a caller adding more curve or
// surface sets of the same style extends this occurrence's drawing. With both inputs null, the set
// starts empty.
SetOfstp_tessellated_item* AddOverridingOccurrence(stp_tessellated_annotation_occurrence* occurrence, const char* name,
                                                   stp_presentation_style_assignment* style,
                                                   stp_tessellated_curve_set* curves,
                                                   stp_complex_triangulated_surface_set* surfaces) {
  auto* over = stp_over_riding_styled_item_and_tessellated_annotation_occurrence::create();
  over->name(name);
  over->over_ridden_style(occurrence);
  auto* over_styles = SetOfstp_presentation_style_assignment::create(nullptr, RoseAggKind::Set);
  over_styles->add(style);
  over->styles(over_styles);
  auto* over_set = MakeGeometricSet(name);
  if (curves != nullptr) over_set->children()->add(curves);
  if (surfaces != nullptr) over_set->children()->add(surfaces);
  over->item(TargetOf(over_set));
  return over_set->children();
}

// Vertices try the vertex map before the isolated point map, and edges try the edge map before the
// isolated curve map. Each second map is consulted only when the first has no entry.
RoseObject* WrittenItemOf(const VOD2STEP& writer, dv_Handle element, int element_type) {
  RoseObject* item = nullptr;
  switch (element_type) {
    case dv_KindVertex:
      item = Lookup(writer.GetVertexMap(), element);
      if (item == nullptr) item = Lookup(writer.GetIsolatedPointMap(), element);
      break;
    case dv_KindEdge:
      item = Lookup(writer.GetEdgeMap(), element);
      if (item == nullptr) item = Lookup(writer.GetIsolatedCurveMap(), element);
      break;
    case dv_KindSurface: item = Lookup(writer.GetSurfaceMap(), element); break;
    case dv_KindFace: item = Lookup(writer.GetFaceMap(), element); break;
    default: break;
  }
  return item;
}

// The kernel's related volume is used only when the call returns 0 and gives a non-null volume.
// Otherwise, or when that volume was not written, the element itself is looked up as a volume key.
RoseObject* WrittenRepresentationOf(const VOD2STEP& writer, dv_Handle element) {
  const auto& volumes = writer.GetVolumeMap();
  dv_Handle volume = nullptr;
  RoseObject* representation = nullptr;
  if (dv_GetElementRelatedVolume(element, &volume) == 0 && volume != nullptr) representation = Lookup(volumes, volume);
  if (representation == nullptr) representation = Lookup(volumes, element);
  return representation;
}

// The usage is created with an empty name and is not returned. It ties the aspect to the item and
// representation through rose_cast selects.
void AddItemUsage(stp_shape_aspect* aspect, const char* description, RoseObject* representation, RoseObject* item) {
  auto* usage = stp_geometric_item_specific_usage::create();
  usage->name("");
  usage->description(description);
  stp_item_identified_representation_usage_definition definition;
  definition._shape_aspect(aspect);
  usage->definition(definition);
  usage->used_representation(rose_cast<stp_representation>(representation));
  stp_item_identified_representation_usage_select identified;
  identified._representation_item(rose_cast<stp_representation_item>(item));
  usage->identified_item(identified);
}

// A single aspect is answered unchanged and no composite is made. Any other count, including an
// empty vector, makes a composite with one relationship per aspect. For three aspects that is one
// composite and three relationships, each with the composite as relating side and an aspect as
// related side.
stp_shape_aspect* ComposeShapeAspects(stp_product_definition_shape* shape, const char* description,
                                      const std::vector<stp_shape_aspect*>& aspects) {
  if (aspects.size() == 1) return aspects.front();
  auto* composite = stp_composite_shape_aspect::create();
  composite->name("");
  composite->description(description);
  composite->of_shape(shape);
  // The composite is marked as not product-definitional.
  composite->product_definitional(RoseLogical::False);
  for (stp_shape_aspect* aspect : aspects) {
    auto* relationship = stp_shape_aspect_relationship::create();
    relationship->name("");
    relationship->relating_shape_aspect(composite);
    relationship->related_shape_aspect(aspect);
  }
  return composite;
}
