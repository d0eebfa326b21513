// The writer's PMI step: a body's annotations into its draughting model,
// each tied to its shape aspect, then the stacks, the saved views and the PMI
// validation property.
#include <cstdio>
#include <map>
#include <memory>

#include "core/Messages.h"
#include "writer/PmiWriterCalls.h"
#include "writer/VOD2STEP.h"
#include "writer/ViewWriterCalls.h"

// Converts each completed composite annotation found through the body's representation and its
// using occurrences into the draughting model. For each success it records plane, callout and
// aspect in the map and adds one to the count. It returns early, with the outputs untouched, when
// the body, the PMI converter or the map is null, the representation cannot be got or it has no
// using occurrence.
void VOD2STEP::ConvertBodyPmi(dv_Handle body, stp_product_definition_shape* shape_definition,
                              stp_representation_context* context, stp_draughting_model** draughting_model,
                              std::map<dv_Handle, ko_QnAnnotationData>* annotations, int* converted) {
  if (body == nullptr || Converters.Pmi == nullptr || annotations == nullptr) return;
  dv_Handle representation = nullptr;
  if (g3_GetBodyGav3CompRep(body, &representation) != 0 || representation == nullptr) return;
  int occurrence_count = 0;
  dv_Handle* occurrences = nullptr;
  if (g3_GetCompRepAllUsingOccurrence(representation, &occurrence_count, &occurrences) != 0 || occurrence_count == 0) {
    // Freed here as well, because the loop and the final free are skipped on this path.
    dv_free(&occurrences);
    return;
  }
  // Made with the first converter, so that a body whose PMI is all switched
  // off gets no empty model.
  stp_draughting_model* model = nullptr;
  const auto make_model = [&] {
    if (model != nullptr) return;
    model = stp_draughting_model::create();
    model->name("");
    model->items(SetOfstp_representation_item::create(nullptr, RoseAggKind::Set));
    model->context_of_items(context);
    if (draughting_model != nullptr) *draughting_model = model;
  };

  // Every using occurrence's annotations; one met again is written once.
  for (int o = 0; o < occurrence_count; ++o) {
    int attribute_count = 0;
    dv_Handle* attributes = nullptr;
    // A failed query counts as no attributes, so this occurrence adds nothing but the loop goes on
    // to the next.
    if (g3_GetOccurrenceAllAttributeOfType(occurrences[o], g3_AttrTypeAnnotation, &attribute_count, &attributes) != 0)
      attribute_count = 0;
    for (int a = 0; a < attribute_count; ++a) {
      dv_Handle annotation = nullptr;
      if (g3_GetAttributeGav2Attribute(attributes[a], &annotation) != 0 || annotation == nullptr) continue;
      // An annotation already in the map is not converted again, whether it came from an earlier
      // occurrence or was in the map on entry.
      if (annotations->count(annotation) != 0) continue;
      int completed = 0;
      // Annotations that are not completed, or whose state cannot be read, are skipped.
      if (g3_IsCompletedCompositeAnnotation(annotation, &completed) != 0 || completed == 0) continue;
      std::unique_ptr<WriterPmiConverter> converter = Converters.Pmi->CreatePmiConverter(*Options, annotation);
      if (converter == nullptr) continue;
      make_model();
      ShowMessage(kInfoMessage, 1, "Converting PMI BEGIN");
      stp_annotation_plane* plane = nullptr;
      stp_shape_aspect* aspect = nullptr;
      // The converter fills plane and aspect. A non-zero result is reported with the PMI type
      // name, and the annotation is neither associated, counted nor recorded.
      const int result = converter->Convert(this, shape_definition, annotation, model, &plane, &aspect);
      if (result != 0) {
        char text[260];
        std::snprintf(text, sizeof text, "PMI(%s) convert error.(%d)", converter->PmiTypeName(), result);
        ReportError(dv_GetModel(), 15, 0, nullptr, text);
        continue;
      }
      ShowMessage(kInfoMessage, 1, "Converting PMI END");
      RoseObject* callout = nullptr;
      const SetOfstp_annotation_plane_element* elements = plane != nullptr ? plane->elements() : nullptr;
      // The callout is the plane's first element. With no plane or an empty one it stays null, and
      // the association identifies no item.
      if (elements != nullptr && elements->size() > 0) callout = elements->get(0).object();
      // The association's definition is mandatory: an annotation that names
      // no model element is about the shape as a whole, an aspect of it.
      stp_shape_aspect* definition_aspect = aspect;
      // Without a shape definition no aspect can be made, and the association's definition is left
      // unset.
      if (definition_aspect == nullptr && shape_definition != nullptr) {
        definition_aspect = stp_shape_aspect::create();
        definition_aspect->name("");
        definition_aspect->description(converter->PmiTypeName());
        definition_aspect->of_shape(shape_definition);
        definition_aspect->product_definitional(RoseLogical::False);
      }
      auto* association = stp_draughting_model_item_association::create();
      association->name("");
      association->description("");
      stp_item_identified_representation_usage_definition definition;
      if (definition_aspect != nullptr) definition._shape_aspect(definition_aspect);
      association->definition(definition);
      association->used_representation(model);
      stp_item_identified_representation_usage_select identified;
      identified._representation_item(rose_cast<stp_representation_item>(callout));
      association->identified_item(identified);
      // Counts only annotations converted in this call, not the entries of the map.
      if (converted != nullptr) ++*converted;
      ko_QnAnnotationData record;
      record.AnnotationPlane = plane;
      record.DraughtingCallout = callout;
      record.ShapeAspect = aspect;
      // The record keeps the converter's own aspect, which may be null, not the one made above for
      // the association.
      annotations->emplace(annotation, record);
    }
    dv_free(&attributes);
  }
  dv_free(&occurrences);
  // Stacks are converted from the whole map, including any entries the caller passed in.
  if (!annotations->empty()) Converters.Pmi->ConvertStackAnnotationToStep(*annotations);
}

// Runs the PMI step with a fresh map, then the saved views over its model and annotations, then
// the validation property with the counts of converted PMI and views. The model passed on stays
// null when no converter was made.
void VOD2STEP::ConvertBodyPmi(dv_Handle body, stp_product_definition_shape* shape_definition,
                              stp_representation_context* context, stp_representation* body_representation) {
  stp_draughting_model* model = nullptr;
  std::map<dv_Handle, ko_QnAnnotationData> annotations;
  int converted = 0;
  ConvertBodyPmi(body, shape_definition, context, &model, &annotations, &converted);
  int views = 0;
  // views stays 0 when view conversion is off or no view converter exists, and the validation
  // property receives that 0.
  if (Options->XConvertView && Converters.Views != nullptr)
    views = Converters.Views->ConvertToStep(*Options, CurrentWriterState.Geometry, body, context, body_representation,
                                            model, annotations);
  // Bit 8 of ConvertValidationProperty selects the PMI validation property.
  if ((Options->ConvertValidationProperty & 8) != 0 && Converters.Pmi != nullptr)
    Converters.Pmi->ConvertPmiValidationProperty(context, Options->AP214RepresentationItemFormat, shape_definition,
                                                 converted, views);
}
