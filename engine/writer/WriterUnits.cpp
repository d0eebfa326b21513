// Units, uncertainties and geometric representation contexts of a design.
#include "writer/UnitsAndContexts.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Conversion factor of the DEGREE unit, given in radians.
constexpr double kDegreeInRadians = 0.017453292519943295;

// Only the length exponent varies: 1.0 for length units and 0.0 for plane angles, which are
// dimensionless.
stp_dimensional_exponents* NewExponents(double length) {
  stp_dimensional_exponents* exponents = stp_dimensional_exponents::create();
  exponents->length_exponent(length);
  exponents->mass_exponent(0.0);
  exponents->time_exponent(0.0);
  exponents->electric_current_exponent(0.0);
  exponents->thermodynamic_temperature_exponent(0.0);
  exponents->amount_of_substance_exponent(0.0);
  exponents->luminous_intensity_exponent(0.0);
  return exponents;
}

// An si unit of the given partial types, as a unit select.
stp_unit NewSiUnit(std::vector<std::string_view> partials, stp_si_prefix prefix, stp_si_unit_name name) {
  // Without a current design, or when the complex entity cannot be made, an unset select comes
  // back, and the lazy getters try again on their next call.
  RoseDesign* design = rose_context().currentDesign();
  stp_unit select;
  if (design == nullptr) return select;
  // si_unit is always the last partial type, e.g. {"length_unit", "si_unit"}.
  partials.push_back("si_unit");
  auto* unit = rose_cast<stp_si_unit>(design->createComplex(partials));
  if (unit == nullptr) return select;
  // An unset prefix writes none, as for gram, radian and steradian.
  if (prefix != stp_si_prefix::_unset) unit->prefix(prefix);
  unit->name(name);
  select._named_unit(unit);
  return select;
}

}  // namespace

const stp_unit& UnitsAndContexts::GetLengthUnitSelect() {
  // Millimetre is created at the first call and shared afterwards.
  if (!LengthUnitSelect.isSet())
    LengthUnitSelect = NewSiUnit({"length_unit"}, stp_si_prefix::milli, stp_si_unit_name::metre);
  return LengthUnitSelect;
}

const stp_unit& UnitsAndContexts::GetMassUnitSelect() {
  if (!MassUnitSelect.isSet()) MassUnitSelect = NewSiUnit({"mass_unit"}, stp_si_prefix::_unset, stp_si_unit_name::gram);
  return MassUnitSelect;
}

// Keyed by kind and exact value, so 1.0 as a length and 1.0 as an angle are two separate measures.
stp_measure_value UnitsAndContexts::GetMeasureValue(double value, MeasureKind kind) {
  const auto key = std::make_pair(kind, value);
  auto found = MeasureValueCache.find(key);
  if (found != MeasureValueCache.end()) return found->second;
  stp_measure_value measure;
  if (kind == MeasureKind::Length)
    measure._length_measure(value);
  else
    measure._plane_angle_measure(value);
  MeasureValueCache.emplace(key, measure);
  return measure;
}

stp_named_unit* UnitsAndContexts::GetConversionBasedUnit(const char* name, double factor, bool length) {
  // Length and plane-angle units are cached apart, each by name and factor; a null name is keyed
  // as an empty one.
  auto& cache = length ? LengthUnits : PlaneAngleUnits;
  const auto key = std::make_pair(std::string(name ? name : ""), factor);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  RoseDesign* design = rose_context().currentDesign();
  // Nothing is cached on failure, so a later call tries again.
  if (design == nullptr) return nullptr;

  auto* unit = rose_cast<stp_conversion_based_unit>(
      design->createComplex({"conversion_based_unit", length ? "length_unit" : "plane_angle_unit"}));
  if (unit == nullptr) return nullptr;
  // The unit is cached before its attributes are filled, and its name is taken from the cached
  // key.
  cache.emplace(key, unit);
  unit->name(key.first.c_str());
  if (length) {
    // One exponents entity is shared by every length unit.
    if (LengthExponents == nullptr) LengthExponents = NewExponents(1.0);
    unit->dimensions(LengthExponents);
    if (LengthFactor == nullptr) {
      LengthFactor = stp_length_measure_with_unit::create();
      LengthFactor->value_component(GetMeasureValue(factor, MeasureKind::Length));
      // The factor is measured in millimetres, so MILLIMETRE with 1.0 is one milli metre.
      LengthFactor->unit_component(GetLengthUnitSelect());
    }
    unit->conversion_factor(LengthFactor);
  } else {
    // Plane-angle units share one entity whose exponents are all zero.
    if (NoExponents == nullptr) NoExponents = NewExponents(0.0);
    unit->dimensions(NoExponents);
    if (PlaneAngleFactor == nullptr) {
      if (!SiPlaneAngleUnit.isSet())
        SiPlaneAngleUnit = NewSiUnit({"plane_angle_unit"}, stp_si_prefix::_unset, stp_si_unit_name::radian);
      PlaneAngleFactor = stp_plane_angle_measure_with_unit::create();
      // For DEGREE the value is kDegreeInRadians, measured in the SI radian created just above.
      PlaneAngleFactor->value_component(GetMeasureValue(factor, MeasureKind::PlaneAngle));
      PlaneAngleFactor->unit_component(SiPlaneAngleUnit);
    }
    unit->conversion_factor(PlaneAngleFactor);
  }
  return unit;
}

stp_named_unit* UnitsAndContexts::GetLengthUnit(const char* name, double factor) {
  return GetConversionBasedUnit(name, factor, true);
}

stp_named_unit* UnitsAndContexts::GetPlaneAngleUnit(const char* name, double factor) {
  return GetConversionBasedUnit(name, factor, false);
}

stp_representation_context* UnitsAndContexts::GetGeometricContext(dv_Handle element, double tolerance,
                                                                  bool with_mass_unit) {
  RoseDesign* design = rose_context().currentDesign();
  if (design == nullptr) return nullptr;
  // The unit set is built on the first call only, with MILLIMETRE, DEGREE and steradian, so later
  // calls share it whatever they pass.
  if (UnitSet == nullptr) {
    UnitSet = SetOfstp_unit::create(nullptr, RoseAggKind::Set);
    MillimetreUnit._named_unit(GetLengthUnit("MILLIMETRE", 1.0));
    UnitSet->add(MillimetreUnit);
    DegreeUnit._named_unit(GetPlaneAngleUnit("DEGREE", kDegreeInRadians));
    UnitSet->add(DegreeUnit);
    if (!SolidAngleUnit.isSet())
      SolidAngleUnit = NewSiUnit({"solid_angle_unit"}, stp_si_prefix::_unset, stp_si_unit_name::steradian);
    UnitSet->add(SolidAngleUnit);
    if (with_mass_unit) GetMassUnitSelect();
  }

  const stp_measure_value value = GetMeasureValue(tolerance, MeasureKind::Length);
  // The reference binds the map slot, so the uncertainty made here stays cached for that
  // tolerance.
  stp_uncertainty_measure_with_unit*& uncertainty = UncertaintyCache[tolerance];
  if (uncertainty == nullptr) {
    uncertainty = stp_uncertainty_measure_with_unit::create();
    uncertainty->value_component(value);
    uncertainty->unit_component(MillimetreUnit);
    uncertainty->name("point coincidence tolerance");
    uncertainty->description("maximum model space distance between geometric entities at asserted connectivities");
  }
  // One single-member set per tolerance is shared by every context with that tolerance.
  SetOfstp_uncertainty_measure_with_unit*& uncertainties = UncertaintySetCache[tolerance];
  if (uncertainties == nullptr) {
    uncertainties = SetOfstp_uncertainty_measure_with_unit::create(nullptr, RoseAggKind::Set);
    uncertainties->add(uncertainty);
  }

  // Keyed by element and then tolerance: two bodies at 0.01 get two contexts but share one
  // uncertainty set and the unit set.
  stp_representation_context*& context = ContextCache[element][tolerance];
  if (context == nullptr) {
    // Every body has a context of its own: the complex type is looked up once per design.
    RoseObject* complex = nullptr;
    // After the first context of a design, the entity type is reused through createObject,
    // skipping the complex lookup.
    if (ContextTypeDesign == design && ContextType != nullptr) {
      complex = design->createObject(ContextType);
    } else {
      complex = design->createComplex(
          {"geometric_representation_context", "global_uncertainty_assigned_context", "global_unit_assigned_context"});
      ContextTypeDesign = design;
      ContextType = complex != nullptr ? complex->domain() : nullptr;
    }
    context = rose_cast<stp_representation_context>(complex);
    // The null slot stays in the cache, so a later call for the same element and tolerance tries
    // again.
    if (context == nullptr) return nullptr;
    context->context_identifier("3");
    context->context_type("3D");
    // The same object is cast to each partial type to fill that type's attributes.
    rose_cast<stp_geometric_representation_context>(complex)->coordinate_space_dimension(3);
    rose_cast<stp_global_unit_assigned_context>(complex)->units(UnitSet);
    rose_cast<stp_global_uncertainty_assigned_context>(complex)->uncertainty(uncertainties);
  }
  return context;
}
