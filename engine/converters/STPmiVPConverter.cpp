/*
 * Writes PMI validation properties as counts held in integer items: ConvertToStep puts them on a
 * product_definition_shape, and ConvertViewToStep puts them on a view's representation. Both do
 * nothing without a Context, and both stop if CreateProperty gives back no definition or
 * representation.
 */
#include "converters/STPmiVPConverter.h"

#include "writer/PropertyMeasureItems.h"

void STPmiVPConverter::ConvertToStep(stp_product_definition_shape* shape) {
  if (Context == nullptr) return;
  stp_representation_item* items[] = {
      MakeIntegerItem("number of annotations", AnnotationCount),
      MakeIntegerItem("number of views", ViewCount),
  };
  stp_property_definition* definition = nullptr;
  stp_representation* representation = nullptr;
  // Both pointers start null, so a new definition and a new representation are always made.
  CreateProperty(&definition, &representation);
  if (definition == nullptr || representation == nullptr) return;
  definition->name("pmi validation property");
  definition->description("");
  SetDefinitionShape(definition, shape);
  for (stp_representation_item* item : items) AddRepresentationItem(representation, item);
}

void STPmiVPConverter::ConvertViewToStep(stp_representation* view, int annotations) {
  if (Context == nullptr) return;
  stp_representation_item* item = MakeIntegerItem("number of annotations", annotations);
  stp_property_definition* definition = nullptr;
  stp_representation* representation = nullptr;
  CreateProperty(&definition, &representation);
  if (definition == nullptr || representation == nullptr) return;
  definition->name("pmi validation property");
  definition->description("");
  // The view's representation is a characterized object (a characterized representation).
  stp_characterized_definition characterized;
  // The view representation is reached through the characterized_object branch of
  // characterized_definition.
  characterized._characterized_object(rose_cast<stp_characterized_object>(view));
  definition->definition(characterized);
  AddRepresentationItem(representation, item);
}
