// PMI from STEP to neutral: an occurrence's tessellated drawing gathered into
// presentations, those drawn as the annotation's graphic data elements, and
// the usages that name the model elements an annotation refers to.
#include "converters/STPmiStepToGav.h"

#include <set>

#include "core/STEPUtilQueries.h"

namespace {

// Element type passed to g3_CreateAnnotation for every graphic data element made below.
constexpr int kGraphicDataElementType = 12;
constexpr int kAnnotationPolygonSetKind = 2;  // a set of its own, apart from the body's

// Only a styled_item whose item is a tessellated_geometric_set contributes. Each curve-set or
// triangulated-surface-set child becomes one presentation in the occurrence's style, and it is
// kept only when GetGeometry returns 0.
void CollectGeometricSetPresentations(RoseObject* occurrence, std::vector<STPmiGeometricPresentation>* presentations,
                                      const STPmiRefPlane& plane, double length_unit_mm,
                                      std::set<RoseObject*>* visited) {
  auto* styled = rose_cast<stp_styled_item>(occurrence);
  if (styled == nullptr) return;
  auto* set = rose_cast<stp_tessellated_geometric_set>(styled->item().object());
  const SetOfstp_tessellated_item* children = set != nullptr ? set->children() : nullptr;
  if (children == nullptr) return;
  // The set's own type decides the repositioned flag, and the same flag is passed to every child.
  const bool repositioned = set->isa("repositioned_tessellated_item");
  for (std::size_t i = 0; i < children->size(); ++i) {
    RoseObject* child = children->get(i);
    // visited is shared across calls, so a child already taken through an over-riding occurrence
    // is not drawn a second time for the occurrence itself.
    if (child == nullptr || visited->count(child) != 0) continue;
    if (auto* curves = rose_cast<stp_tessellated_curve_set>(child)) {
      STPmiGeometricPresentation presentation;
      presentation.GetPresentationStyle(occurrence, length_unit_mm);
      if (presentation.GetGeometry(curves, plane, repositioned, length_unit_mm) == 0)
        presentations->push_back(std::move(presentation));
    } else if (auto* surfaces = rose_cast<stp_complex_triangulated_surface_set>(child)) {
      STPmiGeometricPresentation presentation;
      presentation.GetPresentationStyle(occurrence, length_unit_mm);
      if (presentation.GetGeometry(surfaces, plane, repositioned, length_unit_mm) == 0)
        presentations->push_back(std::move(presentation));
    }
    // Children of other kinds, and children whose geometry failed, are marked too, so later calls
    // skip them.
    visited->insert(child);
  }
}

void CollectItemUsagesInto(RoseObject* definition, std::set<RoseObject*>* visited, std::vector<RoseObject*>* usages) {
  // insert returns false for a definition already seen, which stops both cycles and duplicate
  // usages.
  if (definition == nullptr || !visited->insert(definition).second) return;
  if (definition->isa("shape_aspect")) {
    STEPUtil::CollectUsersOfType(definition, "geometric_item_specific_usage", usages);
    std::vector<RoseObject*> relationships;
    STEPUtil::CollectUsersOfType(definition, "shape_aspect_relationship", &relationships);
    // Only relationships in which this aspect is the relating side are followed, down to the
    // related aspect.
    for (RoseObject* relationship : relationships)
      if (relationship->getObject("relating_shape_aspect") == definition)
        CollectItemUsagesInto(relationship->getObject("related_shape_aspect"), visited, usages);
    // A shape aspect is not also tested against the dimension and tolerance kinds below.
    return;
  }
  // A definition of any other kind adds nothing.
  if (definition->isa("dimensional_size")) {
    CollectItemUsagesInto(definition->getObject("applies_to"), visited, usages);
  } else if (definition->isa("dimensional_location")) {
    CollectItemUsagesInto(definition->getObject("relating_shape_aspect"), visited, usages);
    CollectItemUsagesInto(definition->getObject("related_shape_aspect"), visited, usages);
  } else if (definition->isa("geometric_tolerance")) {
    CollectItemUsagesInto(definition->getObject("toleranced_shape_aspect"), visited, usages);
  }
}

}  // namespace

void CollectTessellatedPresentations(RoseObject* occurrence, std::vector<STPmiGeometricPresentation>* presentations,
                                     const STPmiRefPlane& plane, double length_unit_mm) {
  std::set<RoseObject*> visited;
  std::vector<RoseObject*> overriding;
  // Complex instances name their partial types in any combination; the
  // two that matter are tested one by one.
  STEPUtil::CollectUsersOfType(occurrence, "over_riding_styled_item", &overriding);
  // A user must both be a tessellated_annotation_occurrence and over-ride this very occurrence.
  // Such users are taken first, so their children claim visited before the occurrence's own do.
  for (RoseObject* user : overriding)
    if (user->isa("tessellated_annotation_occurrence") &&
        rose_cast<stp_over_riding_styled_item>(user)->over_ridden_style() == occurrence)
      CollectGeometricSetPresentations(user, presentations, plane, length_unit_mm, &visited);
  CollectGeometricSetPresentations(occurrence, presentations, plane, length_unit_mm, &visited);
}

void AddGraphicDataElements(dv_Handle annotation, dv_Handle body,
                            const std::vector<STPmiGeometricPresentation>& presentations) {
  for (const STPmiGeometricPresentation& presentation : presentations) {
    // Presentations that draw nothing get no element.
    if (presentation.Polylines.empty() && presentation.Polygons.empty()) continue;
    dv_Handle element = nullptr;
    g3_CreateAnnotation(kGraphicDataElementType, body, &element);
    if (element == nullptr) continue;
    presentation.SetGAVStyle(element);
    for (const STPmiPolyline& polyline : presentation.Polylines) {
      if (polyline.Points.empty()) continue;
      // The first point's data is passed with a count of 3 per point, so the points are read as
      // one contiguous array of doubles. For example, 4 points give 12 values.
      g3_AddAnnRaw3DPolyline(element, polyline.Points.front().data(), static_cast<int>(3 * polyline.Points.size()));
    }
    dv_Handle set = nullptr;
    // A polygon set is made only when there are polygons. If it cannot be made, the loop below
    // does not run.
    if (!presentation.Polygons.empty()) g3_CreateDefaultPolygonSet(kAnnotationPolygonSetKind, &set);
    // The element keeps its polylines even when its polygons cannot be stored.
    for (std::size_t p = 0; set != nullptr && p < presentation.Polygons.size(); ++p) {
      std::vector<g3_Index> indices;
      for (const PmiPoint& point : presentation.Polygons[p].Points) {
        g3_Index vertex = 0;
        // A vertex that fails to add is dropped, and the polygon is built from the remaining
        // vertices.
        if (g3_AddDefaultPolygonSetVertex(set, point.data(), &vertex) == 0) indices.push_back(vertex);
      }
      // A polygon left with no vertices is skipped.
      if (!indices.empty())
        g3_AddDefaultPolygonSetPolygon(set, static_cast<int>(indices.size()), indices.data(), nullptr, nullptr);
    }
    if (set != nullptr) g3_SetAnnRawPolygonSet(element, set);
    // The kernel appends to the annotation's list.
    g3_SetGraphicDataElem(annotation, &element, 1);
  }
}

std::vector<RoseObject*> CollectItemUsages(RoseObject* definition) {
  // A fresh visited set per call, so usages come back once each, in the order they were found.
  std::vector<RoseObject*> usages;
  std::set<RoseObject*> visited;
  CollectItemUsagesInto(definition, &visited, &usages);
  return usages;
}
