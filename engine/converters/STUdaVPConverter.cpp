/*
 * Writes a validation property on the product definition, holding the numbers of user attributes a
 * user-attribute converter wrote, in all and by kind.
 */
#include "converters/STUdaVPConverter.h"

#include "writer/PropertyMeasureItems.h"

std::string STUdaVPConverter::GetAttributeCountName(const STUdaConverter& attributes) {
  int kind = -1;
  // An element that is not a body, or whose type cannot be read, gets the empty name for its
  // total.
  if (dv_GetElementType(attributes.Element, &kind) == 0 && kind == dv_KindBody) return "part user attributes";
  return "";
}

void STUdaVPConverter::ConvertToStep(const STUdaConverter& attributes, stp_product_definition* product_definition) {
  if (Context == nullptr || product_definition == nullptr) return;
  const std::string count_name = GetAttributeCountName(attributes);
  // The total comes first, then the text, integer, real and boolean counts. For example, two text
  // attributes and one real give 3, 2, 0, 1, 0.
  stp_representation_item* items[] = {
      MakeIntegerItem(count_name.c_str(), attributes.AttributeCount),
      MakeIntegerItem("text user attributes", attributes.TextCount),
      MakeIntegerItem("integer user attributes", attributes.IntegerCount),
      MakeIntegerItem("real user attributes", attributes.RealCount),
      MakeIntegerItem("boolean user attributes", attributes.BooleanCount),
  };
  stp_property_definition* definition = nullptr;
  stp_representation* representation = nullptr;
  CreateProperty(&definition, &representation);
  // If the property cannot be made, the items already made stay unattached.
  if (definition == nullptr || representation == nullptr) return;
  definition->name("attribute validation property");
  definition->description("");
  SetDefinitionProductDefinition(definition, product_definition);
  for (stp_representation_item* item : items) AddRepresentationItem(representation, item);
}
