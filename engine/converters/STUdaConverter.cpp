/*
 * Converts user-defined attributes between kernel elements and STEP properties, in both
 * directions. For writing, ConvertToStep reads the element's attribute handles and passes each one
 * to ConvertAttributeToStep. That method builds one value item for the attribute's kind, a
 * property definition with its representation, and a general property named after the attribute.
 * ConvertAttribute then ties the definition to the product definition, and the counters are
 * raised. For reading, ConvertToGav walks the property definitions that use a product definition,
 * keeps those with a general property, and passes the first non-null item of each to
 * ConvertItemToGav, which recreates the kernel attribute. The two static helpers follow an element
 * reference or attribute through its attribute layers.
 */
#include "converters/STUdaConverter.h"

#include <charconv>
#include <cstdlib>
#include <string>

#include "core/STEPUtilQueries.h"
#include "writer/PropertyMeasureItems.h"

namespace {

// Type codes as dv_GetUserAttributeData2 returns them and dv_CreateModelUserAttribute2 takes them.
// Both text codes are written as text items, while reading recreates text as kTextKind.
enum AttributeKind : int { kTextKind = 0, kIntegerKind = 1, kRealKind = 2, kBooleanKind = 3, kOtherTextKind = 5 };

// The shortest text that reads back as the same double.
std::string FormatReal(double value) {
  char text[32];
  // The to_chars result is not null-terminated, so the string is built from the range that ends at
  // result.ptr.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Kernel booleans are "1" and "0"; "false" in any case is false too.
bool IsTrueText(const char* value) {
  // Any other text, such as "2" or "yes", counts as true, while "FALSE" counts as false.
  return !(STEPUtil::IsEqual(value, "0") || STEPUtil::IsEqualNoCase(value, "false"));
}

}  // namespace

void STUdaConverter::ConvertToStep(stp_product_definition* product_definition) {
  int kind = -1;
  // A missing element or product definition, or a failed type query, writes nothing.
  if (Element == nullptr || product_definition == nullptr || dv_GetElementType(Element, &kind) != 0) return;
  // Only bodies and assemblies have their attributes written; other element kinds are skipped.
  if (kind != dv_KindBody && kind != dv_KindAssembly) return;
  int count = 0;
  dv_Handle* attributes = nullptr;
  // A failed query or a zero count converts nothing, but the array is still released below.
  if (dv_GetElementUserAttribute(Element, &count, &attributes) == 0 && count > 0) {
    for (int i = 0; i < count; ++i) ConvertAttribute(attributes[i], product_definition);
  }
  // This runs on every path after the query, including when attributes stayed null.
  dv_free(&attributes);
}

void STUdaConverter::ConvertAttribute(dv_Handle attribute, stp_product_definition* product_definition) {
  // A null definition (unreadable attribute, unhandled type, no context or failed property) leaves
  // the product definition untouched.
  if (stp_property_definition* definition = ConvertAttributeToStep(attribute))
    SetDefinitionProductDefinition(definition, product_definition);
}

stp_property_definition* STUdaConverter::ConvertAttributeToStep(dv_Handle attribute) {
  int type = -1;
  char* name = nullptr;
  char* value = nullptr;
  char* extra = nullptr;
  stp_property_definition* definition = nullptr;
  // The three strings from the kernel are freed at the end on every path, whether or not the read
  // succeeded.
  if (dv_GetUserAttributeData2(attribute, &type, &name, &value, &extra) == 0) {
    stp_representation_item* item = nullptr;
    int* counter = nullptr;
    // Nothing is made without a context: the counts must match the file.
    if (Context != nullptr) {
      // Types other than these cases leave item null, so the attribute is skipped and counted
      // nowhere.
      switch (type) {
        case kTextKind:
        case kOtherTextKind:
          // A null value becomes empty text instead of dropping the attribute.
          item = MakeTextItem(value != nullptr ? value : "");
          counter = &TextCount;
          break;
        case kIntegerKind:
          // strtol reads leading decimal digits and stops at the first other character, so "42abc"
          // gives 42 and text with no digits gives 0.
          item = MakeIntegerItem(value != nullptr ? std::strtol(value, nullptr, 10) : 0L);
          counter = &IntegerCount;
          break;
        case kRealKind:
          // strtod likewise reads the leading number, so "2.5mm" gives 2.5, and unparsable text
          // gives 0.0.
          item = MakeRealItem(value != nullptr ? std::strtod(value, nullptr) : 0.0);
          counter = &RealCount;
          break;
        case kBooleanKind:
          item = MakeBooleanItem(IsTrueText(value));
          counter = &BooleanCount;
          break;
        default: break;
      }
    }
    if (item != nullptr) {
      stp_representation* representation = nullptr;
      // Both objects must exist before anything is named, attached or counted, so the counters
      // move only for a fully built property.
      CreateProperty(&definition, &representation);
      if (definition != nullptr && representation != nullptr) {
        definition->name(name != nullptr ? name : "");
        AddRepresentationItem(representation, item);
        AddGeneralProperty(definition, name != nullptr ? name : "");
        // counter is set in the same case that sets item, so it is non-null whenever item is.
        ++*counter;
        ++AttributeCount;
      }
    }
  }
  dv_free(&name);
  dv_free(&value);
  dv_free(&extra);
  return definition;
}

void STUdaConverter::AddGeneralProperty(stp_property_definition* definition, const char* name) {
  stp_general_property* property = stp_general_property::create();
  property->id("");
  property->name(name);
  stp_general_property_association* association = stp_general_property_association::create();
  association->name("");
  association->base_definition(property);
  // The select is set through its property_definition branch before it is handed to the
  // association.
  stp_derived_property_select derived;
  derived._property_definition(definition);
  association->derived_definition(derived);
}

void STUdaConverter::ConvertToGav(RoseObject* object) {
  if (Element == nullptr || object == nullptr) return;
  RosePtrList users;
  // Finds each property_definition whose definition attribute points at the object; when none is
  // found, there is nothing to read.
  if (!STEPUtil::GetUsedin(object, "property_definition", "definition", &users)) return;
  for (std::size_t i = 0; i < users.size(); ++i) {
    auto* definition = rose_cast<stp_property_definition>(users.get(i));
    // Definitions without a general property are skipped.
    if (definition == nullptr || !HasGeneralProperty(definition)) continue;
    const stp_representation* representation = STEPUtil::GetPropertyRepresentation(definition);
    const SetOfstp_representation_item* items = representation ? representation->items() : nullptr;
    // Only the first non-null item becomes an attribute, because the break stops at it; this
    // matches the one item written per attribute.
    for (std::size_t k = 0; items != nullptr && k < items->size(); ++k) {
      if (stp_representation_item* item = items->get(k)) {
        ConvertPropertyToGav(definition->name(), item);
        break;
      }
    }
  }
}

bool STUdaConverter::ConvertItemToGav(const char* name, RoseObject* item) {
  if (name == nullptr || item == nullptr || Element == nullptr) return false;
  std::string text;
  long integer = 0;
  double real = 0.0;
  bool boolean = false;
  int result = -1;
  // The readers are tried in the order text, integer, real, boolean, and the first one that
  // accepts the item decides the kind; an item none accepts returns false.
  if (ReadTextItem(item, &text))
    result = dv_CreateModelUserAttribute2(Element, kTextKind, name, text.c_str(), "text", 0);
  else if (ReadIntegerItem(item, &integer))
    result = dv_CreateModelUserAttribute2(Element, kIntegerKind, name, std::to_string(integer).c_str(), "number", 0);
  else if (ReadRealItem(item, &real))
    result = dv_CreateModelUserAttribute2(Element, kRealKind, name, FormatReal(real).c_str(), "number", 0);
  else if (ReadBooleanItem(item, &boolean))
    result = dv_CreateModelUserAttribute2(Element, kBooleanKind, name, boolean ? "1" : "0", "bool", 0);
  else
    return false;
  return result == 0;
}

void STUdaConverter::ConvertPropertyToGav(const char* name, RoseObject* item) {
  // For example, the name "Mass" gives the error "Cannot convert UDA 'Mass'.".
  if (!ConvertItemToGav(name, item))
    ReportPropertyError(Element, std::string("Cannot convert UDA '") + (name != nullptr ? name : "") + "'.");
}

dv_Handle STUdaConverter::GetAnnotationOfElementReference(dv_Handle element) {
  // The chain runs element reference, alias, first resolved element, attribute, first-layer
  // attribute; any missing link gives null.
  dv_Handle reference = g3_CastElementToElementReference(element);
  dv_Handle alias = reference ? g3_GetElementReferenceAlias(reference) : nullptr;
  if (alias == nullptr) return nullptr;
  int count = 0;
  dv_Handle* resolved = nullptr;
  dv_Handle annotation = nullptr;
  // Only the first resolved element is used.
  if (g3_ResolveElementAlias(alias, &count, &resolved) == 0 && count > 0 && resolved != nullptr) {
    dv_Handle attribute = g3_CastElementToAttribute(resolved[0]);
    dv_Handle gav2 = nullptr;
    if (attribute != nullptr && g3_GetAttributeGav2Attribute(attribute, &gav2) == 0) annotation = gav2;
  }
  dv_free(&resolved);
  return annotation;
}

dv_Handle STUdaConverter::GetAttributeElement(dv_Handle attribute) {
  // A null second-layer attribute gives null without the cast.
  dv_Handle gav3 = g3_GetAttributeGav3Attribute(attribute);
  return gav3 ? g3_CastAttributeToElement(gav3) : nullptr;
}
