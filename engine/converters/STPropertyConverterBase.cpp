/*
 * Builds STEP property structures: property definitions joined to representations, value items in
 * either of two forms, and links from a definition to a product or shape. It also logs property
 * errors on a body or assembly. With Ap214ItemFormat, integers, reals and booleans become
 * count-measure, numeric-measure and TRUE/FALSE text items; without it, they become integer, real
 * and boolean representation items. Text always becomes a descriptive item.
 */
#include "converters/STPropertyConverterBase.h"

#include "core/Messages.h"

namespace {

template <class T>
T* Named(const char* name) {
  T* item = T::create();
  // A null name is written as an empty one.
  item->name(name != nullptr ? name : "");
  return item;
}

}  // namespace

void STPropertyConverterBase::CreateProperty(stp_property_definition** definition,
                                             stp_representation** representation) const {
  if (Context == nullptr || definition == nullptr || representation == nullptr) return;
  // Objects passed in are reused. A passed representation still has its name and context
  // overwritten.
  if (*definition == nullptr) *definition = stp_property_definition::create();
  if (*representation == nullptr) *representation = stp_representation::create();
  (*representation)->name("");
  (*representation)->context_of_items(Context);
  // A read-only items aggregate is replaced by a fresh empty set, so items can be added to it
  // later.
  if ((*representation)->items()->isReadOnly())
    (*representation)->items(SetOfstp_representation_item::create(nullptr, RoseAggKind::Set));

  stp_represented_definition represented;
  represented._property_definition(*definition);
  // The joining object is not returned. It is linked to the other two only through its own
  // attributes.
  stp_property_definition_representation* joint = stp_property_definition_representation::create();
  joint->definition(represented);
  joint->used_representation(*representation);
}

stp_representation_item* STPropertyConverterBase::MakeTextItem(const char* name, const char* text) const {
  return CreateTextItem(name, text);
}

stp_representation_item* STPropertyConverterBase::MakeIntegerItem(const char* name, long value) const {
  // For example, 3 becomes a count measure of 3.0 with Ap214ItemFormat, and an integer item of 3
  // without it.
  return Ap214ItemFormat ? CreateCountMeasureItem(name, value) : CreateIntegerItem(name, value);
}

stp_representation_item* STPropertyConverterBase::MakeRealItem(const char* name, double value) const {
  return Ap214ItemFormat ? CreateNumericMeasureItem(name, value) : CreateRealItem(name, value);
}

stp_representation_item* STPropertyConverterBase::MakeBooleanItem(const char* name, bool value) const {
  return Ap214ItemFormat ? CreateBooleanTextItem(name, value) : CreateBooleanItem(name, value);
}

stp_representation_item* STPropertyConverterBase::CreateTextItem(const char* name, const char* text) {
  auto* item = Named<stp_descriptive_representation_item>(name);
  item->description(text != nullptr ? text : "");
  return item;
}

stp_representation_item* STPropertyConverterBase::CreateIntegerItem(const char* name, long value) {
  auto* item = Named<stp_integer_representation_item>(name);
  // An INTEGER in the file, not a real with a point.
  item->setValue("the_value", RoseValue::integer(value));
  return item;
}

stp_representation_item* STPropertyConverterBase::CreateRealItem(const char* name, double value) {
  auto* item = Named<stp_real_representation_item>(name);
  item->the_value(value);
  return item;
}

stp_representation_item* STPropertyConverterBase::CreateBooleanItem(const char* name, bool value) {
  auto* item = Named<stp_boolean_representation_item>(name);
  item->the_value(value);
  return item;
}

stp_representation_item* STPropertyConverterBase::CreateCountMeasureItem(const char* name, long value) {
  auto* item = Named<stp_value_representation_item>(name);
  stp_measure_value measure;
  // The count is stored as a double, since that is how the measure takes it.
  measure._count_measure(static_cast<double>(value));
  item->value_component(measure);
  return item;
}

stp_representation_item* STPropertyConverterBase::CreateNumericMeasureItem(const char* name, double value) {
  auto* item = Named<stp_value_representation_item>(name);
  stp_measure_value measure;
  measure._numeric_measure(value);
  item->value_component(measure);
  return item;
}

stp_representation_item* STPropertyConverterBase::CreateBooleanTextItem(const char* name, bool value) {
  return CreateTextItem(name, value ? "TRUE" : "FALSE");
}

void SetDefinitionProductDefinition(stp_property_definition* definition, stp_product_definition* product_definition) {
  if (definition == nullptr || product_definition == nullptr) return;
  stp_characterized_product_definition product;
  product._product_definition(product_definition);
  stp_characterized_definition characterized;
  // The product definition is wrapped twice: first in characterized_product_definition, then in
  // characterized_definition.
  characterized._characterized_product_definition(product);
  definition->definition(characterized);
}

void SetDefinitionShape(stp_property_definition* definition, stp_product_definition_shape* shape) {
  if (definition == nullptr || shape == nullptr) return;
  stp_shape_definition shape_definition;
  shape_definition._product_definition_shape(shape);
  stp_characterized_definition characterized;
  characterized._shape_definition(shape_definition);
  definition->definition(characterized);
}

dv_Handle GetReportOwner(dv_Handle element) {
  int kind = -1;
  // A null element, or a failed type query, gives no owner.
  if (element == nullptr || dv_GetElementType(element, &kind) != 0) return nullptr;
  if (kind == dv_KindBody || kind == dv_KindAssembly) return element;
  dv_Handle body = nullptr;
  // Any other element is reported on its body, or on nothing when that lookup fails.
  return dv_GetElementBody(element, &body) == 0 ? body : nullptr;
}

void ReportPropertyError(dv_Handle element, const std::string& text) {
  dv_Handle owner = GetReportOwner(element);
  // With an owner, exactly one handle is passed. Without one, a count of 0 and a null list are
  // passed.
  ReportError(owner, kValidationPropertyCategory, owner ? 1 : 0, owner ? &owner : nullptr, text.c_str());
}
