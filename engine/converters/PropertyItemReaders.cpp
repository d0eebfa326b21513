// Readers of property items, for the converters' STEP-to-GAV halves.
#include <cmath>

#include "converters/STPropertyConverterBase.h"
#include "core/STEPUtilQueries.h"
#include "core/STEPUtilUnits.h"

// Measure type tests used by ReadRealItem to pick the unit scaling.
bool IsAreaMeasure(const stp_measure_value& value) { return value.is_area_measure(); }
bool IsLengthMeasure(const stp_measure_value& value) { return value.is_length_measure(); }
bool IsVolumeMeasure(const stp_measure_value& value) { return value.is_volume_measure(); }

// A null text makes this a pure type test, as IsTextItem uses it; a null description reads as an
// empty string.
bool ReadTextItem(RoseObject* item, std::string* text) {
  const auto* descriptive = rose_cast<stp_descriptive_representation_item>(item);
  if (descriptive == nullptr) return false;
  if (text != nullptr) {
    const char* description = descriptive->description();
    *text = description != nullptr ? description : "";
  }
  return true;
}

bool IsTextItem(RoseObject* item) { return ReadTextItem(item, nullptr); }

// Accepts integer items and value items holding a count measure; anything else returns false with
// value untouched.
bool ReadIntegerItem(RoseObject* item, long* value) {
  double number = 0.0;
  if (const auto* integer = rose_cast<stp_integer_representation_item>(item)) {
    number = integer->the_value();
  } else if (const auto* counted = rose_cast<stp_value_representation_item>(item)) {
    const stp_measure_value measure = counted->value_component();
    if (!measure.is_count_measure()) return false;
    number = measure._count_measure();
  } else {
    return false;
  }
  // The 9e15 bound stays below 2^53, where doubles still hold whole numbers exactly, and the
  // null-real marker counts as no value.
  if (!std::isfinite(number) || number == ROSE_NULL_REAL || std::fabs(number) > 9.0e15) return false;
  // Rounds half away from zero: 2.5 becomes 3, and -2.5 becomes -3.
  if (value != nullptr) *value = static_cast<long>(std::llround(number));
  return true;
}

bool IsIntegerItem(RoseObject* item) { return ReadIntegerItem(item, nullptr); }

// Tried in order: real items, value items with a numeric measure, then measure items scaled by
// their unit.
bool ReadRealItem(RoseObject* item, double* value) {
  double number = 0.0;
  if (const auto* real = rose_cast<stp_real_representation_item>(item)) {
    number = real->the_value();
  } else if (const auto* valued = rose_cast<stp_value_representation_item>(item)) {
    const stp_measure_value measure = valued->value_component();
    if (!measure.is_numeric_measure()) return false;
    number = measure._numeric_measure();
  } else if (const auto* measured = rose_cast<stp_measure_representation_item>(item)) {
    const stp_measure_value measure = measured->value_component();
    // Volumes scale by the cube and areas by the square of the derived unit factor; e.g. a factor
    // of 10 turns a volume of 2 into 2000.
    const double f = STEPUtil::GetDerivedUnitFactor(measured->unit_component());
    if (IsVolumeMeasure(measure))
      number = measure._volume_measure() * f * f * f;
    else if (IsAreaMeasure(measure))
      number = measure._area_measure() * f * f;
    else if (IsLengthMeasure(measure))
      number = measure._length_measure() * STEPUtil::GetMeasureUnitFactor(measured->unit_component());
    else if (measure.is_numeric_measure())
      number = measure._numeric_measure();  // plain numbers (densities, inertias) as written
    else if (measure.is_positive_ratio_measure())
      number = measure._positive_ratio_measure();
    else if (measure.is_ratio_measure())
      number = measure._ratio_measure();
    else
      return false;
  } else {
    return false;
  }
  if (!std::isfinite(number) || number == ROSE_NULL_REAL) return false;
  if (value != nullptr) *value = number;
  return true;
}

bool IsRealItem(RoseObject* item) { return ReadRealItem(item, nullptr); }

bool ReadBooleanItem(RoseObject* item, bool* value) {
  const auto* boolean = rose_cast<stp_boolean_representation_item>(item);
  if (boolean == nullptr) return false;
  if (value != nullptr) *value = boolean->the_value();
  return true;
}

bool IsBooleanItem(RoseObject* item) { return ReadBooleanItem(item, nullptr); }

// Needs exactly three coordinates and a point buffer; each is scaled by length_unit_mm, and a
// non-finite one returns false with the earlier ones already written.
bool ReadCartesianPoint(RoseObject* item, double length_unit_mm, double point[3]) {
  const auto* cartesian = rose_cast<stp_cartesian_point>(item);
  const ListOfDouble* coordinates = cartesian ? cartesian->coordinates() : nullptr;
  if (coordinates == nullptr || coordinates->size() != 3 || point == nullptr) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    const double c = coordinates->get(i);
    if (!std::isfinite(c)) return false;
    point[i] = c * length_unit_mm;
  }
  return true;
}

// Appends the items of every property definition with the given name without clearing items first,
// so repeated calls accumulate and duplicates are kept.
void CollectPropertyItems(RoseAggregate* objects, const char* name, std::vector<stp_representation_item*>* items) {
  if (objects == nullptr || items == nullptr) return;
  for (std::size_t i = 0; i < objects->size(); ++i) {
    auto* definition = rose_cast<stp_property_definition>(objects->getObject(i));
    if (definition == nullptr || !STEPUtil::IsEqual(definition->name(), name)) continue;
    const stp_representation* representation = STEPUtil::GetPropertyRepresentation(definition);
    const SetOfstp_representation_item* list = representation ? representation->items() : nullptr;
    for (std::size_t k = 0; list != nullptr && k < list->size(); ++k) items->push_back(list->get(k));
  }
}

// Returns the base definition of the first general property association that names this definition
// as derived, or null when none does.
stp_general_property* GetGeneralProperty(RoseObject* definition) {
  RosePtrList users;
  if (!STEPUtil::GetUsedin(definition, "general_property_association", "derived_definition", &users)) return nullptr;
  for (std::size_t i = 0; i < users.size(); ++i) {
    const auto* association = rose_cast<stp_general_property_association>(users.get(i));
    if (association != nullptr) return association->base_definition();
  }
  return nullptr;
}

bool HasGeneralProperty(RoseObject* definition) { return GetGeneralProperty(definition) != nullptr; }
