// The PMI converter's conversions in both directions: STEP to neutral while
// reading, neutral to STEP while writing, and the stacks of callouts linked
// once every annotation of a model is converted.
#include "converters/STPmiConverterBase.h"

#include "converters/STPmiGavToStep.h"
#include "converters/STPmiStepToGav.h"
#include "core/Messages.h"
#include "core/STEPUtilQueries.h"
#include "writer/PropertyMeasureItems.h"
#include "writer/VOD2STEP.h"

namespace {

constexpr int kReferencePlaneType = 1;
constexpr int kGraphicPmiType = 198;

}  // namespace

// The factor comes from Read only while reading. Without a lookup, lengths are left unscaled
// (1.0).
double STPmiConverterBase::FileLengthUnit() const { return Read != nullptr ? Read->length_unit_factor : 1.0; }

// ---- STEP to neutral ----

int STPmiConverterBase::Convert(ko_QnAnnotationData record, dv_Handle body, dv_Handle* annotation) {
  try {
    if (record.AnnotationOccurrence == nullptr) return 10;
    if (record.AnnotationPlane == nullptr) return 20;
    STPmiRefPlane plane;
    // The plane is read first because the tessellated presentations are collected relative to it.
    // All three reads scale lengths by the file unit.
    plane.GetPlane(record.AnnotationPlane, FileLengthUnit());
    STPmiGeometricPresentation style;
    style.GetPresentationStyle(record.AnnotationOccurrence, FileLengthUnit());
    std::vector<STPmiGeometricPresentation> presentations;
    CollectTessellatedPresentations(record.AnnotationOccurrence, &presentations, plane, FileLengthUnit());

    dv_Handle made = nullptr;
    // The output is cleared only here, so returns 10 and 20 leave the caller's value untouched,
    // while later failures leave it null.
    if (annotation != nullptr) *annotation = nullptr;
    g3_CreateAnnotation(PmiType(), body, &made);
    if (made == nullptr) return 30;
    if (annotation != nullptr) *annotation = made;
    // Annotation keeps the new annotation on this converter; the out parameter only mirrors it.
    Annotation = made;
    g3_SetAnnXYZ(made, 0.0, 0.0, 0.0);
    // The feature name is taken from the occurrence's representation item name, and a null name is
    // stored as empty.
    const char* name = rose_cast<stp_representation_item>(record.AnnotationOccurrence)->name();
    g3_SetAnnFeatureName(made, name != nullptr ? name : "");
    g3_SetAnnVisibleFlag(made, 1);
    // Only the graphic PMI kind receives GraphicPmiType as its graphic data type.
    if (PmiType() == kGraphicPmiType) g3_SetGraphicDataPmiAnnType(made, GraphicPmiType);

    dv_Handle reference = nullptr;
    // A second annotation of the reference-plane kind holds the plane's origin and U and V
    // directions. If it cannot be made, the call returns 40 even though the main annotation
    // already exists.
    g3_CreateAnnotation(kReferencePlaneType, body, &reference);
    if (reference == nullptr) return 40;
    g3_SetRefPlaneOrigin(reference, plane.Origin);
    g3_SetRefPlaneU(reference, plane.UDirection);
    g3_SetRefPlaneV(reference, plane.VDirection);
    g3_SetAnnRefPlane(made, reference);
    style.SetGAVStyle(made);
    AddGraphicDataElements(made, body, presentations);
    // Relations are resolved last and the result code is ignored, so an annotation with no shape
    // aspect or no usages still returns 0.
    ConvertRelation(record.ShapeAspect, &made);
    return 0;
  } catch (const std::exception&) {
    ReportPmiException("STPmiConverterBase::Convert");
    return 999;
  }
}

int STPmiConverterBase::ConvertRelation(RoseObject* shapeAspect, dv_Handle* annotation) {
  try {
    if (shapeAspect == nullptr) return 10;
    if (annotation == nullptr || *annotation == nullptr) return 20;
    const std::vector<RoseObject*> usages = CollectItemUsages(shapeAspect);
    if (usages.empty()) return 30;
    // Without a lookup there is nothing to resolve the usages against. This is not treated as a
    // failure and returns 0.
    if (Read == nullptr || Read->entities == nullptr) return 0;
    const std::map<RoseObject*, dv_Handle>& entities = *Read->entities;
    for (RoseObject* object : usages) {
      auto* usage = rose_cast<stp_item_identified_representation_usage>(object);
      if (usage == nullptr) continue;
      const auto found = entities.find(usage->identified_item().object());
      // Usages whose identified item was never converted, or was converted to null, are skipped
      // silently.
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
      // Every relationship that references the callout is gathered. Only those where the callout
      // is on the relating side are kept, and the related callout must also be in the map.
      STEPUtil::CollectUsersOfType(callout, "draughting_callout_relationship", &relationships);
      std::vector<dv_Handle> stack;
      for (RoseObject* object : relationships) {
        auto* relationship = rose_cast<stp_draughting_callout_relationship>(object);
        if (relationship == nullptr || relationship->relating_draughting_callout() != callout) continue;
        const auto found = callouts.find(relationship->related_draughting_callout());
        // Self-references and callouts without an annotation are left out of the stack.
        if (found != callouts.end() && found->second != nullptr && found->second != annotation)
          stack.push_back(found->second);
      }
      // If callout A relates B and C and both were converted, A's annotation gets the stack [B's,
      // C's]. An annotation with nothing stacked is left unchanged.
      if (!stack.empty()) g3_SetAnnStack(annotation, stack.data(), static_cast<int>(stack.size()));
    }
    return 0;
  } catch (const std::exception&) {
    ReportPmiException("STPmiConverterBase::ConvertStackAnnotationToGav");
    return 999;
  }
}

// ---- Neutral to STEP ----

int STPmiConverterBase::Convert(stp_product_definition_shape* productDefinitionShape, dv_Handle annotation,
                                stp_draughting_model* draughtingModel, stp_annotation_plane** annotationPlane,
                                stp_shape_aspect** shapeAspect) {
  try {
    ShowMessage(kInfoMessage, 1, "STPmiConverterBase::Convert BEGIN");
    // Both outputs are nulled first, so an exception leaves them null. The plane is set below, and
    // the shape aspect only when cross-highlighting finds related elements.
    if (annotationPlane != nullptr) *annotationPlane = nullptr;
    if (shapeAspect != nullptr) *shapeAspect = nullptr;
    // Annotation and FeatureName are the shared state that GetPmiGeometry,
    // ConvertTessllatedPresentation and CrossHighlightingElement read, so they must be set before
    // those calls.
    Annotation = annotation;
    FeatureName.clear();
    char* text = nullptr;
    int found = 0;
    // The name is kept only when the kernel reports one, and the kernel string is released in
    // every case.
    if (g3_GetAnnFeatureName(annotation, &text, nullptr, &found) == 0 && found != 0 && text != nullptr)
      FeatureName = text;
    dv_free(&text);

    // The callout starts with an empty contents set; the tessellated occurrence, if one is made,
    // is the only element added to it here.
    auto* contents = SetOfstp_draughting_callout_element::create(nullptr, RoseAggKind::Set);
    auto* callout = stp_draughting_callout::create();
    callout->name(FeatureName.c_str());
    callout->contents(contents);
    stp_annotation_plane* made = MakeAnnotationPlane(annotation, FeatureName.c_str(), callout);
    if (annotationPlane != nullptr) *annotationPlane = made;

    // Without a draughting model, the plane and callout are still created but attached to no
    // representation.
    if (draughtingModel != nullptr) {
      AddRepresentationItem(draughtingModel, made);
      auto* characterized = stp_characterized_item_within_representation::create();
      characterized->name(FeatureName.c_str());
      characterized->description("");
      characterized->item(callout);
      characterized->rep(draughtingModel);
    }

    stp_tessellated_annotation_occurrence* occurrence = nullptr;
    // The result code is ignored. A failure leaves occurrence null and the callout empty without
    // failing this call.
    ConvertTessllatedPresentation(&occurrence);
    if (occurrence != nullptr) {
      stp_draughting_callout_element held;
      held._tessellated_annotation_occurrence(occurrence);
      callout->contents()->add(held);
    }
    // This result code is ignored too. With no related elements there is no shape aspect, and the
    // call still returns 0.
    CrossHighlightingElement(productDefinitionShape, shapeAspect);
    ShowMessage(kInfoMessage, 1, "STPmiConverterBase::Convert END");
    return 0;
  } catch (const std::exception&) {
    ReportPmiException("STPmiConverterBase::Convert");
    return 999;
  }
}

int STPmiConverterBase::GetPmiGeometry(std::vector<STPmiGeometricPresentation>* presentations) {
  // It is declared outside the try block so the catch handler can free it.
  dv_Handle* elements = nullptr;
  try {
    int count = 0;
    int found = 0;
    if (presentations == nullptr) return 10;
    // A failed or empty query counts as no elements, so the loop does nothing and 0 is returned.
    if (g3_GetGraphicDataElem(Annotation, &elements, &count, &found) != 0 || found == 0) count = 0;
    for (int i = 0; i < count; ++i) {
      const dv_Handle element = elements[i];
      // A graphic element or polygon set listed again is drawn once in the
      // run: a small model could otherwise list one mesh without bound.
      if (Writer != nullptr && !Writer->Written.PmiGraphicsWritten.insert(element).second) {
        ++Writer->Written.PmiGraphicsListedAgain;
        continue;
      }
      dv_Handle polygon_set = nullptr;
      int has_polygons = 0;
      bool polygons_new = true;
      // The polygon set is checked on its own. A new element may share a mesh that was already
      // written, and then its polylines are written but not its polygons.
      if (Writer != nullptr && g3_GetAnnRawPolygonSet(element, &polygon_set, &has_polygons) == 0 && has_polygons != 0 &&
          polygon_set != nullptr && !Writer->Written.PmiGraphicsWritten.insert(polygon_set).second) {
        ++Writer->Written.PmiGraphicsListedAgain;
        polygons_new = false;
      }
      double colour[4] = {0.0, 0.0, 0.0, 1.0};
      int given = 0;
      // Colour, line type and width fall back to the annotation's own values when the element
      // gives none. If neither gives a value, the starting values stay.
      if (g3_GetAnnColor(element, &colour[0], &colour[1], &colour[2], &colour[3], &given) != 0 || given == 0)
        g3_GetAnnColor(Annotation, &colour[0], &colour[1], &colour[2], &colour[3], &given);
      int type = 1;
      if (g3_GetAnnPolylineType(element, &type, &given) != 0 || given == 0)
        g3_GetAnnLineType(Annotation, &type, &given);
      int width = 1;
      if (g3_GetAnnPolylineThicknessType(element, &width, &given) != 0 || given == 0)
        g3_GetAnnLineThicknessType(Annotation, &width, &given);
      STPmiGeometricPresentation presentation;
      presentation.SetStyle(colour, type, width);
      presentation.SetPolyline(Annotation, element, true);
      presentation.SetPolyline(Annotation, element, false);
      if (polygons_new) presentation.SetPolygon(element);
      presentations->push_back(std::move(presentation));
    }
    dv_free(&elements);
    return 0;
  } catch (const std::exception&) {
    dv_free(&elements);
    ReportPmiException("STPmiConverterBase::GetPmiGeometry");
    return 999;
  }
}

int STPmiConverterBase::ConvertTessllatedPresentation(stp_tessellated_annotation_occurrence** occurrence) {
  try {
    if (occurrence == nullptr) return 10;
    *occurrence = nullptr;
    std::vector<STPmiGeometricPresentation> presentations;
    // The result is not checked. On failure, presentations may hold fewer entries, down to none.
    GetPmiGeometry(&presentations);

    STPmiGeometricPresentation annotation_style;
    // The annotation's own style is attached to the occurrence, and presentations whose style
    // equals it add no override.
    annotation_style.LoadGAVStyle(Annotation);
    stp_presentation_style_assignment* assignment = nullptr;
    annotation_style.CreateStpStyle(Writer != nullptr ? &Writer->Styles : nullptr, &assignment);

    const std::string kind = PmiGeometryType();
    STPmiRefPlane plane;
    plane.LoadGAVData(Annotation);

    auto* made = stp_tessellated_annotation_occurrence::create();
    made->name(FeatureName.c_str());
    made->styles(SetOfstp_presentation_style_assignment::create(nullptr, RoseAggKind::Set));
    auto* main_set = MakeGeometricSet(kind.c_str());
    // The occurrence's item is the main geometric set. Every curve or surface set made below is
    // added to it, whatever its style.
    made->item(TargetOf(main_set));
    *occurrence = made;

    std::vector<int> group_of;
    int groups = 0;
    // group_of maps each presentation index to a group number below groups, and each group gets at
    // most one overriding occurrence.
    GroupGeomStyles(presentations, &group_of, &groups);
    std::vector<SetOfstp_tessellated_item*> group_children(static_cast<std::size_t>(groups), nullptr);
    if (assignment != nullptr) made->styles()->add(assignment);
    const STPmiStyle own = StyleOf(annotation_style);

    for (std::size_t i = 0; i < presentations.size(); ++i) {
      const STPmiGeometricPresentation& presentation = presentations[i];
      stp_tessellated_curve_set* curves = nullptr;
      stp_complex_triangulated_surface_set* surfaces = nullptr;
      presentation.CreateStpTessGeomSet(plane, kind.c_str(), &curves, &surfaces);
      if (curves == nullptr && surfaces == nullptr) continue;
      if (curves != nullptr) main_set->children()->add(curves);
      if (surfaces != nullptr) main_set->children()->add(surfaces);
      // Suppose presentations 0 and 2 are in group 0, presentation 1 has the annotation's style,
      // and presentation 3 is in group 1. Then 1 adds no override, 0 creates group 0's occurrence,
      // 2 joins its children, and 3 creates group 1's occurrence.
      if (StyleOf(presentation).IsEqual(own)) continue;
      // Drawing of one style shares one over-riding occurrence.
      SetOfstp_tessellated_item*& children = group_children[static_cast<std::size_t>(group_of[i])];
      if (children != nullptr) {
        if (curves != nullptr) children->add(curves);
        if (surfaces != nullptr) children->add(surfaces);
        continue;
      }
      stp_presentation_style_assignment* over_style = nullptr;
      presentation.CreateStpStyle(Writer != nullptr ? &Writer->Styles : nullptr, &over_style);
      // If no style can be made, the group stays without an occurrence, so the next presentation
      // of that group tries again.
      if (over_style == nullptr) continue;
      children = AddOverridingOccurrence(made, FeatureName.c_str(), over_style, curves, surfaces);
    }
    // With no presentations at all, the main set gets one empty curve set named after the kind.
    if (presentations.empty()) {
      auto* empty = stp_tessellated_curve_set::create();
      empty->name(kind.c_str());
      main_set->children()->add(empty);
    }
    return 0;
  } catch (const std::exception&) {
    ReportPmiException("STPmiConverterBase::ConvertTessllatedPresentation");
    return 999;
  }
}

int STPmiConverterBase::CrossHighlightingElement(stp_product_definition_shape* productDefinitionShape,
                                                 stp_shape_aspect** shapeAspect) {
  dv_Handle* elements = nullptr;
  try {
    if (productDefinitionShape == nullptr) return 20;
    if (shapeAspect != nullptr) *shapeAspect = nullptr;
    // Writer is where already-written items are looked up. Without it no aspect can point at
    // geometry, and this is reported as 20, like a missing shape.
    if (Writer == nullptr) return 20;
    int count = 0;
    int found = 0;
    // A failed query, a zero count or a not-found result all return 30 after releasing any list
    // that was returned.
    if (g3_GetAnnRelElem(Annotation, &elements, &count, &found) != 0 || count == 0 || found == 0) {
      dv_free(&elements);
      return 30;
    }
    const char* description = PmiTypeName();
    std::vector<stp_shape_aspect*> aspects;
    for (int i = 0; i < count; ++i) {
      const dv_Handle element = elements[i];
      int type = -1;
      if (dv_GetElementType(element, &type) != 0) continue;
      // These are what the writer already produced for this element; either may be null if nothing
      // was written for it.
      RoseObject* item = WrittenItemOf(*Writer, element, type);
      RoseObject* representation = WrittenRepresentationOf(*Writer, element);

      auto* aspect = stp_shape_aspect::create();
      aspect->name("");
      aspect->description(description);
      aspect->of_shape(productDefinitionShape);
      // Mandatory in STEP: the aspect stands for part of the product's shape.
      aspect->product_definitional(RoseLogical::False);
      // Each element with a readable type gets an aspect even when it has no representation, so it
      // still takes part in the composed aspect.
      aspects.push_back(aspect);

      if (representation == nullptr) {
        ShowMessage(kWarningMessage, 0, "STPmiConverterBase::CrossHighlightingElement - shape representation is NULL.");
        continue;
      }
      // A usage needs both its representation and its item; without either
      // it would be written with unset mandatory attributes.
      if (item != nullptr) AddItemUsage(aspect, description, representation, item);
    }
    dv_free(&elements);
    if (shapeAspect != nullptr && !aspects.empty())
      *shapeAspect = ComposeShapeAspects(productDefinitionShape, description, aspects);
    return 0;
  } catch (const std::exception&) {
    dv_free(&elements);
    ReportPmiException("STPmiConverterBase::CrossHighlightingElement");
    return 999;
  }
}

int STPmiConverterBase::ConvertStackAnnotationToStep(std::map<dv_Handle, ko_QnAnnotationData> annotations) {
  try {
    for (const auto& [annotation, record] : annotations) {
      dv_Handle* stack = nullptr;
      int count = 0;
      int found = 0;
      // Stacked annotations that are not in the map are skipped, so relationships join only
      // callouts present in this record map.
      if (g3_GetAnnStack(annotation, &stack, &count, &found) == 0 && found != 0) {
        for (int i = 0; i < count; ++i) {
          if (stack[i] == nullptr) continue;
          const auto related = annotations.find(stack[i]);
          if (related == annotations.end()) continue;
          // One relationship is made per stacked pair, with this annotation's callout as the
          // relating side and the stacked one as related. This is the same orientation
          // ConvertStackAnnotationToGav reads back.
          auto* relationship = stp_draughting_callout_relationship::create();
          relationship->name("");
          relationship->description("");
          relationship->relating_draughting_callout(rose_cast<stp_draughting_callout>(record.DraughtingCallout));
          relationship->related_draughting_callout(
              rose_cast<stp_draughting_callout>(related->second.DraughtingCallout));
        }
      }
      // The stack is freed for every entry, including when the stack query failed.
      dv_free(&stack);
    }
    return 0;
  } catch (const std::exception&) {
    ReportPmiException("STPmiConverterBase::ConvertStackAnnotationToStep");
    return 999;
  }
}
