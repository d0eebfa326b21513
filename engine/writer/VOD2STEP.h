#pragma once

#include <map>
#include <string>
#include <utility>

#include "core/GavToStepOptions.h"
#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

// The STEP writer: one object per GAV-to-STEP translation. New entities go
// into the toolkit's current design. This holds what the property writers and
// the property converters share: the option record, the unit selects and the
// representation contexts of the bodies and assemblies.
class VOD2STEP {
 public:
  // directory and extension are copied when given (at most 260 and 256 bytes).
  VOD2STEP(const ko_QnGavToStepOpt* options, const char* directory, const char* extension);
  virtual ~VOD2STEP();
  VOD2STEP(const VOD2STEP&) = delete;
  VOD2STEP& operator=(const VOD2STEP&) = delete;

  // The context of an element's representations for a tolerance in mm:
  // millimetre, degree and steradian units and that uncertainty; one per
  // (element, tolerance).
  stp_representation_context* GetGeometricContext(dv_Handle element, double tolerance);
  // The conversion-based length (plane-angle) unit of that name and factor in mm (rad).
  stp_named_unit* GetLengthUnit(const char* name, double factor);
  stp_named_unit* GetPlaneAngleUnit(const char* name, double factor);
  // The unit selects made on first use: millimetre and gram.
  const stp_unit& GetLengthUnitSelect();
  const stp_unit& GetMassUnitSelect();

  const ko_QnGavToStepOpt* Options;
  std::string OutputDirectory;
  std::string OutputExtension;

  stp_unit LengthUnitSelect;  // si millimetre
  stp_unit MassUnitSelect;    // si gram; only for densities
  stp_unit MillimetreUnit;    // conversion-based MILLIMETRE
  stp_unit DegreeUnit;        // conversion-based DEGREE
  stp_unit SiPlaneAngleUnit;  // si radian
  stp_unit SolidAngleUnit;    // si steradian
  SetOfstp_unit* UnitSet = nullptr;
  stp_dimensional_exponents* LengthExponents = nullptr;
  stp_dimensional_exponents* NoExponents = nullptr;
  std::map<double, stp_measure_value> MeasureValueCache;
  std::map<double, stp_uncertainty_measure_with_unit*> UncertaintyCache;
  std::map<double, SetOfstp_uncertainty_measure_with_unit*> UncertaintySetCache;
  std::map<dv_Handle, std::map<double, stp_representation_context*>> ContextCache;

 private:
  stp_named_unit* GetConversionBasedUnit(const char* name, double factor, bool length);
  stp_measure_value GetMeasureValue(double value, bool length);

  std::map<std::pair<std::string, double>, stp_named_unit*> LengthUnits;
  std::map<std::pair<std::string, double>, stp_named_unit*> PlaneAngleUnits;
  stp_length_measure_with_unit* LengthFactor = nullptr;
  stp_plane_angle_measure_with_unit* PlaneAngleFactor = nullptr;
};
