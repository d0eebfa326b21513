#pragma once

#include <map>
#include <string>
#include <utility>

#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

// The units, measures, uncertainties and representation contexts of one
// design: each made at first use into the toolkit's current design, then
// shared.
class UnitsAndContexts {
 public:
  // The context of an element's representations for a tolerance in mm:
  // millimetre, degree and steradian units and that uncertainty; one per
  // (element, tolerance). with_mass_unit makes the gram unit along with the
  // first context, for densities.
  stp_representation_context* GetGeometricContext(dv_Handle element, double tolerance, bool with_mass_unit);
  // The conversion-based length (plane-angle) unit of that name and factor in mm (rad).
  stp_named_unit* GetLengthUnit(const char* name, double factor);
  stp_named_unit* GetPlaneAngleUnit(const char* name, double factor);
  // The unit selects made on first use: millimetre and gram.
  const stp_unit& GetLengthUnitSelect();
  const stp_unit& GetMassUnitSelect();

  stp_unit LengthUnitSelect;  // si millimetre
  stp_unit MassUnitSelect;    // si gram; only for densities
  stp_unit MillimetreUnit;    // conversion-based MILLIMETRE
  stp_unit DegreeUnit;        // conversion-based DEGREE
  stp_unit SiPlaneAngleUnit;  // si radian
  stp_unit SolidAngleUnit;    // si steradian
  SetOfstp_unit* UnitSet = nullptr;
  stp_dimensional_exponents* LengthExponents = nullptr;
  stp_dimensional_exponents* NoExponents = nullptr;
  // Keyed by kind and value: a plane angle of 1.0 is not the length 1.0.
  enum class MeasureKind { Length, PlaneAngle };
  std::map<std::pair<MeasureKind, double>, stp_measure_value> MeasureValueCache;
  std::map<double, stp_uncertainty_measure_with_unit*> UncertaintyCache;
  std::map<double, SetOfstp_uncertainty_measure_with_unit*> UncertaintySetCache;
  std::map<dv_Handle, std::map<double, stp_representation_context*>> ContextCache;
  RoseObject* ParametricContext = nullptr;  // of every pcurve's definitional representation

 private:
  stp_named_unit* GetConversionBasedUnit(const char* name, double factor, bool length);
  stp_measure_value GetMeasureValue(double value, MeasureKind kind);

  std::map<std::pair<std::string, double>, stp_named_unit*> LengthUnits;
  std::map<std::pair<std::string, double>, stp_named_unit*> PlaneAngleUnits;
  stp_length_measure_with_unit* LengthFactor = nullptr;
  stp_plane_angle_measure_with_unit* PlaneAngleFactor = nullptr;
  RoseDesign* ContextTypeDesign = nullptr;
  const RoseEntityType* ContextType = nullptr;
};
