// Values of product and shape properties: measures, centroid, density,
// material name and user attributes in the "user defined attribute" form.
#include <charconv>
#include <cmath>
#include <string>

#include "core/STEPUtilQueries.h"
#include "core/STEPUtilUnits.h"
#include "core/TextEncoding.h"
#include "reader/STEP2VOD.h"

namespace {

// The kind is passed to dv_CreateModelUserAttribute2 together with a matching type text: "text",
// "number" or "bool".
enum AttributeKind : int { kTextKind = 0, kIntegerKind = 1, kRealKind = 2, kBooleanKind = 3 };

// Gives null for a non-representation, a missing items set or an empty one, so every caller's cast
// fails softly.
RoseObject* FirstItem(RoseObject* representation) {
  const auto* rep = rose_cast<stp_representation>(representation);
  const SetOfstp_representation_item* items = rep ? rep->items() : nullptr;
  return items != nullptr && items->size() > 0 ? items->get(0) : nullptr;
}

// The shortest text that reads back as the same double.
std::string FormatReal(double value) {
  // std::to_chars without a format gives the shortest round-tripping form, so 0.1 prints as "0.1"
  // and 1e300 as "1e+300". 32 characters hold any double.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// A measure of the given kind scaled by the power of its one-element derived unit's length factor.
bool ReadScaledMeasure(RoseObject* representation, bool volume, double* value) {
  // The measure must be of the asked kind. Non-finite and unset (ROSE_NULL_REAL) numbers are
  // rejected. A value of 2 with a factor of 10 becomes 2000 as a volume and 200 as an area.
  const auto* item = rose_cast<stp_measure_representation_item>(FirstItem(representation));
  if (item == nullptr || value == nullptr) return false;
  const stp_measure_value measure = item->value_component();
  if (volume ? !measure.is_volume_measure() : !measure.is_area_measure()) return false;
  const double number = volume ? measure._volume_measure() : measure._area_measure();
  if (!std::isfinite(number) || number == ROSE_NULL_REAL) return false;
  const double f = STEPUtil::GetDerivedUnitFactor(item->unit_component());
  *value = volume ? number * f * f * f : number * f * f;
  return true;
}

// Millimetres per length unit of a representation's context; the file's
// length unit (file_length_mm) when the context names none.
double ContextLengthFactor(RoseObject* representation, double file_length_mm) {
  // Only a global_unit_assigned_context supplies units. Any other context, or none, falls back to
  // the file's length unit.
  const auto* rep = rose_cast<stp_representation>(representation);
  const auto* units = rep ? rose_cast<stp_global_unit_assigned_context>(rep->context_of_items()) : nullptr;
  if (units == nullptr) return file_length_mm;
  double length = 1.0;
  double angle = 1.0;
  STEPUtil::GetContextUnitFactors(units->units(), &length, &angle);
  return length;
}

}  // namespace

bool STEP2VOD::LoadVolumeMeasure(RoseObject* representation, double* value) {
  // Both area and volume measures give false while ConvertMassProperty is off, so LoadProperty
  // sets nothing.
  return Options->ConvertMassProperty && ReadScaledMeasure(representation, true, value);
}

bool STEP2VOD::LoadAreaMeasure(RoseObject* representation, double* value) {
  return Options->ConvertMassProperty && ReadScaledMeasure(representation, false, value);
}

bool STEP2VOD::LoadCentroid(RoseObject* representation, double point[3]) {
  // Missing coordinates count as zero, so (1, 2) with a factor of 25.4 becomes (25.4, 50.8, 0). A
  // non-finite coordinate fails the whole point, though earlier coordinates may already be
  // written.
  if (!Options->ConvertMassProperty || point == nullptr) return false;
  const auto* cartesian = rose_cast<stp_cartesian_point>(FirstItem(representation));
  const ListOfDouble* coordinates = cartesian ? cartesian->coordinates() : nullptr;
  if (coordinates == nullptr) return false;
  const double factor = ContextLengthFactor(representation, Geometry.Units.LengthUnitFactor);
  for (std::size_t i = 0; i < 3; ++i) {
    const double c = i < coordinates->size() ? coordinates->get(i) : 0.0;
    if (!std::isfinite(c)) return false;
    point[i] = c * factor;
  }
  return true;
}

// Only a positive_ratio_measure is accepted. A unit that is not derived leaves the number
// unscaled. A mass element with factor 1000 and exponent 1 plus a length element with factor 10
// and exponent -3 multiply by 1000 × 0.001 = 1.
bool STEP2VOD::LoadDensityMeasure(RoseObject* representation, double* value) {
  if (!Options->ConvertDensity || value == nullptr) return false;
  const auto* item = rose_cast<stp_measure_representation_item>(FirstItem(representation));
  if (item == nullptr) return false;
  const stp_measure_value measure = item->value_component();
  if (!measure.is_positive_ratio_measure()) return false;
  double density = measure._positive_ratio_measure();
  if (!std::isfinite(density) || density == ROSE_NULL_REAL) return false;
  // g/mm3: every mass and length element counts with its own exponent,
  // whatever the order of the elements.
  const stp_unit unit = item->unit_component();
  const stp_derived_unit* derived = unit.is_derived_unit() ? unit._derived_unit() : nullptr;
  const SetOfstp_derived_unit_element* elements = derived ? derived->elements() : nullptr;
  for (std::size_t i = 0; elements != nullptr && i < elements->size(); ++i) {
    const stp_derived_unit_element* element = elements->get(i);
    if (element == nullptr) continue;
    int kind = STEPUtil::kOtherUnit;
    const double factor = STEPUtil::GetUnitFactor(element->unit(), &kind);
    const double exponent = element->exponent();
    if (kind != STEPUtil::kMassUnit && kind != STEPUtil::kLengthUnit) continue;
    if (!(factor > 0.0) || !std::isfinite(exponent) || exponent == ROSE_NULL_REAL) continue;
    density *= std::pow(factor, exponent);
  }
  *value = density;
  return true;
}

// The description is preferred and the name is the fallback. Null and empty text both count as
// absent, and nothing is set when both are.
void STEP2VOD::LoadMaterialName(RoseObject* representation, dv_Handle element) {
  if (!Options->XConvertMaterial) return;
  const auto* item = rose_cast<stp_descriptive_representation_item>(FirstItem(representation));
  if (item == nullptr) return;
  const char* material = item->description();
  if (material == nullptr || *material == '\0') material = item->name();
  if (material == nullptr || *material == '\0') return;
  dv_SetMaterialProperty(element, STEPUtil::StepTextToUtf8(material).c_str());
}

// Creates one kernel attribute per item, in the items set's order, named by the item's name
// converted to UTF-8, or empty without one. Descriptive items named "bool" (any case) with "yes"
// or "no" become booleans "1" or "0"; other descriptive items keep their description as text.
void STEP2VOD::LoadUserDefinedAttributes(RoseObject* property_definition, RoseObject* representation,
                                         dv_Handle element) {
  if (!Options->XConvertUserProperty || property_definition == nullptr || element == nullptr) return;
  const auto* rep = rose_cast<stp_representation>(representation);
  const SetOfstp_representation_item* items = rep ? rep->items() : nullptr;
  for (std::size_t i = 0; items != nullptr && i < items->size(); ++i) {
    RoseObject* item = items->get(i);
    const auto* named = rose_cast<stp_representation_item>(item);
    const std::string name = named && named->name() ? STEPUtil::StepTextToUtf8(named->name()) : "";
    if (const auto* text = rose_cast<stp_descriptive_representation_item>(item)) {
      const char* description = text->description();
      if (STEPUtil::IsEqualNoCase(text->name(), "bool") && STEPUtil::IsEqualNoCase(description, "yes"))
        dv_CreateModelUserAttribute2(element, kBooleanKind, name.c_str(), "1", "bool", 0);
      else if (STEPUtil::IsEqualNoCase(text->name(), "bool") && STEPUtil::IsEqualNoCase(description, "no"))
        dv_CreateModelUserAttribute2(element, kBooleanKind, name.c_str(), "0", "bool", 0);
      else
        dv_CreateModelUserAttribute2(element, kTextKind, name.c_str(),
                                     description ? STEPUtil::StepTextToUtf8(description).c_str() : "", "text", 0);
    } else if (const auto* valued = rose_cast<stp_value_representation_item>(item)) {
      // A count is an integer; numeric measures and parameters keep every digit.
      const stp_measure_value measure = valued->value_component();
      // Counts below 9e15 in magnitude are rounded with llround into an integer string, so 3.0
      // gives "3". The bound keeps the value within doubles' exact integers, and other counts go
      // on to the later tests.
      if (measure.is_count_measure() && std::isfinite(measure._count_measure()) &&
          std::fabs(measure._count_measure()) < 9.0e15)
        dv_CreateModelUserAttribute2(element, kIntegerKind, name.c_str(),
                                     std::to_string(std::llround(measure._count_measure())).c_str(), "number", 0);
      else if (measure.is_numeric_measure())
        dv_CreateModelUserAttribute2(element, kRealKind, name.c_str(), FormatReal(measure._numeric_measure()).c_str(),
                                     "number", 0);
      else if (measure.is_parameter_value())
        dv_CreateModelUserAttribute2(element, kRealKind, name.c_str(), FormatReal(measure._parameter_value()).c_str(),
                                     "number", 0);
      else
        dv_CreateModelUserAttribute2(element, kTextKind, name.c_str(), "", "text", 0);
    } else if (const auto* measured = rose_cast<stp_measure_representation_item>(item)) {
      // Length measures become millimetres through the unit factor; any other measure kind is kept
      // as an empty text under its name.
      const stp_measure_value measure = measured->value_component();
      if (measure.is_length_measure()) {
        const double mm = measure._length_measure() * STEPUtil::GetMeasureUnitFactor(measured->unit_component());
        dv_CreateModelUserAttribute2(element, kRealKind, name.c_str(), FormatReal(mm).c_str(), "number", 0);
      } else {
        dv_CreateModelUserAttribute2(element, kTextKind, name.c_str(), "", "text", 0);
      }
    } else {
      // An item of any other type still yields an attribute, with empty name, value and type.
      dv_CreateModelUserAttribute2(element, kTextKind, "", "", "", 0);
    }
  }
}
