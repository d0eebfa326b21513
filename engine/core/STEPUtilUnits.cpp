/*
 * Turns STEP unit entities into factors in millimetres, radians or grams. GetSiUnitFactor combines
 * an SI unit's prefix and name. ConversionBasedFactor scales that by the conversion's value.
 * GetUnitFactor chooses between the two, and GetNamedUnitFactor and GetContextUnitFactors unwrap
 * unit selects and a context's unit set. The derived-unit helpers build on the same factor calls.
 * A kind out-parameter travels through these calls, and callers initialise it. The last block
 * reads the unit the kernel recorded on a body or assembly.
 */
#include "core/STEPUtilUnits.h"

#include <cmath>

namespace STEPUtil {
namespace {

constexpr double kDegree = 0.017453292519943295;  // pi / 180
// A plane-angle result within 1e-6 rad of a degree is replaced by kDegree: 0.0174533 differs by
// about 7.5e-9 and snaps.
constexpr double kDegreeSnap = 1e-6;

// Factors of si_prefix in its declaration order (exa .. atto).
constexpr double kPrefixFactors[] = {1e18, 1e15, 1e12, 1e9,  1e6,  1e3,   1e2,   1e1,
                                     1e-1, 1e-2, 1e-3, 1e-6, 1e-9, 1e-12, 1e-15, 1e-18};

double PrefixFactor(stp_si_prefix prefix) {
  const int index = static_cast<int>(prefix);
  return index >= 0 && index < static_cast<int>(std::size(kPrefixFactors)) ? kPrefixFactors[index] : 1.0;
}

// kNone is an unset value; kOther is a set value of another measure.
enum class ValueKind { kNone, kLength, kMass, kPlaneAngle, kOther };

// Every member of measure_value that states a length, a mass or a plane angle
// carries the conversion's value; a positive_length_measure inch is an inch.
ValueKind KindOf(const stp_measure_value& value, double* number) {
  // number is written only for the length, mass and plane-angle kinds.
  if (!value.isSet()) return ValueKind::kNone;
  if (value.is_length_measure()) return *number = value._length_measure(), ValueKind::kLength;
  if (value.is_positive_length_measure()) return *number = value._positive_length_measure(), ValueKind::kLength;
  if (value.is_non_negative_length_measure()) return *number = value._non_negative_length_measure(), ValueKind::kLength;
  if (value.is_mass_measure()) return *number = value._mass_measure(), ValueKind::kMass;
  if (value.is_plane_angle_measure()) return *number = value._plane_angle_measure(), ValueKind::kPlaneAngle;
  if (value.is_positive_plane_angle_measure())
    return *number = value._positive_plane_angle_measure(), ValueKind::kPlaneAngle;
  return ValueKind::kOther;
}

// kind comes from the conversion's SI unit. Without a conversion factor, or with a non-SI unit in
// it, the result is 1 and kind stays as the caller set it.
double ConversionBasedFactor(const stp_conversion_based_unit* unit, int* kind) {
  const stp_measure_with_unit* factor = unit->conversion_factor();
  if (factor == nullptr) return 1.0;
  const stp_unit si = factor->unit_component();
  const stp_si_unit* si_unit = si.is_named_unit() ? rose_cast<stp_si_unit>(si._named_unit()) : nullptr;
  if (si_unit == nullptr) return 1.0;
  const double f = GetSiUnitFactor(si_unit, kind);
  double number = 0.0;
  switch (KindOf(factor->value_component(), &number)) {
    case ValueKind::kLength:
    // Inch as LENGTH_MEASURE(25.4) over a millimetre: f = 1, so the result is 25.4.
    case ValueKind::kMass: return f * number;
    case ValueKind::kPlaneAngle: {
      const double r = f * number;
      // A degree written with few digits is still exactly a degree.
      return std::fabs(r - kDegree) < kDegreeSnap ? kDegree : r;
    }
    case ValueKind::kNone:
    case ValueKind::kOther: break;
  }
  // A bare number (LENGTH_MEASURE_WITH_UNIT(25.4, mm), as many systems
  // write it) is in the SI unit's kind: an inch is 25.4 mm, not 1 mm.
  const RoseValue raw = factor->value_component().value();
  // A value that is neither Real nor Integer, or that will not convert, leaves only the SI unit's
  // own factor.
  if ((raw.kind == RoseValueKind::Real || raw.kind == RoseValueKind::Integer) && raw.asReal(number)) {
    if (*kind == kPlaneAngleUnit) {
      const double r = f * number;
      return std::fabs(r - kDegree) < kDegreeSnap ? kDegree : r;
    }
    return f * number;
  }
  return f;
}

// kind starts at kOtherUnit because GetUnitFactor leaves it untouched for units it does not
// recognise. A unit of another kind then counts as 1.
double ElementFactor(const stp_derived_unit_element* element, int wanted_kind) {
  if (element == nullptr) return 1.0;
  int kind = kOtherUnit;
  const double factor = GetUnitFactor(element->unit(), &kind);
  return kind == wanted_kind ? factor : 1.0;
}

}  // namespace

double GetSiUnitFactor(const stp_si_unit* unit, int* kind) {
  if (unit == nullptr || kind == nullptr) return 1.0;
  *kind = kOtherUnit;
  const double prefix = PrefixFactor(unit->prefix());
  switch (unit->name()) {
    // Kilometre: 1e3 * 1000 = 1e6 mm. Kilogram is 1e3 g through the gram case.
    case stp_si_unit_name::metre: *kind = kLengthUnit; return prefix * 1000.0;
    case stp_si_unit_name::gram: *kind = kMassUnit; return prefix;
    case stp_si_unit_name::radian: *kind = kPlaneAngleUnit; return prefix;
    // Other SI names, such as second, give 1 and keep kOtherUnit.
    default: return 1.0;
  }
}

double GetUnitFactor(const RoseObject* unit, int* kind) {
  if (unit == nullptr) return 1.0;
  // conversion_based_unit is tried before si_unit.
  if (const auto* converted = rose_cast<stp_conversion_based_unit>(unit)) return ConversionBasedFactor(converted, kind);
  if (const auto* si = rose_cast<stp_si_unit>(unit)) return GetSiUnitFactor(si, kind);
  return 1.0;
}

double GetNamedUnitFactor(const stp_unit& unit, int* kind) {
  // Resetting kind here means a derived unit or any other select reports kOtherUnit.
  if (kind != nullptr) *kind = kOtherUnit;
  return unit.is_named_unit() ? GetUnitFactor(unit._named_unit(), kind) : 1.0;
}

void GetContextUnitFactors(const SetOfstp_unit* units, double* length, double* angle) {
  if (length == nullptr || angle == nullptr) return;
  *length = 1.0;
  *angle = kDegree;
  if (units == nullptr) return;
  // Units of other kinds leave both outputs alone, so a context without an angle unit keeps
  // degrees.
  for (std::size_t i = 0; i < units->size(); ++i) {
    int kind = kOtherUnit;
    const double factor = GetNamedUnitFactor(units->get(i), &kind);
    if (kind == kLengthUnit) *length = factor;
    if (kind == kPlaneAngleUnit) *angle = factor;
  }
}

double GetLengthUnitFactor(const stp_derived_unit_element* element) { return ElementFactor(element, kLengthUnit); }
double GetMassUnitFactor(const stp_derived_unit_element* element) { return ElementFactor(element, kMassUnit); }

double GetDerivedUnitFactor(const stp_unit& unit) {
  const stp_derived_unit* derived = unit.is_derived_unit() ? unit._derived_unit() : nullptr;
  const SetOfstp_derived_unit_element* elements = derived ? derived->elements() : nullptr;
  // An element's exponent is not applied: square metres over one metre element still give 1000.
  if (elements == nullptr || elements->size() != 1) return 1.0;
  return GetLengthUnitFactor(elements->get(0));
}

// record must hold at least three doubles.
void GetDefaultTolerances(const FileUnits& units, double* record) {
  if (record == nullptr) return;
  record[0] = units.UnitPointTolerance;
  record[1] = 1e-12;
  record[2] = units.UnitApproximateTolerance;
}

}  // namespace STEPUtil

namespace STEPUtil {

// The dv_ calls count 0 as success; any other return gives 1. An element that is neither assembly
// nor body is resolved to its body first. A stored unit that is not positive and finite also gives
// 1.
double GetElementLengthUnit(dv_Handle element) {
  int kind = -1;
  if (element == nullptr || dv_GetElementType(element, &kind) != 0) return 1.0;
  double unit = 1.0;
  if (kind == dv_KindAssembly) {
    if (dv_GetAssemblyOrgUnit(element, &unit) != 0) return 1.0;
  } else {
    dv_Handle body = element;
    if (kind != dv_KindBody && dv_GetElementBody(element, &body) != 0) return 1.0;
    if (dv_GetBodyOrgUnit(body, &unit) != 0) return 1.0;
  }
  return unit > 0.0 && std::isfinite(unit) ? unit : 1.0;
}

double GetMeasureUnitFactor(const stp_unit& unit) {
  int kind = kOtherUnit;
  const double factor = GetNamedUnitFactor(unit, &kind);
  // A named unit of another kind, such as a degree, is not a derived unit, so GetDerivedUnitFactor
  // returns 1 for it.
  return kind == kLengthUnit ? factor : GetDerivedUnitFactor(unit);
}

}  // namespace STEPUtil
