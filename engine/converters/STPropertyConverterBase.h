#pragma once

#include <string>
#include <vector>

#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

// Base of the property converters: the representation context their
// properties are written in and the form of their value items. Built on the
// caller's stack for one element; owns nothing.
class STPropertyConverterBase {
 public:
  STPropertyConverterBase() = default;
  STPropertyConverterBase(stp_representation_context* context, bool ap214_item_format)
      : Context(context), Ap214ItemFormat(ap214_item_format) {}
  virtual ~STPropertyConverterBase() = default;

  // A property definition, a representation (empty name, context Context)
  // and the property_definition_representation joining them. Either may be
  // passed in; missing ones are made. Nothing without a Context.
  void CreateProperty(stp_property_definition** definition, stp_representation** representation) const;

  // One value item in the form Ap214ItemFormat chooses, named as given.
  stp_representation_item* MakeTextItem(const char* name, const char* text) const;
  stp_representation_item* MakeIntegerItem(const char* name, long value) const;
  stp_representation_item* MakeRealItem(const char* name, double value) const;
  stp_representation_item* MakeBooleanItem(const char* name, bool value) const;
  stp_representation_item* MakeTextItem(const char* text) const { return MakeTextItem("", text); }
  stp_representation_item* MakeIntegerItem(long value) const { return MakeIntegerItem("", value); }
  stp_representation_item* MakeRealItem(double value) const { return MakeRealItem("", value); }
  stp_representation_item* MakeBooleanItem(bool value) const { return MakeBooleanItem("", value); }

  static stp_representation_item* CreateTextItem(const char* name, const char* text);
  static stp_representation_item* CreateIntegerItem(const char* name, long value);
  static stp_representation_item* CreateRealItem(const char* name, double value);
  static stp_representation_item* CreateBooleanItem(const char* name, bool value);
  static stp_representation_item* CreateCountMeasureItem(const char* name, long value);
  static stp_representation_item* CreateNumericMeasureItem(const char* name, double value);
  static stp_representation_item* CreateBooleanTextItem(const char* name, bool value);

  stp_representation_context* Context = nullptr;  // null on the reader side
  bool Ap214ItemFormat = false;
};

// Points a property definition at a product definition (through
// characterized_definition and characterized_product_definition).
void SetDefinitionProductDefinition(stp_property_definition* definition, stp_product_definition* product_definition);
// ... at a product_definition_shape (through characterized_definition and shape_definition).
void SetDefinitionShape(stp_property_definition* definition, stp_product_definition_shape* shape);

// ---- Readers of STEP items: null-safe, false for an item of another kind --------------------

bool IsAreaMeasure(const stp_measure_value& value);
bool IsLengthMeasure(const stp_measure_value& value);
bool IsVolumeMeasure(const stp_measure_value& value);

// A descriptive_representation_item gives its description.
bool ReadTextItem(RoseObject* item, std::string* text);
bool IsTextItem(RoseObject* item);
// An integer_representation_item, or a value_representation_item holding a count measure.
bool ReadIntegerItem(RoseObject* item, long* value);
bool IsIntegerItem(RoseObject* item);
// A real_representation_item; a value_representation_item holding a numeric
// measure; a measure_representation_item of a volume, area or length measure
// in mm3, mm2 or mm (by its unit's length factor), or of a numeric or ratio
// measure as written.
bool ReadRealItem(RoseObject* item, double* value);
bool IsRealItem(RoseObject* item);
// A boolean_representation_item.
bool ReadBooleanItem(RoseObject* item, bool* value);
bool IsBooleanItem(RoseObject* item);
// A cartesian_point of three coordinates, in mm: the file's length unit is
// length_unit_mm millimetres.
bool ReadCartesianPoint(RoseObject* item, double length_unit_mm, double point[3]);

// Appends the items of every property_definition of the list named `name`.
void CollectPropertyItems(RoseAggregate* objects, const char* name, std::vector<stp_representation_item*>* items);
// The base_definition of the first general_property_association deriving the definition.
stp_general_property* GetGeneralProperty(RoseObject* definition);
bool HasGeneralProperty(RoseObject* definition);

// The element a property failure is logged on: a body or an assembly itself,
// else the body the element belongs to (null when there is none).
dv_Handle GetReportOwner(dv_Handle element);
// Logs a property failure as an error of category 17 on GetReportOwner(element).
void ReportPropertyError(dv_Handle element, const std::string& text);
