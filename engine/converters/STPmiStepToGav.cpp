// PMI from STEP to neutral: one tessellated annotation occurrence becomes one
// neutral annotation with its plane, style, drawing and related elements.
#include <set>

#include "converters/STPmiConverterBase.h"
#include "core/STEPUtilQueries.h"

double STPmiConverterBase::FileLengthUnit() const { return Read != nullptr ? Read->length_unit_factor : 1.0; }

int STPmiConverterBase::Convert(ko_QnAnnotationData record, dv_Handle body, dv_Handle* annotation) {
  try {
    if (record.AnnotationOccurrence == nullptr) return 10;
    if (record.AnnotationPlane == nullptr) return 20;
    STPmiRefPlane plane;
    plane.GetPlane(record.AnnotationPlane, FileLengthUnit());
    STPmiGeometricPresentation style;
    style.GetPresentationStyle(record.AnnotationOccurrence, FileLengthUnit());
    std::vector<STPmiGeometricPresentation> presentations;
    CollectTessellatedPresentations(record.AnnotationOccurrence, &presentations, plane);

    dv_Handle made = nullptr;
    if (annotation != nullptr) *annotation = nullptr;
    g3_CreateAnnotation(PmiType(), body, &made);
    if (made == nullptr) return 30;
    if (annotation != nullptr) *annotation = made;
    Annotation = made;
    g3_SetAnnXYZ(made, 0.0, 0.0, 0.0);
    const char* name = rose_cast<stp_representation_item>(record.AnnotationOccurrence)->name();
    g3_SetAnnFeatureName(made, name != nullptr ? name : "");
    g3_SetAnnVisibleFlag(made, 1);
    if (PmiType() == 198) g3_SetGraphicDataPmiAnnType(made, GraphicPmiType);

    dv_Handle reference = nullptr;
    g3_CreateAnnotation(1, body, &reference);
    if (reference == nullptr) return 40;
    g3_SetRefPlaneOrigin(reference, plane.Origin);
    g3_SetRefPlaneU(reference, plane.UDirection);
    g3_SetRefPlaneV(reference, plane.VDirection);
    g3_SetAnnRefPlane(made, reference);
    style.SetGAVStyle(made);

    for (const STPmiGeometricPresentation& presentation : presentations) {
      if (presentation.Polylines.empty() && presentation.Polygons.empty()) continue;
      dv_Handle element = nullptr;
      g3_CreateAnnotation(12, body, &element);
      if (element == nullptr) continue;
      presentation.SetGAVStyle(element);
      for (const STPmiPolyline& polyline : presentation.Polylines) {
        if (polyline.Points.empty()) continue;
        g3_AddAnnRaw3DPolyline(element, polyline.Points.front().data(), static_cast<int>(3 * polyline.Points.size()));
      }
      dv_Handle set = nullptr;
      if (!presentation.Polygons.empty()) g3_CreateDefaultPolygonSet(2, &set);
      // The element keeps its polylines even when its polygons cannot be stored.
      for (std::size_t p = 0; set != nullptr && p < presentation.Polygons.size(); ++p) {
        std::vector<g3_Index> indices;
        for (const PmiPoint& point : presentation.Polygons[p].Points) {
          g3_Index vertex = 0;
          if (g3_AddDefaultPolygonSetVertex(set, point.data(), &vertex) == 0) indices.push_back(vertex);
        }
        if (!indices.empty())
          g3_AddDefaultPolygonSetPolygon(set, static_cast<int>(indices.size()), indices.data(), nullptr, nullptr);
      }
      if (set != nullptr) g3_SetAnnRawPolygonSet(element, set);
      // The kernel appends to the annotation's list.
      g3_SetGraphicDataElem(made, &element, 1);
    }
    ConvertRelation(record.ShapeAspect, &made);
    return 0;
  } catch (const std::exception&) {
    ReportPmiException("STPmiConverterBase::Convert");
    return 999;
  }
}

void STPmiConverterBase::CollectTessellatedPresentations(RoseObject* occurrence,
                                                         std::vector<STPmiGeometricPresentation>* presentations,
                                                         const STPmiRefPlane& plane) {
  std::set<RoseObject*> visited;
  std::vector<RoseObject*> overriding;
  // Complex instances name their partial types in any combination; the
  // two that matter are tested one by one.
  STEPUtil::CollectUsersOfType(occurrence, "over_riding_styled_item", &overriding);
  for (RoseObject* user : overriding)
    if (user->isa("tessellated_annotation_occurrence") &&
        rose_cast<stp_over_riding_styled_item>(user)->over_ridden_style() == occurrence)
      CollectGeometricSetPresentations(user, presentations, plane, &visited);
  CollectGeometricSetPresentations(occurrence, presentations, plane, &visited);
}

void STPmiConverterBase::CollectGeometricSetPresentations(RoseObject* occurrence,
                                                          std::vector<STPmiGeometricPresentation>* presentations,
                                                          const STPmiRefPlane& plane, std::set<RoseObject*>* visited) {
  auto* styled = rose_cast<stp_styled_item>(occurrence);
  if (styled == nullptr) return;
  auto* set = rose_cast<stp_tessellated_geometric_set>(styled->item().object());
  const SetOfstp_tessellated_item* children = set != nullptr ? set->children() : nullptr;
  if (children == nullptr) return;
  const bool repositioned = set->isa("repositioned_tessellated_item");
  for (std::size_t i = 0; i < children->size(); ++i) {
    RoseObject* child = children->get(i);
    if (child == nullptr || visited->count(child) != 0) continue;
    if (auto* curves = rose_cast<stp_tessellated_curve_set>(child)) {
      STPmiGeometricPresentation presentation;
      presentation.GetPresentationStyle(occurrence, FileLengthUnit());
      if (presentation.GetGeometry(curves, plane, repositioned, FileLengthUnit()) == 0)
        presentations->push_back(std::move(presentation));
    } else if (auto* surfaces = rose_cast<stp_complex_triangulated_surface_set>(child)) {
      STPmiGeometricPresentation presentation;
      presentation.GetPresentationStyle(occurrence, FileLengthUnit());
      if (presentation.GetGeometry(surfaces, plane, repositioned, FileLengthUnit()) == 0)
        presentations->push_back(std::move(presentation));
    }
    visited->insert(child);
  }
}

namespace {

// The geometric_item_specific_usages behind what an association defines: a
// shape aspect's own, those of the aspects a composite aspect relates to,
// and those of the aspects a dimension or tolerance applies to.
void CollectItemUsages(RoseObject* definition, std::set<RoseObject*>* visited, std::vector<RoseObject*>* usages) {
  if (definition == nullptr || !visited->insert(definition).second) return;
  if (definition->isa("shape_aspect")) {
    STEPUtil::CollectUsersOfType(definition, "geometric_item_specific_usage", usages);
    std::vector<RoseObject*> relationships;
    STEPUtil::CollectUsersOfType(definition, "shape_aspect_relationship", &relationships);
    for (RoseObject* relationship : relationships)
      if (relationship->getObject("relating_shape_aspect") == definition)
        CollectItemUsages(relationship->getObject("related_shape_aspect"), visited, usages);
    return;
  }
  if (definition->isa("dimensional_size")) {
    CollectItemUsages(definition->getObject("applies_to"), visited, usages);
  } else if (definition->isa("dimensional_location")) {
    CollectItemUsages(definition->getObject("relating_shape_aspect"), visited, usages);
    CollectItemUsages(definition->getObject("related_shape_aspect"), visited, usages);
  } else if (definition->isa("geometric_tolerance")) {
    CollectItemUsages(definition->getObject("toleranced_shape_aspect"), visited, usages);
  }
}

}  // namespace

int STPmiConverterBase::ConvertRelation(RoseObject* shapeAspect, dv_Handle* annotation) {
  try {
    if (shapeAspect == nullptr) return 10;
    if (annotation == nullptr || *annotation == nullptr) return 20;
    std::vector<RoseObject*> usages;
    std::set<RoseObject*> visited;
    CollectItemUsages(shapeAspect, &visited, &usages);
    if (usages.empty()) return 30;
    if (Read == nullptr || Read->entities == nullptr) return 0;
    const std::map<RoseObject*, dv_Handle>& entities = *Read->entities;
    for (RoseObject* object : usages) {
      auto* usage = rose_cast<stp_item_identified_representation_usage>(object);
      if (usage == nullptr) continue;
      const auto found = entities.find(usage->identified_item().object());
      if (found == entities.end() || found->second == nullptr) continue;
      g3_SetAnnRelElem(*annotation, &found->second, 1);
    }
    return 0;
  } catch (const std::exception&) {
    ReportPmiException("STPmiConverterBase::ConvertRelation");
    return 999;
  }
}

int STPmiConverterBase::ConvertStackAnnotationToGav(std::map<RoseObject*, dv_Handle> callouts) {
  try {
    for (const auto& [callout, annotation] : callouts) {
      std::vector<RoseObject*> relationships;
      STEPUtil::CollectUsersOfType(callout, "draughting_callout_relationship", &relationships);
      std::vector<dv_Handle> stack;
      for (RoseObject* object : relationships) {
        auto* relationship = rose_cast<stp_draughting_callout_relationship>(object);
        if (relationship == nullptr || relationship->relating_draughting_callout() != callout) continue;
        const auto found = callouts.find(relationship->related_draughting_callout());
        if (found != callouts.end() && found->second != nullptr && found->second != annotation)
          stack.push_back(found->second);
      }
      if (!stack.empty()) g3_SetAnnStack(annotation, stack.data(), static_cast<int>(stack.size()));
    }
    return 0;
  } catch (const std::exception&) {
    ReportPmiException("STPmiConverterBase::ConvertStackAnnotationToGav");
    return 999;
  }
}
