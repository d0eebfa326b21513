#pragma once

#include <string>

#include "converters/STPropertyConverterBase.h"
#include "core/KernelCalls.h"

// User-defined attributes of a body or assembly, both ways: each attribute is
// a general property with one value item on the element's product definition.
class STUdaConverter : public STPropertyConverterBase {
 public:
  STUdaConverter() = default;
  STUdaConverter(stp_representation_context* context, bool ap214_item_format, dv_Handle element)
      : STPropertyConverterBase(context, ap214_item_format), Element(element) {}
  ~STUdaConverter() override = default;

  // Writes every user attribute of Element (a body or an assembly) on the product definition.
  void ConvertToStep(stp_product_definition* product_definition);
  // Reads the user attributes defined on the object (a product definition) into Element.
  void ConvertToGav(RoseObject* object);

  // For the saved-view converter: the first-layer attribute behind an
  // element reference, or 0; the second-layer element of an attribute, or null.
  static dv_Handle GetAnnotationOfElementReference(dv_Handle element);
  static dv_Handle GetAttributeElement(dv_Handle attribute);

  dv_Handle Element = nullptr;
  // Attributes written, in all and by kind; they count only what reached the file.
  int AttributeCount = 0;
  int TextCount = 0;
  int IntegerCount = 0;
  int RealCount = 0;
  int BooleanCount = 0;

 private:
  void ConvertAttribute(dv_Handle attribute, stp_product_definition* product_definition);
  stp_property_definition* ConvertAttributeToStep(dv_Handle attribute);
  void AddGeneralProperty(stp_property_definition* definition, const char* name);
  bool ConvertItemToGav(const char* name, RoseObject* item);
  void ConvertPropertyToGav(const char* name, RoseObject* item);
};
