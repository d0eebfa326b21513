// PMI from neutral to STEP: one annotation becomes a draughting callout on
// an annotation plane of the body's draughting model, its drawing as
// tessellated geometry with curve styles, and shape aspects naming the model
// entities it refers to.
#include <algorithm>

#include "converters/STPmiConverterBase.h"
#include "converters/STPmiStyle.h"
#include "core/Messages.h"
#include "writer/VOD2STEP.h"

namespace {

template <class Map>
RoseObject* Lookup(const Map& map, dv_Handle key) {
  const auto found = map.find(key);
  return found != map.end() ? found->second : nullptr;
}

// A plain set in model coordinates rather than one repositioned into the
// annotation's plane: readers that do not know the repositioned complex
// instance would drop the whole drawing.
stp_tessellated_geometric_set* MakeGeometricSet(const char* name) {
  auto* set = stp_tessellated_geometric_set::create();
  set->name(name != nullptr ? name : "");
  set->children(SetOfstp_tessellated_item::create(nullptr, RoseAggKind::Set));
  return set;
}

stp_styled_item_target TargetOf(RoseObject* item) {
  stp_styled_item_target target;
  target._geometric_representation_item(rose_cast<stp_geometric_representation_item>(item));
  return target;
}

}  // namespace

int STPmiConverterBase::Convert(stp_product_definition_shape* productDefinitionShape, dv_Handle annotation,
                                stp_draughting_model* draughtingModel, stp_annotation_plane** annotationPlane,
                                stp_shape_aspect** shapeAspect) {
  try {
    ShowMessage(kInfoMessage, 1, "STPmiConverterBase::Convert BEGIN");
    if (annotationPlane != nullptr) *annotationPlane = nullptr;
    if (shapeAspect != nullptr) *shapeAspect = nullptr;
    Annotation = annotation;
    FeatureName.clear();
    char* text = nullptr;
    int found = 0;
    if (g3_GetAnnFeatureName(annotation, &text, nullptr, &found) == 0 && found != 0 && text != nullptr)
      FeatureName = text;
    dv_free(&text);

    auto* contents = SetOfstp_draughting_callout_element::create(nullptr, RoseAggKind::Set);
    auto* callout = stp_draughting_callout::create();
    callout->name(FeatureName.c_str());
    callout->contents(contents);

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

    STPmiRefPlane reference;
    reference.LoadGAVData(annotation);
    stp_axis2_placement_3d* placement = nullptr;
    reference.CreateStepAxis2Placement3D(FeatureName.c_str(), &placement);
    auto* plane = stp_plane::create();
    plane->name(FeatureName.c_str());
    plane->position(placement);

    auto* made = stp_annotation_plane::create();
    made->name(FeatureName.c_str());
    made->elements(elements);
    made->styles(plane_styles);
    made->item(TargetOf(plane));
    if (annotationPlane != nullptr) *annotationPlane = made;

    if (draughtingModel != nullptr) {
      SetOfstp_representation_item* items = draughtingModel->items();
      if (items == nullptr || items->isReadOnly()) {
        items = SetOfstp_representation_item::create(nullptr, RoseAggKind::Set);
        draughtingModel->items(items);
        items = draughtingModel->items();
      }
      items->add(made);
      auto* characterized = stp_characterized_item_within_representation::create();
      characterized->name(FeatureName.c_str());
      characterized->description("");
      characterized->item(callout);
      characterized->rep(draughtingModel);
    }

    stp_tessellated_annotation_occurrence* occurrence = nullptr;
    ConvertTessllatedPresentation(&occurrence);
    if (occurrence != nullptr) {
      stp_draughting_callout_element held;
      held._tessellated_annotation_occurrence(occurrence);
      callout->contents()->add(held);
    }
    CrossHighlightingElement(productDefinitionShape, shapeAspect);
    ShowMessage(kInfoMessage, 1, "STPmiConverterBase::Convert END");
    return 0;
  } catch (const std::exception&) {
    ReportPmiException("STPmiConverterBase::Convert");
    return 999;
  }
}

int STPmiConverterBase::GetPmiGeometry(std::vector<STPmiGeometricPresentation>* presentations) {
  dv_Handle* elements = nullptr;
  try {
    int count = 0;
    int found = 0;
    if (presentations == nullptr) return 10;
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
      if (Writer != nullptr && g3_GetAnnRawPolygonSet(element, &polygon_set, &has_polygons) == 0 && has_polygons != 0 &&
          polygon_set != nullptr && !Writer->Written.PmiGraphicsWritten.insert(polygon_set).second) {
        ++Writer->Written.PmiGraphicsListedAgain;
        polygons_new = false;
      }
      double colour[4] = {0.0, 0.0, 0.0, 1.0};
      int given = 0;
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
    GetPmiGeometry(&presentations);

    STPmiGeometricPresentation annotation_style;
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
    made->item(TargetOf(main_set));
    *occurrence = made;

    std::vector<int> group_of;
    int groups = 0;
    GroupGeomStyles(presentations, &group_of, &groups);
    std::vector<SetOfstp_tessellated_item*> group_children(static_cast<std::size_t>(groups), nullptr);
    if (assignment != nullptr) made->styles()->add(assignment);

    STPmiStyle own;
    own.Red = annotation_style.Colour.Red;
    own.Green = annotation_style.Colour.Green;
    own.Blue = annotation_style.Colour.Blue;
    own.LineType = annotation_style.LineType;
    own.LineWidth = annotation_style.LineWidth;

    for (std::size_t i = 0; i < presentations.size(); ++i) {
      const STPmiGeometricPresentation& presentation = presentations[i];
      stp_tessellated_curve_set* curves = nullptr;
      stp_complex_triangulated_surface_set* surfaces = nullptr;
      presentation.CreateStpTessGeomSet(plane, kind.c_str(), &curves, &surfaces);
      if (curves == nullptr && surfaces == nullptr) continue;
      if (curves != nullptr) main_set->children()->add(curves);
      if (surfaces != nullptr) main_set->children()->add(surfaces);
      STPmiStyle style;
      style.Red = presentation.Colour.Red;
      style.Green = presentation.Colour.Green;
      style.Blue = presentation.Colour.Blue;
      style.LineType = presentation.LineType;
      style.LineWidth = presentation.LineWidth;
      if (style.IsEqual(own)) continue;
      SetOfstp_tessellated_item*& children = group_children[static_cast<std::size_t>(group_of[i])];
      if (children != nullptr) {
        if (curves != nullptr) children->add(curves);
        if (surfaces != nullptr) children->add(surfaces);
        continue;
      }
      stp_presentation_style_assignment* over_style = nullptr;
      presentation.CreateStpStyle(Writer != nullptr ? &Writer->Styles : nullptr, &over_style);
      if (over_style == nullptr) continue;
      auto* over = stp_over_riding_styled_item_and_tessellated_annotation_occurrence::create();
      over->name(FeatureName.c_str());
      over->over_ridden_style(made);
      auto* over_styles = SetOfstp_presentation_style_assignment::create(nullptr, RoseAggKind::Set);
      over_styles->add(over_style);
      over->styles(over_styles);
      auto* over_set = MakeGeometricSet(FeatureName.c_str());
      if (curves != nullptr) over_set->children()->add(curves);
      if (surfaces != nullptr) over_set->children()->add(surfaces);
      over->item(TargetOf(over_set));
      children = over_set->children();
    }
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
    if (Writer == nullptr) return 20;
    int count = 0;
    int found = 0;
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
      RoseObject* item = nullptr;
      switch (type) {
        case 0:
          item = Lookup(Writer->GetVertexMap(), element);
          if (item == nullptr) item = Lookup(Writer->GetIsolatedPointMap(), element);
          break;
        case 2:
          item = Lookup(Writer->GetEdgeMap(), element);
          if (item == nullptr) item = Lookup(Writer->GetIsolatedCurveMap(), element);
          break;
        case 4: item = Lookup(Writer->GetSurfaceMap(), element); break;
        case 6: item = Lookup(Writer->GetFaceMap(), element); break;
        default: break;
      }
      const auto& volumes = Writer->GetVolumeMap();
      dv_Handle volume = nullptr;
      RoseObject* representation = nullptr;
      if (dv_GetElementRelatedVolume(element, &volume) == 0 && volume != nullptr)
        representation = Lookup(volumes, volume);
      if (representation == nullptr) representation = Lookup(volumes, element);

      auto* aspect = stp_shape_aspect::create();
      aspect->name("");
      aspect->description(description);
      aspect->of_shape(productDefinitionShape);
      // Mandatory in STEP: the aspect stands for part of the product's shape.
      aspect->product_definitional(RoseLogical::False);
      aspects.push_back(aspect);

      if (representation == nullptr) {
        ShowMessage(kWarningMessage, 0, "STPmiConverterBase::CrossHighlightingElement - shape representation is NULL.");
        continue;
      }
      // A usage needs both its representation and its item; without either
      // it would be written with unset mandatory attributes.
      if (item == nullptr) continue;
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
    dv_free(&elements);
    if (shapeAspect == nullptr || aspects.empty()) return 0;
    if (aspects.size() == 1) {
      *shapeAspect = aspects.front();
      return 0;
    }
    auto* composite = stp_composite_shape_aspect::create();
    composite->name("");
    composite->description(description);
    composite->of_shape(productDefinitionShape);
    composite->product_definitional(RoseLogical::False);
    *shapeAspect = composite;
    for (stp_shape_aspect* aspect : aspects) {
      auto* relationship = stp_shape_aspect_relationship::create();
      relationship->name("");
      relationship->relating_shape_aspect(composite);
      relationship->related_shape_aspect(aspect);
    }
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
      if (g3_GetAnnStack(annotation, &stack, &count, &found) == 0 && found != 0) {
        for (int i = 0; i < count; ++i) {
          if (stack[i] == nullptr) continue;
          const auto related = annotations.find(stack[i]);
          if (related == annotations.end()) continue;
          auto* relationship = stp_draughting_callout_relationship::create();
          relationship->name("");
          relationship->description("");
          relationship->relating_draughting_callout(rose_cast<stp_draughting_callout>(record.DraughtingCallout));
          relationship->related_draughting_callout(
              rose_cast<stp_draughting_callout>(related->second.DraughtingCallout));
        }
      }
      dv_free(&stack);
    }
    return 0;
  } catch (const std::exception&) {
    ReportPmiException("STPmiConverterBase::ConvertStackAnnotationToStep");
    return 999;
  }
}
